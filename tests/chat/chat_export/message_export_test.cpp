/*
 * Checks the export of a single chat message as plain text, DOCX and PDF, and then what happens to
 * the result: saving, temporary files, opening and printing. Parsing and layout rules are tested
 * directly through the service's static helpers, while finished files are read back with unzip,
 * xmllint and the Poppler tools. Opener, font source, PATH and UI language belong to the whole
 * process. Tests that replace the opener, the font source or PATH put them back at the end, since
 * later tests in the same run would otherwise inherit them.
 */
#include "chat_export_fixture.h"
#include "services/chat/ai_message_export_service.h"
#include "support/await_task.h"
#include "support/temp_home.h"
#include "util/private_temp.h"
#include "util/state_error.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <vector>

namespace zelvora::test {
namespace {

using Svc = AiMessageExportService;

// The fixture hands out a pointer, while the service calls here take a message; this copies it
// out. The time is fixed at 10:20:30.123, which the expected texts below rely on.
AiChatMessage message(const QString& role, const QString& content) {
    return *chatMessage(role, content, marchFourth());
}

QString unzipPart(const QString& zip, const QString& part) {
    // unzip reads names as patterns: the brackets need escaping.
    QString pattern = part;
    // Turns "[Content_Types].xml" into "\[Content_Types].xml". The closing bracket can stay, as it
    // has no special meaning without an opening one.
    pattern.replace(QLatin1Char('['), QStringLiteral("\\["));
    return runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, pattern}).out;
}

class MessageExport : public ExportTest {};

TEST_F(MessageExport, TextFormAndRoleLabels) {
    EXPECT_EQ(aiMessageExportService().toTxt(message(QStringLiteral("user"), QStringLiteral("안녕"))),
              QStringLiteral("[User] 2025-03-04T10:20:30.123\n\n안녕\n"));
    // Only the exact, lower-case "user" gets the User label. "User" with a capital and an empty
    // role both fall to Assistant.
    for (const char* role : {"assistant", "system", "User", ""})
        EXPECT_TRUE(aiMessageExportService().toTxt(message(QString::fromLatin1(role), QString())).startsWith(QStringLiteral("[Assistant] ")));
    // With no content the three newlines are the end of the header line, the blank line and the
    // one that closes the text.
    EXPECT_TRUE(aiMessageExportService().toTxt(message(QStringLiteral("assistant"), QString())).endsWith(QStringLiteral("\n\n\n")));
}

TEST_F(MessageExport, MimeTypesByEnding) {
    // The ending is compared without regard to case and needs its dot: "a.PDF" is a PDF, a bare
    // "pdf" is not. Endings outside the known ones, such as ".md", get the general binary type.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("a.PDF"), QStringLiteral("application/pdf")},
        {QStringLiteral("a.txt"), QStringLiteral("text/plain")},
        {QStringLiteral("x.Docx"), QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QStringLiteral("a.md"), QStringLiteral("application/octet-stream")},
        {QStringLiteral("pdf"), QStringLiteral("application/octet-stream")},
    };
    for (const auto& [name, mime] : cases) EXPECT_EQ(Svc::_mimeFor(name), mime) << name.toStdString();
}

TEST_F(MessageExport, BoldMarkers) {
    using Segs = QList<_PdfSeg>;
    // Each "**" switches bold on or off, and empty pieces are dropped. In "***x" the first two
    // stars open bold and the third is text, giving a bold "*x"; "****" opens and closes around
    // nothing and gives an empty list. A marker that is never closed keeps bold on to the end, and
    // a single star is ordinary text.
    const std::vector<std::pair<QString, Segs>> cases = {
        {QString(), Segs{}},
        {QStringLiteral("plain"), Segs{{QStringLiteral("plain"), false}}},
        {QStringLiteral("a **b** c"), Segs{{QStringLiteral("a "), false}, {QStringLiteral("b"), true}, {QStringLiteral(" c"), false}}},
        {QStringLiteral("**open rest"), Segs{{QStringLiteral("open rest"), true}}},
        {QStringLiteral("one * star"), Segs{{QStringLiteral("one * star"), false}}},
        {QStringLiteral("***x"), Segs{{QStringLiteral("*x"), true}}},
        {QStringLiteral("****"), Segs{}},
    };
    for (const auto& [text, segs] : cases) EXPECT_EQ(Svc::_parseBold(text), segs) << text.toStdString();
}

