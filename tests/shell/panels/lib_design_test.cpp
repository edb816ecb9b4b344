/*
 * Checks the library look, a number from 0 to 2 that is held in one process-wide notifier and
 * stored under a preference key. Loading copies the stored number into the notifier once; setting
 * it updates the notifier and the store. Row decorations, the menu button and the greyscale effect
 * all read or follow that notifier. Because notifier and store are shared by the whole process,
 * the fixture resets the look before each test, and tests that touch the store install their own.
 */
#include "platform/preferences.h"
#include "ui/common/lib_design.h"
#include "ui/theme/app_theme.h"

#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <QWidget>
#include <memory>

using namespace zelvora;

namespace {
// A store whose writes fail, as a full disk would.
class FailingPreferences : public MemoryPreferences {
  public:
    // Throws on each write, so a setter that lets the exception escape would fail the test.
    void setRaw(const QString&, const QVariant&, Type) override { throw std::runtime_error("disk full"); }
};

// Hands ownership to the global store and returns a plain pointer for direct access. Do not use
// that pointer after another setInstance call.
MemoryPreferences* installMemoryPrefs() {
    auto prefs = std::make_unique<MemoryPreferences>();
    auto* raw = prefs.get();
    Preferences::setInstance(std::move(prefs));
    return raw;
}

// The look loads once per process: each case starts unloaded.
class LibDesign : public ::testing::Test {
  protected:
    void SetUp() override { resetLibDesignForTests(); }
};
} // namespace

TEST_F(LibDesign, LoadReadsStoredValueOnce) {
    auto* prefs = installMemoryPrefs();
    prefs->setInt(QStringLiteral("lib_design_v1"), 2);
    EXPECT_EQ(libDesign().value(), 0) << "0 until loaded";
    loadLibDesign();
    EXPECT_EQ(libDesign().value(), 2);
    // Changing the store behind the notifier's back shows whether the second load reads it again.
    prefs->setInt(QStringLiteral("lib_design_v1"), 1);
    loadLibDesign();
    EXPECT_EQ(libDesign().value(), 2) << "later loads do nothing";
}

TEST_F(LibDesign, LoadOfWrongTypeCountsAsDefault) {
    auto* prefs = installMemoryPrefs();
    // The text "2" is not converted to the number 2; a value of another type is treated as if
    // nothing were stored.
    prefs->setString(QStringLiteral("lib_design_v1"), QStringLiteral("2"));
    loadLibDesign();
    EXPECT_EQ(libDesign().value(), 0);
}

