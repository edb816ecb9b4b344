/*
 * Runs the reconcile pass with the real package service as importer, on a workspace created on
 * disk. Packages are made by exporting a local book and then erasing its traces, so that a later
 * kqz_books row can bring it back as if from another device. One test mixes damaged and misleading
 * packages with a good one and checks that the local data survives. The other follows a shared
 * folder with a book and a file from their rows up to the library browser on screen.
 */
#include "support/animations_settled.h"
#include "support/qstring_print.h"
#include "sync/bridge/kqz_service_callbacks.h"
#include "models/app_database.h"
#include "platform/preferences.h"
#include "repositories/library_tree_repository.h"
#include "services/packages/book_package_service.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/workspace/database_workspace_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/await_task.h"
#include "support/temp_home.h"
#include "ui/library/book_browser.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// A real workspace and the real package service as the pass's importer.
class ReconcilePackages : public ::testing::Test {
  protected:
    // The order matters. Preferences are replaced in memory before the settings load from them,
    // and the workspace must be open before database() is used to install the bridge and set the
    // identity.
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        appSettings().load();
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        // A random folder name gives each test its own workspace and package folders, although the
        // temporary home is shared.
        base = QDir(TempHome::current()->path()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
        QDir().mkpath(base + QStringLiteral("/ws"));
        auto& ws = DatabaseWorkspaceService::instance();
        ws.initialize();
        ws.openWorkspace(ws.createWorkspace(QStringLiteral("main"), base + QStringLiteral("/ws"), false).id());
        KqzBridge::install(database());
        KqzBridge::setIdentity(database(), QStringLiteral("ann"), QStringLiteral("Ann"), QStringLiteral("devB"));
        options.pkgDir = base + QStringLiteral("/docs/KqzPackages");
        options.filesDir = base + QStringLiteral("/docs/KqzFiles");
        // A zero gap keeps the pass from waiting between imports.
        options.importGap = std::chrono::milliseconds(0);
        // Inflating the bomb up to its cap takes seconds on a busy machine; the budget is tested elsewhere.
        options.importBudget = std::chrono::minutes(10);
        QDir().mkpath(options.pkgDir);
        QDir().mkpath(options.filesDir);
    }
    Database& sql() { return database().sql(); }

    // The importer and the note callbacks are kept in local variables, so they live until the
    // awaited pass has finished. The tree repository is reloaded before returning, so that
    // whatever reads it next sees the nodes and links the pass has written.
    int reconcile() {
        const KqzBridge::PackageImporter importer = packageServiceImporter();
        const KqzBridge::NoteReader noteOf = extrasNoteReader();
        const KqzBridge::NoteWriter setNote = extrasNoteWriter();
        const int n = awaitTask(KqzBridge::reconcile(sessionDatabase(), noteOf, importer, setNote, options), 60000);
        LibraryTreeRepository::instance().reload();
        return n;
    }
    // Creates a book with two paragraphs and a link into the given tree node. The link's id is
    // built from the English title, so a title can be used again only after its earlier link is
    // gone.
    qint64 addBook(const QString& en, const QString& folder) {
        const qint64 id = sql().insert(
            QStringLiteral("INSERT INTO books (code, title_ko, title_en, order_index) VALUES (?, ?, ?, 0)"),
            {QStringLiteral("code-") + en, en + QStringLiteral(" ko"), en});
        for (int p = 0; p < 2; ++p)
            sql().exec(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_ko, body_en, order_index) VALUES (?, ?, ?, ?, ?)"),
                       {id, QString::number(p + 1), QStringLiteral("본문"), QStringLiteral("body"), p});
        sql().exec(QStringLiteral("INSERT INTO library_book_links (id, node_id, book_id, order_index) VALUES (?, ?, ?, 0)"),
                   {QStringLiteral("l") + en, folder, id});
        return id;
    }
    // A real package of a book made here, then the book removed again: as if it came from elsewhere.
    QString packageFromElsewhere(const QString& en, const QString& uid) {
        const qint64 id = addBook(en, QStringLiteral("library-inbox"));
        // The uid is fixed before the export so that the package is written for a book already
        // known by it. The later kqz_books row must use the same uid to be recognised as this
        // book.
        KqzBridge::ensureUid(database(), QStringLiteral("book"), QString::number(id), uid);
        const QString exported = BookPackageService::exportBookBlocking(database(), id, base);
        // The file is named after the uid and moved into the package folder. QFile::rename does
        // not overwrite, so a uid can serve for one package per test.
        const QString pkg = options.pkgDir + u'/' + uid + QStringLiteral(".qrvpkg");
        EXPECT_TRUE(QFile::rename(exported, pkg));
        sql().exec(QStringLiteral("DELETE FROM books WHERE id = ?"), {id});
        sql().exec(QStringLiteral("DELETE FROM library_book_links WHERE book_id = ?"), {id});
        // This clears the book and paragraph ids of all books, not just the exported one. Call the
        // helper before creating local books whose uids a test relies on, as the test below does
        // with "Good" before "Mine".
        sql().exec(QStringLiteral("DELETE FROM kqz_ids WHERE kind IN ('book', 'para')"));
        return pkg;
    }
    // Enters the row that announces a package to the pass. A second call with the same uid
    // replaces the first, and the fixed time keeps the runs alike.
    void bookRow(const QString& uid, const QString& folderUid, const QString& en, const QString& pkg) {
        sql().exec(QStringLiteral("INSERT OR REPLACE INTO kqz_books (uid, folder_uid, title_ko, title_en, pkg, deleted, "
                                  "updated_at) VALUES (?, ?, ?, ?, ?, 0, '2026-01-01T00:00:00Z')"),
                   {uid, folderUid, en + QStringLiteral(" ko"), en, pkg});
    }
    qint64 books() { return sql().scalar(QStringLiteral("SELECT COUNT(*) FROM books")).toLongLong(); }

    QString base;
    KqzBridge::ReconcileOptions options;
};

