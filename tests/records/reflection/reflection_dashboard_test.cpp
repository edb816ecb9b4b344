/*
 * Runs the dashboard on the workspace's real stores: the activity log, the prayer marks in the
 * preferences, the finance tables and the pilgrimage journal. The fixture drops the hand-set load
 * source and keeps a copy of the pilgrimage store, a singleton that the test overwrites and
 * TearDown() puts back. The single test writes good and bad records side by side, opens the
 * screen, compares figures across periods, and then plays the part of a sync that brings a new
 * prayer mark.
 */
#include "records/reflection/reflection_cards_fixture.h"
#include "repositories/biz_repository.h"
#include "services/records/pilgrimage_store.h"
#include "services/records/reflection/reflection_figures.h"
#include "services/sync/sync_service.h"

#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// The dashboard over the real stores of a workspace: no load source of the test's own.
class ReflectionDashboard : public ReflectionCardsFixture {
  protected:
    void SetUp() override {
        ReflectionCardsFixture::SetUp();
        // Has to follow the base SetUp(), which installs the hand-set source; the other way round
        // the test would never touch the real stores.
        ReflectionLoad::setSourceForTests({});
        auto& pil = PilgrimageStore::instance();
        (void)awaitPlaces();
        // Copied only after the places have loaded, so that TearDown() restores the loaded state
        // and not an empty one.
        savedBuiltIn = pil.builtIn;
        savedCustom = pil.custom;
        savedVisited = pil.visited;
        savedEntries = pil.entries;
    }
    void TearDown() override {
        auto& pil = PilgrimageStore::instance();
        pil.builtIn = savedBuiltIn;
        pil.custom = savedCustom;
        pil.visited = savedVisited;
        pil.entries = savedEntries;
        ReflectionCardsFixture::TearDown();
    }
    static bool awaitPlaces() {
        bool done = false;
        // The load is asynchronous: its completion sets the flag while the wait keeps the event
        // loop turning. The result is false when 10 seconds pass without it.
        QCoro::connect(PilgrimageStore::instance().load(), &PilgrimageStore::instance(), [&done] { done = true; });
        return QTest::qWaitFor([&] { return done; }, 10000);
    }
    void addEntry(const char* id, const QString& date, const char* kind, qint64 amount, const char* source,
                  const char* category = "fund") {
        db->sql().exec(QStringLiteral("INSERT INTO finance_entries (id, date, kind, category, amount, source) VALUES (?, ?, ?, ?, ?, ?)"),
                       {QString::fromLatin1(id), date, QString::fromLatin1(kind), QString::fromLatin1(category), amount,
                        QString::fromLatin1(source)});
    }

    QList<HolyPlace> savedBuiltIn;
    QList<HolyPlace> savedCustom;
    QHash<QString, qint64> savedVisited;
    QList<JEntry> savedEntries;
};

