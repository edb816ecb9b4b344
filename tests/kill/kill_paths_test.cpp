/*
 * Runs writing operations, from a settings save to imports, backups and document saves, that may
 * be killed part way, and checks what the next start finds. prepare builds a known state, write
 * performs the operation, and verify opens the app or workspace again and reads disk and database.
 * The stages share files, workspaces found by title, and helpers with fixed paths and texts. A
 * completed run must show the finished result, a reported step at least that step, and anything
 * else the state before or after the cut-off step. makeWorkspaceWithMarker() and expectMarker()
 * show that data committed earlier has survived.
 */
#include "support/kill_harness.h"
#include "packages/packages/zip_maker.h"
#include "pdf/pdf_layout/layout_fixture.h"

#include "models/app_database.h"
#include "repositories/agenda_doc_repository.h"
#include "platform/preferences.h"
#include "platform/standard_folders.h"
#include "repositories/library_tree_repository.h"
#include "repositories/scripture_repository.h"
#include "services/ai/revision_rules/revision_rules_store.h"
#include "services/backup/device_backup_service.h"
#include "services/backup/special_backup_service.h"
#include "services/import/document_import.h"
#include "services/library/doc_location_service.h"
#include "services/packages/book_opkg_service.h"
#include "services/packages/book_package_service.h"
#include "services/pdf/pdf_layout_map_service.h"
#include "services/settings/app_settings.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/sync_service.h"
#include "services/workspace/database_workspace_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "services/writing/my_writings_service.h"
#include "support/await_task.h"
#include "support/temp_home.h"
#include "util/json_text.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

// toLongLong() gives 0 for a value that is no number, so the result of an id lookup can be tested
// against 0. The query runs on the database of the open workspace, which makes the right
// openWorkspaceTitled() call a precondition.
qint64 sqlInt(const QString& sql, const QVariantList& params = {}) {
    return database().sql().scalar(sql, params).toLongLong();
}

// Workspaces sit in the documents folder, where the device backup looks for them.
QString folderOf(const QString& name) { return QDir(StandardFolders::documents()).filePath(name); }

// A workspace of its own, opened, holding the committed marker book the checks look for.
void makeWorkspaceWithMarker(const QString& title) {
    // The order matters: the folder is made first, and the workspace is opened before addBook(),
    // because the repositories write to the open workspace. It stays open on return, so the rows a
    // caller adds next land in it.
    startApp();
    auto& ws = DatabaseWorkspaceService::instance();
    QDir().mkpath(folderOf(title));
    const DatabaseWorkspace w = ws.createWorkspace(title, folderOf(title), false);
    ws.openWorkspace(w.id());
    auto& repo = ScriptureRepository::instance();
    const qint64 book = repo.addBook(QStringLiteral("marker"), QStringLiteral("solvard"), QStringLiteral("Marker"),
                                     QStringLiteral("표지"));
    repo.addParagraph(QStringLiteral("kept"), QStringLiteral("남음"), book, std::nullopt, QStringLiteral("1"), 0);
    LibraryTreeRepository::instance().ensureImportedBookInInbox(book);
}

// Asks for exactly one row in both counts, so a lost marker and a doubled one fail alike. The join
// also catches a paragraph whose book row is gone.
void expectMarker() {
    EXPECT_EQ(sqlInt(QStringLiteral("SELECT COUNT(*) FROM books WHERE code = 'marker'")), 1);
    EXPECT_EQ(sqlInt(QStringLiteral("SELECT COUNT(*) FROM paragraphs p JOIN books b ON b.id = p.book_id "
                                   "WHERE b.code = 'marker' AND p.body_ko = '남음'")),
              1);
}

// --- the settings save ------------------------------------------------------------------------

// Each step is one save of the whole file; a step reported done stays, the next is there or not.
TEST(KilledWrite, SettingsSave) {
    Scenario s;
    s.name = QStringLiteral("settings");
    s.prepare = [] {
        startApp();
        appSettings().setThemeMode(QStringLiteral("dark"));
        Preferences::instance().setString(QStringLiteral("killMarker"), QStringLiteral("kept"));
    };
    s.write = [] {
        startApp();
        for (int i = 1; i <= 4; ++i) {
            appSettings().setReaderFontSize(10 + i);
            Preferences::instance().setInt(QStringLiteral("killStep"), i);
            reportStep(QString::number(i));
        }
    };
    s.verify = [](const Outcome& o) {
        startApp();
        auto& prefs = Preferences::instance();
        EXPECT_FALSE(prefs.keptAsidePath()) << "the file was damaged";
        EXPECT_EQ(prefs.getString(QStringLiteral("killMarker")), QStringLiteral("kept"));
        EXPECT_EQ(appSettings().themeMode(), QStringLiteral("dark"));
        int done = 0;
        // Steps are reported in rising order, so the last match is the highest one reported.
        for (int i = 1; i <= 4; ++i)
            if (o.reported(QString::number(i))) done = i;
        const int stored = int(prefs.getInt(QStringLiteral("killStep")).value_or(0));
        EXPECT_GE(stored, done);
        // With step 2 reported last, killStep is 2, or 3 if the kill fell between saving the key
        // and reportStep().
        EXPECT_LE(stored, done + 1);
        if (o.completed) {
            EXPECT_EQ(stored, 4);
        }
        // A step saves its font size before its own key: the next step's size may be there too.
        const double font = appSettings().readerFontSize();
        // With nothing stored the font size may still be the default, so it isn't pinned. With 2
        // stored, 12 is the size of step 2 and 13 that of the next step; with 4 stored just 14
        // fits, as no step follows.
        if (stored > 0) {
            EXPECT_TRUE(font == 10 + stored || (stored < 4 && font == 11 + stored)) << font << " at step " << stored;
        }
    };
    run(s);
}

