/*
 * Turns stored records, marks and the activity log into counts, sums, monthly series and sorted
 * lists, and turns the result of an edit form back into a record. The figures are computed from
 * data handed in by the caller and returned as plain values; nothing is saved here. Single JSON
 * values go through small readers first, which answer none or zero for what they cannot read, so
 * the loops above them skip a bad entry and carry on. The record builders use the same number
 * reading, start from the previous record and return none when the form holds too little to store.
 */
#include "services/records/reflection/reflection_figures.h"

#include "services/library/bilingual_text.h"
#include "services/records/activity_log.h"
#include "services/records/json_list_store.h"
#include "util/iso_time.h"
#include "util/json_text.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <set>

namespace zelvora {
namespace {

using FigJson = nlohmann::ordered_json;

const FigJson* figMember(const FigJson& record, const char* name) {
    return JsonText::member(record, name);
}

QString figText(const FigJson* value) {
    return value ? JsonText::of(*value) : QString();
}

// Index of the month of `d` among months starting at `first`, or -1.
int figMonthIndex(const QDate& first, int count, const QDate& d) {
    if (!d.isValid()) return -1;
    // Only the year and month of the two dates count. From November 2023 to February 2024 this is
    // 1 * 12 + (2 - 11) = 3; a date before the first month goes negative and is refused below.
    const int i = (d.year() - first.year()) * 12 + (d.month() - first.month());
    return i >= 0 && i < count ? i : -1;
}

} // namespace

QString ReflectionFigures::money(qint64 amount, const QString& currency) {
    // Negated as unsigned, because the smallest qint64 has no positive counterpart and negating it
    // as signed would overflow.
    const quint64 magnitude = amount < 0 ? quint64(0) - quint64(amount) : quint64(amount);
    const QString digits = QString::number(magnitude);
    QString grouped;
    grouped.reserve(digits.size() + digits.size() / 3 + 1);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes where the digits still to come are a multiple of three: 1234567 gets one
        // with 6 left and one with 3 left, giving 1,234,567. The test on i keeps 123456 from
        // starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += QLatin1Char(',');
        grouped += digits[i];
    }
    return currency + QLatin1Char(' ') + (amount < 0 ? QStringLiteral("-") : QString()) + grouped;
}

QString ReflectionFigures::dur(qint64 seconds) {
    // A negative duration counts as zero and leftover seconds are dropped: 3599 gives 59 minutes,
    // 3700 gives 61 and so 1 hour 1 minute.
    const qint64 m = std::max<qint64>(seconds, 0) / 60;
    if (m < 60)
        return koreanUi() ? QString::number(m) + QStringLiteral("분")
                          : L10nService::instance().tF(QStringLiteral("{0}m"), {QString::number(m)});
    const qint64 h = m / 60;
    const qint64 r = m % 60;
    return koreanUi() ? QString::number(h) + QStringLiteral("시간 ") + QString::number(r) + QStringLiteral("분")
                      : L10nService::instance().tF(QStringLiteral("{0}h {1}m"), {QString::number(h), QString::number(r)});
}

// On overflow the sum stays as it was and false is returned. A caller that ignores the result
// therefore leaves out that one value and keeps a valid sum.
bool ReflectionFigures::addChecked(qint64& sum, qint64 v) {
    qint64 out = 0;
    if (__builtin_add_overflow(sum, v, &out)) return false;
    sum = out;
    return true;
}