TEST_F(MessageExport, ChunkRule) {
    // The four values fit 6000 divided by the font size, kept between 200 and 800. Size 11 gives
    // 545 and size 10 gives 600, while size 100 would give 60 and is raised to 200, and size 5
    // would give 1200 and is lowered to 800.
    EXPECT_EQ(Svc::_pwChunkFor(11), 545);
    EXPECT_EQ(Svc::_pwChunkFor(10), 600);
    EXPECT_EQ(Svc::_pwChunkFor(100), 200);
    EXPECT_EQ(Svc::_pwChunkFor(5), 800);
    QList<int> lengths;
    // Code is set at size 10, so its limit is 600. The 1300 characters hold no space or full stop
    // to cut at and split into 600, 600 and 100.
    for (const ChatPdfBlock& b : Svc::_contentBlocks(QStringLiteral("```\n") + QString(1300, QLatin1Char('x'))))
        lengths << int(b.text().size());
    EXPECT_EQ(lengths, (QList<int>{600, 600, 100}));
    // Sentence ends are the preferred cuts.
    const QString sentences = repeated(QString(99, QLatin1Char('a')) + QLatin1Char('.'), 7);
    lengths.clear();
    // Seven sentences of 100 characters make 700. At size 10 the first piece ends with the sixth
    // full stop, at 600, and the seventh sentence is left for the second.
    for (const ChatPdfBlock& b : Svc::_flowText(sentences, 10, std::nullopt, 0)) lengths << int(b.text().size());
    EXPECT_EQ(lengths, (QList<int>{600, 100}));
}

TEST_F(MessageExport, ParagraphThresholdIs545Characters) {
    // The markers count towards the length: 5 characters for "**b**" plus 540 make exactly 545,
    // the limit at size 11. Up to there the paragraph stays one block with its bold parsed.
    const QString at = QStringLiteral("**b**") + QString(540, QLatin1Char('x'));
    const auto rich = Svc::_contentBlocks(at);
    ASSERT_EQ(rich.size(), 1);
    EXPECT_EQ(rich[0].segs.first(), (_PdfSeg{QStringLiteral("b"), true}));
    // One more character makes 546. The text is then cut into pieces as it stands, without parsing
    // bold.
    const auto flowed = Svc::_contentBlocks(at + QLatin1Char('x'));
    ASSERT_EQ(flowed.size(), 2);
    EXPECT_TRUE(flowed[0].text().startsWith(QStringLiteral("**b**"))) << "markers stay visible";
}

