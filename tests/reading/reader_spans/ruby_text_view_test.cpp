/*
 * Checks a text view that draws small text under marked names, by its measured heights and by the
 * pixels it paints. The first tests look for ink and highlight colours in a grabbed image and
 * drive a mouse drag. The last two guard results the view keeps between calls: one long-lived view
 * goes through a list of changes, and after each it is compared with a view built fresh from the
 * same recorded state. Those changes add up, so the order of the cases matters and each change has
 * to update the record as well as the view.
 */
#include "support/temp_home.h"
#include "ui/reader/ruby_text_view.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <QDir>
#include <functional>

namespace zelvora::test {
namespace {

// Green must lead red and blue by more than 30 and stay under 170. White paper fails the upper
// bound, and black text with its grey edges fails the lead.
bool isRubyInk(QRgb p) {
    return qGreen(p) < 170 && qGreen(p) > qRed(p) + 30 && qGreen(p) > qBlue(p) + 30;
}
// The highlight 0x66FFEB3B has an alpha of 102/255, or 0.4, so over white it gives about (255,
// 247, 177). Blue 177 is below 255 - 40 = 215 and passes, while plain white with blue 255 does
// not.
bool isYellowWash(QRgb p) {
    return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) < qRed(p) - 40;
}

// Counts a row once however many pixels match, since the inner loop stops at the first. firstRow
// is written only when a row is found, so a caller's starting value survives when there is none.
int rowsWith(const QImage& img, bool (*pred)(QRgb), int* firstRow = nullptr) {
    int rows = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (pred(img.pixel(x, y))) {
                if (rows == 0 && firstRow) *firstRow = y;
                ++rows;
                break;
            }
        }
    }
    return rows;
}

TEST(RubyTextViewTest, DrawsHighlightAndRubyUnderTheName) {
    const QString text = QStringLiteral("그때 코랄라는 하바나스와 말했다");
    StyledParagraph content;
    content.text = text;
    const qsizetype k = text.indexOf(u"코랄라");
    // The name begins at index 3, so the spans are [0,3), [3,6) and [6,size). Ends are exclusive
    // and the spans meet without gaps; the ruby below covers the same three characters.
    content.spans = {
        {0, k, std::nullopt}, {k, k + 3, QColor::fromRgba(0x66FFEB3B)}, {k + 3, text.size(), std::nullopt}};
    content.ruby = {{k, k + 3, QStringLiteral("Koral")}};

    RubyTextView view;
    QFont f = view.font();
    f.setPointSizeF(16);
    view.setFont(f);
    view.setTextColour(Qt::black);
    view.setAutoFillBackground(true);
    QPalette pal = view.palette();
    pal.setColor(QPalette::Window, Qt::white);
    view.setPalette(pal);

    // Both heights come from the same view, font and width, so only the ruby can account for the
    // difference.
    StyledParagraph plainContent = content;
    plainContent.ruby.clear();
    view.setContent(plainContent);
    const int plainHeight = view.heightForWidth(600);
    view.setContent(content);
    const int rubyHeight = view.heightForWidth(600);
    EXPECT_GT(rubyHeight, plainHeight) << "lines leave room for the ruby";

    // The height measured with the ruby is used here, or the grab could cut off the row being
    // looked for.
    view.resize(600, rubyHeight);
    const QImage img = view.grab().toImage();
    img.save(QDir(screenshotFolder()).filePath(QStringLiteral("reader_spans_ruby.png")));

    int washTop = -1, inkTop = -1;
    EXPECT_GT(rowsWith(img, isYellowWash, &washTop), 0) << "highlight background drawn";
    // An assert, because without any ink inkTop would still be -1 and the comparison of the two
    // rows would mean nothing.
    ASSERT_GT(rowsWith(img, isRubyInk, &inkTop), 0) << "ruby drawn in green";
    EXPECT_GT(inkTop, washTop) << "ruby sits under its name";

    view.setContent(StyledParagraph{});
    EXPECT_EQ(view.heightForWidth(600), 0);
}

TEST(RubyTextViewTest, OnlyASelectableViewSelectsAndReportsTheGesture) {
    RubyTextView view;
    view.setContent(StyledParagraph{QStringLiteral("Light upon light, the word went out."), {}, {}});
    view.resize(400, view.heightForWidth(400));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QSignalSpy finished(&view, &RubyTextView::selectionFinished);
    // Half the height puts the pointer level with the text, away from the upper and lower edges.
    const int y = view.height() / 2;
    // Presses one pixel from the left edge, moves to a third of the width and lets go there. The
    // same gesture runs before and after the view is made selectable, so only that switch explains
    // the different outcome.
    const auto drag = [&] {
        QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(1, y));
        QTest::mouseMove(&view, QPoint(view.width() / 3, y));
        QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(view.width() / 3, y));
    };
    drag();
    EXPECT_FALSE(view.hasSelection());
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(view.focusPolicy(), Qt::NoFocus);

    view.setSelectable(true);
    drag();
    ASSERT_TRUE(view.hasSelection());
    // The drag starts at the left edge, so whatever it covers has to be a beginning of the text.
    // How many letters that is depends on the font, so no fixed string is compared.
    EXPECT_TRUE(view.content().text.startsWith(view.selectedText()));
    EXPECT_EQ(finished.count(), 1);

    view.setContent(StyledParagraph{QStringLiteral("Another text"), {}, {}});
    EXPECT_FALSE(view.hasSelection()) << "a new text starts unselected";
    // The end is exclusive: 0 to 7 covers the seven letters of the first word and not the space
    // after it.
    view.select(0, 7);
    EXPECT_EQ(view.selectedText(), QStringLiteral("Another"));
    view.setSelectable(false);
    EXPECT_FALSE(view.hasSelection());
}

