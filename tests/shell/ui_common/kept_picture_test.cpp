#include "ui/common/kept_picture.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace zelvora;

namespace {

// What a kept picture shows over a red target: the drawing comes out as it was painted, and where
// the drawing leaves pixels untouched the target shows through, whether or not the picture could
// be kept opaque.
TEST(KeptPicture, ADrawingThatCoversItAllIsKeptOpaqueAndGapsLetWhatIsBeneathShow) {
    const struct {
        const char* name;
        qreal dpr;
        bool halfOnly; // the drawing covers the left half only
        QColor ground;
        bool opaque;
        QColor left, right; // what the target shows
    } cases[] = {
        {"covered whole", 1, false, Qt::transparent, true, Qt::blue, Qt::blue},
        {"covered whole at twice the pixels", 2, false, Qt::transparent, true, Qt::blue, Qt::blue},
        {"the left half", 1, true, Qt::transparent, false, Qt::blue, Qt::red},
        {"the left half on an opaque ground", 1, true, Qt::white, true, Qt::blue, Qt::white},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeptPicture<int> kept;
        QImage target(QSize(20, 10) * c.dpr, QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(c.dpr);
        target.fill(Qt::red);
        {
            QPainter painter(&target);
            kept.draw(painter, QSize(20, 10), c.dpr, 1, [&](QPainter& p) { p.fillRect(0, 0, c.halfOnly ? 10 : 20, 10, Qt::blue); },
                      c.ground);
        }
        EXPECT_EQ(kept.showsOpaque(), c.opaque);
        const int w = target.width(), h = target.height();
        EXPECT_EQ(target.pixelColor(1, h / 2), c.left);
        EXPECT_EQ(target.pixelColor(w / 2 - 1, h / 2), c.left);
        EXPECT_EQ(target.pixelColor(w / 2 + 1, h / 2), c.right);
        EXPECT_EQ(target.pixelColor(w - 1, h - 1), c.right);
    }
}

} // namespace
