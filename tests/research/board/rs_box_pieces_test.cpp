#include "ui/research/board/cards/rs_box_pieces.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace zelvora;

namespace {

struct BoxLook {
    const char* name;
    qreal radius;
    QColor pen;
    qreal penW;
    QColor brush;
    QColor behind;
};

// A card's border and ground, a chip's tint over a card and a thicker border over a dark ground.
const BoxLook kLooks[] = {
    {"card", 9, QColor(0x2B, 0x5C, 0x8F, 115), 1, QColor(0xFA, 0xF7, 0xF0), QColor(0xFF, 0xFF, 0xFF)},
    {"chip", 10, QColor(0x00, 0x69, 0x5C, 89), 1, QColor(0x00, 0x69, 0x5C, 18), QColor(0xFA, 0xF7, 0xF0)},
    {"pressed chip", 10, QColor(0xEF, 0x6C, 0x00, 89), 1, QColor(0xEF, 0x6C, 0x00, 46), QColor(0xF3, 0xE9, 0xFB)},
    {"thick", 12, QColor(0xE0, 0xE0, 0xE0, 200), 2.5, QColor(0x30, 0x33, 0x3A), QColor(0x20, 0x22, 0x28)},
};

// The box in `bounds` placed at `at` on an image of the ground, painted whole or from its pieces.
QImage drawn(const BoxLook& look, const QRect& bounds, QPoint at, QImage::Format format, bool pieces,
             const QRect& exposed = {}, bool* took = nullptr) {
    QImage image(bounds.width() + 40, bounds.height() + 40, format);
    image.fill(look.behind);
    QPainter p(&image);
    p.translate(at);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(look.pen, look.penW));
    p.setBrush(look.brush);
    const QRectF box = QRectF(bounds).adjusted(look.penW / 2, look.penW / 2, -look.penW / 2, -look.penW / 2);
    if (exposed.isValid()) p.setClipRect(exposed);
    const bool done = pieces && rsDrawBoxPieces(p, box, look.radius, bounds, look.behind, exposed);
    if (took) *took = done;
    if (!done) p.drawRoundedRect(box, look.radius, look.radius);
    return image;
}

} // namespace

// Cards of every height and chips of every width, on both kinds of image a window and a kept face
// paint on, at two places: the pieces give the pixels of the box painted whole.
TEST(RsBoxPieces, GiveThePixelsOfTheBoxPaintedWhole) {
    for (const BoxLook& look : kLooks) {
        for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
            for (const QPoint at : {QPoint(0, 0), QPoint(7, 13)}) {
                SCOPED_TRACE(std::string(look.name) + " at " + std::to_string(at.x()) + "," + std::to_string(at.y()));
                int mismatched = 0;
                for (int h = 26; h <= 420 && mismatched < 3; h += 1) {
                    const QRect bounds(0, 0, 284, h);
                    bool took = false;
                    const QImage pieces = drawn(look, bounds, at, format, true, {}, &took);
                    EXPECT_TRUE(took) << h;
                    if (pieces != drawn(look, bounds, at, format, false)) {
                        ++mismatched;
                        ADD_FAILURE() << "card height " << h;
                    }
                }
                for (const int h : {18, 19, 20, 21, 22}) {
                    for (int w = 40; w <= 300 && mismatched < 3; w += 1) {
                        const QRect bounds(0, 0, w, h);
                        bool took = false;
                        const QImage pieces = drawn(look, bounds, at, format, true, {}, &took);
                        EXPECT_TRUE(took) << w << "x" << h;
                        if (pieces != drawn(look, bounds, at, format, false)) {
                            ++mismatched;
                            ADD_FAILURE() << "chip " << w << "x" << h;
                        }
                    }
                }
            }
        }
    }
}

