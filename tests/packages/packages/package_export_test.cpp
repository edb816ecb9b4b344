/*
 * Checks that a book exported as a package and imported again is the same book, both for the
 * normal export and for the one the sync scan runs on a worker. A typical test builds a small zip
 * with the fixture, imports it, finds the book by its code and compares what the database and the
 * workspace folder then hold. shapeOf writes a book down without row ids, so that two libraries
 * can be compared. The services are singletons that follow the open workspace: after
 * openOtherWorkspace the same calls reach the new library, while the fixture's wsFolder still
 * names the first one.
 */
#include "packages/packages/package_fixture.h"

#include "repositories/scripture_repository.h"
#include "services/library/book_images_service.h"
#include "services/backup/device_backup_zip.h"
#include "util/json_text.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/workspace/paragraph_extras_service.h"
#include "services/sync/sync_service.h"
#include "services/analysis/var_analysis_store.h"
#include "util/state_error.h"

#include <QProcess>
#include <QDirIterator>
#include <QtConcurrent/QtConcurrentRun>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;
using PackageExport = PackageFixture;

// Pictures with a name that tries to climb out of its folder, a variant analysis and a sync
// identity on top of the sample book.
QString richExtra() {
    // The text starts with a comma because it is spliced into the manifest behind other members.
    // Some of it must not survive as written: of the three analyses only the one under "5" turns
    // up after the import, chapter 555 leads to no chapter, and the second picture has "x" where a
    // start number belongs.
    return QStringLiteral(R"(,"varAnalysis":{"5":"분석 기록","6":"dropped","x":"bad"},
 "bookImages":[{"id":"img1","bookId":1,"chapterId":10,"filePath":"pic.png","startParagraph":"1","endParagraph":"2","caption":"그림","addedAtMs":1700000000000,"tint":"blue"},
               {"id":"img2","bookId":1,"chapterId":555,"filePath":"../../../evil.png","startParagraph":"x","endParagraph":"","caption":"밖"}],
 "sync":{"v":1,"book":"b-rich000000001","author":"other","authorName":"Other","paras":{"100":"p-rich000000100"},
         "suggestions":[{"sid":"s1","uid":"p-rich000000100","book_uid":"b-rich000000001","text":"제안","base":"첫째","author":"other","author_name":"Other","created_at":"2025-01-01T00:00:00Z","status":"open","decided_by":"","decided_name":"","decided_at":"","note":""}]})");
}

// The size is given by hand: 18 is the leading byte 0x89 plus the 17 characters after it, without
// the terminating zero.
const QByteArray kPic = QByteArray("\x89PNG picture bytes", 18);
const QByteArray kEvil = "not allowed outside";

// Joined to the workspace folder, the second name would resolve to evil.png beside that folder.
// The manifest names the same picture with a different number of "../" steps, so record and entry
// find each other only once both are cut to their last part.
ZipEntries richEntries() {
    return {{QStringLiteral("bookImages/pic.png"), kPic},
            {QStringLiteral("bookImages/../../evil.png"), kEvil},
            {QStringLiteral("attachment/원본.pdf"), QByteArray("%PDF-1.4 ") + QByteArray(5000, 'z')}};
}

// Gives 0 when no book has the code, so a test can assert an id above 0 before it goes on.
qint64 bookWithCode(const QString& code) {
    return database().sql().scalar(QStringLiteral("SELECT id FROM books WHERE code = ?"), {code}).toLongLong();
}

// Names are compared exactly, with their folders. A missing entry and an empty entry both give
// empty bytes.
QByteArray entryBytes(const QString& zip, const QString& name) {
    for (const ZipFileEntry& e : readZipFileEntries(zip))
        if (e.name == name) return e.bytes;
    return {};
}

// Looks for the manifest at the top of the archive only. Without one the bytes are empty and the
// parse throws, which fails the calling test.
Json manifestOf(const QString& zip) {
    const QByteArray bytes = entryBytes(zip, QStringLiteral("book_package.json"));
    return Json::parse(bytes.constBegin(), bytes.constEnd());
}

// An ordered_json keeps its members in document order, so comparing this list checks the order of
// the keys as well as their names.
QStringList keysOf(const Json& o) {
    QStringList out;
    for (const auto& [k, v] : o.items()) out << QString::fromStdString(k);
    return out;
}

