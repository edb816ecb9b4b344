/*
 * Checks the layout and behaviour of the desk frame: side panel, divider, narrow strip, main
 * column and gem panel. Tests change the global desk state or send mouse events, let queued events
 * run with drainEvents, then compare geometry with the frame's own size. Panel width and hidden
 * state also pass through the recording preferences, which show both what was saved and when. The
 * order matters: a frame must exist before its parts are touched, and saved values must be written
 * before the frame that reads them is built.
 */
#include "desk_fixture.h"

#include <QApplication>
#include <QEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace zelvora::test {
namespace {

class DeskShell : public DeskFixture {
  protected:
    // The counter is kept by pointer inside a builder that sits in a global, so it must live until
    // that builder is replaced or its last build is done.
    static VqDeskSideBuilder menu(int* built = nullptr) {
        return [built] {
            if (built) ++*built;
            auto* w = new QLabel(QStringLiteral("key menu"));
            w->setObjectName(QStringLiteral("keyMenu"));
            return w;
        };
    }
    // A drag on the divider, in global positions from where it was pressed, since the divider
    // moves with the width while it is dragged.
    struct Drag {
        VqSideDivider* d;
        QPoint global;
        // The press lands at x 2 of the 5 pixel wide divider, and the same point is kept in global
        // coordinates as the start for later moves.
        explicit Drag(VqSideDivider* divider) : d(divider), global(divider->mapToGlobal(QPoint(2, 100))) {
            QTest::mousePress(d, Qt::LeftButton, {}, QPoint(2, 100));
        }
        // Adds to the global position and works out the local one afresh for each step, because
        // the divider may have moved since the last. The event is sent directly, so the new width
        // is in force when this returns.
        void by(int dx) {
            global.rx() += dx;
            const QPoint local = d->mapFromGlobal(global);
            // A move event names no button of its own; the held left button goes in the button
            // state, which is what makes this a drag.
            QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(d, &move);
        }
        void release() { QTest::mouseRelease(d, Qt::LeftButton, {}, d->mapFromGlobal(global)); }
    };
    // Each entry is a relative step, not a position: {40, 30} moves 40 pixels and then 30 more
    // before the release.
    void drag(const QList<int>& steps) {
        Drag g(shell->divider());
        for (int step : steps)
            g.by(step);
        g.release();
    }
};

TEST_F(DeskShell, WithoutABuilderTheFrameShowsNothingOnTheLeft) {
    showDesk();
    EXPECT_FALSE(shell->sidePanel()->isVisible());
    EXPECT_FALSE(shell->sideStrip()->isVisible());
    EXPECT_FALSE(shell->divider()->isVisible());
    EXPECT_EQ(shell->mainColumn()->geometry(), shell->rect());
    EXPECT_EQ(shell->sideContent(), nullptr);
}

TEST_F(DeskShell, TheBuilderFillsThePanelAndANewBuilderBuildsItAgain) {
    showDesk();
    int built = 0;
    vqDeskSide().setValue(menu(&built));
    drainEvents();
    ASSERT_NE(shell->sideContent(), nullptr);
    EXPECT_EQ(shell->sideContent()->objectName(), QStringLiteral("keyMenu"));
    EXPECT_EQ(built, 1);
    // The default panel is 250 wide and the divider 5, so the main column starts at 255.
    EXPECT_EQ(shell->sidePanel()->geometry(), QRect(0, 0, 250, shell->height()));
    EXPECT_EQ(shell->sideContent()->size(), shell->sidePanel()->size());
    EXPECT_EQ(shell->divider()->geometry(), QRect(250, 0, 5, shell->height()));
    EXPECT_EQ(shell->mainColumn()->geometry().left(), 255);
    EXPECT_EQ(shell->divider()->cursor().shape(), Qt::SplitHCursor);
    // The hide button sits over the panel's top right corner.
    const QRect hide = shell->hideButton()->geometry();
    EXPECT_EQ(hide.top(), 4);
    // QRect::right() is the last pixel inside the rectangle, one less than left plus width, so the
    // extra 1 is taken off to get the true gap of 2 pixels.
    EXPECT_EQ(shell->sidePanel()->width() - hide.right() - 1, 2);
    EXPECT_EQ(shell->hideButton()->toolTip(), QStringLiteral("메뉴 숨기기"));

    // The second builder makes the same widget, yet setting it counts as a change and runs it once
    // more.
    vqDeskSide().setValue(menu(&built));
    drainEvents();
    EXPECT_EQ(built, 2);
    vqDeskSide().setValue(std::nullopt);
    drainEvents();
    EXPECT_FALSE(shell->sidePanel()->isVisible());
    EXPECT_EQ(shell->mainColumn()->geometry().left(), 0);
}

// A reserved place is the builder's place, empty: the page beside it does not move when the
// content comes, and taking the side away ends the reservation.
TEST_F(DeskShell, AReservedPanelTakesTheBuildersPlaceUntilItComes) {
    showDesk();
    const QRect pageAlone = shell->mainColumn()->geometry();
    int built = 0;
    vqDeskSideReserve();
    drainEvents();
    EXPECT_TRUE(shell->sidePanel()->isVisible());
    EXPECT_EQ(shell->sideContent(), nullptr);
    EXPECT_EQ(shell->sidePanel()->geometry(), QRect(0, 0, 250, shell->height()));
    // This rectangle is compared again after the builder arrives, which proves that the page did
    // not shift.
    const QRect reserved = shell->mainColumn()->geometry();
    EXPECT_EQ(reserved.left(), 255);

    vqDeskSide().setValue(menu(&built));
    drainEvents();
    ASSERT_NE(shell->sideContent(), nullptr);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(shell->mainColumn()->geometry(), reserved);
    vqDeskSideReserve();
    drainEvents();
    EXPECT_EQ(built, 1) << "a reservation over a builder builds nothing again";
    EXPECT_NE(shell->sideContent(), nullptr);

    // The side is emptied first so that the reservation stands alone; the second nullopt then has
    // only a reservation to clear.
    vqDeskSide().setValue(std::nullopt);
    vqDeskSideReserve();
    vqDeskSide().setValue(std::nullopt);
    drainEvents();
    EXPECT_FALSE(vqDeskSide().takesPlace());
    EXPECT_FALSE(shell->sidePanel()->isVisible());
    EXPECT_EQ(shell->mainColumn()->geometry(), pageAlone);
}

TEST_F(DeskShell, DraggingIsClampedAtEveryStepAndSavedOnlyAtTheEnd) {
    showDesk();
    vqDeskSide().setValue(menu());
    drainEvents();
    // Forgets writes made while the frame was set up, so that the list holds only what the drags
    // cause.
    prefs->writes.clear();

    // Starting from the default 250, the steps give 290 and then 320, both inside the limits of
    // 180 and 420.
    drag({40, 30});
    EXPECT_DOUBLE_EQ(shell->sideWidth(), 320);
    EXPECT_EQ(prefs->getDouble(QStringLiteral("vq_side_w")), 320.0);
    EXPECT_EQ(shell->sidePanel()->width(), 320);
    EXPECT_EQ(shell->divider()->x(), 320);

    prefs->writes.clear();
    Drag g(shell->divider());
    // Five steps of 60 from 320 would reach 620; the width stops at 420 during the second step.
    for (int i = 0; i < 5; ++i)
        g.by(60);
    EXPECT_DOUBLE_EQ(shell->sideWidth(), 420) << "held at the upper limit";
    EXPECT_TRUE(prefs->writes.isEmpty()) << "no save during the drag";
    // Clamped at each step: coming back starts from the limit, not from where the pointer is.
    g.by(-50);
    EXPECT_DOUBLE_EQ(shell->sideWidth(), 370);
    g.release();
    EXPECT_DOUBLE_EQ(shell->sideWidth(), 370);
    // One release writes both keys, the width before the hidden state, even though only the width
    // changed.
    EXPECT_EQ(prefs->writes, (QStringList{QStringLiteral("vq_side_w"), QStringLiteral("vq_side_hidden")}));

    // From 370 the first step gives 220, and the second would give 70, so it stops at 180.
    drag({-150, -150});
    EXPECT_DOUBLE_EQ(shell->sideWidth(), 180) << "held at the lower limit";
    EXPECT_EQ(prefs->getDouble(QStringLiteral("vq_side_w")), 180.0);
    EXPECT_EQ(prefs->getBool(QStringLiteral("vq_side_hidden")), false);
}

TEST_F(DeskShell, TheDividerIsTintedMoreStronglyWhileThePointerIsOverIt) {
    showDesk();
    vqDeskSide().setValue(menu());
    drainEvents();
    VqSideDivider* d = shell->divider();
    const QColor rest = d->grab().toImage().pixelColor(2, 50);
    // Enter and leave are sent by hand, so the result does not hang on where the real pointer is.
    // The colour is sampled at the same pixel each time, which makes the three readings
    // comparable.
    QEnterEvent enter(QPointF(2, 50), QPointF(2, 50), d->mapToGlobal(QPointF(2, 50)));
    QApplication::sendEvent(d, &enter);
    EXPECT_TRUE(d->isHovered());
    const QColor hovered = d->grab().toImage().pixelColor(2, 50);
    EXPECT_NE(hovered, rest);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(d, &leave);
    EXPECT_FALSE(d->isHovered());
    EXPECT_EQ(d->grab().toImage().pixelColor(2, 50), rest);
}

TEST_F(DeskShell, SavedValuesAreReadBackClamped) {
    struct Case {
        std::optional<QVariant> width;
        std::optional<bool> hidden;
        double shownWidth;
        bool shownHidden;
    };
    // Fractions are kept, so 300.5 stays as it is. Numbers out of range go to the nearer limit,
    // 100 to 180 and 900 to 420; an integer is accepted like a double, while a missing value or a
    // text falls back to 250.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, 250, false},
        {QVariant(300.5), false, 300.5, false},
        {QVariant(100.0), true, 180, true},
        {QVariant(900.0), std::nullopt, 420, false},
        {QVariant(qint64(200)), std::nullopt, 200, false},
        {QVariant(QStringLiteral("wide")), std::nullopt, 250, false},
    };
    for (const Case& c : cases) {
        // Each case needs empty preferences and a new frame, so the fixture's steps are run by
        // hand inside the loop. SetUp also renews prefs, so nothing may be written through it
        // before this call. The framework's own SetUp and TearDown still run around the whole
        // test.
        SetUp();
        if (c.width) {
            // The setter follows the type held in the variant, so the frame meets a double, an
            // integer or a text in the store rather than one converted beforehand.
            if (c.width->typeId() == QMetaType::Double) prefs->setDouble(QStringLiteral("vq_side_w"), c.width->toDouble());
            else if (c.width->typeId() == QMetaType::LongLong) prefs->setInt(QStringLiteral("vq_side_w"), c.width->toLongLong());
            else prefs->setString(QStringLiteral("vq_side_w"), c.width->toString());
        }
        if (c.hidden) prefs->setBool(QStringLiteral("vq_side_hidden"), *c.hidden);
        showDesk();
        EXPECT_DOUBLE_EQ(shell->sideWidth(), c.shownWidth) << c.shownWidth;
        EXPECT_EQ(shell->sideHidden(), c.shownHidden);
        TearDown();
    }
}

