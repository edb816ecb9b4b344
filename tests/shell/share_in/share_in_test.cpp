/*
 * Drives files through the share-in service and the home page's import calls, then checks where
 * they end up: as books linked into a library folder, as copies in the documents folders, or as
 * databases attached to the hub. Most cases write their input under the fixture's base folder,
 * start a task through Probe, wait for it, and read the result from the repositories, the disk and
 * the message bars. The services are process-wide singletons, so cases rely on the fixture's reset
 * between them. Whether the workspace is ready decides if shared files are taken or queued, so
 * cases that share files set that state first.
 */
#include "shell/share_in/share_in_fixture.h"

#include "services/workspace/index_db.h"
#include "services/workspace/paragraph_extras_service.h"
#include "services/research/hub/research_db_hub.h"
#include "services/shell/share_in_ask.h"
#include "services/shell/share_in_service.h"
#include "support/await_task.h"
#include "support/fake_openers.h"
#include "support/sqlite_file.h"
#include "ui/docs/docs_folder_screen.h"
#include "ui/common/sheets/modal_overlay.h"

#include <QAbstractButton>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QUrl>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>

namespace zelvora::test {
namespace {

using ShareIn = ShareInFixture;

// Covers the name checks first, then the checks that may open the file. The archives are built so
// that name and content disagree, which shows which of the two decides.
TEST_F(ShareIn, FileKindsComeFromTheNameAndWhereAskedFromTheContent) {
    EXPECT_EQ(Probe::extOf(QStringLiteral("/a/B.TXT")), QStringLiteral(".txt"));
    EXPECT_EQ(Probe::extOf(QStringLiteral("/a/noext")), QString());
    EXPECT_TRUE(Probe::isPkgExt(QStringLiteral("x.XRPKG")));
    EXPECT_FALSE(Probe::isPkgExt(QStringLiteral("x.zip")));
    EXPECT_TRUE(Probe::isPkgOrZip(QStringLiteral("x.Zip")));

    const QString boxInFolder = file(QStringLiteral("sub.dat"));
    writeZip(boxInFolder, {{QStringLiteral("deep/wqm_box.json"), "{}"}});
    // Has the box manifest at its top level, yet is expected to be no box: the picture extension
    // rules it out whatever the content.
    const QString boxAsPicture = file(QStringLiteral("box.jpg"));
    writeZip(boxAsPicture, {{QStringLiteral("wqm_box.json"), "{}"}});
    const QString zipOfTexts = file(QStringLiteral("texts.zip"));
    writeZip(zipOfTexts, {{QStringLiteral("a.txt"), "a"}});
    const QString nested = file(QStringLiteral("bundle.zip"));
    // The inner entry is no real package. Its name alone, in upper case and inside a folder, has
    // to mark the outer ZIP as a book package.
    writeZip(nested, {{QStringLiteral("folder/inner.QRVPKG"), "x"}});
    const QString manifestDeep = file(QStringLiteral("deep.zip"));
    // The manifest is to be found below a folder and in any letter case.
    writeZip(manifestDeep, {{QStringLiteral("x/Book_Package.json"), "{}"}});
    const QString text = write(QStringLiteral("plain.dat"), "not an archive");

    // Paths that do not exist are listed on purpose: one with a box extension still counts as a
    // box, while one with a neutral extension has no content to look at and does not.
    const std::pair<QString, bool> boxes[] = {
        {file(QStringLiteral("missing.qrvcpkg")), true}, // the extension alone decides
        {boxInFolder, true},
        {boxAsPicture, false},
        {zipOfTexts, false},
        {text, false},
        {file(QStringLiteral("missing.dat")), false},
    };
    for (const auto& [path, expected] : boxes) EXPECT_EQ(Probe::isBoxFile(path), expected) << path.toStdString();
    const std::pair<QString, bool> packages[] = {
        {nested, true}, {manifestDeep, true}, {zipOfTexts, false}, {text, false}, {file(QStringLiteral("gone.zip")), false}};
    for (const auto& [path, expected] : packages)
        EXPECT_EQ(Probe::isBookPackage(path), expected) << path.toStdString();
}

// Shares a package and a database in one call while the workspace is held back, and expects them
// to part ways: the package stays queued, the database is attached without waiting.
TEST_F(ShareIn, FilesSharedBeforeTheWorkspaceIsReadyWaitButDatabasesAttachAtOnce) {
    showHome();
    // Waits for the page's own seeding before clearing the flag. Cleared earlier, the flag could
    // be set again by the seeding, and the queue would empty before it is checked.
    notReadyYet();
    home->onDocumentsFolder(TempHome::current()->documents());
    const QString pkg = package(QStringLiteral("early.qrvpkg"), QStringLiteral("early"), QStringLiteral("이른"));
    const QString rdb = file(QStringLiteral("shared/extra.qrvr"));
    // The database is closed at once, so its rows are in the file before the service gets the
    // path.
    createSqliteFile(rdb, QStringLiteral("CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT)"),
                     {{QStringLiteral("uuid"), QStringLiteral("u-extra")}, {QStringLiteral("kind"), QStringLiteral("research")}})
        ->close();
    Probe::shared(home, {pkg, rdb});
    // Checked straight after the call: the queue holds the package and not the database.
    EXPECT_EQ(Probe::queued(), QStringList{pkg});
    // Attaching finishes later, so the hub is polled. The book lookup after it shows that the
    // package was not taken along with the database.
    ASSERT_TRUE(QTest::qWaitFor([] { return !ResearchDbHub::instance().openFiles().isEmpty(); }, 60000));
    const RdbFile attached = ResearchDbHub::instance().openFiles().first();
    EXPECT_EQ(attached.uuid(), QStringLiteral("u-extra"));
    EXPECT_TRUE(attached.path.startsWith(*ResearchDbHub::instance().hubFolder())) << "a copy in the hub folder";
    EXPECT_FALSE(bookByCode(QStringLiteral("early")));

    ready(); // takes the queued files
    // Setting the flag empties the queue within the call itself; the import of the files then runs
    // on and is waited for below.
    EXPECT_TRUE(Probe::queued().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([] { return bookByCode(QStringLiteral("early")).has_value(); }, 60000));
    EXPECT_TRUE(linkedIn(LibraryTreeRepository::inboxId, bookByCode(QStringLiteral("early"))->id));
    EXPECT_TRUE(Probe::state(home).scriptureFace);
}

TEST_F(ShareIn, DamagedOrForeignDatabasesAreNotAttached) {
    showHome();
    home->onDocumentsFolder(TempHome::current()->documents());
    // A real SQLite file whose pages were overwritten: it opens, but the check finds the damage.
    auto makeDamaged = [&](const QString& rel, const QString& kind) {
        const QString p = file(rel);
        auto db = createSqliteFile(p, QStringLiteral("CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
                                                     "CREATE TABLE t (x TEXT); CREATE INDEX tx ON t(x);"),
                                   {{QStringLiteral("uuid"), QStringLiteral("u-") + rel}, {QStringLiteral("kind"), kind}});
        // 400 rows of 200 characters make about 80,000 bytes in the table alone, plus the index,
        // so the file reaches well past the stretch overwritten below.
        for (int i = 0; i < 400; ++i) db->exec(QStringLiteral("INSERT INTO t VALUES (?)"), {QString(200, QChar(u'a' + i % 26))});
        // Closed before the raw bytes are read, so that they hold all rows and no open connection
        // writes over the damage later.
        db->close();
        QByteArray bytes = readAll(p);
        // Overwrites bytes 12288 to 15287. The SQLite header and the schema's first page lie
        // before that and stay whole, which is why the file still opens. The size check keeps the
        // loop inside a shorter file.
        for (qsizetype i = 4096 * 3; i < 4096 * 3 + 3000 && i < bytes.size(); ++i) bytes[i] = char(0x5A);
        writeFileBytes(p, bytes);
        return p;
    };
    const QString badResearch = makeDamaged(QStringLiteral("bad.qrvr"), QStringLiteral("research"));
    const QString badIndex = makeDamaged(QStringLiteral("bad.qrvi"), QStringLiteral("index"));
    const QString notSqlite = write(QStringLiteral("text.qrvr"), "hello");
    // All three go in as one batch. The message about the second file, checked below, shows that a
    // failure of the first does not end the run.
    awaitTask(Probe::dbs(home, {badResearch, badIndex, notSqlite}));
    EXPECT_TRUE(ResearchDbHub::instance().openFiles().isEmpty());
    // Index files go to IndexDb and not to the hub, so an empty hub alone would not prove that the
    // damaged index was refused.
    EXPECT_FALSE(IndexDb::instance().isOpen());
    EXPECT_TRUE(anyMessageContains(QStringLiteral("✕ bad.qrvr"))) << messages().join(u'|').toStdString();
    EXPECT_TRUE(anyMessageContains(QStringLiteral("✕ bad.qrvi")));
}

// Follows two shares through the question sheet: a ZIP without a book, then a picture. The buttons
// offered depend on the kind of file, and the choice made decides the folder.
TEST_F(ShareIn, AZipThatIsNoPackageOpensTheSheetAndFallsBackToTheDocumentsFolder) {
    showHome();
    ready();
    const QString zip = file(QStringLiteral("photos.zip"));
    writeZip(zip, {{QStringLiteral("a.txt"), "a"}});
    Probe::shared(home, {zip});
    // The sheet is shown from the event loop, so pending events have to run before it can be
    // found.
    drainEvents();
    QWidget* sheet = root->findChild<QWidget*>(QStringLiteral("shareInSheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(sheet->findChild<QAbstractButton*>(QStringLiteral("shareInToDocs")), nullptr);
    EXPECT_EQ(sheet->findChild<QAbstractButton*>(QStringLiteral("shareInToAlbum")), nullptr);
    EXPECT_EQ(sheet->findChild<QListWidget*>(QStringLiteral("shareInNames"))->item(0)->text(), QStringLiteral("photos.zip"));
    root->grab().toImage().save(screenshotFolder() + QStringLiteral("/share_in_sheet.png"));
    auto* toLibrary = sheet->findChild<QAbstractButton*>(QStringLiteral("shareInToLibrary"));
    ASSERT_NE(toLibrary, nullptr);
    // Counted before the click, so the check after it shows that the fallback copied the file and
    // added no book.
    const qint64 before = books();
    toLibrary->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(docs(QStringLiteral("Documents/photos.zip"))); }, 60000));
    EXPECT_EQ(books(), before);

