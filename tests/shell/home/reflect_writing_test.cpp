/*
 * Drives the shell's reflect-writing hook against a real home window and watches what it puts on
 * screen. Each test shows the home, notes the navigator depth, calls the hook through open(), then
 * checks for either one more page on the stack or a side drawer at unchanged depth. The shared
 * flag from open() turns true once the hook's task ends, which ties the visible editor to the life
 * of that task.
 */
#include "home_fixture.h"
#include "services/settings/app_lock_state.h"
#include "ui/agenda/agenda_editor_screen.h"
#include "ui/desk/vq_gem_panel.h"
#include "ui/common/sheets/side_drawer.h"
#include "ui/home/edge_swipe_back.h"
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

class ReflectWriting : public HomeFixture {
  protected:
    void TearDown() override {
        // The lock state is shared by the whole process, so it is cleared here too, in case an
        // assertion ends a test while still locked.
        AppLockState::instance().setLocked(false);
        HomeFixture::TearDown();
    }

    // Calls the hook and notes when its task completes.
    std::shared_ptr<bool> open(bool panel) {
        auto done = std::make_shared<bool>(false);
        // Task and flag are parameters, not captures: a coroutine keeps its parameters in its own
        // frame, while captures would go with the lambda when open() returns.
        auto run = [](QCoro::Task<> task, std::shared_ptr<bool> into) -> QCoro::Task<> {
            co_await std::move(task);
            *into = true;
        };
        const AgendaDoc doc = AgendaDoc::make(QStringLiteral("writing"), QStringLiteral("오늘의 성찰"));
        auto runner = run(ShellOpener::openReflectWriting(doc, panel), done);
        drainEvents();
        return done;
    }

    void showHomeWithDocs(QSize size) {
        showHome(size);
        // The folder becomes known some time after the window shows, and the hook is not offered
        // until then.
        ASSERT_TRUE(QTest::qWaitFor([&] { return home->docsDirKnown(); }, 15000));
        ASSERT_TRUE(ShellOpener::offers(ShellReach::reflectWriting));
    }

    SideDrawer* drawer() const { return root->findChild<SideDrawer*>(); }

    static void clickBack(QWidget* page) {
        auto* back = page->findChild<QAbstractButton*>(QStringLiteral("agendaBack"));
        ASSERT_NE(back, nullptr);
        QTest::mouseClick(back, Qt::LeftButton);
        drainEvents();
    }
};

TEST_F(ReflectWriting, HookComesWithTheDocumentsFolder) {
    // Emptied first, so that finding it set below proves that constructing the page installs it.
    vqGemPanelActions().createWritingAndInsert = nullptr;
    MobileHomePage page;
    EXPECT_TRUE(bool(vqGemPanelActions().createWritingAndInsert)) << "the gem panel makes a writing with no editor open";
    EXPECT_FALSE(ShellOpener::offers(ShellReach::reflectWriting)) << "nothing before the documents folder is known";
    page.onDocumentsFolder(base());
    EXPECT_TRUE(ShellOpener::offers(ShellReach::reflectWriting));
}

TEST_F(ReflectWriting, OpensTheEditorPageAndCompletesWhenItCloses) {
    showHomeWithDocs(QSize(1000, 700));
    const int depth = nav->depth();
    const std::shared_ptr<bool> done = open(false);

    ASSERT_EQ(nav->depth(), depth + 1);
    // The top of the stack is the swipe wrapper; the editor has to be looked up inside it.
    auto* swipe = qobject_cast<EdgeSwipeBack*>(nav->top());
    ASSERT_NE(swipe, nullptr) << "the editor page goes back with an edge swipe";
    EXPECT_EQ(swipe->options().edgeWidth, 28.0);
    auto* page = swipe->findChild<AgendaEditorScreen*>();
    ASSERT_NE(page, nullptr) << "the document editor in place of a placeholder";
    EXPECT_EQ(page->doc().title, QStringLiteral("오늘의 성찰"));
    EXPECT_EQ(page->doc().kind, QStringLiteral("writing"));
    EXPECT_TRUE(ShellOpener::offers(ShellReach::agenda)) << "the editor reaches the shell through them";
    EXPECT_EQ(drawer(), nullptr);
    EXPECT_FALSE(*done) << "open while the editor is";

    clickBack(page);
    EXPECT_TRUE(QTest::qWaitFor([&] { return *done; }, 15000));
    EXPECT_EQ(nav->depth(), depth);
}

