/*
 * Checks that contact photos copied one after another are each whole or absent after a kill.
 * Preparation writes the source images with bytes derived from their index, the write step copies
 * them in order and reports each index once its copy has returned, and the check reads the
 * destination folder back. The index inside a copy's name leads to the bytes it must hold.
 */
#include "support/kill_harness.h"
#include "support/patterned_bytes.h"

#include "platform/standard_folders.h"
#include "ui/contacts/contact_photo_card.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

constexpr int kContactImages = 4;
constexpr qsizetype kContactImageBytes = 3 * 1024 * 1024;

QString contactImageSource(int i) {
    return QDir(home()).filePath(QStringLiteral("picked/photo%1.jpg").arg(i));
}

QByteArray contactImageBytes(int index) { return patternedBytes(kContactImageBytes, quint64(index)); }

// Contact photos copied in one after another: after a kill every photo under its own name is the
// whole of its source; a copy cut short never takes a photo's name.
TEST(KilledWrite, ContactImageCopy) {
    Scenario s;
    s.name = QStringLiteral("contact-image-copy");
    s.hookedKills = 8;
    s.randomKills = 6;
    s.prepare = [] {
        startApp();
        ASSERT_TRUE(QDir().mkpath(QDir(home()).filePath(QStringLiteral("picked"))));
        for (int i = 0; i < kContactImages; ++i) {
            QFile f(contactImageSource(i));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(contactImageBytes(i)), kContactImageBytes);
        }
    };
    s.write = [] {
        startApp();
        for (int i = 0; i < kContactImages; ++i) {
            const ContactPhotoCard::CopyResult r =
                ContactPhotoCard::copyImage(QStringLiteral("ContactPhotos"), QStringLiteral("ct-%1").arg(i), contactImageSource(i));
            ASSERT_FALSE(r.path.isEmpty()) << r.error.toStdString();
            reportStep(QString::number(i));
        }
    };
    s.verify = [](const Outcome& o) {
        startApp();
        const QDir folder(QDir(StandardFolders::documents()).filePath(QStringLiteral("ContactPhotos")));
        int whole = 0;
        // QDir::Files without QDir::Hidden passes over hidden entries, so the whole-copy rule is
        // applied to visible names.
        for (const QString& name : folder.entryList(QDir::Files)) {
            // "ct-<i>-<ms>.jpg": each named copy holds its own source, whole.
            const int i = name.section(u'-', 1, 1).toInt();
            QFile f(folder.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), contactImageBytes(i)) << name.toStdString();
            ++whole;
        }
        // One past the highest index reported: reports of 0 and 1 give 2, and no report gives 0.
        int done = 0;
        for (int i = 0; i < kContactImages; ++i)
            if (o.reported(QString::number(i))) done = i + 1;
        // A report follows its copy, so at most one finished copy can be unreported. With 0 and 1
        // reported, two files are right, and so are three if the kill fell between the third copy
        // and its report.
        EXPECT_GE(whole, done);
        EXPECT_LE(whole, done + 1);
        if (o.completed) { EXPECT_EQ(whole, kContactImages); }
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
