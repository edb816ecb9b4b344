/*
 * Checks the PDF side of the export from the text helpers up to finished files. The first tests
 * need no fonts: they cover cleaning, page sizes and the cutting of long text into blocks or table
 * cells, where joining the pieces has to give the text back. The PdfFonts tests then load fonts
 * through a source that counts reads and can hold files back, and look at the blocks built for
 * notes and comparisons. Whole PDFs are read by outside tools or drawn to an image. Loaded fonts
 * stay in the shared service, so tests about loading reset them first.
 */
#include "export_fixture.h"
#include "services/pdf/pdf_document.h"
#include "support/await_task.h"
#include "support/temp_home.h"
#include "util/state_error.h"

#include <QImage>
#include <memory>
#include <QMap>
#include <QMutex>
#include <QRegularExpression>
#include <vector>

namespace zelvora::test {
namespace {

using Svc = NotesExportService;

QStringList blockTexts(const QList<PdfBlock>& blocks) {
    QStringList out;
    for (const PdfBlock& b : blocks) out << b.text;
    return out;
}

// Counts lines as they would wrap at cpl letters, rounding up: 52 letters at 51 a line give (52 +
// 50) / 51 = 2. An empty piece still takes a line, so a text that ends in a break counts one more
// than the lines you can read.
int visibleLines(const QString& text, int cpl) {
    int sum = 0;
    for (const QString& piece : text.split(QLatin1Char('\n'))) sum += piece.isEmpty() ? 1 : int((piece.size() + cpl - 1) / cpl);
    return sum == 0 ? 1 : sum;
}

TEST(NotesPdfText, PdfSafeCleansBreaksControlsAndInvisibles) {
    // CR LF counts as one break, and U+2028 and U+2029 become breaks too. A tab or control
    // character gives one space each, so the four at the end of the fourth case leave four spaces,
    // while invisible marks vanish. Some literals are split in two because a hex escape swallows
    // all hex digits that follow: "\x0B" directly before "c" would be read as a single longer
    // number.
    const std::vector<std::pair<QString, QString>> cases = {
        {QString(), QString()},
        {QStringLiteral("a\r\nb\rc"), QStringLiteral("a\nb\nc")},
        {QStringLiteral("a\u2028b\u2029c"), QStringLiteral("a\nb\nc")},
        {QStringLiteral("a\tb\x0B" "c\x0C" "d\x01\x7F\u0085\u009F"), QStringLiteral("a b c d    ")},
        {QStringLiteral("x\u200By\u200Fz\u202A\u202E\u2060\u206F\uFEFF\uFFF9\uFFFB\uFFFE\uFFFF!"), QStringLiteral("xyz!")},
        // The title of the edge case: tab, zero-width space, line separator.
        {QStringLiteral("A\tB\u200BC\u2028D"), QStringLiteral("A BC\nD")},
        {QStringLiteral("\uD55C\uAD6D \u00E9 \U0001F600"), QStringLiteral("\uD55C\uAD6D \u00E9 \U0001F600")},
    };
    for (const auto& [text, safe] : cases) EXPECT_EQ(Svc::_pdfSafe(text), safe) << text.toStdString();
}

TEST(NotesPdfText, ChunkSizeBySize) {
    // The values fit 6000 divided by the font size, rounded and held between 200 and 800. Size 9
    // gives 666.7 and so 667, size 5 would give 1200 and stops at 800, and size 40 would give 150
    // and is raised to 200.
    const std::vector<std::pair<double, int>> cases = {{10, 600}, {5, 800}, {40, 200}, {12, 500}, {7, 800}, {30, 200}, {9, 667}};
    for (const auto& [size, chunk] : cases) EXPECT_EQ(Svc::_pwChunkFor(size), chunk) << size;
}

TEST(NotesPdfText, PageFormats) {
    struct Case {
        NoteExportPaper paper;
        NoteExportOrientation orientation;
        // Without a value the margin is 40 points. A value in millimetres is converted at 72
        // points to 25.4 mm, so 20 mm makes 56.69.
        std::optional<double> mm;
        double width, height, margin, contentWidth, contentHeight;
    };
    const std::vector<Case> cases = {
        {NoteExportPaper::a4, NoteExportOrientation::portrait, std::nullopt, 595.28, 841.89, 40, 515.28, 761.89},
        {NoteExportPaper::letter, NoteExportOrientation::landscape, 20.0, 792, 612, 56.69, 678.61, 498.61},
        {NoteExportPaper::a4, NoteExportOrientation::landscape, std::nullopt, 841.89, 595.28, 40, 761.89, 515.28},
    };
    for (const Case& c : cases) {
        NoteExportLayout layout;
        layout.paper = c.paper;
        layout.orientation = c.orientation;
        layout.marginMm = c.mm;
        const PdfPageFormat f = Svc::_pageFormat(layout);
        EXPECT_NEAR(f.width, c.width, 0.005);
        EXPECT_NEAR(f.height, c.height, 0.005);
        EXPECT_NEAR(f.margin, c.margin, 0.005);
        // The content size is the page less the margin on both sides, for example 595.28 - 80 =
        // 515.28. The table's numbers are rounded to two places and the margin counts twice, hence
        // the wider tolerance than above.
        EXPECT_NEAR(f.contentWidth(), c.contentWidth, 0.01);
        EXPECT_NEAR(f.contentHeight(), c.contentHeight, 0.01);
    }
}

// The content area of an upright A4 page with the default margins, at full precision: 210 mm and
// 297 mm in points, less 80 each. The flow tests round letters and lines from these.
constexpr double kA4Width = 515.2755905511811;
constexpr double kA4Height = 761.8897637795275;

// Only the size is set. The flow tests run without loading any font, because the cuts go by
// counted letters and lines.
PdfTextStyle tenPoint() {
    PdfTextStyle s;
    s.size = 10;
    return s;
}

TEST(NotesPdfFlow, LongBodyWithoutSentenceEndIsCutInChunks) {
    const QString body = repeated(QStringLiteral("a"), 5000);
    const QList<PdfBlock> blocks = Svc::_flowText(body, tenPoint(), kA4Width, kA4Height);
    QList<int> sizes;
    for (const PdfBlock& b : blocks) sizes << int(b.text.size());
    // With no sentence end in sight the text is cut at the chunk size for 10 points: 8 times 600
    // and the remaining 200. A chunk of 600 letters takes 12 lines, far below a page, so the line
    // limit plays no part here.
    EXPECT_EQ(sizes, (QList<int>{600, 600, 600, 600, 600, 600, 600, 600, 200}));
    // Cutting may neither drop nor add a letter.
    EXPECT_EQ(blockTexts(blocks).join(QString()), body);
    for (const PdfBlock& b : blocks) EXPECT_EQ(b.style.size, 10);
    // Blocks after a cut are marked, so the writer draws no indent from the cut.
    for (int i = 0; i < blocks.size(); ++i) EXPECT_EQ(blocks.at(i).continued, i > 0);
}

TEST(NotesPdfFlow, ShortLinesStayWithinAPage) {
    QString body;
    // The 120 lines come to 970 letters, which the chunk size alone would fit into two blocks. At
    // 46 lines a page they need at least three, so it is the line limit that decides here.
    for (int i = 0; i < 120; ++i) body += QStringLiteral("line %1\n").arg(i);
    const QList<PdfBlock> blocks = Svc::_flowText(body, tenPoint(), kA4Width, kA4Height);
    // 51 letters a line, 46 lines a page at 10 points on A4.
    EXPECT_GT(blocks.size(), 2);
    for (const PdfBlock& b : blocks) EXPECT_LE(visibleLines(b.text, 51), 46) << b.text.toStdString();
    EXPECT_EQ(blockTexts(blocks).join(QString()), body);
}

TEST(NotesPdfFlow, SentencesGatherUpToTheChunkAndShortTextStaysWhole) {
    EXPECT_EQ(blockTexts(Svc::_flowText(QStringLiteral("One. Two!"), tenPoint(), kA4Width, kA4Height)),
              QStringList{QStringLiteral("One. Two!")});
    // Empty text gives one empty block, not an empty list.
    EXPECT_EQ(blockTexts(Svc::_flowText(QString(), tenPoint(), kA4Width, kA4Height)), QStringList{QString()});
    // One sentence is 300 letters, so two fill a chunk of 600 exactly and a third would go over.
    // Five sentences therefore come out as two, two and one.
    const QString sentence = repeated(QStringLiteral("b"), 299) + QStringLiteral(".");
    const QList<PdfBlock> blocks = Svc::_flowText(repeated(sentence, 5), tenPoint(), kA4Width, kA4Height);
    EXPECT_EQ(blockTexts(blocks), (QStringList{repeated(sentence, 2), repeated(sentence, 2), sentence}));
    // A full-width stop ends a sentence as well.
    const QString wide = repeated(QStringLiteral("\uD55C"), 399) + QStringLiteral("\u3002");
    EXPECT_EQ(blockTexts(Svc::_flowText(repeated(wide, 2), tenPoint(), kA4Width, kA4Height)), (QStringList{wide, wide}));
}

TEST(NotesPdfFlow, LowPagesShrinkTheCutByFifths) {
    // 100 points high: 6 lines a page. A cut of 600 shrinks 480, 384, 307, 245 (5 lines); of
    // the 510 left, 408, 326, 260 (6 lines); the last 250 fit.
    const QList<PdfBlock> blocks = Svc::_flowText(repeated(QStringLiteral("a"), 1000), tenPoint(), kA4Width, 100);
    QList<int> sizes;
    for (const PdfBlock& b : blocks) sizes << int(b.text.size());
    // Each cut starts afresh from 600 or from what is left, whichever is less. After 245 and 245
    // only 510 letters remain, so the third cut shrinks from 510 and lands on 260 instead of 245.
    // Fractions are dropped at each step: 307.2 becomes 307 and 245.6 becomes 245.
    EXPECT_EQ(sizes, (QList<int>{245, 245, 260, 250}));
}

TEST(NotesPdfFlow, LinesCountByLettersPerLineAndLinesPerPage) {
    // 100 points high: 6 lines a page; 51 letters a line across A4.
    const QString line51 = repeated(QStringLiteral("a"), 51);
    // A single letter over the line width costs a whole extra line, so four such lines already
    // need eight.
    const QString line52 = repeated(QStringLiteral("a"), 52);
    // None of these texts reaches 600 letters, the longest having 363, so a second block can only
    // come from the line count.
    const std::vector<std::pair<QString, int>> cases = {
        {QStringList(6, line51).join('\n'), 1},   // six lines of one line each
        {QStringList(3, line52).join('\n'), 1},   // two lines each: six
        {QStringList(7, line51).join('\n'), 2},
        {QStringList(4, line52).join('\n'), 2},
    };
    for (const auto& [text, count] : cases) {
        const QList<PdfBlock> blocks = Svc::_flowText(text, tenPoint(), kA4Width, 100);
        EXPECT_EQ(blocks.size(), count) << text.toStdString();
        for (const PdfBlock& b : blocks) EXPECT_LE(visibleLines(b.text, 51), 6);
        EXPECT_EQ(blockTexts(blocks).join(QString()), text);
    }
    // At A4 height, 46 lines of one letter stay one block, 47 do not.
    EXPECT_EQ(Svc::_flowText(QStringList(46, QStringLiteral("x")).join('\n'), tenPoint(), kA4Width, kA4Height).size(), 1);
    EXPECT_EQ(Svc::_flowText(QStringList(47, QStringLiteral("x")).join('\n'), tenPoint(), kA4Width, kA4Height).size(), 2);
}

TEST(NotesPdfFlow, CutsNeverSplitASurrogatePair) {
    // A pair straddles every 600th unit.
    const QString emoji = QStringLiteral("\U0001F600");
    // After 599 letters the 600th unit is the first half of an emoji. A plain cut at 600 would
    // tear the pair apart and leave two halves that can't be encoded.
    const QString body = repeated(QStringLiteral("a"), 599) + repeated(emoji, 400);
    const QList<PdfBlock> blocks = Svc::_flowText(body, tenPoint(), kA4Width, kA4Height);
    ASSERT_GT(blocks.size(), 1);
    for (const PdfBlock& b : blocks) {
        EXPECT_FALSE(b.text.back().isHighSurrogate());
        EXPECT_FALSE(b.text.front().isLowSurrogate());
        // The cut has to move back before the pair, not forward past it, or the block would grow
        // beyond the chunk size.
        EXPECT_LE(b.text.size(), 600);
    }
    EXPECT_EQ(blockTexts(blocks).join(QString()), body);

    // The same trap for table cells: 299 letters put the first half of a pair at unit 300, the
    // cell's limit.
    const QString cell = repeated(QStringLiteral("a"), 299) + repeated(emoji, 200);
    const QList<QString> chunks = Svc::chunkCell(cell, 300);
    for (const QString& c : chunks) {
        EXPECT_FALSE(c.back().isHighSurrogate());
        EXPECT_FALSE(c.front().isLowSurrogate());
    }
    EXPECT_EQ(QStringList(chunks).join(QString()), cell);
}

TEST(NotesPdfTable, ChunkCellCases) {
    const QString thousand = repeated(QStringLiteral("x"), 1000);
    QList<int> sizes;
    for (const QString& c : Svc::chunkCell(thousand, 300)) sizes << int(c.size());
    EXPECT_EQ(sizes, (QList<int>{300, 300, 300, 100}));
    // A blank cell still gives one chunk, an empty string.
    EXPECT_EQ(Svc::chunkCell(QStringLiteral("  \t "), 300), QList<QString>{QString()});
    // The chunk is cleaned like other PDF text and trimmed at both ends.
    EXPECT_EQ(Svc::chunkCell(QStringLiteral(" short\u200B "), 300), QList<QString>{QStringLiteral("short")});
    // A question mark ends a sentence too. Each sentence is 150 letters, so two fill the 300 and
    // the third stands alone.
    const QString s = repeated(QStringLiteral("y"), 149) + QStringLiteral("?");
    EXPECT_EQ(Svc::chunkCell(repeated(s, 3), 300), (QList<QString>{repeated(s, 2), s}));
}

// The fonts of this machine through a counting source: how often each file was read.
class PdfFonts : public ExportTest {
  protected:
    // The counts are static and outlive a single test, so they are cleared here. The source is
    // installed after the base SetUp has run.
    void SetUp() override {
        ExportTest::SetUp();
        reads().clear();
        // The source captures nothing and works on static state only, so it stays valid even if a
        // load calls it after this fixture object is gone.
        setFontFileSourceForTests([](const QString& name) -> std::optional<QByteArray> {
            {
                // The lock covers the count alone, so reading a large font file doesn't hold up
                // another read. The list in missing() is read outside the lock; change it only
                // while no load is running.
                QMutexLocker locked(&readsLock());
                // A name seen for the first time starts at 0. Counting comes before both checks
                // below, so a font that is held back or not installed counts as asked for too.
                reads()[name] += 1;
            }
            if (missing().contains(name)) return std::nullopt;
            const QString file = systemNotoFontPath(name);
            // A font that this machine doesn't have looks the same to the service as one held back
            // by a test.
            if (file.isEmpty()) return std::nullopt;
            return readFileBytes(file);
        });
    }
    void TearDown() override {
        // The list is static, so a name left in it would also be missing for the tests that
        // follow.
        missing().clear();
        ExportTest::TearDown();
    }
    static QMap<QString, int>& reads() {
        static QMap<QString, int> r;
        return r;
    }
    static QMutex& readsLock() {
        static QMutex m;
        return m;
    }
    static QStringList& missing() {
        static QStringList m;
        return m;
    }
    static std::optional<QByteArray> bytesOf(QCoro::Task<QByteArray>&& task) { return awaitTask(std::move(task), 120000); }
};

// Pages count from 1, and 0 stands for the whole document. To read a single page, its number is
// given both as the first and as the last one.
QString pdfText(const QString& file, int page = 0) {
    QStringList args;
    if (page > 0) args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    args << QStringLiteral("-enc") << QStringLiteral("UTF-8") << file << QStringLiteral("-");
    return runTool(QStringLiteral("pdftotext"), args).out;
}

QString pdfInfo(const QString& file) {
    return runTool(QStringLiteral("pdfinfo"), {file}).out;
}

// pdfinfo's page size, rounded to hundredths of a point: "595.28 x 841.89".
QString pdfPageSize(const QString& file) {
    static const QRegularExpression size(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"));
    const auto m = size.match(pdfInfo(file));
    // An empty string matches no expected size, so unreadable output fails the comparison of the
    // caller.
    if (!m.hasMatch()) return {};
    // Fixed to two decimals, so that the expected text doesn't depend on how many digits the tool
    // prints.
    return QStringLiteral("%1 x %2").arg(m.captured(1).toDouble(), 0, 'f', 2).arg(m.captured(2).toDouble(), 0, 'f', 2);
}

TEST_F(PdfFonts, TwoExportsAtOnceShareOneFontLoad) {
    auto& svc = notesExportService();
    // Without this, fonts loaded by an earlier test would still be there, nothing would be read
    // and the counts would stay empty.
    svc.resetPdfFontsForTests();
    const QList<NoteExportEntry> entries = {{QStringLiteral("H"), QStringLiteral("\uD55C\uAD6D\uC5B4 text")}};
    // A QCoro task starts running when it is called, before anyone waits for it. Both builds are
    // therefore under way before the first wait, and the second meets a font load that hasn't been
    // kept yet or has just finished.
    QCoro::Task<QByteArray> first = svc._buildPdf(QStringLiteral("One"), entries, NoteExportLayout{});
    QCoro::Task<QByteArray> second = svc._buildPdf(QStringLiteral("Two"), entries, NoteExportLayout{});
    const QByteArray a = awaitTask(std::move(first), 120000);
    const QByteArray b = awaitTask(std::move(second), 120000);
    EXPECT_TRUE(a.startsWith("%PDF-"));
    EXPECT_TRUE(b.startsWith("%PDF-"));
    ASSERT_FALSE(reads().isEmpty());
    // One read per file means that the second build used the load of the first. Separate loads
    // would show a count of 2.
    for (auto it = reads().cbegin(); it != reads().cend(); ++it) EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    // Names are counted even when no file is found for them, so the number doesn't depend on which
    // fonts are installed.
    EXPECT_EQ(reads().size(), 16);
    const QStringList fallbacks = svc.pdfFallbackFamilies();
    // A set drops duplicates, so equal sizes mean that no family is listed twice.
    EXPECT_EQ(QSet<QString>(fallbacks.cbegin(), fallbacks.cend()).size(), fallbacks.size());
    EXPECT_TRUE(fallbacks.contains(QStringLiteral("Noto Sans Arabic")));
    // A third export reads nothing again.
    (void)awaitTask(svc._buildPdf(QStringLiteral("Three"), entries, NoteExportLayout{}), 120000);
    for (auto it = reads().cbegin(); it != reads().cend(); ++it) EXPECT_EQ(it.value(), 1) << it.key().toStdString();
}

TEST_F(PdfFonts, AMissingMainFontFailsAndIsTriedAgainAMissingFallbackIsLeftOut) {
    auto& svc = notesExportService();
    svc.resetPdfFontsForTests();
    // A main font is needed for any PDF, so the export must fail and name the file. Below, a
    // missing fallback font only shortens the list of fallback families.
    missing() << QStringLiteral("NotoSansKR-Bold.ttf");
    const QString file = path(QStringLiteral("old.pdf"));
    ASSERT_TRUE(writeFileBytes(file, "older file"));
    try {
        (void)awaitTask(svc.exportNotes({{QStringLiteral("h"), QStringLiteral("b")}}, NoteExportFormat::pdf, QStringLiteral("T"), file),
                        120000);
        // Reached only when the export didn't throw, which would otherwise pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), L10nService::instance().t(QStringLiteral("notesPdfFontMissing"),
                                                         {{QStringLiteral("name"), QStringLiteral("NotoSansKR-Bold.ttf")}}));
    }
    // Fonts are needed before there is anything to write, so the older file keeps its bytes.
    EXPECT_EQ(readFileBytes(file), QByteArray("older file"));
    // A failed load must not be kept as done. If it were, the second export would not ask for the
    // bold font again.
    EXPECT_FALSE(svc.pdfFontsLoaded());

