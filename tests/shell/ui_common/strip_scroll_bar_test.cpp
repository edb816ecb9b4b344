#include "ui/common/strip_scroll_bar.h"
#include "ui/theme/app_theme.h"

#include <QImage>
#include <QPixmap>
#include <QScrollBar>
#include <functional>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Painted in strips, the scroll bar shows what the style's own shows, pixel for pixel: lengths
// below, at and past a strip, and the slider at the top, in the middle and at the end; under the
// style alone, under the app's themes, and with a style sheet of the bar's own.
TEST(StripScrollBar, PaintsWhatTheStylesScrollBarPaints) {
    struct Case {
        QSize size;
        int maximum;
        int value;
    };
    const Case cases[] = {
        {{14, 30}, 100, 0},   {{14, 48}, 100, 50},     {{14, 49}, 100, 100},
        {{14, 702}, 3420, 0}, {{14, 702}, 4428, 2000}, {{14, 702}, 4428, 4428},
    };
    struct Look {
        const char* name;
        std::function<void(QWidget& host, QScrollBar& bar)> apply;
    };
    const Look looks[] = {
        {"the style alone", [](QWidget&, QScrollBar&) {}},
        {"light theme", [](QWidget& host, QScrollBar&) { applyTheme(&host, buildLightTheme()); }},
        {"dark theme", [](QWidget& host, QScrollBar&) { applyTheme(&host, buildDarkTheme()); }},
        {"a sheet of its own",
         [](QWidget&, QScrollBar& bar) { bar.setStyleSheet(QStringLiteral("QScrollBar { background: #C0E0D0; }")); }},
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        for (const Case& c : cases) {
            QWidget host;
            StripScrollBar strips(&host);
            QScrollBar plain(Qt::Vertical, &host);
            look.apply(host, strips);
            look.apply(host, plain);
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
}

} // namespace
} // namespace zelvora::test