TEST_F(ReflectionDashboard, AWorkspacesRecordsFillTheFiguresAndAMarkFromAnotherDeviceArrives) {
    const QDate today = QDate::currentDate();
    const auto day = [&](int back) { return today.addDays(-back); };
    // Three years of the activity log, and keys that are no dates.
    Json days = Json::object();
    days[ymd(day(1)).toStdString()] = Json{{"ch", Json::array({"e1", "e2"})}, {"bk", Json::array({1})}, {"sec", 3600}};
    days[ymd(day(400)).toStdString()] = Json{{"ch", Json::array({"e3"})}, {"bk", Json::array({2})}, {"sec", 60}};
    days[ymd(day(800)).toStdString()] = Json{{"ch", Json::array({"e4"})}, {"sec", 60}};
    // This key is no date, so its 99,999 seconds must not show up in any reading time below.
    days["yesterday"] = Json{{"ch", Json::array({"x"})}, {"sec", 99999}};
    // The log is written to the shared store as text and then loaded, so it passes through the
    // same parsing as saved data.
    shared().put(ActivityLog::kKey, JsonText::dump(days));
    activityLog().load();

    // Prayer marks of this device, and of another device below.
    Preferences::instance().setStringList(ReflectionLoad::kPrayDoneKey,
                                          {ReflectionFigures::prayMark(today, QStringLiteral("morning")),
                                           QStringLiteral("%1-13-40|morning").arg(today.year())});

    // Finance entries of every kind and source over several years.
    BizRepository::ensureTables(db->sql());
    const QString thisYear = QDate(today.year(), 1, 10).toString(Qt::ISODate);
    // Four of these eight entries count as contributions: f1, f5, f7 and f8. The income, the
    // forecast, the planned recurrence and the entry dated "someday" are left out.
    addEntry("f1", thisYear, "expense", 1000, "manual", "huququllah");
    addEntry("f2", thisYear, "income", 5000, "manual");
    addEntry("f3", thisYear, "expense", 700, "forecast");
    addEntry("f4", thisYear, "expense", 800, "recur_plan");
    addEntry("f5", QDate(today.year() - 2, 3, 3).toString(Qt::ISODate), "expense", 300, "manual");
    addEntry("f6", QStringLiteral("someday"), "expense", 300, "manual");
    addEntry("f7", thisYear, "donation", 9'000'000'000'000'000'000, "recur");
    addEntry("f8", thisYear, "donation", 9'000'000'000'000'000'000, "recur");
    db->sql().exec(QStringLiteral("INSERT OR REPLACE INTO biz_settings (key, value) VALUES ('currency', 'KRW')"));

    // The journal: 3 of 25 places visited, and a stamp of a place that is gone.
    auto& pil = PilgrimageStore::instance();
    pil.builtIn.clear();
    pil.custom.clear();
    // Only p0 to p24 exist, so the stamp for "gone" below matches no place and the count stays at
    // 3 instead of 4.
    for (int i = 0; i < 25; ++i)
        pil.builtIn << HolyPlace(Json{{"id", QStringLiteral("p%1").arg(i).toStdString()}, {"name_en", "Place"}});
    pil.visited.clear();
    // This morning's midnight: within the year the dashboard opens on, whatever the day.
    const qint64 ms = QDateTime(today, QTime(0, 0)).toMSecsSinceEpoch();
    for (const char* id : {"p1", "p2", "p3", "gone"})
        pil.visited.insert(QString::fromLatin1(id), ms);
    pil.entries.clear();

    open(1200);
    setLang("en");
    QMap<QString, QString> k = kpis();
    EXPECT_EQ(k.value(QStringLiteral("Prayer days")), QStringLiteral("1"));
    EXPECT_EQ(k.value(QStringLiteral("Holy places")), QStringLiteral("3"));
    EXPECT_EQ(stats(card("pilgrim")).value(0), QStringLiteral("3/25"));
    // This year's contributions: 1,000 and one of the two 9e18 entries; the other would overflow.
    const QString sum = ReflectionFigures::money(9'000'000'000'000'000'000 + 1000, QStringLiteral("KRW"));
    EXPECT_EQ(textOf(shown(card("fin"), QStringLiteral("reflectFinTotal")).value(0)), sum);
    // One row for f1's category and one for "fund"; the entry of two years ago adds no amount to
    // this year's total.
    EXPECT_EQ(shown(card("fin"), QStringLiteral("reflectFinCat")).size(), 2);
    // The loaded rows span all years, so f5 is among them although it is outside this year's
    // total.
    EXPECT_EQ(screen->_data.finRows.size(), 4);

    const auto choose = [&](ReflectionPeriod p) {
        screen->_setPeriod(p);
        return kpis();
    };
    k = choose(ReflectionPeriod::all);
    // Events add up over the three dated days: 2 + 1 + 1 = 4. The time is 3,600 + 60 + 60 = 3,720
    // seconds, or 1h 2m.
    EXPECT_EQ(k.value(QStringLiteral("Chronology events viewed")), QStringLiteral("4"));
    EXPECT_EQ(k.value(QStringLiteral("Reading time")), QStringLiteral("1h 2m"));
    // Only yesterday's entry lies within 30 days, with its 2 events and 3,600 seconds. The screen
    // stays on this period for the rest of the test.
    k = choose(ReflectionPeriod::d30);
    EXPECT_EQ(k.value(QStringLiteral("Chronology events viewed")), QStringLiteral("2"));
    EXPECT_EQ(k.value(QStringLiteral("Reading time")), QStringLiteral("1h 0m"));

    // A mark that only another device wrote arrives with the synced lists.
    const int runs = screen->_loadRuns();
    // The row goes straight into the table, past the preferences, as a mark from elsewhere would;
    // afterApplied() then announces which table changed.
    db->sql().exec(QStringLiteral("INSERT OR REPLACE INTO app_lists (k, v, d) VALUES (?, ?, '')"),
                   {ReflectionLoad::kPrayDoneKey, ReflectionFigures::prayMark(day(1), QStringLiteral("evening"))});
    syncService().afterApplied({QStringLiteral("app_lists")});
    QTRY_VERIFY_WITH_TIMEOUT(screen->_loadRuns() > runs && !screen->_loadBusy(), 10000);
    EXPECT_FALSE(screen->_loading);
    // Today's own mark and yesterday's new one. The 30-day period is still chosen, so this holds
    // on the first of January too.
    EXPECT_EQ(kpis().value(QStringLiteral("Prayer days")), QStringLiteral("2"));
    EXPECT_EQ(textOf(shown(card("prayer"), QStringLiteral("reflectPrayerSummary")).value(0)),
              QStringLiteral("2 of the last 30 days · 2-day streak"));
    // Nothing the dashboard read was written back.
    EXPECT_EQ(Preferences::instance().getStringList(ReflectionLoad::kPrayDoneKey)->size(), 2);
    // All eight entries are still stored, including the four that the dashboard leaves out.
    EXPECT_EQ(db->sql().query(QStringLiteral("SELECT id FROM finance_entries")).size(), 8);
}

} // namespace
} // namespace zelvora::test