    // The assignment replaces the whole list, which makes the bold font available again and holds
    // back only the Thai one.
    missing() = QStringList{QStringLiteral("NotoSansThai.ttf")};
    ASSERT_TRUE(awaitTask(svc.exportNotes({{QStringLiteral("h"), QStringLiteral("b")}}, NoteExportFormat::pdf, QStringLiteral("T"), file),
                          120000));
    EXPECT_TRUE(readFileBytes(file).startsWith("%PDF-"));
    EXPECT_TRUE(svc.pdfFontsLoaded());
    EXPECT_FALSE(svc.pdfFallbackFamilies().contains(QStringLiteral("Noto Sans Thai")));
    EXPECT_TRUE(svc.pdfFallbackFamilies().contains(QStringLiteral("Noto Sans Hebrew")));
}

TEST_F(PdfFonts, NotesBlocksHeadingsBodiesAndGaps) {
    // Fonts are loaded before any blocks are built, because the styles in the blocks carry the
    // family and the fallback list from that load.
    auto& svc = notesExportService();
    (void)awaitTask(svc._ensurePwFonts(), 120000);
    const QList<NoteExportEntry> entries = {{QStringLiteral("   "), QString()}, {QStringLiteral("Head\t1"), QStringLiteral("Body")}};
    const QList<PdfBlock> blocks = svc._notesPdfBlocks(QStringLiteral("A\tB\u200BC\u2028D"), entries, NoteExportLayout{});
    // Two blocks for the title and its gap, two for the blank note, and four for the full note:
    // heading, small gap, body, gap.
    ASSERT_EQ(blocks.size(), 2 + 2 + 4);
    EXPECT_EQ(blocks.at(0).text, QStringLiteral("A BC\nD"));
    EXPECT_TRUE(blocks.at(0).style.bold);
    EXPECT_EQ(blocks.at(0).style.size, 15);
    EXPECT_EQ(blocks.at(1).kind, PdfBlock::Kind::gap);
    EXPECT_EQ(blocks.at(1).gap, 10);
    // The blank heading gives no block; the empty body one space and the gap.
    EXPECT_EQ(blocks.at(2).text, QStringLiteral(" "));
    EXPECT_FALSE(blocks.at(2).style.bold);
    EXPECT_EQ(blocks.at(3).gap, 10);
    EXPECT_EQ(blocks.at(4).text, QStringLiteral("Head 1"));
    EXPECT_EQ(blocks.at(4).style.size, 11);
    EXPECT_EQ(blocks.at(4).style.color, QColor(21, 101, 192));
    // The gap of 2 keeps a heading close to its body, while the gap of 10 after the body sets one
    // note off from the next.
    EXPECT_EQ(blocks.at(5).gap, 2);
    EXPECT_EQ(blocks.at(6).text, QStringLiteral("Body"));
    EXPECT_EQ(blocks.at(6).style.size, 10);
    EXPECT_EQ(blocks.at(7).gap, 10);

    const PdfTextStyle bold = svc._pwStyle(12, true, QColor(1, 2, 3));
    EXPECT_EQ(bold.family, svc._pwStyle(12, false).family); // one family, two weights
    EXPECT_TRUE(bold.bold);
    EXPECT_EQ(bold.fallbacks, svc.pdfFallbackFamilies());
    // A style made without a colour leaves it unset, so nothing is passed on as if it had been
    // chosen.
    EXPECT_FALSE(svc._pwStyle(9).color.has_value());

    NoteExportLayout untitled;
    untitled.showTitle = false;
    // With the title hidden its gap goes too, and no entries add nothing, so the list is empty.
    EXPECT_EQ(svc._notesPdfBlocks(QStringLiteral("T"), {}, untitled).size(), 0);
}

TEST_F(PdfFonts, CompareBlocksHeaderLabelsAndChunkedRows) {
    auto& svc = notesExportService();
    (void)awaitTask(svc._ensurePwFonts(), 120000);
    // The first row has a long source beside a short target, so the columns run out at different
    // points. Its third text must stay out as long as no third name is given.
    const QList<CompareExportRow> rows = {
        {QStringLiteral("\u00A71"), repeated(QStringLiteral("s"), 1000), QStringLiteral("short"), QStringLiteral("unused")},
        {QStringLiteral(" "), QStringLiteral("a"), QStringLiteral("b"), QString()},
    };
    const QList<PdfBlock> blocks =
        svc._comparePdfBlocks(QStringLiteral("T"), QStringLiteral("Src"), QStringLiteral("Tgt"), rows, NoteExportLayout{}, std::nullopt);
    // Title, gap, header, label row, four chunk rows, then the second row without a label row.
    ASSERT_EQ(blocks.size(), 2 + 1 + 1 + 4 + 1);
    const PdfTableRow& header = blocks.at(2).row;
    EXPECT_EQ(header.background, QColor(240, 240, 240));
    EXPECT_EQ(header.cells.size(), 2);
    EXPECT_EQ(header.cells.at(0).text, QStringLiteral("Src"));
    EXPECT_TRUE(header.cells.at(1).style.bold);
    EXPECT_EQ(header.borderColor, QColor(204, 204, 204));
    EXPECT_EQ(header.borderWidth, 0.5);
    EXPECT_EQ(header.inset, 3);
    const PdfTableRow& label = blocks.at(3).row;
    EXPECT_EQ(label.cells.at(0).text, QStringLiteral("\u00A71"));
    EXPECT_EQ(label.cells.at(0).style.color, QColor(21, 101, 192));
    // A label row has a cell for the other columns as well, but only the first one holds text.
    EXPECT_EQ(label.cells.at(1).text, QString());
    // The source of 1000 letters makes four chunks of at most 300, each in a table row of its own,
    // so that a page break can fall between them.
    const QList<int> sizes = {300, 300, 300, 100};
    for (int i = 0; i < 4; ++i) {
        const PdfTableRow& r = blocks.at(4 + i).row;
        EXPECT_EQ(r.cells.at(0).text.size(), sizes.at(i));
        // As with flowing text, pieces after the first are marked as the continuation of a cut.
        EXPECT_EQ(r.cells.at(0).continued, i > 0);
        // The target has only one chunk. From the second row on its cell is empty, which keeps the
        // columns in line.
        EXPECT_EQ(r.cells.at(1).text, i == 0 ? QStringLiteral("short") : QString());
        EXPECT_FALSE(r.background.has_value());
    }
    // The label of the second row is a space and counts as blank, so its text follows at index 8
    // with no label row before it.
    EXPECT_EQ(blocks.at(8).row.cells.at(0).text, QStringLiteral("a"));

    // Three columns: chunks of 200, and the third text joins in.
    const QList<PdfBlock> three =
        svc._comparePdfBlocks(QStringLiteral("T"), QStringLiteral("S"), QStringLiteral("G"), {rows.at(0)}, NoteExportLayout{},
                              QStringLiteral("K"));
    EXPECT_EQ(three.at(2).row.cells.size(), 3);
    EXPECT_EQ(three.at(4).row.cells.at(0).text.size(), 200);
    EXPECT_EQ(three.at(4).row.cells.at(2).text, QStringLiteral("unused"));
    // Five chunk rows this time, since 1000 letters in steps of 200 make five.
    EXPECT_EQ(three.size(), 2 + 1 + 1 + 5);
}

TEST_F(PdfFonts, OutsideToolsReadTheNotesPdf) {
    auto& svc = notesExportService();
    const QList<NoteExportEntry> entries = {
        {QStringLiteral("\uCCAB \uBC88\uC9F8 \uBA54\uBAA8"), QStringLiteral("\uD55C\uAD6D\uC5B4 \uBCF8\uBB38\uACFC English words.")},
        {QStringLiteral("Second"), QStringLiteral("\u0645\u0631\u062D\u0628\u0627 and \u05E9\u05DC\u05D5\u05DD")},
    };
    const QString a4 = path(QStringLiteral("a4.pdf"));
    ASSERT_TRUE(writeFileBytes(a4, awaitTask(svc._buildPdf(QStringLiteral("Notes title"), entries, NoteExportLayout{}), 120000)));
    EXPECT_EQ(pdfPageSize(a4), QStringLiteral("595.28 x 841.89")) << pdfInfo(a4).toStdString();
    const QString fonts = runTool(QStringLiteral("pdffonts"), {a4}).out;
    // pdffonts prints a heading line and a line of dashes first; mid(2) skips both.
    const QStringList fontLines = fonts.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(fontLines.isEmpty()) << fonts.toStdString();
    // Matched from the end of the line, because font names and types can hold spaces. The three
    // yes/no columns are embedded, subset and Unicode map, followed by the object number and
    // generation, so the first group tells whether the font is embedded.
    static const QRegularExpression embedded(QStringLiteral("\\s(yes|no)\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+\\s*$"));
    for (const QString& line : fontLines) {
        const auto m = embedded.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        EXPECT_EQ(m.captured(1), QStringLiteral("yes")) << line.toStdString();
    }
    const QString text = pdfText(a4);
    for (const QString& piece : {QStringLiteral("Notes title"), QStringLiteral("\uCCAB \uBC88\uC9F8 \uBA54\uBAA8"),
                                 QStringLiteral("\uD55C\uAD6D\uC5B4 \uBCF8\uBB38\uACFC English words."), QStringLiteral("Second")})
        EXPECT_TRUE(text.contains(piece)) << piece.toStdString() << " in " << text.toStdString();
    // No page numbers in the fixed layout.
    EXPECT_FALSE(text.contains(QLatin1Char('1')));

    NoteExportLayout letter;
    letter.paper = NoteExportPaper::letter;
    letter.orientation = NoteExportOrientation::landscape;
    letter.marginMm = 20;
    letter.pageNumbers = true;
    const QString landscape = path(QStringLiteral("letter.pdf"));
    // 10000 letters with spaces, enough to spill over the first page; the check on the page count
    // below makes sure of it.
    const QList<NoteExportEntry> longNote = {{QStringLiteral("Long"), repeated(QStringLiteral("word "), 2000)}};
    ASSERT_TRUE(writeFileBytes(landscape, awaitTask(svc._buildPdf(QStringLiteral("Letter"), longNote, letter), 120000)));
    const QString info = pdfInfo(landscape);
    EXPECT_EQ(pdfPageSize(landscape), QStringLiteral("792.00 x 612.00")) << info.toStdString();
    static const QRegularExpression pagesLine(QStringLiteral("Pages:\\s+(\\d+)"));
    const int pages = pagesLine.match(info).captured(1).toInt();
    // Also stops the test if the line with the page count wasn't found: the missing capture is
    // empty and turns into 0.
    ASSERT_GE(pages, 2);
    for (int p = 1; p <= pages; ++p) {
        const QStringList lines = pdfText(landscape, p).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList shown;
        // Blank lines and the form feed that pdftotext puts after a page are skipped, so the last
        // line kept is the last one printed on the page.
        for (const QString& l : lines)
            if (!l.trimmed().isEmpty() && l.trimmed() != QStringLiteral("\f")) shown << l.trimmed();
        ASSERT_FALSE(shown.isEmpty());
        // The number has to be the bottom line of every page, counting from 1.
        EXPECT_EQ(shown.last().remove(QLatin1Char('\f')), QString::number(p));
    }
}

TEST_F(PdfFonts, AHeadingTallerThanAPageFailsClearly) {
    auto& svc = notesExportService();
    const QString file = path(QStringLiteral("tall.pdf"));
    ASSERT_TRUE(writeFileBytes(file, "older"));
    // A heading stays one block, unlike a body, which is cut to fit. 30000 letters can't fit on
    // one page, and the export has to report this with its own message.
    try {
        (void)awaitTask(svc.exportNotes({{repeated(QStringLiteral("\uD55C"), 30000), QStringLiteral("b")}}, NoteExportFormat::pdf,
                                        QStringLiteral("T"), file),
                        120000);
        ADD_FAILURE() << "no error";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), L10nService::instance().tr(QStringLiteral("notesPdfBlockTooTall")));
    }
    // The layout fails before the target is opened for writing, so the older file is still there.
    EXPECT_EQ(readFileBytes(file), QByteArray("older"));
}

