/*
 * Builds an oversized PNG, has writeCover turn it into a cover, and afterwards inspects what is on
 * disk. The lambdas hand nothing to each other in memory: picked.png carries the input from
 * prepare to write, and the cover folder carries the result to verify.
 */
#include "support/kill_harness.h"
#include "ui/pilgrimage/place_edit_screen.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

QString pilCoverDir() {
    return home() + QStringLiteral("/pilgrimage");
}

// A picked cover is in the journal folder whole, as a JPEG of at most 1600 wide, or not at all.
TEST(KilledWrite, PilgrimageCover) {
    Scenario s;
    s.name = QStringLiteral("pilgrimage-cover");
    s.prepare = [] {
        startApp();
        ASSERT_TRUE(QDir().mkpath(pilCoverDir()));
        // Twice the 1600 limit in width, so a scaled cover must be 3200 / 2 by 2000 / 2, the 1600
        // by 1000 that verify expects.
        QImage img(3200, 2000, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb(x % 256, y % 256, (x ^ y) % 256));
        ASSERT_TRUE(img.save(home() + QStringLiteral("/picked.png")));
    };
    s.write = [] {
        startApp();
        const std::optional<QString> name =
            PlaceEditScreen::writeCover(home() + QStringLiteral("/picked.png"), pilCoverDir(), QStringLiteral("cover_k.jpg"));
        ASSERT_TRUE(name);
        reportStep(QStringLiteral("cover"));
    };
    s.verify = [](const Outcome& o) {
        const QStringList covers = QDir(pilCoverDir()).entryList({QStringLiteral("cover_*")}, QDir::Files);
        EXPECT_LE(covers.size(), 1);
        for (const QString& c : covers) {
            QImageReader reader(pilCoverDir() + QLatin1Char('/') + c);
            EXPECT_EQ(reader.format(), QByteArray("jpeg")) << c.toStdString();
            // A file that cannot be decoded gives a null image, whose 0 by 0 size fails the next
            // check.
            const QImage img = reader.read();
            EXPECT_EQ(img.size(), QSize(1600, 1000)) << c.toStdString();
        }
        if (o.completed) {
            EXPECT_EQ(covers, QStringList{QStringLiteral("cover_k.jpg")});
        }
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