std::optional<QDate> ReflectionFigures::prayDate(const QString& mark) {
    // Read in place: a year of marks is parsed at every rebuild.
    const qsizetype bar = mark.indexOf(QLatin1Char('|'));
    // The day is what stands before the first bar; a mark without a bar is read whole.
    const QStringView day = QStringView(mark).left(bar < 0 ? mark.size() : bar);
    int v[3] = {0, 0, 0};
    int part = 0;
    // What the app writes, three runs of at most four digits, is read digit by digit; anything
    // else goes through the general reading below.
    int digits = 0;
    bool plain = true;
    for (const QChar c : day) {
        // The limit of four digits keeps v[part] far from overflow. A fifth digit matches neither
        // branch and sends the mark to the general reading.
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9') && digits < 4) {
            v[part] = v[part] * 10 + (c.unicode() - '0');
            ++digits;
        } else if (c == QLatin1Char('-') && digits > 0 && part < 2) {
            ++part;
            digits = 0;
        } else {
            plain = false;
            break;
        }
    }
    // Two separators and a digit after the last one mean three filled parts. A mark such as
    // "2024-3-" fails here and is then refused below, where its empty last piece is no number.
    if (plain && part == 2 && digits > 0) {
        // The date of parts that name no day is invalid: one look at the calendar for both.
        const QDate date(v[0], v[1], v[2]);
        if (v[0] < 1 || !date.isValid()) return std::nullopt;
        return date;
    }
    // The quick reading may have stopped midway, so its partial values and position must be
    // cleared. This second pass takes forms like "02024-3-5", whose year has five digits.
    v[0] = v[1] = v[2] = 0;
    part = 0;
    for (const QStringView piece : day.tokenize(QLatin1Char('-'))) {
        // A fourth piece is refused before it could be written past the end of v.
        if (part == 3) return std::nullopt;
        bool ok = false;
        v[part++] = piece.toInt(&ok);
        if (!ok) return std::nullopt;
    }
    if (part != 3) return std::nullopt;
    // A mark that names no calendar day is no prayer day, rather than a day of another month.
    if (v[0] < 1 || v[0] > 9999 || !QDate::isValid(v[0], v[1], v[2])) return std::nullopt;
    return QDate(v[0], v[1], v[2]);
}

QSet<QDate> ReflectionFigures::prayDays(const QSet<QString>& marks) {
    QSet<QDate> days;
    days.reserve(marks.size());
    // Marks of different kinds on the same day fall together into one date, and unreadable marks
    // are left out.
    for (const QString& m : marks)
        if (const auto d = prayDate(m)) days.insert(*d);
    return days;
}

QString ReflectionFigures::prayMark(const QDate& day, const QString& kind) {
    // Month and day are not padded, as in "2024-3-5|" followed by the kind. The kind is filled in
    // last, so a percent sequence inside it is not taken for a placeholder.
    return QStringLiteral("%1-%2-%3|%4").arg(day.year()).arg(day.month()).arg(day.day()).arg(kind);
}

int ReflectionFigures::prayRecent(const QSet<QDate>& days, const QDate& today) {
    // The first day counts too: for 2024-03-30 the window opens on 2024-03-01.
    const QDate first = today.addDays(-29);
    int n = 0;
    for (const QDate& d : days)
        if (d >= first) ++n;
    return n;
}

int ReflectionFigures::prayStreak(const QSet<QDate>& days, const QDate& today) {
    int n = 0;
    // Counting starts at today, so a day not yet marked gives 0 whatever came before. With today,
    // yesterday and the day three days ago marked, the result is 2.
    for (QDate d = today; d.isValid() && days.contains(d); d = d.addDays(-1))
        ++n;
    return n;
}

std::optional<QDateTime> ReflectionFigures::timeOf(const Json* value) {
    if (!value || !value->is_string()) return std::nullopt;
    const QString text = JsonText::qstr(value->get_ref<const std::string&>()).trimmed();
    QDateTime t = parseIsoTime(text);
    if (!t.isValid()) {
        // A bare day that the time parser does not take stands for local midnight of that day.
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (!day.isValid()) return std::nullopt;
        t = QDateTime(day, QTime(0, 0));
    }
    return t;
}

qint64 ReflectionFigures::intOf(const Json* value) {
    if (!value) return 0;
    // Numbers typed into a form may be stored as text, so "12" and 12 give the same value.
    if (value->is_string()) return typedInt(JsonText::qstr(value->get_ref<const std::string&>()).trimmed());
    return JsonText::saturatedInt(*value).value_or(0);
}

qint64 ReflectionFigures::typedInt(const QString& text) {
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    // The whole text must be a number: "12.5" and "12 pages" give 0, not 12. A number too large
    // for qint64 also gives 0 rather than the nearest limit.
    if (!whole.match(text).hasMatch()) return 0;
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    return ok ? v : 0;
}

