/*
 * Opens sheets, dialogs and drawers over a small window and closes them in the ways they can end:
 * by their content, Escape, a press outside, or the loss of their host. Opening returns only a
 * task, which completes with the content's result or an invalid QVariant, so the tests look the
 * overlay up in the widget tree to inspect it. Closing marks an overlay finished at once, while
 * its awaiters and its deletion wait for the event loop. The last tests cover the message bars,
 * which share the window's surface with the overlays and must stay above them.
 */
#include "await_helpers.h"
#include "support/temp_home.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/gestures/page_pop_guard.h"
#include "ui/common/sheets/side_drawer.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/still_shown_guard.h"
#include "util/state_error.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace zelvora;
using zelvora::test::drainEvents;
using zelvora::test::settle;

namespace {

// A window whose root widget is the snack-bar surface, as the application's root object is.
struct OverlayWindow {
    // Declared before the page, whose initializer takes its address. As the owner of everything
    // below it, it takes page and open overlays along when it is destroyed.
    QWidget root;
    QWidget* page = new QWidget(&root);
    OverlayWindow() {
        root.resize(480, 640);
        auto* layout = new QVBoxLayout(&root);
        // Without margins the page fills the root, so a drawer placed in the page reaches the
        // window's edges.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        auto* pageLayout = new QVBoxLayout(page);
        for (int i = 0; i < 6; ++i)
            pageLayout->addWidget(
                new QLabel(QStringLiteral("Paragraph %1 of the page under the sheet.").arg(i + 1)));
        SnackBarHost::install(&root);
        root.show();
    }
};

// The returned widget has no parent; the overlay it is passed to takes it over.
QWidget* sheetContent(const QString& title) {
    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 16, 20, 20);
    layout->addWidget(new QLabel(title));
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("ok"));
    layout->addWidget(ok);
    // With the content as context the connection ends when the content is deleted. finishFrom()
    // finds the overlay from the widget inside it, so the content needs no pointer to what holds
    // it.
    QObject::connect(ok, &QPushButton::clicked, content,
                     [content] { ModalOverlay::finishFrom(content, QStringLiteral("picked")); });
    return content;
}

// Searches the whole tree, since a sheet hangs on the root but a drawer on the page. A finished
// overlay is still found until its deferred delete has run, so drain the events before expecting
// null.
ModalOverlay* openOverlay(OverlayWindow& w) {
    auto overlays = w.root.findChildren<ModalOverlay*>();
    return overlays.isEmpty() ? nullptr : overlays.last();
}

} // namespace

TEST(BottomSheet, ResultComesFromTheContentAndTheSheetLiesAtTheBottom) {
    OverlayWindow w;
    auto task = BottomSheet::open(w.page, sheetContent(QStringLiteral("Choose")));
    ModalOverlay* sheet = openOverlay(w);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->parentWidget(), &w.root) << "over the window's surface, not only the page";
    EXPECT_EQ(sheet->geometry(), w.root.rect());
    const QRect panel = sheet->panelGeometry();
    // QRect::bottom() is the last row inside the rectangle: for a root 640 high that is 639.
    EXPECT_EQ(panel.bottom(), w.root.height() - 1);
    EXPECT_GT(panel.height(), 0);
    EXPECT_LE(panel.height(), int(w.root.height() * BottomSheet::kMaxHeightFraction));
    EXPECT_EQ(panel.width(), w.root.width());

    // At 480 wide the panel spanned the whole window; at 1000 it stops at its maximum width and is
    // centred instead.
    w.root.resize(1000, 700);
    EXPECT_EQ(sheet->geometry(), w.root.rect()) << "follows its host";
    EXPECT_EQ(sheet->panel()->width(), BottomSheet::kMaxWidth);
    EXPECT_EQ(sheet->panel()->geometry().center().x(), w.root.rect().center().x());

    // The click runs the whole path: button, finishFrom(), overlay, task.
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
    EXPECT_EQ(settle(std::move(task)).value_or(QVariant()).toString(), QStringLiteral("picked"));
    drainEvents();
    EXPECT_EQ(openOverlay(w), nullptr);
}

