/*
 * Checks the story's text block from markup to pixels: the bold runs taken from the markers, the
 * height for a given width, the painted lines and the quotation's frame. Layout tests compute the
 * expected height from font size times line height, then grab the widget and look at its pixels. A
 * block is also asked for several widths in turn and compared with one that was asked for a single
 * width, since earlier questions must not leak into later answers. The last test finds the blocks
 * inside a whole story view.
 */
#include "support/qstring_print.h"
#include "ui/chronology/chrono_story_text.h"
#include "ui/chronology/chrono_story_view.h"

#include <QImage>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using StoryRun = ChronoStoryText::Run;

TEST(ChronoStoryTextRuns, MarkersBecomeBoldRunsAndBackticksGo) {
    struct Case {
        const char* marked;
        const char* text;
        QList<StoryRun> runs;
    };
    // A run is a start and a length in the text left after the markers are gone. In the fourth
    // case the backticks vanish too, leaving "code b", so the bold b starts at 5. An opening
    // marker with no partner makes the rest bold, "b c" being start 2 and length 3, and four
    // asterisks in a row still give a run, of length 0. HTML tags stay as typed.
    const Case cases[] = {
        {"a **b** c", "a b c", {{2, 1}}},
        {"a **b c", "a b c", {{2, 3}}},
        {"**x** and **y**", "x and y", {{0, 1}, {6, 1}}},
        {"`co`de **`b`**", "code b", {{5, 1}}},
        {"****", "", {{0, 0}}},
        {"plain <b>tag</b>", "plain <b>tag</b>", {}},
    };
    for (const Case& c : cases) {
        const auto [text, runs] = ChronoStoryText::boldRuns(QString::fromUtf8(c.marked));
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.marked;
        EXPECT_EQ(runs, c.runs) << c.marked;
    }
}

// Lines take the line height, narrower columns take more lines, and the text is painted in them.
TEST(ChronoStoryTextLayout, LinesTakeTheLineHeightAndWrapAtTheWidth) {
    const ChronoStoryText::Look look{15, QColor(0x1F2A30), 1.7, {}, {}};
    // 1.7 times 15 is 25.5 pixels a line, so a single line is rounded up to a height of 26.
    const double step = 1.7 * 15;
    ChronoStoryText one(QStringLiteral("하나"), look);
    EXPECT_EQ(one.heightForWidth(400), int(std::ceil(step)));
    QString words;
    for (int i = 0; i < 40; ++i)
        words += QStringLiteral("낱말 **굵게** ");
    ChronoStoryText para(words, look);
    const int wide = para.heightForWidth(400);
    const int narrow = para.heightForWidth(200);
    EXPECT_GT(wide, 2 * step);
    EXPECT_GT(narrow, wide);
    // Rounding up adds less than a pixel to a whole number of lines: three lines are 76.5, give 77
    // and leave 0.5.
    for (const int h : {wide, narrow}) EXPECT_NEAR(std::fmod(h, step), 0, 1.0) << h;

    QWidget page;
    auto* col = new QVBoxLayout(&page);
    col->setContentsMargins(0, 0, 0, 0);
    auto* shown = new ChronoStoryText(words, look, &page);
    col->addWidget(shown);
    // The stretch takes the spare height of the 800 pixel page, so the block is left at the height
    // it asks for.
    col->addStretch(1);
    page.resize(300, 800);
    page.show();
    // Applies the layout now, so the height can be read without waiting for events.
    col->activate();
    EXPECT_EQ(shown->height(), shown->heightForWidth(300));
    const QImage img = shown->grab().toImage();
    const int lines = int(std::lround(shown->height() / step));
    ASSERT_GE(lines, 3);
    for (const int line : {0, lines - 1}) {
        int dark = 0;
        for (int y = int(line * step); y < int((line + 1) * step); ++y)
            for (int x = 0; x < img.width(); ++x)
                dark += img.pixelColor(x, y).lightness() < 128;
        EXPECT_GT(dark, 0) << "line " << line;
    }
}