// Lets the external unzip tool read the whole archive and check its checksums, as a second opinion
// beside the project's own reader. The result is 0 for a sound archive, and -1 when the tool can't
// be started or needs more than a minute.
int unzipTest(const QString& zip) {
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip});
    if (!p.waitForFinished(60000)) return -1;
    return p.exitCode();
}

// What a book is, independent of its row ids: comparable across libraries.
struct BookShape {
    QStringList chapters;     // title, then the parent's title
    QStringList paragraphs;   // number, chapter title, bodies, user translation, bookmark
    // English body of the paragraph, field name, old value, new value.
    QStringList histories;
    // English body of the paragraph, then word=meaning.
    QStringList keywords;
    // English body of the paragraph, then the analysis kept for one of its histories.
    QStringList analyses;
    QStringList pictures;     // caption, chapter title, range, bytes
    // The bytes of the file, empty when the book has no attachment path.
    QByteArray attachment;
    QString originCode;
};

// Replaces each row id by something that travels with the book: chapters are named by their Korean
// title, and histories, analyses and keywords by the English body of their paragraph. The
// comparison therefore relies on sample books whose titles and bodies tell their rows apart. It
// reads the open workspace, so the shape of a book has to be taken before switching to another
// one.
BookShape shapeOf(qint64 bookId) {
    BookShape s;
    auto& repo = ScriptureRepository::instance();
    QHash<qint64, QString> chapterTitle;
    const QList<Chapter> chapters = repo.getChapters(bookId);
    // The titles are collected in a pass of their own, so that a chapter listed before its parent
    // still finds the parent's title below.
    for (const Chapter& c : chapters) chapterTitle.insert(c.id, c.titleKo);
    for (const Chapter& c : chapters)
        s.chapters << c.titleKo + QLatin1Char('<') + (c.parentId ? chapterTitle.value(*c.parentId) : QString());
    auto& extras = ParagraphExtrasService::instance();
    QList<Paragraph> paras = repo.getParagraphsByBook(bookId);
    // Puts the paragraphs into reading order, because the lists filled in the loop are compared
    // position by position.
    std::sort(paras.begin(), paras.end(), [](const Paragraph& a, const Paragraph& b) { return a.orderIndex < b.orderIndex; });
    for (const Paragraph& p : paras) {
        // A missing number is written as "-" and a missing chapter as an empty part, so each line
        // has the same six parts and a lost value shows as a difference.
        s.paragraphs << QStringList{p.number.value_or(QStringLiteral("-")), p.chapterId ? chapterTitle.value(*p.chapterId) : QString(),
                                    p.bodyEn, p.bodyKo, extras.userNoteOf(p.id),
                                    extras.isBookmarked(p.id) ? QStringLiteral("bm") : QString()}
                            .join(u'/');
        for (const QVariantMap& h : database().sql().query(
                 QStringLiteral("SELECT id, field_name, old_value, new_value FROM paragraph_histories WHERE paragraph_id = ?"), {p.id})) {
            s.histories << QStringList{p.bodyEn, h.value(QStringLiteral("field_name")).toString(),
                                       h.value(QStringLiteral("old_value")).toString(), h.value(QStringLiteral("new_value")).toString()}
                               .join(u'/');
            // Analyses are stored under the id of the history row, which changes with each import.
            // Looking them up through the new id shows that the import moved them to the new key.
            if (const auto va = varAnalysisRecordOf(h.value(QStringLiteral("id")).toLongLong()))
                s.analyses << p.bodyEn + QLatin1Char('=') + *va;
        }
        for (const QVariantMap& k : database().sql().query(
                 QStringLiteral("SELECT word, meaning FROM key_words WHERE paragraph_id = ?"), {p.id}))
            s.keywords << p.bodyEn + QLatin1Char(':') + k.value(QStringLiteral("word")).toString() + QLatin1Char('=') +
                              k.value(QStringLiteral("meaning")).toString();
    }
    auto& images = BookImagesService::instance();
    images.ensureLoaded();
    // The picture's bytes are part of the text, in hex because they aren't readable characters.
    // The first sample picture begins "그림/하나/1-2/", followed by its bytes.
    for (const BookImage& i : images.imagesOf(bookId))
        s.pictures << QStringList{i.caption, i.chapterId ? chapterTitle.value(*i.chapterId) : QStringLiteral("none"),
                                  i.startParagraph + QLatin1Char('-') + i.endParagraph, QString::fromLatin1(readAll(i.filePath).toHex())}
                          .join(u'/');
    if (const auto book = repo.getBook(bookId); book && book->pdfPath) s.attachment = readAll(*book->pdfPath);
    s.originCode = extras.bookOriginCode(bookId).value_or(QString());
    return s;
}

