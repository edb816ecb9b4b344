/*
 * Drives side panels through a real window and checks where they appear, how wide they are and
 * what their caller receives. A test builds a window, opens a panel through a coroutine and waits
 * until the panel is visible, then closes it and reads the stored outcome. With a dock host in the
 * window and docking on, the panel sits beside the page; otherwise it slides in as a modal
 * overlay. The dock state and the preferences are shared by the whole process, so the fixture
 * resets them before each test. The last test covers the pill widget alone.
 */
#include "board_fixture.h"

#include "platform/preferences.h"
#include "support/await_task.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/research/board/page/rs_dock_host.h"
#include "ui/research/board/cards/rs_pill.h"
#include "ui/research/board/page/rs_side_panel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <limits>
#include <memory>

using namespace zelvora;
using namespace zelvora::test;

namespace {

// Deferred deletions are sent explicitly because processEvents alone may leave them queued when no
// outer event loop is running. Further rounds handle what the earlier ones posted, such as a
// coroutine's continuation or another deletion.
void drainDock() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// The outcome of one rsShowSidePanel call, kept after the call's coroutine ends.
struct PanelCall {
    // The outer optional is empty while the call runs; an invalid QVariant inside it means the
    // call ended without a result. It is shared so that the coroutine can still write to it after
    // the PanelCall has been moved or returned.
    std::shared_ptr<std::optional<QVariant>> result = std::make_shared<std::optional<QVariant>>();
    std::optional<QCoro::Task<>> runner;
    bool done() const { return result->has_value(); }
};

// Opens a panel with a Save button and returns without waiting for it to close. The builder stores
// the panel in `made` when it runs, so callers start from null and wait until it is set and
// visible; the pointer passed in must stay valid until then.
PanelCall openPanel(QWidget* from, const QString& name, QWidget** made = nullptr) {
    PanelCall call;
    // The lambda captures nothing and takes all it needs as parameters. Parameters are copied into
    // the coroutine's frame, whereas captures would die with the lambda when openPanel returns,
    // while the coroutine is still suspended.
    auto run = [](QCoro::Task<QVariant> t, std::shared_ptr<std::optional<QVariant>> into) -> QCoro::Task<> {
        QVariant v = co_await std::move(t);
        *into = v;
    };
    // Captures by value, since the builder may be called after openPanel's own arguments are gone.
    auto builder = [name, made]() -> QWidget* {
        auto* title = new QLabel(name);
        auto* body = new QLabel(QStringLiteral("body of ") + name);
        auto* save = new QPushButton(QStringLiteral("Save"));
        save->setObjectName(QStringLiteral("panelSave"));
        auto* panel = new RsSidePanel({{title}, body, {save}, std::nullopt, true});
        panel->setObjectName(name);
        // Save closes the panel with the value "saved", which is how the tests tell it from the
        // ways of closing that give no result.
        QObject::connect(save, &QPushButton::clicked, panel, [panel] { rsClosePanel(panel, QStringLiteral("saved")); });
        if (made) *made = panel;
        return panel;
    };
    call.runner.emplace(run(rsShowSidePanel(from, builder), call.result));
    return call;
}

class SidePanelDockTest : public BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        _home = std::make_unique<TempHome>();
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        // Ends any panel a previous test left in the shared dock before its width is put back to
        // the default.
        rsDock().pageGone();
        rsDock()._rsDockW = RsDockState::kDefaultWidth;
        // With the flag cleared, the next docked panel takes its width from the new preferences
        // and not from what an earlier test loaded.
        rsDock()._rsDockWLoaded = false;
        drainDock();
    }
    void TearDown() override {
        // The dock lets go of its panel while the window still exists; the deletions this posts
        // are then drained before the temporary home and the base fixture go.
        rsDock().pageGone();
        window.reset();
        drainDock();
        _home.reset();
        BoardTest::TearDown();
    }
    // A window of this width whose body is a dock host, as the research page lays itself out.
    RsDockHost* dockedWindow(int width, int height = 900) {
        // Replacing the window destroys the earlier one with its children, so host and page
        // pointers from a previous call must not be used again.
        window = std::make_unique<QWidget>();
        window->resize(width, height);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        pageContent = new QLabel(QStringLiteral("page"));
        pageContent->setObjectName(QStringLiteral("pageContent"));
        auto* host = new RsDockHost(pageContent);
        layout->addWidget(host);
        window->show();
        // Docking needs both this flag and a host in the window; the modal test covers the cases
        // where one is missing.
        rsDock()._rsDockOn = true;
        return host;
    }
    // Has no dock host and leaves the docking flag as it is, so a test that depends on the flag
    // sets it itself.
    void plainWindow(int width, int height = 900) {
        window = std::make_unique<QWidget>();
        window->resize(width, height);
        window->show();
    }
    void shot(const QString& name) {
        // After the fade-in: a docked page carries its fade effect only while it runs.
        QTRY_VERIFY_WITH_TIMEOUT(([this] {
            // A window without a docked page has nothing to wait for and passes at once, which
            // lets modal panels use the same helper.
            for (QWidget* page : window->findChildren<QWidget*>("rsDockPage"))
                if (page->graphicsEffect()) return false;
            return true;
        }()), 15000);
        QCoreApplication::processEvents();
        window->grab().toImage().save(screenshotFolder() + "/side_panel_" + name + ".png");
    }

    std::unique_ptr<QWidget> window;
    // Owned by the window's widget tree, so it dangles once `window` is reset.
    QLabel* pageContent = nullptr;

  private:
    std::unique_ptr<TempHome> _home;
};

