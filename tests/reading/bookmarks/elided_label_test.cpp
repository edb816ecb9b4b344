/*
 * Lays an ElidedLabel out in a shown window and reads text() back, which returns what is displayed
 * and not what was passed in. One test uses a text that must never be cut, the other a text far
 * too long for its two lines.
 */
#include "ui/common/text/elided_label.h"

#include <QFont>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QWidget>

namespace zelvora::test {
namespace {

// A short one-line text in a bold face, set after the label was made, shows whole.
TEST(ElidedLabelFit, AShortTextShowsWholeWhateverTheFontAndLines) {
    for (const int lines : {1, 2, 3}) {
        for (const int px : {12, 14, 22}) {
            QWidget box;
            auto* column = new QVBoxLayout(&box);
            auto* label = new ElidedLabel(QStringLiteral("오케브의 책 §1"), lines, &box);
            column->addWidget(label);
            box.resize(320, 200);
            box.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
            // The font changes only after the first layout, so a fit worked out for the old font
            // must not stick. Handling events before text() is read lets posted layout work run.
            QFont f = label->font();
            f.setPixelSize(px);
            f.setBold(true);
            label->setFont(f);
            QCoreApplication::processEvents();
            EXPECT_EQ(label->text(), QStringLiteral("오케브의 책 §1")) << "lines " << lines << " px " << px;
        }
    }
}

TEST(ElidedLabelFit, ALongTextIsCutToItsLines) {
    QWidget box;
    auto* column = new QVBoxLayout(&box);
    QString longText;
    for (int i = 0; i < 80; ++i) longText += QStringLiteral("말씀 word ");
    auto* label = new ElidedLabel(longText, 2, &box);
    column->addWidget(label);
    box.resize(200, 200);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    QCoreApplication::processEvents();
    // U+2026 is the ellipsis, and a size above 1 rules out a label cut down to that sign alone.
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026)));
    EXPECT_LT(label->text().size(), longText.size());
    EXPECT_GT(label->text().size(), 1);
}

} // namespace
} // namespace zelvora::test