// --- a library trash and restore --------------------------------------------------------------

TEST(KilledWrite, LibraryTrashAndRestore) {
    // The book starts in Shelf, so both halves of the round trip show in its one link row: in the
    // trash after trashAllLinksForBook(), back in Shelf after restoreFromTrash(). A kill may leave
    // it in either place, but not in none, in two, or in the trash without its origin.
    Scenario s;
    s.name = QStringLiteral("trash");
    s.prepare = [] {
        makeWorkspaceWithMarker(QStringLiteral("main"));
        auto& tree = LibraryTreeRepository::instance();
        tree.createFolder(LibraryTreeRepository::rootId, QStringLiteral("Shelf"), QStringLiteral("서가"));
        auto& repo = ScriptureRepository::instance();
        const qint64 book = repo.addBook(QStringLiteral("moved"), QStringLiteral("solvard"), QStringLiteral("Moved"),
                                         QStringLiteral("옮김"));
        repo.addParagraph(QStringLiteral("a"), QStringLiteral("가"), book, std::nullopt, QStringLiteral("1"), 0);
        // The result of createFolder() isn't used above, so Shelf is looked up by its English
        // title among the children of the root.
        for (const LibraryNode& n : tree.childrenOf(LibraryTreeRepository::rootId))
            if (n.titleEn == QLatin1String("Shelf")) tree.linkBookToNode(book, n.id);
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("main"));
        const qint64 book = sqlInt(QStringLiteral("SELECT id FROM books WHERE code = 'moved'"));
        auto& tree = LibraryTreeRepository::instance();
        tree.trashAllLinksForBook(book);
        reportStep(QStringLiteral("trashed"));
        tree.restoreFromTrash();
        reportStep(QStringLiteral("restored"));
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("main"));
        expectMarker();
        const qint64 book = sqlInt(QStringLiteral("SELECT id FROM books WHERE code = 'moved'"));
        // A lookup without a row reads as 0, so this stops before the later queries run with an id
        // that belongs to no book.
        ASSERT_GT(book, 0) << "the book itself is gone";
        EXPECT_EQ(sqlInt(QStringLiteral("SELECT COUNT(*) FROM paragraphs WHERE book_id = ?"), {book}), 1);
        // The inner join drops a link whose node is gone, so such a link counts as no place at
        // all.
        const QList<QVariantMap> links = database().sql().query(
            QStringLiteral("SELECT n.id AS id, n.title_en AS t FROM library_book_links l JOIN library_nodes n "
                           "ON n.id = l.node_id WHERE l.book_id = ?"),
            {book});
        ASSERT_EQ(links.size(), 1) << "the book must sit in exactly one place";
        const QString where = links[0].value(QStringLiteral("t")).toString();
        auto& tree = LibraryTreeRepository::instance();
        // Without the "restored" report Shelf is still a valid place: the trash step may not have
        // committed yet, or the restore may have committed just before the kill.
        if (o.reported(QStringLiteral("restored"))) {
            EXPECT_EQ(where, QStringLiteral("Shelf"));
        } else if (where != QLatin1String("Shelf")) {
            // Nowhere but in the trash, and there it still knows where it came from.
            EXPECT_EQ(links[0].value(QStringLiteral("id")).toString(), LibraryTreeRepository::trashId);
            // The origin is looked up by kind and by the book id as text. It has to lead to a node
            // that still exists, since that node is where the restore puts the book.
            const auto origin = tree.trashOriginOf(QStringLiteral("book"), QString::number(book));
            ASSERT_TRUE(origin);
            const auto shelf = tree.nodeById(*origin);
            ASSERT_TRUE(shelf);
            EXPECT_EQ(shelf->titleEn, QStringLiteral("Shelf"));
        }
        if (o.completed) {
            EXPECT_EQ(where, QStringLiteral("Shelf"));
        }
    };
    run(s);
}

// --- a workspace switch with its migration ----------------------------------------------------

// From a current workspace to one whose file has an older schema: the migration and every bind
// step run during the switch.
TEST(KilledWrite, WorkspaceSwitchWithMigration) {
    Scenario s;
    s.name = QStringLiteral("switch");
    s.prepare = [] {
        makeWorkspaceWithMarker(QStringLiteral("current"));
        const QString old = folderOf(QStringLiteral("old"));
        // QFile::copy() doesn't create folders, so db has to be there first.
        QDir().mkpath(old + QStringLiteral("/db"));
        ASSERT_TRUE(QFile::copy(sourceDir() + QStringLiteral("/tests/fixtures/schema/v5.sqlite"),
                                old + QStringLiteral("/db/tavir_scripture.sqlite")));
        // copy() carries over the permissions of the source file, so a read-only fixture would
        // give a database that the migration can't write to.
        QFile(old + QStringLiteral("/db/tavir_scripture.sqlite")).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        // The workspace is registered after its file is in place and isn't opened here, so the
        // first openWorkspaceTitled("old") in write is the one that meets the old schema.
        DatabaseWorkspaceService::instance().createWorkspace(QStringLiteral("old"), old, false);
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("current"));
        openWorkspaceTitled(QStringLiteral("old"));
        reportStep(QStringLiteral("switched"));
    };
    s.verify = [](const Outcome&) {
        // The workspace that was left is checked too, before the switch is made again. That second
        // switch picks up from whatever the killed one left, whether the migration had run or not,
        // and the row counts below must come out the same either way: nothing lost and nothing
        // added twice.
        openWorkspaceTitled(QStringLiteral("current"));
        expectMarker();
        openWorkspaceTitled(QStringLiteral("old"));
        Database& db = database().sql();
        EXPECT_EQ(db.userVersion(), AppDatabase::schemaVersion);
        // The rows the old file held, all of them.
        EXPECT_EQ(sqlInt(QStringLiteral("SELECT COUNT(*) FROM books")), 2);
        EXPECT_EQ(sqlInt(QStringLiteral("SELECT COUNT(*) FROM paragraphs")), 2);
        EXPECT_EQ(sqlInt(QStringLiteral("SELECT COUNT(*) FROM paragraph_histories")), 1);
        EXPECT_EQ(sqlInt(QStringLiteral("SELECT COUNT(*) FROM key_words")), 1);
        // Every book placed once the switch has gone through.
        EXPECT_EQ(sqlInt(QStringLiteral("SELECT COUNT(*) FROM books b WHERE NOT EXISTS "
                                       "(SELECT 1 FROM library_book_links l WHERE l.book_id = b.id)")),
                  0);
    };
    run(s);
}