    // A picture offers the album and not the library.
    Probe::shared(home, {write(QStringLiteral("p.jpg"), "jpeg")});
    drainEvents();
    QWidget* second = nullptr;
    // The first sheet may still be among the page's children after its click, so the second one is
    // picked by being visible and not by name alone.
    for (QWidget* w : root->findChildren<QWidget*>(QStringLiteral("shareInSheet")))
        if (w->isVisible()) second = w;
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->findChild<QAbstractButton*>(QStringLiteral("shareInToAlbum")), nullptr);
    EXPECT_EQ(second->findChild<QAbstractButton*>(QStringLiteral("shareInToLibrary")), nullptr);
    second->findChild<QAbstractButton*>(QStringLiteral("shareInToAlbum"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(docs(QStringLiteral("PhotoAlbums/p.jpg"))); }, 60000));
}

// Existing files must keep their content, and each incoming file takes the next free number. Two
// sources share the name a.txt, so a name taken earlier in the same batch has to count as well:
// they become a_1.txt and a_2.txt.
TEST_F(ShareIn, CopiesTakeFreeNamesBesideWhatIsThere) {
    showHome();
    writeFileBytes(docs(QStringLiteral("Documents/a.txt")), "old");
    // A name that starts with its sole dot has no stem to number, so the number is expected at the
    // end: .env_1 and not _1.env.
    writeFileBytes(docs(QStringLiteral("Documents/.env")), "old");
    const QString a1 = write(QStringLiteral("one/a.txt"), "1");
    const QString a2 = write(QStringLiteral("two/a.txt"), "2");
    const QString env = write(QStringLiteral("three/.env"), "e");
    const QString elsewhere = file(QStringLiteral("elsewhere/b.txt"));
    // The folder behind the link has to exist. Without it a write through the link would fail by
    // itself, and the check that nothing was written there would prove nothing.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(elsewhere).absolutePath()));
    // QFileInfo::exists() follows links and reports false for a dangling one, so a name check
    // built on it alone would take b.txt for free. The link has to count as taken, which gives
    // b_1.txt.
    ASSERT_TRUE(QFile::link(elsewhere, docs(QStringLiteral("Documents/b.txt"))));
    const QString b = write(QStringLiteral("four/b.txt"), "b");
    awaitTask(Probe::copyTo(home, {a1, a2, env, b}, QStringLiteral("Documents")));
    EXPECT_FALSE(QFileInfo::exists(elsewhere)) << "a dangling link in the folder is not written through";
    EXPECT_EQ(readAll(docs(QStringLiteral("Documents/b_1.txt"))), QByteArray("b"));
    EXPECT_EQ(readAll(docs(QStringLiteral("Documents/a.txt"))), QByteArray("old"));
    EXPECT_EQ(readAll(docs(QStringLiteral("Documents/a_1.txt"))), QByteArray("1"));
    EXPECT_EQ(readAll(docs(QStringLiteral("Documents/a_2.txt"))), QByteArray("2"));
    EXPECT_EQ(readAll(docs(QStringLiteral("Documents/.env_1"))), QByteArray("e"));
    EXPECT_TRUE(anyMessageContains(QStringLiteral("label")));
}

