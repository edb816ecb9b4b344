/*
 * Tests the pilgrimage journal store and the values it holds: places, entries, visits, sync marks
 * and ids. The fixture cases write journal.json by hand under a temporary documents folder, load
 * the process-wide store, compare its fields, and often save and read the file back as JSON. That
 * store reads the journal once until told to forget, so its state is dropped before and after a
 * case, and a case must write its files before calling load. One case adds a session database and
 * exchanges items through ItemSync.
 */
#include "models/app_database.h"
#include "platform/asset_bundle.h"
#include "services/sync/adapters/item_sync.h"
#include "util/json_text.h"
#include "services/settings/l10n_service.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/records/pilgrimage_store.h"
#include "support/fake_openers.h"
#include "support/await_task.h"
#include "support/session_workspace.h"

#include <ctime>
#include "support/temp_home.h"
#include "util/state_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>
#include <QDateTime>
#include <QFileInfo>
#include <QSignalSpy>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes the parent folders first, so a case can place a journal before the store has created its
// folder. The ASSERT leaves this helper alone: a failed open marks the test as failed, but the
// calling test goes on.
void writeBytes(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// The store of this process on a documents folder of the test's own, loaded afresh by each case.
class PilgrimageTest : public ::testing::Test {
  protected:
    // The store is forgotten first, so nothing read in an earlier case is left when load runs. The
    // fake opener sends the store to docs and so has to be in place before load.
    void SetUp() override {
        store().forgetForTests();
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        docs = TempHome::current()->path() + QStringLiteral("/MyDocs");
        QDir(docs).removeRecursively();
        const QString d = docs;
        shell.emplace();
        shell->onDocumentsFolder = [d]() -> std::optional<QString> { return d; };
    }
    // Undoes the process-wide settings a case may have changed. Cases that set an asset root or a
    // session database rely on this and do not restore them themselves.
    void TearDown() override {
        shell.reset();
        AssetBundle::setRootFolderForTests(QString());
        setSessionDatabase(nullptr);
        // Later cases of the program load the store on their own folder.
        store().forgetForTests();
    }

    QString journal() const { return docs + QStringLiteral("/pilgrimage/journal.json"); }
    static PilgrimageStore& store() { return PilgrimageStore::instance(); }
    void load() { awaitTask(store().load()); }

    QString docs;
    std::optional<FakeShellOpener> shell;
};

TEST_F(PilgrimageTest, ShippedPlacesLoadAndAMissingJournalStartsEmpty) {
    load();
    ASSERT_EQ(store().builtIn.size(), 5);
    EXPECT_EQ(store().builtIn.first().id, QStringLiteral("shrine_okeb"));
    EXPECT_EQ(store().builtIn.first().cityShown(), QStringLiteral("하이파"));
    EXPECT_EQ(store().builtIn.first().read(), QStringLiteral("숨은 진주 1 \u00B7 숨은 진주 3"));
    for (const HolyPlace& p : store().builtIn) {
        EXPECT_TRUE(p.lat && p.lng) << p.id.toStdString();
        EXPECT_FALSE(p.nameKo.isEmpty()) << p.id.toStdString();
    }
    EXPECT_EQ(store().dir, docs + QStringLiteral("/pilgrimage"));
    EXPECT_TRUE(QDir(*store().dir).exists());
    EXPECT_TRUE(store().entries.isEmpty());
    EXPECT_FALSE(store().start);
    EXPECT_FALSE(QFileInfo::exists(journal())) << "loading writes nothing";
    EXPECT_FALSE(store().journalDamaged());

    // The journal is read once per process.
    writeBytes(journal(), R"({"entries": [{"i": "a", "p": "x", "k": "note", "t": "late", "f": null, "s": 1}]})");
    load();
    EXPECT_TRUE(store().entries.isEmpty());
}

TEST_F(PilgrimageTest, JournalRoundTripsInItsKeyOrder) {
    // The two entries cover different optional keys: k1 has w and a file, k2 has pd, a null file
    // and a fractional time. pub holds cats but not start, so the checks after saving can tell
    // carried values from added ones.
    const QByteArray original =
        R"({"entries":[{"i":"k1","p":"shrine_okeb","k":"photo","t":"At dawn","f":"ph_k1.jpg","s":1714521600000,"w":"2024.5"},)"
        R"({"i":"k2","p":"my_1","k":"note","t":"","f":null,"s":1714525200000.7,"pd":"morning"}],)"
        R"("visited":{"shrine_okeb":1714521600000,"j:okeb:3":1714600000000},)"
        R"("start":"2024-05-01T09:30:00.000",)"
        R"("custom":[{"id":"my_1","name_en":"Our hill","name_ko":"우리 언덕","category":"related_site","city":"Busan",)"
        R"("region":"mine","description_en":"","description_ko":"","lat":35.1,"lng":null,"custom":true,"cover":"cover_my_1.jpg"}],)"
        R"("reads":{"shrine_okeb":"Hidden Pearls 3"},"cats":["hills"],"pub":{"cats":"[\"hills\"]"},)"
        R"("applied":{"cats":1714000000000},"seeded":true})";
    writeBytes(journal(), original);
    load();
    PilgrimageStore& s = store();
    ASSERT_EQ(s.entries.size(), 2);
    EXPECT_EQ(s.entries[0].file, QStringLiteral("ph_k1.jpg"));
    EXPECT_EQ(s.entries[1].time, 1714525200000) << "a fractional time is cut to whole milliseconds";
    EXPECT_FALSE(s.entries[1].file);
    EXPECT_EQ(s.visited.value(QStringLiteral("j:okeb:3")), 1714600000000);
    ASSERT_TRUE(s.start);
    EXPECT_EQ(s.start->date(), QDate(2024, 5, 1));
    ASSERT_EQ(s.custom.size(), 1);
    EXPECT_EQ(s.custom[0].cover, QStringLiteral("cover_my_1.jpg"));
    EXPECT_FALSE(s.custom[0].lng);
    EXPECT_EQ(s.reads.value(QStringLiteral("shrine_okeb")), QStringLiteral("Hidden Pearls 3"));
    EXPECT_EQ(s.cats, QStringList{QStringLiteral("hills")});
    EXPECT_EQ(s.applied.value(QStringLiteral("cats")), 1714000000000);
    EXPECT_TRUE(s.seeded);
    EXPECT_FALSE(s.journalDamaged());

    awaitTask(s.save());
    const Json written = JsonText::parse(QString::fromUtf8(bytesOf(journal())));
    ASSERT_TRUE(written.is_object());
    // Json is the ordered variant, so items() runs in the order of the file and the list below
    // checks order as well as presence.
    QStringList keys;
    for (const auto& [k, v] : written.items())
        keys << JsonText::qstr(k);
    EXPECT_EQ(keys, (QStringList{"entries", "visited", "start", "custom", "reads", "cats", "pub", "applied", "seeded"}));
    const Json before = JsonText::parse(QString::fromUtf8(original));
    Json firstEntry = before["entries"][0];
    // The first entry must come back whole. The second cannot be compared this way, because its
    // time 1714525200000.7 was cut to 1714525200000 on loading.
    EXPECT_EQ(written["entries"][0], firstEntry);
    EXPECT_EQ(written["entries"][1]["f"], nullptr) << "a note is written with no file";
    EXPECT_FALSE(written["entries"][1].contains("w"));
    EXPECT_EQ(written["entries"][1]["pd"], "morning");
    EXPECT_EQ(written["custom"][0], before["custom"][0]);
    EXPECT_EQ(written["start"], "2024-05-01T09:30:00.000");
    // The loaded pub had no start, so the store added this value. It is a JSON text inside a JSON
    // string, which is why the quotes around the date belong to the value.
    EXPECT_EQ(written["pub"]["start"], "\"2024-05-01T09:30:00.000\"") << "published values are kept as JSON texts";
    EXPECT_EQ(written["pub"]["cats"], "[\"hills\"]");
}

