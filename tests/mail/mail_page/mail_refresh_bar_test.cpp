#include "ui/mail/mail_refresh_bar.h"

#include "support/qtry.h"

#include <QAbstractAnimation>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// The largest difference of one colour channel between two images of one size.
int mrbLargestDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

// The strips the bar is painted in add up to the style's own busy bar: widths below, at and past
// a strip, the list's height and a taller one. A strip laid over its background rounds the edges
// of the stripes by a level or two where the style, painting in place, rounds once.
TEST(MailRefreshBar, PaintsWhatTheStylesBusyBarPaints) {
    const QSize sizes[] = {{30, 2}, {48, 2}, {49, 2}, {97, 2}, {360, 2}, {1001, 2}, {360, 9}};
    for (const QSize& size : sizes) {
        QWidget host;
        MailRefreshBar strips(&host);
        QProgressBar plain(&host);
        plain.setRange(0, 0);
        plain.setTextVisible(false);
        strips.setFixedSize(size);
        plain.setFixedSize(size);
        // Both at the first step of their stripes: no event loop turns between the two.
        const QImage painted = strips.grab().toImage();
        const QImage expected = plain.grab().toImage();
        ASSERT_EQ(painted.size(), expected.size());
        EXPECT_LE(mrbLargestDifference(painted, expected), 2) << size.width() << "x" << size.height();
    }
}

// The bar shows at every refresh: shown again, it shows its kept first step, as the style's own
// bar does, without drawing it again, and its stripes still move; a step of the stripes is drawn.
TEST(MailRefreshBar, ShownAgainItShowsTheKeptFirstStepAndTheStripesMove) {
    QWidget host;
    host.resize(400, 40);
    MailRefreshBar bar(&host);
    bar.setGeometry(0, 0, 360, 2);
    QProgressBar plain;
    plain.setRange(0, 0);
    plain.setTextVisible(false);
    plain.setFixedSize(360, 2);
    const auto stripes = [&] { return bar.findChild<QAbstractAnimation*>(QString(), Qt::FindDirectChildrenOnly); };
    host.show();
    const QImage first = bar.grab().toImage();
    EXPECT_EQ(bar.drawings(), 1);
    ASSERT_TRUE(stripes());
    for (int shown = 0; shown < 3; ++shown) {
        SCOPED_TRACE(shown);
        const QPointer<QAbstractAnimation> before = stripes();
        bar.hide();
        bar.show();
        // The plain bar is at its first step too: no event loop turns between the two.
        const QImage again = bar.grab().toImage();
        const QImage expected = plain.grab().toImage();
        EXPECT_EQ(bar.drawings(), 1);
        EXPECT_LE(mrbLargestDifference(again, expected), 2);
        EXPECT_TRUE(again == first);
        ASSERT_TRUE(stripes());
        EXPECT_EQ(stripes()->state(), QAbstractAnimation::Running);
        EXPECT_TRUE(before.isNull()) << "the stripes went on from before instead of starting again";
    }
    // The style's animation steps the stripes and the bar paints the step.
    QTRY_VERIFY_WITH_TIMEOUT(bar.drawings() > 1, 10000);
}

} // namespace
} // namespace zelvora::test
