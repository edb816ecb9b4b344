/*
 * Saves a photo over an earlier one under the kill harness and compares the target byte for byte.
 * `prepare` saves a red picture and `write` a blue one, both through the real save action with a
 * fake file dialog that answers with the same target. `verify` rebuilds both pictures and accepts
 * either, or only the blue one after a completed write. This relies on one colour encoding to the
 * same bytes each time.
 */
#include "support/kill_harness.h"
#include "platform/standard_folders.h"
#include "services/settings/l10n_service.h"
#include "support/fake_file_dialogs.h"
#include "ui/chronology/chrono_photos.h"
#include "ui/common/feedback/snack_bar_host.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

QString chronoPhotoKillTarget() { return QDir(StandardFolders::documents()).filePath(QStringLiteral("saved_photo.png")); }

// A picture of some megabytes, stored without compression so that making it costs little; the
// colour tells the two versions apart.
QByteArray chronoPhotoKillBytes(QRgb colour) {
    // Pictures are kept by colour for the life of the process, so a repeated request costs neither
    // drawing nor encoding.
    static QHash<QRgb, QByteArray> made;
    if (const auto it = made.constFind(colour); it != made.cend()) return *it;
    QImage img(1200, 800, QImage::Format_RGB32);
    // 7x + 13y is odd exactly when x + y is odd, so the colour fills every other pixel like a
    // chessboard: (0,0) takes the gradient, (1,0) the colour. The two versions thus differ across
    // the whole picture.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, (x * 7 + y * 13) % 2 ? colour : qRgb(x % 256, y % 256, 90));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG", 100);
    made.insert(colour, out);
    return out;
}

void chronoPhotoKillSave(QRgb colour, const QString& sourceName) {
    // The message is compared with the English "Saved" below, so the locale is fixed first.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    QDir().mkpath(StandardFolders::documents());
    const QString source = QDir(StandardFolders::documents()).filePath(sourceName);
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(chronoPhotoKillBytes(colour));
    // Closing writes out the buffered bytes; the save that follows must find the source complete.
    f.close();
    FakeFileDialogs::install().saveAnswer = chronoPhotoKillTarget();
    QWidget window;
    SnackBarHost* host = SnackBarHost::install(&window);
    ChronoPhotos::_savePhoto(&window, source);
    // The save gives no result to wait on here, so its end is seen by the snack bar. `qWaitFor`
    // keeps the event loop running meanwhile, for up to 60 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->current() != nullptr; }, 60000));
    // Any message other than "Saved" ends the helper with a failure.
    ASSERT_EQ(host->current()->message(), QStringLiteral("Saved"));
}

// The photo saved earlier or the new one, each whole; never a cut-off picture.
TEST(KilledWrite, ChronoPhotoSave) {
    Scenario s;
    s.name = QStringLiteral("chrono-photo-save");
    s.prepare = [] {
        startApp();
        chronoPhotoKillSave(qRgb(200, 0, 0), QStringLiteral("older.png"));
    };
    s.write = [] {
        startApp();
        chronoPhotoKillSave(qRgb(0, 0, 200), QStringLiteral("newer.png"));
        reportStep(QStringLiteral("saved"));
    };
    s.verify = [](const Outcome& o) {
        startApp();
        QFile f(chronoPhotoKillTarget());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const bool older = bytes == chronoPhotoKillBytes(qRgb(200, 0, 0));
        const bool newer = bytes == chronoPhotoKillBytes(qRgb(0, 0, 200));
        EXPECT_TRUE(older || newer) << bytes.size();
        if (o.completed) {
            EXPECT_TRUE(newer);
        }
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