TEST_F(DeskShell, HidingShowsOnlyTheStripAndBothWaysAreSaved) {
    showDesk();
    vqDeskSide().setValue(menu());
    drainEvents();
    QTest::mouseClick(shell->hideButton(), Qt::LeftButton);
    EXPECT_TRUE(shell->sideHidden());
    EXPECT_EQ(prefs->getBool(QStringLiteral("vq_side_hidden")), true);
    EXPECT_FALSE(shell->sidePanel()->isVisible());
    EXPECT_FALSE(shell->divider()->isVisible());
    ASSERT_TRUE(shell->sideStrip()->isVisible());
    EXPECT_EQ(shell->sideStrip()->geometry(), QRect(0, 0, 22, shell->height()));
    // With panel and divider gone, the 22 pixel strip is all that stands left of the page.
    EXPECT_EQ(shell->mainColumn()->geometry().left(), 22);

    // A hidden panel stays hidden in a frame built later.
    window.reset();
    drainEvents();
    showDesk();
    EXPECT_TRUE(shell->sideHidden());
    EXPECT_TRUE(shell->sideStrip()->isVisible());

    QTest::mouseClick(shell->sideStrip(), Qt::LeftButton);
    EXPECT_FALSE(shell->sideHidden());
    EXPECT_EQ(prefs->getBool(QStringLiteral("vq_side_hidden")), false);
    EXPECT_TRUE(shell->sidePanel()->isVisible());
    EXPECT_FALSE(shell->sideStrip()->isVisible());
}