TEST_F(PilgrimageTest, VisitsGivenAsAListCountFromTheLoad) {
    writeBytes(journal(), R"({"visited": ["shrine_okeb", "garden_ridvar"]})");
    // Taken before the load, this is a lower bound for the times the store fills in: a list names
    // the places but carries no times.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    load();
    ASSERT_EQ(store().visited.size(), 2);
    EXPECT_GE(store().visited.value(QStringLiteral("garden_ridvar")), before);
    awaitTask(store().save());
    EXPECT_TRUE(JsonText::parse(QString::fromUtf8(bytesOf(journal())))["visited"].is_object());
}

TEST_F(PilgrimageTest, UnreadableJournalKeepsDefaultsAndIsSetAsideBeforeBeingReplaced) {
    // The text breaks off inside visited. Though the entries part is complete, the text as a whole
    // does not parse, so not even entry a is taken.
    const QByteArray broken = "{\"entries\": [{\"i\": \"a\", \"s\": 1}], \"visited\": {\"x\": ";
    writeBytes(journal(), broken);
    load();
    EXPECT_TRUE(store().entries.isEmpty());
    EXPECT_TRUE(store().visited.isEmpty());
    EXPECT_TRUE(store().journalDamaged());
    EXPECT_EQ(bytesOf(journal()), broken) << "loading leaves the damaged file as it is";

    store().cats << QStringLiteral("new group");
    awaitTask(store().save());
    ASSERT_TRUE(store().setAsidePath());
    EXPECT_EQ(bytesOf(*store().setAsidePath()), broken);
    EXPECT_EQ(JsonText::parse(QString::fromUtf8(bytesOf(journal())))["cats"], Json::array({"new group"}));
    // Set aside once: a later save does not copy the new journal over it.
    awaitTask(store().save());
    EXPECT_EQ(bytesOf(*store().setAsidePath()), broken);
}