// The first page of each PDF as a picture under build/, for a look.
TEST_F(PdfFonts, FirstPagesRenderedForALook) {
    auto& svc = notesExportService();
    NoteExportLayout layout;
    layout.pageNumbers = true;
    // Mixes Korean with Arabic, Hebrew, Thai and Hindi, so the picture shows fallback fonts at
    // work. The last note is blank and should leave nothing but its space.
    const QList<NoteExportEntry> entries = {
        {QStringLiteral("\uCCAB \uBC88\uC9F8 \uBA54\uBAA8 \u2014 First note"),
         QStringLiteral("\uD0DC\uCD08\uC5D0 \uB9D0\uC500\uC774 \uACC4\uC2DC\uB2C8\uB77C. In the beginning was the word. ") +
             repeated(QStringLiteral("\uAE38\uAC8C \uC774\uC5B4\uC9C0\uB294 \uBB38\uC7A5\uC785\uB2C8\uB2E4. "), 20)},
        {QStringLiteral("Second note"), QStringLiteral("Arabic \u0645\u0631\u062D\u0628\u0627, Hebrew \u05E9\u05DC\u05D5\u05DD, Thai "
                                                       "\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35, Hindi \u0928\u092E\u0938\u094D\u0924\u0947.")},
        {QStringLiteral("   "), QString()},
    };
    const QByteArray notes = awaitTask(svc._buildPdf(QStringLiteral("\uBB35\uC0C1 \uB178\uD2B8 Meditation notes"), entries, layout), 120000);
    NoteExportLayout table;
    table.pageNumbers = true;
    // Covers a row with a label, one without, and one whose long texts are cut into several table
    // rows.
    const QList<CompareExportRow> rows = {
        {QStringLiteral("\u00A71"), QStringLiteral("In the beginning was the word, and the word was with the light."),
         QStringLiteral("\uD0DC\uCD08\uC5D0 \uB9D0\uC500\uC774 \uACC4\uC2DC\uB2C8\uB77C."), QString()},
        {QString(), QStringLiteral("A row without a label."), QStringLiteral("\uB77C\uBCA8 \uC5C6\uB294 \uD589."), QString()},
        {QStringLiteral("\u00A73"), repeated(QStringLiteral("Long source sentence. "), 30),
         repeated(QStringLiteral("\uAE34 \uBC88\uC5ED \uBB38\uC7A5. "), 20), QString()},
    };
    const QByteArray compare = awaitTask(svc._buildPdfCompare(QStringLiteral("\uB300\uC870 Comparison"), QStringLiteral("Source"),
                                                              QStringLiteral("\uBC88\uC5ED"), rows, table, std::nullopt),
                                         120000);
    for (const auto& [bytes, name] : {std::pair{notes, QStringLiteral("notes_export_page1.png")},
                                      std::pair{compare, QStringLiteral("compare_export_page1.png")}}) {
        const QString file = path(name + QStringLiteral(".pdf"));
        // The bytes go to a file first, since PdfDocument is opened from a path here.
        ASSERT_TRUE(writeFileBytes(file, bytes));
        const std::unique_ptr<PdfDocument> doc = PdfDocument::open(file);
        ASSERT_TRUE(doc);
        const QImage image = doc->renderPage(0, 1.5);
        ASSERT_FALSE(image.isNull());
        // Ink on the page: not all of it is the paper's white.
        int dark = 0;
        // Looks at every second pixel in both directions, a quarter of the picture, which is
        // plenty to find text. A blank page would leave the count at 0.
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                if (qGray(image.pixel(x, y)) < 128) ++dark;
        EXPECT_GT(dark, 200) << name.toStdString();
        // Saved to the build folder and not to the test's own folder, so the picture can be opened
        // after the run. The folder has to exist, because QImage::save doesn't create it.
        EXPECT_TRUE(image.save(QDir(buildDir()).filePath(name))) << buildDir().toStdString();
    }
}

} // namespace
} // namespace zelvora::test