// Runs the same import twice, with a source that exists and with one that is gone, because the
// book and its copied file must come about together or not at all.
TEST_F(ShareIn, ADocumentBecomesAnAttachmentBookOnlyWhenItsCopyExists) {
    showHome();
    const QString doc = write(QStringLiteral("in/Report.txt"), "report body");
    awaitTask(Probe::toLibrary(home, {doc}), 10000);
    const std::optional<Book> book = bookByTitle(QStringLiteral("Report"));
    ASSERT_TRUE(book);
    EXPECT_TRUE(book->code.startsWith(QStringLiteral("file_")));
    EXPECT_EQ(book->collection, QStringLiteral("user-tree"));
    ASSERT_TRUE(book->pdfPath);
    // The copy is named after the book's id and keeps the source's extension: a book with id 7
    // would have pdfs/book_7.txt.
    EXPECT_EQ(*book->pdfPath, wsFolder() + QStringLiteral("/pdfs/book_%1.txt").arg(book->id));
    EXPECT_EQ(readAll(*book->pdfPath), QByteArray("report body"));
    EXPECT_TRUE(linkedIn(LibraryTreeRepository::inboxId, book->id));

    // The copy fails (the source is gone): no book, no stray file.
    const qint64 before = books();
    // Hidden files are listed too, so a partial copy left under a dotted name would also show up
    // as a difference.
    const QStringList pdfsBefore = QDir(wsFolder() + QStringLiteral("/pdfs")).entryList(QDir::Files | QDir::Hidden);
    awaitTask(Probe::toLibrary(home, {file(QStringLiteral("in/vanished.pdf"))}), 10000);
    EXPECT_EQ(books(), before);
    EXPECT_EQ(QDir(wsFolder() + QStringLiteral("/pdfs")).entryList(QDir::Files | QDir::Hidden), pdfsBefore);
    // The error text is inserted into the message, so just the first 8 characters are compared and
    // the wording of the error does not matter.
    EXPECT_TRUE(anyMessageContains(L10nService::instance().t(QStringLiteral("pkgImportFail"), {{QStringLiteral("error"), QString()}}).left(8)));
}