// Here the text is valid JSON, and the fault is one value: a lat of "north" is not a number.
// Entries and visited are taken before custom is reached and survive; cats comes after it and is
// dropped, though well formed.
TEST_F(PilgrimageTest, AFaultPartWayKeepsWhatWasReadBeforeIt) {
    writeBytes(journal(), R"({"entries": [{"i": "a", "p": "x", "k": "note", "s": 5}], "visited": {"x": 7},)"
                          R"( "start": null, "custom": [{"id": "my_1", "lat": "north"}], "cats": ["kept out"]})");
    load();
    ASSERT_EQ(store().entries.size(), 1);
    EXPECT_EQ(store().entries[0].text, QString());
    EXPECT_EQ(store().visited.value(QStringLiteral("x")), 7);
    EXPECT_TRUE(store().custom.isEmpty());
    EXPECT_TRUE(store().cats.isEmpty()) << "keys after the fault keep their defaults";
    EXPECT_TRUE(store().journalDamaged());
}

TEST_F(PilgrimageTest, FolderThatCannotBeMadeFailsTheLoad) {
    writeBytes(docs + QStringLiteral("/pilgrimage"), "a file where the folder should be");
    EXPECT_THROW(load(), StateError);
    // The failed load still counts as loaded, so a caller has to rely on the exception and not on
    // this flag to learn that there is no journal folder.
    EXPECT_TRUE(store().loaded);
    EXPECT_THROW(awaitTask(store().save()), StateError) << "nothing is written outside the journal folder";
}

TEST_F(PilgrimageTest, BrokenPlacesAssetLeavesNoBuiltInPlaces) {
    // The folder is deleted when the test body ends, while the asset root still points at it until
    // TearDown clears the root.
    QTemporaryDir assets;
    writeBytes(assets.path() + QStringLiteral("/assets/data/holy_places.json"),
               R"([{"id": "a", "name_en": "A"}, {"id": "b", "reading": "not a list"}])");
    AssetBundle::setRootFolderForTests(assets.path());
    load();
    EXPECT_TRUE(store().builtIn.isEmpty()) << "one bad place empties the whole list";
    EXPECT_TRUE(store().dir) << "the journal still loads";
}

