/*
 * Checks the list of holy days and feasts that belongs to a Gregorian year, and the by-month view
 * of it. A year gives 30 events, eleven holy days followed by nineteen feasts, while a month gives
 * the matching events merged in date order. Holy days come from a fixed table whose entries are
 * given a year suffix, and feasts are computed for the year asked. Labels depend on the
 * process-wide UI language, so the fixture swaps in its own preferences and puts the language back
 * afterwards.
 */
#include "platform/asset_bundle.h"
#include "platform/preferences.h"
#include "services/calendar/tavir_calendar.h"
#include "services/calendar/tavir_holy_days.h"
#include "services/settings/l10n_service.h"
#include "util/state_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora {

// Opens the two sources behind forYear to the tests: the fixed table with its unsuffixed ids, and
// the feasts before they are joined to the holy days.
struct TavirHolyDaysInternals {
    static const QList<TavirEvent>& fixed() { return TavirHolyDays::_fixed(); }
    static QList<TavirEvent> feasts(int year) { return TavirHolyDays::_feastEventsForGregorianYear(year); }
};

} // namespace zelvora

using namespace zelvora;

namespace {

// Restores the UI language each test changes.
class HolyDays : public ::testing::Test {
  protected:
    // The memory store goes in before the language is loaded, and the language is noted before a
    // test body can change it.
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        l10n().ensureLoaded();
        _lang = l10n().uiLanguage();
    }
    void TearDown() override {
        // A failed ASSERT in the label test leaves before that test's own reset, so the asset root
        // is cleared here too, ahead of restoring the language.
        AssetBundle::setRootFolderForTests(QString());
        l10n().setLocaleByCode(_lang);
        Preferences::setInstance(nullptr);
    }
    QString _lang;
};

// Keeps the order of the list and does not filter, so feasts show up as well when the list holds
// them.
QStringList holyIds(const QList<TavirEvent>& events) {
    QStringList ids;
    for (const TavirEvent& e : events)
        ids << e.id;
    return ids;
}

} // namespace

