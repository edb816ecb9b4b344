/*
 * Checks a popup picker that lays a barrier over a window and places a panel near an anchor
 * widget. The first tests cover the pure placement maths and the choice of anchor point; the later
 * ones show a real picker and follow it through building content, closing and resizing. A picker
 * reports its end through one closed signal, which carries an optional value: filled when the
 * content chose something, empty when the user clicked outside.
 */
#include "ui/common/drop_picker.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <QWidget>
#include <optional>

using namespace zelvora;

TEST(DropPicker, PlacementInOverlay) {
    struct Case {
        QSize overlay;
        QPoint anchor;
        QSize wanted;
        QRect expected;
    };
    // Each expected rectangle is left, top, width, height. In the second case the top is 700 - 160
    // = 540 and the height 700 - 12 - 540 = 148; in the third the left is 1000 - 12 - 460 = 528.
    const Case cases[] = {
        // Too wide for the overlay: shrunk to W - 24 and pinned to the left margin.
        {{500, 900}, {300, 100}, {600, 380}, {12, 100, 476, 380}},
        // Low anchor: top bounded to H - 160, height cut to what is left above the 12 margin.
        {{1000, 700}, {100, 650}, {440, 380}, {100, 540, 440, 148}},
        // Anchor far right: left pulled back so the panel stays 12 inside.
        {{1000, 800}, {900, 50}, {460, 380}, {528, 50, 460, 380}},
        // Anchor above and left of the margins.
        {{1000, 800}, {-40, 2}, {440, 380}, {12, 8, 440, 380}},
        // Overlay shorter than 160: top stays at 8.
        {{300, 120}, {20, 90}, {440, 380}, {12, 8, 276, 100}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dropPickerGeometry(c.overlay, c.anchor, c.wanted), c.expected)
            << c.overlay.width() << "x" << c.overlay.height() << " at " << c.anchor.x() << ","
            << c.anchor.y();
}

namespace {
// A shown 800 x 600 window with a button at a fixed place, so that the expected positions can be
// worked out by hand. The window owns the button.
struct Screen {
    QWidget window;
    QPushButton* anchor = nullptr;
    Screen() {
        window.resize(800, 600);
        anchor = new QPushButton(QStringLiteral("pick"), &window);
        anchor->setGeometry(100, 40, 120, 30);
        window.show();
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

// Builds the picker's content and counts the calls, so builds must outlive the picker. The content
// has no parent here; the picker takes it into its own widget tree, where the tests find the
// button by object name.
QWidget* labelBuilder(DropPicker* picker, int* builds) {
    ++*builds;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* choose = new QPushButton(QStringLiteral("choose"), content);
    choose->setObjectName(QStringLiteral("choose"));
    // Passing picker as the context object drops the connection once the picker is gone.
    QObject::connect(choose, &QPushButton::clicked, picker, [picker] { picker->close(42); });
    layout->addWidget(choose);
    return content;
}
} // namespace

TEST(DropPicker, AnchorPointFallbacks) {
    Screen s;
    // The panel starts 4 below the button's lower edge: 40 + 30 + 4 = 74.
    EXPECT_EQ(dropPickerAnchorPoint(&s.window, s.anchor, &s.window), QPoint(100, 74));
    s.anchor->hide();
    EXPECT_EQ(dropPickerAnchorPoint(&s.window, s.anchor, &s.window), QPoint(16, 96))
        << "context's own (16, 96)";
    // Without an anchor, (16, 96) inside the context widget is mapped to the window: 50 + 16 = 66
    // and 60 + 96 = 156.
    QWidget inner(&s.window);
    inner.setGeometry(50, 60, 200, 200);
    inner.show();
    EXPECT_EQ(dropPickerAnchorPoint(&inner, nullptr, &s.window), QPoint(66, 156));
    // A context outside the window has no position in it, so the point is used unmapped.
    QWidget detached;
    EXPECT_EQ(dropPickerAnchorPoint(&detached, nullptr, &s.window), QPoint(16, 96));
}

TEST(DropPicker, ContentClosesWithValue) {
    Screen s;
    int builds = 0;
    DropPicker* picker = showDropPicker(
        &s.window, s.anchor, [&builds](DropPicker* p) { return labelBuilder(p, &builds); }, {440, 380});
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->geometry(), s.window.rect()) << "barrier covers the window";
    EXPECT_EQ(picker->panel()->geometry(), QRect(100, 74, 440, 380));
    // The guarded pointer turns null on deletion, which lets the test watch for it without
    // touching freed memory.
    QPointer<DropPicker> alive(picker);
    QSignalSpy spy(picker, &DropPicker::closed);
    // A press inside the panel is not a tap outside.
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(300, 300));
    // The panel spans x 100 to 539 and y 74 to 453, so (300, 300) is inside although the event
    // goes to the picker itself.
    EXPECT_EQ(spy.count(), 0);

    auto* choose = picker->findChild<QPushButton*>(QStringLiteral("choose"));
    ASSERT_NE(choose, nullptr);
    QTest::mouseClick(choose, Qt::LeftButton);
    ASSERT_EQ(spy.count(), 1);
    const auto value = spy.at(0).at(0).value<std::optional<QVariant>>();
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->toInt(), 42);
    // The picker object still exists at this point because its deletion waits for the event loop,
    // so a second close request can be tried.
    picker->dismiss();
    EXPECT_EQ(spy.count(), 1) << "closes once";
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 15000)) << "deleted after closing";
    EXPECT_EQ(spy.count(), 1);
}

TEST(DropPicker, TapOutsideClosesWithoutValueAndRebuildReplacesContent) {
    Screen s;
    int builds = 0;
    DropPicker* picker = showDropPicker(
        &s.window, s.anchor, [&builds](DropPicker* p) { return labelBuilder(p, &builds); }, {440, 380});
    ASSERT_NE(picker, nullptr);
    // Kept for an address comparison; it must not be dereferenced after the rebuild.
    QWidget* first = picker->content();
    picker->rebuild();
    // One build came from showing the picker and one from rebuild().
    EXPECT_EQ(builds, 2);
    EXPECT_NE(picker->content(), first);

    QSignalSpy spy(picker, &DropPicker::closed);
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(700, 20));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_FALSE(spy.at(0).at(0).value<std::optional<QVariant>>().has_value());
}

TEST(DropPicker, FollowsWindowResize) {
    Screen s;
    int builds = 0;
    DropPicker* picker = showDropPicker(
        &s.window, s.anchor, [&builds](DropPicker* p) { return labelBuilder(p, &builds); }, {600, 680});
    ASSERT_NE(picker, nullptr);
    // The wanted height of 680 is cut to 600 - 12 - 74 = 514.
    EXPECT_EQ(picker->panel()->geometry(), QRect(100, 74, 600, 514));
    s.window.resize(500, 700);
    EXPECT_TRUE(QTest::qWaitFor([&] { return picker->geometry() == QRect(0, 0, 500, 700); }, 15000))
        << picker->geometry().width() << "x" << picker->geometry().height();
    // The new size is worked out from the wanted size, not from the already cut one: the width
    // becomes 500 - 24 = 476 and the height grows to 700 - 12 - 74 = 614.
    EXPECT_EQ(picker->panel()->geometry(), QRect(12, 74, 476, 614));
    picker->dismiss();
}