TEST_F(MessageExport, MarkdownLayoutRules) {
    using K = ChatPdfBlock::Kind;
    // One line of Markdown and the block it must become; marker is the bullet or number printed in
    // front of a list row.
    struct Case {
        QString line;
        K kind;
        double size;
        bool bold;
        double inset;
        QString text;
        QString marker;
    };
    // Seven hashes are no heading, and "- " with nothing behind it is no list item; both stay text
    // as typed. The inset is 4 for each leading space, so 3 spaces give 12 and 12 give 48. List
    // numbers are parsed, not copied: "007." becomes "7. ", and a number too large for 64 bits
    // falls back to "1. ". A line of just "***" is a rule, not a bold marker, while spaces before
    // ordinary text are kept.
    const std::vector<Case> cases = {
        {QStringLiteral("# One"), K::text, 20, true, 0, QStringLiteral("One"), {}},
        {QStringLiteral("##### Five"), K::text, 12, true, 0, QStringLiteral("Five"), {}},
        {QStringLiteral("####### seven"), K::text, 11, false, 0, QStringLiteral("####### seven"), {}},
        {QStringLiteral("- "), K::text, 11, false, 0, QStringLiteral("- "), {}},
        {QStringLiteral("   * item"), K::row, 11, false, 12, QStringLiteral("item"), QStringLiteral("• ")},
        {QStringLiteral("            - deep"), K::row, 11, false, 48, QStringLiteral("deep"), QStringLiteral("• ")},
        {QStringLiteral("007. seven"), K::row, 11, false, 0, QStringLiteral("seven"), QStringLiteral("7. ")},
        {QStringLiteral("99999999999999999999. big"), K::row, 11, false, 0, QStringLiteral("big"), QStringLiteral("1. ")},
        {QStringLiteral("  ---  "), K::rule, 11, false, 0, QString(), {}},
        {QStringLiteral("***"), K::rule, 11, false, 0, QString(), {}},
        {QStringLiteral("  indented"), K::text, 11, false, 0, QStringLiteral("  indented"), {}},
    };
    for (const Case& c : cases) {
        auto blocks = Svc::_contentBlocks(c.line);
        // A gap in front is only spacing, so it is dropped and the one block that carries the line
        // is compared. The emptiness check comes first because first() must not be called on an
        // empty list.
        if (!blocks.isEmpty() && blocks.first().kind == K::gap) blocks.removeFirst();
        ASSERT_EQ(blocks.size(), 1) << c.line.toStdString();
        const ChatPdfBlock& b = blocks.first();
        EXPECT_EQ(b.kind, c.kind) << c.line.toStdString();
        // A rule has no text or font to compare, only its height.
        if (c.kind == K::rule) {
            EXPECT_EQ(b.height, 16);
            continue;
        }
        EXPECT_EQ(b.size, c.size) << c.line.toStdString();
        EXPECT_EQ(b.bold, c.bold) << c.line.toStdString();
        EXPECT_EQ(b.inset, c.inset) << c.line.toStdString();
        EXPECT_EQ(b.text(), c.text) << c.line.toStdString();
        EXPECT_EQ(b.marker, c.marker) << c.line.toStdString();
    }
    // Levels 2 to 4 get 8 pt above, level 1 none; an empty line is 8 pt.
    const auto h2 = Svc::_contentBlocks(QStringLiteral("## Two"));
    // The space above a heading is a block of its own, placed before the heading.
    ASSERT_EQ(h2.size(), 2);
    EXPECT_EQ(h2[0].kind, K::gap);
    EXPECT_EQ(h2[0].height, 8);
    // Empty content still counts as one empty line, so the result is a gap and not an empty list.
    const auto empty = Svc::_contentBlocks(QString());
    ASSERT_EQ(empty.size(), 1);
    EXPECT_EQ(empty[0].kind, K::gap);
}

TEST_F(MessageExport, CodeFences) {
    using K = ChatPdfBlock::Kind;
    const auto blocks = Svc::_contentBlocks(QStringLiteral("```python\n  x = 1  \n# not a heading\n```\nafter\n```\nopen"));
    // Lines inside a fence become one block with their spaces kept and their Markdown left alone;
    // the fence lines themselves and the language word leave no block.
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(blocks[0].text(), QStringLiteral("  x = 1  \n# not a heading"));
    // Code differs from body text in size, inset and colour. The smaller size also raises its
    // chunk limit from 545 to 600.
    EXPECT_EQ(blocks[0].size, 10);
    EXPECT_EQ(blocks[0].inset, 20);
    EXPECT_EQ(blocks[0].color, QColor(0x3C, 0x3C, 0x3C));
    EXPECT_EQ(blocks[1].kind, K::text);
    EXPECT_EQ(blocks[1].text(), QStringLiteral("after"));
    EXPECT_EQ(blocks[2].text(), QStringLiteral("open")) << "an unclosed block is still printed";
}

