/*
 * Reads the widgets out of the header's row to check their order and look, then clicks both
 * buttons and counts the one signal they share.
 */
#include "ui/common/sheets/sheet_header.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace zelvora {
namespace {

// Null both for an index outside the row and for an item that is no widget, so a wrong layout
// fails a comparison instead of crashing.
QWidget* widgetAt(const SheetHeader& header, int index) {
    QLayoutItem* item = header.row()->itemAt(index);
    return item ? item->widget() : nullptr;
}

TEST(SheetHeader, TheLeadingPartComesBeforeTheTitleAndTheCloseButtonAfterIt) {
    SheetHeader header(nullptr, 17);
    // Added before the icon on purpose: the place in the row must follow from the kind of part,
    // not from the order of the calls.
    header.addCloseButton(QIcon());
    QPixmap dot(8, 8);
    dot.fill(Qt::red);
    QLabel* icon = header.addIcon(dot);
    ASSERT_EQ(header.row()->count(), 3);
    EXPECT_EQ(widgetAt(header, 0), icon);
    EXPECT_EQ(widgetAt(header, 1), header.title());
    auto* close = qobject_cast<QToolButton*>(widgetAt(header, 2));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), QStringLiteral("✕")) << "a glyph stands in for a missing icon";
    EXPECT_EQ(header.row()->stretch(1), 1) << "the title takes the room left";
    EXPECT_TRUE(header.title()->font().bold());
    EXPECT_EQ(header.title()->font().pixelSize(), 17);
}

TEST(SheetHeader, EitherButtonAsksToClose) {
    SheetHeader header;
    QPixmap dot(8, 8);
    dot.fill(Qt::blue);
    QToolButton* close = header.addCloseButton(QIcon(dot));
    QToolButton* back = header.addBackButton();
    EXPECT_TRUE(close->text().isEmpty()) << "an icon button shows no glyph";
    EXPECT_EQ(back->text(), QStringLiteral("←"));
    EXPECT_EQ(widgetAt(header, 0), back);
    // One spy serves both buttons, so the count runs on from 1 to 2.
    QSignalSpy asked(&header, &SheetHeader::closeRequested);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(asked.count(), 1);
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(asked.count(), 2);
}

} // namespace
} // namespace zelvora