// Uses EXPECT for each part, so one run reports every part that differs instead of stopping at the
// first.
void expectSameBook(const BookShape& a, const BookShape& b) {
    EXPECT_EQ(a.chapters, b.chapters);
    EXPECT_EQ(a.paragraphs, b.paragraphs);
    EXPECT_EQ(a.histories, b.histories);
    EXPECT_EQ(a.keywords, b.keywords);
    EXPECT_EQ(a.analyses, b.analyses);
    EXPECT_EQ(a.pictures, b.pictures);
    EXPECT_EQ(a.attachment, b.attachment);
    EXPECT_EQ(a.originCode, b.originCode);
}

// Creates and opens a second library. From here on database(), the repositories and the import
// work on it, and the first library stays closed until it is opened again by its id.
QString openOtherWorkspace(const QString& folder) {
    auto& ws = DatabaseWorkspaceService::instance();
    // An ASSERT isn't possible here, because it returns without a value and this function has to
    // return one.
    EXPECT_TRUE(QDir().mkpath(folder));
    const DatabaseWorkspace w = ws.createWorkspace(QStringLiteral("other"), folder, false);
    ws.openWorkspace(w.id());
    // The tree repository holds its nodes in memory; the reload makes it show the folders of the
    // library just opened.
    LibraryTreeRepository::instance().reload();
    return w.id();
}