TEST_F(MessageExport, DocxEscapingAndDroppedCharacters) {
    // XML 1.0 allows neither U+0001, U+000B and U+FFFE nor lone surrogates, not even escaped, so
    // they are dropped. The JSON export instead puts U+FFFD in place of a lone surrogate. Tabs,
    // newlines and proper surrogate pairs such as the emoji are kept.
    const std::vector<std::pair<QString, QString>> escapes = {
        {QStringLiteral("a&b<c>\"d'e"), QStringLiteral("a&amp;b&lt;c&gt;&quot;d&apos;e")},
        {QStringLiteral("x\x01\x0B\uFFFEy"), QStringLiteral("xy")},
        {QString(QChar(0xDC00)) + QStringLiteral("z") + QString(QChar(0xD800)), QStringLiteral("z")},
        {QStringLiteral("\U0001F600\t\n"), QStringLiteral("\U0001F600\t\n")},
    };
    for (const auto& [in, out] : escapes) EXPECT_EQ(Svc::_xmlEscape(in), out);
    // A tab splits the text inside its run, while a line break starts a new run. Run properties
    // hold only for their own run, so the italic mark has to be repeated there. "\r\n" counts as
    // one break.
    EXPECT_EQ(Svc::_para(QStringLiteral("a\tb\r\nc"), true),
              QStringLiteral("<w:p><w:r><w:rPr><w:i/></w:rPr><w:t xml:space=\"preserve\">a</w:t><w:tab/>"
                             "<w:t xml:space=\"preserve\">b</w:t></w:r><w:r><w:rPr><w:i/></w:rPr><w:br/>"
                             "<w:t xml:space=\"preserve\">c</w:t></w:r></w:p>"));
    // Empty text still gives a paragraph, which is how the document gets its blank line under the
    // timestamp.
    EXPECT_EQ(Svc::_para(QString()), QStringLiteral("<w:p><w:r></w:r></w:p>"));
}

TEST_F(MessageExport, DocxPackageIsValidWithTheThreePartsInOrder) {
    const QString content = QStringLiteral("a\r\nb\n<&>\x02 한국어 \U0001F600\tend");
    const QByteArray bytes = aiMessageExportService().toDocxBytes(message(QStringLiteral("assistant"), content));
    const QString file = path(QStringLiteral("m.docx"));
    ASSERT_TRUE(writeFileBytes(file, bytes));
    // unzip -t unpacks each entry and checks its CRC, so a wrong checksum or size in the archive
    // fails here.
    const ToolRun test = runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), file});
    EXPECT_EQ(test.exitCode, 0) << test.out.toStdString();
    // -Z -1 lists the bare names in archive order, one on each line, so this fixes the order as
    // well as the set of parts.
    const ToolRun list = runTool(QStringLiteral("unzip"), {QStringLiteral("-Z"), QStringLiteral("-1"), file});
    EXPECT_EQ(list.out, QStringLiteral("[Content_Types].xml\n_rels/.rels\nword/document.xml\n"));
    const ToolRun verbose = runTool(QStringLiteral("unzip"), {QStringLiteral("-v"), file});
    // The verbose list shows "Defl:" for each deflated entry. Three of them mean that no part was
    // merely stored.
    EXPECT_EQ(verbose.out.count(QStringLiteral("Defl:")), 3) << verbose.out.toStdString();
    for (const QString& part : {QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels/.rels"), QStringLiteral("word/document.xml")}) {
        // The same file is reused and overwritten for each part. xmllint without a schema tests
        // only that the XML is well formed.
        const QString xml = path(QStringLiteral("part.xml"));
        writeFileBytes(xml, unzipPart(file, part).toUtf8());
        const ToolRun lint = runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), xml});
        EXPECT_EQ(lint.exitCode, 0) << part.toStdString() << lint.err.toStdString();
    }
    const QString doc = unzipPart(file, QStringLiteral("word/document.xml"));
    // Each "\n" in the content starts a new paragraph. The "\r" left at the end of the first line
    // becomes a run with a break, the U+0002 is dropped, and the tab splits the last line in two.
    // Word counts w:sz in half points, so 32 is a 16 pt heading.
    const QString expected = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">\n<w:body>\n"
        "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr>"
        "<w:t xml:space=\"preserve\">Assistant</w:t></w:r></w:p>\n"
        "<w:p><w:r><w:rPr><w:i/></w:rPr><w:t xml:space=\"preserve\">2025-03-04T10:20:30.123</w:t></w:r></w:p>\n"
        "<w:p><w:r></w:r></w:p>\n"
        "<w:p><w:r><w:t xml:space=\"preserve\">a</w:t></w:r><w:r><w:br/></w:r></w:p>\n"
        "<w:p><w:r><w:t xml:space=\"preserve\">b</w:t></w:r></w:p>\n"
        "<w:p><w:r><w:t xml:space=\"preserve\">&lt;&amp;&gt; 한국어 \U0001F600</w:t><w:tab/>"
        "<w:t xml:space=\"preserve\">end</w:t></w:r></w:p>\n"
        "</w:body>\n</w:document>");
    EXPECT_EQ(doc, expected);
    EXPECT_EQ(unzipPart(file, QStringLiteral("_rels/.rels")),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
                             "  <Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>\n"
                             "</Relationships>"));
}