// --- a book package import -------------------------------------------------------------------

QString packagePath() { return QDir(home()).filePath(QStringLiteral("in/a.qrvpkg")); }
// Just a header line and some words, not a full PDF: what counts is that the bytes arrive
// unchanged in the file at pdf_path.
const QByteArray kAttachment = "%PDF-1.4 the attached original";

// Rows of a book that is gone, left by a write cut short.
void expectNoOrphanRows() {
    // A table name can't be a bound parameter, so it is put into the text from this fixed list.
    // Rows with a NULL book_id aren't counted, as NOT IN yields NULL for them.
    for (const char* table : {"chapters", "paragraphs", "library_book_links"})
        EXPECT_EQ(sqlInt(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE book_id NOT IN (SELECT id FROM books)")
                            .arg(QString::fromLatin1(table))),
                  0)
            << table;
}

// Database rows and the attached file live in two places that don't commit together by themselves.
// So verify first decides from the books row which outcome it sees, then holds both places to it:
// no row means no file in sources, a row means a book with its parts and its attachment.
TEST(KilledWrite, BookPackageImport) {
    Scenario s;
    s.name = QStringLiteral("package");
    s.prepare = [] {
        makeWorkspaceWithMarker(QStringLiteral("main"));
        QDir().mkpath(QFileInfo(packagePath()).absolutePath());
        writeZip(packagePath(), {{QStringLiteral("book_package.json"), sampleManifest(QStringLiteral("sample"), QStringLiteral("표본"))},
                                 {QStringLiteral("attachment/원본.pdf"), kAttachment}});
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("main"));
        EXPECT_EQ(awaitTask(BookPackageService::instance().importPackages(packagePath()), 30000), 1);
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("main"));
        expectMarker();
        expectNoOrphanRows();
        const QString sources = folderOf(QStringLiteral("main")) + QStringLiteral("/sources");
        const QList<QVariantMap> books =
            database().sql().query(QStringLiteral("SELECT id, pdf_path FROM books WHERE title_ko = '표본'"));
        // Zero or one will do after a kill; more would mean that one package left two books.
        ASSERT_LE(books.size(), 1);
        if (o.completed) {
            ASSERT_EQ(books.size(), 1);
        }
        // Hidden files are listed as well, so a temporary copy under a dot name also counts as a
        // leftover.
        if (books.isEmpty()) {
            // Nothing of the book, not even its attached file.
            EXPECT_TRUE(QDir(sources).entryList(QDir::Files | QDir::Hidden).isEmpty())
                << QDir(sources).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
            return;
        }
        // The whole book: rows, placement, extras and its attachment.
        const qint64 id = books[0].value(QStringLiteral("id")).toLongLong();
        EXPECT_EQ(sqlInt(QStringLiteral("SELECT COUNT(*) FROM chapters WHERE book_id = ?"), {id}), 3);
        EXPECT_EQ(sqlInt(QStringLiteral("SELECT COUNT(*) FROM paragraphs WHERE book_id = ?"), {id}), 3);
        EXPECT_EQ(sqlInt(QStringLiteral("SELECT COUNT(*) FROM library_book_links WHERE book_id = ?"), {id}), 1);
        // The note hangs on a paragraph id, so the paragraph is first found by its English text.
        const qint64 first = sqlInt(QStringLiteral("SELECT id FROM paragraphs WHERE book_id = ? AND body_en = 'First'"), {id});
        EXPECT_EQ(ParagraphExtrasService::instance().userNoteOf(first), QStringLiteral("내 번역"));
        EXPECT_EQ(readAll(books[0].value(QStringLiteral("pdf_path")).toString()), kAttachment);
    };
    run(s);
}

// --- the guide build ---------------------------------------------------------------------------

// A whole PDF as the guide writer ends it, not a cut-off one.
bool wholePdf(const QString& path) {
    // Looks at the two ends of the file: one cut short lacks the closing %%EOF, and trimmed()
    // ignores a line end after it. The middle isn't parsed.
    const QByteArray bytes = readAll(path);
    return bytes.startsWith("%PDF-") && bytes.trimmed().endsWith("%%EOF");
}

TEST(KilledWrite, GuideBuild) {
    Scenario s;
    s.name = QStringLiteral("guide");
    s.prepare = [] {
        makeWorkspaceWithMarker(QStringLiteral("main"));
        (void)awaitTask(DocLocationService::instance().update(), 60000);
        // The update() above ran with the marker book alone. This book is added after it, so the
        // guide is out of date when write starts, and the count that write expects is 2.
        auto& repo = ScriptureRepository::instance();
        const qint64 book = repo.addBook(QStringLiteral("later"), QStringLiteral("solvard"), QStringLiteral("Later"),
                                         QStringLiteral("나중"));
        LibraryTreeRepository::instance().ensureImportedBookInInbox(book);
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("main"));
        const DocLocationResult r = awaitTask(DocLocationService::instance().update(), 60000);
        EXPECT_EQ(r.documents, 2);
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("main"));
        expectMarker();
        auto& guide = DocLocationService::instance();
        // The previous pair or the new one, each file whole.
        ASSERT_TRUE(QFileInfo(guide.guidePath()).isFile());
        EXPECT_TRUE(wholePdf(guide.guidePath()));
        EXPECT_TRUE(QFileInfo(guide.snapshotPath()).isFile());
        if (o.completed) {
            // Asked for after a full run alone: a killed update may leave the previous guide,
            // which doesn't know the second book.
            EXPECT_TRUE(guide.isCurrent(guide.guidePath()));
        }
    };
    run(s);
}

