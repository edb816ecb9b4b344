#pragma once

#include "services/records/reflection/reflection_load.h"
#include "util/insertion_ordered_map.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <array>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

namespace zelvora {

class ActivityLog;

// The numbers the dashboard's figures, charts and record cards show, computed from a load and the
// personal stores at every rebuild. Values from other devices may be anything: sums are checked,
// dates must be real, and counts never leave 64 bits.
class ReflectionFigures {
  public:
    using Json = nlohmann::ordered_json;
    using InPeriod = std::function<bool(const ReflectionAt&)>;

    // The currency code, a space and the digits grouped by three: "KRW -1,234".
    static QString money(qint64 amount, const QString& currency);
    // "45분" / "45m" below an hour, else "2시간 5분" / "2h 5m".
    static QString dur(qint64 seconds);
    // Adds `v` to `sum` unless the sum would leave 64 bits; false (sum unchanged) then.
    static bool addChecked(qint64& sum, qint64 v);

    // The day of a mark "y-m-d|kind" when its three numbers are a calendar date of years 1..9999.
    static std::optional<QDate> prayDate(const QString& mark);
    static QSet<QDate> prayDays(const QSet<QString>& marks);
    // The mark the faith calendar stores for a day and a kind: no leading zeros.
    static QString prayMark(const QDate& day, const QString& kind);
    // Prayer days from the day 29 days before today on, later days too.
    static int prayRecent(const QSet<QDate>& days, const QDate& today);
    // Consecutive prayer days ending today; 0 when today has none.
    static int prayStreak(const QSet<QDate>& days, const QDate& today);

    // A stored time: text in the ISO form or a bare ISO date; none otherwise.
    static std::optional<QDateTime> timeOf(const Json* value);
    // A stored count: a number cut toward zero (held within 64 bits), a typed number's text, else 0.
    static qint64 intOf(const Json* value);
    // A typed whole decimal number with an optional sign; 0 when it is none or does not fit 64 bits.
    static qint64 typedInt(const QString& text);
    static bool isTrue(const Json* value) { return value && value->is_boolean() && value->get<bool>(); }

    struct Kpis {
        int prayDays = 0;
        int readingsRead = 0;
        int readingsChosen = 0;
        int gems = 0;
        int chrono = 0;
        qint64 readSeconds = 0;
        int bookmarks = 0;
        int highlights = 0;
        int visits = 0;
        int writings = 0;
        int meets = 0;
        int activeService = 0;
        qint64 contribution = 0;
    };
    using InDays = std::function<bool(const QDate&)>;
    static Kpis kpis(const ReflectionData& data, const InPeriod& in, const InDays& inDay, const InsertionOrderedMap<QString>& drRead,
                     const std::vector<Json>& meets, const std::vector<Json>& service, const ActivityLog& log);

    // The contributions of one year: per month, per category (largest first), the total and the
    // chart's scale (at least 1). An entry that would overflow a sum is left out of all of them.
    struct FinYear {
        std::array<qint64, 12> months{};
        qint64 total = 0;
        qint64 scale = 1;
        std::vector<std::pair<QString, qint64>> cats;
    };
    static FinYear finYear(const QList<ContributionRow>& rows, int year);

    // The twelve months up to today's, oldest first, and per series (prayer days, readings, gems,
    // pilgrimage notes, writings, meetings, chronology, reading minutes) its monthly counts.
    static constexpr int kSeries = 8;
    struct Activity {
        std::array<QDate, 12> months;
        std::array<std::array<qint64, 12>, kSeries> counts{};
        std::array<qint64, 12> totals{};
        qint64 scale = 1;
    };
    static Activity activity(const ReflectionData& data, const QSet<QDate>& prayDays, const std::vector<Json>& meets,
                             const ActivityLog& log, const QDate& today);

    // A study book's pages: read within 0..total when total is at least 1, the progress 0..1.
    struct BookPages {
        qint64 total = 0;
        qint64 read = 0;
        double progress = 0;
        int percent = 0;
    };
    static BookPages bookOf(const Json& book);

    // Pages read per month over the current month and the five before it, oldest first.
    struct Study {
        std::array<QDate, 6> months;
        std::array<qint64, 6> pages{};
        qint64 scale = 1;
    };
    static Study study(const std::vector<Json>& books, const QDate& today);

    // Active records first, then by the text of "start", greatest first.
    static std::vector<Json> serviceOrder(const std::vector<Json>& items);
    // By the text of "date", greatest first.
    static std::vector<Json> meetsOrder(const std::vector<Json>& items);
};

// What the record editors store: built from the record edited (none for a new one) and the
// editor sheet's result. None when the editor's save condition does not hold.
class ReflectionRecords {
  public:
    using Json = nlohmann::ordered_json;
    static constexpr qint64 kMaxPages = qint64(1) << 30;

    static std::optional<Json> service(const std::optional<Json>& record, const Json& result);
    static std::optional<Json> book(const std::optional<Json>& record, const Json& result, const QString& nowIso);
    static std::optional<Json> meet(const std::optional<Json>& record, const Json& result, const QString& nowIso);
};

} // namespace zelvora