// Pairs both ways of dismissing with both settings of the flag, in a new window each time, so a
// sheet that stays open is not found by the next case.
TEST(BottomSheet, EscAndOutsidePressDismissOnlyWhenAllowed) {
    struct Case {
        const char* name;
        bool dismissible;
        bool byEscape;
    };
    const Case cases[] = {{"esc", true, true},
                          {"press outside", true, false},
                          {"esc, not dismissible", false, true},
                          {"outside, not dismissible", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OverlayWindow w;
        auto task = BottomSheet::open(w.page, sheetContent(QStringLiteral("Sheet")), c.dismissible);
        // A dismissed sheet can be deleted while the case still runs, so the pointer must be one
        // that turns null.
        QPointer<ModalOverlay> sheet = openOverlay(w);
        ASSERT_TRUE(sheet);
        if (c.byEscape) {
            // From a focused child, as a user would press it while typing.
            QTest::keyClick(sheet->findChild<QPushButton*>(), Qt::Key_Escape);
        } else {
            // Ten pixels below the top edge. The next line makes sure the panel does not reach up
            // there, otherwise the press would test nothing.
            const QPoint outside(sheet->width() / 2, 10);
            ASSERT_FALSE(sheet->panelGeometry().contains(outside));
            QTest::mouseClick(sheet, Qt::LeftButton, {}, outside);
            // A press on the panel itself never dismisses.
            if (sheet) QTest::mouseClick(sheet, Qt::LeftButton, {}, sheet->panelGeometry().center());
        }
        // A sheet that must stay open makes settle() wait its full time, so those cases get 200 ms
        // instead of 3 seconds.
        const auto r = settle(std::move(task), c.dismissible ? 3000 : 200);
        if (c.dismissible) {
            ASSERT_TRUE(r.has_value());
            EXPECT_FALSE(r->isValid()) << "dismissed: no result";
        } else {
            // No value at all: the task is still pending, unlike a dismissed one, which completes
            // with an invalid result.
            EXPECT_FALSE(r.has_value());
            EXPECT_TRUE(sheet && sheet->isVisible());
        }
    }
}

TEST(ModalOverlay, ContentGuardCanRefuseADismissButNotAFinish) {
    OverlayWindow w;
    auto* content = sheetContent(QStringLiteral("Unsaved"));
    // The guard reads this by reference, so one installed guard first refuses and later agrees.
    bool allow = false;
    PagePopGuard::install(content, PagePopGuard::Check([&] { return allow; }));
    auto task = ModalOverlay::open(w.page, content);
    QPointer<ModalOverlay> overlay = openOverlay(w);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->panel()->geometry().center(), w.root.rect().center()) << "centred";
    QTest::keyClick(overlay, Qt::Key_Escape);
    // Gives the key press time to take full effect, so that the overlay still being there means it
    // was refused and not merely late.
    drainEvents();
    EXPECT_TRUE(overlay);
    EXPECT_FALSE(overlay->isFinished());
    allow = true;
    EXPECT_TRUE(settle(overlay->dismiss()).value_or(false));
    // The fallback is a valid value, so a task that never completes fails the check as well.
    EXPECT_FALSE(settle(std::move(task)).value_or(QVariant(1)).isValid());
}

TEST(ModalOverlay, AwaitersResumeWhenTheHostGoesAway) {
    auto w = std::make_unique<OverlayWindow>();
    auto task = BottomSheet::open(w->page, sheetContent(QStringLiteral("Doomed")));
    // Only handed to the guard here: once the window is gone this pointer dangles, and the guard
    // alone may be asked about it.
    QWidget* inside = openOverlay(*w)->content();
    StillShownGuard guard(inside);
    EXPECT_TRUE(guard);
    w.reset();
    EXPECT_FALSE(guard.alive());
    const auto r = settle(std::move(task));
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->isValid());
}

// With a null host there is nowhere to show the content, yet open() still owns it: the task
// completes without a result and the content is deleted, so the caller has nothing to clean up.
TEST(ModalOverlay, WithNothingToCoverItClosesAtOnce) {
    auto* content = new QLabel(QStringLiteral("orphan"));
    QPointer<QLabel> guard = content;
    const auto r = settle(ModalOverlay::open(nullptr, content));
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->isValid());
    drainEvents();
    EXPECT_TRUE(guard.isNull()) << "no stray top-level window left behind";
}