// --- the device backup and the restore of a database ------------------------------------------

QString backupsFolder() { return QDir(StandardFolders::documents()).filePath(QStringLiteral("QRV_Backups")); }

// ASSERT_TRUE returns from this helper alone, so a loop over several backups goes on to the next
// one. It also keeps the line below from reading an empty manifest.
void expectWholeBackup(const QString& path) {
    const auto manifest = awaitTask(DeviceBackupService::instance().inspect(path), 30000);
    ASSERT_TRUE(manifest) << path.toStdString() << " is not a whole backup";
    EXPECT_EQ(manifest->value(QStringLiteral("kind")).toString(), DeviceBackupService::kKind);
}

TEST(KilledWrite, DeviceBackup) {
    Scenario s;
    s.name = QStringLiteral("backup");
    s.prepare = [] {
        makeWorkspaceWithMarker(QStringLiteral("main"));
        // With automatic backups on, autoIfDue() in verify could add an archive of its own and
        // break the upper bound of two.
        DeviceBackupService::instance().setAuto(false);
        QDir().mkpath(backupsFolder());
        // This finished backup has to survive: verify demands at least one archive, whatever
        // becomes of the second.
        ASSERT_TRUE(awaitTask(DeviceBackupService::instance().create(
                                  QStringLiteral("Desk"), QDir(backupsFolder()).filePath(QStringLiteral("QRV_Backup_first.qrvbak"))),
                              60000));
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("main"));
        EXPECT_TRUE(awaitTask(DeviceBackupService::instance().create(QStringLiteral("Desk")), 60000));
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("main"));
        expectMarker();
        auto& backups = DeviceBackupService::instance();
        // What the home page's start does with the backups (automatic ones are off here).
        awaitTask(backups.autoIfDue(), 30000);
        const QList<DeviceBackupInfo> all = backups.list();
        ASSERT_GE(all.size(), 1);
        // One is the backup from prepare, two means that the killed run got its archive in place.
        // An unfinished archive in the list would fail expectWholeBackup() below.
        ASSERT_LE(all.size(), 2);
        if (o.completed) {
            EXPECT_EQ(all.size(), 2);
        }
        for (const DeviceBackupInfo& b : all) expectWholeBackup(b.path);
    };
    run(s);
}

// A target the user picked outside the backups folder: its unfinished archive lies beside it, where
// the backups folder's own clean-up does not look.
QString chosenBackupTarget() { return QDir(home()).filePath(QStringLiteral("picked/mine.qrvbak")); }

// No earlier backup exists here, so after a kill the target may be missing. If it is there it must
// be whole, because a file under the name the user picked would be taken for a finished backup.
TEST(KilledWrite, DeviceBackupToAChosenFile) {
    Scenario s;
    s.name = QStringLiteral("backup-chosen");
    s.prepare = [] {
        makeWorkspaceWithMarker(QStringLiteral("main"));
        DeviceBackupService::instance().setAuto(false);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(chosenBackupTarget()).absolutePath()));
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("main"));
        EXPECT_TRUE(
            awaitTask(DeviceBackupService::instance().create(QStringLiteral("Desk"), chosenBackupTarget()), 60000));
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("main"));
        expectMarker();
        // The start's reading of the backup settings is where unfinished archives go.
        awaitTask(DeviceBackupService::instance().autoIfDue(), 30000);
        if (o.completed) {
            ASSERT_TRUE(QFileInfo::exists(chosenBackupTarget()));
        }
        if (QFileInfo::exists(chosenBackupTarget())) expectWholeBackup(chosenBackupTarget());
    };
    run(s);
}

QString restoreSource() { return QDir(home()).filePath(QStringLiteral("in/source.sqlite")); }

// Restoring a file as a workspace takes a folder, a copy of the database and an entry in the
// workspace list. verify treats the entry as the deciding mark: without it the folder must be
// gone, with it the database must hold the 200 rows.
TEST(KilledWrite, DatabaseRestoreAsWorkspace) {
    Scenario s;
    s.name = QStringLiteral("restore");
    s.prepare = [] {
        makeWorkspaceWithMarker(QStringLiteral("main"));
        auto source = AppDatabase::openForPath(restoreSource());
        for (int i = 0; i < 200; ++i)
            source->sql().exec(QStringLiteral("INSERT INTO books (code, title_en, title_ko) VALUES (?, 'Okeb', '오케브')"),
                               {QStringLiteral("okeb%1").arg(i)});
        // Closed before prepare ends, so that the rows okeb0 to okeb199 are in the file that
        // restore() reads and not held by an open connection.
        source->sql().close();
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("main"));
        EXPECT_TRUE(awaitTask(SpecialBackupService::instance().restore(restoreSource(), QStringLiteral("복원"),
                                                                       StandardFolders::documents()),
                              60000));
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("main"));
        expectMarker();
        std::optional<DatabaseWorkspace> restored;
        QStringList titles;
        for (const DatabaseWorkspace& w : DatabaseWorkspaceService::instance().workspaces()) {
            // Collected for the failure message below, to show which workspaces were there
            // instead.
            titles << w.title() + QLatin1Char('@') + w.rootPath();
            if (w.title() == QStringLiteral("복원")) restored = w;
        }
        if (o.completed) {
            ASSERT_TRUE(restored) << titles.join(' ').toStdString();
        }
        // The restore was given the documents folder as parent and this title as name, so
        // folderOf() leads to the folder it would have made.
        if (!restored) {
            EXPECT_FALSE(QFileInfo::exists(folderOf(QStringLiteral("복원")))) << "a restore cut short left its folder";
            return;
        }
        // A workspace that is there holds the whole copy.
        openWorkspaceTitled(QStringLiteral("복원"));
        EXPECT_EQ(sqlInt(QStringLiteral("SELECT COUNT(*) FROM books WHERE title_ko = '오케브'")), 200);
    };
    run(s);
}

