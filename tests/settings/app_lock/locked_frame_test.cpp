/*
 * Drives the real desk frame through locking and unlocking and checks what stays visible and what
 * can still be opened. Locking hides the tab bar, side and gem panels, closes sheets and pushed
 * pages, and gives the main column the whole frame. Tab and opener functions are then called under
 * the lock and must change nothing, while the same kind of call works again after unlocking.
 */
#include "shell/desk/desk_fixture.h"
#include "services/settings/app_lock_state.h"
#include "support/await_task.h"
#include "ui/common/sheets/modal_overlay.h"
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

class LockedFrame : public DeskFixture {
  protected:
    // The lock is opened before the base class takes the desk down, and it must not stay set for
    // the next test.
    void TearDown() override {
        AppLockState::instance().setLocked(false);
        DeskFixture::TearDown();
    }
    // The frame's reaction is partly delivered through the event loop, so events are drained
    // before the caller looks at the widgets.
    static void setLocked(bool locked) {
        AppLockState::instance().setLocked(locked);
        drainEvents();
    }
};

TEST_F(LockedFrame, ShowsOnlyThePageWhileLocked) {
    vqDeskSide().setValue(VqDeskSideBuilder([] { return new QLabel(QStringLiteral("menu")); }));
    showDesk();
    vqTabOpen(menuTab(QStringLiteral("Calendar")));
    vqDeskGemOpen().setValue(true);
    drainEvents();
    // These assertions make sure the parts exist first; without them, the checks for their absence
    // under the lock would pass on an empty frame.
    ASSERT_TRUE(shell->tabBar()->isVisible());
    ASSERT_NE(shell->gemPanel(), nullptr);
    ASSERT_NE(shell->sideContent(), nullptr);
    (void)nav->push(new QLabel(QStringLiteral("page")));
    bool overlayDone = false;
    QCoro::connect(ModalOverlay::open(shell, new QLabel(QStringLiteral("sheet"))), shell,
                   [&](const QVariant&) { overlayDone = true; });
    drainEvents();

    setLocked(true);
    EXPECT_FALSE(shell->tabBar()->isVisible());
    EXPECT_EQ(shell->tabBar()->height(), 0);
    EXPECT_EQ(shell->gemPanel(), nullptr);
    EXPECT_EQ(shell->sideContent(), nullptr);
    EXPECT_FALSE(shell->sidePanel()->isVisible());
    EXPECT_FALSE(shell->sideStrip()->isVisible());
    EXPECT_EQ(nav->depth(), 0) << "no page over the lock";
    // Closing the sheet completes its task, which may take some turns of the event loop, so this
    // is waited for instead of checked at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return overlayDone; }, 15000)) << "the sheet closed";
    EXPECT_EQ(shell->mainColumn()->geometry(), shell->rect()) << "the page takes the whole frame";
    // The panel is gone but the switch still says open, which is what brings the panel back after
    // unlocking without another click.
    EXPECT_TRUE(vqDeskGemOpen().value()) << "the gem switch keeps its value for later";

    setLocked(false);
    EXPECT_TRUE(shell->tabBar()->isVisible());
    EXPECT_NE(shell->gemPanel(), nullptr);
    EXPECT_NE(shell->sideContent(), nullptr);
}

// A push under the lock is accepted and then undone: its task finishes with an invalid QVariant,
// as for a page closed without a result, and home is on top again.
TEST_F(LockedFrame, APagePushedWhileLockedGoesAgain) {
    showDesk();
    setLocked(true);
    bool finished = false;
    QCoro::connect(nav->push(new QLabel(QStringLiteral("sneaky"))), nav, [&](const QVariant& r) {
        finished = true;
        EXPECT_FALSE(r.isValid());
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 15000));
    EXPECT_EQ(nav->depth(), 0);
    EXPECT_EQ(nav->top(), home);
}

TEST_F(LockedFrame, TabsAndOpenersDoNothingWhileLocked) {
    showDesk();
    int opened = 0;
    vqTabOpen(menuTab(QStringLiteral("Mail"), &opened));
    // Clears the selection so that a select that slipped through the lock would show, both here
    // and in the opened counter.
    vqTabSel().setValue(std::nullopt);
    // A working browser builder is installed, so the lock and not a missing page is what keeps the
    // in-app browser shut.
    vqDeskPages().inAppBrowser = [](const QString&, const QString&) -> QWidget* { return new QLabel(QStringLiteral("web")); };
    vqDeskOfferTabs();
    drainEvents();
    setLocked(true);

    vqTabSelect(QStringLiteral("Mail"));
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(vqTabSel().value(), std::nullopt);
    awaitTask(vqTabClose(QStringLiteral("Mail")));
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Mail")});
    vqDeskOpenWebTab(QStringLiteral("https://a.org"), QStringLiteral("A"));
    vqDeskOpenJourneyTab(DeskJourney{QStringLiteral("j"), QStringLiteral("길"), QStringLiteral("Way")}, 1);
    vqDeskOpenInAppBrowser(shell, QStringLiteral("b.org"), QString());
    drainEvents();
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Mail")});
    EXPECT_EQ(nav->depth(), 0);

    setLocked(false);
    vqTabSelect(QStringLiteral("Mail"));
    EXPECT_EQ(opened, 1);
    vqDeskOpenWebTab(QStringLiteral("https://a.org"), QStringLiteral("A"));
    drainEvents();
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Mail"), QStringLiteral("A")}));
    EXPECT_EQ(nav->depth(), 1);
}

} // namespace
} // namespace zelvora::test