// Imports two boxes in turn: one with bookmarks alone, which leads to the library, and one with
// pictures alone, which leads to the photo album.
TEST_F(ShareIn, BoxesOpenTheScreenThatReceivedTheMostTellingItems) {
    const qint64 book = addBook(QStringLiteral("gospel"), QStringLiteral("Gospel"), QStringLiteral("복음"));
    const qint64 para = addPara(book, std::nullopt, QStringLiteral("7"), QStringLiteral("Seven"), 0);
    showHome();
    goScripture();
    const QString marks = file(QStringLiteral("marks.qrvcpkg"));
    // The first bookmark matches the paragraph added above by book code and number. The second
    // names a book that does not exist and must not keep the first from being set.
    writeZip(marks, {{QStringLiteral("wqm_box.json"),
                      R"({"sections":{"bookmarks":[{"book":"gospel","num":"7","label":"L"},{"book":"none","num":"1"}]}})"}});
    awaitTask(Probe::toLibrary(home, {marks}), 10000);
    EXPECT_TRUE(ParagraphExtrasService::instance().isBookmarked(para));
    EXPECT_TRUE(Probe::state(home).scriptureFace);
    EXPECT_FALSE(Probe::state(home).openBook);
    EXPECT_EQ(topPlain(), nullptr) << "only bookmarks: back to the library browser";
    EXPECT_TRUE(anyMessageContains(L10nService::instance().tr(QStringLiteral("wqmImportDone")))) << messages().join(u'|').toStdString();

    const QString photos = file(QStringLiteral("photos.qrvmpkg"));
    // The first entry's name climbs out of the target folder, but the file has to land as
    // Documents/a.png: just the last part of the name counts. The second entry has no name and
    // takes b.jpg from its path.
    writeZip(photos, {{QStringLiteral("wqm_box.json"),
                       R"({"sections":{"docs":[{"path":"files/a.png","name":"../../a.png"},{"path":"files/b.jpg"}]}})"},
                      {QStringLiteral("files/a.png"), "png"},
                      {QStringLiteral("files/b.jpg"), "jpg"}});
    awaitTask(Probe::toLibrary(home, {photos}), 10000);
    DocsFolderScreen* album = nullptr;
    // The condition assigns while it tests: the cast gives null until a folder screen is on top,
    // and album keeps the match for the checks below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (album = qobject_cast<DocsFolderScreen*>(nav->top())) != nullptr; }, 60000));
    EXPECT_TRUE(album->config().photoAlbum);
    EXPECT_EQ(readAll(docs(QStringLiteral("Documents/a.png"))), QByteArray("png"));
    EXPECT_EQ(readAll(docs(QStringLiteral("Documents/b.jpg"))), QByteArray("jpg"));
}

