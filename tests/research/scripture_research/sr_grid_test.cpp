/*
 * Checks the grid's chip runs and text boxes against references built in the test itself, by
 * geometry and by exact pixels. For chips, the same values go through srChips and through a box of
 * SrChip widgets; both are then laid out by the same helper at the same width, so a difference
 * comes from the chips and not from their surroundings. The text box is compared with a rounded
 * rectangle drawn directly by QPainter. What a run reports about itself, and what an empty list
 * gives, is checked without drawing.
 */
#include "ui/common/flow_layout.h"
#include "ui/research/scripture/sr_grid.h"
#include "ui/research/scripture/sr_text.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace zelvora;

namespace {

// The chips as the grid made them before: a widget each in a flow layout 4 px apart.
std::unique_ptr<QWidget> chipWidgets(const QStringList& values, unsigned argb, const QFont& font) {
    auto box = std::make_unique<QWidget>();
    auto* flow = new FlowLayout(box.get(), 4, 4);
    flow->setContentsMargins(0, 0, 0, 0);
    const QColor c = QColor::fromRgba(argb);
    QColor fill = c, line = c;
    // The tint and the outline keep the chip's own colour and differ only in alpha, which replaces
    // whatever alpha argb carried.
    fill.setAlphaF(0.08);
    line.setAlphaF(0.30);
    for (const QString& v : values) flow->addWidget(new SrChip(v, c, fill, line, 10, font, box.get()));
    return box;
}

// `chips` in a cell of `width`, as the grid places them: the cell's pixels.
QImage inCell(QWidget* chips, int width) {
    QWidget cell;
    cell.setFixedWidth(width);
    auto* col = new QVBoxLayout(&cell);
    col->setContentsMargins(0, 0, 0, 0);
    col->setAlignment(Qt::AlignTop);
    col->addWidget(chips);
    cell.show();
    cell.layout()->activate();
    // The height follows from the width, so the cell is sized only after its layout is active; the
    // image then takes exactly that size.
    cell.resize(width, cell.heightForWidth(width));
    QImage image(cell.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    cell.render(&image);
    // Adding the chips to the layout made them a child of the cell. They are detached before the
    // cell goes out of scope, or it would delete a widget the caller's unique_ptr still owns.
    chips->setParent(nullptr);
    return image;
}

} // namespace

TEST(SrGridPainted, APaintedRunLiesAndLooksAsAChipWidgetEachDid) {
    const QStringList values = {QStringLiteral("light"), QStringLiteral("day"),
                                QStringLiteral("a keyword far longer than the others"), QStringLiteral("빛"),
                                QStringLiteral("x")};
    QFont font = srEnFont(11.5);
    font.setWeight(QFont::DemiBold);
    // Wide enough for one line, a few lines, a chip a line, and narrower than the longest chip.
    for (const int width : {900, 260, 90, 40}) {
        std::unique_ptr<QWidget> run(srChips(values, 0xFF00695C, false, nullptr));
        ASSERT_EQ(run->objectName(), QStringLiteral("srChips"));
        const std::unique_ptr<QWidget> old = chipWidgets(values, 0xFF00695C, font);
        ASSERT_TRUE(run->hasHeightForWidth());
        EXPECT_EQ(run->heightForWidth(width), old->heightForWidth(width)) << width;
        EXPECT_EQ(run->sizeHint(), old->sizeHint()) << width;
        EXPECT_EQ(run->minimumSizeHint(), old->minimumSizeHint()) << width;
        const QImage before = inCell(old.get(), width);
        const QImage now = inCell(run.get(), width);
        EXPECT_EQ(run->size(), old->size()) << width;
        QList<QRect> placed;
        // Chip positions exist only once inCell has laid the box out. Children are found in
        // creation order, so the list lines up with values.
        for (QWidget* chip : old->findChildren<SrChip*>()) placed << chip->geometry();
        EXPECT_EQ(srChipRects(run.get()), placed) << width;
        EXPECT_EQ(now, before) << "the same pixels at " << width;
    }
}

TEST(SrGridPainted, ARunNamesItsChipsAndNoneIsADash) {
    std::unique_ptr<QWidget> run(srChips({QStringLiteral("빛"), QStringLiteral("낮")}, 0xFF5B6B8C, true, nullptr));
    EXPECT_EQ(run->accessibleName(), QStringLiteral("빛, 낮"));
    EXPECT_EQ(srChipTexts(run.get()), (QStringList{QStringLiteral("빛"), QStringLiteral("낮")}));
    EXPECT_EQ(run->focusPolicy(), Qt::NoFocus) << "chips take no focus, as before";
    std::unique_ptr<QWidget> none(srChips({}, 0xFF5B6B8C, true, nullptr));
    auto* dash = qobject_cast<QLabel*>(none.get());
    ASSERT_NE(dash, nullptr);
    EXPECT_EQ(dash->text(), QStringLiteral("—"));
    EXPECT_TRUE(srChipTexts(none.get()).isEmpty());
}

TEST(SrGridPainted, ATextBoxGroundIsTheRoundedBoxItAlwaysWas) {
    // Tall, short and tiny boxes, over a ground that shows the blending of the corners.
    for (const QSize size : {QSize(300, 420), QSize(80, 13), QSize(120, 9), QSize(40, 5), QSize(30, 2)}) {
        std::unique_ptr<QWidget> box(srTextBox(new QWidget, 0xFFFCFAF5, {}, nullptr));
        box->setFixedSize(size);
        box->show();
        QImage now(size, QImage::Format_ARGB32_Premultiplied);
        now.fill(QColor(40, 90, 160));
        // Leaving out DrawWindowBackground keeps the blue fill visible behind the rounded corners.
        box->render(&now, {}, {}, QWidget::DrawChildren);
        QImage want(size, QImage::Format_ARGB32_Premultiplied);
        want.fill(QColor(40, 90, 160));
        QPainter p(&want);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xFFFCFAF5));
        // Qt limits a radius to half the side: at 30 by 2 the corners are 4 wide but 1 high.
        p.drawRoundedRect(QRect(QPoint(0, 0), size), 4, 4);
        p.end();
        EXPECT_EQ(now, want) << size.width() << "x" << size.height();
    }
}