TEST_F(MessageExport, PdfIsA4WithEmbeddedFontsAndTheText) {
    // Mixes Korean, Latin, Arabic and Thai with a heading, bold, both kinds of list, a rule and a
    // fence, so one export needs several scripts and each kind of block.
    const QString content = QStringLiteral(
        "# 제목 Heading\n\n**굵게** plain English\n- item\n007. seven\n---\nالعربية ภาษาไทย\n```cpp\nint x;\n```");
    const QByteArray pdf = awaitTask(aiMessageExportService().toPdfBytes(message(QStringLiteral("assistant"), content)), 60000);
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    const QString file = path(QStringLiteral("m.pdf"));
    ASSERT_TRUE(writeFileBytes(file, pdf));
    const ToolRun info = runTool(QStringLiteral("pdfinfo"), {file});
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info.out);
    ASSERT_TRUE(size.hasMatch()) << info.out.toStdString();
    // A4 is 210 x 297 mm; at 72 points to the inch that is 595.28 x 841.89. One point of tolerance
    // allows for rounding.
    EXPECT_NEAR(size.captured(1).toDouble(), 595.28, 1.0);
    EXPECT_NEAR(size.captured(2).toDouble(), 841.89, 1.0);
    const ToolRun fonts = runTool(QStringLiteral("pdffonts"), {file});
    // The first two lines of pdffonts are the column titles and a row of dashes.
    const QStringList rows = fonts.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(rows.isEmpty());
    for (const QString& row : rows) {
        const QStringList cols = row.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        ASSERT_GE(cols.size(), 5);
        // Counted from the right, because a font type such as "CID TrueType" contains a space and
        // shifts the columns on the left. The last five fields are emb, sub, uni and the two
        // numbers of the object ID, so the fifth from the end says whether the font is embedded.
        EXPECT_EQ(cols.at(cols.size() - 5), QStringLiteral("yes")) << "not embedded: " << row.toStdString();
    }
    const QString text = runTool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")}).out;
    // "7." shows that the parsed number is printed, not the typed "007.". The Arabic line is part
    // of the page but isn't searched for.
    for (const QString& want : {QStringLiteral("Assistant"), QStringLiteral("2025-03-04T10:20:30.123"), QStringLiteral("제목"),
                                QStringLiteral("굵게"), QStringLiteral("plain English"), QStringLiteral("7."),
                                QStringLiteral("ภาษาไทย"), QStringLiteral("int x;")})
        EXPECT_TRUE(text.contains(want)) << want.toStdString() << " missing in: " << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("**"))) << "bold markers are not printed";
    EXPECT_FALSE(text.contains(QStringLiteral("cpp"))) << "the fence's language is not printed";
    // With -singlefile pdftoppm renders just the first page and adds ".png" to the name without a
    // page number. The picture stays in the screenshot folder for a person to look at.
    const ToolRun page = runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                                                              QStringLiteral("-singlefile"), file,
                                                              QDir(screenshotFolder()).filePath(QStringLiteral("chat_export_pdf_page1"))});
    EXPECT_EQ(page.exitCode, 0) << page.err.toStdString();
}

