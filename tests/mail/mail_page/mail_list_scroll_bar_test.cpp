#include "ui/mail/mail_list_scroll_bar.h"

#include <QImage>
#include <QPixmap>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Painted in strips, the scroll bar shows what the style's own shows, pixel for pixel: lengths
// below, at and past a strip, and the slider at the top, in the middle and at the end.
TEST(MailListScrollBar, PaintsWhatTheStylesScrollBarPaints) {
    struct Case {
        QSize size;
        int maximum;
        int value;
    };
    const Case cases[] = {
        {{14, 30}, 100, 0},   {{14, 48}, 100, 50},     {{14, 49}, 100, 100},
        {{14, 702}, 3420, 0}, {{14, 702}, 4428, 2000}, {{14, 702}, 4428, 4428},
    };
    for (const Case& c : cases) {
        QWidget host;
        MailListScrollBar strips(&host);
        QScrollBar plain(Qt::Vertical, &host);
        for (QScrollBar* bar : {static_cast<QScrollBar*>(&strips), &plain}) {
            bar->setFixedSize(c.size);
            bar->setRange(0, c.maximum);
            bar->setPageStep(600);
            bar->setValue(c.value);
        }
        const QImage painted = strips.grab().toImage();
        const QImage expected = plain.grab().toImage();
        ASSERT_EQ(painted.size(), expected.size());
        EXPECT_TRUE(painted == expected) << c.size.width() << "x" << c.size.height() << " at " << c.value;
    }
}

} // namespace
} // namespace zelvora::test