TEST_F(HolyDays, The2025YearHasElevenHolyDaysThenNineteenFeastsInDateOrder) {
    const QList<TavirEvent> events = TavirHolyDays::forYear(2025);
    // The two blocks are each in date order, but the list as a whole is not: feasts of January
    // follow the holy day of 28 November.
    ASSERT_EQ(events.size(), 30);
    const QStringList expectedHoly{
        "naw_ruz_2025",          "ridvan_1_2025",       "ridvan_9_2025",  "ridvan_12_2025",
        "declaration_okeb_2025", "ascension_solvard_2025", "martyrdom_okeb_2025", "birth_okeb_2025",
        "birth_solvard_2025",    "day_of_covenant_2025", "ascension_meronel_2025"};
    EXPECT_EQ(holyIds(events.mid(0, 11)), expectedHoly);
    const QList<QDate> holyDates{{2025, 3, 20}, {2025, 4, 21}, {2025, 4, 29},  {2025, 5, 2},
                                 {2025, 5, 23}, {2025, 5, 29}, {2025, 7, 9},   {2025, 10, 20},
                                 {2025, 10, 21}, {2025, 11, 26}, {2025, 11, 28}};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(events[i].dateIn(2025), holyDates[i]) << events[i].id.toStdString();
    EXPECT_EQ(events[0].kind, TavirEventKind::nawRuz);
    EXPECT_EQ(events[1].kind, TavirEventKind::holyDayWorkSuspended);
    EXPECT_EQ(events[9].kind, TavirEventKind::holyDayObserved);
    EXPECT_EQ(events[10].kind, TavirEventKind::holyDayObserved);
    EXPECT_EQ(events[2].noteKo, std::nullopt);
    EXPECT_EQ(events[7].noteEn, QStringLiteral("Twin Birthdays — first day (date varies yearly)"));

    // Zero-based month numbers in the order the feasts fall within 2025. The year opens inside
    // month 16, which began on 30 December 2024, so the first feast is that of month 17, index 16.
    // Index 0 comes fourth, on 20 March, and index 15 closes the list on 30 December. The ids
    // carry the Gregorian year even for the first three, which belong to the calendar year begun
    // in 2024.
    const int monthIndex[19] = {16, 17, 18, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const QList<QDate> feastDates{{2025, 1, 18}, {2025, 2, 6},  {2025, 3, 1},   {2025, 3, 20},  {2025, 4, 8},
                                  {2025, 4, 27}, {2025, 5, 16}, {2025, 6, 4},   {2025, 6, 23},  {2025, 7, 12},
                                  {2025, 7, 31}, {2025, 8, 19}, {2025, 9, 7},   {2025, 9, 26},  {2025, 10, 15},
                                  {2025, 11, 3}, {2025, 11, 22}, {2025, 12, 11}, {2025, 12, 30}};
    for (int i = 0; i < 19; ++i) {
        // The feasts start after the eleven holy days, so feast i sits at 11 + i.
        const TavirEvent& f = events[11 + i];
        EXPECT_EQ(f.id, QStringLiteral("feast_%1_2025").arg(monthIndex[i]));
        EXPECT_EQ(f.kind, TavirEventKind::feast);
        EXPECT_EQ(f.dateIn(2025), feastDates[i]) << f.id.toStdString();
        EXPECT_FALSE(f.noteKo || f.noteEn);
    }
}

TEST_F(HolyDays, TheFixedTableKeepsItsBaseIdsWhileEachYearGetsItsOwn) {
    EXPECT_EQ(TavirHolyDaysInternals::fixed().first().id, QStringLiteral("naw_ruz"));
    // The call between the two checks would show up a suffix written into the shared table instead
    // of into the year's own events; the ids would then grow with each call.
    TavirHolyDays::forYear(2030);
    EXPECT_EQ(TavirHolyDaysInternals::fixed().first().id, QStringLiteral("naw_ruz"));
    EXPECT_EQ(TavirHolyDays::forYear(2030).first().id, QStringLiteral("naw_ruz_2030"));
}

TEST_F(HolyDays, March2025HoldsTheNewYearOnItsOwnDayBesideTheFirstFeast) {
    const QList<TavirEvent> march = TavirHolyDays::forMonth(2025, 3);
    // On the shared 20 March the holy day comes before the feast, so the order within one day is
    // part of the contract as well.
    EXPECT_EQ(holyIds(march), (QStringList{"feast_18_2025", "naw_ruz_2025", "feast_0_2025"}));
    EXPECT_EQ(march[1].dateIn(2025), QDate(2025, 3, 20));
}

// The new-year holy day is the day after the fast, in 20-March and 21-March years alike.
TEST_F(HolyDays, TheNewYearHolyDayFallsOnTheYearsOwnNewYear) {
    const std::pair<int, int> years[] = {{2024, 20}, {2025, 20}, {2026, 21}, {2027, 21}, {2028, 20},
                                         {2029, 20}, {2030, 20}, {2031, 21}, {2014, 21}, {2065, 20}};
    for (const auto& [year, day] : years) {
        SCOPED_TRACE(year);
        const TavirEvent nawRuz = TavirHolyDays::forYear(year).first();
        ASSERT_EQ(nawRuz.id, QStringLiteral("naw_ruz_%1").arg(year));
        EXPECT_EQ(nawRuz.dateIn(year), QDate(year, 3, day));
        // Ties the table to the calendar's own calculation: the second value of fastRange is the
        // last day of the fast, 20 March in 2026, which puts the new year on the 21st.
        EXPECT_EQ(nawRuz.dateIn(year), TavirCalendar::fastRange(year).second.addDays(1));
        QStringList march;
        // The month view must agree with the year view, so the moved date has to reach forMonth
        // too.
        for (const TavirEvent& e : TavirHolyDays::forMonth(year, 3))
            if (e.dateIn(year) == QDate(year, 3, day)) march << e.id;
        EXPECT_TRUE(march.contains(nawRuz.id));
    }
    // The other holy days keep their days, the twin birthdays their default with its note.
    const QList<TavirEvent> y2028 = TavirHolyDays::forYear(2028);
    EXPECT_EQ(y2028[1].dateIn(2028), QDate(2028, 4, 21));
    EXPECT_EQ(y2028[7].dateIn(2028), QDate(2028, 10, 20));
    EXPECT_EQ(y2028[8].dateIn(2028), QDate(2028, 10, 21));
    EXPECT_EQ(y2028[8].noteEn, QStringLiteral("Twin Birthdays — second day (date varies yearly)"));
}

TEST_F(HolyDays, NoMonthIsEmptyAndEveryEventLandsInItsOwnMonth) {
    for (const int year : {1844, 2024, 2025, 2026, 2100, 2399}) {
        int total = 0;
        for (int month = 1; month <= 12; ++month) {
            SCOPED_TRACE(QStringLiteral("%1-%2").arg(year).arg(month).toStdString());
            const QList<TavirEvent> events = TavirHolyDays::forMonth(year, month);
            // Feasts start 19 days apart, or 23 to 24 across the intercalary days, which is
            // shorter than any month. A month without a holy day, such as August, therefore still
            // has a feast.
            EXPECT_FALSE(events.isEmpty());
            for (qsizetype i = 0; i < events.size(); ++i) {
                EXPECT_EQ(events[i].dateIn(year).month(), month);
                if (i > 0) {
                    // Only a new year on 20 March shares its day, with the first month's feast.
                    EXPECT_LE(events[i - 1].dateIn(year), events[i].dateIn(year));
                    if (events[i - 1].dateIn(year) == events[i].dateIn(year)) {
                        // Joining the two ids checks both the pair and its order at once. Both
                        // places of %1 take the year, giving naw_ruz_2025feast_0_2025 for 2025.
                        EXPECT_EQ(events[i - 1].id + events[i].id,
                                  QStringLiteral("naw_ruz_%1feast_0_%1").arg(year));
                    }
                }
            }
            total += int(events.size());
        }
        // With each event in its own month, a sum of 30 means that the twelve months neither lose
        // nor repeat one of the year's events.
        EXPECT_EQ(total, 30) << year;
        EXPECT_EQ(TavirHolyDaysInternals::feasts(year).size(), 19) << year;
    }
}

TEST_F(HolyDays, AFeastKeepsItsDayWhateverYearItIsAsked) {
    const QList<TavirEvent> feasts = TavirHolyDaysInternals::feasts(2025);
    ASSERT_FALSE(feasts.isEmpty());
    EXPECT_EQ(feasts.first().dateIn(2025), QDate(2025, 1, 18));
    // A feast stores a full date and ignores the year passed in, so asking the 2025 feast about
    // 2031 still gives 18 January 2025.
    EXPECT_EQ(feasts.first().dateIn(2031), QDate(2025, 1, 18));
    // A holy day moves with the year.
    EXPECT_EQ(TavirHolyDays::forYear(2025)[1].dateIn(2031), QDate(2031, 4, 21));
}

TEST_F(HolyDays, LabelsFollowTheUiLanguage) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QDir(root.path()).mkpath(QStringLiteral("assets/i18n_ui"));
    QFile table(QDir(root.path()).filePath(QStringLiteral("assets/i18n_ui/sv.json")));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    // The keys are the English texts. The table has no entry for the month's name, so Tavá stays
    // as it is while its meaning and the surrounding phrase are translated.
    table.write(R"J({"First Day of Riḍván": "Första dagen av Riḍván", "Feast of {0} ({1})": "Festen för {0} ({1})",
                   "Splendour": "Prakt"})J");
    // Closing flushes the table to disk before the language service can look for it.
    table.close();
    AssetBundle::setRootFolderForTests(root.path());

    struct Row {
        const char* lang;
        const char* ridvan;
        const char* feastTava;
    };
    const Row rows[] = {
        {"ko", "레즈완 첫째 날", "타바 (타바의 달) 19일 축제"},
        {"en", "First Day of Riḍván", "Feast of Tavá (Splendour)"},
        {"sv", "Första dagen av Riḍván", "Festen för Tavá (Prakt)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.lang);
        l10n().setLocaleByCode(QString::fromLatin1(row.lang));
        const QList<TavirEvent> events = TavirHolyDays::forYear(2025);
        EXPECT_EQ(events[1].label(), QString::fromUtf8(row.ridvan));
        // Index 14 is 11 holy days plus the three feasts that fall before 20 March.
        const TavirEvent& tava = events[14]; // feast_0_2025
        ASSERT_EQ(tava.id, QStringLiteral("feast_0_2025"));
        EXPECT_EQ(tava.label(), QString::fromUtf8(row.feastTava));
        // The Korean label is plain stored data and stays the same in each language; only label()
        // chooses.
        EXPECT_EQ(tava.labelKo, QStringLiteral("타바 (타바의 달) 19일 축제"));
    }
    AssetBundle::setRootFolderForTests(QString());

    // A blank English label falls back to the Korean one.
    l10n().setLocaleByCode(QStringLiteral("en"));
    // A modified copy is enough, since label() works from the event's own fields. Two spaces count
    // as blank, not just an empty string.
    TavirEvent blank = TavirHolyDays::forYear(2025)[1];
    blank.labelEn = QStringLiteral("  ");
    EXPECT_EQ(blank.label(), QStringLiteral("레즈완 첫째 날"));
}

TEST_F(HolyDays, YearsAndMonthsOutsideTheCalendarAreRefused) {
    for (const int year : {0, -5, 10000})
        EXPECT_THROW(TavirHolyDays::forYear(year), StateError) << year;
    for (const int month : {0, 13, -1})
        EXPECT_THROW(TavirHolyDays::forMonth(2025, month), StateError) << month;
    // The loop above already fails if month 13 does not throw, so this block looks only at the
    // wording.
    try {
        TavirHolyDays::forMonth(2025, 13);
    } catch (const StateError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  l10n().t(QStringLiteral("svcCalendarMonthOutOfRange"), {{QStringLiteral("month"), 13}}));
        // Should the text be missing and t() hand back the key, both sides above would be equal;
        // this line catches that case.
        EXPECT_NE(QString::fromUtf8(e.what()), QStringLiteral("svcCalendarMonthOutOfRange"));
    }
}