// Follows one rich book through the whole round: import, export, a check of the archive and its
// manifest, then import into an empty library. The second library is needed because a package
// whose sync id is already present would be merged into the local book instead of making a new
// one.
TEST_F(PackageExport, APackageTravelsToAnotherLibraryWhole) {
    EXPECT_EQ(importAll(package(QStringLiteral("rich.qrvpkg"), sampleManifest(QStringLiteral("sample"), QStringLiteral("표본"), richExtra()),
                                richEntries())),
              1);
    const qint64 id = bookWithCode(QStringLiteral("sample"));
    ASSERT_GT(id, 0);
    const BookShape original = shapeOf(id);
    // Both pictures stayed inside the book's folder; the climbing name was cut to its last part.
    const QString pictures = wsFolder + QStringLiteral("/bookImages/book_") + QString::number(id);
    // Comparing the bytes, not just the names, shows that each picture got its own content after
    // the names were shortened.
    EXPECT_EQ(readAll(pictures + QStringLiteral("/pic.png")), kPic);
    EXPECT_EQ(readAll(pictures + QStringLiteral("/evil.png")), kEvil);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(wsFolder).absolutePath() + QStringLiteral("/evil.png")));
    // Stops the test here if a picture is missing, since the next lines index into the list.
    ASSERT_EQ(original.pictures.size(), 2);
    EXPECT_TRUE(original.pictures[0].startsWith(QStringLiteral("그림/하나/1-2/"))) << original.pictures[0].toStdString();
    // The range is start, "-" and end, so "x" with an empty end gives "x-". The record keeps its
    // odd values and loses only the chapter link.
    EXPECT_TRUE(original.pictures[1].startsWith(QStringLiteral("밖/none/x-/"))) << "a chapter missing from the package";
    // The package had analyses under "5", "6" and "x". The one under "5" ends up at the history of
    // the paragraph "First"; the other two leave no trace in the shape.
    EXPECT_EQ(original.analyses, QStringList{QStringLiteral("First=분석 기록")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kqz_suggestions WHERE sid = 's1'")), 1);

    const QString path = awaitTask(BookPackageService::instance().exportBook(id), 20000);
    // The file name is the Korean title with "_pkg" added, inside the workspace's "exports"
    // folder.
    EXPECT_EQ(path, wsFolder + QStringLiteral("/exports/표본_pkg.qrvpkg"));
    EXPECT_EQ(unzipTest(path), 0);
    QStringList names = zipFileEntryNames(path);
    // The order counts too: the manifest comes first, then the pictures, then the attachment. The
    // climbing name doesn't return in the export; it is now plain "evil.png".
    EXPECT_EQ(names, (QStringList{QStringLiteral("book_package.json"), QStringLiteral("bookImages/pic.png"),
                                  QStringLiteral("bookImages/evil.png"), QStringLiteral("attachment/원본.pdf")}));
    const Json m = manifestOf(path);
    // Fixes both the set of keys and their order, so a member added to the export has to be added
    // here at its place.
    EXPECT_EQ(keysOf(m), (QStringList{"format", "app", "origin", "version", "exportedAt", "book", "customColumns", "chapters",
                                      "paragraphs", "histories", "keywords", "extras", "varAnalysis", "bookImages", "sync"}));
    EXPECT_EQ(keysOf(m["book"]), (QStringList{"code", "titleEn", "titleKo", "collection", "author", "year", "description",
                                              "displaySettings", "orderIndex", "createdAt", "pdfName"}));
    EXPECT_EQ(m["book"]["code"], "sample");
    EXPECT_EQ(m["book"]["pdfName"], "원본.pdf");
    EXPECT_EQ(m["bookImages"][0]["filePath"], "pic.png");
    EXPECT_EQ(m["sync"]["book"], "b-rich000000001");
    EXPECT_EQ(m["sync"]["suggestions"].size(), 1u);

    // A second export beside the first takes the next free name.
    EXPECT_EQ(awaitTask(BookPackageService::instance().exportBook(id), 20000),
              wsFolder + QStringLiteral("/exports/표본_pkg(2).qrvpkg"));

    // The sync scan's exporter writes the same manifest from the table on a worker.
    const QString blocking = BookPackageService::exportBookBlocking(database(), id, file(QStringLiteral("blocking")));
    // The two exports ran at different moments, so the export time is taken out of both before
    // comparing. Comparing the dumped text covers values, nesting and key order at once.
    Json a = m, b = manifestOf(blocking);
    a.erase("exportedAt");
    b.erase("exportedAt");
    EXPECT_EQ(a.dump(), b.dump());

    // The count of 0 below proves that the calls now reach the new library; otherwise finding
    // "sample" there would say nothing about the import.
    openOtherWorkspace(file(QStringLiteral("ws2")));
    EXPECT_EQ(books(), 0);
    EXPECT_EQ(importAll(path), 1);
    const qint64 copy = bookWithCode(QStringLiteral("sample"));
    ASSERT_GT(copy, 0);
    expectSameBook(shapeOf(copy), original);
    // The sync id comes along with the package, so both libraries know the book under the same id.
    EXPECT_EQ(KqzBridge::uidOf(database(), QStringLiteral("book"), copy), QStringLiteral("b-rich000000001"));
}

// The worker holds the connection in an open transaction while the export runs, so the exporter
// must do all its reading through the database it is handed. An exporter that needed the main
// thread to use that same connection would get stuck here.
TEST_F(PackageExport, TheSyncScanGetsAnExporterThatWorksInsideItsWorkerTransaction) {
    importAll(package(QStringLiteral("rich.qrvpkg"), sampleManifest(QStringLiteral("sample"), QStringLiteral("표본"), richExtra()),
                      richEntries()));
    EXPECT_TRUE(SyncService::instance().hasPackageExporter());
    const qint64 id = bookWithCode(QStringLiteral("sample"));
    const BookShape original = shapeOf(id);
    // As the scan runs it: on a worker, inside a transaction that holds the connection.
    const std::shared_ptr<AppDatabase> db = sessionDatabase();
    const QString folder = file(QStringLiteral("scan"));
    // The shared pointer is captured by value and keeps the database alive for as long as the
    // worker runs. The folder and the id are copied as well, so the worker shares no local
    // variable with the test.
    QFuture<QString> future = QtConcurrent::run([db, id, folder] {
        return db->sql().transaction([&] { return BookPackageService::exportBookBlocking(*db, id, folder); });
    });
    // Waits with the event loop running, so work queued for the main thread can still go on, and a
    // hang becomes a failed assertion after 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 20000));
    const QString path = future.result();
    EXPECT_TRUE(path.startsWith(folder));
    EXPECT_EQ(unzipTest(path), 0);
    openOtherWorkspace(file(QStringLiteral("ws2")));
    EXPECT_EQ(importAll(path), 1);
    expectSameBook(shapeOf(bookWithCode(QStringLiteral("sample"))), original);
}

// Archives made by the ordinary zip tool differ from the app's own: everything lies under a folder
// "inner", and the entries come in the order the tool chose. The import has to find the manifest,
// the attachment and the pictures below that folder.
TEST_F(PackageExport, ArchivesOfTheZipToolImport) {
    const QString dir = file(QStringLiteral("loose"));
    writeFileBytes(dir + QStringLiteral("/inner/book_package.json"), sampleManifest(QStringLiteral("ziptool"), QStringLiteral("집")));
    writeFileBytes(dir + QStringLiteral("/inner/attachment/a.pdf"), QByteArray(3000, 'a'));
    writeFileBytes(dir + QStringLiteral("/inner/bookImages/p.png"), kPic);
    // Level 6 compresses the entries and level 0 stores them as they are, so the reader meets both
    // forms.
    for (const QString& flag : {QStringLiteral("-6"), QStringLiteral("-0")}) {
        const QString zip = file(QStringLiteral("tool") + flag + QStringLiteral(".zip"));
        QProcess p;
        p.setWorkingDirectory(dir);
        // The tool runs inside the "loose" folder with a relative name, which makes the entry
        // names begin with "inner/" instead of the full path.
        p.start(QStringLiteral("zip"), {QStringLiteral("-qr"), flag, zip, QStringLiteral("inner")});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const qint64 before = books();
        EXPECT_EQ(importAll(zip), 1) << flag.toStdString();
        EXPECT_EQ(books(), before + 1);
    }
    // Both rounds bring the same code. The first import got it and the second a changed one, so
    // this finds the book from the compressed archive.
    const qint64 id = bookWithCode(QStringLiteral("ziptool"));
    const auto book = ScriptureRepository::instance().getBook(id);
    ASSERT_TRUE(book && book->pdfPath);
    EXPECT_EQ(readAll(*book->pdfPath), QByteArray(3000, 'a'));
    EXPECT_EQ(ScriptureRepository::instance().getParagraphsByBook(id).size(), 3);
}

// The pictures are handled when other parts of the book may already be written, so a failure there
// has to undo rows and files alike. The test looks for leftovers in the books, the folder links,
// the attachments and the pictures.
TEST_F(PackageExport, AnImportThatFailsAtItsPicturesLeavesNoBookAndNoFiles) {
    // The first picture is valid and has its bytes in the archive; the second list element is the
    // number 7, not a record. The failure therefore comes with a good picture ahead of it.
    const QString bad = QStringLiteral(R"(,"varAnalysis":{"5":"x"},"bookImages":[{"id":"a","bookId":1,"filePath":"pic.png"},7])");
    const qint64 before = books();
    EXPECT_THROW(importAll(package(QStringLiteral("bad.qrvpkg"), sampleManifest(QStringLiteral("badpic"), QStringLiteral("나쁨"), bad),
                                   richEntries())),
                 StateError);
    EXPECT_EQ(books(), before);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_book_links")), 0);
    EXPECT_TRUE(sourcesFiles().isEmpty());
    QStringList left;
    // Searches the subfolders too, because pictures lie in one folder per book. If "bookImages"
    // was never created, the iterator finds nothing and the list stays empty.
    for (QDirIterator it(wsFolder + QStringLiteral("/bookImages"), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        left << it.next();
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
}

TEST_F(PackageExport, IncomingCodesWithABarAreRefusedAndTakenCodesAreRetried) {
    const qint64 before = books();
    // The exception is caught by hand because its text matters: the user has to get the translated
    // message about the bar, not some other error.
    try {
        importAll(package(QStringLiteral("bar.qrvpkg"), sampleManifest(QStringLiteral("a|b"), QStringLiteral("막대")), richEntries()));
        ADD_FAILURE() << "a code with a bar was imported";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), L10nService::instance().tr(QStringLiteral("pkgCodeHasBar")));
    }
    EXPECT_EQ(books(), before);
    EXPECT_TRUE(sourcesFiles().isEmpty());

    // Occupy the codes the next few hundred milliseconds would give: the import walks past them.
    const QString pkg = package(QStringLiteral("taken.qrvpkg"), sampleManifest(QStringLiteral("taken"), QStringLiteral("점유")));
    // The first import takes the plain code "taken", so the next import of the same package must
    // look for a suffixed one.
    importAll(pkg);
    // The second argument shifts the code that _uniqueBookCode builds, so steps 0 to 399 fill the
    // table with 400 codes the import is likely to try first. One try without a check for a taken
    // code would run into one of them.
    for (int step = 0; step < 400; ++step)
        database().insertRecord(BooksCompanion::insert(BookPackageService::_uniqueBookCode(QStringLiteral("taken"), step),
                                                       QStringLiteral("x"), QStringLiteral("x")));
    const qint64 filled = books();
    EXPECT_EQ(importAll(pkg), 1);
    EXPECT_EQ(books(), filled + 1);
}

// Picture records are looked up by book id, and ids repeat from library to library. The test makes
// two books with the same id and checks that the second doesn't show the pictures of the first.
TEST_F(PackageExport, PicturesBelongToTheirWorkspace) {
    importAll(package(QStringLiteral("rich.qrvpkg"), sampleManifest(QStringLiteral("sample"), QStringLiteral("표본"), richExtra()),
                      richEntries()));
    const qint64 id = bookWithCode(QStringLiteral("sample"));
    auto& images = BookImagesService::instance();
    ASSERT_EQ(images.imagesOf(id).size(), 2);
    const QString first = DatabaseWorkspaceService::instance().activeWorkspaceId().value_or(QString());

    openOtherWorkspace(file(QStringLiteral("ws2")));
    importAll(package(QStringLiteral("plain.qrvpkg"), sampleManifest(QStringLiteral("plain"), QStringLiteral("맨"))));
    const qint64 other = bookWithCode(QStringLiteral("plain"));
    // With different ids the empty list below would prove nothing, so the test stops if the ids
    // ever drift apart.
    ASSERT_EQ(other, id) << "the fixture wants the same row id in both libraries";
    images.ensureLoaded();
    EXPECT_TRUE(images.imagesOf(other).isEmpty());

    // Going back has to bring the first library's two pictures again: switching away must neither
    // delete nor overwrite its records.
    DatabaseWorkspaceService::instance().openWorkspace(first);
    images.ensureLoaded();
    EXPECT_EQ(images.imagesOf(id).size(), 2);
}

// The order is by start paragraph as a number, then by the time of adding, with starts that aren't
// numbers at the end. "3" comes before "12", which a comparison as text would turn round; d (time
// 2) comes before c (time 9) at the same paragraph; b comes last although its time is the
// smallest.
TEST_F(PackageExport, PicturesComeInReadingOrder) {
    const Json records = Json::parse(R"([
        {"id":"a","filePath":"a.png","startParagraph":"12","addedAtMs":5},
        {"id":"b","filePath":"b.png","startParagraph":"x","addedAtMs":1},
        {"id":"c","filePath":"c.png","startParagraph":"3","addedAtMs":9},
        {"id":"d","filePath":"d.png","startParagraph":"3","addedAtMs":2}])");
    importAll(package(QStringLiteral("p.qrvpkg"), sampleManifest(QStringLiteral("order"), QStringLiteral("순서"))));
    const qint64 id = bookWithCode(QStringLiteral("order"));
    // Calls the picture import directly, without a package around it. Only a.png is given bytes,
    // so the other three records show what happens to a picture whose file didn't come along.
    BookImagesService::instance().importImagesFromPackage(id, records, {{QStringLiteral("a.png"), "a"}}, wsFolder, {});
    QStringList ids;
    for (const BookImage& i : BookImagesService::instance().imagesOf(id)) ids << i.id;
    EXPECT_EQ(ids, (QStringList{"d", "c", "a", "b"}));
    // A record without file bytes keeps its record, pointing where the file would be.
    EXPECT_FALSE(QFileInfo::exists(wsFolder + QStringLiteral("/bookImages/book_%1/b.png").arg(id)));
    EXPECT_EQ(readAll(wsFolder + QStringLiteral("/bookImages/book_%1/a.png").arg(id)), QByteArray("a"));
}