// A card's marks: boxes without a border, filled with a tint or a solid ink, half a pixel down
// where a mark is centred on its row, on a card's ground; drawn from pieces as painted whole.
TEST(RsBoxPieces, MarksWithoutABorderAtAHalfPixelGiveThePixelsOfTheBoxPaintedWhole) {
    const QColor ground(0xFA, 0xF7, 0xF0);
    for (const QColor& fill : {QColor(0x2B, 0x5C, 0x8F, 31), QColor(0x2B, 0x5C, 0x8F)}) {
        for (const qreal radius : {6.0, 8.0, 10.0}) {
            for (const qreal down : {0.0, 0.5}) {
                for (int w = 30; w <= 160; w += 3) {
                    for (const int h : {16, 18, 21}) {
                        const QRectF box(4, 3 + down, w, h);
                        const QRect bounds = box.toAlignedRect();
                        QImage pieces(200, 40, QImage::Format_RGB32);
                        pieces.fill(ground);
                        QImage whole = pieces;
                        bool took = false;
                        {
                            QPainter p(&pieces);
                            p.setRenderHint(QPainter::Antialiasing);
                            p.setPen(Qt::NoPen);
                            p.setBrush(fill);
                            took = rsDrawBoxPieces(p, box, radius, bounds, ground);
                        }
                        {
                            QPainter p(&whole);
                            p.setRenderHint(QPainter::Antialiasing);
                            p.setPen(Qt::NoPen);
                            p.setBrush(fill);
                            p.drawRoundedRect(box, radius, radius);
                        }
                        EXPECT_TRUE(took) << w << "x" << h << " r" << radius;
                        EXPECT_TRUE(pieces == whole) << w << "x" << h << " r" << radius << " down " << down;
                    }
                }
            }
        }
    }
}

// A paint that exposes a strip of the box (a scrolled column's) draws the strip as painting the
// whole box under the same clip does, ends and middle alike.
TEST(RsBoxPieces, AnExposedStripIsDrawnAsTheWholeBoxUnderTheClip) {
    const BoxLook& look = kLooks[0];
    const QRect bounds(0, 0, 284, 233);
    for (const QRect& strip : {QRect(0, 0, 284, 5), QRect(0, 3, 284, 60), QRect(0, 100, 284, 7), QRect(0, 200, 284, 33),
                               QRect(0, 228, 284, 40), QRect(10, 50, 40, 150)}) {
        SCOPED_TRACE(strip.y());
        bool took = false;
        const QImage pieces = drawn(look, bounds, QPoint(3, 4), QImage::Format_RGB32, true, strip, &took);
        EXPECT_TRUE(took);
        EXPECT_TRUE(pieces == drawn(look, bounds, QPoint(3, 4), QImage::Format_RGB32, false, strip));
    }
}

// Where the pieces could show other pixels they draw nothing and leave the box to its caller: a
// fraction of a pixel or a scale in the painter's place, a ground that is not opaque, a gradient,
// a box outside its bounds, a box too small to have a middle, and the pieces turned off.
TEST(RsBoxPieces, DeclineWhatTheyCannotDrawExactly) {
    const BoxLook& look = kLooks[0];
    const QRect bounds(0, 0, 284, 120);
    const QRectF box = QRectF(bounds).adjusted(0.5, 0.5, -0.5, -0.5);
    struct Case {
        const char* name;
        std::function<void(QPainter&)> set;
        QColor behind;
        QRectF box;
        QRect bounds;
    };
    const QList<Case> cases = {
        {"fraction", [](QPainter& p) { p.translate(0.5, 0); }, look.behind, box, bounds},
        {"scale", [](QPainter& p) { p.scale(2, 2); }, look.behind, box, bounds},
        {"translucent ground", [](QPainter&) {}, QColor(255, 255, 255, 128), box, bounds},
        {"no ground", [](QPainter&) {}, QColor(), box, bounds},
        {"gradient",
         [](QPainter& p) {
             QLinearGradient g(0, 0, 0, 120);
             g.setColorAt(0, Qt::white);
             g.setColorAt(1, Qt::gray);
             p.setBrush(g);
         },
         look.behind, box, bounds},
        {"outside its bounds", [](QPainter&) {}, look.behind, box.adjusted(-2, 0, 0, 0), bounds},
        {"too small", [](QPainter&) {}, look.behind, QRectF(0.5, 0.5, 19, 19), QRect(0, 0, 20, 20)},
        {"turned off", [](QPainter&) { rsSetBoxPieces(false); }, look.behind, box, bounds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image(300, 140, QImage::Format_RGB32);
        image.fill(look.behind);
        const QImage before = image;
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(look.pen, look.penW));
            p.setBrush(look.brush);
            c.set(p);
            EXPECT_FALSE(rsDrawBoxPieces(p, c.box, look.radius, c.bounds, c.behind));
        }
        rsSetBoxPieces(true);
        EXPECT_TRUE(image == before);
    }
}