// Four packages arrive: plain text, an oversized manifest, one holding a different book than its
// row claims, and a good one. The pass must import the last and leave the existing book, its uid
// and its texts untouched.
TEST_F(ReconcilePackages, BadPackagesFailAloneAndTheRestArrives) {
    const QString good = packageFromElsewhere(QStringLiteral("Good"), QStringLiteral("bgood"));
    const qint64 mine = addBook(QStringLiteral("Mine"), QStringLiteral("library-inbox"));
    // The local book gets its uid before the export, so the package carries that uid while its row
    // will say "bother". Importing it blindly would touch or duplicate a book that is already
    // here.
    const QString mineUid = KqzBridge::ensureBookIds(database(), mine);
    const QString otherBlock = options.pkgDir + QStringLiteral("/bother.qrvpkg");
    ASSERT_TRUE(QFile::rename(BookPackageService::exportBookBlocking(database(), mine, base), otherBlock));
    {
        QFile f(options.pkgDir + QStringLiteral("/btext.qrvpkg"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not a package");
    }
    // A manifest that inflates beyond what a package may hold.
    QProcess py;
    // The script writes 300 chunks of 1 MiB of spaces, about 300 MiB in all. Spaces deflate to
    // very little, so the file is small on disk and the excess shows only while it is being
    // unpacked.
    py.start(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    with z.open("book_package.json", "w", force_zip64=True) as f:
        chunk = b" " * (1 << 20)
        for _ in range(300):
            f.write(chunk)
)"), options.pkgDir + QStringLiteral("/bbomb.qrvpkg")});
    ASSERT_TRUE(py.waitForFinished(120000));
    ASSERT_EQ(py.exitCode(), 0);
    // Texts and title are joined into one value, so a single comparison after the pass reveals any
    // change to the local book.
    const QByteArray mineBefore = sql().scalar(QStringLiteral("SELECT group_concat(body_ko || title_en) FROM paragraphs p "
                                                              "JOIN books b ON b.id = p.book_id WHERE b.id = ?"), {mine}).toByteArray();

    bookRow(QStringLiteral("btext"), QStringLiteral("~"), QStringLiteral("Text"), options.pkgDir + QStringLiteral("/btext.qrvpkg"));
    bookRow(QStringLiteral("bbomb"), QStringLiteral("~"), QStringLiteral("Bomb"), options.pkgDir + QStringLiteral("/bbomb.qrvpkg"));
    bookRow(QStringLiteral("bother"), QStringLiteral("~"), QStringLiteral("Other"), otherBlock);
    bookRow(QStringLiteral("bgood"), QStringLiteral("~"), QStringLiteral("Good"), good);
    const qint64 before = books();
    EXPECT_EQ(reconcile(), 1);
    EXPECT_EQ(books(), before + 1) << "only the good package became a book";
    EXPECT_TRUE(KqzBridge::localOf(database(), QStringLiteral("book"), QStringLiteral("bgood")));
    EXPECT_EQ(KqzBridge::uidOf(database(), QStringLiteral("book"), mine), mineUid) << "the other local book keeps its uid";
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT group_concat(body_ko || title_en) FROM paragraphs p JOIN books b ON "
                                          "b.id = p.book_id WHERE b.id = ?"), {mine}).toByteArray(),
              mineBefore);
    // Both unreadable packages are deleted from disk and leave no mapping behind. The mislabelled
    // one is not in this list; it is recognised by its diagnostic below.
    for (const char* uid : {"btext", "bbomb"}) {
        EXPECT_FALSE(QFile::exists(options.pkgDir + u'/' + QString::fromLatin1(uid) + QStringLiteral(".qrvpkg"))) << uid;
        EXPECT_FALSE(KqzBridge::localOf(database(), QStringLiteral("book"), QString::fromLatin1(uid))) << uid;
    }
    EXPECT_TRUE(KqzBridge::_diagPrinted(QStringLiteral("import bother gave no id")));
    const qint64 after = books();
    // A failed import must not be repeated on the next pass, or a bad package would cost its time
    // again and again.
    EXPECT_EQ(reconcile(), 0) << "nothing is tried again";
    EXPECT_EQ(books(), after);
    QProcess check;
    // The sqlite3 tool checks the file from outside the application. integrity_check prints "ok"
    // when it finds nothing, and foreign_key_check prints a row per violation, so the output is
    // exactly "ok" only if both pass.
    check.start(QStringLiteral("sqlite3"), {database().path(), QStringLiteral("PRAGMA integrity_check; PRAGMA foreign_key_check;")});
    ASSERT_TRUE(check.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(check.readAllStandardOutput()).trimmed(), QStringLiteral("ok"));
}

