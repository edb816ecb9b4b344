/*
 * Checks static functions of PdfLayoutMapService against fixed results: text cleaning, the rule
 * for blocks left untranslated, the grouping of placed text pieces into blocks, and the reading of
 * stored maps. The grouping tests build their pieces in memory with mapPiece, so no PDF is opened
 * and a failure points at the grouping itself. The test of loading does write files, in a
 * temporary folder and at the path that mapPathFor gives. Cases sit in tables, and several limits
 * are pinned by a pair of cases, one on either side, so a changed threshold shows up as one
 * failing row.
 */
#include "layout_fixture.h"
#include "services/pdf/pdf_layout_map_service.h"
#include "support/await_task.h"
#include "support/qstring_print.h"
#include "util/state_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

using namespace zelvora;
using namespace zelvora::layouttest;
using zelvora::test::awaitTask;

namespace {

// Takes edges, not a size: the numbers are left, top, right and bottom, so (70, 0, 120, 10) is a
// box 50 wide and 10 high. A larger top means a lower line.
PdfMapLine mapPiece(const char* text, double l, double t, double r, double b) {
    return PdfMapLine{QString::fromUtf8(text), QRectF(QPointF(l, t), QPointF(r, b))};
}

// Keeps the order of the blocks, so a comparison with its result checks reading order as well as
// text.
QStringList mapBlockTexts(const QList<PdfMapBlock>& blocks) {
    QStringList out;
    for (const auto& b : blocks) out << b.text;
    return out;
}

// WriteOnly empties a file that is already there, so one path can serve case after case. The
// result is false when the file can't be opened or fewer bytes were taken. The file closes as f
// leaves scope, which puts the bytes on disk before the caller reads them.
bool mapWriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Rows of one piece each, ten units high and twelve apart, and `split` of them with a second
// piece across a wide gap at the same place.
QList<PdfMapLine> mapRowsWithGaps(int rows, int split) {
    QList<PdfMapLine> out;
    for (int i = 0; i < rows; ++i) {
        const double top = i * 12.0;
        out << mapPiece("left", 0, top, 100, top + 10);
        // The second piece starts 40 units after the first one ends, and the topmost rows get it.
        // With 3 rows and a split of 2 the list holds 5 pieces.
        if (i < split) out << mapPiece("right", 140, top, 240, top + 10);
    }
    return out;
}

} // namespace