// The package carries the sync id of a book that is already here, and the fixture sets no one to
// ask about it. The import then adds no second book: it returns the local book's id and stores the
// differing text as an open suggestion.
TEST_F(PackageExport, APackageOfABookThatLivesHereBecomesSuggestions) {
    const QString sync = QStringLiteral(R"(,"sync":{"v":1,"book":"b-merge00000001","author":"other","authorName":"Other","paras":{"100":"p-merge00000100"}})");
    importAll(package(QStringLiteral("m1.qrvpkg"), sampleManifest(QStringLiteral("merge"), QStringLiteral("합침"), sync)));
    const qint64 local = bookWithCode(QStringLiteral("merge"));
    // Starts from the same manifest and replaces the user translation in its bytes, so this one
    // text is all that differs from the first package.
    QByteArray changed = sampleManifest(QStringLiteral("merge"), QStringLiteral("합침"), sync);
    changed.replace("내 번역", "다른 번역");
    const qint64 before = books();
    EXPECT_EQ(awaitTask(BookPackageService::instance().importPackage(package(QStringLiteral("m2.qrvpkg"), changed)), 20000), local);
    EXPECT_EQ(books(), before);
    // The suggestion hangs on the paragraph's sync id, not its row id. Its base is the text the
    // local book has now, and its text is the incoming one.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kqz_suggestions WHERE uid = 'p-merge00000100' AND text = '다른 번역' "
                                   "AND base = '내 번역' AND status = 'open'")),
              1);
    EXPECT_EQ(BookPackageService::instance().summary(),
              L10nService::instance().t(QStringLiteral("kqzImportedAsSug"), {{QStringLiteral("n"), QStringLiteral("1")}}));
}