// --- a proofreading package apply ------------------------------------------------------------

QString opkgPath() { return QDir(home()).filePath(QStringLiteral("in/round.qrvpkg")); }

// Alice sends her book with an open suggestion; Bob, who has not got the book, applies it.
TEST(KilledWrite, ProofreadingPackageApply) {
    Scenario s;
    s.name = QStringLiteral("opkg");
    // The sender's side must be finished before workspace B is made, because
    // makeWorkspaceWithMarker() switches the open database: after that call database() and the
    // repositories no longer reach the book in A.
    s.prepare = [] {
        Preferences::instance().setString(QStringLiteral("userId"), QStringLiteral("alice"));
        makeWorkspaceWithMarker(QStringLiteral("A"));
        auto& repo = ScriptureRepository::instance();
        const qint64 book = repo.addBook(QStringLiteral("proof"), QStringLiteral("solvard"), QStringLiteral("Proof"),
                                         QStringLiteral("교정"));
        QList<qint64> paras;
        for (int i = 0; i < 3; ++i)
            paras << repo.addParagraph(QStringLiteral("en %1").arg(i), QStringLiteral("본문 %1").arg(i), book, std::nullopt,
                                       QString::number(i + 1), i);
        LibraryTreeRepository::instance().ensureImportedBookInInbox(book);
        // install() comes before the ids, and the ids before the suggestion, because its row needs
        // the uid of a paragraph and of the book. It is tied to paras[1], the second of the three
        // paragraphs.
        KqzBridge::install(database());
        const QString bookUid = KqzBridge::ensureBookIds(database(), book);
        database().sql().exec(
            QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, book_uid, text, base, author, author_name, created_at, "
                           "status, decided_by, decided_name, decided_at, note) VALUES ('s-open', ?, ?, 'new text', "
                           "'old text', 'alice', 'Alice', '2026-01-01T00:00:00.000Z', 'open', '', '', '', '')"),
            {KqzBridge::uidOf(database(), QStringLiteral("para"), paras[1]).value_or(QString()), bookUid});
        const QString out = awaitTask(bookOpkgService().exportRoundTrip(book), 30000);
        QDir().mkpath(QFileInfo(opkgPath()).absolutePath());
        // The export picks its own file name, so the package is copied to a fixed path that write
        // can find without being told.
        ASSERT_TRUE(QFile::copy(out, opkgPath()));
        Preferences::instance().setString(QStringLiteral("userId"), QStringLiteral("bob"));
        // The id was written to Preferences directly, so appSettings() has to read it again before
        // the receiving workspace is made.
        appSettings().load();
        makeWorkspaceWithMarker(QStringLiteral("B"));
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("B"));
        const OpkgResult r = awaitTask(bookOpkgService().importOpkg(opkgPath()), 30000);
        EXPECT_TRUE(r.newBook);
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("B"));
        expectMarker();
        expectNoOrphanRows();
        const qint64 books = sqlInt(QStringLiteral("SELECT COUNT(*) FROM books WHERE title_ko = '교정'"));
        ASSERT_LE(books, 1);
        // tableExists() goes first: a kill may come before opkg_log is created, and && then skips
        // the count, which would query a missing table.
        const bool applied = database().sql().tableExists(QStringLiteral("opkg_log")) &&
                             sqlInt(QStringLiteral("SELECT COUNT(*) FROM opkg_log WHERE dir = 'in'")) > 0;
        if (o.completed) {
            EXPECT_TRUE(applied);
        }
        // The log row is the mark of a finished apply, so it may not stand without the book. The
        // reverse is allowed: a whole book without a log row, for which no suggestion is demanded
        // yet.
        if (applied) {
            EXPECT_EQ(books, 1);
        }
        if (books == 0) return;
        // The book is whole, and the package's suggestion came with the record of the apply.
        const qint64 id = sqlInt(QStringLiteral("SELECT id FROM books WHERE title_ko = '교정'"));
        EXPECT_EQ(sqlInt(QStringLiteral("SELECT COUNT(*) FROM paragraphs WHERE book_id = ?"), {id}), 3);
        EXPECT_EQ(sqlInt(QStringLiteral("SELECT COUNT(*) FROM library_book_links WHERE book_id = ?"), {id}), 1);
        if (applied) {
            EXPECT_EQ(sqlInt(QStringLiteral("SELECT COUNT(*) FROM kqz_suggestions WHERE sid = 's-open'")), 1);
        }
    };
    run(s);
}

// --- the document import --------------------------------------------------------------------

QString documentPath() { return QDir(home()).filePath(QStringLiteral("in/Sermon.txt")); }

// Blank lines separate the 300 paragraphs, and verify counts on one database row for each. The
// text is the same on every call, so it also serves to check the kept source byte by byte.
QByteArray sermonText() {
    QByteArray text;
    for (int i = 0; i < 300; ++i) text += "Paragraph " + QByteArray::number(i + 1) + " holds one thought.\n\n";
    return text;
}