// Needs no fixture, as the landing is worked out from the counts and the number of books alone.
TEST(ShareInLanding, TheMostTellingBoxItemsDecideWhereTheHomeScreenGoes) {
    // Keeps the table below to one row per case; the arguments follow the order bm, hl, ct, ev,
    // tk, doc, media, missed.
    auto counts = [](int bm, int hl, int ct, int ev, int tk, int doc, int media, int missed = 0) {
        WqmBoxCounts c;
        c.bm = bm;
        c.hl = hl;
        c.ct = ct;
        c.ev = ev;
        c.tk = tk;
        c.doc = doc;
        c.media = media;
        c.missed = missed;
        return c;
    };
    struct Case {
        WqmBoxCounts boxes;
        int books;
        ShareInLanding expected;
    };
    // The rows fix an order of precedence. Without books, bm or hl wins over the rest. With a book
    // they give way: bm 1, doc 2, media 2 leads to the album. The album needs all docs to be
    // media, so doc 2 with media 1 gives the documents folder. After these come tk, then ct, then
    // ev.
    const Case cases[] = {
        {counts(0, 0, 0, 0, 0, 0, 0), 0, ShareInLanding::none},
        {counts(0, 0, 0, 0, 0, 0, 0, 3), 2, ShareInLanding::none}, // anchors that found nothing bring nothing
        {counts(2, 0, 0, 0, 0, 0, 0), 0, ShareInLanding::library},
        {counts(0, 1, 1, 1, 1, 1, 1), 0, ShareInLanding::library}, // marks come before every other screen
        {counts(2, 0, 0, 0, 0, 0, 0), 1, ShareInLanding::home},    // the books already went to the library
        {counts(1, 0, 0, 0, 0, 2, 2), 1, ShareInLanding::photoAlbum},
        {counts(0, 0, 1, 1, 1, 2, 1), 0, ShareInLanding::docsFolder},
        {counts(0, 0, 1, 1, 1, 0, 0), 0, ShareInLanding::agenda},
        {counts(0, 0, 1, 1, 0, 0, 0), 0, ShareInLanding::contacts},
        {counts(0, 0, 0, 1, 0, 0, 0), 0, ShareInLanding::calendar},
    };
    // Prints the counts and the number of books on a mismatch, since the rows carry no names.
    for (const Case& c : cases)
        EXPECT_EQ(ShareInService::landingFor(c.boxes, c.books), c.expected)
            << c.boxes.text().toStdString() << " books=" << c.books;
}

// No page is shown, so there is nobody to put the question to. The file must then be neither
// copied to a folder nor left in the queue, where it would come up again later.
TEST_F(ShareIn, FilesNobodyIsAskedAboutStayWhereTheyAre) {
    ready();
    const QString picture = write(QStringLiteral("alone/p.jpg"), "jpeg");
    ASSERT_EQ(ShareInAsk::current(), nullptr) << "no page is shown";
    Probe::shared(nullptr, {picture});
    // Lets pending work run first; without this the checks that nothing was copied could pass just
    // because nothing had happened yet.
    drainEvents();
    EXPECT_FALSE(QFileInfo::exists(docs(QStringLiteral("PhotoAlbums/p.jpg"))));
    EXPECT_FALSE(QFileInfo::exists(docs(QStringLiteral("Documents/p.jpg"))));
    EXPECT_TRUE(Probe::queued().isEmpty());
}