// Exports two books with the same title from the same folder as one archive, then unpacks it in
// another library. The folder path and both titles of a folder have to survive, and neither book
// may replace the other.
TEST_F(PackageExport, ABundleKeepsFolderPathsAndTellsSameNamesApart) {
    const QString top = folder(LibraryTreeRepository::rootId, QStringLiteral("구약"));
    auto& tree = LibraryTreeRepository::instance();
    // The fixture's folder helper gives both languages the same title, so the English one is
    // changed directly in the table. The tree has to be reloaded afterwards to see it.
    database().sql().exec(QStringLiteral("UPDATE library_nodes SET title_en = 'Old Testament' WHERE id = ?"), {top});
    tree.reload();
    const QString sub = folder(top, QStringLiteral("모세"));
    importAll(package(QStringLiteral("b1.qrvpkg"), sampleManifest(QStringLiteral("same1"), QStringLiteral("같은 책"))), sub);
    importAll(package(QStringLiteral("b2.qrvpkg"), sampleManifest(QStringLiteral("same2"), QStringLiteral("같은 책"))), sub);
    const qint64 a = bookWithCode(QStringLiteral("same1")), b = bookWithCode(QStringLiteral("same2"));
    const QHash<qint64, QString> dirs = BookPackageService::instance().folderDirsFor({top});
    // The path starts with the chosen folder itself. A folder with two different titles is written
    // "Korean|English", and one with equal titles, like the inner one, by a single name.
    EXPECT_EQ(dirs.value(a), QStringLiteral("구약|Old Testament/모세"));
    const QString bundle =
        awaitTask(BookPackageService::instance().exportBooksBundle({a, b}, dirs, QStringLiteral("모음:1")), 20000);
    // The colon in the given name is replaced by "_", as not every file system allows it, and
    // "_pkgs" marks a bundle.
    EXPECT_EQ(QFileInfo(bundle).fileName(), QStringLiteral("모음_1_pkgs.qrvpkg"));
    EXPECT_EQ(unzipTest(bundle), 0);
    // Both books would be called "같은 책_pkg" in the same folder, so the second takes "(2)".
    EXPECT_EQ(zipFileEntryNames(bundle), (QStringList{QStringLiteral("구약|Old Testament/모세/같은 책_pkg.qrvpkg"),
                                                      QStringLiteral("구약|Old Testament/모세/같은 책_pkg(2).qrvpkg")}));
    EXPECT_EQ(QDir(wsFolder + QStringLiteral("/exports")).entryList(QDir::Files).size(), 1) << "single packages are removed";

    // In this library the packages would merge into their own books: they go to another one.
    openOtherWorkspace(file(QStringLiteral("ws2")));
    const QString target = folder(LibraryTreeRepository::rootId, QStringLiteral("받음"));
    EXPECT_EQ(importAll(bundle, target), 2);
    // Two entries share one path, and yet one folder with one subfolder appears, holding both
    // books.
    const QList<LibraryNode> made = tree.childrenOf(target);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0].titleEn, QStringLiteral("Old Testament"));
    ASSERT_EQ(tree.childrenOf(made[0].id).size(), 1);
    EXPECT_EQ(tree.linksOf(tree.childrenOf(made[0].id)[0].id).size(), 2);
}