// A view measured and drawn at several widths keeps those results; each change that moves the text
// must give what a view made fresh in the new state gives.
TEST(RubyTextViewTest, KeptMeasuresFollowTextFontLineHeightAndWidth) {
    const QString shortText = QStringLiteral("Light upon light.");
    const QString longText = QStringLiteral("And the word went out over the hills and the valleys, and every tongue heard it "
                                            "in its own speech, from the morning until the evening of the seventh day.");
    // Records what the kept view should now show. The cases change it step by step, and a fresh
    // view is built from it alone.
    struct State {
        QString text;
        int pointSize = 12;
        double lineHeight = 1.5;
        int width = 300;
    };
    // Puts a whole State into a view. The height is asked for last, once text, font and line
    // height are in place, and is held to at least 1 for the resize.
    const auto prime = [](RubyTextView& v, const State& st) {
        v.setContent(StyledParagraph{st.text, {}, {}});
        QFont f = v.font();
        f.setPointSize(st.pointSize);
        v.setFont(f);
        v.setLineHeight(st.lineHeight);
        v.setTextColour(Qt::black);
        v.resize(st.width, std::max(1, v.heightForWidth(st.width)));
    };
    // A change writes to the State and applies the same thing to the view. If it did only one of
    // the two, the kept and the fresh view would differ for the wrong reason. Width cases touch
    // the State alone, as the loop does the resizing.
    struct Case {
        const char* name;
        std::function<void(State&, RubyTextView&)> change;
    };
    // The cases build on each other. By the return to width 300 the text is the long one at 20
    // points and line height 2.2, so a height kept for 300 from the short text at 12 points would
    // be caught.
    const Case cases[] = {
        {"longer text", [&](State& st, RubyTextView& v) { st.text = longText; v.setContent(StyledParagraph{st.text, {}, {}}); }},
        {"larger font", [](State& st, RubyTextView& v) {
             st.pointSize = 20;
             QFont f = v.font();
             f.setPointSize(st.pointSize);
             v.setFont(f);
         }},
        {"taller lines", [](State& st, RubyTextView& v) { st.lineHeight = 2.2; v.setLineHeight(st.lineHeight); }},
        {"narrower", [](State& st, RubyTextView&) { st.width = 140; }},
        {"back to the first width", [](State& st, RubyTextView&) { st.width = 300; }},
        {"shorter text", [&](State& st, RubyTextView& v) { st.text = shortText; v.setContent(StyledParagraph{st.text, {}, {}}); }},
    };
    State st;
    st.text = shortText;
    RubyTextView kept;
    prime(kept, st);
    // Fills the kept results at several widths before anything changes. Widths 80 and 500 are
    // asked for again after every case, so a stale height at a width not on show is found too.
    for (const int w : {300, 140, 80, 500}) kept.heightForWidth(w);
    kept.grab();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(st, kept);
        RubyTextView fresh;
        prime(fresh, st);
        // Asked before the kept view is resized, so the change itself must have dropped the old
        // heights, not the resize.
        for (const int w : {st.width, 80, 500}) EXPECT_EQ(kept.heightForWidth(w), fresh.heightForWidth(w)) << "width " << w;
        kept.resize(st.width, std::max(1, kept.heightForWidth(st.width)));
        EXPECT_EQ(kept.grab().toImage(), fresh.grab().toImage()) << "drawn as laid out now";
        // Measured again at once: the kept results are the new ones.
        EXPECT_EQ(kept.heightForWidth(st.width), fresh.heightForWidth(st.width));
    }
}

