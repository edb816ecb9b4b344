#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <utility>

namespace zelvora {

// The nine report types in the order the settings panel offers them.
const QStringList& frpTypeIds();
// The 21 column ids in their canonical order.
const QStringList& frpColumnIds();
// The default columns of a type; "yoy" looks at the basis, an unknown type gives "category"'s.
QStringList frpDefaultColumnsFor(const QString& type, const QString& yoyBy);
// Same length and the same texts in the same places.
bool _sameList(const QStringList& a, const QStringList& b);

// What the user chose for one finance report. The sets are lists without repeats, kept in the
// order their ids were added.
struct FrpOptions {
    QString type = QStringLiteral("category");
    QString yoyBy = QStringLiteral("period");
    QStringList columns = frpDefaultColumnsFor(type, yoyBy);
    QString range = QStringLiteral("thisYear");
    QString from;
    QString to;
    QString gran = QStringLiteral("month");
    QString kind = QStringLiteral("both");
    bool includeForecast = false;
    bool includeRecurPlan = false;
    bool hideZero = false;
    bool attachReceipts = false;
    QStringList categories;
    QStringList funds;
    QStringList accounts;

    FrpOptions copy() const { return *this; }
    QStringList defaultColumns() const { return frpDefaultColumnsFor(type, yoyBy); }
    // Columns the user left at the defaults follow the new type or basis; changed ones stay.
    void setType(const QString& id);
    void setYoyBy(const QString& basis);
    // The last column can't be switched off; the result is always in canonical order.
    void toggleColumn(const QString& id, bool on);
    void resetColumns() { columns = defaultColumns(); }
    // (start inclusive, end exclusive) as yyyy-MM-dd; an empty text is an open bound.
    std::pair<QString, QString> window(const QDate& today) const;

    nlohmann::ordered_json toJson() const;
    // Never fails: every missing or foreign value takes its fallback.
    static FrpOptions fromJson(const nlohmann::json& map);
    static FrpOptions fromJson(const nlohmann::ordered_json& map);

    bool operator==(const FrpOptions&) const = default;
};

// A yyyy-MM-dd text, or an ISO-8601 date-time whose date counts; invalid otherwise.
QDate frpParseDay(const QString& text);

} // namespace zelvora