// Looks at the content as well as the name, and goes just one level down. Each refused archive
// breaks a single rule, so a failing case names the rule that changed.
TEST_F(PackageExport, PackagesAreToldFromOtherArchives) {
    const QString single = package(QStringLiteral("one.qrvpkg"), sampleManifest(QStringLiteral("one"), QStringLiteral("하나")));
    const QString nested = file(QStringLiteral("nested/in.zip"));
    // The manifest may lie inside a folder of the archive.
    writeZip(nested, {{QStringLiteral("folder/book_package.json"), sampleManifest(QStringLiteral("n"), QStringLiteral("n"))}});
    const QString bundle = file(QStringLiteral("bundle.zip"));
    writeZip(bundle, {{QStringLiteral("a.txt"), "x"}, {QStringLiteral("구약|OT/one.qrvpkg"), readAll(single)}});
    const QString deeper = file(QStringLiteral("deeper.qrvpkg"));
    // Holds a real bundle, but a package two archives down no longer counts.
    writeZip(deeper, {{QStringLiteral("bundle.zip"), readAll(bundle)}});
    const QString texts = file(QStringLiteral("texts.zip"));
    // An entry with the right ending isn't enough, since its content must be a package too.
    writeZip(texts, {{QStringLiteral("a.txt"), "x"}, {QStringLiteral("b.qrvpkg"), "not a zip"}});
    const QString wrongName = file(QStringLiteral("one.qrvpkg.bak"));
    // The bytes are those of a valid package; the ending ".bak" alone makes the answer no.
    QFile::copy(single, wrongName);
    const QString garbage = file(QStringLiteral("garbage.zip"));
    writeFileBytes(garbage, "PK not really");
    const std::pair<QString, bool> cases[] = {{single, true},   {nested, true},     {bundle, true}, {deeper, false},
                                              {texts, false},   {wrongName, false}, {garbage, false},
                                              {file(QStringLiteral("missing.zip")), false}};
    // A damaged or missing file has to give a plain false here; an exception would end the test.
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(awaitTask(BookPackageService::instance().looksLikePackage(path), 20000), expected) << path.toStdString();
}

