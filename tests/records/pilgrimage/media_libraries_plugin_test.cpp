/*
 * Checks what the desktop media plug-in returns from pick() when a fake stands in for its file
 * dialogs. The result holds one path per picked file, in the picked order: photos that are too
 * wide are replaced by scaled JPEG copies in a folder of the plug-in's own, and the rest keep
 * their paths. The cameras and a cancelled album must give an empty list.
 */
#include "plugins/desktop_media_libraries_plugin.h"
#include "support/fake_file_dialogs.h"
#include "support/temp_home.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTest>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

const QStringList kMlpPhotos{"jpg", "png", "heic"};
const QStringList kMlpVideos{"mp4", "mov"};

// Runs the event loop until the future ends. A timeout or a future without a result gives a marker
// string, so an unfinished pick cannot pass for an empty one.
QStringList mlpWait(QFuture<QStringList> f) {
    if (!QTest::qWaitFor([&] { return f.isFinished(); }, 30000) || f.resultCount() == 0) return {"<unfinished>"};
    return f.result();
}

struct MlpAlbum {
    MlpAlbum() {
        auto fake = std::make_unique<FakeFileDialogs>();
        dialogs = fake.get();
        plugin = std::make_unique<host::DesktopMediaLibrariesPlugin>(std::move(fake));
    }
    // Not owned: the plug-in holds the fake, so this pointer dangles once the plug-in is reset.
    FakeFileDialogs* dialogs;
    std::unique_ptr<host::DesktopMediaLibrariesPlugin> plugin;
};

TEST(MediaLibrariesPluginTest, TheAlbumScalesWidePhotosToJpegInAPrivateFolder) {
    TempHome home;
    const QString dir = home.path();
    QImage wide(3000, 1500, QImage::Format_RGB32);
    wide.fill(Qt::darkCyan);
    // The dots give the scaler something to work on; on a flat colour, a different way of scaling
    // could give the same bytes. The last one lies at x = 2996, y = 1498, still inside the 1500
    // rows.
    for (int x = 0; x < 3000; x += 7) wide.setPixel(x, x / 2, qRgb(255, x % 256, 0));
    ASSERT_TRUE(wide.save(dir + QStringLiteral("/wide.png")));
    ASSERT_TRUE(wide.save(dir + QStringLiteral("/LOUD.PNG"), "png"));
    // Exactly 2400 wide, the edge case that must come back untouched.
    QImage narrow(2400, 600, QImage::Format_RGB32);
    narrow.fill(Qt::red);
    ASSERT_TRUE(narrow.save(dir + QStringLiteral("/narrow.png")));
    QFile broken(dir + QStringLiteral("/broken.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not an image");
    broken.close();
    QFile video(dir + QStringLiteral("/clip.mp4"));
    ASSERT_TRUE(video.open(QIODevice::WriteOnly));
    video.write(QByteArray(4000, 'v'));
    video.close();

    MlpAlbum album;
    const QStringList in{dir + "/wide.png", dir + "/narrow.png", dir + "/broken.jpg", dir + "/clip.mp4", dir + "/LOUD.PNG"};
    album.dialogs->openAnswer = in;
    const QStringList out = mlpWait(album.plugin->pick(MediaSource::album, kMlpPhotos, kMlpVideos));
    EXPECT_TRUE(album.dialogs->openMultiple);
    EXPECT_EQ(album.dialogs->openExtensions, kMlpPhotos + kMlpVideos);
    ASSERT_EQ(out.size(), in.size());
    for (int i : {1, 2, 3}) EXPECT_EQ(out[i], in[i]) << "as it is: " << in[i].toStdString();

    // The reader's scaled picture written at the house quality is what the album hands over.
    QImageReader reference(dir + QStringLiteral("/wide.png"));
    reference.setScaledSize(QSize(2400, 1200));
    QBuffer expected;
    expected.open(QIODevice::WriteOnly);
    QImageWriter writer(&expected, "jpeg");
    writer.setQuality(85);
    ASSERT_TRUE(writer.write(reference.read()));
    // Both sources hold the same pixels, so one reference serves both, and LOUD.PNG shows that an
    // upper-case suffix still counts as a photo.
    for (int i : {0, 4}) {
        const QFileInfo f(out[i]);
        EXPECT_EQ(f.absolutePath(), album.plugin->scaledFolder()) << i;
        EXPECT_NE(f.absolutePath(), dir);
        EXPECT_EQ(f.suffix(), QStringLiteral("jpg"));
        QImageReader r(out[i]);
        EXPECT_EQ(r.format(), QByteArray("jpeg"));
        EXPECT_EQ(r.size(), QSize(2400, 1200));
        QFile written(out[i]);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), expected.data()) << "JPEG at quality 85";
    }
    EXPECT_NE(out[0], out[4]);
    EXPECT_EQ(QFileInfo(album.plugin->scaledFolder()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0)
        << "only the user reads the scaled copies";
    // Copied out first, because the plug-in cannot be asked after the reset.
    const QString folder = album.plugin->scaledFolder();
    album.plugin.reset();
    EXPECT_FALSE(QFileInfo::exists(folder)) << "the copies go with the plug-in";
}

TEST(MediaLibrariesPluginTest, TheCamerasAndACancelledAlbumPickNothing) {
    const struct {
        MediaSource source;
        bool asksTheDialog;
    } cases[] = {{MediaSource::photoCamera, false}, {MediaSource::videoCamera, false}, {MediaSource::album, true}};
    for (const auto& c : cases) {
        // A new album for each case keeps openMultiple from carrying over, so it tells whether
        // this very pick reached the dialog.
        MlpAlbum album;
        // A camera never reaches the dialog, whatever it would answer; the album's user cancels.
        if (!c.asksTheDialog) album.dialogs->openAnswer = {QStringLiteral("/tmp/never.jpg")};
        EXPECT_TRUE(mlpWait(album.plugin->pick(c.source, kMlpPhotos, kMlpVideos)).isEmpty()) << int(c.source);
        EXPECT_EQ(album.dialogs->openMultiple, c.asksTheDialog) << int(c.source);
    }
}

} // namespace
} // namespace zelvora::test