TEST_F(MessageExport, HardInputStillGivesAPdf) {
    // 60,000 characters in a single list item, with no line break, so one row has to run over
    // several pages.
    const QString tallItem = QStringLiteral("- ") + repeated(QStringLiteral("word "), 12000);
    const QString surrogates = QString(QChar(0xD800)) + QStringLiteral("a") + QString(QChar(0xDFFF));
    // Beside the long items: no content at all, about a million letters with no space to break at,
    // control characters with lone surrogates, bold and a fence that are never closed, and
    // right-to-left text with emoji. Each must end in a PDF, not an error or an endless layout.
    const std::vector<QString> contents = {
        QString(),
        tallItem,
        QStringLiteral("1. ") + repeated(QStringLiteral("숫자 "), 12000),
        QString(1 << 20, QLatin1Char('z')),
        QStringLiteral("\x01\x02\x1b[31m red\x7f") + surrogates,
        QStringLiteral("**never closed\n```\nunclosed"),
        QStringLiteral("שלום עולם mixed עם English 😀👍🏽"),
    };
    int pages = 0;
    for (const QString& c : contents) {
        const QByteArray pdf = awaitTask(aiMessageExportService().toPdfBytes(message(QStringLiteral("assistant"), c)), 120000);
        ASSERT_TRUE(pdf.startsWith("%PDF-")) << c.left(20).toStdString();
        if (c == tallItem) {
            const QString file = path(QStringLiteral("tall.pdf"));
            writeFileBytes(file, pdf);
            const QString info = runTool(QStringLiteral("pdfinfo"), {file}).out;
            // If pdfinfo fails or prints no page count, captured(1) is empty and toInt gives 0, so
            // the check after the loop fails too.
            pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
        }
    }
    EXPECT_GT(pages, 1) << "a list row taller than a page flows on";
}

TEST_F(MessageExport, MissingMainFontIsAClearErrorAndTheNextExportTriesAgain) {
    // Fonts loaded by an earlier export would be used again and the replaced source never asked,
    // so they are forgotten first.
    NotesExportService::instance().resetPdfFontsForTests();
    // An empty optional plays a font file that can't be found.
    setFontFileSourceForTests([](const QString&) { return std::optional<QByteArray>(); });
    try {
        awaitTask(aiMessageExportService().toPdfBytes(message(QStringLiteral("user"), QStringLiteral("x"))), 60000);
        ADD_FAILURE() << "no error";
    } catch (const StateError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("NotoSansKR-Regular.ttf"))) << e.message().toStdString();
    }
    // The fonts are deliberately not reset again here. That the next export works shows that a
    // failed load isn't remembered.
    setFontFileSourceForTests(nullptr);
    EXPECT_TRUE(awaitTask(aiMessageExportService().toPdfBytes(message(QStringLiteral("user"), QStringLiteral("x"))), 60000).startsWith("%PDF-"));
}

TEST_F(MessageExport, SaveAndTempFilesGoToThePrivateFolder) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    const QString target = path(QStringLiteral("out.txt"));
    writeFileBytes(target, "old");
    dialogs->saveAnswer = target;
    const auto saved = awaitTask(aiMessageExportService().saveText(QStringLiteral("새 글"), QStringLiteral("ai-chat-x.txt")));
    ASSERT_TRUE(saved);
    EXPECT_EQ(readFileBytes(target), QStringLiteral("새 글").toUtf8());
    EXPECT_EQ(dialogs->saveTitle, QStringLiteral("Save"));

    // Only the last part of the given name is used; the "../" steps must not lead out of the
    // private folder.
    const QString temp = awaitTask(aiMessageExportService().writeTempFile("%PDF-1", QStringLiteral("../../escape.pdf")));
    EXPECT_EQ(QFileInfo(temp).absolutePath(), QFileInfo(privateTempFolder()).absoluteFilePath());
    EXPECT_EQ(QFileInfo(temp).fileName(), QStringLiteral("escape.pdf"));
    EXPECT_EQ(readFileBytes(temp), QByteArray("%PDF-1"));
}

