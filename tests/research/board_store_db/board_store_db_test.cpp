#include "research/board/board_fixture.h"

#include "models/app_database.h"
#include "research/research_hub/research_fixture.h"
#include "services/research/board/research_col_order.h"
#include "services/research/board/research_store.h"
#include "services/research/board/research_tracks.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "support/await_task.h"
#include "support/held_pool.h"
#include "util/state_error.h"

#include <QRegularExpression>
#include <memory>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;
namespace rt = zelvora::test::rdb;

const QStringList kBoardEdition = {QStringLiteral("schema.sql"), QStringLiteral("edition_1.sql")};

QCoro::Task<> boardSaveThenFlag(QSet<QString> only, bool* done) {
    auto saving = researchStore().save(std::move(only));
    co_await std::move(saving);
    *done = true;
}

// The store over a list store of its own and a hub on a fresh documents folder. No workspace is
// open, so the store's load leaves the hub on the folder the test gave it. A program of its own:
// the hub never gives its folder up, and the list-store tests need a hub without one.
class BoardStoreDb : public BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        _db = std::make_unique<AppDatabase>(Database::openInMemory());
        listDbSyncService().ensureTableAndReload(*_db);
        store()._reset();
    }
    void TearDown() override {
        // A rebase still pending would finish on the next test's hub.
        if (store().rebasing) awaitTask(std::move(*store().rebasing), 30000);
        store()._reset();
        BoardTest::TearDown();
    }
    static ResearchStore& store() { return researchStore(); }
    static std::optional<QString> stored() { return listDbSyncService().get(QString::fromLatin1(ResearchStore::kBoardKey)); }
    static void putBoard(const QString& text) { listDbSyncService().put(QString::fromLatin1(ResearchStore::kBoardKey), text); }
    static void load() { awaitTask(store().load(), 30000); }
    static void save(std::optional<QSet<QString>> only = std::nullopt) { awaitTask(store().save(std::move(only)), 30000); }

    // One research file of the first edition in the hub folder of a fresh documents folder, attached and on.
    QString researchHub(const QString& name, const QString& extraSql = {}) {
        const QString docs = rt::freshDocs(name);
        const QString file = rt::researchFileFrom(rt::hubFolderOf(docs) + QStringLiteral("/k.qrvr"), kBoardEdition, extraSql);
        rt::startHubWith(docs, {file});
        return file;
    }
    static std::shared_ptr<ResearchEvent> eventById(const QString& id) {
        for (const auto& e : *store().events)
            if (e->id == id) return e;
        return nullptr;
    }
    static qint64 countIn(const QString& path, const QString& sql) {
        auto db = rt::look(path);
        const qint64 n = db->scalar(sql).toLongLong();
        db->close();
        return n;
    }

    std::unique_ptr<AppDatabase> _db;
};

TEST_F(BoardStoreDb, TheBoardComesFromTheResearchFilesAndASecondLoadReadsNothing) {
    researchHub(QStringLiteral("board-load"), QStringLiteral("INSERT INTO rs_place_map VALUES ('아카', '32.9,35.0', '');"));
    putBoard(u8(R"({"events":[{"id":"list-only"}]})"));
    const QString log = rt::printedBy([] { load(); });
    ASSERT_TRUE(store().fromDb);
    EXPECT_FALSE(store().noDb);
    EXPECT_TRUE(store().loaded);
    ASSERT_EQ(store().events->size(), 6);
    EXPECT_EQ(store().stories->size(), 1);
    ASSERT_TRUE(eventById(u8("e1")));
    EXPECT_EQ(eventById(u8("e1"))->title, u8("one"));
    EXPECT_EQ(store().placeMaps.value(u8("아카")), u8("32.9,35.0"));
    EXPECT_FALSE(eventById(u8("list-only")));
    EXPECT_TRUE(store().lastRaw().startsWith(u8("rdb:"))) << store().lastRaw().toStdString();
    ASSERT_TRUE(store().dbStamp);
    EXPECT_EQ(*store().dbStamp, rt::theHub().dataStamp());
    static const QRegularExpression fast(u8("FAST01 리서치 읽기 [0-9]+ms \\+ 모델 [0-9]+ms · 사건 6 · 이야기 1\n"));
    EXPECT_TRUE(fast.match(log).hasMatch()) << log.toStdString();

    // Nothing changed on the disk: the second load keeps everything and logs nothing.
    const auto events = store().events;
    const quint64 stamp = store().lastRawStamp();
    const QString again = rt::printedBy([] { load(); });
    EXPECT_EQ(store().events, events);
    EXPECT_EQ(store().lastRawStamp(), stamp);
    EXPECT_FALSE(again.contains(u8("FAST01"))) << again.toStdString();
    // The list store plays no part while the board comes from the research files.
    putBoard(u8(R"({"events":[{"id":"other device"}]})"));
    EXPECT_FALSE(awaitTask(store().reload()));
    EXPECT_EQ(store().events, events);

    // A cleared `loaded` reads anew, keeping the objects of unchanged cards.
    const auto e1 = eventById(u8("e1"));
    store().loaded = false;
    load();
    EXPECT_NE(store().events, events);
    EXPECT_EQ(eventById(u8("e1")), e1);
    EXPECT_GT(store().lastRawStamp(), stamp);
}