TEST_F(SidePanelDockTest, ADockedPanelSitsBesideThePageAndClosingItGivesThePageTheWholeWidth) {
    ui("en");
    RsDockHost* host = dockedWindow(1600);
    QWidget* made = nullptr;
    PanelCall call = openPanel(pageContent, QStringLiteral("editorA"), &made);
    QTRY_VERIFY_WITH_TIMEOUT(made && made->isVisible(), 15000);
    // The docked panel is a child within the page's window, not a window of its own.
    EXPECT_EQ(made->window(), window.get());
    EXPECT_TRUE(host->handle()->isVisible());
    // The default width, as nothing is stored in the fresh preferences.
    QTRY_COMPARE_WITH_TIMEOUT(host->dockBox()->width(), 520, 15000);
    EXPECT_FALSE(window->findChild<ModalOverlay*>());
    EXPECT_TRUE(rsDock()._rsDockNav.has_value());
    shot("docked_en");

    // The click runs the whole way back: the button closes the panel with "saved", the awaiting
    // coroutine resumes and the result is filled in, which is why the test waits for done before
    // reading it.
    QTest::mouseClick(made->findChild<QPushButton*>("panelSave"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(call.done(), 15000);
    EXPECT_EQ(call.result->value(), QVariant(QStringLiteral("saved")));
    EXPECT_EQ(rsDock().rsDockPanel(), nullptr);
    EXPECT_FALSE(rsDock()._rsDockNav.has_value());
    EXPECT_FALSE(host->dockBox()->isVisible());
    EXPECT_FALSE(host->handle()->isVisible());
    // Waited for, because the layout gives the page its new width only when later events are
    // processed.
    QTRY_COMPARE_WITH_TIMEOUT(pageContent->width(), 1600, 15000);
}

TEST_F(SidePanelDockTest, ASecondPanelReplacesTheFirstInTheSameDockAndTheFirstCallerGetsNothing) {
    ui("ko");
    RsDockHost* host = dockedWindow(1400);
    QWidget* first = nullptr;
    PanelCall a = openPanel(pageContent, QStringLiteral("editorA"), &first);
    QTRY_VERIFY_WITH_TIMEOUT(first && first->isVisible(), 15000);
    // Becomes null when the panel is destroyed, so the wait below tells deletion from mere hiding;
    // `first` itself must not be used after that.
    QPointer<QWidget> firstGone(first);

    // The dock must never go away between the two panels.
    int dockless = 0;
    // Looks at the dock on each change signal, so even a brief empty state between the panels is
    // counted, which a check at the end would miss.
    QObject::connect(&rsDock(), &RsDockState::dockPanelChanged, window.get(), [&] {
        if (!rsDock().rsDockPanel()) ++dockless;
    });
    QWidget* second = nullptr;
    PanelCall b = openPanel(pageContent, QStringLiteral("editorB"), &second);
    QTRY_VERIFY_WITH_TIMEOUT(a.done(), 15000);
    // The replaced call does end, but with an invalid QVariant, so its caller isn't left waiting.
    EXPECT_FALSE(a.result->value().isValid());
    QTRY_VERIFY_WITH_TIMEOUT(second && second->isVisible(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!firstGone, 15000);
    EXPECT_EQ(dockless, 0);
    EXPECT_TRUE(host->dockBox()->isVisible());
    EXPECT_FALSE(b.done());
    shot("docked_ko");

    // The first call's end left the dock to the second.
    drainDock();
    EXPECT_NE(rsDock().rsDockPanel(), nullptr);
    // The panel's own close button ends the call without a value, unlike Save.
    QTest::mouseClick(second->findChild<QToolButton*>("rsSidePanelClose"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(b.done(), 15000);
    EXPECT_FALSE(b.result->value().isValid());
    EXPECT_EQ(rsDock().rsDockPanel(), nullptr);
}

TEST_F(SidePanelDockTest, WithoutAFullPageOrWithoutAHostThePanelSlidesInModally) {
    struct Case {
        const char* name;
        bool dockOn;
        int windowWidth;
        int panelWidth;
    };
    // The second case shows the panel narrowing to fit: 460 in a window of 500 leaves 40 pixels of
    // barrier on the left, so the press at x 10 further down still lands outside the panel.
    const Case cases[] = {
        {"single-card view, wide window", false, 1600, 560},
        {"single-card view, narrow window", false, 500, 460},
        {"full page but no host shows the dock", true, 1200, 560},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plainWindow(c.windowWidth);
        rsDock()._rsDockOn = c.dockOn;
        QWidget* made = nullptr;
        PanelCall call = openPanel(window.get(), QStringLiteral("modalPanel"), &made);
        ModalOverlay* overlay = nullptr;
        // The overlay is looked up again on each try, since it may not exist yet when openPanel
        // returns.
        QTRY_VERIFY_WITH_TIMEOUT((overlay = window->findChild<ModalOverlay*>()) && made && made->isVisible(), 15000);
        // After the slide the panel stands at the right edge.
        QTRY_COMPARE_WITH_TIMEOUT(overlay->panel()->geometry(),
                                  QRect(c.windowWidth - c.panelWidth, 0, c.panelWidth, 900), 15000);
        // A modal panel leaves the dock state untouched.
        EXPECT_EQ(rsDock().rsDockPanel(), nullptr);
        EXPECT_FALSE(rsDock()._rsDockNav.has_value());
        if (c.windowWidth == 1600) {
            ui("en");
            shot("modal_en");
        }
        // A press on the barrier closes it without a result.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(10, 10));
        QTRY_VERIFY_WITH_TIMEOUT(call.done(), 15000);
        EXPECT_FALSE(call.result->value().isValid());
        // Each case ends with its window destroyed and its deletions drained, so the next starts
        // without an overlay or panel from this one.
        rsDock().pageGone();
        window.reset();
        drainDock();
    }
}

TEST_F(SidePanelDockTest, AStoredWidthOfAnyValueIsHeldToTheDockRangeAndStaysStored) {
    struct Case {
        const char* name;
        std::function<void(Preferences&)> store;
        int shown;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // At a window width of 1600 the range is 340 to 1200, the upper end being three quarters of
    // the window. Finite numbers are held to it, so 1e308 gives 1200 and -3e9 gives 340, while
    // NaN, infinity and text fall back to 520. A stored integer is accepted like a double.
    const Case cases[] = {
        {"absent", [](Preferences&) {}, 520},
        {"2000", [](Preferences& p) { p.setDouble("rs_dock_w", 2000); }, 1200},
        {"100", [](Preferences& p) { p.setDouble("rs_dock_w", 100); }, 340},
        {"700", [](Preferences& p) { p.setDouble("rs_dock_w", 700); }, 700},
        {"negative", [](Preferences& p) { p.setDouble("rs_dock_w", -3e9); }, 340},
        {"huge", [](Preferences& p) { p.setDouble("rs_dock_w", 1e308); }, 1200},
        {"not a number", [nan](Preferences& p) { p.setDouble("rs_dock_w", nan); }, 520},
        {"infinite", [inf](Preferences& p) { p.setDouble("rs_dock_w", inf); }, 520},
        {"a whole number", [](Preferences& p) { p.setInt("rs_dock_w", 900); }, 900},
        {"a text", [](Preferences& p) { p.setString("rs_dock_w", "wide"); }, 520},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        c.store(Preferences::instance());
        // Taken before the panel opens, so that a held or default width written back over the
        // stored value would show.
        const std::optional<QVariant> before = Preferences::instance().raw("rs_dock_w");
        rsDock()._rsDockWLoaded = false;
        rsDock()._rsDockW = RsDockState::kDefaultWidth;
        RsDockHost* host = dockedWindow(1600);
        QWidget* made = nullptr;
        PanelCall call = openPanel(pageContent, QStringLiteral("w"), &made);
        QTRY_VERIFY_WITH_TIMEOUT(made && made->isVisible(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(host->dockBox()->width(), c.shown, 15000);
        const std::optional<QVariant> after = Preferences::instance().raw("rs_dock_w");
        // An absent entry must stay absent: showing the default width doesn't store it.
        ASSERT_EQ(before.has_value(), after.has_value());
        if (before) {
            // Compared as text because NaN is unequal to itself, so comparing the numbers would
            // fail even when the entry is unchanged.
            EXPECT_EQ(before->toString(), after->toString());
        }
        // Closes the panel from the dock's side and lets the call finish while its window is still
        // alive.
        rsDock().pageGone();
        QTRY_VERIFY_WITH_TIMEOUT(call.done(), 15000);
        window.reset();
        drainDock();
    }
}

TEST_F(SidePanelDockTest, DraggingTheHandleLeftWidensTheDockWithinItsRangeAndTheEndOfTheDragStoresIt) {
    RsDockHost* host = dockedWindow(1600);
    QWidget* made = nullptr;
    PanelCall call = openPanel(pageContent, QStringLiteral("drag"), &made);
    QTRY_VERIFY_WITH_TIMEOUT(made && made->isVisible(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(host->dockBox()->width(), 520, 15000);
    RsDockHandle* handle = host->handle();
    // A point inside the narrow handle, used as the origin for the moves below.
    const QPoint mid(3, handle->height() / 2);
    QTest::mousePress(handle, Qt::LeftButton, {}, mid);
    // Built by hand so that the event carries the held left button. A hundred pixels to the left
    // widens the dock from 520 to 620.
    QMouseEvent move(QEvent::MouseMove, QPointF(mid - QPoint(100, 0)), handle->mapToGlobal(QPointF(mid - QPoint(100, 0))),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(handle, &move);
    QTRY_COMPARE_WITH_TIMEOUT(host->dockBox()->width(), 620, 15000);
    // Moving changes only the width on screen; the preference is written when the button is
    // released.
    EXPECT_FALSE(Preferences::instance().contains("rs_dock_w"));
    // Far past three quarters of the window: held there.
    QMouseEvent far(QEvent::MouseMove, QPointF(mid - QPoint(3000, 0)), handle->mapToGlobal(QPointF(mid - QPoint(3000, 0))),
                    Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(handle, &far);
    QTRY_COMPARE_WITH_TIMEOUT(host->dockBox()->width(), 1200, 15000);
    // Its global point is mapped only now, from the handle's present place, as the handle may have
    // moved along with the dock's edge.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(mid), handle->mapToGlobal(QPointF(mid)), Qt::LeftButton,
                        Qt::NoButton, {});
    QApplication::sendEvent(handle, &release);
    // What is stored is the held width of 1200, not the distance the pointer travelled.
    EXPECT_EQ(Preferences::instance().getDouble("rs_dock_w"), std::optional<double>(1200));
    rsDock().pageGone();
    QTRY_VERIFY_WITH_TIMEOUT(call.done(), 15000);
}

TEST_F(SidePanelDockTest, AHostThatGoesAwayEndsItsPanelWithoutAResult) {
    dockedWindow(1400);
    QWidget* made = nullptr;
    PanelCall call = openPanel(pageContent, QStringLiteral("gone"), &made);
    QTRY_VERIFY_WITH_TIMEOUT(made && made->isVisible(), 15000);
    // Destroys the host and the panel together while the call is still waiting, without telling
    // the dock first. From here `made` and `pageContent` dangle, so only the call's outcome and
    // the dock state are read.
    window.reset();
    QTRY_VERIFY_WITH_TIMEOUT(call.done(), 15000);
    EXPECT_FALSE(call.result->value().isValid());
    EXPECT_EQ(rsDock().rsDockPanel(), nullptr);
}

TEST_F(SidePanelDockTest, APillShowsItsStateAndRunsItsAction) {
    int taps = 0;
    plainWindow(300, 80);
    // Both pills are children of the window, which deletes them; they differ in their on state and
    // in that only this one has an action.
    auto* on = new RsPill({true, QColor(0xFF6A1B9A), nullptr, QStringLiteral("S"), [&] { ++taps; }}, window.get());
    auto* off = new RsPill({false, QColor(0xFF6A1B9A), nullptr, QStringLiteral("S"), {}}, window.get());
    on->move(10, 10);
    off->move(60, 10);
    on->show();
    off->show();
    EXPECT_EQ(on->height(), 22);
    QTest::mouseClick(on, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    // On: the fill is the colour at 16 %; off at 5 %, so the two differ where nothing is written.
    const QImage a = on->grab().toImage();
    const QImage b = off->grab().toImage();
    // The pixel is at half the height of 22 and near the left edge, clear of the letter, so it
    // compares the fills alone.
    EXPECT_NE(a.pixelColor(4, 11), b.pixelColor(4, 11));
}

} // namespace