TEST_F(ShareIn, ADroppedFolderIsWalkedOnceWithoutHiddenFilesAndLoops) {
    showHome();
    const QString dropped = file(QStringLiteral("drop"));
    // The blank line splits the text into the two paragraphs counted below.
    write(QStringLiteral("drop/notes.txt"), "A sentence.\n\nAnother one.");
    write(QStringLiteral("drop/.hidden.txt"), "secret");
    write(QStringLiteral("drop/sub/picture.jpg"), "jpg");
    writeZip(file(QStringLiteral("drop/sub/book.qrvpkg")), {{QStringLiteral("book_package.json"),
                                                             sampleManifest(QStringLiteral("dropped"), QStringLiteral("떨굼"))}});
    // Links back to the dropped folder itself, so a walk that followed it without noticing would
    // meet the same files again and again.
    ASSERT_TRUE(QFile::link(dropped, file(QStringLiteral("drop/sub/loop"))));
    // The trash is given as the target on purpose; the checks below expect the items under the
    // root.
    awaitTask(Probe::drop(home, {dropped}, LibraryTreeRepository::trashId), 20000);

    auto& tree = LibraryTreeRepository::instance();
    const std::optional<Book> notes = bookByTitle(QStringLiteral("notes"));
    ASSERT_TRUE(notes) << "the text became a book";
    EXPECT_TRUE(linkedIn(LibraryTreeRepository::rootId, notes->id)) << "a drop on the trash goes to the root";
    EXPECT_EQ(ScriptureRepository::instance().getParagraphsByBook(notes->id).size(), 2);
    const std::optional<Book> pkg = bookByCode(QStringLiteral("dropped"));
    ASSERT_TRUE(pkg);
    EXPECT_TRUE(linkedIn(LibraryTreeRepository::rootId, pkg->id));
    QStringList names;
    for (const LibraryFileItem& f : tree.filesOf(LibraryTreeRepository::rootId)) names << f.name;
    // The package and the text became books, so the picture is the one entry left as a library
    // file. The hidden file must show up neither here nor as a book.
    EXPECT_EQ(names, QStringList{QStringLiteral("picture.jpg")});
    EXPECT_FALSE(bookByTitle(QStringLiteral(".hidden")));
    EXPECT_EQ(books(), 2) << "the loop did not bring anything twice";
    // The 3 stands for notes.txt, picture.jpg and book.qrvpkg; the hidden file and the link are
    // not counted.
    EXPECT_TRUE(anyMessageContains(L10nService::instance().t(QStringLiteral("wqmFilesImported"), {{QStringLiteral("n"), QStringLiteral("3")}})));
}

TEST_F(ShareIn, ADocumentKeptAsAFileSaysWhyBesideTheCount) {
    showHome();
    const QString latin1 = file(QStringLiteral("pick/old.txt"));
    {
        QFile f(latin1);
        // mkpath() comes first in the condition, because opening a file for writing does not
        // create its folder. The inner block closes the file before the import reads it.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(latin1).absolutePath()) && f.open(QIODevice::WriteOnly));
        // The byte E9 followed by a space is not valid UTF-8, so the text can't be read as such
        // and the document is kept as a file.
        f.write("Caf\xe9 au lait.\n");
    }
    pickReturns({latin1});
    awaitTask(Probe::importFiles(home, LibraryTreeRepository::inboxId), 10000);
    EXPECT_FALSE(bookByTitle(QStringLiteral("old")));
    const QString count = L10nService::instance().t(QStringLiteral("wqmFilesImported"), {{QStringLiteral("n"), QStringLiteral("1")}});
    // Looks for count, line break and file name as one piece, so two separate messages would not
    // pass.
    EXPECT_TRUE(anyMessageContains(count + QLatin1Char('\n') + QStringLiteral("old.txt")))
        << "the reason follows the count on the next line";
}