TEST(ModalOverlay, ClosedSheetIsNotShownToItsCoroutines) {
    OverlayWindow w;
    auto* content = sheetContent(QStringLiteral("Sheet"));
    auto task = BottomSheet::open(w.page, content);
    StillShownGuard guard(content);
    EXPECT_TRUE(guard);
    ModalOverlay::finishFrom(content, 1);
    // Closed counts from the moment of finishing. The content still exists as an object, which is
    // why it can be passed to finishFrom() once more.
    EXPECT_FALSE(guard.alive());
    EXPECT_FALSE(ModalOverlay::finishFrom(content, 2)) << "the first result stays";
    // The 2 came too late and was turned down with false, so the awaiter receives the 1.
    EXPECT_EQ(settle(std::move(task)).value_or(QVariant()).toInt(), 1);
}

// Sheets with a close button of their own just close themselves.
TEST(ModalOverlay, ContentThatClosesItselfClosesTheOverlay) {
    OverlayWindow w;
    auto* content = sheetContent(QStringLiteral("Sheet"));
    auto task = BottomSheet::open(w.page, content);
    ModalOverlay* overlay = openOverlay(w);
    ASSERT_NE(overlay, nullptr);
    // An ordinary QWidget::close() that says nothing to the overlay, which has to notice it and
    // finish at once, with no result.
    content->close();
    EXPECT_TRUE(overlay->isFinished());
    const auto r = settle(std::move(task));
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->isValid());
}

TEST(SideDrawer, LiesAlongItsEdgeOverTheHostPage) {
    OverlayWindow w;
    for (const auto side : {SideDrawer::Side::left, SideDrawer::Side::right}) {
        auto task = SideDrawer::open(w.page, new QLabel(QStringLiteral("drawer")), side);
        auto* drawer = w.page->findChild<SideDrawer*>();
        ASSERT_NE(drawer, nullptr);
        // Unlike a sheet, a drawer covers only the page it was opened from.
        EXPECT_EQ(drawer->parentWidget(), w.page);
        const QRect panel = drawer->panelGeometry();
        EXPECT_EQ(panel.height(), w.page->height());
        EXPECT_EQ(panel.width(), SideDrawer::kWidth);
        if (side == SideDrawer::Side::left)
            EXPECT_EQ(panel.left(), 0);
        else
            EXPECT_EQ(panel.right(), w.page->width() - 1);
        drawer->finish(QStringLiteral("x"));
        EXPECT_EQ(settle(std::move(task)).value_or(QVariant()).toString(), QStringLiteral("x"));
        // Both rounds share one window. Without this the finished drawer would still be a child of
        // the page, and the next findChild() could return it.
        drainEvents();
    }
}

TEST(SideDrawer, NarrowHostsKeepAGapBesideTheDrawer) {
    OverlayWindow w;
    w.root.resize(300, 500);
    auto task = SideDrawer::open(w.page, new QLabel(QStringLiteral("narrow")), SideDrawer::Side::left);
    auto* drawer = w.page->findChild<SideDrawer*>();
    ASSERT_NE(drawer, nullptr);
    // The host is too narrow for the full drawer width, so the width follows from the host: 300
    // less the gap.
    EXPECT_EQ(drawer->panelGeometry().width(), 300 - SideDrawer::kEdgeGap);
}

TEST(SideDrawer, OpenersWidthRuleFollowsTheWindowAndStaysInsideTheHost) {
    OverlayWindow w;
    // Four fifths of the window, counting at most 420 of it: 1000 gives 420 * 0.8 = 336, and 300
    // gives 300 * 0.8 = 240.
    const SideDrawer::WidthRule rule = [](int windowWidth) { return int(std::min(windowWidth, 420) * 0.8); };
    struct Case {
        int windowWidth;
        int expected;
    };
    for (const Case c : {Case{1000, 336}, Case{300, 240}}) {
        // Resized before opening, so the rule is given this case's width.
        w.root.resize(c.windowWidth, 500);
        auto task = SideDrawer::open(w.page, new QLabel(QStringLiteral("toc")), SideDrawer::Side::right, true, rule);
        auto* drawer = w.page->findChild<SideDrawer*>();
        ASSERT_NE(drawer, nullptr);
        // The rule's answer is still capped by the host, so the expected width is the smaller of
        // the two.
        EXPECT_EQ(drawer->panelGeometry().width(), std::min(c.expected, w.page->width())) << c.windowWidth;
        EXPECT_EQ(drawer->panelGeometry().right(), w.page->width() - 1);
        drawer->finish({});
        settle(std::move(task));
        drainEvents();
    }
}

