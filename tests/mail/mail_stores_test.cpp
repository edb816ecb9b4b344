/*
 * Checks the local mail stores for folders, translations, attachment files and ids against a real
 * SQLite file. Each fixture test opens a fresh database, drives a repository singleton and then
 * compares two views: what the repository answers from memory and what the sqlite3 tool reads from
 * the file. Rows that the repositories would not write themselves are put in by raw SQL, followed
 * by a reload so that memory catches up. Triggers that abort a statement stand for failing writes,
 * and one test exchanges the database under the loaded stores.
 */
#include "models/app_database.h"
#include "models/mail_local_records.h"
#include "repositories/mail_attachment_file_repository.h"
#include "repositories/mail_draft_repository.h"
#include "repositories/mail_folder_repository.h"
#include "repositories/mail_translation_repository.h"
#include "services/workspace/workspace_participants.h"
#include "support/qstring_print.h"
#include "support/session_workspace.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// The repositories are singletons that live as long as the test process, so their loaded rows
// would pass from one test to the next. The fixture unloads them on both sides of every test.
class MailStores : public ::testing::Test {
  protected:
    void SetUp() override {
        // The new database is bound first and the stores are emptied after it, so whatever loads
        // next reads from this test's file.
        db = openFreshSessionDatabase();
        forgetAll();
    }
    void TearDown() override {
        // Unloading comes before the database is taken away, so no store keeps rows of a session
        // that has ended.
        forgetAll();
        setSessionDatabase(nullptr);
    }
    static void forgetAll() {
        MailFolderRepository::instance().unload();
        MailTranslationRepository::instance().unload();
        MailAttachmentFileRepository::instance().unload();
        MailDraftRepository::instance().unload();
    }
    Database& sql() { return database().sql(); }
    // What another program sees in the file: the sqlite3 command-line tool's answer.
    QString cli(const QString& select) {
        QProcess p;
        // A separate process sees only what has been committed to the file, so an answer from
        // memory or from an open transaction cannot pass as stored. The output is trimmed, which
        // removes the final newline but also blanks at the ends of a value. If the tool cannot
        // run, the expectation below fails.
        p.start(QStringLiteral("sqlite3"), {db->path(), select});
        EXPECT_TRUE(p.waitForFinished(30000));
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // cli() asks the file of this member, so a test that switches databases has to assign the new
    // one here as well.
    std::shared_ptr<AppDatabase> db;
};

// Filing a message again must move its assignment, not add a second one.
TEST_F(MailStores, FilingMovesTheOneRowAndNoFolderTakesItOut) {
    auto& repo = MailFolderRepository::instance();
    const MailFolder a = repo.createFolder(QStringLiteral("acc"), QStringLiteral("A"));
    const MailFolder b = repo.createFolder(QStringLiteral("acc"), QStringLiteral("B"));
    repo.assignMessage(QStringLiteral("acc"), a.id, QStringLiteral("m1"));
    repo.assignMessage(QStringLiteral("acc"), b.id, QStringLiteral("m1"));
    // The query has no WHERE on purpose: a leftover row for folder A would make the answer two
    // lines and the comparison would fail.
    EXPECT_EQ(cli(QStringLiteral("SELECT folder_id FROM mail_folder_messages")), b.id);
    EXPECT_EQ(repo.folderIdForMessage(QStringLiteral("acc"), QStringLiteral("m1")), b.id);
    // The same message id of another account is another message.
    EXPECT_EQ(repo.folderIdForMessage(QStringLiteral("other"), QStringLiteral("m1")), std::nullopt);
    // No folder means that the row is deleted, not that it is kept with an empty folder; the count
    // of 0 proves it.
    repo.assignMessage(QStringLiteral("acc"), std::nullopt, QStringLiteral("m1"));
    EXPECT_EQ(cli(QStringLiteral("SELECT COUNT(*) FROM mail_folder_messages")), QStringLiteral("0"));
    EXPECT_EQ(repo.folderIdForMessage(QStringLiteral("acc"), QStringLiteral("m1")), std::nullopt);
}

// Two messages sit in the deleted folder and one in another, so the test notices both an
// assignment left behind and a deletion that reaches too far.
TEST_F(MailStores, DeletingAFolderTakesItsMessagesOutWithIt) {
    auto& repo = MailFolderRepository::instance();
    const MailFolder a = repo.createFolder(QStringLiteral("acc"), QStringLiteral("A"));
    const MailFolder b = repo.createFolder(QStringLiteral("acc"), QStringLiteral("B"));
    repo.assignMessage(QStringLiteral("acc"), a.id, QStringLiteral("m1"));
    repo.assignMessage(QStringLiteral("acc"), a.id, QStringLiteral("m2"));
    repo.assignMessage(QStringLiteral("acc"), b.id, QStringLiteral("m3"));
    repo.deleteFolder(a.id);
    EXPECT_EQ(repo.folderIdForMessage(QStringLiteral("acc"), QStringLiteral("m1")), std::nullopt);
    EXPECT_EQ(repo.folderIdForMessage(QStringLiteral("acc"), QStringLiteral("m2")), std::nullopt);
    EXPECT_EQ(repo.folderIdForMessage(QStringLiteral("acc"), QStringLiteral("m3")), b.id);
    // An ASSERT, because the size has to be right before the remaining id is worth comparing.
    ASSERT_EQ(repo.foldersForAccount(QStringLiteral("acc")).size(), 1);
    EXPECT_EQ(cli(QStringLiteral("SELECT id FROM mail_local_folders")), b.id);
}

// Deleting a folder touches two tables, and this test makes the second step fail. ABORT undoes
// only the statement that raised it, so the assignments deleted earlier come back only if both
// steps share one transaction.
TEST_F(MailStores, AFolderThatCannotGoKeepsItsAssignments) {
    auto& repo = MailFolderRepository::instance();
    const MailFolder a = repo.createFolder(QStringLiteral("acc"), QStringLiteral("A"));
    repo.assignMessage(QStringLiteral("acc"), a.id, QStringLiteral("m1"));
    // The folder's own row refuses to go after its assignments went: both stay.
    sql().exec(QStringLiteral("CREATE TRIGGER keep_folder BEFORE DELETE ON mail_local_folders "
                              "BEGIN SELECT RAISE(ABORT, 'kept'); END"));
    // Created after the setup calls, so it counts only signals of the failed deletion. Listeners
    // must not hear of a change that was rolled back.
    QSignalSpy spy(&repo, &MailFolderRepository::changed);
    EXPECT_THROW(repo.deleteFolder(a.id), SqlError);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(cli(QStringLiteral("SELECT folder_id FROM mail_folder_messages WHERE message_id = 'm1'")),
              a.id);
    // Memory is checked apart from the file: a repository that dropped its rows before the write
    // succeeded would fail here.
    EXPECT_EQ(repo.folderIdForMessage(QStringLiteral("acc"), QStringLiteral("m1")), a.id);
    EXPECT_EQ(repo.foldersForAccount(QStringLiteral("acc")).size(), 1);
}

// A new folder gets the highest order of its own account plus one. With 5 in "acc" and 40 in
// "other" the next one in "acc" is 6, not 41, and an account without folders begins at 1.
TEST_F(MailStores, SortOrdersCountOnlyTheAccountsOwnFolders) {
    auto& repo = MailFolderRepository::instance();
    EXPECT_EQ(repo.createFolder(QStringLiteral("acc"), QStringLiteral("first")).sortOrder, 1);
    sql().exec(QStringLiteral("INSERT INTO mail_local_folders (id, account_id, name, sort_order) VALUES "
                              "('mfldr-x', 'acc', 'five', 5), ('mfldr-y', 'other', 'forty', 40)"));
    // The rows above went in behind the repository's back; without the reload its loaded list
    // would still know only "first".
    repo.reload();
    EXPECT_EQ(repo.createFolder(QStringLiteral("acc"), QStringLiteral("next")).sortOrder, 6);
    EXPECT_EQ(repo.createFolder(QStringLiteral("new"), QStringLiteral("own")).sortOrder, 1);
    EXPECT_EQ(cli(QStringLiteral("SELECT sort_order FROM mail_local_folders WHERE name = 'next'")),
              QStringLiteral("6"));
}

TEST_F(MailStores, NamesAreTrimmedByCreateAndRename) {
    auto& repo = MailFolderRepository::instance();
    const MailFolder f = repo.createFolder(QStringLiteral("acc"), QStringLiteral("  Letters \t"));
    EXPECT_EQ(f.name, QStringLiteral("Letters"));
    // The brackets keep blanks visible. cli() trims its output, so a name stored with spaces would
    // otherwise look correct.
    EXPECT_EQ(cli(QStringLiteral("SELECT '[' || name || ']' FROM mail_local_folders")),
              QStringLiteral("[Letters]"));
    // The newline and the spaces around the new name show that renaming trims on its own and not
    // only creation does.
    repo.renameFolder(f.id, QStringLiteral("\n Replies  "));
    EXPECT_EQ(cli(QStringLiteral("SELECT '[' || name || ']' FROM mail_local_folders")),
              QStringLiteral("[Replies]"));
    EXPECT_EQ(repo.foldersForAccount(QStringLiteral("acc")).value(0).name, QStringLiteral("Replies"));
}

// The sort order decides first, and the name only between equals. Among the four rows with order
// 2, Z (0x5A) comes before a (0x61) and b (0x62), and Hangul follows far behind; a comparison that
// ignores case would put Zeta after beta.
TEST_F(MailStores, EqualSortOrdersGoByNameInCodeUnitOrder) {
    auto& repo = MailFolderRepository::instance();
    // Raw SQL is the first use of this database here, so the tables have to be made explicitly;
    // elsewhere a repository call has done it already.
    MailFolderRepository::instance().ensureTables();
    sql().exec(
        QStringLiteral("INSERT INTO mail_local_folders (id, account_id, name, sort_order) VALUES "
                       "('f1', 'acc', 'beta', 2), ('f2', 'acc', 'Zeta', 2), ('f3', 'acc', 'alpha', 2), "
                       "('f4', 'acc', 'last', 3), ('f5', 'acc', 'first', 1), ('f6', 'acc', '한글', 2)"));
    repo.reload();
    QStringList names;
    for (const MailFolder& f : repo.foldersForAccount(QStringLiteral("acc")))
        names << f.name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("first"), QStringLiteral("Zeta"), QStringLiteral("alpha"),
                                  QStringLiteral("beta"), QStringLiteral("한글"), QStringLiteral("last")}));
}

