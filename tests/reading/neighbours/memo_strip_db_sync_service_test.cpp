/*
 * Tests the mirror between the memo list and the row with id 1 in the memo_strip table. Binding a
 * database takes its row into the list, or writes the list to the table if there is no row. Later
 * changes are first pending and reach the table after a delay, or sooner through the done signal,
 * the next bind or the end of the application. List and mirror are singletons, and the fixture
 * renews only the preferences between tests.
 */
#include "support/fake_openers.h"
#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/sync/adapters/memo_strip_db_sync_service.h"
#include "services/writing/memo_strip_service.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <memory>
#include <optional>

using namespace zelvora;

namespace {
class MemoMirrorTest : public ::testing::Test {
  protected:
    void SetUp() override { Preferences::setInstance(std::make_unique<MemoryPreferences>()); }
    // Reads the table itself instead of asking the mirror, so it shows what has really been
    // written; nullopt means that there is no such row.
    static std::optional<QString> row(AppDatabase& db) {
        const auto r = db.sql().queryOne(QStringLiteral("SELECT json FROM memo_strip WHERE id = 1"));
        if (!r) return std::nullopt;
        return r->value(QStringLiteral("json")).toString();
    }
    static MemoStripService& list() { return MemoStripService::instance(); }
    static MemoStripDbSyncService& mirror() { return MemoStripDbSyncService::instance(); }
};
} // namespace

TEST_F(MemoMirrorTest, AWorkspaceWithoutARowReceivesTheCurrentList) {
    list().replaceAllFromJson(QStringLiteral(R"([{"t":"지금 목록"}])"));
    AppDatabase db(Database::openInMemory());
    mirror().bind(db);
    ASSERT_TRUE(row(db));
    EXPECT_EQ(*row(db), list().exportJson());

    // An empty table gets the list too, also when the list is empty.
    list().replaceAllFromJson(QStringLiteral("[]"));
    AppDatabase empty(Database::openInMemory());
    // The table is made by hand without a row, so `bind` meets an existing but empty table rather
    // than a missing one.
    empty.sql().exec(QStringLiteral("CREATE TABLE memo_strip (id INTEGER PRIMARY KEY, json TEXT NOT NULL)"));
    mirror().bind(empty);
    EXPECT_EQ(row(empty), QStringLiteral("[]"));
}

TEST_F(MemoMirrorTest, AStoredRowReplacesTheListWithoutBeingWrittenBack) {
    // A first workspace makes the mirror listen before the second one's row is taken.
    AppDatabase before(Database::openInMemory());
    mirror().bind(before);
    AppDatabase db(Database::openInMemory());
    db.sql().exec(QStringLiteral("CREATE TABLE memo_strip (id INTEGER PRIMARY KEY, json TEXT NOT NULL)"));
    const QString stored = QStringLiteral(R"([{"t":"작업공간 메모","a":"2024-01-02T03:04:05","d":true}])");
    db.sql().exec(QStringLiteral("INSERT INTO memo_strip (id, json) VALUES (1, ?)"), {stored});

    // Created after the first bind, so it counts the signals of the second one alone.
    QSignalSpy spy(&list(), &MemoStripService::changed);
    mirror().bind(db);
    ASSERT_EQ(list().items().size(), 1);
    EXPECT_EQ(list().items()[0].text, QStringLiteral("작업공간 메모"));
    EXPECT_EQ(spy.count(), 1);
    // Taking the row changes the list, and the mirror is already listening to it. That change must
    // not count as an edit to be written back.
    EXPECT_FALSE(mirror().hasPendingWrite());
    // Compared as raw text, so a rewrite in another JSON form would show as well.
    EXPECT_EQ(row(db), stored);
}

TEST_F(MemoMirrorTest, ChangesReachTheTableAfterTheDelay) {
    AppDatabase db(Database::openInMemory());
    mirror().bind(db);
    list().replaceAllFromJson(QStringLiteral(R"([{"t":"새 메모"}])"));
    EXPECT_TRUE(mirror().hasPendingWrite());
    // The row still holds the empty list that `bind` wrote, as the change is only pending.
    EXPECT_EQ(row(db), QStringLiteral("[]"));
    // qWaitFor keeps the event loop running, without which the delayed write could not happen; it
    // gives up after 15 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return row(db) != QStringLiteral("[]"); }, 15000));
    EXPECT_EQ(row(db), list().exportJson());
}