TEST_F(BoardStoreDb, ASaveWithOnlyWritesThatCardAndDeletesNoOther) {
    const QString file = researchHub(QStringLiteral("board-only"));
    load();
    ASSERT_EQ(store().events->size(), 6);
    eventById(u8("e2"))->title = u8("고친 제목");
    eventById(u8("e3"))->title = u8("left out");
    save(QSet<QString>{u8("e2")});
    EXPECT_TRUE(store().lastRaw().startsWith(u8("save:"))) << store().lastRaw().toStdString();
    EXPECT_EQ(*store().dbStamp, rt::theHub().dataStamp());
    EXPECT_EQ(rt::rowOf(file, u8("rs_event"), u8("e2")).value(u8("title")).toString(), u8("고친 제목"));
    EXPECT_EQ(rt::rowOf(file, u8("rs_event"), u8("e3")).value(u8("title")).toString(), u8("three"));
    EXPECT_EQ(countIn(file, u8("SELECT count(*) FROM rs_event WHERE edited = 1")), 1);
    EXPECT_EQ(countIn(file, u8("SELECT count(*) FROM rs_event WHERE deleted <> 0")), 0);
    EXPECT_EQ(countIn(file, u8("SELECT count(*) FROM rs_story WHERE deleted <> 0")), 0);
    // Nothing goes to the list store.
    EXPECT_FALSE(stored());

    // A whole save writes the other edit, takes a card gone from the list as deleted and stores a new one.
    store().events->removeIf([](const auto& e) { return e->id == u8("e5"); });
    auto made = std::make_shared<ResearchEvent>(store().newId(), QString(), u8("t"));
    made->title = u8("새 카드");
    store().events->append(made);
    save();
    EXPECT_EQ(rt::rowOf(file, u8("rs_event"), u8("e3")).value(u8("title")).toString(), u8("left out"));
    EXPECT_NE(rt::rowOf(file, u8("rs_event"), u8("e5")).value(u8("deleted")).toInt(), 0);
    EXPECT_EQ(rt::rowOf(file, u8("rs_event"), made->id).value(u8("title")).toString(), u8("새 카드"));
    EXPECT_EQ(countIn(file, u8("SELECT count(*) FROM rs_story WHERE deleted <> 0")), 0);

    // Read back as another start reads it.
    store()._reset();
    load();
    EXPECT_FALSE(eventById(u8("e5")));
    ASSERT_TRUE(eventById(made->id));
    EXPECT_EQ(eventById(u8("e2"))->title, u8("고친 제목"));
    EXPECT_EQ(rt::integrityOf(file), u8("ok"));
}

// The cards the board writes back carry every key, the shipped ones fewer: only the rebase onto
// the board's own form keeps a save from taking every card as edited.
TEST_F(BoardStoreDb, ASaveWaitsForThePendingRebase) {
    const QString file = researchHub(QStringLiteral("board-rebase"));
    // The rebase starts on a worker at the end of the load; on a busy machine it can end before the
    // pool is held, so the load is tried again until the rebase is caught still pending.
    std::optional<HeldPool> held;
    for (int attempt = 0; attempt < 50; ++attempt) {
        store()._reset();
        auto loading = store().load();
        held.emplace();
        awaitTask(std::move(loading), 30000);
        if (store().rebasing && !store().rebasing->isReady()) break;
        held.reset();
    }
    ASSERT_TRUE(held) << "the rebase always ended before the pool was held";
    ASSERT_TRUE(store().fromDb);
    ASSERT_TRUE(store().rebasing);
    eventById(u8("e7"))->title = u8("edited");

    bool saved = false;
    auto saving = boardSaveThenFlag(QSet<QString>{u8("e7")}, &saved);
    QCoreApplication::processEvents();
    EXPECT_FALSE(saved);
    EXPECT_EQ(countIn(file, u8("SELECT count(*) FROM rs_event WHERE edited = 1")), 0);
    held.reset();
    awaitTask(std::move(saving), 30000);
    EXPECT_TRUE(saved);
    EXPECT_EQ(rt::rowOf(file, u8("rs_event"), u8("e7")).value(u8("title")).toString(), u8("edited"));
    EXPECT_EQ(countIn(file, u8("SELECT count(*) FROM rs_event WHERE edited = 1")), 1);
    EXPECT_FALSE(store().rebasing);

    // With nothing edited, a whole save writes nothing.
    save();
    EXPECT_EQ(countIn(file, u8("SELECT count(*) FROM rs_event WHERE edited = 1")), 1);
    EXPECT_EQ(countIn(file, u8("SELECT count(*) FROM rs_story WHERE edited = 1")), 0);
}

