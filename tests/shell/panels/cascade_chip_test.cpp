/*
 * Checks three small shared UI pieces: a removable chip, a back callback found by walking up
 * widget parents, and a highlight value passed through a bus. The chip and the scopes are built
 * inside their tests, but the bus is one shared object reached through a function. Its test
 * therefore relies on finding the bus empty, and clears it again at the end.
 */
#include "ui/common/cascade_chip.h"
#include "ui/common/text/find_replace_highlight_bus.h"
#include "ui/common/life_back_scope.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <QWidget>

using namespace zelvora;

TEST(CascadeChip, CloseIconRemovesAndLabelIsSmall) {
    int removed = 0;
    CascadeChip chip(QStringLiteral("이름: 김"), [&removed] { ++removed; });
    chip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chip));
    EXPECT_EQ(chip.label(), QStringLiteral("이름: 김"));
    EXPECT_EQ(chip.findChild<QLabel*>()->font().pixelSize(), 11);
    EXPECT_EQ(chip.closeButton()->iconSize(), QSize(14, 14));
    // The point (2, 2) lies on the chip's own body, away from the close button, so the count must
    // stay 0.
    QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(removed, 0) << "only the close icon removes";
    QTest::mouseClick(chip.closeButton(), Qt::LeftButton);
    EXPECT_EQ(removed, 1);
}

TEST(LifeBackScope, NearestAncestorOrNone) {
    int outerBacks = 0, innerBacks = 0;
    LifeBackScope outer([&] { ++outerBacks; });
    // The heap widgets hang under outer, which deletes them when it leaves scope.
    auto* inner = new LifeBackScope([&] { ++innerBacks; }, &outer);
    auto* screen = new QWidget(inner);
    auto* sibling = new QWidget(&outer);
    EXPECT_EQ(LifeBackScope::maybeOf(screen), inner);
    EXPECT_EQ(LifeBackScope::maybeOf(sibling), &outer);
    QWidget lone;
    EXPECT_EQ(LifeBackScope::maybeOf(&lone), nullptr);
    LifeBackScope::maybeOf(screen)->back();
    EXPECT_EQ(innerBacks, 1);
    EXPECT_EQ(outerBacks, 0);
}

TEST(FindReplaceHighlightBus, NotifiesOnChangeOnly) {
    auto& bus = findReplaceHighlightBus();
    QSignalSpy spy(&bus, &FindReplaceHighlightBus::changed);
    EXPECT_FALSE(bus.value().has_value());
    bus.setValue(FindReplaceHighlight{{7}, QStringLiteral("memo")});
    // Setting an equal value sends no signal, so two calls count as one change.
    bus.setValue(FindReplaceHighlight{{7}, QStringLiteral("memo")});
    EXPECT_EQ(spy.count(), 1);
    ASSERT_TRUE(bus.value().has_value());
    EXPECT_TRUE(bus.value()->ids.contains(7));
    bus.setValue(std::nullopt);
    EXPECT_EQ(spy.count(), 2);
}