// Changes can be read back at once, while the file is written a little later. The test checks
// memory first, then waits for the file.
TEST_F(PackageExport, VariantAnalysesAreSavedSoonAfterTheLastChange) {
    const QString folder = file(QStringLiteral("support"));
    QDir().mkpath(folder);
    auto& store = VarAnalysisStore::instance();
    store.loadFrom(folder);
    vaSet(QStringLiteral("varAnalysis_h1"), QStringLiteral("하나"));
    vaSet(QStringLiteral("varAnalysis_h2"), QStringLiteral("둘"));
    // The removal comes before the delayed save, so the file must be written from the state at
    // that later moment and never mention this key.
    store.remove(QStringLiteral("varAnalysis_h2"));
    EXPECT_EQ(vaGet(QStringLiteral("varAnalysis_h1")), QStringLiteral("하나"));
    EXPECT_FALSE(vaGet(QStringLiteral("varAnalysis_h2")));
    // The wait runs the event loop, which a timer needs to fire.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(store.cacheFile()); }, 15000));
    const Json saved = Json::parse(readAll(store.cacheFile()).toStdString());
    // Records of the other tests' workspaces live in the same cache under their own keys.
    EXPECT_EQ(saved.value("varAnalysis_h1", std::string()), "하나");
    EXPECT_FALSE(saved.contains("varAnalysis_h2"));
}

} // namespace
} // namespace zelvora::test
