/*
 * Runs book imports against the fixture's workspace and database and checks what they leave
 * behind. The id an import returns ties the checks together: it finds the book's row and names its
 * files, book_<id> plus an extension, in the workspace's "sources" folder. The text service's own
 * calls give that id directly, while the document and folder functions give a task that awaitTask
 * has to finish before anything is checked. Results are read back through the repositories, SQL
 * counts and folder listings, so leftovers of a failed import show up too. An alias of the shared
 * PDF fixture gives the suite its own name.
 */
#include "import/pdf_import/pdf_fixture.h"

#include "services/import/document_import.h"
#include "support/qstring_print.h"
#include "util/private_temp.h"
#include "util/state_error.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>

namespace zelvora::test {
namespace {

using BookImport = PdfFixture;

// A file that is missing or can't be opened reads as empty, so a comparison with expected bytes
// fails instead of stopping the test.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every path below the folder, relative to it, links marked with " ->".
QStringList treeOf(const QString& folder) {
    QStringList out;
    // Hidden brings in names such as ".hidden", and System brings in broken links, which would
    // otherwise go unseen. FollowSymlinks is left out, so a linked folder is listed but not
    // entered, and a link back to its own parent can't make the walk endless.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        out << QDir(folder).relativeFilePath(p) + (QFileInfo(p).isSymLink() ? QStringLiteral(" ->") : QString());
    }
    // The iterator promises no order, so the list is sorted to compare with a fixed one.
    out.sort();
    return out;
}

// The smallest draft that can be imported here: one chapter holding one paragraph, whose second
// text is left empty. The body is read as UTF-8.
QList<ChapterDraft> oneChapter(const char* body) {
    return {ChapterDraft{QStringLiteral("ch1"), QStringLiteral("One"), QStringLiteral("하나"),
                         {ParagraphDraft{QStringLiteral("1"), QString::fromUtf8(body), QString()}}}};
}

TEST_F(BookImport, AuthorAndYearGoIntoTheRowAndTheSidecarInTheirPlace) {
    const qint64 id = TextImportService::instance().importBook(oneChapter("Body."), QStringLiteral("user-7"), std::nullopt,
                                                               LibraryTreeRepository::inboxId, QStringLiteral("En"),
                                                               QStringLiteral("코"), QStringLiteral("A. Writer"), 1911);
    const std::optional<Book> book = ScriptureRepository::instance().getBook(id);
    ASSERT_TRUE(book);
    EXPECT_EQ(book->author, QStringLiteral("A. Writer"));
    EXPECT_EQ(book->year, 1911);
    const QByteArray sidecar = bytesOf(wsFolder + QStringLiteral("/sources/book_%1.json").arg(id));
    // Compared as raw bytes because the order of the keys matters here: a parsed QJsonObject sorts
    // its keys and would hide an author or year written in the wrong place.
    EXPECT_TRUE(sidecar.startsWith("{\n  \"code\": \"user-7\",\n  \"titleKo\": \"코\",\n  \"titleEn\": \"En\",\n"
                                   "  \"collection\": \"user-tree\",\n  \"author\": \"A. Writer\",\n  \"year\": 1911,\n"
                                   "  \"chapters\": ["))
        << sidecar.toStdString();
    // Without them neither key is written.
    const qint64 plain = TextImportService::instance().importBook(oneChapter("B."), QStringLiteral("user-8"), std::nullopt,
                                                                  LibraryTreeRepository::inboxId, QStringLiteral("E"),
                                                                  QStringLiteral("K"));
    // Here only the presence of the keys counts, so the parsed object is enough.
    const QJsonObject j = QJsonDocument::fromJson(bytesOf(wsFolder + QStringLiteral("/sources/book_%1.json").arg(plain))).object();
    EXPECT_FALSE(j.contains(QStringLiteral("author")));
    EXPECT_FALSE(j.contains(QStringLiteral("year")));
}

TEST_F(BookImport, AFolderIsCopiedWithoutItsLinksAndStaysBelowTheTarget) {
    const QString outside = write(QStringLiteral("outside/secret.txt"), "secret");
    const QString pkg = file(QStringLiteral("in/Deck.key"));
    write(QStringLiteral("in/Deck.key/index.xml"), "<doc/>");
    write(QStringLiteral("in/Deck.key/Data/.hidden"), "h");
    write(QStringLiteral("in/Deck.key/Data/deep/page.pdf"), "%PDF");
    // Three kinds of link: to a file outside the package, to a folder outside it, and to the
    // package itself. A copy that followed the last one would go down into itself again and again.
    ASSERT_TRUE(QFile::link(outside, pkg + QStringLiteral("/Data/linked.txt")));
    ASSERT_TRUE(QFile::link(QFileInfo(outside).absolutePath(), pkg + QStringLiteral("/Data/outside")));
    ASSERT_TRUE(QFile::link(pkg, pkg + QStringLiteral("/Data/loop")));
    const QString target = file(QStringLiteral("copy/Deck.key"));
    // The target already holds an index.xml. QFile::copy refuses to overwrite, so the copy has to
    // deal with the older file for the new content to arrive.
    write(QStringLiteral("copy/Deck.key/index.xml"), "older");
    TextImportService::_copyDirectoryRecursive(pkg, target);
    // No linked name may appear, neither as a link nor as a copy of what it points to; the hidden
    // file and the nested folder must.
    EXPECT_EQ(treeOf(target), (QStringList{"Data", "Data/.hidden", "Data/deep", "Data/deep/page.pdf", "index.xml"}));
    EXPECT_EQ(bytesOf(target + QStringLiteral("/index.xml")), QByteArray("<doc/>"));

    // Kept as a book's source, the folder arrives whole under the book's name, from a private copy.
    const QString copy = TextImportService::keepTemporaryCopy(pkg);
    EXPECT_TRUE(copy.startsWith(privateTempFolder() + QLatin1Char('/'))) << copy.toStdString();
    const qint64 id = TextImportService::instance().importBookWithSource(
        oneChapter("Slide."), QStringLiteral("user-9"), pkg, copy, LibraryTreeRepository::inboxId, QStringLiteral("Deck"),
        QStringLiteral("Deck"));
    const QString kept = wsFolder + QStringLiteral("/sources/book_%1.key").arg(id);
    EXPECT_EQ(ScriptureRepository::instance().getBook(id)->pdfPath, kept);
    EXPECT_EQ(treeOf(kept), (QStringList{"Data", "Data/.hidden", "Data/deep", "Data/deep/page.pdf", "index.xml"}));
    // The import uses up the private copy: once the book has its source, nothing is left at the
    // temporary path.
    EXPECT_FALSE(QFileInfo::exists(copy));
}

TEST_F(BookImport, WhenTheSourceCannotBeKeptNoBookIsLeftAndTheFileStaysAFile) {
    const QString earlierText = write(QStringLiteral("in/Earlier.txt"), "Earlier words.");
    // A book that imported well comes first, so the counts below start above zero and a cleanup
    // that removes too much is noticed as well as one that removes too little.
    const std::optional<qint64> earlier = awaitTask(importDocAsBook(earlierText, LibraryTreeRepository::inboxId), 20000);
    ASSERT_TRUE(earlier);
    const qint64 rows = count(QStringLiteral("SELECT COUNT(*) FROM paragraphs"));
    const qint64 chapters = count(QStringLiteral("SELECT COUNT(*) FROM chapters"));
    const qint64 links = count(QStringLiteral("SELECT COUNT(*) FROM library_book_links"));
    // The workspace's "sources" turns into a file: neither the source nor the sidecar can go there.
    ASSERT_TRUE(QDir(wsFolder + QStringLiteral("/sources")).removeRecursively());
    write(QStringLiteral("ws/sources"), "in the way");

    const QString pdfPath = pdf(QStringLiteral("in/Later.pdf"), {{DrawnLine{72, 72, QStringLiteral("Later words.")}}});
    const FolderImport made = awaitTask(importDocumentsIntoFolder({pdfPath}, LibraryTreeRepository::inboxId), 20000);
    // The document is not lost when its book fails: it is counted as a file and listed in
    // keptAsFiles.
    EXPECT_EQ(made.books, 0);
    EXPECT_EQ(made.files, 1);
    ASSERT_EQ(made.keptAsFiles.size(), 1);
    EXPECT_EQ(books(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM paragraphs")), rows);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM chapters")), chapters);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_book_links")), links);
    // Equal counts alone would not show that the earlier book's rows were swapped for others, so
    // its text is read too.
    EXPECT_EQ(ScriptureRepository::instance().getParagraphsByBook(*earlier).first().bodyEn, QStringLiteral("Earlier words."));
    EXPECT_TRUE(TextImportService::instance().layoutOf(pdfPath).isEmpty()) << "the failed import left its layout";
    EXPECT_TRUE(QDir(privateTempFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    for (const LibraryBookLink& l : LibraryTreeRepository::instance().linksOf(LibraryTreeRepository::inboxId))
        EXPECT_EQ(l.bookId, *earlier);
}

TEST_F(BookImport, TheSameFileTwiceMakesTwoBooksWithTheirOwnFiles) {
    const QString path = pdf(QStringLiteral("in/Twice.pdf"), {{DrawnLine{72, 72, QStringLiteral("Once more.")}}});
    const std::optional<qint64> a = awaitTask(importDocAsBook(path, LibraryTreeRepository::inboxId), 20000);
    const std::optional<qint64> b = awaitTask(importDocAsBook(path, LibraryTreeRepository::inboxId), 20000);
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_NE(ScriptureRepository::instance().getBook(*a)->code, ScriptureRepository::instance().getBook(*b)->code);
    QStringList expected{QStringLiteral("book_%1.json").arg(*a), QStringLiteral("book_%1.pdf").arg(*a),
                         QStringLiteral("book_%1.json").arg(*b), QStringLiteral("book_%1.pdf").arg(*b)};
    // Both lists are sorted as text, since ids don't sort by number there: "book_10.json" comes
    // before "book_9.json".
    expected.sort();
    QStringList got = sourcesFiles();
    got.sort();
    EXPECT_EQ(got, expected);
    const QJsonObject sidecar = QJsonDocument::fromJson(bytesOf(wsFolder + QStringLiteral("/sources/book_%1.json").arg(*b))).object();
    EXPECT_TRUE(sidecar.contains(QStringLiteral("layout"))) << "the second extraction recorded the layout again";
}

TEST_F(BookImport, AFolderImportCountsBooksAndFiles) {
    auto& tree = LibraryTreeRepository::instance();
    tree.createFolder(LibraryTreeRepository::rootId, QStringLiteral("Docs"), QStringLiteral("문서"));
    // The id is taken from the last child, which relies on a new folder being placed after its
    // siblings.
    const QString docs = tree.childrenOf(LibraryTreeRepository::rootId).last().id;
    const QStringList paths{pdf(QStringLiteral("in/a.pdf"), {{DrawnLine{72, 72, QStringLiteral("Pdf words.")}}}),
                            write(QStringLiteral("in/b.txt"), "Text words."), write(QStringLiteral("in/c.jpg"), "jpg"),
                            write(QStringLiteral("in/d.json"), "{}")};
    // The pair is books, then files: the PDF and the text become books, the JPEG and the JSON stay
    // files, hence 2 and 2.
    EXPECT_EQ(awaitTask(importIntoFolder(paths, docs), 20000), std::make_pair(2, 2));
    tree.createFolder(LibraryTreeRepository::rootId, QStringLiteral("Plain"), QStringLiteral("파일"));
    const QString plain = tree.childrenOf(LibraryTreeRepository::rootId).last().id;
    database().sql().exec(QStringLiteral("UPDATE library_nodes SET kind = 'plain' WHERE id = ?"), {plain});
    // The kind was changed by SQL behind the repository's back, so the tree is read again before
    // the import looks at the folder.
    tree.reload();
    // The same four paths give 0 and 4 in a plain folder, where even the PDF and the text stay
    // files. The book total below therefore remains at the 2 from the first import.
    EXPECT_EQ(awaitTask(importIntoFolder(paths, plain), 20000), std::make_pair(0, 4));
    EXPECT_EQ(books(), 2);
}

} // namespace
} // namespace zelvora::test