TEST_F(ReflectWriting, PanelOnlyInAWideWindowWithItsWidthClamped) {
    // At 1000 the panel is 480 wide; 800 and 2000 give the clamped 460 and 720. 759 is too narrow
    // and gets a page although a panel was asked for, and the last case gets one by the flag
    // alone.
    const struct {
        int window;
        bool panel;
        int width; // 0: a page instead
    } cases[] = {{1000, true, 480}, {2000, true, 720}, {800, true, 460}, {759, true, 0}, {1000, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "window " << c.window << " panel " << c.panel);
        showHomeWithDocs(QSize(c.window, 700));
        const int depth = nav->depth();
        const std::shared_ptr<bool> done = open(c.panel);
        if (c.width == 0) {
            EXPECT_EQ(drawer(), nullptr);
            EXPECT_EQ(nav->depth(), depth + 1);
        } else {
            SideDrawer* d = drawer();
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->side(), SideDrawer::Side::right);
            EXPECT_EQ(d->panelGeometry().width(), c.width);
            EXPECT_EQ(nav->depth(), depth) << "a panel pushes no page";
            auto* page = d->findChild<AgendaEditorScreen*>();
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->doc().title, QStringLiteral("오늘의 성찰"));
            EXPECT_FALSE(*done);
            clickBack(page);
            EXPECT_TRUE(QTest::qWaitFor([&] { return *done; }, 15000));
        }
        // Each round needs a new window and no offers left over, or showHomeWithDocs could pass on
        // the previous home's offer.
        root.reset();
        drainEvents();
        forgetShellOffers();
    }
}

TEST_F(ReflectWriting, TheEditorLeavesByEscAsAPageAndAsAPanel) {
    for (bool panel : {false, true}) {
        SCOPED_TRACE(panel ? "panel" : "page");
        showHomeWithDocs(QSize(1400, 900));
        const int depth = nav->depth();
        const std::shared_ptr<bool> done = open(panel);
        // A page adds one to the depth and a panel adds nothing, so both sides reduce to the
        // starting depth.
        ASSERT_EQ(panel ? nav->depth() : nav->depth() - 1, depth);
        // The key goes to whatever holds focus, so the editor must have taken it without a click.
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr) << "the editor takes the keyboard";
        QTest::keyClick(target, Qt::Key_Escape);
        drainEvents();
        EXPECT_TRUE(QTest::qWaitFor([&] { return *done; }, 15000));
        EXPECT_EQ(nav->depth(), depth);
        EXPECT_EQ(drawer(), nullptr);
        root.reset();
        drainEvents();
        forgetShellOffers();
    }
}

TEST_F(ReflectWriting, DoesNothingWhileLocked) {
    showHomeWithDocs(QSize(1000, 700));
    const int depth = nav->depth();
    // Locked only after the hook is on offer, so the refusal comes from the call itself.
    AppLockState::instance().setLocked(true);
    const std::shared_ptr<bool> page = open(false);
    const std::shared_ptr<bool> panel = open(true);
    EXPECT_TRUE(*page && *panel) << "the call completes at once";
    EXPECT_EQ(nav->depth(), depth);
    EXPECT_EQ(drawer(), nullptr);
    EXPECT_FALSE(ShellOpener::offers(ShellReach::agenda));

    AppLockState::instance().setLocked(false);
    (void)open(false);
    // Exactly one page: the refused calls were dropped, as a page call replayed after unlocking
    // would make it depth + 2.
    EXPECT_EQ(nav->depth(), depth + 1);
}

} // namespace
} // namespace zelvora::test
