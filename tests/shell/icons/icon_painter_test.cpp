#include "ui/icons/icon_painter.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace zelvora;

namespace {

const QColor kTestInk(0x1D, 0x60, 0x73);

QImage drawn(IconFamily family, const QString& name, int px = 24, qreal stroke = IconPainter::kStroke,
             const QColor& color = kTestInk) {
    QImage img(px, px, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    IconPainter::paint(p, family, name, color, QRectF(0, 0, px, px), stroke);
    p.end();
    return img;
}

// Sum of alpha over the image: how much ink an icon puts down.
qint64 inkOf(const QImage& img) {
    qint64 sum = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            sum += qAlpha(img.pixel(x, y));
    return sum;
}

} // namespace

TEST(IconPainter, KnownNamesDrawTheirOwnPictureAndOthersAStandIn) {
    struct Case {
        IconFamily family;
        const char* name;
        bool known;
    };
    const Case cases[] = {
        {IconFamily::line, "calendar_month", true},
        {IconFamily::line, "public", true},
        {IconFamily::line, "no_such_icon", false},
        {IconFamily::glyph, "picture_as_pdf", true},
        {IconFamily::glyph, "folder_shared", true},
        // Glyph names drawn by the line family or by the family they belong to have none of their own.
        {IconFamily::glyph, "people", false},
        {IconFamily::glyph, "bookmarks", false},
        {IconFamily::compact, "folder_stack", true},
        {IconFamily::compact, "menu_book", false},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(IconPainter::knows(c.family, name), c.known) << c.name;
        EXPECT_GT(inkOf(drawn(c.family, name)), 0) << c.name << ": something is always drawn";
    }
}

TEST(IconPainter, AnUnknownLineNameDrawsAFilledDotInTheColour) {
    const QImage img = drawn(IconFamily::line, QStringLiteral("no_such_icon"), 24);
    const QColor centre = img.pixelColor(12, 12);
    EXPECT_EQ(centre.alpha(), 255);
    EXPECT_EQ(centre.rgb(), kTestInk.rgb());
    EXPECT_EQ(qAlpha(img.pixel(3, 3)), 0) << "the dot stays in the middle";
    EXPECT_NE(img, drawn(IconFamily::line, QStringLiteral("calendar_month"), 24));
}

TEST(IconPainter, OneNameIsADifferentDrawingInEachFamily) {
    const QString name = QStringLiteral("chevron_right");
    EXPECT_NE(drawn(IconFamily::line, name), drawn(IconFamily::compact, name));
    EXPECT_NE(drawn(IconFamily::glyph, QStringLiteral("folder")),
              drawn(IconFamily::compact, QStringLiteral("folder")));
}

TEST(IconPainter, GlyphsWithoutADrawingFallBackToTheLineIconThenToTheirFamily) {
    struct Case {
        const char* glyph;
        IconFamily family;
        const char* same;
    };
    const Case cases[] = {
        {"people", IconFamily::line, "people"},
        {"lightbulb_outline", IconFamily::line, "lightbulb"},
        {"bookmarks", IconFamily::glyph, "book"},
        {"snippet_folderish", IconFamily::glyph, "folder_rounded"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(drawn(IconFamily::glyph, QString::fromLatin1(c.glyph), 20),
                  drawn(c.family, QString::fromLatin1(c.same), 20))
            << c.glyph;
    }
    EXPECT_NE(drawn(IconFamily::glyph, QStringLiteral("zzz"), 20),
              drawn(IconFamily::glyph, QStringLiteral("book"), 20))
        << "a name of no family draws a dot, not a book";
}

TEST(IconPainter, PaintStaysInsideItsBoxAndLeavesThePainterAsItWas) {
    // The glyph that goes through the line family takes a path of its own out of paint().
    for (const auto& [family, name] :
         {std::pair{IconFamily::line, "diamond"}, std::pair{IconFamily::glyph, "sync"},
          std::pair{IconFamily::glyph, "people"}, std::pair{IconFamily::compact, "folder_stack"}}) {
        QImage img(60, 60, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        const QPen pen(Qt::red, 3);
        p.setPen(pen);
        p.translate(5, 5);
        const QTransform before = p.transform();
        IconPainter::paint(p, family, QString::fromLatin1(name), kTestInk, QRectF(20, 20, 24, 24));
        EXPECT_EQ(p.transform(), before) << name;
        EXPECT_EQ(p.pen(), pen) << name;
        p.end();
        qint64 outside = 0, inside = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x) {
                const bool in = x >= 25 && x < 49 && y >= 25 && y < 49;
                (in ? inside : outside) += qAlpha(img.pixel(x, y));
            }
        EXPECT_GT(inside, 0) << name;
        EXPECT_EQ(outside, 0) << name;
    }
}

TEST(IconPainter, TheLineStrokeIsTheCallers) {
    const QString name = QStringLiteral("mail");
    const qint64 light = inkOf(drawn(IconFamily::line, name, 24, IconPainter::kSettingsStroke));
    const qint64 heavy = inkOf(drawn(IconFamily::line, name, 24, IconPainter::kDeskStroke));
    EXPECT_GT(heavy, light);
}

TEST(IconPainter, IconsCarryOneAndTwoTimesPixmapsDrawnAlike) {
    const QIcon icon = IconPainter::icon(IconFamily::compact, QStringLiteral("folder_stack"), kTestInk, 18);
    const QList<QSize> sizes = icon.availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(18, 18)));
    EXPECT_TRUE(sizes.contains(QSize(36, 36)));
    // The folder is drawn shrunk; the shelf under it must still reach the grid's right edge (x = 21 of
    // 24) at two times as at one time.
    const QImage twice = icon.pixmap(QSize(18, 18), 2.0).toImage();
    ASSERT_EQ(twice.size(), QSize(36, 36));
    EXPECT_GT(qAlpha(twice.pixel(31, 24)), 128);
    EXPECT_EQ(qAlpha(twice.pixel(35, 24)), 0);
}

