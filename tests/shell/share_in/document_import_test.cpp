#include "shell/share_in/share_in_fixture.h"

#include "services/import/document_import.h"
#include "services/library/file_format.h"
#include "services/import/text_import_service.h"
#include <QFileInfo>
#include <gtest/gtest.h>
#include <optional>

namespace zelvora::test {
namespace {

using DocumentImport = ShareInFixture;

TEST(FileFormats, AreDecidedByTheLowerCasedLastExtension) {
    const std::pair<const char*, FileFormat> cases[] = {
        {"a.TXT", FileFormat::txtMd},     {"a.Vtt", FileFormat::txtMd},   {"a.markdown", FileFormat::unknown},
        {"a.tar.gz", FileFormat::unknown}, {".profile", FileFormat::unknown}, {"a.key", FileFormat::keynote},
        {"a.HEIC", FileFormat::image},    {"a.flac", FileFormat::video},   {"dir.pdf/file", FileFormat::unknown},
        {"x.json", FileFormat::json},     {"x.tsv", FileFormat::spreadsheet}, {"x.docx", FileFormat::docx},
    };
    for (const auto& [path, format] : cases)
        EXPECT_EQ(int(detectFormat(QString::fromUtf8(path))), int(format)) << path;
}

TEST(TextNormaliser, FoldsLineEndsQuotesBulletsAndRuns) {
    const QString in = QStringLiteral("\uE001  one\t\t\u201Ctwo\u201D\r\n\r\n\r\n\r\nthree\u2019s \uF0B7 four  five \u0000x  ");
    const QString out = TextImportService::_normalizeExtractedText(in);
    EXPECT_EQ(out, QStringLiteral("one \"two\"\n\nthree's \u2022 four five x"));
    EXPECT_EQ(TextImportService::_normalizeExtractedText(out), out);
    EXPECT_EQ(TextImportService::_normalizeExtractedText(QStringLiteral("\uE000 \uF8FF  ")), QString());
}

TEST(TextReflow, RebuildsParagraphsFromWrappedLines) {
    const QString head = QStringLiteral("Running Head");
    const QString text = QStringLiteral(
                             "%1\nThe law of\n\nGod is\n12\nkind.\n%1\nIt ends.\n\nNext one\nwell-\nknown.\n%1\n"
                             "CHAPTER IV\nHe said so.\n\u201CAnd more.\u201D\n日本\n語です。\n한국\n말.\n- 4 -")
                             .arg(head);
    const QStringList paras = TextImportService::_reflowToParagraphs(text);
    const QStringList expected{QStringLiteral("The law of God is kind. It ends."),
                               QStringLiteral("Next one wellknown."),
                               QStringLiteral("CHAPTER IV"),
                               QStringLiteral("He said so."),
                               QStringLiteral("\u201CAnd more.\u201D 日本語です。 한국 말. - 4 -")};
    EXPECT_EQ(paras, expected);
    for (const char* heading : {"CHAPTER IV", "Chapter 12: The Ark", "제 3 장 새벽", "머리말", "II. The Covenant"})
        EXPECT_TRUE(TextImportService::_isHeaderLine(QString::fromUtf8(heading))) << heading;
    for (const char* line : {"CHAPTERS", "Introductions", "결론적으로 말하면"})
        EXPECT_FALSE(TextImportService::_isHeaderLine(QString::fromUtf8(line))) << line;
    EXPECT_TRUE(TextImportService::_reflowToParagraphs(QStringLiteral("1\n2\n3")).isEmpty());
}

TEST_F(DocumentImport, DocumentsBecomeBooksAndTheRestLibraryFiles) {
    const QString target = [] {
        auto& tree = LibraryTreeRepository::instance();
        tree.createFolder(LibraryTreeRepository::rootId, QStringLiteral("Docs"), QStringLiteral("문서"));
        return tree.childrenOf(LibraryTreeRepository::rootId).last().id;
    }();
    const QString txt = write(QStringLiteral("in/Sermon.txt"), "First thought.\n\nSecond thought.");
    const QString empty = write(QStringLiteral("in/Empty.md"), "1\n2\n");
    const QString latin1 = write(QStringLiteral("in/Old.txt"), "caf\xe9 au lait");
    const QString picture = write(QStringLiteral("in/p.jpg"), "jpg");
    const QString data = write(QStringLiteral("in/d.json"), "{}");
    const QString office = write(QStringLiteral("in/deck.pptx"), "not read here");
    const QString page = write(QStringLiteral("in/Page.html"), "<p>Web words.</p><p>More words.</p>");
    const std::pair<int, int> made =
        awaitTask(importIntoFolder({txt, empty, latin1, picture, data, office, page, file(QStringLiteral("in/gone.txt"))}, target), 20000);
    EXPECT_EQ(made, std::make_pair(3, 4));
    const std::optional<Book> web = bookByTitle(QStringLiteral("Page"));
    ASSERT_TRUE(web);
    EXPECT_EQ(ScriptureRepository::instance().getParagraphsByBook(web->id).size(), 2);

    const std::optional<Book> sermon = bookByTitle(QStringLiteral("Sermon"));
    ASSERT_TRUE(sermon);
    EXPECT_TRUE(sermon->code.startsWith(QStringLiteral("user-")));
    EXPECT_TRUE(linkedIn(target, sermon->id));
    const QList<Paragraph> paras = ScriptureRepository::instance().getParagraphsByBook(sermon->id);
    ASSERT_EQ(paras.size(), 2);
    EXPECT_EQ(paras[0].bodyEn, QStringLiteral("First thought."));
    EXPECT_EQ(paras[1].number, QStringLiteral("2"));
    ASSERT_TRUE(sermon->pdfPath);
    EXPECT_EQ(*sermon->pdfPath, wsFolder() + QStringLiteral("/sources/book_%1.txt").arg(sermon->id));
    EXPECT_TRUE(QFileInfo::exists(wsFolder() + QStringLiteral("/sources/book_%1.json").arg(sermon->id)));

    // A text of page numbers only still becomes a book, with the attachment paragraph.
    const std::optional<Book> emptyBook = bookByTitle(QStringLiteral("Empty"));
    ASSERT_TRUE(emptyBook);
    const QList<Chapter> chapters = ScriptureRepository::instance().getChapters(emptyBook->id);
    ASSERT_EQ(chapters.size(), 1);
    EXPECT_EQ(chapters[0].titleEn, QStringLiteral("Imported Source"));

    QStringList files;
    for (const LibraryFileItem& f : LibraryTreeRepository::instance().filesOf(target)) files << f.name;
    files.sort();
    EXPECT_EQ(files, (QStringList{QStringLiteral("Old.txt"), QStringLiteral("d.json"), QStringLiteral("deck.pptx"),
                                  QStringLiteral("p.jpg")}));
    EXPECT_FALSE(bookByTitle(QStringLiteral("Old"))) << "text that is not UTF-8 is no book";
}

TEST_F(DocumentImport, AFolderForFilesOnlyTakesEverythingAsFiles) {
    auto& tree = LibraryTreeRepository::instance();
    tree.createFolder(LibraryTreeRepository::rootId, QStringLiteral("Plain"), QStringLiteral("파일"));
    const QString plain = tree.childrenOf(LibraryTreeRepository::rootId).last().id;
    database().sql().exec(QStringLiteral("UPDATE library_nodes SET kind = 'plain' WHERE id = ?"), {plain});
    tree.reload();
    const qint64 before = books();
    const std::pair<int, int> made =
        awaitTask(importIntoFolder({write(QStringLiteral("a.txt"), "Text."), write(QStringLiteral("b.jpg"), "j")}, plain), 10000);
    EXPECT_EQ(made, std::make_pair(0, 2));
    EXPECT_EQ(books(), before);
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

TEST(HtmlText, KeepsBlocksAndItemsAndDecodesOnlyTheBasicReferences) {
    const QString html = QStringLiteral(
        "<html><head><title>T</title><style>p{}</style><SCRIPT>var a = '<p>';</SCRIPT></head><body>"
        "<h1>Head</h1><p>One<br/>two &amp;lt; &amp; &#x41;&#66;&mdash;&#xZZ;</p><ul><li class=\"x\">a</li><link href=\"y\">"
        "<li>b</li></ul></body></html>");
    const QString text = TextImportService::_normalizeExtractedText(TextImportService::_htmlToText(html));
    EXPECT_EQ(text.toStdString(), QStringLiteral("T Head\n\n One\ntwo &lt; & AB&mdash;&#xZZ;\n\n \u2022 a\n\n \u2022 b").toStdString());
    EXPECT_THROW(TextImportService::_decodeHtmlEntities(QStringLiteral("&#x110000;")), std::exception);
    EXPECT_EQ(TextImportService::_decodeHtmlEntities(QStringLiteral("&#x10FFFF;")).size(), 2);
}

TEST(SubtitleText, TurnsCuesIntoStampedParagraphs) {
    const QString srt = QStringLiteral("1\r\n00:00:01,000 --> 00:00:02,000\r\n<i>Hello</i>\r\nthere\r\n\r\n2\r\n"
                                       "01:02:03,500 --> 01:02:04,000\r\nLater\r\n");
    EXPECT_EQ(TextImportService::extractSubtitleText(srt), QStringLiteral("[00:01] Hello there\n\n[01:02:03] Later\n\n"));
    const QString vtt = QStringLiteral("WEBVTT\n\nNOTE a note\nkept line\n\n00:05.000 --> 00:06.000 align:start\nCue\n");
    EXPECT_EQ(TextImportService::extractSubtitleText(vtt), QStringLiteral("kept line\n\n[00:05] Cue\n\n"));
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

TEST_F(DocumentImport, AnEpubIsReadInSpineOrder) {
    const QString epub = file(QStringLiteral("book.epub"));
    writeZip(epub, {{QStringLiteral("mimetype"), "application/epub+zip"},
                    {QStringLiteral("META-INF/container.xml"),
                     R"(<?xml version="1.0"?><container><rootfiles><rootfile full-path="OEBPS/content.opf"/></rootfiles></container>)"},
                    {QStringLiteral("OEBPS/content.opf"),
                     R"(<package><manifest><item id="b" href="text/b.xhtml"/><item id="a" href="text/a.xhtml"/></manifest>)"
                     R"(<spine><itemref idref="b"/><itemref idref="a"/><itemref idref="gone"/></spine></package>)"},
                    {QStringLiteral("OEBPS/text/a.xhtml"), "<html><body><p>Second chapter.</p></body></html>"},
                    {QStringLiteral("OEBPS/text/b.xhtml"), "<html><body><p>First chapter.</p></body></html>"}});
    EXPECT_EQ(TextImportService::instance().extractTextByFormat(epub, FileFormat::epub),
              QStringLiteral("First chapter.\n\nSecond chapter."));
    // Without a usable spine every page comes by name.
    const QString loose = file(QStringLiteral("loose.epub"));
    writeZip(loose, {{QStringLiteral("z.html"), "<p>Zed.</p>"}, {QStringLiteral("a.htm"), "<p>Ay.</p>"}});
    EXPECT_EQ(TextImportService::instance().extractTextByFormat(loose, FileFormat::epub), QStringLiteral("Ay.\n\nZed."));
    const QString broken = file(QStringLiteral("broken.epub"));
    writeZip(broken, {{QStringLiteral("META-INF/container.xml"), "<container><rootfile"}});
    EXPECT_ANY_THROW(TextImportService::instance().extractTextByFormat(broken, FileFormat::epub));
    const std::pair<int, int> made = awaitTask(importIntoFolder({epub, broken}, LibraryTreeRepository::inboxId), 10000);
    EXPECT_EQ(made, std::make_pair(1, 1)) << "a broken container is kept as a file";
}

} // namespace
} // namespace zelvora::test