TEST_F(LibDesign, SetShowsThenStoresAndSurvivesFailedWrite) {
    auto* prefs = installMemoryPrefs();
    QSignalSpy spy(&libDesign(), &LibDesignNotifier::changed);
    setLibDesign(1);
    EXPECT_EQ(libDesign().value(), 1);
    EXPECT_EQ(prefs->getInt(QStringLiteral("lib_design_v1")), 1);
    EXPECT_EQ(spy.count(), 1);

    // This replaces the first store, so prefs is not used from here on.
    Preferences::setInstance(std::make_unique<FailingPreferences>());
    setLibDesign(2);
    EXPECT_EQ(libDesign().value(), 2) << "the value on screen stays";
    // The signal is sent even though the write fails, so listeners stay in step with the value.
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(LibDesign, RowDecorations) {
    const QColor line(0xE7, 0xEB, 0xED);
    // Designs 0 and 1 share the boxed row; they differ elsewhere, in the greyscale effect. The two
    // empty optionals mean no hover fill and no hover line.
    for (int design : {0, 1}) {
        const auto d = libRowDeco(design, std::nullopt, std::nullopt);
        EXPECT_EQ(d.fill, QColor(Qt::white)) << design;
        EXPECT_EQ(d.line, line);
        EXPECT_DOUBLE_EQ(d.lineWidth, 0.8);
        EXPECT_DOUBLE_EQ(d.radius, 10);
        EXPECT_FALSE(d.bottomLineOnly);
    }
    const auto flat = libRowDeco(2, std::nullopt, std::nullopt);
    EXPECT_EQ(flat.fill.alpha(), 0);
    EXPECT_TRUE(flat.bottomLineOnly);
    EXPECT_EQ(flat.line, line);
    EXPECT_DOUBLE_EQ(flat.lineWidth, 0.8);

    // Hover keeps the boxed look even on the flat design.
    for (int design : {0, 2}) {
        const auto hover = libRowDeco(design, QColor(0xF0, 0xF7, 0xF9), QColor(0x1D, 0x60, 0x73));
        EXPECT_FALSE(hover.bottomLineOnly) << design;
        EXPECT_EQ(hover.fill, QColor(0xF0, 0xF7, 0xF9));
        EXPECT_EQ(hover.line, QColor(0x1D, 0x60, 0x73));
        EXPECT_DOUBLE_EQ(hover.lineWidth, 1.5);
        EXPECT_DOUBLE_EQ(hover.radius, 10);
    }

    installMemoryPrefs();
    // The short overload takes its design from the notifier, so the value has to be set first.
    setLibDesign(2);
    EXPECT_TRUE(libRowDeco().bottomLineOnly) << "without a design, the current one";
}

TEST_F(LibDesign, FlatRowPaintsOnlyBottomLine) {
    // Starting from a fully transparent image means that any alpha above 0 was painted by the
    // decoration.
    QImage img(100, 40, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter p(&img);
        paintLibRowDeco(p, QRectF(0, 0, 100, 40), libRowDeco(2, std::nullopt, std::nullopt));
    }
    EXPECT_EQ(qAlpha(img.pixel(50, 10)), 0) << "no fill";
    EXPECT_EQ(qAlpha(img.pixel(0, 10)), 0) << "no side border";
    // Row 39 is the last of the 40 pixel rows, where the bottom line falls.
    EXPECT_GT(qAlpha(img.pixel(50, 39)), 0) << "bottom line";
}

TEST_F(LibDesign, MenuTicksCurrentAndChoosingSetsValue) {
    auto* prefs = installMemoryPrefs();
    std::unique_ptr<QToolButton> button(libDesignButton());
    EXPECT_EQ(button->iconSize(), QSize(21, 21));
    EXPECT_FALSE(button->toolTip().isEmpty());
    QMenu* menu = button->menu();
    ASSERT_NE(menu, nullptr);
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // Each action carries its design number as data, matching its place in the menu.
        EXPECT_EQ(actions[i]->data().toInt(), i);
        EXPECT_FALSE(actions[i]->text().isEmpty());
    }
    // The fixture's reset left the value at 0, so the first entry starts ticked.
    EXPECT_TRUE(actions[0]->isChecked());

    actions[2]->trigger();
    EXPECT_EQ(libDesign().value(), 2);
    EXPECT_EQ(prefs->getInt(QStringLiteral("lib_design_v1")), 2);
    EXPECT_TRUE(actions[2]->isChecked());
    EXPECT_FALSE(actions[0]->isChecked());

    // Choosing the current value again writes it again without a change on screen.
    prefs->remove(QStringLiteral("lib_design_v1"));
    // The spy is created after the first choice, so it counts just the repeated one.
    QSignalSpy spy(&libDesign(), &LibDesignNotifier::changed);
    actions[2]->trigger();
    EXPECT_EQ(spy.count(), 0);
    // The key was removed above, so finding 2 here proves that the repeated choice wrote it again.
    EXPECT_EQ(prefs->getInt(QStringLiteral("lib_design_v1")), 2);
}

TEST_F(LibDesign, MonoFollowsValue) {
    installMemoryPrefs();
    QWidget content;
    // The same widget is returned, so the call can wrap a widget where it is added to a layout.
    EXPECT_EQ(libMono(&content), &content);
    EXPECT_EQ(content.graphicsEffect(), nullptr);
    setLibDesign(1);
    // The effect is put on and taken off as the value changes, with no further libMono call.
    EXPECT_NE(dynamic_cast<GreyscaleEffect*>(content.graphicsEffect()), nullptr);
    setLibDesign(2);
    EXPECT_NE(dynamic_cast<GreyscaleEffect*>(content.graphicsEffect()), nullptr);
    setLibDesign(0);
    EXPECT_EQ(content.graphicsEffect(), nullptr);
}
