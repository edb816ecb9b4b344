#include "import/pdf_import/pdf_fixture.h"

#include "services/import/ocr_service.h"
#include "services/import/pdf_text_reader.h"
#include "support/qstring_print.h"
#include "util/state_error.h"

#include <QProcess>
#include <QRegularExpression>

namespace zelvora::test {
namespace {

using PdfText = PdfFixture;

QStringList wordsOf(const QString& text) {
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// What poppler's own command-line tool reads from the file, as words.
QStringList pdftotextWords(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    return wordsOf(QString::fromUtf8(p.readAllStandardOutput()));
}

PdfTextRun runAt(const char* text, double left, double top, double right, double bottom) {
    return PdfTextRun{QString::fromUtf8(text), PdfBox{left, top, right, bottom}};
}

TEST_F(PdfText, SingleColumnWordsEqualPdftotextsAndKeepTheirLayout) {
    QList<DrawnPage> pages;
    for (int p = 0; p < 3; ++p) {
        DrawnPage page;
        for (int l = 0; l < 12; ++l)
            page << DrawnLine{72, 80.0 + 24 * l,
                              QStringLiteral("Page %1 line %2 tells of the law and the light.").arg(p + 1).arg(l + 1)};
        pages << page;
    }
    pages[1] << DrawnLine{72, 500, QStringLiteral("한국어 문장도 들어 있습니다."), 12, QStringLiteral("Noto Sans CJK KR")};
    const QString path = pdf(QStringLiteral("plain.pdf"), pages);
    auto& svc = TextImportService::instance();
    const QString text = svc.extractPdfText(path);
    EXPECT_EQ(wordsOf(text), pdftotextWords(path));
    EXPECT_TRUE(text.contains(QStringLiteral("한국어 문장도 들어 있습니다.")));

    const QList<PdfLayoutBlock> layout = svc.layoutOf(path);
    ASSERT_EQ(layout.size(), 37);
    const PdfLayoutBlock& first = layout.first();
    EXPECT_EQ(first.page, 0);
    EXPECT_EQ(first.col, 0);
    EXPECT_EQ(first.x, 72);
    EXPECT_EQ(first.y, 80);
    EXPECT_EQ(first.text, QStringLiteral("Page 1 line 1 tells of the law and the light."));
    EXPECT_GT(first.w, 100);
    EXPECT_EQ(layout.last().page, 2);
    // Blocks come by page, then from the top down.
    for (qsizetype i = 1; i < layout.size(); ++i)
        EXPECT_LE(std::tie(layout[i - 1].page, layout[i - 1].y), std::tie(layout[i].page, layout[i].y)) << i;
}

TEST_F(PdfText, ATwoColumnPageReadsTheLeftColumnFirstAndKeepsAWideTitleOnTheLeft) {
    DrawnPage page{DrawnLine{60, 40, QStringLiteral("A Title Running Across The Whole Width Of This Page Here"), 16}};
    for (int l = 0; l < 5; ++l) {
        page << DrawnLine{40, 100.0 + 20 * l, QStringLiteral("Left %1 words").arg(l + 1)};
        page << DrawnLine{330, 100.0 + 20 * l, QStringLiteral("Right %1 words").arg(l + 1)};
    }
    const QString path = pdf(QStringLiteral("two.pdf"), {page});
    const QString text = TextImportService::instance().extractPdfText(path);
    // The room under the title ends a paragraph; the columns' lines follow one another.
    EXPECT_EQ(text, QStringLiteral("A Title Running Across The Whole Width Of This Page Here\n\nLeft 1 words\nLeft 2 words\n"
                                   "Left 3 words\nLeft 4 words\nLeft 5 words\nRight 1 words\nRight 2 words\n"
                                   "Right 3 words\nRight 4 words\nRight 5 words"));
    const QList<PdfLayoutBlock> layout = TextImportService::instance().layoutOf(path);
    ASSERT_EQ(layout.size(), 11);
    EXPECT_EQ(layout[0].col, 0);
    EXPECT_EQ(layout[5].col, 0);
    EXPECT_EQ(layout[6].col, 1);
    EXPECT_EQ(layout[6].x, 330);
}

// A heading set close over its text, as many writers do (room above, little below), is still a
// paragraph of its own: its lines are a size apart from the text's.
TEST_F(PdfText, AHeadingCloseOverItsTextEndsAParagraph) {
    DrawnPage page{DrawnLine{72, 60, QStringLiteral("Chapter One"), 20}};
    for (int l = 0; l < 3; ++l)
        page << DrawnLine{72, 90.0 + 14 * l, QStringLiteral("Line %1 of the opening paragraph goes on and on here.").arg(l + 1)};
    page << DrawnLine{72, 140, QStringLiteral("Chapter Two"), 20};
    page << DrawnLine{72, 170, QStringLiteral("The only line of the second paragraph.")};
    const QString path = pdf(QStringLiteral("headings.pdf"), {page});
    EXPECT_EQ(TextImportService::instance().extractPdfText(path),
              QStringLiteral("Chapter One\n\nLine 1 of the opening paragraph goes on and on here.\n"
                             "Line 2 of the opening paragraph goes on and on here.\n"
                             "Line 3 of the opening paragraph goes on and on here.\n\nChapter Two\n\n"
                             "The only line of the second paragraph."));
}

TEST(PdfPageBlocks, FollowTheColumnRules) {
    // A 600 x 800 page: the middle is at 300.
    const QList<PdfTextRun> twoColumns{runAt("L1", 10, 700, 200, 690), runAt("R1", 320, 700, 500, 690),
                                       runAt("L2", 10, 680, 200, 670), runAt("R2", 320, 680, 500, 670),
                                       runAt("L3", 10, 660, 200, 650), runAt("R3", 320, 660, 500, 650),
                                       runAt("Title", 60, 780, 540, 760),  // 10 % to 90 %: a title
                                       runAt("Mid", 270, 640, 360, 630),   // 45 % to 60 %: centre right of the middle
                                       runAt("Half", 150, 620, 480, 610),  // straddles, not wide enough: goes by its centre
                                       runAt("  Spaced ", 10, 600, 50, 590), runAt("   ", 10, 580, 50, 570),
                                       runAt("Flat", 10, 560, 50, 560), runAt("Thin", 10, 540, 10, 530)};
    const QList<PdfLayoutBlock> blocks = TextImportService::_pdfPageBlocks(4, 600, 800, twoColumns);
    QStringList cols;
    for (const PdfLayoutBlock& b : blocks) cols << b.text + QLatin1Char('=') + QString::number(b.col);
    EXPECT_EQ(cols, (QStringList{"L1=0", "R1=1", "L2=0", "R2=1", "L3=0", "R3=1", "Title=0", "Mid=1", "Half=1",
                                 "  Spaced =0"}));
    const PdfLayoutBlock& spaced = blocks.last();
    EXPECT_EQ(spaced, (PdfLayoutBlock{4, 0, 10, 200, 40, 10, 10.0, QStringLiteral("  Spaced ")}));

    // Two runs wholly left of the middle and five wholly right of it: one column.
    QList<PdfTextRun> oneColumn{runAt("a", 10, 500, 100, 490), runAt("b", 10, 700, 100, 690)};
    for (int i = 0; i < 5; ++i) oneColumn << runAt("r", 320, 600.0 - 20 * i, 500, 590.0 - 20 * i);
    for (const PdfLayoutBlock& b : TextImportService::_pdfPageBlocks(0, 600, 800, oneColumn)) EXPECT_EQ(b.col, 0);
    // A page of no width has no middle and so no second column.
    for (const PdfLayoutBlock& b : TextImportService::_pdfPageBlocks(0, 0, 800, twoColumns)) EXPECT_EQ(b.col, 0);
    // Whole points take halves away from zero.
    const QList<PdfLayoutBlock> halves =
        TextImportService::_pdfPageBlocks(0, 600, 800, {runAt("h", 10.5, 700.5, 20.4, 690.0)});
    ASSERT_EQ(halves.size(), 1);
    EXPECT_EQ(halves[0].x, 11);
    EXPECT_EQ(halves[0].y, 100);
    EXPECT_EQ(halves[0].w, 10);
    EXPECT_EQ(halves[0].h, 11);
    EXPECT_DOUBLE_EQ(halves[0].fs, 10.5);
}

TEST(PdfPageBlocks, ABoxBeyondAnyWholeNumberIsHeldAtTheLastExactOne) {
    // A damaged file's run far off the page keeps its text; its place is held at 2^53 points
    // (a qint64 cannot hold 1e54, and converting it would be undefined).
    constexpr qint64 limit = qint64(1) << 53;
    const QList<PdfLayoutBlock> far = TextImportService::_pdfPageBlocks(
        0, 600, 800, {runAt("far", 1e54, 700, 2e54, 690), runAt("low", -3e60, -1e40, 10, -2e40)});
    ASSERT_EQ(far.size(), 2);
    EXPECT_EQ(far[0].text, QStringLiteral("far"));
    EXPECT_EQ(far[0].x, limit);
    EXPECT_EQ(far[0].w, limit);
    EXPECT_EQ(far[0].y, 100);
    EXPECT_EQ(far[1].x, -limit);
    EXPECT_EQ(far[1].y, limit);
    EXPECT_EQ(far[1].w, limit);
    EXPECT_EQ(far[1].h, limit);
}

TEST_F(PdfText, APdfWithoutTextGivesNothingAndLeavesNoLayout) {
    auto& svc = TextImportService::instance();
    const QString path = file(QStringLiteral("scan.pdf"));
    drawPdf(path, {{DrawnLine{72, 72, QStringLiteral("Before")}}});
    svc.extractPdfText(path);
    ASSERT_EQ(svc.layoutOf(path).size(), 1);
    // The same path again, now drawn with nothing but a picture of a rule.
    {
        QPdfWriter writer(path);
        QPainter painter(&writer);
        painter.fillRect(QRect(100, 100, 2000, 40), Qt::black);
    }
    EXPECT_EQ(svc.extractPdfText(path), QString());
    EXPECT_TRUE(svc.layoutOf(path).isEmpty());
}

TEST(PdfGarbleTest, WantsEnoughTextFewCommonWordsAndLittleCjk) {
    const QString latin60 = QString(60, QLatin1Char('x'));
    const QString korean60 = QString(60, QChar(0xAC00));
    const QString common = QStringLiteral("the and of to in is that this with for qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq");
    const std::pair<QString, bool> cases[] = {
        {latin60, true},
        {korean60, false},
        {QString(39, QLatin1Char('x')), false},
        {QStringList(39, QStringLiteral("x")).join(QStringLiteral(" \u3000\n")), false}, // 39 once the spaces go
        {QString(40, QLatin1Char('x')), true},
        {common, false},
        {QString(), false},
        // Nine of the words are not enough; case does not matter.
        {QStringLiteral("THE And of to in is that this with ") + latin60, true},
        // A long s is no "s" and a word glued to a letter is no word.
        {QStringLiteral("thi\u017F thi\u017F thi\u017F thi\u017F thi\u017F thethe andand ofof toto inin ") + latin60, true},
        // 9 Hangul syllables in 100 characters: still below one tenth.
        {QString(9, QChar(0xAC00)) + QString(91, QLatin1Char('x')), true},
        {QString(10, QChar(0xAC00)) + QString(90, QLatin1Char('x')), false},
    };
    for (const auto& [text, garbled] : cases)
        EXPECT_EQ(TextImportService::_isPdfExtractionGarbled(text), garbled) << text.toStdString();
    EXPECT_EQ(TextImportService::_commonEnglishWordCount(QStringLiteral("The cat, THE dog; other-wise (into)")), 4);
    EXPECT_DOUBLE_EQ(TextImportService::_cjkRatio(QStringLiteral(" \u3000\uFEFF")), 0.0);
    EXPECT_DOUBLE_EQ(TextImportService::_cjkRatio(QStringLiteral("\uAC00 a \u3042\u4E00")), 0.75);
}

TEST_F(PdfText, GarbledTextIsKeptBecauseNoRecognitionExistsHere) {
    const QString garbage = QStringLiteral("Qzxv Wkjq Pzxq Bvnm Zxcv Qwrt Plmk Jhgf Dsaz Xcvb Nmlk Jhgr Trew");
    const QString path = pdf(QStringLiteral("garbled.pdf"), {{DrawnLine{72, 72, garbage}}});
    ASSERT_TRUE(TextImportService::_isPdfExtractionGarbled(garbage));
    EXPECT_EQ(TextImportService::instance().extractPdfText(path), garbage);
    EXPECT_EQ(TextImportService::instance().layoutOf(path).size(), 1);
    auto& ocr = OcrService::instance();
    EXPECT_FALSE(ocr.isVisionAvailable());
    EXPECT_FALSE(ocr.isVisionAvailable());
    try {
        ocr.ocrPdfWithVision(path);
        ADD_FAILURE() << "recognition answered";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), L10nService::instance().tr(QStringLiteral("ocrVisionMacosOnly")));
        EXPECT_NE(e.message(), QStringLiteral("ocrVisionMacosOnly"));
    }
    EXPECT_EQ(TextImportService::extractImageText(), QString());
    EXPECT_EQ(TextImportService::instance().extractTextByFormat(file(QStringLiteral("none.png")), FileFormat::image), QString());
}

} // namespace
} // namespace zelvora::test
