/*
 * Builds the list of the faith's events for a Gregorian year or month. A table made once holds the
 * fixed holy days without a year; forYear copies it, adds the year to each id and appends the
 * feasts, which are found by walking the year day by day. forMonth filters that list by asking
 * each event for its date, then sorts it. Labels are chosen when asked for, so the fixed events
 * follow a change of UI language.
 */
#include "services/calendar/tavir_holy_days.h"

#include "services/calendar/tavir_calendar.h"
#include "services/settings/l10n_service.h"
#include "util/state_error.h"

#include <algorithm>

namespace zelvora {

namespace {

std::function<QDate(int)> onEveryYear(int month, int day) {
    // The month and day are captured by value, so the function stays valid after this call
    // returns.
    return [month, day](int year) { return QDate(year, month, day); };
}

TavirEvent holyDay(const char* id, TavirEventKind kind, const QString& ko, const QString& en, int month, int day,
                   std::optional<QString> noteKo = std::nullopt, std::optional<QString> noteEn = std::nullopt) {
    return TavirEvent{QString::fromLatin1(id), kind, ko, en, std::move(noteKo), std::move(noteEn),
                      onEveryYear(month, day)};
}

// Needed here because neither a plain QDate nor TavirCalendar::fromGregorian enforces the
// calendar's year range.
void checkYear(int year) {
    if (year < TavirCalendar::kFirstYear || year > TavirCalendar::kLastYear)
        throw StateError(l10n().t(QStringLiteral("svcCalendarYearOutOfRange"),
                                  {{QStringLiteral("year"), year},
                                   {QStringLiteral("first"), TavirCalendar::kFirstYear},
                                   {QStringLiteral("last"), TavirCalendar::kLastYear}}));
}

} // namespace

QString TavirEvent::label() const {
    const L10nService& l = l10n();
    if (l.uiLanguage() == QLatin1String("ko")) return labelKo;
    // A blank English label falls back to Korean, so an event is not listed without a name.
    if (labelEn.trimmed().isEmpty()) return labelKo;
    return l.tE(labelEn);
}

const QList<TavirEvent>& TavirHolyDays::_fixed() {
    using K = TavirEventKind;
    static const QList<TavirEvent> table{
        // The new year moves between 20 and 21 March with the equinox; a fixed 21 March would put the
        // holy day a day after the fast ends in years whose new year is the 20th.
        TavirEvent{QStringLiteral("naw_ruz"), K::nawRuz, QStringLiteral("나우루즈 (Naw-Rúz, 신년)"),
                   QStringLiteral("Naw-Rúz (New Year)"), QStringLiteral("타비르 새해 첫날"),
                   QStringLiteral("First day of the Tavir year"), [](int year) { return TavirCalendar::nawRuzOf(year); }},
        holyDay("ridvan_1", K::holyDayWorkSuspended, QStringLiteral("레즈완 첫째 날"),
                QStringLiteral("First Day of Riḍván"), 4, 21, QStringLiteral("솔바르가 자신의 사명을 선언하신 날"),
                QStringLiteral("Solvard declared His mission")),
        holyDay("ridvan_9", K::holyDayWorkSuspended, QStringLiteral("레즈완 아홉째 날"),
                QStringLiteral("Ninth Day of Riḍván"), 4, 29),
        holyDay("ridvan_12", K::holyDayWorkSuspended, QStringLiteral("레즈완 열두째 날"),
                QStringLiteral("Twelfth Day of Riḍván"), 5, 2),
        holyDay("declaration_okeb", K::holyDayWorkSuspended, QStringLiteral("오케브의 선언"),
                QStringLiteral("Declaration of the Okeb"), 5, 23),
        holyDay("ascension_solvard", K::holyDayWorkSuspended, QStringLiteral("솔바르의 승천"),
                QStringLiteral("Ascension of Solvard"), 5, 29),
        holyDay("martyrdom_okeb", K::holyDayWorkSuspended, QStringLiteral("오케브의 순교"),
                QStringLiteral("Martyrdom of the Okeb"), 7, 9),
        holyDay("birth_okeb", K::holyDayWorkSuspended, QStringLiteral("오케브의 탄생"),
                QStringLiteral("Birth of the Okeb"), 10, 20,
                QStringLiteral("쌍둥이 탄생일 첫째 (양력 날짜는 매년 변동, 기본값 표시)"),
                QStringLiteral("Twin Birthdays — first day (date varies yearly)")),
        holyDay("birth_solvard", K::holyDayWorkSuspended, QStringLiteral("솔바르의 탄생"),
                QStringLiteral("Birth of Solvard"), 10, 21,
                QStringLiteral("쌍둥이 탄생일 둘째 (양력 날짜는 매년 변동, 기본값 표시)"),
                QStringLiteral("Twin Birthdays — second day (date varies yearly)")),
        holyDay("day_of_covenant", K::holyDayObserved, QStringLiteral("성약의 날"),
                QStringLiteral("Day of the Covenant"), 11, 26),
        holyDay("ascension_meronel", K::holyDayObserved, QStringLiteral("메로넬의 승천"),
                QStringLiteral("Ascension of Meronel"), 11, 28),
    };
    return table;
}

QList<TavirEvent> TavirHolyDays::_feastEventsForGregorianYear(int year) {
    checkYear(year);
    const L10nService& l = l10n();
    const QList<TavirMonthName>& names = tavirMonthNames();
    const QString suffix = QLatin1Char('_') + QString::number(year);
    QList<TavirEvent> feasts;
    feasts.reserve(19);
    const QDate last(year, 12, 31);
    // Walking the days yields the feasts in date order, not month order: 2025 begins with month
    // index 16 on 18 January, then 17 on 6 February, 18 on 1 March and 0 on 20 March.
    for (QDate d(year, 1, 1); d <= last; d = d.addDays(1)) {
        const TavirDate t = TavirCalendar::fromGregorian(d);
        // The first intercalary day, 25 February, also has day 1 and carries month 0; without the
        // first test it would be listed as a second feast of that month.
        if (t.isAyyamIHa || t.day != 1) continue;
        const TavirMonthName& name = names[t.month];
        feasts.append(TavirEvent{
            QStringLiteral("feast_") + QString::number(t.month) + suffix,
            TavirEventKind::feast,
            name.nameKo + QStringLiteral(" (") + name.meaningKo + QStringLiteral(") 19일 축제"),
            l.tF(QStringLiteral("Feast of {0} ({1})"), {name.transliteration, l.tE(name.meaningEn)}),
            std::nullopt,
            std::nullopt,
            [d](int) { return d; },
        });
    }
    return feasts;
}

QList<TavirEvent> TavirHolyDays::forYear(int year) {
    checkYear(year);
    QList<TavirEvent> events;
    events.reserve(30);
    const QString suffix = QLatin1Char('_') + QString::number(year);
    for (const TavirEvent& e : _fixed()) {
        // The table is shared by all calls, so the year is added to a copy; changing the entry
        // itself would pile up suffixes.
        TavirEvent copy = e;
        copy.id += suffix;
        events.append(std::move(copy));
    }
    // Feasts go after the fixed days, an order that forMonth relies on for events of equal date.
    events.append(_feastEventsForGregorianYear(year));
    return events;
}

QList<TavirEvent> TavirHolyDays::forMonth(int year, int month) {
    // The month is checked before the year, so when both are out of range the error names the
    // month.
    if (month < 1 || month > 12)
        throw StateError(l10n().t(QStringLiteral("svcCalendarMonthOutOfRange"), {{QStringLiteral("month"), month}}));
    QList<std::pair<QDate, TavirEvent>> dated;
    for (TavirEvent& e : forYear(year)) {
        const QDate d = e.dateIn(year);
        // The date is read before the event is moved out. Moving is possible because forYear
        // returned a fresh list that nobody else holds.
        if (d.month() == month) dated.append({d, std::move(e)});
    }
    // Only dates are compared, and a stable sort keeps the list order on ties: in March 2025
    // naw_ruz and the feast of month 0 both fall on the 20th, and naw_ruz stays first.
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<TavirEvent> out;
    out.reserve(dated.size());
    for (auto& [d, e] : dated)
        out.append(std::move(e));
    return out;
}

} // namespace zelvora