// The book, its placement and its kept source commit together: none of them or all of them.
TEST(KilledWrite, DocumentImport) {
    Scenario s;
    s.name = QStringLiteral("document");
    s.prepare = [] {
        makeWorkspaceWithMarker(QStringLiteral("main"));
        QDir().mkpath(QFileInfo(documentPath()).absolutePath());
        QFile f(documentPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The text reaches the disk when f goes out of scope at the end of prepare, which flushes
        // and closes the file.
        f.write(sermonText());
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("main"));
        EXPECT_EQ(awaitTask(importIntoFolder({documentPath()}, LibraryTreeRepository::inboxId), 30000), std::make_pair(1, 0));
        reportStep(QStringLiteral("book"));
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("main"));
        expectMarker();
        expectNoOrphanRows();
        const QDir sources(folderOf(QStringLiteral("main")) + QStringLiteral("/sources"));
        const QList<QVariantMap> books =
            database().sql().query(QStringLiteral("SELECT id, pdf_path FROM books WHERE title_ko = 'Sermon'"));
        ASSERT_LE(books.size(), 1);
        if (o.completed || o.reported(QStringLiteral("book"))) {
            ASSERT_EQ(books.size(), 1);
        }
        // Unlike after the package import, a leftover copy of the source is allowed here, provided
        // it is whole.
        if (books.isEmpty()) {
            // No sidecar; a source copy only as the whole file, named for the id the next book takes.
            for (const QString& name : sources.entryList(QDir::Files | QDir::Hidden)) {
                EXPECT_FALSE(name.endsWith(QLatin1String(".json"))) << name.toStdString();
                EXPECT_EQ(readAll(sources.filePath(name)), sermonText()) << name.toStdString();
            }
            return;
        }
        const qint64 id = books[0].value(QStringLiteral("id")).toLongLong();
        EXPECT_EQ(sqlInt(QStringLiteral("SELECT COUNT(*) FROM paragraphs WHERE book_id = ?"), {id}), 300);
        EXPECT_EQ(sqlInt(QStringLiteral("SELECT COUNT(*) FROM library_book_links WHERE book_id = ?"), {id}), 1);
        // The name is built from the row id, so for id 2 the path ends in sources/book_2.txt. A
        // row that points elsewhere fails even if the file there has the right text.
        EXPECT_EQ(books[0].value(QStringLiteral("pdf_path")).toString(), sources.filePath(QStringLiteral("book_%1.txt").arg(id)));
        EXPECT_EQ(readAll(books[0].value(QStringLiteral("pdf_path")).toString()), sermonText());
    };
    run(s);
}

// --- creating a sync group --------------------------------------------------------------------

// The group's journal is installed and seeded, then the role and the own member row are written
// together: a start after any kill finds either no group or a whole one, and the workspace intact.
TEST(KilledWrite, SyncGroupCreate) {
    Scenario s;
    s.name = QStringLiteral("sync-create");
    s.prepare = [] {
        makeWorkspaceWithMarker(QStringLiteral("main"));
        appSettings().setUserId(QStringLiteral("ann.lee"));
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("main"));
        awaitTask(syncService().createGroup(QStringLiteral("seven blue hills")), 120000);
        reportStep(QStringLiteral("created"));
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("main"));
        expectMarker();
        Database& sql = database().sql();
        // A kill may come before the sync tables are made, so a missing table reads as no role and
        // no rows, which is the valid state without a group.
        const QString role = sql.tableExists(QStringLiteral("sync_meta"))
                                 ? sql.scalar(QStringLiteral("SELECT v FROM sync_meta WHERE k = 'role'")).toString()
                                 : QString();
        const qint64 ownRows = sql.tableExists(QStringLiteral("sync_members"))
                                   ? sqlInt(QStringLiteral("SELECT COUNT(*) FROM sync_members WHERE status = 'ok'"))
                                   : 0;
        // Compares two yes-or-no answers: no role and no row gives false and false and passes,
        // while owner without its row gives true and false and fails.
        EXPECT_EQ(role == u"owner", ownRows == 1) << "the role and the own member row go together";
        if (o.completed || o.reported(QStringLiteral("created"))) {
            EXPECT_EQ(role, QStringLiteral("owner"));
            // Demanded after a finished creation alone, since a kill during the seeding may leave
            // the journal at any length while there is no role yet.
            EXPECT_GT(sqlInt(QStringLiteral("SELECT COUNT(*) FROM sync_changes")), 0) << "the journal was seeded";
        }
    };
    run(s);
}

// --- saving a writing ---------------------------------------------------------------------------

// A writing is replaced as a whole: after any kill the file holds the old document or the new one,
// never a part, and no copy of the save is left beside it.
QByteArray writingText(const QString& word, int ops) {
    // The closing insert has no comma after it, which keeps the array valid JSON. For "old" and 2
    // ops the result is [{"insert":"old 0\n"},{"insert":"old 1\n"},{"insert":"\n"}], with \n as
    // the two-character escape. The word goes in unescaped, so it must hold no quote or backslash.
    QByteArray out = "[";
    for (int i = 0; i < ops; ++i) out += "{\"insert\":\"" + word.toUtf8() + " " + QByteArray::number(i) + "\\n\"},";
    out += "{\"insert\":\"\\n\"}]";
    return out;
}

QString writingPath() {
    return QDir(MyWritingsService::root()).filePath(QStringLiteral("Essay.qdelta"));
}