TEST_F(ReconcilePackages, TheLibraryBrowserShowsWhatAPassBrought) {
    const QString pkg = packageFromElsewhere(QStringLiteral("Psalms of the Way"), QStringLiteral("bpsalms"));
    sql().exec(QStringLiteral("INSERT INTO kqz_folders (uid, parent_uid, root_uid, title_ko, title_en, ord, deleted, "
                              "updated_at) VALUES ('fshared', '', 'fshared', '함께 읽기', 'Read together', 0, 0, 'x')"));
    bookRow(QStringLiteral("bpsalms"), QStringLiteral("fshared"), QStringLiteral("Psalms of the Way"), pkg);
    {
        QFile f(options.filesDir + QStringLiteral("/xnotes.pdf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The content is 9 + 6 = 15 bytes, the size given in the kqz_files row below. The
        // enclosing block closes the file, so the bytes are on disk before the pass looks at it.
        f.write("%PDF-1.4\n%%EOF\n");
    }
    sql().exec(QStringLiteral("INSERT INTO kqz_files (uid, folder_uid, name, bytes, file, deleted, updated_at) VALUES "
                              "('xnotes', 'fshared', 'Study notes.pdf', 15, ?, 0, 'x')"),
               {options.filesDir + QStringLiteral("/xnotes.pdf")});
    // The folder, the book and the file make three changes. The link checked next proves that the
    // book landed inside the new folder and not beside it.
    EXPECT_EQ(reconcile(), 3);
    ASSERT_TRUE(sql().queryOne(QStringLiteral("SELECT 1 FROM library_book_links WHERE node_id = 'kqz-fshared'")));

    // The navigation stack is static and outlives a single browser, so it is emptied to keep
    // earlier visits from deciding where this one starts.
    BookBrowser::stack().clear();
    auto* browser = new BookBrowser(BookBrowserOps{});
    browser->resize(700, 760);
    browser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(browser));
    browser->goFolder(QStringLiteral("kqz-fshared"));
    // Opening a folder may take several turns of the event loop, so the test waits for the id to
    // change. The picture is taken after the animations have settled, otherwise it could catch a
    // half-drawn state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser->curId() == QStringLiteral("kqz-fshared"); }, 15000));
    ASSERT_TRUE(waitAnimationsSettled(browser));
    QDir().mkpath(screenshotFolder());
    EXPECT_TRUE(browser->grab().save(screenshotFolder() + QStringLiteral("/kqz_reconcile_library.png")));
    delete browser;
}

} // namespace
} // namespace zelvora::test
