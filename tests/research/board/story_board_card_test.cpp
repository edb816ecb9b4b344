/*
 * Drives the cards of the story board through real mouse and key events and checks what they show
 * and what they open. Stories go into the store first, then board() opens the page on the board,
 * and cardOf() finds a card by its story id. Whether a story opened is read from the page state
 * and not from the card. Work is posted to the event loop, so the tests drain it between an action
 * and its check.
 */
#include "page_shell_fixture.h"
#include "story_test_stories.h"

#include "ui/research/board/cards/card_picture_viewer.h"
#include "ui/research/board/views/rs_story_board.h"
#include "ui/research/board/views/rs_story_ops.h"

#include <QImage>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTest>

namespace zelvora::test {
namespace {

class StoryBoardCard : public PageShellFixture {
  protected:
    void TearDown() override {
        // The board's variables are global, so they are put back to their defaults or they would
        // carry over into the next test.
        rsSb() = RsSbVars{};
        PageShellFixture::TearDown();
    }
    // Puts the story into the store and then adds month and day to the shared object; call it
    // before board() so that the page is built with the full date.
    static std::shared_ptr<ResearchStory> cardStory(const QString& id, const QString& title, const QString& body = {}) {
        auto s = storyInStore(id, title, QStringLiteral("1863"), body);
        s->mon = QStringLiteral("4");
        s->day = QStringLiteral("21");
        return s;
    }
    // The board's card of the story, scrolled into view.
    RsSbCard* cardOf(const QString& id) {
        // Searches the whole widget tree of the window. A card may lie below the visible part of
        // the board, so it is scrolled into view and the layout settled before its geometry is
        // used. An unknown id gives null, which callers must check.
        for (auto* c : window->findChildren<RsSbCard*>())
            if (c->story()->id == id) {
                if (auto* scroll = visibleIn<QScrollArea>("rsSbScroll")) scroll->ensureWidgetVisible(c);
                pageShellDrain();
                return c;
            }
        return nullptr;
    }
    TavirResearchPage* board() {
        // The view number is set before the page opens, so the page starts on the board.
        rsPage().view = 1;
        page = openPage();
        return page;
    }
    bool opened(const QString& id) const { return rsOpenStoryOf(page->state()) && rsOpenStoryOf(page->state())->id == id; }
    // Null until board() has run; opened() dereferences it without a check.
    TavirResearchPage* page = nullptr;
};

TEST_F(StoryBoardCard, ShowsTheDateTitleAndThreeBodyLinesOfAHugeBody) {
    const QString longTitle = QStringLiteral("아주 긴 제목 ").repeated(30);
    // 14 characters repeated 60,000 times make 840,000, so a card that laid out the entire body
    // instead of its first lines would be very slow here.
    cardStory("a", longTitle, QStringLiteral("순례자들이 사막을 건넜다 ").repeated(60000));
    cardStory("b", QStringLiteral("Short"), QStringLiteral("one line"));
    board();
    RsSbCard* a = cardOf("a");
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->dateShown().isEmpty());
    // U+2026 is the ellipsis: it shows that the text was cut to fit and did not simply end there.
    EXPECT_TRUE(a->titleShown().endsWith(QChar(0x2026))) << a->titleShown().toStdString();
    EXPECT_LT(a->titleShown().size(), longTitle.size());
    EXPECT_EQ(a->toolTip(), longTitle) << "the whole title stays reachable";
    ASSERT_EQ(a->bodyLines().size(), 3);
    EXPECT_TRUE(a->bodyLines().last().endsWith(QChar(0x2026)));
    // Measured in pixels with the card's own font, since a limit on characters would not hold for
    // wide Korean glyphs.
    for (const QString& line : a->bodyLines()) EXPECT_LE(QFontMetrics(a->font()).horizontalAdvance(line), 260);
    RsSbCard* b = cardOf("b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->titleShown(), QStringLiteral("Short"));
    EXPECT_EQ(b->bodyLines(), QStringList{QStringLiteral("one line")});
    EXPECT_LT(b->height(), a->height()) << "one body line takes less room than three";
    EXPECT_EQ(b->picture(), nullptr);
    EXPECT_EQ(a->width(), b->width());
}

TEST_F(StoryBoardCard, AClickEnterOrSpaceOpensTheStoryAndAPressDraggedOffDoesNot) {
    cardStory("a", QStringLiteral("Alpha"));
    board();
    RsSbCard* card = cardOf("a");
    ASSERT_NE(card, nullptr);
    // Pressed on the card, released outside it.
    QTest::mousePress(card, Qt::LeftButton, {}, QPoint(20, 20));
    // Qt sends a release to the widget that took the press, even when the pointer has left it. The
    // event is built by hand to give the card such a position, 40 pixels past its right edge.
    QMouseEvent off(QEvent::MouseButtonRelease, QPointF(card->width() + 40, 20), card->mapToGlobal(QPointF(card->width() + 40, 20)),
                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(card, &off);
    pageShellDrain();
    EXPECT_FALSE(opened("a"));
    // A release without its press (the press went to another widget) opens nothing either.
    QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(opened("a"));
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 20));
    pageShellDrain();
    EXPECT_TRUE(opened("a"));
    EXPECT_NE(visibleIn("rsStorySplit"), nullptr);

    // Key_Return is the main key and Key_Enter the one on the number pad; Qt reports them
    // separately, so both have to be handled.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(int(key));
        // Closes the story again so that each key starts from the board. The rebuild may replace
        // the card widgets, so the old pointer is not used again and the card is looked up afresh.
        page->state()->rebuild([st = page->state()] { st->_openStoryId.reset(); });
        pageShellDrain();
        card = cardOf("a");
        ASSERT_NE(card, nullptr);
        card->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(card->focusPolicy(), Qt::StrongFocus);
        QTest::keyClick(card, key);
        pageShellDrain();
        EXPECT_TRUE(opened("a"));
    }
}

TEST_F(StoryBoardCard, AClickOnThePictureOpensTheViewerNotTheStory) {
    const QString file = docs + QStringLiteral("/pic.png");
    QImage img(120, 80, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    // A real image file is needed for the card to have a picture to show.
    ASSERT_TRUE(img.save(file));
    auto s = cardStory("p", QStringLiteral("Pictured"));
    s->images = {file};
    board();
    RsSbCard* card = cardOf("p");
    ASSERT_NE(card, nullptr);
    ASSERT_NE(card->picture(), nullptr);
    const QPoint onPicture = card->picture()->geometry().center();
    // The click goes to the card at the picture's centre, so the card itself has to tell the
    // picture from the rest of its surface.
    QTest::mouseClick(card, Qt::LeftButton, {}, onPicture);
    RsImageViewer* viewer = nullptr;
    // The lambda stores the viewer it finds, so the pointer is ready for use once the wait
    // succeeds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (viewer = window->findChild<RsImageViewer*>()) != nullptr; }, 15000));
    EXPECT_EQ(viewer->pictures().value(viewer->index()), file);
    EXPECT_FALSE(opened("p"));
    // The viewer is closed first so that the next click reaches a board with nothing over it.
    viewer->reject();
    pageShellDrain();
    // A point 12 pixels above the bottom edge lies off the picture, so the same card now opens its
    // story.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, card->height() - 12));
    pageShellDrain();
    EXPECT_TRUE(opened("p"));
}

} // namespace
} // namespace zelvora::test