TEST(KilledWrite, WritingSave) {
    Scenario s;
    s.name = QStringLiteral("writing");
    s.prepare = [] {
        makeWorkspaceWithMarker(QStringLiteral("main"));
        MyWritingsService::write(writingPath(), QString::fromUtf8(writingText(QStringLiteral("old"), 20)));
    };
    s.write = [] {
        startApp();
        // With 60000 inserts against the 20 of the old text, the save writes enough bytes for a
        // kill to fall in the middle of it.
        MyWritingsService::write(writingPath(), QString::fromUtf8(writingText(QStringLiteral("새 글"), 60000)));
        reportStep(QStringLiteral("saved"));
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("main"));
        expectMarker();
        const QByteArray now = readAll(writingPath());
        const QByteArray fresh = writingText(QStringLiteral("새 글"), 60000);
        if (o.completed || o.reported(QStringLiteral("saved"))) EXPECT_EQ(now, fresh);
        else EXPECT_TRUE(now == fresh || now == writingText(QStringLiteral("old"), 20)) << "a part of a writing was left";
        // Hidden entries are included, so a temporary file under a dot name shows up as an extra
        // name and fails the comparison.
        const QStringList names = QDir(MyWritingsService::root()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(names, QStringList{QStringLiteral("Essay.qdelta")});
    };
    run(s);
}

// --- a revision rules pack import ------------------------------------------------------------