TEST_F(DeskShell, ANarrowFrameFoldsThePanelByItselfAndOpensItOverThePage) {
    showDesk(QSize(400, 300));
    vqDeskSide().setValue(menu());
    drainEvents();
    // Folding for lack of room is kept apart from the user's choice: the strip shows, but
    // sideHidden() stays false.
    EXPECT_FALSE(shell->sideHidden());
    EXPECT_FALSE(shell->sidePanel()->isVisible());
    EXPECT_FALSE(shell->divider()->isVisible());
    ASSERT_TRUE(shell->sideStrip()->isVisible());
    EXPECT_EQ(shell->mainColumn()->geometry(), QRect(22, 0, shell->width() - 22, shell->height()));

    // The strip opens the panel over the page; hiding it again leaves the saved choice alone.
    QTest::mouseClick(shell->sideStrip(), Qt::LeftButton);
    ASSERT_TRUE(shell->sidePanel()->isVisible());
    // The opened panel lies on top: it covers 250 pixels while the page still starts at 22, and
    // there is no divider to drag.
    EXPECT_EQ(shell->sidePanel()->geometry(), QRect(0, 0, 250, shell->height()));
    EXPECT_EQ(shell->mainColumn()->geometry().left(), 22);
    EXPECT_FALSE(shell->divider()->isVisible());
    QTest::mouseClick(shell->hideButton(), Qt::LeftButton);
    EXPECT_FALSE(shell->sidePanel()->isVisible());
    EXPECT_FALSE(shell->sideHidden());
    // Passes when the key was never written as well as when it holds false; only a saved true
    // would be wrong.
    EXPECT_NE(prefs->getBool(QStringLiteral("vq_side_hidden")), std::optional<bool>(true));

    // Wide again, the panel is back beside the page.
    window->resize(1100, 640);
    // A window system may carry out the resize later, so the test waits for the width to arrive
    // before it looks at the layout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell->width() >= 800; }, 15000));
    EXPECT_TRUE(shell->sidePanel()->isVisible());
    EXPECT_TRUE(shell->divider()->isVisible());
    EXPECT_FALSE(shell->sideStrip()->isVisible());
    EXPECT_EQ(shell->mainColumn()->geometry().left(), 255);
}