TEST_F(MemoMirrorTest, APendingChangeIsWrittenToItsOwnWorkspaceBeforeTheNextBind) {
    AppDatabase first(Database::openInMemory());
    mirror().bind(first);
    list().replaceAllFromJson(QStringLiteral(R"([{"t":"첫 작업공간"}])"));
    ASSERT_TRUE(mirror().hasPendingWrite());

    AppDatabase second(Database::openInMemory());
    second.sql().exec(QStringLiteral("CREATE TABLE memo_strip (id INTEGER PRIMARY KEY, json TEXT NOT NULL)"));
    second.sql().exec(QStringLiteral("INSERT INTO memo_strip (id, json) VALUES (1, ?)"),
                      {QStringLiteral(R"([{"t":"둘째 작업공간"}])")});
    // The order inside this call matters: the pending memos have to be written to `first` before
    // the row of `second` replaces the list. The other way round, `first` would receive the memos
    // of `second`.
    mirror().bind(second);

    EXPECT_TRUE(row(first)->contains(QStringLiteral("첫 작업공간")));
    ASSERT_EQ(list().items().size(), 1);
    EXPECT_EQ(list().items()[0].text, QStringLiteral("둘째 작업공간"));
}

TEST_F(MemoMirrorTest, TheDoneHookWritesAtOnce) {
    AppDatabase db(Database::openInMemory());
    mirror().bind(db);
    list().replaceAllFromJson(QStringLiteral(R"([{"t":"끝낸 일","d":true}])"));
    ASSERT_TRUE(mirror().hasPendingWrite());
    // Emitting the signal by hand leaves the list as it is, so the signal alone causes the write
    // of the earlier change.
    Q_EMIT list().doneToggled();
    EXPECT_FALSE(mirror().hasPendingWrite());
    EXPECT_EQ(row(db), list().exportJson());
}

TEST_F(MemoMirrorTest, FailuresAreSwallowedAndTheBindingGoesOn) {
    list().replaceAllFromJson(QStringLiteral(R"([{"t":"남는 메모"}])"));
    AppDatabase broken(Database::openInMemory());
    // Closed before the bind, so reading or writing the table cannot work; the memo in the list
    // has to survive that.
    broken.close();
    EXPECT_NO_THROW(mirror().bind(broken));
    EXPECT_TRUE(mirror().isBound());
    EXPECT_EQ(list().items().size(), 1);
    // A row that cannot be read leaves the list as it was.
    AppDatabase odd(Database::openInMemory());
    odd.sql().exec(QStringLiteral("CREATE TABLE memo_strip (id INTEGER PRIMARY KEY, json TEXT NOT NULL)"));
    odd.sql().exec(QStringLiteral("INSERT INTO memo_strip (id, json) VALUES (1, 'not json')"));
    EXPECT_NO_THROW(mirror().bind(odd));
    ASSERT_EQ(list().items().size(), 1);
    EXPECT_EQ(list().items()[0].text, QStringLiteral("남는 메모"));
    // The database with the unreadable row is still the bound one here.
    EXPECT_NO_THROW(mirror().save());
}

TEST_F(MemoMirrorTest, QuittingWritesWhatIsStillPending) {
    AppDatabase db(Database::openInMemory());
    mirror().bind(db);
    list().replaceAllFromJson(QStringLiteral(R"([{"t":"마지막 메모"}])"));
    ASSERT_TRUE(mirror().hasPendingWrite());
    // aboutToQuit is a private signal, so it is invoked by name. With a direct connection it is
    // emitted before the call returns, and the results can be read on the next lines.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_EQ(row(db), list().exportJson());
    // The list saves its own preference at the end of the application too, apart from the table
    // row.
    EXPECT_EQ(Preferences::instance().getString(list().storageName()), list().exportJson());
}