// The picker is replaced by a fixed list of paths, so no dialog opens. Unlike a drop, which goes
// from the trash to the root, these imports go to the inbox from either place.
TEST_F(ShareIn, TheBrowserImportsGoToTheInboxFromTheTrashOrTheRoot) {
    showHome();
    pickReturns({write(QStringLiteral("pick/chosen.md"), "# Title\n\nBody text.")});
    awaitTask(Probe::importFiles(home, LibraryTreeRepository::trashId), 10000);
    const std::optional<Book> chosen = bookByTitle(QStringLiteral("chosen"));
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(linkedIn(LibraryTreeRepository::inboxId, chosen->id));

    pickReturns({package(QStringLiteral("pick/p.qrvpkg"), QStringLiteral("picked"), QStringLiteral("골라"))});
    awaitTask(Probe::importBook(home, LibraryTreeRepository::rootId), 10000);
    const std::optional<Book> picked = bookByCode(QStringLiteral("picked"));
    ASSERT_TRUE(picked);
    EXPECT_TRUE(linkedIn(LibraryTreeRepository::inboxId, picked->id));
    // The summary is read from the service after the import, so the message is compared with the
    // result of this very run.
    EXPECT_TRUE(anyMessageContains(BookPackageService::instance().summary()));

    // A chosen package that is none: the failure is shown, nothing is added.
    const qint64 before = books();
    pickReturns({write(QStringLiteral("pick/broken.qrvpkg"), "garbage")});
    awaitTask(Probe::importBook(home, QString()), 10000);
    EXPECT_EQ(books(), before);
    // The progress overlay may be gone or merely hidden after the failure; it must not stay
    // visible over the page.
    EXPECT_FALSE(root->findChild<ModalOverlay*>(QStringLiteral("importProgressOverlay")) &&
                 root->findChild<ModalOverlay*>(QStringLiteral("importProgressOverlay"))->isVisible());
}

