/*
 * Tests the one-time seeding of six Korean user dictionaries into the list store of a workspace
 * database. `seedKrUserDictsOnce` does its work later from the event loop, so the loop has to turn
 * before a test looks at the result. A marker kept in the store decides: the text "1" stops the
 * seeding, any other value or none lets it run. As the marker belongs to the bound database,
 * another database is seeded afresh.
 */
#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/glossary/kr_user_dict_seed.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/glossary/user_term_dict.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>

using namespace zelvora;

namespace {
const QString kMarker = QStringLiteral("kr_userdict_seed_v2");
const QString ko = QStringLiteral("ko");

struct Expected {
    QString name;
    int count;
};
// The order counts, since the first test compares names and sizes index by index.
const QList<Expected> kExpected{
    {QStringLiteral("바른말_겹말군더더기"), 19}, {QStringLiteral("바른말_일본식한자어"), 32},
    {QStringLiteral("바른말_쉬운우리말"), 48},   {QStringLiteral("바른말_외래어"), 14},
    {QStringLiteral("바른말_일본말낱말"), 25},   {QStringLiteral("어린이책_낱말"), 29},
};

class KrSeedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        // The database is made here but not bound, so that a test can also run the seeding without
        // a ready store.
        _db = std::make_unique<AppDatabase>(Database::openInMemory());
    }
    void bindStore() { ListDbSyncService::instance().ensureTableAndReload(*_db); }
    static void runSeeding() {
        seedKrUserDictsOnce();
        // Delivers the queued seeding call; processEvents then handles whatever else has become
        // due.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // Skips the first three dictionaries listed for the language, which are not among the seeded
    // ones. With nine listed, six remain; with three or fewer the result is empty.
    static QList<UserTermDict> ownDicts() { return listUserTermDicts(ko).mid(3); }

    std::unique_ptr<AppDatabase> _db;
};
} // namespace

TEST_F(KrSeedTest, FreshStoreGetsTheSixDictionariesOnceAndTheMarker) {
    bindStore();
    seedKrUserDictsOnce();
    // Nothing happens before the event loop runs.
    EXPECT_TRUE(ownDicts().isEmpty());
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    const auto dicts = ownDicts();
    ASSERT_EQ(dicts.size(), kExpected.size());
    qint64 previousId = 0;
    for (int i = 0; i < dicts.size(); ++i) {
        EXPECT_EQ(dicts[i].name, kExpected[i].name);
        EXPECT_EQ(loadUserTermEntries(dicts[i].id, ko).size(), kExpected[i].count)
            << dicts[i].name.toStdString();
        // Cuts off the first character of the id and reads the rest as a number. Text that is no
        // number would give 0 and fail the distance check below.
        const qint64 id = dicts[i].id.mid(1).toLongLong();
        if (i > 0) {
            // Ids must grow by at least 3 from one dictionary to the next, which also keeps them
            // distinct.
            EXPECT_GE(id - previousId, 3);
        }
        previousId = id;
    }
    EXPECT_EQ(ListDbSyncService::instance().get(kMarker), QStringLiteral("1"));

    // The two lists that share pairs keep a copy each.
    const auto first = loadUserTermEntries(dicts[0].id, ko);
    EXPECT_EQ(first[0], (RewriteEntry{QStringLiteral("매일마다"), QStringLiteral("날마다"), {}, {}}));
    auto hasSnack = [](const QList<RewriteEntry>& entries) {
        return std::any_of(entries.begin(), entries.end(), [](const RewriteEntry& e) {
            return e.from == QStringLiteral("간식") && e.to == QStringLiteral("샛참");
        });
    };
    EXPECT_TRUE(hasSnack(loadUserTermEntries(dicts[2].id, ko)));
    EXPECT_TRUE(hasSnack(loadUserTermEntries(dicts[5].id, ko)));

    // A second run finds the marker and leaves a deleted dictionary deleted.
    const QString reg = _userTermRegKey(ko);
    // An empty registry removes the dictionaries from the listing while the marker stays, as if
    // the user had deleted them all.
    ListDbSyncService::instance().put(reg, QStringLiteral("[]"));
    runSeeding();
    EXPECT_TRUE(ownDicts().isEmpty());
}

TEST_F(KrSeedTest, ExistingDictionariesAreFilledOnlyWhenEmpty) {
    bindStore();
    auto& store = ListDbSyncService::instance();
    // The two names stand in reverse of the seeding order, where they are fourth and first. Had
    // the list been rebuilt instead of extended, their places would differ.
    store.put(
        _userTermRegKey(ko),
        QStringLiteral(R"([{"id":"d1","name":"바른말_외래어"},{"id":"d2","name":"바른말_겹말군더더기"}])"));
    // Gives d1 one entry and leaves d2 without any, so d2 is the one to be filled.
    saveUserTermEntries({{QStringLiteral("mine"), QStringLiteral("내 것"), {}, {}}}, QStringLiteral("d1"),
                        ko);

    runSeeding();

    const auto dicts = ownDicts();
    // The two existing ones keep their ids and places; the four missing ones are added after them.
    ASSERT_EQ(dicts.size(), 6);
    EXPECT_EQ(dicts[0].id, QStringLiteral("d1"));
    EXPECT_EQ(dicts[1].id, QStringLiteral("d2"));
    // Still the user's single entry, not the 14 of the seeded list with the same name.
    EXPECT_EQ(loadUserTermEntries(QStringLiteral("d1"), ko).size(), 1);
    EXPECT_EQ(loadUserTermEntries(QStringLiteral("d2"), ko).size(), 19);
    // The missing ones follow in seeding order: the second name of `kExpected` comes first and its
    // last name ends the list.
    EXPECT_EQ(dicts[2].name, QStringLiteral("바른말_일본식한자어"));
    EXPECT_EQ(dicts[5].name, QStringLiteral("어린이책_낱말"));
}

TEST_F(KrSeedTest, DoesNothingWithoutAReadyStoreOrWhenMarked) {
    runSeeding();
    EXPECT_TRUE(ownDicts().isEmpty());
    // The preferences are checked too, so that nothing was written there in place of the store.
    EXPECT_FALSE(Preferences::instance().contains(_userTermRegKey(ko)));

    bindStore();
    ListDbSyncService::instance().put(kMarker, QStringLiteral("1"));
    runSeeding();
    EXPECT_TRUE(ownDicts().isEmpty());

    // Any other marker text still seeds.
    ListDbSyncService::instance().put(kMarker, QStringLiteral("0"));
    runSeeding();
    EXPECT_EQ(ownDicts().size(), 6);
}

TEST_F(KrSeedTest, AnotherWorkspaceWithoutTheMarkerIsSeededAgain) {
    bindStore();
    runSeeding();
    ASSERT_EQ(ownDicts().size(), 6);

    AppDatabase other(Database::openInMemory());
    // Switches the singleton to the other database, so the listing below reads from there and
    // starts out empty.
    ListDbSyncService::instance().ensureTableAndReload(other);
    EXPECT_TRUE(ownDicts().isEmpty());
    runSeeding();
    EXPECT_EQ(ownDicts().size(), 6);
    EXPECT_EQ(ListDbSyncService::instance().get(kMarker), QStringLiteral("1"));
}