ReflectionFigures::Kpis ReflectionFigures::kpis(const ReflectionData& data, const InPeriod& in, const InDays& inDay,
                                                const InsertionOrderedMap<QString>& drRead,
                                                const std::vector<Json>& meets, const std::vector<Json>& service,
                                                const ActivityLog& log) {
    Kpis k;
    // The distinct days of the period only: a day outside it is never counted.
    QSet<QDate> prayed;
    for (const QString& m : data.prayDone)
        if (const auto d = prayDate(m); d && inDay(*d)) prayed.insert(*d);
    k.prayDays = int(prayed.size());
    for (qsizetype i = 0; i < data.readings.size(); ++i) {
        // The two reading counts are independent. A reading whose own time lies outside the period
        // still counts as read when the time drRead holds for its event id lies inside.
        if (in(data.readings.at(i))) ++k.readingsChosen;
        const std::optional<QString> id = data.readings.eventId(i);
        if (!id || !drRead.contains(*id)) continue;
        const QDateTime read = parseIsoTime(drRead.value(*id));
        if (read.isValid() && in(read)) ++k.readingsRead;
    }
    for (qsizetype i = 0; i < data.gems.size(); ++i)
        if (in(data.gems.at(i))) ++k.gems;
    const ActivityLog::DayFilter day = [&in](const QDateTime& midnight) { return in(midnight); };
    const ActivityLog::Totals logged = log.totals(day);
    k.chrono = logged.chrono;
    k.readSeconds = logged.readSeconds;
    // Bookmarks and highlights are totals of everything stored; the period does not narrow them,
    // nor the count of active services below.
    k.bookmarks = int(data.bookmarks.size());
    k.highlights = data.hlCount;
    for (const PlaceVisit& v : data.visits)
        if (in(v.at)) ++k.visits;
    for (qsizetype i = 0; i < data.writings.size(); ++i)
        if (in(data.writings.at(i))) ++k.writings;
    for (const Json& m : meets)
        if (const auto at = timeOf(figMember(m, "date")); at && in(at)) ++k.meets;
    for (const Json& s : service)
        if (isTrue(figMember(s, "active"))) ++k.activeService;
    // An amount that would overflow the sum is left out, and later rows are still added.
    for (const ContributionRow& row : data.finRows)
        if (in(row.d)) addChecked(k.contribution, row.amount);
    return k;
}