// A hyphen followed by white space counts as a broken word when a small letter comes next: "co-
// operate" is joined, while "end- User" keeps both hyphen and space. A ligature followed by a
// space loses that space too, so the first ligature case yields "fine" and not "fi ne".
TEST(LayoutMapClean, TextCleaningSteps) {
    // Some literals are written in two halves because a hex escape swallows every hex digit after
    // it. Without the split, a following "a" or "b" would become part of the escape instead of a
    // letter of the text.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"co- operate", "cooperate"},
        {"end- User", "end- User"},
        {"\xEF\xAC\x81 ne and \xEF\xAC\x81nal", "fine and final"},      // ﬁ followed by a space, then alone
        {"e\xEF\xAC\x80 ort \xEF\xAC\x84", "effort ffl"},                // ﬀ, ﬄ
        {"a\xE2\x80\x90" "b", "a-b"},                                    // U+2010
        {"x\xE2\x80\x91 yz", "xyz"},                                     // U+2011 then a line-break hyphen
        {"\xEF\xBF\xBD" "ab", "ab"},                                     // U+FFFD
        {"soft\xC2\xADhy\xE2\x80\x8Bphen\xEE\x80\x81", "softhyphen"},   // U+00AD, U+200B, U+E001
        {"tab\x0Bvt\x01", "tabvt"},                                      // controls other than tab and line feed
        {"  a \t\n  b ", "a b"},
        {"\xE3\x80\x80" "a\xC2\xA0 b\xE3\x80\x80", "a b"},              // U+3000 and U+00A0 are white space
        {"co-\xC2\xA0operate", "cooperate"},                             // so is the space after a hyphen
        {"well-known", "well-known"},                                    // no space: no break
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PdfLayoutMapService::_clean(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// Two separate reasons skip a block: its text has no two neighbouring letters of the accepted
// scripts, or its font size is under 6 and the text is shorter than 12 characters. "tiny words!"
// has 11 characters and is skipped at 5.99, "tiny words!!" has 12 and is kept at 5, and "ab" is
// kept at 6 because the size is no longer small.
TEST(LayoutMapSkip, TranslatableBlockRule) {
    struct Case {
        const char* block;
        bool skipped;
    } cases[] = {
        {R"({"t":"a","fs":10})", true},
        {R"({"t":"  12.5 % - 3 ","fs":10})", true},
        {R"({"t":"a1b2c3 d4","fs":12})", true},           // no two letters in a row
        {R"({"t":"tiny words","fs":5})", true},           // small print under 12 characters
        {R"({"t":"tiny words!","fs":5.99})", true},
        {R"({"t":"tiny words!!","fs":5})", false},        // 12 characters
        {R"({"t":"ab","fs":6})", false},
        {R"({"t":"ab"})", false},                         // fs missing counts as 10
        {R"({"t":"ab","fs":"5"})", true},                 // fs as text still counts
        {R"({"t":"가나","fs":10})", false},
        {R"({"t":"ひら","fs":10})", false},
        {R"({"t":"Жж","fs":10})", false},
        {R"({"t":"αβγ","fs":10})", true},                  // Greek is outside the letter classes
        {R"({"t":12345,"fs":10})", true},                 // a number by its text form
        {R"({"fs":10})", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PdfLayoutMapService::_skipCell(PdfLayoutJson::parse(c.block)), c.skipped) << c.block;
}

TEST(LayoutMapGroup, WhiteSpaceAndEmptyBoxesAreNoPieces) {
    // An infinite width stands for a box without usable geometry. It is larger than zero, so a
    // plain test for an empty box would let it through.
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        QRectF box;
        bool kept;
    } cases[] = {
        {"word", QRectF(1, 2, 30, 10), true},
        {" word ", QRectF(1, 2, 30, 10), true},
        {"   ", QRectF(1, 2, 30, 10), false},
        {"\xE3\x80\x80\t", QRectF(1, 2, 30, 10), false},
        {"word", QRectF(1, 2, 0, 10), false},
        {"word", QRectF(1, 2, 30, 0), false},
        {"word", QRectF(QPointF(31, 12), QPointF(1, 2)), true}, // corners given the other way round
        {"word", QRectF(1, 2, inf, 10), false},
    };
    // The optional has to be checked before it is read, since half of the cases expect no piece.
    // White space decides whether a piece is kept but is not trimmed from it: " word " comes back
    // with both spaces. The box with swapped corners has a height of -10 going in, and the piece
    // has to report a positive one.
    for (const Case& c : cases) {
        const auto piece = PdfLayoutMapService::_pieceOf(QString::fromUtf8(c.text), c.box);
        EXPECT_EQ(piece.has_value(), c.kept) << c.text << " " << c.box.width();
        if (piece) {
            EXPECT_EQ(piece->text, QString::fromUtf8(c.text));
            EXPECT_GT(piece->height(), 0);
        }
    }
}

// Grouping runs in two stages that these cases tell apart: pieces become lines by row, height and
// gap, then lines become blocks by spacing, left edge, height and overlap. The text shows which
// stage decided, because pieces of one line may join without a space while the lines of these
// blocks join with one.
TEST(LayoutMapGroup, LinesAndBlocks) {
    struct Case {
        const char* name;
        QList<PdfMapLine> pieces;
        QStringList blocks;
    };
    // The numbers sit close to the limits. Heights 10 and 17 differ by a factor of 1.7 and split,
    // 10 and 16 by exactly 1.6 and merge. Between paragraphs what counts is relative: a2 ends at
    // 24 and b1 starts at 31, a gap of 7, while the lines inside either paragraph are 4 apart, so
    // the block ends there.
    const QList<Case> cases = {
        {"two words 20 apart stay one line with a space",
         {mapPiece("alpha", 0, 0, 50, 10), mapPiece("beta", 70, 0, 120, 10)},
         {"alpha beta"}},
        {"a narrow gap joins without a space",
         {mapPiece("co", 0, 0, 20, 10), mapPiece("op", 21, 0, 40, 10)},
         {"coop"}},
        {"pieces sorted by left within a row",
         {mapPiece("second", 70, 0, 120, 10), mapPiece("first", 0, 0.5, 50, 10.5)},
         {"first second"}},
        {"a piece 1.6 times taller starts a new line",
         {mapPiece("small", 0, 0, 50, 10), mapPiece("BIG", 51, 0, 100, 17)},
         {"small", "BIG"}},
        {"1.6 times exactly still merges",
         {mapPiece("small", 0, 0, 50, 10), mapPiece("big", 51, 0, 100, 16)},
         {"smallbig"}},
        {"lines close below join one block",
         {mapPiece("one", 0, 0, 100, 10), mapPiece("two", 0, 14, 90, 24), mapPiece("three", 0, 28, 100, 38)},
         {"one two three"}},
        {"a wide vertical gap starts a block",
         {mapPiece("one", 0, 0, 100, 10), mapPiece("two", 0, 30, 100, 40)},
         {"one", "two"}},
        {"an indented line starts a block",
         {mapPiece("one", 0, 0, 100, 10), mapPiece("two", 18, 14, 118, 24)},
         {"one", "two"}},
        {"a line of another height starts a block",
         {mapPiece("one", 0, 0, 100, 10), mapPiece("two", 0, 12, 100, 25)},
         {"one", "two"}},
        {"no horizontal overlap starts a block",
         {mapPiece("one", 0, 0, 100, 10), mapPiece("two", 300, 14, 400, 24)},
         {"one", "two"}},
        {"a gap wider than the paragraph's own line spacing starts a block",
         {mapPiece("a1", 0, 0, 100, 10), mapPiece("a2", 0, 14, 100, 24), mapPiece("b1", 0, 31, 100, 41),
          mapPiece("b2", 0, 45, 100, 55)},
         {"a1 a2", "b1 b2"}},
        {"a paragraph of one line is told from the next by the spacing that follows",
         {mapPiece("one", 0, 0, 100, 10), mapPiece("b1", 0, 17, 100, 27), mapPiece("b2", 0, 31, 100, 41)},
         {"one", "b1 b2"}},
        {"a last line as close as the rest stays",
         {mapPiece("a1", 0, 0, 100, 10), mapPiece("a2", 0, 14, 100, 24), mapPiece("a3", 0, 28, 60, 38)},
         {"a1 a2 a3"}},
    };
    for (const Case& c : cases) EXPECT_EQ(mapBlockTexts(PdfLayoutMapService::_group(c.pieces)), c.blocks) << c.name;
}

// Two conditions must hold before the space is dropped: the line reaches the right edge of its
// paragraph, and the two halves together make a word that stands whole elsewhere. The edge is 200,
// set by the last piece of the second line, so a tail ending at 150 keeps its space. The full stop
// after the second half does not hinder the match.
TEST(LayoutMapGroup, AHangulWordBrokenAtAFullLineJoinsWithoutASpace) {
    // Two lines of one paragraph, the first ending in `tail` at `tailRight`, the second starting
    // with `head`; `elsewhere` is a word of the page on a line of its own below.
    struct Case {
        const char* name;
        const char* tail;
        double tailRight;
        const char* head;
        const char* elsewhere;
        const char* block;
    } cases[] = {
        {"the whole word is known and the line ran full", "이야", 200, "기를.", "이야기를", "경전 이야기를. 끝"},
        {"a space break: the line had room for more", "이야", 150, "기를.", "이야기를", "경전 이야 기를. 끝"},
        {"no such word on the page", "이야", 200, "기를.", "노래를", "경전 이야 기를. 끝"},
        {"two whole words stay apart", "담고", 200, "있다.", "담고", "경전 담고 있다. 끝"},
        {"Latin letters keep their space", "com", 200, "munity.", "community", "경전 com munity. 끝"},
    };
    for (const Case& c : cases) {
        // The fifth piece starts 36 units below the second line, far enough to be a block of its
        // own. It can therefore supply a known word without changing the text under test.
        const QList<PdfMapLine> pieces{
            mapPiece("경전", 0, 0, 40, 10),    mapPiece(c.tail, 45, 0, c.tailRight, 10),
            mapPiece(c.head, 0, 14, 50, 24),   mapPiece("끝", 55, 14, 200, 24),
            mapPiece(c.elsewhere, 0, 60, 50, 70),
        };
        const QList<PdfMapBlock> blocks = PdfLayoutMapService::_group(pieces);
        // Stops the test before blocks[0] is read if the grouping gave another number of blocks.
        ASSERT_EQ(blocks.size(), 2) << c.name;
        EXPECT_EQ(blocks[0].text, QString::fromUtf8(c.block)) << c.name;
    }

    // A word that only an earlier page writes whole is known through the words handed on.
    QSet<QString> words;
    // Called for its effect on the set: the grouped page adds its words there, and the returned
    // blocks are not needed.
    PdfLayoutMapService::_group({mapPiece("이야기를", 0, 0, 50, 10)}, &words);
    // This page holds the word in two halves and nowhere whole, so the join can come from the set
    // alone.
    const QList<PdfMapBlock> next = PdfLayoutMapService::_group(
        {mapPiece("이야", 0, 0, 200, 10), mapPiece("기를", 0, 14, 50, 24), mapPiece("끝", 55, 14, 65, 24)}, &words);
    ASSERT_EQ(next.size(), 1);
    EXPECT_EQ(next[0].text, QStringLiteral("이야기를 끝"));
}

// Without a gutter the two pieces of a row stay one line, "left right", in spite of the wide gap
// between them. Once enough rows share the gap it separates columns, and that text must not turn
// up in any block.
TEST(LayoutMapGroup, GuttersNeedEnoughRows) {
    struct Case {
        int rows;
        int split;
        bool columns;
    } cases[] = {
        {3, 3, true},    // under 12 rows: three gaps in one bucket make a gutter
        {3, 2, false},
        {50, 11, true},  // 50 rows: 50 × 0.22 = 11
        {50, 10, false},
    };
    for (const Case& c : cases) {
        const QStringList blocks = mapBlockTexts(PdfLayoutMapService::_group(mapRowsWithGaps(c.rows, c.split)));
        // One mixed block is enough to show that the rows were read straight across. With 50 rows
        // and 10 gaps, one short of the 11 needed, such a block exists and columns is false.
        const bool mixed = std::any_of(blocks.cbegin(), blocks.cend(), [](const QString& t) {
            return t.contains(QStringLiteral("left right"));
        });
        EXPECT_EQ(!mixed, c.columns) << c.rows << " rows, " << c.split << " split: " << blocks.join(" | ").toStdString();
    }
}

// The first line starts at 18 and the others at 0, yet all three are one block. Its box takes the
// leftmost edge, 0, while firstLeft keeps 18, so the difference gives back the indent. A second
// line set in by 18 does the opposite in LinesAndBlocks and starts a new block.
TEST(LayoutMapGroup, FirstLineIndentWidensTheBlockLeft) {
    const auto blocks = PdfLayoutMapService::_group(
        {mapPiece("first", 18, 0, 200, 10), mapPiece("second", 0, 13, 200, 23), mapPiece("third", 0, 26, 150, 36)});
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_DOUBLE_EQ(blocks[0].firstLeft - blocks[0].rect.left(), 18);
    EXPECT_DOUBLE_EQ(blocks[0].fs, 10);
    EXPECT_DOUBLE_EQ(blocks[0].rect.bottom(), 36);
}

// The version must be a JSON number equal to 7, so 7.0 passes and the text "7" does not. The root
// must be an object and pages an array. Other keys are neither required nor a reason to refuse the
// map, and broken input gives a null pointer.
TEST(LayoutMapLoad, OnlyVersionSevenWithPagesArrayLoads) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("m.pdf");
    struct Case {
        const char* content;
        bool loads;
    } cases[] = {
        {R"({"v":7,"src":"x","pages":[]})", true},
        {R"({"v":7.0,"pages":[{"w":1,"h":2,"blocks":[]}],"extra":{"kept":true}})", true},
        {R"({"v":6,"pages":[]})", false},
        {R"({"v":"7","pages":[]})", false},
        {R"({"v":7,"pages":{}})", false},
        {R"({"v":7})", false},
        {R"([{"v":7,"pages":[]}])", false},
        {R"({"v":7,"pages":[)", false},
        {"", false},
        {"\xFF\xFE garbage", false},
    };
    // Has to come before the loop, which creates the file at this very path.
    EXPECT_EQ(PdfLayoutMapService::loadMap(pdf), nullptr) << "no file";
    for (const Case& c : cases) {
        ASSERT_TRUE(mapWriteBytes(PdfLayoutMapService::mapPathFor(pdf), QByteArray(c.content)));
        EXPECT_EQ(PdfLayoutMapService::loadMap(pdf) != nullptr, c.loads) << c.content;
    }
}

// Readers fall back to the caller's default instead of failing: "abc", null, a boolean and a
// missing key all do so, while the text "12.5" is read as a number. The defaults differ from call
// to call to show that the given one is returned.
TEST(LayoutMapLoad, ReaderDefaultsAndTextForms) {
    const PdfLayoutJson b = PdfLayoutJson::parse(R"({"x":"12.5","y":"abc","fs":null,"t":3,"tr":2.5,"ind":true})");
    EXPECT_DOUBLE_EQ(PdfLayoutMapService::num(b, "x", 0), 12.5);
    EXPECT_DOUBLE_EQ(PdfLayoutMapService::num(b, "y", 0), 0);
    EXPECT_DOUBLE_EQ(PdfLayoutMapService::num(b, "fs", 10), 10);
    EXPECT_DOUBLE_EQ(PdfLayoutMapService::num(b, "ind", 0), 0);
    EXPECT_DOUBLE_EQ(PdfLayoutMapService::num(b, "w", 595), 595);
    EXPECT_EQ(PdfLayoutMapService::text(b, "t"), QStringLiteral("3"));
    EXPECT_EQ(PdfLayoutMapService::text(b, "tr"), QStringLiteral("2.5"));
    EXPECT_EQ(PdfLayoutMapService::text(b, "none"), QString());
    EXPECT_EQ(PdfLayoutMapService::array(b, "t"), nullptr);
}

// The map's name is added after the full file name, so the .pdf ending stays part of it.
TEST(LayoutMapPath, BesideThePdf) {
    EXPECT_EQ(PdfLayoutMapService::mapPathFor(QStringLiteral("/a/b/guide.pdf")), QStringLiteral("/a/b/guide.pdf.layout.json"));
}