TEST_F(DeskShell, TheGemPanelTakes340OnTheRightWhileOpen) {
    showDesk();
    vqDeskSide().setValue(menu());
    EXPECT_EQ(shell->gemPanel(), nullptr);
    vqDeskGemOpen().setValue(true);
    drainEvents();
    ASSERT_NE(shell->gemPanel(), nullptr);
    EXPECT_TRUE(shell->gemPanel()->isVisible());
    // The frame places a container around the gem panel, so the parent's geometry is the one to
    // measure.
    const QRect gem = shell->gemPanel()->parentWidget()->geometry();
    EXPECT_EQ(gem, QRect(shell->width() - 340, 0, 340, shell->height()));
    // The page gets what is left: in a frame 1100 wide, 1100 - 340 - 255 = 505 pixels.
    EXPECT_EQ(shell->mainColumn()->geometry(), QRect(255, 0, shell->width() - 340 - 255, shell->height()));

    QTest::mouseClick(shell->gemPanel()->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(vqDeskGemOpen().value());
    // The closing click changes the flag at once, but the panel goes and the page widens only as
    // checked after the queued events have run.
    drainEvents();
    EXPECT_EQ(shell->gemPanel(), nullptr);
    EXPECT_EQ(shell->mainColumn()->geometry().right(), shell->width() - 1);
}

TEST_F(DeskShell, RightToLeftKeepsTheSidePanelLeftAndTheGemPanelRight) {
    // The direction belongs to the whole application, so it is put back at the end for later
    // tests. Positions here are absolute and must match the left-to-right ones.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    showDesk();
    vqDeskSide().setValue(menu());
    vqDeskGemOpen().setValue(true);
    drainEvents();
    EXPECT_EQ(shell->sidePanel()->x(), 0);
    EXPECT_EQ(shell->gemPanel()->parentWidget()->x(), shell->width() - 340);
    EXPECT_EQ(shell->mainColumn()->x(), 255);
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST_F(DeskShell, OfFindsTheFrameAroundAPage) {
    showDesk();
    // The page is pushed on the navigator, so the frame is found from a widget deeper inside it; a
    // widget with no frame around it gives null.
    auto* page = new QLabel(QStringLiteral("page"));
    (void)nav->push(page);
    EXPECT_EQ(VqDeskShell::of(page), shell);
    QLabel outside;
    EXPECT_EQ(VqDeskShell::of(&outside), nullptr);
}

} // namespace
} // namespace zelvora::test
