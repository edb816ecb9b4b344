/*
 * Checks when the reader's top bar hides and what keeps it on screen, with real pointer events
 * sent to the window. openReader loads a book long enough to read and waits for the reader; the
 * tests then place the pointer on the bar or on the text and wait for the hide timer. When the
 * timer fires, a pointer on the bar or an open menu makes it wait again, and otherwise the bar
 * hides. Moving the pointer over the page wakes the bar.
 */
#include "home_fixture.h"

#include "ui/reader/mobile_reader.h"
#include "ui/reader/wqm_reader_chrome.h"

#include <QAbstractButton>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// The scripture face's top bar with a mouse, in a desktop-sized window.
class ReaderTopBarPointer : public HomeFixture {
  protected:
    // What holds the bar is the matter here, not the delay's length (the home page's tests).
    void SetUp() override {
        // The delay is static, so it is set before the home page exists, and cleared in TearDown
        // after the base fixture has finished, so that later tests get the usual delay.
        MobileHomePage::setChromeHideMsForTests(400);
        HomeFixture::SetUp();
    }
    void TearDown() override {
        HomeFixture::TearDown();
        MobileHomePage::setChromeHideMsForTests(std::nullopt);
    }
    void openReader() {
        const qint64 book =
            addBook(QStringLiteral("gen"), QStringLiteral("Genesis"), QStringLiteral("창세기"));
        for (int i = 0; i < 12; ++i)
            addPara(book, std::nullopt, QString::number(i + 1),
                    QStringLiteral("In the beginning the word went out over the hills, verse %1.").arg(i + 1),
                    i);
        showHome(QSize(1400, 900));
        goScripture();
        openFromBrowser(0);
        ASSERT_NE(face()->reader(), nullptr);
        // The reader loads after the book is opened; pointer positions taken earlier could belong
        // to an unfinished layout.
        ASSERT_TRUE(QTest::qWaitFor([&] { return face()->reader()->isLoaded(); }, 15000));
        drainEvents();
    }
    QWindow* window() const { return root->windowHandle(); }
    QPoint onButton(const char* key) const {
        auto* b = face()->findChild<QAbstractButton*>(QString::fromLatin1(key));
        // EXPECT is used because ASSERT cannot leave a function that returns a value; a missing
        // button gives the point (0, 0) and a recorded failure.
        EXPECT_NE(b, nullptr) << key;
        return b ? b->mapTo(b->window(), b->rect().center()) : QPoint();
    }
    QPoint onPage(int dx = 0) const {
        MobileReader* reader = face()->reader();
        // dx shifts the point sideways, so that a second move ends at a new position and counts as
        // a movement.
        return reader->mapTo(reader->window(), QPoint(reader->width() / 2 + dx, reader->height() / 2));
    }
    bool barShown() const {
        // The state alone is not enough: a hidden bar lets the mouse through, so a shown one must
        // also accept mouse events.
        return home->state().chromeVisible && face()->topAreaShown() &&
               !face()->topArea()->testAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Waits until the hide timer has fired, with the bar woken again or hidden by it.
    void waitPastTheHideTime() {
        QTimer* hide = chromeTimer();
        ASSERT_TRUE(hide && hide->isActive());
        QSignalSpy fired(hide, &QTimer::timeout);
        // The time is an upper limit, not a pause: with a delay of 400 the wait may last 15400 ms,
        // but it ends as soon as the timer fires.
        ASSERT_TRUE(fired.wait(MobileHomePage::chromeHideMs() + 15000));
    }
    bool waitUntilHidden() {
        return QTest::qWaitFor([&] { return !home->state().chromeVisible; },
                               MobileHomePage::chromeHideMs() + 15000);
    }
};

TEST_F(ReaderTopBarPointer, StaysWhileThePointerRestsOnItAndHidesOnceItLeaves) {
    openReader();
    QTest::mouseMove(window(), onButton("wqm-overflow"));
    waitPastTheHideTime();
    EXPECT_TRUE(barShown()) << "the bar stays under a resting pointer";
    EXPECT_TRUE(home->chromeTimerActive()) << "and waits again";
    EXPECT_TRUE(home->readerChrome()->visible());
    ASSERT_TRUE(root->grab().save(
        QDir(screenshotFolder()).filePath(QStringLiteral("reader_top_bar_under_pointer.png"))));

    QTest::mouseMove(window(), onPage());
    ASSERT_TRUE(waitUntilHidden()) << "with the pointer back on the text the bar steps aside";
    EXPECT_TRUE(face()->topArea()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(ReaderTopBarPointer, PointerMovingOverThePageShowsTheHiddenBar) {
    openReader();
    QTest::mouseMove(window(), onPage());
    ASSERT_TRUE(waitUntilHidden());
    QTest::mouseMove(window(), onPage(40));
    EXPECT_TRUE(barShown());
    EXPECT_TRUE(home->chromeTimerActive()) << "a move is a wake: the bar hides again later";
}

TEST_F(ReaderTopBarPointer, StaysWhileAMenuOfItIsOpen) {
    openReader();
    // The pointer is put on the text first, so that the menu, and not a pointer resting on the
    // bar, is what holds it.
    QTest::mouseMove(window(), onPage());
    clickBar("wqm-overflow");
    QMenu* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The assignment inside the condition is intended: the menu is searched for again on
            // each poll, and the last result is kept for the close below.
            return (menu = face()->findChild<QMenu*>(QStringLiteral("wqm-overflow-menu"))) &&
                   menu->isVisible();
        },
        2000));
    waitPastTheHideTime();
    EXPECT_TRUE(barShown()) << "an open menu keeps its bar";
    menu->close();
    drainEvents();
    EXPECT_TRUE(waitUntilHidden()) << "a closed menu no longer holds the bar";
}

TEST_F(ReaderTopBarPointer, OneClickOnAButtonOfTheHiddenBarRunsIt) {
    openReader();
    QTest::mouseMove(window(), onPage());
    ASSERT_TRUE(waitUntilHidden());
    // The pointer travels from the text to the button, then clicks once.
    const QPoint target = onButton("wqm-leading");
    // This move stays on the text, straight below the button, and wakes the bar; without it the
    // pointer would jump to the button while the bar still lets the mouse through.
    QTest::mouseMove(window(), QPoint(target.x(), onPage().y()));
    QTest::mouseMove(window(), target);
    QTest::mouseClick(window(), Qt::LeftButton, {}, target);
    drainEvents();
    EXPECT_FALSE(home->state().openBook) << "the leading button closed the book at the first click";
}

} // namespace
} // namespace zelvora::test
