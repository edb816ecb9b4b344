/*
 * Checks the path from a file on disk to a book or a library file. The lower steps come first:
 * choosing a format by extension, cleaning extracted text, rebuilding paragraphs from wrapped
 * lines, and reading HTML, subtitles and EPUBs. The import tests then run the whole chain and
 * inspect the database, the library tree and the sources folder. A document that gives no book is
 * kept as a library file, and importDocumentsIntoFolder also returns a localised reason for it,
 * whereas importIntoFolder gives just the two counts.
 */
#include "shell/share_in/share_in_fixture.h"

#include "services/import/document_import.h"
#include "services/library/file_format.h"
#include "services/import/text_import_service.h"
#include "db/database.h"
#include "support/qstring_print.h"
#include "services/settings/l10n_service.h"
#include "util/state_error.h"
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <optional>

namespace zelvora::test {
namespace {

using DocumentImport = ShareInFixture;

TEST(FileFormats, AreDecidedByTheLowerCasedLastExtension) {
    // Only the part after the last dot counts, so "a.tar.gz" is judged by "gz". A leading dot or a
    // dot in a folder name gives no extension. Audio such as ".flac" shares the video format, and
    // ".markdown" is not recognised.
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
    // QStringLiteral takes its length from the literal, so the NUL in the middle reaches the
    // function. Private-use characters are dropped except U+F0B7, which becomes a bullet; curly
    // quotes become straight, and four line ends shrink to one blank line.
    const QString in = QStringLiteral("\uE001  one\t\t\u201Ctwo\u201D\r\n\r\n\r\n\r\nthree\u2019s \uF0B7 four  five \u0000x  ");
    const QString out = TextImportService::_normalizeExtractedText(in);
    EXPECT_EQ(out, QStringLiteral("one \"two\"\n\nthree's \u2022 four five x"));
    // Cleaning text that is already clean must change nothing, so a second pass does no harm.
    EXPECT_EQ(TextImportService::_normalizeExtractedText(out), out);
    EXPECT_EQ(TextImportService::_normalizeExtractedText(QStringLiteral("\uE000 \uF8FF  ")), QString());
}

TEST(TextReflow, RebuildsParagraphsFromWrappedLines) {
    // Stands in the text three times, between lines that belong together, and must vanish from the
    // result as a repeated page header.
    const QString head = QStringLiteral("Running Head");
    const QString text = QStringLiteral(
                             "%1\nThe law of\n\nGod is\n12\nkind.\n%1\nIt ends.\n\nNext one\nwell-\nknown.\n%1\n"
                             "CHAPTER IV\nHe said so.\n\u201CAnd more.\u201D\n日本\n語です。\n한국\n말.\n- 4 -")
                             .arg(head);
    const QStringList paras = TextImportService::_reflowToParagraphs(text);
    // The blank line after "The law of" does not end the paragraph, because the sentence is still
    // open; the one after "It ends." does. The line "12" is dropped as a page number, but "- 4 -"
    // stays as text.
    const QStringList expected{QStringLiteral("The law of God is kind. It ends."),
                               QStringLiteral("Next one wellknown."),
                               QStringLiteral("CHAPTER IV"),
                               QStringLiteral("He said so."),
                               QStringLiteral("\u201CAnd more.\u201D 日本語です。 한국 말. - 4 -")};
    EXPECT_EQ(paras, expected);
    // A heading becomes a paragraph of its own. A numbered chapter word, a known section name and
    // a Roman numeral with a title all count.
    for (const char* heading : {"CHAPTER IV", "Chapter 12: The Ark", "제 3 장 새벽", "머리말", "II. The Covenant"})
        EXPECT_TRUE(TextImportService::_isHeaderLine(QString::fromUtf8(heading))) << heading;
    // These merely begin with a heading word and run on, so a plain prefix test would wrongly
    // accept them.
    for (const char* line : {"CHAPTERS", "Introductions", "결론적으로 말하면"})
        EXPECT_FALSE(TextImportService::_isHeaderLine(QString::fromUtf8(line))) << line;
    // Nothing but page numbers leaves no paragraph at all. The import has to cope with that, as
    // Empty.md shows below.
    EXPECT_TRUE(TextImportService::_reflowToParagraphs(QStringLiteral("1\n2\n3")).isEmpty());
}

TEST_F(DocumentImport, DocumentsBecomeBooksAndTheRestLibraryFiles) {
    // The new folder's id is read back from the tree, as the last child of the root.
    const QString target = [] {
        auto& tree = LibraryTreeRepository::instance();
        tree.createFolder(LibraryTreeRepository::rootId, QStringLiteral("Docs"), QStringLiteral("문서"));
        return tree.childrenOf(LibraryTreeRepository::rootId).last().id;
    }();
    const QString txt = write(QStringLiteral("in/Sermon.txt"), "First thought.\n\nSecond thought.");
    const QString empty = write(QStringLiteral("in/Empty.md"), "1\n2\n");
    // The byte 0xE9 followed by a space is not valid UTF-8, so this must not become a book with
    // damaged letters.
    const QString latin1 = write(QStringLiteral("in/Old.txt"), "caf\xe9 au lait");
    const QString picture = write(QStringLiteral("in/p.jpg"), "jpg");
    const QString data = write(QStringLiteral("in/d.json"), "{}");
    const QString office = write(QStringLiteral("in/deck.pptx"), "not read here");
    const QString page = write(QStringLiteral("in/Page.html"), "<p>Web words.</p><p>More words.</p>");
    const std::pair<int, int> made =
        awaitTask(importIntoFolder({txt, empty, latin1, picture, data, office, page, file(QStringLiteral("in/gone.txt"))}, target), 20000);
    // Sermon, Empty and Page become books; Old.txt, p.jpg, d.json and deck.pptx become files. The
    // path that does not exist counts as neither.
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
    // The text had no numbers of its own, so the paragraphs are counted from 1.
    EXPECT_EQ(paras[1].number, QStringLiteral("2"));
    ASSERT_TRUE(sermon->pdfPath);
    // The source is kept under the book's id, with its JSON sidecar beside it under the same base
    // name.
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
    // Sorting goes by character code, so the capital O comes before the small letters.
    files.sort();
    EXPECT_EQ(files, (QStringList{QStringLiteral("Old.txt"), QStringLiteral("d.json"), QStringLiteral("deck.pptx"),
                                  QStringLiteral("p.jpg")}));
    EXPECT_FALSE(bookByTitle(QStringLiteral("Old"))) << "text that is not UTF-8 is no book";
}

TEST_F(DocumentImport, AFolderForFilesOnlyTakesEverythingAsFiles) {
    auto& tree = LibraryTreeRepository::instance();
    tree.createFolder(LibraryTreeRepository::rootId, QStringLiteral("Plain"), QStringLiteral("파일"));
    const QString plain = tree.childrenOf(LibraryTreeRepository::rootId).last().id;
    // Changes the row directly in the database, past the repository, so the tree has to be
    // reloaded before the import can see the new kind.
    database().sql().exec(QStringLiteral("UPDATE library_nodes SET kind = 'plain' WHERE id = ?"), {plain});
    tree.reload();
    const qint64 before = books();
    const std::pair<int, int> made =
        awaitTask(importIntoFolder({write(QStringLiteral("a.txt"), "Text."), write(QStringLiteral("b.jpg"), "j")}, plain), 10000);
    // The same kind of text file gave a book in the test above; here the folder's kind overrules
    // the format.
    EXPECT_EQ(made, std::make_pair(0, 2));
    EXPECT_EQ(books(), before);
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

TEST(HtmlText, KeepsBlocksAndItemsAndDecodesOnlyTheBasicReferences) {
    // The script holds a "<p>" inside a string and has its tag in capitals, yet its content must
    // not leak into the text. The link tag begins with the same letters as a list item but must
    // not give a bullet.
    const QString html = QStringLiteral(
        "<html><head><title>T</title><style>p{}</style><SCRIPT>var a = '<p>';</SCRIPT></head><body>"
        "<h1>Head</h1><p>One<br/>two &amp;lt; &amp; &#x41;&#66;&mdash;&#xZZ;</p><ul><li class=\"x\">a</li><link href=\"y\">"
        "<li>b</li></ul></body></html>");
    // The references are decoded once: "&amp;lt;" becomes "&lt;" and not "<". The numeric ones
    // give A and B, while the named &mdash; and the malformed &#xZZ; stay as written.
    const QString text = TextImportService::_normalizeExtractedText(TextImportService::_htmlToText(html));
    // The head's title is no text of the page: a book has its own, and the page's body often repeats it.
    EXPECT_EQ(text.toStdString(), QStringLiteral("Head\n\n One\ntwo &lt; & AB&mdash;&#xZZ;\n\n \u2022 a\n\n \u2022 b").toStdString());
    // 0x110000 is one past the last Unicode code point and throws. 0x10FFFF is the last one and
    // takes two UTF-16 units, hence the size of 2 below.
    EXPECT_THROW(TextImportService::_decodeHtmlEntities(QStringLiteral("&#x110000;")), std::exception);
    EXPECT_EQ(TextImportService::_decodeHtmlEntities(QStringLiteral("&#x10FFFF;")).size(), 2);
}

TEST(SubtitleText, TurnsCuesIntoStampedParagraphs) {
    // Counters and tags are dropped, and the lines of a cue are joined by a space. The stamp uses
    // the start time alone, leaves out the hours when they are zero and cuts the fraction, so
    // 01:02:03,500 gives [01:02:03].
    const QString srt = QStringLiteral("1\r\n00:00:01,000 --> 00:00:02,000\r\n<i>Hello</i>\r\nthere\r\n\r\n2\r\n"
                                       "01:02:03,500 --> 01:02:04,000\r\nLater\r\n");
    EXPECT_EQ(TextImportService::extractSubtitleText(srt), QStringLiteral("[00:01] Hello there\n\n[01:02:03] Later\n\n"));
    // Only the line with NOTE is dropped, and the line right after it stays. The time has no hours
    // here, and the setting behind the end time is ignored.
    const QString vtt = QStringLiteral("WEBVTT\n\nNOTE a note\nkept line\n\n00:05.000 --> 00:06.000 align:start\nCue\n");
    EXPECT_EQ(TextImportService::extractSubtitleText(vtt), QStringLiteral("kept line\n\n[00:05] Cue\n\n"));
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

TEST_F(DocumentImport, AnEpubIsReadInSpineOrder) {
    const QString epub = file(QStringLiteral("book.epub"));
    // The archive stores page a before page b and the names sort that way too, but the spine names
    // b first. The links are relative to the folder of content.opf, and the spine entry "gone",
    // which is not in the manifest, is passed over.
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
    // There is no container and no spine. Page z is stored first but must come last, so the order
    // is by name and not by place in the archive.
    writeZip(loose, {{QStringLiteral("z.html"), "<p>Zed.</p>"}, {QStringLiteral("a.htm"), "<p>Ay.</p>"}});
    EXPECT_EQ(TextImportService::instance().extractTextByFormat(loose, FileFormat::epub), QStringLiteral("Ay.\n\nZed."));
    const QString broken = file(QStringLiteral("broken.epub"));
    // The XML stops in the middle of a tag. The reader throws for it, and the import below catches
    // that and keeps the file.
    writeZip(broken, {{QStringLiteral("META-INF/container.xml"), "<container><rootfile"}});
    EXPECT_ANY_THROW(TextImportService::instance().extractTextByFormat(broken, FileFormat::epub));
    const std::pair<int, int> made = awaitTask(importIntoFolder({epub, broken}, LibraryTreeRepository::inboxId), 10000);
    EXPECT_EQ(made, std::make_pair(1, 1)) << "a broken container is kept as a file";
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

TEST(HtmlText, AReferenceToASurrogateGivesTheReplacementCharacter) {
    // 55296 is 0xD800 in decimal, so both notations and both cases of the hex digits are covered.
    // The last entry is a real character beyond 16 bits and must come through whole.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("a&#xD800;b"), QStringLiteral("a\uFFFDb")},
        {QStringLiteral("&#55296;x"), QStringLiteral("\uFFFDx")},
        {QStringLiteral("&#xdfff;"), QStringLiteral("\uFFFD")},
        // Two halves written as two references are still no character.
        {QStringLiteral("&#xD83D;&#xDE00;"), QStringLiteral("\uFFFD\uFFFD")},
        {QStringLiteral("&#x1F600;"), QString::fromUtf8("\xF0\x9F\x98\x80")},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(TextImportService::_decodeHtmlEntities(in), out) << in.toStdString();
}

// Repeats the first surrogate case through the database, where the text is written and read back.
// The letter b after the reference must survive the trip.
TEST_F(DocumentImport, ASurrogateReferenceIsStoredWithoutTakingTheNextCharacter) {
    const QString page = write(QStringLiteral("in/Odd.html"), "<p>a&#xD800;b stays.</p>");
    EXPECT_EQ(awaitTask(importIntoFolder({page}, LibraryTreeRepository::inboxId), 10000), std::make_pair(1, 0));
    const std::optional<Book> book = bookByTitle(QStringLiteral("Odd"));
    ASSERT_TRUE(book);
    const QList<Paragraph> paras = ScriptureRepository::instance().getParagraphsByBook(book->id);
    ASSERT_EQ(paras.size(), 1);
    EXPECT_EQ(paras[0].bodyEn, QStringLiteral("a\uFFFDb stays."));
}

// An EPUB whose spine names one page `times` times; the page holds `words` words.
QString repeatingEpub(const QString& path, int times, int words) {
    // The archive has no META-INF/container.xml, so the reader must find content.opf by itself.
    // The page is stored once however often the spine names it, which keeps the archive small
    // while the text it yields grows.
    QByteArray spine;
    for (int i = 0; i < times; ++i) spine += R"(<itemref idref="p"/>)";
    QByteArray body = "<html><body><p>";
    for (int i = 0; i < words; ++i) body += "word ";
    body += "end.</p></body></html>";
    writeZip(path, {{QStringLiteral("content.opf"),
                     R"(<package><manifest><item id="p" href="p.xhtml"/></manifest><spine>)" + spine + "</spine></package>"},
                    {QStringLiteral("p.xhtml"), body}});
    return path;
}

TEST_F(DocumentImport, AnEpubSpineThatRepeatsAPageCountsEveryRepeatAgainstTheTextCap) {
    auto& svc = TextImportService::instance();
    // Below the cap a repeated page is read as often as the spine names it.
    EXPECT_EQ(svc.extractTextByFormat(repeatingEpub(file(QStringLiteral("twice.epub")), 2, 1), FileFormat::epub),
              QStringLiteral("word end.\n\nword end."));
    // About 1 MiB named 100 times: more text than a text file may hold.
    const QString big = repeatingEpub(file(QStringLiteral("Big.epub")), 100, 200'000);
    try {
        svc.extractTextByFormat(big, FileFormat::epub);
        ADD_FAILURE() << "the repeated page was not capped";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), L10nService::instance().tr(QStringLiteral("textImportKeptTooMuchText")));
    }
    const qint64 before = books();
    // The same failure through the whole import: the exception is caught, no book row is left
    // behind, and the file is kept together with the reason.
    const FolderImport made = awaitTask(importDocumentsIntoFolder({big}, LibraryTreeRepository::inboxId), 20000);
    EXPECT_EQ(made.books, 0);
    EXPECT_EQ(made.files, 1);
    EXPECT_EQ(books(), before);
    EXPECT_EQ(made.keptAsFiles,
              QStringList{L10nService::instance().t(
                  QStringLiteral("textImportKeptAsFile"),
                  {{QStringLiteral("name"), QStringLiteral("Big.epub")},
                   {QStringLiteral("reason"), L10nService::instance().tr(QStringLiteral("textImportKeptTooMuchText"))}})});
}

TEST_F(DocumentImport, ADocumentThatGivesNoBookIsKeptAsAFileAndSaysWhy) {
    auto& l10n = L10nService::instance();
    const QString broken = file(QStringLiteral("in/Broken.epub"));
    writeZip(broken, {{QStringLiteral("META-INF/container.xml"), "<container><rootfile"}});
    // One readable text, three documents that fail in different ways and one picture, in this
    // order.
    const QStringList paths{write(QStringLiteral("in/Good.txt"), "Fine words."), write(QStringLiteral("in/Old.txt"), "caf\xe9"),
                            broken, write(QStringLiteral("in/deck.pptx"), "not read here"),
                            write(QStringLiteral("in/p.jpg"), "jpg")};
    // Builds the expected line through the same translation keys, so the comparison holds in
    // whichever locale is active.
    auto kept = [&](const char* name, const QString& reason) {
        return l10n.t(QStringLiteral("textImportKeptAsFile"),
                      {{QStringLiteral("name"), QString::fromUtf8(name)}, {QStringLiteral("reason"), reason}});
    };
    const FolderImport made = awaitTask(importDocumentsIntoFolder(paths, LibraryTreeRepository::inboxId), 20000);
    EXPECT_EQ(made.books, 1);
    EXPECT_EQ(made.files, 4);
    // A picture is a file by its kind and needs no reason; each document that failed has one.
    const QStringList expected{kept("Old.txt", l10n.tr(QStringLiteral("textImportNotUtf8"))),
                               kept("Broken.epub", l10n.tr(QStringLiteral("textImportKeptDamaged"))),
                               kept("deck.pptx", l10n.t(QStringLiteral("textImportWrongKind"), {{QStringLiteral("kind"), QStringLiteral("PPTX")}}))};
    // The reasons keep the order of the paths passed in, without the good text and the picture.
    EXPECT_EQ(made.keptAsFiles, expected);
    // A missing translation would be expected to show the key's name. The comparison above could
    // not notice that, since both sides would contain it.
    for (const QString& line : made.keptAsFiles) EXPECT_FALSE(line.contains(QStringLiteral("textImport"))) << line.toStdString();

    // The text is chosen when the import runs, so the next import answers in Korean. The expected
    // line is written out in full, which also pins the wording and the filling of both
    // placeholders.
    l10n.setLocaleByCode(QStringLiteral("ko"));
    const FolderImport again =
        awaitTask(importDocumentsIntoFolder({write(QStringLiteral("in/Old2.txt"), "caf\xe9")}, LibraryTreeRepository::inboxId),
                  10000);
    EXPECT_EQ(again.keptAsFiles,
              QStringList{QStringLiteral("Old2.txt: 책으로 만들지 못해 라이브러리 파일로 보관했습니다 (텍스트 파일이 UTF-8 이 아닙니다)")});
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

TEST_F(DocumentImport, AStoredBookHoldsEveryDraftRowInOrderAndItsSidecar) {
    // Paragraph numbers start again in the second chapter, and two paragraphs have no Korean text.
    // Together they show the order within a chapter and how an empty text is stored.
    const QList<ChapterDraft> drafts{
        ChapterDraft{QStringLiteral("ch1"), QStringLiteral("One"), QStringLiteral("하나"),
                     {ParagraphDraft{QStringLiteral("1"), QStringLiteral("First \"quoted\"."), QString()},
                      ParagraphDraft{QStringLiteral("2"), QStringLiteral("Second."), QStringLiteral("둘째.")}}},
        ChapterDraft{QStringLiteral("ch2"), QStringLiteral("Two"), QStringLiteral("둘"),
                     {ParagraphDraft{QStringLiteral("1"), QStringLiteral("Third."), QString()}}}};
    // Must be connected before the import, or the signals it emits would be missed.
    QSignalSpy changes(&database().sql(), &Database::tablesChanged);
    const qint64 id = TextImportService::instance().importBook(drafts, QStringLiteral("user-1"), std::nullopt,
                                                               LibraryTreeRepository::inboxId, QStringLiteral("En"),
                                                               QStringLiteral("코"));
    QStringList rows;
    // Sorting by id shows the order in which the rows were inserted. The last three columns are
    // conditions that SQLite returns as 1 when true.
    database().sql().forEach(
        QStringLiteral("SELECT c.code, c.order_index, p.number, p.body_en, p.body_ko, p.order_index, "
                       "p.body_original IS NULL, p.note IS NULL, p.updated_at > 0 FROM paragraphs p "
                       "JOIN chapters c ON c.id = p.chapter_id WHERE p.book_id = ? ORDER BY p.id"),
        {id}, [&](const SqlCursor& c) {
            QStringList cells;
            // NULL is written out as a word so that it differs from an empty string. The empty
            // cell for body_ko in the first row therefore means that an empty text was stored.
            for (int i = 0; i < c.columnCount(); ++i) cells << (c.isNull(i) ? QStringLiteral("NULL") : c.text(i));
            rows << cells.join(QLatin1Char('|'));
        });
    // Both order_index columns count from 0, and that of the paragraphs starts again in each
    // chapter: "Third." has 0 in chapter 1.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("ch1|0|1|First \"quoted\".||0|1|1|1"),
                                 QStringLiteral("ch1|0|2|Second.|둘째.|1|1|1|1"),
                                 QStringLiteral("ch2|1|1|Third.||0|1|1|1")}));
    EXPECT_TRUE(linkedIn(LibraryTreeRepository::inboxId, id));
    bool paragraphsAnnounced = false;
    // The signal may come several times with different tables, so it is enough that one of its
    // lists names paragraphs.
    for (const QList<QVariant>& args : std::as_const(changes))
        paragraphsAnnounced = paragraphsAnnounced || args.at(0).toStringList().contains(QStringLiteral("paragraphs"));
    EXPECT_TRUE(paragraphsAnnounced) << "watchers of the paragraphs never heard of the new book";

    QFile sidecar(wsFolder() + QStringLiteral("/sources/book_%1.json").arg(id));
    ASSERT_TRUE(sidecar.open(QIODevice::ReadOnly));
    // Compared byte for byte: the order of the keys, the two-space indent, the escaped quotes, the
    // unescaped Korean letters and the lack of a final line break are all fixed here. The level is
    // written as 0 although the drafts do not set it.
    EXPECT_EQ(sidecar.readAll(), QByteArray(R"({
  "code": "user-1",
  "titleKo": "코",
  "titleEn": "En",
  "collection": "user-tree",
  "chapters": [
    {
      "code": "ch1",
      "titleEn": "One",
      "titleKo": "하나",
      "level": 0,
      "paragraphs": [
        {
          "number": "1",
          "bodyEn": "First \"quoted\".",
          "bodyKo": ""
        },
        {
          "number": "2",
          "bodyEn": "Second.",
          "bodyKo": "둘째."
        }
      ]
    },
    {
      "code": "ch2",
      "titleEn": "Two",
      "titleKo": "둘",
      "level": 0,
      "paragraphs": [
        {
          "number": "1",
          "bodyEn": "Third.",
          "bodyKo": ""
        }
      ]
    }
  ]
})"));
}

} // namespace
} // namespace zelvora::test