TEST(BottomSheet, ScreenshotOverAPage) {
    OverlayWindow w;
    w.root.resize(480, 640);
    auto* content = sheetContent(QStringLiteral("Viewer settings"));
    content->layout()->addWidget(new QLineEdit(QStringLiteral("Noto Serif KR")));
    auto task = BottomSheet::open(w.page, content);
    // Lets pending layout and paint events run before the window is grabbed.
    drainEvents();
    const QImage shot = w.root.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // The scrim darkens the page above the sheet; the sheet itself is the window colour.
    const QColor above = shot.pixelColor(w.root.width() / 2, 5);
    // Five pixels from the top lies above the sheet, where the page would have the plain window
    // colour if nothing darkened it.
    EXPECT_LT(above.lightness(), w.root.palette().color(QPalette::Window).lightness());
    // QImage::save() creates no folders, so the path has to exist first.
    QDir().mkpath(test::screenshotFolder());
    EXPECT_TRUE(shot.save(test::screenshotFolder() + QStringLiteral("/ui_common_sheet_over_page.png")));
}

TEST(SnackBarHost, ShowsErrorsOnTheSurfaceInOneCall) {
    OverlayWindow w;
    // A label two levels below the root: the caller passes whatever widget it has, and the bar
    // still lands on the root.
    auto* deep = new QLabel(QStringLiteral("deep"), w.page);
    TimedSnackBar* bar =
        SnackBarHost::showError(deep, StateError(QStringLiteral("The book could not be opened.")));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->parentWidget(), &w.root);
    EXPECT_EQ(bar->message(), QStringLiteral("The book could not be opened."));
    EXPECT_EQ(SnackBarHost::of(deep)->current(), bar);

    // A StateError's text was shown word for word above; for another exception only the presence
    // of its own text is required.
    const QString other = SnackBarHost::messageFor(std::runtime_error("disk full"));
    EXPECT_TRUE(other.contains(QStringLiteral("disk full"))) << other.toStdString();

    // A later bar replaces the first; bars stay above a sheet opened afterwards.
    QPointer<TimedSnackBar> first = bar;
    TimedSnackBar* second = SnackBarHost::showMessage(deep, QStringLiteral("Saved"));
    drainEvents();
    EXPECT_TRUE(first.isNull());
    auto task = BottomSheet::open(deep, sheetContent(QStringLiteral("Sheet")));
    // Qt keeps child widgets in stacking order, the topmost last. The cast leaves out children
    // that are not widgets, such as the layout.
    const QWidgetList kids = [&] {
        QWidgetList list;
        for (QObject* o : w.root.children())
            if (auto* wgt = qobject_cast<QWidget*>(o)) list << wgt;
        return list;
    }();
    // The sheet was opened after the bar and would lie over it by default, so the bar has to be
    // raised again.
    EXPECT_EQ(kids.last(), second) << "the message is on top";

    // With no widget to start from there is no surface: the error is not shown and the caller gets
    // null back.
    EXPECT_EQ(SnackBarHost::showError(nullptr, StateError(QStringLiteral("x"))), nullptr);
}

// A message must not be lost because no host was installed: of() finds none, and the top-level
// window is used as the surface.
TEST(SnackBarHost, WithoutAHostTheWindowServes) {
    QWidget window;
    auto* child = new QWidget(&window);
    window.show();
    EXPECT_EQ(SnackBarHost::of(child), nullptr);
    EXPECT_EQ(SnackBarHost::surfaceFor(child), &window);
    TimedSnackBar* bar = SnackBarHost::showMessage(child, QStringLiteral("hello"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->parentWidget(), &window);
    // Installing again on the same surface returns the existing host, so two callers cannot end up
    // with rival ones.
    EXPECT_EQ(SnackBarHost::install(&window), SnackBarHost::install(&window)) << "one per surface";
}