// A view that paints again unchanged shows a kept picture; through each change of what it shows it
// must give the pixels a view made fresh in the new state draws, on the ground its parent paints.
TEST(RubyTextViewTest, KeptPictureShowsWhatADrawAnewShows) {
    struct State {
        QString text = QStringLiteral("그때 코랄라는 하바나스와 말했다, and the word went out over the hills.");
        QList<QTextLayout::FormatRange> formats;
        QList<RubyMatch> ruby;
        QColor colour = Qt::black;
        QColor paletteText = Qt::darkBlue;
        double lineHeight = 1.5;
        int pointSize = 14;
        int width = 260;
        std::pair<qsizetype, qsizetype> selection{0, 0};
    };
    // A view on a parent that paints its own background. The parent is declared first because the
    // view's initialiser takes its address, and as the Qt parent it also deletes the view.
    struct Pair {
        QWidget ground;
        RubyTextView* view = new RubyTextView(&ground);
        Pair() {
            ground.setAutoFillBackground(true);
            QPalette pal = ground.palette();
            pal.setColor(QPalette::Window, QColor(0xFFF3E5D0));
            ground.setPalette(pal);
            // The view is told the same colour the parent paints, so a kept picture has to blend
            // with that ground.
            view->setGround(pal.color(QPalette::Window));
            view->move(10, 10);
        }
        // The view sits at (10, 10), and 20 more pixels each way leave a margin of 10 on every
        // side.
        void place(const State& st) {
            view->resize(st.width, std::max(1, view->heightForWidth(st.width)));
            ground.resize(st.width + 20, view->height() + 20);
        }
        QImage grab() { return ground.grab().toImage(); }
    };
    const auto setFont = [](RubyTextView& v, int size) {
        QFont f = v.font();
        f.setPointSize(size);
        v.setFont(f);
    };
    const auto setPaletteText = [](RubyTextView& v, const QColor& c) {
        QPalette pal = v.palette();
        pal.setColor(QPalette::WindowText, c);
        v.setPalette(pal);
    };
    // The selection comes last because setting content clears it. Equal ends stand for no
    // selection, and then select is not called.
    const auto prime = [&](Pair& p, const State& st) {
        p.view->setContent(RubyTextContent{st.text, st.formats, st.ruby});
        p.view->setTextColour(st.colour);
        setPaletteText(*p.view, st.paletteText);
        p.view->setLineHeight(st.lineHeight);
        setFont(*p.view, st.pointSize);
        p.place(st);
        if (st.selection.first != st.selection.second) p.view->select(st.selection.first, st.selection.second);
    };
    const qsizetype name = State{}.text.indexOf(u"코랄라");
    struct Case {
        const char* name;
        std::function<void(State&, RubyTextView&)> change;
    };
    // Each case must alter the picture left by the one before. The palette case therefore follows
    // the one that removes the text colour, since the palette's colour shows only then. The text
    // case swaps five letters for five, after the name, so the ruby and highlight ranges still
    // fit.
    const Case cases[] = {
        {"ruby", [&](State& st, RubyTextView& v) {
             st.ruby = {{name, name + 3, QStringLiteral("Koral")}};
             v.setContent(RubyTextContent{st.text, st.formats, st.ruby});
         }},
        {"highlight", [&](State& st, RubyTextView& v) {
             QTextLayout::FormatRange r;
             r.start = int(name);
             r.length = 3;
             r.format.setBackground(QColor(0x66FFEB3B));
             st.formats = {r};
             v.setContent(RubyTextContent{st.text, st.formats, st.ruby});
         }},
        {"text", [&](State& st, RubyTextView& v) {
             st.text.replace(QStringLiteral("hills"), QStringLiteral("seas."));
             v.setContent(RubyTextContent{st.text, st.formats, st.ruby});
         }},
        {"text colour", [](State& st, RubyTextView& v) { st.colour = Qt::darkRed; v.setTextColour(st.colour); }},
        {"no text colour: the palette's", [](State& st, RubyTextView& v) { st.colour = QColor(); v.setTextColour(st.colour); }},
        {"palette", [&](State& st, RubyTextView& v) { st.paletteText = Qt::darkMagenta; setPaletteText(v, st.paletteText); }},
        {"line height", [](State& st, RubyTextView& v) { st.lineHeight = 2.0; v.setLineHeight(st.lineHeight); }},
        {"font", [&](State& st, RubyTextView& v) { st.pointSize = 18; setFont(v, st.pointSize); }},
        {"narrower", [](State& st, RubyTextView&) { st.width = 180; }},
        {"selection", [](State& st, RubyTextView& v) { st.selection = {2, 9}; v.select(2, 9); }},
        {"selection cleared", [](State& st, RubyTextView& v) { st.selection = {0, 0}; v.clearSelection(); }},
        {"wider", [](State& st, RubyTextView&) { st.width = 320; }},
    };
    State st;
    Pair kept;
    prime(kept, st);
    QImage before = kept.grab();
    for (int i = 0; i < 2; ++i) EXPECT_EQ(kept.grab(), before) << "unchanged paints show the same";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(st, *kept.view);
        kept.place(st);
        Pair fresh;
        prime(fresh, st);
        const QImage anew = fresh.grab();
        // Without this a case that changes nothing visible would pass even if the kept view went
        // on showing its old picture.
        EXPECT_NE(anew, before) << "the change shows";
        // The first paint after a change, the one that keeps the picture, and one from it.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(kept.grab(), anew) << "paint " << i;
        before = anew;
    }
}

} // namespace
} // namespace zelvora::test