ReflectionFigures::FinYear ReflectionFigures::finYear(const QList<ContributionRow>& rows, int year) {
    FinYear y;
    QHash<QString, qint64> byCat;
    QStringList order;
    for (const ContributionRow& row : rows) {
        if (row.d.date().year() != year) continue;
        const int m = row.d.date().month() - 1;
        // The three sums are worked out on copies and stored only when all of them fit. Otherwise
        // a row could enter its month but not the total, and months, categories and total would no
        // longer agree.
        qint64 month = y.months[m];
        qint64 total = y.total;
        qint64 cat = byCat.value(row.cat);
        if (!addChecked(month, row.amount) || !addChecked(total, row.amount) || !addChecked(cat, row.amount)) continue;
        y.months[m] = month;
        y.total = total;
        // The order of first appearance is kept separately because QHash iterates in no fixed
        // order; the stable sort below relies on it for categories with equal sums.
        if (!byCat.contains(row.cat)) order << row.cat;
        byCat.insert(row.cat, cat);
    }
    // At least 1, also for a year without rows or with only negative months.
    y.scale = std::max<qint64>(1, *std::max_element(y.months.begin(), y.months.end()));
    for (const QString& c : order)
        y.cats.emplace_back(c, byCat.value(c));
    std::stable_sort(y.cats.begin(), y.cats.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return y;
}

ReflectionFigures::Activity ReflectionFigures::activity(const ReflectionData& data, const QSet<QDate>& prayDays,
                                                        const std::vector<Json>& meets, const ActivityLog& log,
                                                        const QDate& today) {
    Activity a;
    // Going to the first of the month matters beyond the labels: the day loop further down starts
    // at these dates and would miss any earlier days. For 2024-03-31 the months run from
    // 2023-04-01 to 2024-03-01.
    const QDate first = QDate(today.year(), today.month(), 1).addMonths(-11);
    for (int i = 0; i < 12; ++i)
        a.months[size_t(i)] = first.addMonths(i);
    const auto add = [&](int series, const ReflectionAt& at) {
        // An entry with no time, or an invalid one, is counted in no month.
        if (!at || !at.isValid()) return;
        const int i = figMonthIndex(first, 12, at.date());
        if (i >= 0) ++a.counts[size_t(series)][size_t(i)];
    };
    for (const QDate& d : prayDays)
        add(0, QDateTime(d, QTime(0, 0)));
    for (qsizetype i = 0; i < data.readings.size(); ++i)
        add(1, data.readings.at(i));
    for (qsizetype i = 0; i < data.gems.size(); ++i)
        add(2, data.gems.at(i));
    for (const QDateTime& t : data.journalDates)
        add(3, t);
    for (qsizetype i = 0; i < data.writings.size(); ++i)
        add(4, data.writings.at(i));
    for (const Json& m : meets)
        add(5, timeOf(figMember(m, "date")));

    // The log's own day keys are what ymd writes; only those of the twelve months are looked at.
    const Json& days = log.days();
    // The pointers lead into the log's own JSON, so the log must not change while this map is in
    // use. The map replaces a linear key search of the ordered object for each day of the year.
    QHash<QString, const Json*> byKey;
    if (days.is_object())
        for (auto it = days.begin(); it != days.end(); ++it)
            byKey.insert(JsonText::qstr(it.key()), &it.value());
    for (int i = 0; i < 12; ++i) {
        // One set for the whole month, so an id logged on several days counts once.
        std::set<Json> chrono;
        qint64 minutes = 0;
        const QDate month = a.months[size_t(i)];
        for (QDate d = month; d.month() == month.month(); d = d.addDays(1)) {
            const auto found = byKey.constFind(ymd(d));
            if (found == byKey.constEnd() || !(*found)->is_object()) continue;
            const Json& day = **found;
            if (const Json* ch = figMember(day, "ch"); ch && ch->is_array())
                for (const Json& id : *ch)
                    chrono.insert(id);
            // Each day is cut to whole minutes before adding: two days of 90 seconds give 2
            // minutes, not 3. Negative seconds count as zero.
            addChecked(minutes, std::max<qint64>(0, intOf(figMember(day, "sec"))) / 60);
        }
        a.counts[6][size_t(i)] = qint64(chrono.size());
        a.counts[7][size_t(i)] = minutes;
    }
    for (int i = 0; i < 12; ++i) {
        qint64 total = 0;
        for (int s = 0; s < kSeries; ++s)
            addChecked(total, a.counts[size_t(s)][size_t(i)]);
        a.totals[size_t(i)] = total;
        a.scale = std::max(a.scale, total);
    }
    return a;
}

ReflectionFigures::BookPages ReflectionFigures::bookOf(const Json& book) {
    BookPages b;
    b.total = intOf(figMember(book, "total"));
    b.read = std::max<qint64>(0, intOf(figMember(book, "read")));
    // Without a total of at least 1 there is nothing to divide by: progress and percent keep their
    // initial values and read has no upper limit.
    if (b.total >= 1) {
        b.read = std::min(b.read, b.total);
        b.progress = double(b.read) / double(b.total);
        // Whole numbers, so that a half rounds up exactly.
        const __int128 r = b.read;
        const __int128 t = b.total;
        // This is 100 * r / t plus one half, rounded down: 1 of 8 pages gives (200 + 8) / 16 = 13.
        // The wide type leaves room for r * 200, and as read was capped at total the result stays
        // within 100.
        b.percent = int((r * 200 + t) / (2 * t));
    }
    return b;
}

ReflectionFigures::Study ReflectionFigures::study(const std::vector<Json>& books, const QDate& today) {
    Study s;
    const QDate first = QDate(today.year(), today.month(), 1).addMonths(-5);
    for (int i = 0; i < 6; ++i)
        s.months[size_t(i)] = first.addMonths(i);
    for (const Json& book : books) {
        const Json* log = figMember(book, "log");
        if (!log || !log->is_array()) continue;
        // A log entry holds the page reached, not the pages read, so only the step up from the
        // entry before counts. Entries 10, 25, 20, 30 add 10, 15, nothing and 10.
        qint64 previous = 0;
        for (const Json& entry : *log) {
            const qint64 p = intOf(figMember(entry, "p"));
            qint64 diff = 0;
            const auto at = timeOf(figMember(entry, "d"));
            if (at && !__builtin_sub_overflow(p, previous, &diff) && diff > 0) {
                const int i = figMonthIndex(first, 6, at->date());
                if (i >= 0) addChecked(s.pages[size_t(i)], diff);
            }
            // Moved on even when the entry has no date or lies outside the six months; otherwise
            // the next entry would be credited with those pages as well.
            previous = p;
        }
    }
    s.scale = std::max<qint64>(1, *std::max_element(s.pages.begin(), s.pages.end()));
    return s;
}

std::vector<ReflectionFigures::Json> ReflectionFigures::serviceOrder(const std::vector<Json>& items) {
    std::vector<Json> out = items;
    std::stable_sort(out.begin(), out.end(), [](const Json& a, const Json& b) {
        const bool aa = isTrue(figMember(a, "active"));
        const bool ba = isTrue(figMember(b, "active"));
        // Active entries come first; within each group the later start wins. Starts are compared
        // as text, which follows time only while they share one ISO form, and a missing start
        // sorts last.
        if (aa != ba) return aa;
        return figText(figMember(a, "start")) > figText(figMember(b, "start"));
    });
    return out;
}

std::vector<ReflectionFigures::Json> ReflectionFigures::meetsOrder(const std::vector<Json>& items) {
    std::vector<Json> out = items;
    // Newest first by the text of the date. Records without a date go to the end, and equal dates
    // keep the order they came in.
    std::stable_sort(out.begin(), out.end(), [](const Json& a, const Json& b) {
        return figText(figMember(a, "date")) > figText(figMember(b, "date"));
    });
    return out;
}

namespace {

QString recText(const FigJson& result, const char* key) {
    const FigJson* v = JsonText::member(result, key);
    return v && v->is_string() ? JsonText::qstr(v->get<std::string>()) : QString();
}

// A date field of the result: its text, or none for an empty date.
std::optional<QString> recDate(const FigJson& result, const char* key) {
    const FigJson* v = JsonText::member(result, key);
    if (!v || !v->is_string()) return std::nullopt;
    return JsonText::qstr(v->get<std::string>());
}

FigJson recBase(const std::optional<FigJson>& record) {
    // Starting from the old record keeps members the form does not know. Anything but an object is
    // replaced by an empty one, as setting a named member on an array or a plain value would
    // throw.
    return record && record->is_object() ? *record : FigJson::object();
}

} // namespace

std::optional<ReflectionRecords::Json> ReflectionRecords::service(const std::optional<Json>& record, const Json& result) {
    const QString title = recText(result, "title");
    if (title.isEmpty()) return std::nullopt;
    Json out = recBase(record);
    out["title"] = JsonText::str(title);
    out["content"] = JsonText::str(recText(result, "content"));
    out["start"] = JsonText::str(recDate(result, "start").value_or(QString()));
    out["end"] = JsonText::str(recDate(result, "end").value_or(QString()));
    out["active"] = ReflectionFigures::isTrue(JsonText::member(result, "active"));
    return out;
}

std::optional<ReflectionRecords::Json> ReflectionRecords::book(const std::optional<Json>& record, const Json& result,
                                                               const QString& nowIso) {
    const QString title = recText(result, "title");
    if (title.isEmpty()) return std::nullopt;
    const qint64 total = ReflectionFigures::typedInt(recText(result, "total"));
    qint64 read = ReflectionFigures::typedInt(recText(result, "read"));
    // With a total of 300, a typed 350 becomes 300; without a total the limit is kMaxPages.
    // Negative input becomes 0.
    read = std::clamp<qint64>(read, 0, total >= 1 ? total : kMaxPages);
    Json log = Json::array();
    if (record)
        if (const Json* old = JsonText::member(*record, "log"); old && old->is_array()) log = *old;
    // An edit that leaves the page unchanged adds no log entry. A new book has an empty log and so
    // gets its first entry even at page 0.
    const Json* lastP = log.empty() ? nullptr : JsonText::member(log.back(), "p");
    if (!lastP || ReflectionFigures::intOf(lastP) != read)
        log.push_back(Json{{"d", JsonText::str(nowIso)}, {"p", read}});
    Json out = recBase(record);
    out["title"] = JsonText::str(title);
    out["total"] = total;
    out["read"] = read;
    const auto start = recDate(result, "start");
    // A missing start is stored as null here, whereas a service stores an empty string.
    out["start"] = start ? Json(JsonText::str(*start)) : Json(nullptr);
    out["log"] = std::move(log);
    return out;
}

std::optional<ReflectionRecords::Json> ReflectionRecords::meet(const std::optional<Json>& record, const Json& result,
                                                               const QString& nowIso) {
    const QString title = recText(result, "title");
    const QString content = recText(result, "content");
    // Either a title or a content is enough for a meeting; services and books need a title.
    if (title.isEmpty() && content.isEmpty()) return std::nullopt;
    Json out = recBase(record);
    // A result without a date string takes the current time handed in by the caller.
    out["date"] = JsonText::str(recDate(result, "date").value_or(nowIso));
    out["title"] = JsonText::str(title);
    out["place"] = JsonText::str(recText(result, "place"));
    out["content"] = JsonText::str(content);
    return out;
}

} // namespace zelvora