// Covers both ways a value can be lacking: the folder map holds null values, while the attachment
// map has no such keys at all. Both must give the defaults and not an error.
TEST_F(MailStores, RowsWithNullColumnsReadWithTheirDefaults) {
    const MailFolder f =
        MailFolder::fromSqlMap({{QStringLiteral("id"), QStringLiteral("f")},
                                {QStringLiteral("account_id"), QVariant()},
                                {QStringLiteral("name"), QVariant()},
                                {QStringLiteral("sort_order"), QVariant()},
                                {QStringLiteral("created_at"), QStringLiteral("not a time")}});
    EXPECT_EQ(f.accountId, QString());
    EXPECT_EQ(f.name, QString());
    EXPECT_EQ(f.sortOrder, 0);
    // A time that cannot be parsed becomes no time, and the rest of the row stays usable.
    EXPECT_EQ(f.createdAt, std::nullopt);
    const MailAttachmentFile a =
        MailAttachmentFile::fromSqlMap({{QStringLiteral("id"), QStringLiteral("a")}});
    EXPECT_EQ(a.mimeType, QStringLiteral("application/octet-stream"));
    EXPECT_EQ(a.sizeBytes, 0);
    EXPECT_EQ(a.filename, QString());
    const MailTranslation t = MailTranslation::fromSqlMap(
        {{QStringLiteral("id"), QStringLiteral("t")}, {QStringLiteral("direction"), QVariant()}});
    EXPECT_EQ(t.direction, QStringLiteral("en_ko"));
    // The id is the one column without a default: a row that lacks it cannot be addressed, so
    // reading it throws.
    EXPECT_THROW(MailFolder::fromSqlMap({{QStringLiteral("name"), QStringLiteral("no id")}}),
                 std::invalid_argument);
}

