#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace zelvora {

// One finance entry: a stored row, a posted occurrence of a recurring origin, or a virtual plan.
struct FinanceEntry {
    QString id;
    QString date; // day key, "yyyy-MM-dd"
    QString kind;
    QString category;
    qint64 amount = 0; // whole units of the home currency
    QString memo;
    QString accountId;
    QString campaignId;
    QString channelId;
    QString source;
    QString fundAccount;
    QStringList receipts;
    QString repeat;
    QString repeatUntil;
    QString seriesId;

    bool isRecurPlan() const { return source == QLatin1String("recur_plan"); }
    bool isForecast() const { return source == QLatin1String("forecast") || isRecurPlan(); }
    bool isRecurring() const { return !repeat.isEmpty() || !seriesId.isEmpty(); }
    // Faith year and month of the date; 0 when it does not parse.
    int year() const;
    int month() const;

    struct Changes {
        std::optional<QString> date, repeat, repeatUntil, seriesId, source;
    };
    FinanceEntry copyWith(const QStringList& receipts, const Changes& changes = {}) const;

    bool operator==(const FinanceEntry&) const = default;
};

} // namespace zelvora
// Only texts and a number: a list of twenty thousand grows by moving bytes.
Q_DECLARE_TYPEINFO(zelvora::FinanceEntry, Q_RELOCATABLE_TYPE);
namespace zelvora {

struct MktCampaign {
    QString id;
    QString name;
};

struct MktChannel {
    QString id;
    QString platform;
    QString handle;
    // Platform and handle, the empty ones dropped, joined by " · ".
    QString label() const;
};

struct MktActivity {
    QString id;
};

struct FundAccount {
    QString id;
    QString name;
    QString type;

    // The three built-in accounts "card", "loan" and "bank".
    bool isDefault() const;
    QJsonObject toMap() const;
    // Every value by its text form; a missing type is "other".
    static FundAccount fromMap(const QVariantMap& map);

    bool operator==(const FundAccount&) const = default;
};

// Date of occurrence n of a series starting on `start`: weekly steps 7 days, monthly one faith
// month and yearly 19 faith months, the day within the month clamped to the target month.
QDate recurNth(const QDate& start, const QString& rule, int n);
// The faith month and day of a series' start, worked out once for all its monthly and yearly
// occurrences.
struct RecurAnchor {
    QDate start;
    int year = 0;
    int month = 0;
    qint64 offset = 0;
};
RecurAnchor recurAnchor(const QDate& start);
QDate recurNth(const RecurAnchor& anchor, const QString& rule, int n);

// The faith-calendar arithmetic these records need, bound at load by the calendar service so that
// the records stay below it.
struct BizEra {
    int (*yearOf)(const QDate&) = nullptr;
    int (*monthOf)(const QDate&) = nullptr;
    QDate (*monthStart)(int year, int month) = nullptr;
    QDate (*monthEndEx)(int year, int month) = nullptr;
    QDate (*shiftYears)(const QDate&, int years) = nullptr;
};
void setBizEra(const BizEra& era);
const BizEra& bizEra();

} // namespace zelvora
