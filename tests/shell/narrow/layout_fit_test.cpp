/*
 * Checks the two layout helpers the screen tests rely on: `layoutFaults`, which lists controls
 * that are covered or out of reach, and `usableSizeFault`, which describes a widget too small to
 * work in. Each case places widgets by hand at known positions in a small window, so the expected
 * result can be worked out from the numbers.
 */
#include "support/layout_fit.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zelvora::test;

namespace {

// A window of 300x200 with nothing laid out: each case puts its widgets where it wants them.
struct Window {
    QWidget window;
    Window() {
        window.resize(300, 200);
        window.show();
        // `ASSERT_` macros return from the function on failure, which a constructor does not
        // allow, so this is an `EXPECT_`.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QPushButton* button(QWidget* parent, QRect at) {
        auto* b = new QPushButton(QStringLiteral("b"), parent);
        b->setGeometry(at);
        // A child added to a window already shown stays hidden until it is shown itself.
        b->show();
        return b;
    }
};

// A scroll area over the window holding content of `contentSize`, its bars as given.
QWidget* scrolled(QWidget* window, QSize contentSize, Qt::ScrollBarPolicy vertical) {
    auto* area = new QScrollArea(window);
    // Fills the 300x200 window. Content 280 wide leaves some width for a vertical bar, so only the
    // height has to scroll.
    area->setGeometry(0, 0, 300, 200);
    area->setVerticalScrollBarPolicy(vertical);
    auto* content = new QWidget;
    content->setFixedSize(contentSize);
    // The scroll area takes ownership of the content; the returned pointer lasts as long as the
    // window.
    area->setWidget(content);
    area->show();
    return content;
}

TEST(LayoutFit, FindsCoveringAndUnreachableControlsButNotScrollableOnes) {
    struct Case {
        const char* name;
        std::function<void(Window&)> build;
        // The exact number of faults, so a pair that overlaps must be reported once and not once
        // for each button.
        int faults;
    };
    // Buttons at x 0 to 99 and 100 to 199 touch but share no pixel. Moved to (60, 10), the second
    // covers 40x20 of the first. At x 250 a button runs 50 past the edge, which is a fault, while
    // y 172 plus 30 ends only 2 past it and is let pass.
    const std::vector<Case> cases = {
        {"side by side", [](Window& w) { w.button(&w.window, {0, 0, 100, 30}); w.button(&w.window, {100, 0, 100, 30}); }, 0},
        {"one over the other", [](Window& w) { w.button(&w.window, {0, 0, 100, 30}); w.button(&w.window, {60, 10, 100, 30}); }, 1},
        {"past the window's edge", [](Window& w) { w.button(&w.window, {250, 0, 100, 30}); }, 1},
        {"edge cut by two pixels", [](Window& w) { w.button(&w.window, {0, 172, 100, 30}); }, 0},
        {"cut off by a small parent", [](Window& w) {
             auto* box = new QWidget(&w.window);
             box->setGeometry(0, 0, 100, 20);
             box->show();
             // The button is 60 high in a box of 20, so its lower 40 are cut off although the
             // window has room.
             w.button(box, {0, 0, 100, 60});
         }, 1},
        {"below the view, scrolls to it", [](Window& w) { w.button(scrolled(&w.window, {280, 600}, Qt::ScrollBarAsNeeded), {0, 500, 100, 30}); }, 0},
        {"below the view, no bar", [](Window& w) { w.button(scrolled(&w.window, {280, 600}, Qt::ScrollBarAlwaysOff), {0, 500, 100, 30}); }, 1},
        {"covering inside scrolled content", [](Window& w) {
             QWidget* content = scrolled(&w.window, {280, 600}, Qt::ScrollBarAsNeeded);
             w.button(content, {0, 500, 100, 30});
             // Shares 50x20 with the first button. Both can be scrolled to, so the one fault is
             // the covering.
             w.button(content, {50, 510, 100, 30});
         }, 1},
    };
    for (const Case& c : cases) {
        Window w;
        c.build(w);
        const QStringList faults = layoutFaults(&w.window);
        EXPECT_EQ(faults.size(), c.faults) << c.name << ": " << faults.join(QLatin1Char('\n')).toStdString();
    }
}

TEST(LayoutFit, ASmallTextAreaIsReported) {
    Window w;
    auto* edit = new QLineEdit(&w.window);
    edit->setGeometry(0, 0, 100, 20);
    edit->show();
    EXPECT_FALSE(usableSizeFault(edit, QSize(120, 20)).isEmpty());
    // A size equal to the least one asked for is enough.
    EXPECT_TRUE(usableSizeFault(edit, QSize(100, 20)).isEmpty());
    edit->hide();
    // Hidden counts as a fault even though 100x20 is more than was asked for, and so does a null
    // widget, so a failed lookup cannot pass as a good size.
    EXPECT_FALSE(usableSizeFault(edit, QSize(10, 10)).isEmpty());
    EXPECT_FALSE(usableSizeFault(nullptr, QSize(10, 10)).isEmpty());
}

} // namespace