TEST_F(MessageExport, OnlyOurPdfsReachTheOpener) {
    QStringList opened;
    // The function captures the local list by reference and is kept by the service, so it has to
    // be replaced before this test returns.
    Svc::setOpenerForTests([&](const QString& p) {
        opened << p;
        return true;
    });
    // The space and the apostrophe show that the path reaches the opener whole, without quoting or
    // splitting.
    const QString pdf = path(QStringLiteral("a b's.pdf"));
    writeFileBytes(pdf, "%PDF-1.4 x");
    const QString script = path(QStringLiteral("run.pdf"));
    // The name ends in ".pdf" but the content is a shell script, so a check of the ending alone
    // would let it through.
    writeFileBytes(script, "#!/bin/sh\necho hi\n");
    EXPECT_TRUE(awaitTask(aiMessageExportService().openInDefaultApp(pdf)));
    EXPECT_FALSE(awaitTask(aiMessageExportService().openInDefaultApp(script)));
    EXPECT_FALSE(awaitTask(aiMessageExportService().openInDefaultApp(path(QStringLiteral("missing.pdf")))));
    EXPECT_FALSE(awaitTask(aiMessageExportService().openInDefaultApp(dir.path())));
    // One entry: the script, the missing file and the folder were refused before the opener was
    // called, not merely reported as failed.
    EXPECT_EQ(opened, QStringList{pdf});
    Svc::setOpenerForTests([](const QString&) { return false; });
    EXPECT_FALSE(awaitTask(aiMessageExportService().openInDefaultApp(pdf))) << "no application for PDF files";
    Svc::setOpenerForTests(nullptr);
}

TEST_F(MessageExport, PrintHandsThePathToLpAsOneArgument) {
    const QString bin = path(QStringLiteral("bin"));
    QDir().mkpath(bin);
    const QString log = path(QStringLiteral("lp.log"));
    const QString lp = QDir(bin).filePath(QStringLiteral("lp"));
    writeFileBytes(lp, QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\n"
                                      "case \"$1\" in *fail*) exit 3;; esac\nexit 0\n").arg(log).toUtf8());
    // Without the execute permission the search through PATH would pass over this file.
    QFile::setPermissions(lp, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8() + ":" + oldPath);
    const QDir here(dir.path());
    const std::vector<std::pair<QString, bool>> cases = {
        {here.filePath(QStringLiteral("with space.pdf")), true},
        {here.filePath(QStringLiteral("it's.pdf")), true},
        {here.filePath(QStringLiteral("-dash.pdf")), true},
        {here.filePath(QStringLiteral("fail.pdf")), false},
    };
    for (const auto& [file, ok] : cases) {
        // The script appends, so lines from the round before would spoil the comparison.
        QFile::remove(log);
        EXPECT_EQ(awaitTask(aiMessageExportService().printFile(file), 20000), ok) << file.toStdString();
        // Exactly one line, equal to the path: no options are added and nothing is split or
        // quoted.
        EXPECT_EQ(QString::fromUtf8(readFileBytes(log)), file + QLatin1Char('\n'));
    }
    // From a relative "-dash.pdf" lp still gets a path, never an option.
    QFile::remove(log);
    awaitTask(aiMessageExportService().printFile(QStringLiteral("-x.pdf")), 20000);
    // The leading slash shows that the relative name was made absolute, so it can't begin with a
    // dash.
    EXPECT_TRUE(QString::fromUtf8(readFileBytes(log)).startsWith(QLatin1Char('/')));
    // The real lp of cups-client, with no printer here: the failure path.
    qputenv("PATH", oldPath);
    // Skipped where lp isn't installed.
    if (!QStandardPaths::findExecutable(QStringLiteral("lp")).isEmpty()) {
        const QString pdf = here.filePath(QStringLiteral("real.pdf"));
        writeFileBytes(pdf, "%PDF-1.4\n%%EOF\n");
        EXPECT_FALSE(awaitTask(aiMessageExportService().printFile(pdf), 30000));
    }
    // With nothing to find in PATH the program can't be started at all; that too must give false
    // and not an exception.
    qputenv("PATH", QByteArray("/nonexistent"));
    EXPECT_FALSE(awaitTask(aiMessageExportService().printFile(cases[0].first), 20000)) << "no lp at all";
    qputenv("PATH", oldPath);
    // Inside a single-quoted PowerShell string an apostrophe is written twice, so "it's" becomes
    // "it''s". Only the command text is compared and nothing is run, so this works on any
    // platform.
    EXPECT_EQ(Svc::_powershellPrintCommand(QStringLiteral("C:\\it's.pdf")),
              QStringLiteral("Start-Process -FilePath 'C:\\it''s.pdf' -Verb Print"));
}

} // namespace
} // namespace zelvora::test