TEST_F(ShareIn, TheEnglishWritingsComeInOnceAndPutTheQuestionBack) {
    // The page's own first-run seeding goes first, with the flag set: an import of its own would
    // overlap the test's and put back the other's question.
    showHome();
    ASSERT_TRUE(QTest::qWaitFor([] { return shareInService().workspaceReady(); }, 30000));
    // Clears the flag the page's seeding left behind, so that the call below really imports.
    Preferences::instance().remove(QStringLiteral("pubseed_en_v1"));
    int sentinelCalls = 0;
    // Stands as the current question and counts its calls. The import is expected to put its own
    // question in place for its run and restore this one, so the count must stay 0 until the test
    // asks directly.
    FakeSameBookAsk sentinel([&sentinelCalls](QString, QString) -> QCoro::Task<QString> {
        ++sentinelCalls;
        co_return QStringLiteral("merge");
    });
    awaitTask(Probe::englishWritings(home), 10000);
    const std::optional<Book> book = bookByCode(QStringLiteral("english_writings"));
    ASSERT_TRUE(book);
    EXPECT_TRUE(linkedIn(LibraryTreeRepository::inboxId, book->id));
    EXPECT_TRUE(Preferences::instance().getBool(QStringLiteral("pubseed_en_v1")).value_or(false));
    awaitTask(Probe::englishWritings(home), 10000);
    EXPECT_EQ(books(), 1) << "the flag keeps it from coming twice";

    // Without the flag, the books already here stay: the seed's question answers "cancel".
    Preferences::instance().setBool(QStringLiteral("pubseed_en_v1"), false);
    // Runs with the book already present and the flag off, so the same-book question does come up.
    // Had it reached the sentinel, the count would be 1 here and the answer "merge".
    awaitTask(Probe::englishWritings(home), 10000);
    EXPECT_EQ(books(), 1);
    EXPECT_EQ(sentinelCalls, 0);
    // Asserted before use, since the next step calls through this pointer.
    ASSERT_TRUE(SameBookAsk::current());
    (void)awaitTask(SameBookAsk::current()->ask(QString(), QString()));
    EXPECT_EQ(sentinelCalls, 1) << "the previous question is back";
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

// Uses a browser on its own, without the home page, so what arrives in the callback comes from the
// widget's drop handling alone.
TEST_F(ShareIn, TheLibraryBrowserHandsDroppedLocalFilesOn) {
    QStringList dropped;
    BookBrowserOps ops;
    ops.dropFiles = [&dropped](const QStringList& paths) { dropped = paths; };
    BookBrowser browser(ops);
    browser.resize(300, 300);
    browser.show();
    // Dropping is switched on by the dropFiles callback being set; the browser built without one
    // at the end does not accept drops.
    ASSERT_TRUE(browser.acceptDrops());
    QMimeData mime;
    const QString local = write(QStringLiteral("dropme.txt"), "x");
    // Mixes a local file with a web address: the drag is still accepted, and the address is left
    // out of the list handed on.
    mime.setUrls({QUrl::fromLocalFile(local), QUrl(QStringLiteral("https://example.org/remote.txt"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&browser, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&browser, &drop);
    EXPECT_EQ(dropped, QStringList{local}) << "only local files are handed on";

    QMimeData text;
    text.setText(QStringLiteral("just text"));
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // The flag is cleared before sending, so a true value afterwards could come only from the
    // browser accepting plain text.
    refused.setAccepted(false);
    QApplication::sendEvent(&browser, &refused);
    EXPECT_FALSE(refused.isAccepted());

    BookBrowser noDrops(BookBrowserOps{});
    EXPECT_FALSE(noDrops.acceptDrops());
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

// Imports three files with the same uuid and the versions 2, 1 and 3. They count as editions of
// one database, so a single file stays attached and its version goes from 2 to 2 to 3.
TEST_F(ShareIn, ASharedNewerEditionMergesIntoTheAttachedCopy) {
    auto& hub = ResearchDbHub::instance();
    // No page is shown here to set up the hub, so the test gives it the documents folder itself
    // before the first import.
    hub.init(TempHome::current()->documents());
    auto make = [&](const QString& rel, const QString& version) {
        // Each edition gets a folder of its own, as the file name r.qrvr is the same for all
        // three. The tables are left empty; the editions differ in their version alone.
        const QString p = file(rel);
        createSqliteFile(p,
                         QStringLiteral("CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
                                        "CREATE TABLE rs_event (id TEXT UNIQUE, track TEXT, year TEXT, title TEXT, json TEXT,"
                                        " origin TEXT, edited INTEGER, updated_at TEXT, author TEXT, deleted INTEGER);"
                                        "CREATE TABLE rs_story (id TEXT UNIQUE, title TEXT, year TEXT, json TEXT, origin TEXT,"
                                        " edited INTEGER, updated_at TEXT, author TEXT, deleted INTEGER);"
                                        "CREATE TABLE rs_media (id TEXT UNIQUE, mime TEXT, bytes INTEGER, data BLOB, credit TEXT,"
                                        " license TEXT);"
                                        "CREATE TABLE rs_doc (url TEXT UNIQUE, file TEXT, type TEXT, title TEXT, mime TEXT,"
                                        " bytes INTEGER, data BLOB);"
                                        "CREATE TABLE rs_meta (k TEXT UNIQUE, v TEXT)"),
                         {{QStringLiteral("uuid"), QStringLiteral("u-same")},
                          {QStringLiteral("kind"), QStringLiteral("research")},
                          {QStringLiteral("version"), version}})
            ->close();
        return p;
    };
    const std::optional<RdbFile> first = awaitTask(hub.importFile(make(QStringLiteral("a/r.qrvr"), QStringLiteral("2"))));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->version(), 2);
    // Importing the older edition still returns a file: the one already attached, with its path
    // and version unchanged, and not the file passed in.
    const std::optional<RdbFile> older = awaitTask(hub.importFile(make(QStringLiteral("b/r.qrvr"), QStringLiteral("1"))));
    ASSERT_TRUE(older);
    EXPECT_EQ(older->path, first->path) << "an older copy leaves the attached file alone";
    EXPECT_EQ(older->version(), 2);
    const std::optional<RdbFile> newer = awaitTask(hub.importFile(make(QStringLiteral("c/r.qrvr"), QStringLiteral("3"))));
    ASSERT_TRUE(newer);
    EXPECT_EQ(newer->path, first->path) << "a newer edition is merged into the attached copy";
    EXPECT_EQ(newer->version(), 3);
    // Checks the list of attached paths as well as the open files, since a merge that also
    // attached the new file would show up as a second entry.
    EXPECT_EQ(hub.attached(), QStringList{first->path});
    EXPECT_EQ(hub.openFiles().size(), 1);
    // A path with no file behind it gives an empty result.
    EXPECT_FALSE(awaitTask(hub.importFile(file(QStringLiteral("nowhere.qrvr")))));
}

} // namespace
} // namespace zelvora::test