TEST_F(BoardStoreDb, ACardTheBoardCannotReadReachesTheLoaderAndChangesNothing) {
    researchHub(QStringLiteral("board-bad"),
                QStringLiteral("UPDATE rs_event SET json = '{\"id\":\"e2\",\"sources\":\"not a list\"}' WHERE id = 'e2';"));
    putBoard(u8(R"({"events":[{"id":"kept"}]})"));
    EXPECT_THROW(load(), StateError);
    EXPECT_FALSE(store().fromDb);
    EXPECT_FALSE(store().loaded);
    EXPECT_TRUE(store().events->isEmpty());
    EXPECT_TRUE(store().lastRaw().isEmpty());
}

TEST_F(BoardStoreDb, WithoutAResearchFileOnTheBoardIsEmptyAndNothingIsStored) {
    const QString file = researchHub(QStringLiteral("board-nodb"));
    load();
    ASSERT_TRUE(store().fromDb);
    const QByteArray fileBefore = rt::fileBytes(file);

    // The file switched off: a hub folder without a research file on.
    const QString uuid = rt::theHub().openFiles().first().uuid();
    rt::theHub().setOn(uuid, false);
    const QString board = u8(R"({"events":[{"id":"stored"}],"personTags":{"p":"t"},"placeMaps":{"a":"1,2"}})");
    putBoard(board);
    load();
    EXPECT_TRUE(store().noDb);
    EXPECT_FALSE(store().fromDb);
    EXPECT_TRUE(store().loaded);
    EXPECT_TRUE(store().events->isEmpty());
    EXPECT_TRUE(store().stories->isEmpty());
    EXPECT_TRUE(store().personTags.isEmpty());
    EXPECT_TRUE(store().placeMaps.isEmpty());
    EXPECT_TRUE(store().lastRaw().isEmpty());

    // An edit and a save store nothing, anywhere.
    store().events->append(std::make_shared<ResearchEvent>(store().newId(), QString(), u8("t")));
    store().personTags.insert(u8("q"), u8("u"));
    save();
    EXPECT_EQ(stored(), board);
    EXPECT_FALSE(awaitTask(store().reload()));
    EXPECT_EQ(rt::fileBytes(file), fileBefore);
    // The next load empties the board again.
    load();
    EXPECT_TRUE(store().events->isEmpty());
    EXPECT_TRUE(store().personTags.isEmpty());

    // Switched on again, the board comes back from the file.
    rt::theHub().setOn(uuid, true);
    load();
    EXPECT_TRUE(store().fromDb);
    EXPECT_FALSE(store().noDb);
    EXPECT_EQ(store().events->size(), 6);
}

TEST_F(BoardStoreDb, AHubWithNoFileAtAllIsTheEmptyBoardToo) {
    rt::startHubWith(rt::freshDocs(QStringLiteral("board-nofile")), {});
    putBoard(u8(R"({"events":[{"id":"stored"}]})"));
    load();
    EXPECT_TRUE(store().noDb);
    EXPECT_TRUE(store().events->isEmpty());
    save();
    EXPECT_EQ(stored(), u8(R"({"events":[{"id":"stored"}]})"));
}

// The board's load brings the user's stored columns and the column order with it.
TEST_F(BoardStoreDb, ALoadBringsTheUsersColumnsAndTheColumnOrder) {
    researchHub(QStringLiteral("board-columns"));
    rsUserTracks().clear();
    rsColOrder().clear();
    listDbSyncService().put(QStringLiteral("research_tracks_user_v1"), u8(R"(["내가 만든 칸"])"));
    listDbSyncService().put(QStringLiteral("research_col_order_v1"), u8(R"(["세계 정치","내가 만든 칸"])"));
    load();
    EXPECT_TRUE(rsUserTracks().contains(u8("내가 만든 칸")));
    EXPECT_TRUE(rsUserMade().contains(u8("내가 만든 칸")));
    EXPECT_TRUE(rsColOrder().contains(u8("세계 정치"))) << rsColOrder().join(u',').toStdString();
    rsUserTracks().clear();
    rsUserMade().clear();
    rsColOrder().clear();
}

TEST_F(BoardStoreDb, TwoIdsInOneMillisecondDifferInTheCounter) {
    static const QRegularExpression form(QStringLiteral("^r(-?[0-9]+)_([0-9]+)$"));
    // Two calls nearly always share a millisecond; a pair that straddles one is tried again.
    bool met = false;
    for (int i = 0; i < 100000 && !met; ++i) {
        const QString a = store().newId();
        const QString b = store().newId();
        const auto ma = form.match(a), mb = form.match(b);
        ASSERT_TRUE(ma.hasMatch() && mb.hasMatch()) << a.toStdString() << " " << b.toStdString();
        EXPECT_EQ(mb.captured(2).toLongLong(), ma.captured(2).toLongLong() + 1);
        if (ma.captured(1) != mb.captured(1)) continue;
        met = true;
        EXPECT_NE(a, b);
    }
    EXPECT_TRUE(met);
}

} // namespace
} // namespace zelvora::test