TEST(IconPainter, PixmapsAreKeptPerFamilyColourSizeAndStroke) {
    const QString name = QStringLiteral("chevron_right");
    const QPixmap a = IconPainter::pixmap(IconFamily::line, name, kTestInk, 16);
    EXPECT_EQ(a.cacheKey(), IconPainter::pixmap(IconFamily::line, name, kTestInk, 16).cacheKey());
    EXPECT_EQ(a.size(), QSize(32, 32));
    EXPECT_EQ(a.devicePixelRatio(), 2.0);
    for (const QPixmap& other : {IconPainter::pixmap(IconFamily::compact, name, kTestInk, 16),
                                 IconPainter::pixmap(IconFamily::line, name, Qt::white, 16),
                                 IconPainter::pixmap(IconFamily::line, name, kTestInk, 16, 2.0, 2.6)}) {
        EXPECT_NE(a.toImage(), other.toImage());
    }
    EXPECT_EQ(IconPainter::pixmap(IconFamily::line, name, kTestInk, 16, 1.0).size(), QSize(16, 16));
}

// An icon drawn ahead on a worker is the one drawn on the spot, pixel for pixel, at each size,
// colour, stroke and pixel ratio; and its pixmap takes the image, so none is left over.
TEST(IconPainter, APixmapDrawnAheadIsTheOneDrawnOnTheSpot) {
    // A home page an earlier case showed ordered icons no pixmap may have taken, and kept pixmaps
    // of these that would never take the images drawn here.
    IconPainter::dropDrawnAhead();
    IconPainter::forgetPixmapsForTests();
    const struct {
        const char* name;
        int px;
        QColor color;
        qreal stroke;
    } cases[] = {
        {"calendar_month", 22, kTestInk, IconPainter::kStroke},
        {"language", 18, QColor(0xB0, 0x7A, 0x2A), IconPainter::kDeskStroke},
        {"people", 13, QColor(255, 255, 255, 140), IconPainter::kSettingsStroke},
        {"not-an-icon", 20, kTestInk, IconPainter::kStroke},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        IconPainter::drawAhead({{name, c.px}}, c.color, c.stroke);
        for (const qreal dpr : {1.0, 2.0}) {
            QPixmap onTheSpot(QSize(c.px, c.px) * dpr);
            onTheSpot.setDevicePixelRatio(dpr);
            onTheSpot.fill(Qt::transparent);
            QPainter p(&onTheSpot);
            IconPainter::paint(p, IconFamily::line, name, c.color, QRectF(0, 0, c.px, c.px), c.stroke);
            p.end();
            const QPixmap ahead = IconPainter::pixmap(IconFamily::line, name, c.color, c.px, dpr, c.stroke);
            EXPECT_EQ(ahead.devicePixelRatio(), dpr);
            EXPECT_EQ(ahead.toImage(), onTheSpot.toImage()) << dpr;
        }
        EXPECT_EQ(IconPainter::dropDrawnAhead(), 0) << "every image drawn ahead went into its pixmap";
    }
    // An icon asked for at another size is drawn on the spot, and the one ordered stays for its asker.
    IconPainter::drawAhead({{QStringLiteral("mail"), 21}}, kTestInk);
    EXPECT_EQ(IconPainter::pixmap(IconFamily::line, QStringLiteral("mail"), kTestInk, 23).size(), QSize(46, 46));
    EXPECT_EQ(IconPainter::dropDrawnAhead(), 2);
}
