#pragma once

#include "models/biz_models.h"
#include "services/finance/frp_options.h"

#include <QList>
#include <QString>
#include <limits>
#include <memory>
#include <optional>

namespace zelvora {

using FrpEntries = QList<const FinanceEntry*>;
// The label texts a report's cells have looked up, made by the cells on first use.
struct FrpCellTexts;

// Only "income" is income; every other kind, the empty one too, is an expense.
inline bool frpIsIncome(const FinanceEntry& e) {
    return e.kind == QLatin1String("income");
}
// −v, the one value without a negative taken as the largest amount.
inline qint64 frpNeg(qint64 v) {
    return v == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max() : -v;
}
qint64 _signed(const FinanceEntry& e);
// I + E for "gross", I or E alone, and I − E for any other measure.
qint64 frpMeasure(const FrpEntries& entries, const QString& measure);

// One row of a report. The entries are the store's (or the report's planned occurrences), never
// copies; every value is worked out from them when asked.
struct FrpLine {
    QString key;
    QString dim;
    QString group;
    FrpEntries actual;
    FrpEntries fc;
    FrpEntries plan;
    const FinanceEntry* entry = nullptr;
    QString measure = QStringLiteral("net");
    std::optional<qint64> balance;
    std::optional<qint64> lastYear;

    static FrpLine ofEntry(const FinanceEntry& e, const QString& group);
    // Puts an entry into actual, fc or plan by its source.
    void place(const FinanceEntry* e);

    qint64 income() const;
    qint64 expense() const;
    qint64 net() const;
    qint64 gross() const;
    qint64 forecast() const;
    qint64 recurring() const;
    qint64 expected() const;
    qint64 amount() const { return frpMeasure(actual, measure); }
    std::optional<qint64> change() const;
    FrpEntries all() const;
    int entryCount() const { return int(actual.size() + fc.size() + plan.size()); }
    QString date() const;
    bool isEdge() const { return dim == QLatin1String("opening") || dim == QLatin1String("closing"); }
    bool isZero() const;
    int receiptsWith() const;
    int expenseCount() const;
};

struct FrpTotals {
    qint64 lines = 0;
    qint64 count = 0;
    qint64 income = 0;
    qint64 expense = 0;
    qint64 forecast = 0;
    qint64 recurring = 0;
    qint64 amount = 0;
    qint64 lastYear = 0;
    qint64 receiptsWith = 0;
    qint64 expenseCount = 0;
    bool hasLastYear = false;

    void add(const FrpLine& line);
    qint64 expected() const;
    std::optional<qint64> valueOf(const QString& column) const;
};

struct FrpGroup {
    QString key;
    QList<FrpLine> lines;
    FrpTotals totals;
    std::optional<qint64> balance;

    bool isEdge() const { return key == QLatin1String("opening") || key == QLatin1String("closing"); }
};

struct FrpBucket {
    QString label;
    qint64 income = 0;
    qint64 expense = 0;
    qint64 forecast = 0;
    qint64 recurring = 0;
    qint64 count = 0;
    qint64 balance = 0;
};

struct FrpReport {
    FrpOptions options;
    QList<FrpGroup> groups;
    FrpTotals totals;
    bool grouped = true;
    bool shareInGroup = false;
    bool grossSums = false;
    std::optional<qint64> endBalance;
    qint64 income = 0;
    qint64 expense = 0;
    qint64 opening = 0;
    qint64 closing = 0;
    int plannedCount = 0;
    int entryCount = 0;
    int expenseCount = 0;
    int withReceipts = 0;
    int months = 1;
    bool plannedIncluded = false;
    QString from;
    QString to;
    QList<FrpBucket> buckets;
    QString chartGran = QStringLiteral("month");
    FrpEntries entries;
    // The store's entries that pass the filters but whose date is no date: left out of every
    // figure, in the store's order.
    FrpEntries skipped;

    // The store's list the lines point into, shared rather than copied: a reload of the store
    // replaces its own list and leaves this one, so a report never points at freed entries.
    std::shared_ptr<const QList<FinanceEntry>> storeEntries;
    // The planned occurrences of this build; the lines point into it.
    std::shared_ptr<const QList<FinanceEntry>> planned;
    // A report is rebuilt whenever the store changes, so its labels can be kept with it.
    mutable std::shared_ptr<FrpCellTexts> cellTexts;

    // Months of spending the closing balance covers; none without spending.
    std::optional<double> runway() const;
    qint64 receiptFiles() const;
    // The store's entry of that id, among the entries the report was built from.
    const FinanceEntry* storeEntry(const QString& id) const;
};

} // namespace zelvora