// A column asks a block's height at several widths in turn before it settles: whatever was asked
// before, the height and the painted lines are those of a block laid out at its width alone.
TEST(ChronoStoryTextLayout, HeightsAndPaintFollowTheWidthAfterOthersWereAsked) {
    const ChronoStoryText::Look look{15, QColor(0x1F2A30), 1.7, {}, {}};
    QString words;
    for (int i = 0; i < 30; ++i)
        words += QStringLiteral("낱말 **굵게** ");
    // The reference: a new block asked for one width alone, with its height and its picture at
    // that size.
    const auto fresh = [&](int width) {
        ChronoStoryText t(words, look);
        const int h = t.heightForWidth(width);
        t.resize(width, h);
        return std::pair{h, t.grab().toImage()};
    };
    struct Case {
        const char* what;
        QList<int> asked;
        int shownAt;
    };
    const Case cases[] = {
        {"back to the first", {300, 180, 300}, 300},
        {"a width asked before the last", {300, 180, 240}, 300},
        {"after more widths than are kept", {300, 180, 200, 220, 240, 260}, 300},
        {"the last asked", {180, 300}, 300},
    };
    for (const Case& c : cases) {
        // One block serves all the widths of a case, so whatever it keeps from one is there when
        // the next is asked.
        ChronoStoryText t(words, look);
        for (const int w : c.asked) EXPECT_EQ(t.heightForWidth(w), fresh(w).first) << c.what << " at " << w;
        // In the second and third cases the width shown is not the last one asked, so a block
        // painting its latest layout would differ from the reference.
        const auto [height, image] = fresh(c.shownAt);
        EXPECT_EQ(t.heightForWidth(c.shownAt), height) << c.what;
        t.resize(c.shownAt, height);
        EXPECT_EQ(t.grab().toImage(), image) << c.what;
    }
    // Guards the test itself: if both widths wrapped alike, the comparisons above would pass even
    // with the width ignored.
    EXPECT_NE(fresh(180).first, fresh(300).first);
}

TEST(ChronoStoryTextLayout, AQuotationDrawsItsBarAndGroundAroundInsetText) {
    const ChronoStoryText::Look look{13, QColor(0x5F6B73), 1.6, QColor(0xF1F6F5), QColor(0x00897B)};
    ChronoStoryText quote(QStringLiteral("인용"), look);
    // 1.6 times 13 is 20.8, rounded up to 21; the quotation adds its padding once above and once
    // below.
    const int textHeight = int(std::ceil(1.6 * 13));
    EXPECT_EQ(quote.heightForWidth(300), textHeight + 2 * ChronoStoryText::kQuotePad);
    quote.resize(300, quote.heightForWidth(300));
    const QImage img = quote.grab().toImage();
    // Points near the edges miss the glyphs: x 1 lies in the bar at the left, x 8 in the ground
    // beside it, and the far corner shows that the ground reaches the other end.
    EXPECT_EQ(img.pixelColor(1, 2), QColor(0x00897B));
    EXPECT_EQ(img.pixelColor(8, 2), QColor(0xF1F6F5));
    EXPECT_EQ(img.pixelColor(img.width() - 2, img.height() - 2), QColor(0xF1F6F5));
}

// The story's paragraphs and quotations are text blocks of their own, with the markup's bold.
TEST(ChronoStoryTextInView, ParagraphsAndQuotesKeepTheirMarkup) {
    ChronoStoryView view(QStringLiteral("첫 **굵게** `코드`\n\n> 말씀 **하나**"), {}, true);
    auto* p = view.findChild<ChronoStoryText*>(QStringLiteral("chronoStoryParagraph"));
    auto* q = view.findChild<ChronoStoryText*>(QStringLiteral("chronoStoryQuote"));
    ASSERT_TRUE(p && q);
    EXPECT_EQ(p->text(), QStringLiteral("첫 굵게 코드"));
    // The run counts characters after the markers are removed: one syllable and a space come
    // first, so the bold word starts at 2 and is 2 long.
    EXPECT_EQ(p->runs(), (QList<StoryRun>{{2, 2}}));
    EXPECT_FALSE(p->quote());
    EXPECT_EQ(q->text(), QStringLiteral("말씀 하나"));
    EXPECT_TRUE(q->quote());
}

} // namespace
} // namespace zelvora::test