TEST_F(PilgrimageTest, RemoteItemsAreTakenOverAndLocalOnesSeeded) {
    auto db = openFreshSessionDatabase();
    ListDbSyncService::instance().ensureTableAndReload(*db);
    ASSERT_TRUE(ItemSync::ready());
    writeBytes(journal(), R"({"entries": [{"i": "e1", "p": "x", "k": "photo", "t": "old", "f": "ph_e1.jpg", "s": 1},)"
                          R"({"i": "e2", "p": "x", "k": "note", "t": "", "f": null, "s": 2}], "cats": ["mine"]})");
    writeBytes(docs + QStringLiteral("/pilgrimage/ph_e1.jpg"), "jpeg");
    load();

    Json e1 = {{"i", "e1"}, {"p", "x"}, {"k", "photo"}, {"t", "new caption"}, {"f", "ph_e1b.jpg"}, {"s", 1}};
    ItemSync::Changes remote;
    // A key names one item: e: with an entry id, v: with a place id, or a bare name such as start.
    // The value sits under v, so a null there is an item with a null value, not a missing item.
    remote.emplace_back(QStringLiteral("e:e1"), Json{{"v", e1}});
    remote.emplace_back(QStringLiteral("v:garden_ridvar"), Json{{"v", 99}});
    remote.emplace_back(QStringLiteral("start"), Json{{"v", nullptr}});
    const qint64 ts = ItemSync::publish(PilgrimageStore::syncKey, remote);
    ASSERT_GT(ts, 0);
    QSignalSpy changed(&store(), &PilgrimageStore::changed);
    awaitTask(store().applyRemote());

    // Local e1 and e2 plus remote e1 give two entries, not three: the remote one replaces its
    // namesake by id, which leaves the order e2, e1.
    ASSERT_EQ(store().entries.size(), 2);
    EXPECT_EQ(store().entries.last().id, QStringLiteral("e1")) << "a replaced entry moves to the end";
    EXPECT_EQ(store().entries.last().text, QStringLiteral("new caption"));
    EXPECT_FALSE(QFileInfo::exists(docs + QStringLiteral("/pilgrimage/ph_e1.jpg"))) << "the old file is not used any more";
    EXPECT_EQ(store().visited.value(QStringLiteral("garden_ridvar")), 99);
    EXPECT_EQ(store().applied.value(QStringLiteral("e:e1")), ts);
    EXPECT_EQ(changed.count(), 1);
    // Local items the other devices do not have were seeded; the remote ones were not sent back.
    EXPECT_TRUE(store().seeded);
    const Json map = ItemSync::read(PilgrimageStore::syncKey);
    EXPECT_TRUE(map.contains("e:e2"));
    EXPECT_EQ(map["cats"]["v"], Json::array({"mine"}));
    EXPECT_EQ(map["e:e1"]["v"]["t"], "new caption");
    // x is the place of both entries but was not in visited, so no visit is made up for it.
    EXPECT_FALSE(map.contains("v:x"));

    // The same items again are not applied a second time.
    store().entries.last().text = QStringLiteral("edited here");
    // The caption was changed directly as a marker: applying e1 again would put "new caption"
    // back.
    awaitTask(store().applyRemote());
    EXPECT_EQ(store().entries.last().text, QStringLiteral("edited here"));
    EXPECT_EQ(changed.count(), 1);
}

TEST(JEntry, SortKeysAndDates) {
    struct Case {
        const char* when;
        qint64 key;
    };
    // The key is year * 10000 + month * 100 + day, with 0 for a part not found. "-500 5" gives
    // -5000000 + 500 = -4999500. A year takes at most four digits, so "12345" counts as 1234; a
    // month takes two, so "2024-123" is month 12 with no day. An x does not separate parts, so
    // "2024-7x9" has no day.
    const Case cases[] = {{"2024", 20240000},       {"2024.5", 20240500},     {"2024/5/17", 20240517},
                          {"  1999-12-31 eve", 19991231}, {"spring of 2024", 0}, {"-500 5", -4999500},
                          {"12345", 12340000},      {"2024-123", 20241200},   {"2024-", 20240000},
                          {"2024 -- 07 -- 9", 20240709}, {"2024-7x9", 20240700}, {"--5", 0}, {"-", 0},
                          {"\u3000\u00A0 2024.1.2", 20240102}, {"\u200B2024", 0}};
    for (const Case& c : cases) {
        JEntry e;
        e.when = QString::fromUtf8(c.when);
        EXPECT_EQ(e.sortKey(), c.key) << c.when;
    }
    JEntry undated;
    undated.time = QDateTime(QDate(2023, 3, 9), QTime(12, 0)).toMSecsSinceEpoch();
    EXPECT_EQ(undated.whenShown(), QStringLiteral("2023-03-09"));
    EXPECT_EQ(undated.sortKey(), 20230309);
}

