/*
 * Checks that cutting off the second addPng() leaves whole pictures in the box. The stages share
 * no variables: prepare saves one picture and a marker preference, write adds the same picture
 * under another title, and verify rebuilds the expected bytes with picture() and compares them
 * with what is on disk. The Outcome tells verify how far write got, and so how much it may demand.
 */
#include "support/kill_harness.h"

#include "platform/preferences.h"
#include "services/records/mind_image_box.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

QByteArray picture() {
    QImage image(1500, 1000, QImage::Format_RGB32);
    // The pattern depends on x and y alone, so a later call gives the same pixels; at x = 40, y =
    // 20 the colour is (24, 4, 60).
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x ^ y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A picture is in the box whole or not at all; a killed save never lists a part of one.
TEST(KilledWrite, MindMapPicture) {
    Scenario s;
    s.name = QStringLiteral("mind-picture");
    s.prepare = [] {
        startApp();
        MindImageBox::instance().addPng(picture(), QStringLiteral("first"), 1500, 1000);
        Preferences::instance().setString(QStringLiteral("killMarker"), QStringLiteral("kept"));
        Preferences::instance().flush();
    };
    s.write = [] {
        startApp();
        MindImageBox::instance().addPng(picture(), QStringLiteral("second"), 1500, 1000);
        Preferences::instance().flush();
        reportStep(QStringLiteral("saved"));
    };
    s.verify = [](const Outcome& o) {
        startApp();
        EXPECT_EQ(Preferences::instance().getString(QStringLiteral("killMarker")), QStringLiteral("kept"));
        MindImageBox& box = MindImageBox::instance();
        box.load();
        const QByteArray whole = picture();
        ASSERT_FALSE(box.items().isEmpty());
        // New items go in front: with both saved, the first picture is last in the list.
        EXPECT_EQ(box.items().last().title, QStringLiteral("first"));
        // Without the report one item or two will do, as the kill may fall between the save and
        // reportStep().
        if (o.completed || o.reported(QStringLiteral("saved"))) {
            ASSERT_EQ(box.items().size(), 2);
        }
        for (const MindImageItem& item : box.items()) {
            QFile f(item.path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), whole) << item.title.toStdString();
        }
        // Every file in the folder is a whole picture: no part is left under a picture's name.
        for (const QString& name : QDir(MindImageBox::folder()).entryList(QDir::Files)) {
            QFile f(QDir(MindImageBox::folder()).filePath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            if (name.startsWith(QStringLiteral("mind_")) && name.endsWith(QStringLiteral(".png"))) {
                EXPECT_EQ(f.readAll(), whole) << name.toStdString();
            }
        }
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