// Stored times come in several spellings, and a wrong guess at the zone would shift them by hours.
// The cases compare instants in UTC milliseconds, so the zone of the returned object does not
// matter.
TEST_F(MailStores, StoredTimesReadInTheirOwnZone) {
    struct Case {
        const char* name;
        QVariant value;
        std::optional<qint64> msUtc; // none: null
    };
    const qint64 noonUtc = QDateTime(QDate(2026, 12, 20), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
    // The expectation is computed in the zone of the machine. Where that zone is UTC it equals
    // noonUtc, and the case without a zone cannot tell the two readings apart.
    const qint64 noonLocal = QDateTime(QDate(2026, 12, 20), QTime(12, 0), Qt::LocalTime).toMSecsSinceEpoch();
    // The offset case works out as 21:00 minus 9 hours, which is 12:00 UTC. A space between date
    // and time means UTC, while a T without a zone means local time, so that one character
    // decides.
    const Case cases[] = {
        {"sqlite default is UTC", QStringLiteral("2026-12-20 12:00:00"), noonUtc},
        {"iso with Z", QStringLiteral("2026-12-20T12:00:00.000000Z"), noonUtc},
        {"iso with offset", QStringLiteral("2026-12-20T21:00:00+09:00"), noonUtc},
        {"iso without zone is local", QStringLiteral("2026-12-20T12:00:00"), noonLocal},
        {"time value", QDateTime(QDate(2026, 12, 20), QTime(12, 0), Qt::UTC), noonUtc},
        {"garbage", QStringLiteral("yesterday"), std::nullopt},
        {"empty", QStringLiteral(""), std::nullopt},
        {"null", QVariant(), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QDateTime> t = mailStoredTime(c.value);
        // Stops the test when only one side has a value; otherwise the comparison below would read
        // an empty optional.
        ASSERT_EQ(t.has_value(), c.msUtc.has_value()) << c.name;
        if (t) {
            EXPECT_EQ(t->toMSecsSinceEpoch(), *c.msUtc) << c.name;
        }
    }
}

// A reload must be all or nothing: when one row cannot be read, the list loaded before remains.
TEST_F(MailStores, ARowWithoutIdFailsTheReloadAndKeepsTheLastRows) {
    auto& repo = MailFolderRepository::instance();
    repo.createFolder(QStringLiteral("acc"), QStringLiteral("kept"));
    // A table of an older program where id may be null.
    sql().exec(QStringLiteral("DROP TABLE mail_local_folders"));
    // The id column has no NOT NULL here, so the insert below is accepted and the failure arises
    // only when the repository reads the row.
    sql().exec(QStringLiteral(
        "CREATE TABLE mail_local_folders (id TEXT, account_id TEXT, name TEXT, sort_order INTEGER, "
        "created_at TEXT)"));
    sql().exec(QStringLiteral(
        "INSERT INTO mail_local_folders (id, account_id, name) VALUES (NULL, 'acc', 'broken')"));
    EXPECT_THROW(repo.reload(), std::invalid_argument);
    // "kept" no longer exists in the file, as its table was dropped. It can only come from the
    // list that was in memory before the failed reload.
    ASSERT_EQ(repo.folders().size(), 1);
    EXPECT_EQ(repo.folders().value(0).name, QStringLiteral("kept"));
}

// There is one translation for an account and message. Another direction does not make a second
// entry: it replaces the first, and the changed id tells holders of the old one that it is gone.
TEST_F(MailStores, ASecondTranslationReplacesTheFirstUnderANewId) {
    auto& repo = MailTranslationRepository::instance();
    repo.upsertTranslation(QStringLiteral("acc"), QStringLiteral("en_ko"), QStringLiteral("m1"),
                           QStringLiteral("첫째"));
    // A copy, taken before the second write, so the comparison below has the old id even though
    // the stored row is replaced.
    const MailTranslation first = *repo.translationFor(QStringLiteral("acc"), QStringLiteral("m1"));
    repo.upsertTranslation(QStringLiteral("acc"), QStringLiteral("auto_ko"), QStringLiteral("m1"),
                           QStringLiteral("둘째"));
    const std::optional<MailTranslation> second =
        repo.translationFor(QStringLiteral("acc"), QStringLiteral("m1"));
    ASSERT_TRUE(second);
    EXPECT_NE(second->id, first.id);
    EXPECT_EQ(second->translation, QStringLiteral("둘째"));
    EXPECT_EQ(second->direction, QStringLiteral("auto_ko"));
    // One answer checks the count and the text. SQLite allows a plain column beside COUNT(*), and
    // with a single row its value is certain.
    EXPECT_EQ(cli(QStringLiteral("SELECT COUNT(*) || ' ' || translation FROM mail_translations")),
              QStringLiteral("1 둘째"));
    repo.deleteTranslation(QStringLiteral("acc"), QStringLiteral("m1"));
    EXPECT_EQ(repo.translationFor(QStringLiteral("acc"), QStringLiteral("m1")), std::nullopt);
    EXPECT_EQ(cli(QStringLiteral("SELECT COUNT(*) FROM mail_translations")), QStringLiteral("0"));
}

// The direction is lacking in two ways: a row inserted without the column, and an upsert with a
// null string. Both must read as en_ko.
TEST_F(MailStores, ATranslationStoredWithoutDirectionReadsEnKo) {
    auto& repo = MailTranslationRepository::instance();
    // The table must exist before the raw insert, since no repository call has touched this
    // database yet.
    repo.ensureTable();
    sql().exec(QStringLiteral("INSERT INTO mail_translations (id, account_id, message_id, translation) "
                              "VALUES ('mtr-1', 'acc', 'm1', '번역')"));
    repo.reload();
    EXPECT_EQ(repo.translationFor(QStringLiteral("acc"), QStringLiteral("m1"))->direction,
              QStringLiteral("en_ko"));
    repo.upsertTranslation(QStringLiteral("acc"), QString(), QStringLiteral("m2"), QStringLiteral("둘"));
    EXPECT_EQ(repo.translationFor(QStringLiteral("acc"), QStringLiteral("m2"))->direction,
              QStringLiteral("en_ko"));
}

// A null folder id is replaced when the attachment is registered, so the stored row already holds
// __INBOX__; a given id such as node-7 is kept as it is.
TEST_F(MailStores, AnAttachmentWithoutFolderIsFiledUnderInbox) {
    auto& repo = MailAttachmentFileRepository::instance();
    const MailAttachmentFile a =
        repo.registerAttachment(QStringLiteral("/lib/a.pdf"), QStringLiteral("a.pdf"), QString(),
                                QStringLiteral("application/pdf"), 1234);
    EXPECT_EQ(a.folderNodeId, QStringLiteral("__INBOX__"));
    EXPECT_EQ(a.sizeBytes, 1234);
    EXPECT_TRUE(a.addedAt.has_value());
    const MailAttachmentFile b =
        repo.registerAttachment(QStringLiteral("/lib/0.txt"), QStringLiteral("0.txt"),
                                QStringLiteral("node-7"), QStringLiteral("text/plain"), 3);
    EXPECT_EQ(b.folderNodeId, QStringLiteral("node-7"));
    // The inner query sorts by file name, so 0.txt comes before a.pdf and the joined text is
    // node-7,__INBOX__, although a.pdf was registered first.
    EXPECT_EQ(cli(QStringLiteral("SELECT group_concat(folder_node_id, ',') FROM (SELECT folder_node_id FROM "
                                 "mail_attachment_files ORDER BY filename)")),
              QStringLiteral("node-7,__INBOX__"));
    ASSERT_EQ(repo.files().size(), 2);
    // The list in memory follows the file name too: 0.txt stands first in spite of being added
    // second.
    EXPECT_EQ(repo.files().value(0).filename, QStringLiteral("0.txt"));
}

// Uses no fixture, because making an id needs neither a database nor a loaded store.
TEST(MailStoreIds, EveryIdHasItsPrefixMillisecondsAndHexDigits) {
    struct Case {
        const char* prefix;
        // A pointer to a static function lets the four generators share one loop; none of them
        // needs its repository instance.
        QString (*make)();
        int hexDigits;
    };
    const Case cases[] = {
        {"mfldr-", &MailFolderRepository::newFolderId, 12},
        {"mtr-", &MailTranslationRepository::newId, 12},
        {"matt-", &MailAttachmentFileRepository::newId, 12},
        {"drf-", &MailDraftRepository::newId, 10},
    };
    for (const Case& c : cases) {
        // For the first case the pattern becomes ^mfldr-(\d{13})-[0-9a-f]{12}$. The anchors at
        // both ends reject extra characters, and the captured group is the time in milliseconds.
        const QRegularExpression form(
            QStringLiteral("^%1(\\d{13})-[0-9a-f]{%2}$").arg(QString::fromLatin1(c.prefix)).arg(c.hexDigits));
        // The clock is read before and after the id is made, so its time part must lie between the
        // two readings. That needs no tolerance and holds on a slow machine too.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const QString id = c.make();
        const QRegularExpressionMatch m = form.match(id);
        ASSERT_TRUE(m.hasMatch()) << id.toStdString();
        const qint64 ms = m.captured(1).toLongLong();
        EXPECT_GE(ms, before) << id.toStdString();
        EXPECT_LE(ms, QDateTime::currentMSecsSinceEpoch()) << id.toStdString();
        // Two ids made right after each other may share their millisecond, so the hex digits have
        // to keep them apart.
        EXPECT_NE(c.make(), id) << c.prefix;
    }
}

// All three stores are filled first, so that rows of the old workspace would be noticed if they
// survived the switch.
TEST_F(MailStores, TheStoresFollowTheWorkspaceSwitch) {
    auto& folders = MailFolderRepository::instance();
    auto& translations = MailTranslationRepository::instance();
    auto& files = MailAttachmentFileRepository::instance();
    folders.createFolder(QStringLiteral("acc"), QStringLiteral("old"));
    translations.upsertTranslation(QStringLiteral("acc"), QStringLiteral("en_ko"), QStringLiteral("m1"),
                                   QStringLiteral("옛"));
    files.registerAttachment(QStringLiteral("/a"), QStringLiteral("a"), QString(),
                             QStringLiteral("text/plain"), 1);
    // Holds the first database open after `db` is reassigned; it is queried directly below and
    // later bound to the session once more.
    const std::shared_ptr<AppDatabase> old = db;

    db = openFreshSessionDatabase();
    // The participants run after the new database is bound. They leave the stores unloaded, not
    // refilled, so the loading is left to the next reader.
    WorkspaceParticipants::instance().settleAll(*db);
    EXPECT_FALSE(folders.loaded());
    EXPECT_FALSE(translations.loaded());
    EXPECT_FALSE(files.loaded());
    EXPECT_TRUE(folders.folders().isEmpty());

    // The next use makes the tables in the new database and reads its rows.
    EXPECT_TRUE(folders.foldersForAccount(QStringLiteral("acc")).isEmpty());
    // The order is 1 and not 2: the folder "old" of the other database must not count here.
    EXPECT_EQ(folders.createFolder(QStringLiteral("acc"), QStringLiteral("new")).sortOrder, 1);
    EXPECT_EQ(translations.translationFor(QStringLiteral("acc"), QStringLiteral("m1")), std::nullopt);
    EXPECT_TRUE(files.files().isEmpty());
    EXPECT_EQ(cli(QStringLiteral("SELECT name FROM mail_local_folders")), QStringLiteral("new"));
    // cli() now looks at the new file, so the old one is asked through its own connection. It must
    // still hold just its own folder, which shows that "new" was not written there.
    EXPECT_EQ(
        old->sql().scalar(QStringLiteral("SELECT group_concat(name) FROM mail_local_folders")).toString(),
        QStringLiteral("old"));

    // A switch whose participants did not run (a test's bare rebind) is still noticed by the readers.
    setSessionDatabase(old);
    // The stores were loaded from the new database a moment ago, and nothing has unloaded them. To
    // answer "old" they have to notice by themselves that the session's database is another one.
    EXPECT_EQ(folders.foldersForAccount(QStringLiteral("acc")).value(0).name, QStringLiteral("old"));
    EXPECT_EQ(translations.translationFor(QStringLiteral("acc"), QStringLiteral("m1"))->translation,
              QStringLiteral("옛"));
    // Makes the session and the fixture's `db` agree again before the test ends.
    setSessionDatabase(db);
}

// After a failed write the memory must match the file: the new entry is absent and the earlier one
// still readable.
TEST_F(MailStores, AFailedWriteLeavesTheLastReload) {
    auto& repo = MailTranslationRepository::instance();
    repo.upsertTranslation(QStringLiteral("acc"), QStringLiteral("en_ko"), QStringLiteral("m1"),
                           QStringLiteral("하나"));
    // The trigger is added only after m1 is stored, so the first upsert succeeds and the next
    // insert is the one that fails.
    sql().exec(QStringLiteral(
        "CREATE TRIGGER no_more BEFORE INSERT ON mail_translations BEGIN SELECT RAISE(ABORT, 'full'); END"));
    EXPECT_THROW(repo.upsertTranslation(QStringLiteral("acc"), QStringLiteral("en_ko"), QStringLiteral("m2"),
                                        QStringLiteral("둘")),
                 SqlError);
    // The failed entry uses another message id, so a row added to memory too early would show as a
    // size of 2.
    EXPECT_EQ(repo.translations().size(), 1);
    EXPECT_EQ(repo.translationFor(QStringLiteral("acc"), QStringLiteral("m1"))->translation,
              QStringLiteral("하나"));
}

} // namespace
} // namespace zelvora::test