// An undated entry's key, taken from its local date without writing the text, is the key of the
// date it shows: across a change of the clock and in years whose text is longer than four digits.
TEST(JEntry, AnUndatedEntrysKeyIsTheKeyOfTheLocalDateItShows) {
    // The zone is set for the whole process. The checks below use EXPECT and not ASSERT, so a
    // failed one does not return before the old zone is put back.
    const QByteArray tzBefore = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    // The C library reads TZ again on tzset; without it local dates could still follow the
    // previous zone.
    tzset();
    // In New York the clock jumps from 2:00 to 3:00 at this moment: 07:00 UTC is 02:00 at five
    // hours behind and 03:00 at four. The millisecond before it is 01:59:59.999.
    const qint64 springForward = QDateTime(QDate(2024, 3, 10), QTime(7, 0), Qt::UTC).toMSecsSinceEpoch();
    const qint64 times[] = {0, springForward - 1, springForward, springForward + 3600000,
                            QDateTime(QDate(2024, 11, 3), QTime(4, 59, 59), Qt::UTC).toMSecsSinceEpoch(),
                            QDateTime(QDate(2024, 12, 31), QTime(23, 30), Qt::UTC).toMSecsSinceEpoch(),
                            QDateTime(QDate(12000, 6, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch(),
                            QDateTime(QDate(-20000, 6, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch()};
    for (const qint64 t : times) {
        JEntry e;
        e.time = t;
        JEntry written;
        written.when = e.whenShown();
        EXPECT_EQ(e.sortKey(), written.sortKey()) << t;
    }
    // A new entry has time 0. Midnight UTC on 1970-01-01 is 19:00 on the day before in New York,
    // hence 19691231.
    JEntry epoch;
    EXPECT_EQ(epoch.whenShown(), QStringLiteral("1969-12-31"));
    EXPECT_EQ(epoch.sortKey(), 19691231);
    JEntry lateNewYear;
    // Index 5 is 2024-12-31 23:30 UTC, 18:30 local, so a time inserted before it in the list would
    // break this check.
    lateNewYear.time = times[5];
    EXPECT_EQ(lateNewYear.whenShown(), QStringLiteral("2024-12-31"));
    EXPECT_EQ(lateNewYear.sortKey(), 20241231);
    // isNull tells an unset TZ from one set to empty text, so an unset one is removed again and
    // not left empty.
    if (tzBefore.isNull()) qunsetenv("TZ");
    else qputenv("TZ", tzBefore);
    tzset();
}

// s is required and must be a number, so the text "5" is refused; f may be absent but not a
// number. The id is laxer: without i it becomes the text null.
TEST(JEntry, FromRefusesWrongTypes) {
    EXPECT_THROW(JEntry::from(Json{{"i", "a"}}), StateError) << "no time";
    EXPECT_THROW(JEntry::from(Json{{"i", "a"}, {"s", "5"}}), StateError);
    EXPECT_THROW(JEntry::from(Json{{"i", "a"}, {"s", 5}, {"f", 3}}), StateError);
    const JEntry e = JEntry::from(Json{{"s", 5}});
    EXPECT_EQ(e.id, QStringLiteral("null")) << "an absent id reads as it was written";
    EXPECT_TRUE(e.text.isEmpty());
}

TEST_F(PilgrimageTest, PlacesAndTheirCustomForm) {
    // The number 12 becomes a text id, the missing name_ko falls back to name_en, and the text
    // "yes" for custom does not make the place a custom one.
    const HolyPlace p(Json{{"id", 12}, {"name_en", "Hill"}, {"city", "Busan"}, {"city_ko", "부산"}, {"lat", 35},
                           {"custom", "yes"}, {"visiting_note", "Quiet"}, {"source_url", "https://x"}});
    EXPECT_EQ(p.id, QStringLiteral("12"));
    EXPECT_EQ(p.nameKo, QStringLiteral("Hill"));
    EXPECT_EQ(p.cityShown(), QStringLiteral("부산"));
    // A place read before a switch of language shows its city in the new one.
    l10n().setLocaleByCode(QStringLiteral("en"));
    EXPECT_EQ(p.cityShown(), QStringLiteral("Busan"));
    l10n().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(p.cityShown(), QStringLiteral("부산"));
    EXPECT_FALSE(p.isCustom);
    EXPECT_EQ(p.photoAsset(), QStringLiteral("assets/pilgrimage/photos/12.jpg"));
    // The written form drops city_ko, visiting_note and source_url, and writes lng as null though
    // the input had none. custom comes out true even though isCustom is false here.
    const Json custom = p.toCustomJson();
    QStringList keys;
    for (const auto& [k, v] : custom.items())
        keys << JsonText::qstr(k);
    EXPECT_EQ(keys, (QStringList{"id", "name_en", "name_ko", "category", "city", "region", "description_en",
                                 "description_ko", "lat", "lng", "custom"}));
    EXPECT_EQ(custom["lng"], nullptr);
    EXPECT_EQ(custom["custom"], true);
    EXPECT_EQ(HolyPlace(custom).cityShown(), QStringLiteral("Busan")) << "a custom place keeps no Korean city";

    EXPECT_THROW(HolyPlace(Json{{"id", "a"}, {"lat", "north"}}), StateError);
    EXPECT_THROW(HolyPlace(Json{{"id", "a"}, {"credit", "me"}}), StateError);
    EXPECT_THROW(HolyPlace(Json{{"id", "a"}, {"reading", "one"}}), StateError);
}

TEST_F(PilgrimageTest, DaysOfThePilgrimage) {
    EXPECT_FALSE(store().dayOf(QDate(2024, 5, 1)));
    // The start is late in the day, yet 1 May is day 1: dates are counted, not spans of 24 hours.
    // 31 days of May and 29 of June make 29 June day 60; the day after it and the day before the
    // start give no day.
    store().start = QDateTime(QDate(2024, 5, 1), QTime(18, 45));
    EXPECT_EQ(store().dayOf(QDate(2024, 5, 1)), 1);
    EXPECT_EQ(store().dayOf(QDate(2024, 6, 29)), 60);
    EXPECT_FALSE(store().dayOf(QDate(2024, 6, 30)));
    EXPECT_FALSE(store().dayOf(QDate(2024, 4, 30)));
}

TEST(PilgrimageIds, NewIdsAreBase36Microseconds) {
    const QString id = PilgrimageStore::newId();
    bool ok = false;
    // Ten base 36 digits hold values from 36^9, about 1.0e14, up to 36^10, about 3.7e15.
    // Microseconds since 1970 are at about 1.7e15, so the length stays ten for decades.
    const qint64 micros = id.toLongLong(&ok, 36);
    ASSERT_TRUE(ok) << id.toStdString();
    EXPECT_EQ(id.size(), 10);
    EXPECT_NEAR(double(micros) / 1000.0, double(QDateTime::currentMSecsSinceEpoch()), 5000.0);
    EXPECT_EQ(id, id.toLower());
    // However quickly they are asked for, no two are the same.
    std::set<QString> seen{id};
    // The loop can ask for several ids within one microsecond, where a bare clock reading would
    // repeat.
    for (int i = 0; i < 2000; ++i)
        EXPECT_TRUE(seen.insert(PilgrimageStore::newId()).second);
}

} // namespace
} // namespace zelvora::test