// Two imports under the same file name: a copy is whole or absent, and a second import replaces
// the first one whole.
TEST(KilledWrite, RulesPackImport) {
    const auto source = [](const QString& version) { return home() + QStringLiteral("/offered_") + version + QStringLiteral(".json"); };
    // Both packs get the same version, and with it the same name for the installed copy, but a
    // different author. That difference in the bytes lets verify tell which import a copy came
    // from.
    const auto packBytes = [](const QString& version, const QString& author) {
        nlohmann::ordered_json pack = revisionRules().builtIn()->data();
        pack["version"] = JsonText::str(version);
        pack["author"] = nlohmann::ordered_json{{"id", "kill"}, {"name", JsonText::str(author)}};
        return JsonText::dump(pack).toUtf8();
    };
    Scenario s;
    s.name = QStringLiteral("rules-import");
    s.prepare = [source, packBytes] {
        startApp();
        revisionRules().load();
        for (const auto& [name, author] : {std::pair{"first", "one"}, std::pair{"second", "two"}}) {
            QFile f(source(QString::fromLatin1(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(packBytes(QStringLiteral("99991111"), QString::fromLatin1(author)));
        }
        Preferences::instance().setString(QStringLiteral("killMarker"), QStringLiteral("kept"));
    };
    s.write = [source] {
        startApp();
        for (const char* name : {"first", "second"}) {
            // A failed import gives a value instead of nullopt, which ends write before the step
            // is reported.
            ASSERT_EQ(revisionRules().importFile(source(QString::fromLatin1(name))), std::nullopt);
            reportStep(QString::fromLatin1(name));
        }
    };
    s.verify = [source](const Outcome& o) {
        startApp();
        EXPECT_EQ(Preferences::instance().getString(QStringLiteral("killMarker")), QStringLiteral("kept"));
        const QString copy = revisionRules()._dir() + QStringLiteral("/QRV_Revision_Rules_99991111.json");
        // A missing copy and one that can't be opened both come back empty, and verify takes empty
        // as no import yet.
        const auto bytesOf = [](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray held = bytesOf(copy);
        // Once the first import is reported, the second may replace the copy but not leave a gap,
        // so an empty result is a failure from then on.
        if (o.reported(QStringLiteral("first"))) {
            EXPECT_FALSE(held.isEmpty()) << "a finished import stays";
        }
        if (!held.isEmpty()) {
            EXPECT_TRUE(held == bytesOf(source(QStringLiteral("first"))) || held == bytesOf(source(QStringLiteral("second"))))
                << "the copy is one whole source";
        }
        if (o.completed) {
            EXPECT_EQ(held, bytesOf(source(QStringLiteral("second"))));
        }
        // The bytes on disk aren't the whole check: the rules in use must follow them. With a copy
        // held, load() has to end up with version 99991111, and without one with the built-in
        // version.
        revisionRules().load();
        ASSERT_TRUE(revisionRules().rules().has_value());
        EXPECT_EQ(revisionRules().rules()->version(), held.isEmpty() ? revisionRules().builtIn()->version() : QStringLiteral("99991111"));
    };
    run(s);
}

// --- the PDF layout map's saves ---------------------------------------------------------------

// Each step writes one more translation into the map and saves it whole; a torn save must leave
// the last whole map, with everything it held, and never a map that is rebuilt over it.
TEST(KilledWrite, PdfLayoutMapSave) {
    Scenario s;
    s.name = QStringLiteral("pdf layout map");
    const auto pdf = [] { return home() + QStringLiteral("/guide.pdf"); };
    s.prepare = [pdf] {
        startApp();
        using namespace zelvora::layouttest;
        QList<LayoutPage> pages;
        for (int i = 0; i < 4; ++i) {
            LayoutPage p;
            p.texts << FixtureText{72, 100, 12, QStringLiteral("Page %1 text").arg(i + 1)};
            pages << p;
        }
        ASSERT_TRUE(writeFixturePdf(pdf(), pages));
        QObject context;
        // The first call finds no map and builds one. killMarker is then added by hand and written
        // to the map's path. A rebuild from the PDF would not produce that key, so it shows later
        // whether the same map is still in use.
        const PdfLayoutMapLoad load = awaitTask(pdfLayoutMapService().loadOrBuild(pdf(), &context, {}), 60000);
        ASSERT_TRUE(load.built);
        (*load.map)["killMarker"] = "kept";
        ASSERT_TRUE(PdfLayoutMapService::writeFile(PdfLayoutMapService::mapPathFor(pdf()),
                                                   PdfLayoutMapService::serialise(*load.map)));
    };
    s.write = [pdf] {
        startApp();
        QObject context;
        const PdfLayoutMapLoad load = awaitTask(pdfLayoutMapService().loadOrBuild(pdf(), &context, {}), 60000);
        // A map built anew here would lack killMarker, and the steps would go into a map that
        // verify has to reject.
        ASSERT_FALSE(load.built);
        for (int i = 1; i <= 4; ++i) {
            // Step i goes to the first block of pages[i - 1], so it doesn't overwrite an earlier
            // translation, and the map itself shows which steps it holds.
            auto& block = (*load.map)["pages"][i - 1]["blocks"][0];
            block["tr"] = QStringLiteral("step %1").arg(i).toStdString();
            block["trLang"] = "ko";
            pdfLayoutMapService().save(pdf(), *load.map);
            // The return of save() doesn't yet mean that the file is written. Waiting for
            // settled() before reportStep() is what lets verify demand each reported step from the
            // map on disk.
            awaitTask(pdfLayoutMapService().settled(), 60000);
            reportStep(QString::number(i));
        }
    };
    s.verify = [pdf](const Outcome& o) {
        startApp();
        QObject context;
        const PdfLayoutMapLoad load = awaitTask(pdfLayoutMapService().loadOrBuild(pdf(), &context, {}), 60000);
        EXPECT_FALSE(load.built) << "a whole map is never rebuilt";
        EXPECT_FALSE(QFileInfo::exists(PdfLayoutMapService::mapPathFor(pdf()) + QStringLiteral(".bad")));
        const PdfLayoutJson& map = *load.map;
        EXPECT_EQ(map.value("killMarker", ""), "kept");
        int done = 0;
        for (int i = 1; i <= 4; ++i)
            if (o.reported(QString::number(i))) done = i;
        // value() gives an empty string for a block without tr, so an unsaved step doesn't match,
        // and the loop keeps the highest match. As each save holds the whole map, the later loop
        // asks for the earlier steps too: with 3 stored, pages 0 to 2 must have tr.
        int stored = 0;
        for (int i = 1; i <= 4; ++i)
            if (map["pages"][i - 1]["blocks"][0].value("tr", "") == QStringLiteral("step %1").arg(i).toStdString()) stored = i;
        EXPECT_GE(stored, done);
        EXPECT_LE(stored, done + 1);
        for (int i = 1; i <= stored; ++i)
            EXPECT_TRUE(map["pages"][i - 1]["blocks"][0].contains("tr")) << "step " << i << " of " << stored;
        if (o.completed) {
            EXPECT_EQ(stored, 4);
        }
    };
    run(s);
}

// --- an agenda document's saves and its trip through the trash ---------------------------------

namespace {
// Version 2 gives [{"insert":"v2\n"}], so the body alone tells which save it came from.
QString agendaBody(int version) {
    return QStringLiteral("[{\"insert\":\"v%1\\n\"}]").arg(version);
}
} // namespace

// A document is saved three times, moved to the trash and restored: a kill anywhere leaves it in
// exactly one of the two tables, with a saved version no older than the last one reported.
TEST(KilledWrite, AgendaDocumentSaveAndTrash) {
    Scenario s;
    s.name = QStringLiteral("agenda");
    s.prepare = [] {
        makeWorkspaceWithMarker(QStringLiteral("main"));
        AgendaDoc doc = AgendaDoc::make(QStringLiteral("memo"), QStringLiteral("Memo_Kill"), QStringLiteral("ag-kill"));
        // Version 0 is stored before write starts, so a kill ahead of the first save still leaves
        // a known body.
        doc.deltaKo = agendaBody(0);
        AgendaDocRepository::instance().upsert(doc);
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("main"));
        auto& repo = AgendaDocRepository::instance();
        AgendaDoc doc = repo.byKind(QStringLiteral("memo")).value(0);
        for (int i = 1; i <= 3; ++i) {
            // The copy keeps its id, so upsert() replaces the row instead of adding a second
            // document, which verify would reject.
            doc = doc.copyWith(std::nullopt, agendaBody(i));
            repo.upsert(doc);
            reportStep(QStringLiteral("saved%1").arg(i));
        }
        // remove() moves the document to the trash table rather than deleting it, and restore()
        // finds it there by the same id.
        repo.remove(doc.id);
        reportStep(QStringLiteral("trashed"));
        repo.restore(doc.id);
        reportStep(QStringLiteral("restored"));
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("main"));
        expectMarker();
        auto& repo = AgendaDocRepository::instance();
        const QList<AgendaDoc> live = repo.byKind(QStringLiteral("memo"));
        const QList<AgendaDoc> trash = repo.trashByKind(QStringLiteral("memo"));
        ASSERT_EQ(live.size() + trash.size(), 1) << "the document sits in exactly one table";
        // The ASSERT above stops on zero documents, so if live is empty, trash has an element 0.
        const AgendaDoc doc = live.isEmpty() ? trash[0] : live[0];
        EXPECT_EQ(doc.id, QStringLiteral("ag-kill"));
        int done = 0;
        for (int i = 1; i <= 3; ++i)
            if (o.reported(QStringLiteral("saved%1").arg(i))) done = i;
        const QString body = doc.deltaKo;
        bool known = false;
        // Accepts the last reported version or the next one: after saved2 that is v2 or v3, after
        // saved3 just v3, as min() ends the range at the last version written.
        for (int v = done; v <= std::min(3, done + 1); ++v) known = known || body == agendaBody(v);
        EXPECT_TRUE(known) << body.toStdString() << " after step " << done;
        // Without this report the table isn't pinned: even after "trashed" the document may be
        // live again, if restore() finished just before the kill.
        if (o.completed || o.reported(QStringLiteral("restored"))) {
            EXPECT_EQ(live.size(), 1);
            EXPECT_EQ(body, agendaBody(3));
        }
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
