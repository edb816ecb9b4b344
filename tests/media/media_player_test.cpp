/*
 * Runs mpv through MpvPlayer and through the MediaPreview widget around it, on sound, video and
 * broken files made on the spot. Commands take effect later, on the event loop, so the tests give
 * a command and then wait up to 15 seconds for the state to follow. Besides playing, seeking,
 * volume and keys, they check that a playlist posing as a video makes the player open no other
 * file and no connection. MediaOpenWatch provides the evidence for the file half of that check.
 */
#include "services/media/mpv_player.h"
#include "ui/preview/media_surface.h"

#include "media_wav.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace zelvora;

namespace {

// The "null" output throws the sound away but keeps playback timed, so the tests run without a
// sound device.
MpvPlayer::Options mediaTestOptions() { return MpvPlayer::Options{QStringLiteral("null")}; }

// Has ffmpeg draw its own test pattern at 30 frames a second, so no video has to be kept with the
// tests; 3 seconds make 90 frames. False means there is no usable clip, and the caller then skips
// its test.
bool makeMediaClip(const QString& path, const QString& size, int seconds) {
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) return false;
    QProcess p;
    // The arguments go as a list, with no shell between, so the path needs no quoting. The -y
    // option overwrites an existing file; without it ffmpeg could stop to ask.
    p.start(ffmpeg, {QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                     QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc2=size=%1:rate=30:duration=%2").arg(size).arg(seconds),
                     QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path});
    // The order matters: the exit code means something only after the process has finished. After
    // a timeout the QProcess destructor kills what is still running.
    return p.waitForFinished(120000) && p.exitCode() == 0 && QFile::exists(path);
}

void writeMediaText(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Names every file opened inside a folder since it was made.
class MediaOpenWatch {
  public:
    // The kernel queues the events from here on, so no thread has to watch. Non-blocking mode lets
    // opened() stop at an empty queue instead of hanging. A watch covers the folder's direct
    // entries, not those of its subfolders.
    explicit MediaOpenWatch(const QString& dir) {
        _fd = inotify_init1(IN_NONBLOCK);
        if (_fd >= 0) inotify_add_watch(_fd, QFile::encodeName(dir).constData(), IN_OPEN);
    }
    ~MediaOpenWatch() {
        if (_fd >= 0) close(_fd);
    }
    // Empties the queue, so a second call names just what was opened since the first.
    QStringList opened() {
        QStringList names;
        // Aligned because the bytes are read in place as inotify_event. The buffer has to hold at
        // least one whole event, or read fails; the largest takes 16 + 255 + 1 = 272 bytes, so
        // many fit.
        alignas(inotify_event) char buf[8192];
        for (;;) {
            const ssize_t n = read(_fd, buf, sizeof buf);
            // An empty queue gives -1 in non-blocking mode, which is the normal way out of the
            // loop.
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                // The length is 0 when the event is about the watched folder itself, and then
                // there is no name to read.
                if (e->len) names << QString::fromUtf8(e->name);
                // Events vary in size: len counts the name with its padding, so the next one
                // starts after the header plus len.
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        return names;
    }
    // A watch that couldn't be made would also report an empty list, which looks just like
    // "nothing was opened". A test has to ask this first.
    bool valid() const { return _fd >= 0; }

  private:
    int _fd = -1;
};

} // namespace

// The values are read back from the running player through mpv's "options/" properties, so the
// test sees what is in force and not just what was requested.
TEST(MediaPlayer, RunsLockedDown) {
    MpvPlayer player(mediaTestOptions(), nullptr);
    ASSERT_TRUE(player.isValid());
    const std::pair<const char*, const char*> cases[] = {
        {"config", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"osc", "no"},
        {"access-references", "no"},
        {"load-unsafe-playlists", "no"},
    };
    for (const auto& [name, value] : cases)
        EXPECT_EQ(player.propertyText((QByteArray("options/") + name).constData()), QLatin1String(value)) << name;
}

// Follows one file from opening to its end: it loads paused, a seek leaves it paused, and after
// playing to the end it pauses there without counting as failed.
TEST(MediaPlayer, PlaysPausesSeeksAndEnds) {
    QTemporaryDir dir;
    // Comma, quotes, spaces, a dash and non-Latin letters are in the name to show that open()
    // passes a path on unchanged.
    const QString wav = dir.filePath(QStringLiteral("tone, 'quoted' -dash 소리.wav"));
    test::writeMediaWav(wav, 1.5);
    MpvPlayer player(mediaTestOptions(), nullptr);
    // The spy is set up before open(), so the signal can't slip by before anyone listens.
    QSignalSpy loaded(&player, &MpvPlayer::fileLoaded);
    player.open(wav);
    ASSERT_TRUE(loaded.wait(15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.durationMs() > 0; }, 15000));
    EXPECT_NEAR(double(player.durationMs()), 1500.0, 50.0);
    EXPECT_FALSE(player.playing()) << "opens without playing";

    player.seek(1000);
    // Ten milliseconds of slack, since a seek needn't land on the exact millisecond.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.positionMs() >= 990; }, 15000));
    EXPECT_FALSE(player.playing());

    // After the seek to 1000 about half a second of sound is left, so the end comes soon after
    // play.
    QSignalSpy ended(&player, &MpvPlayer::endReached);
    player.playOrPause();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.playing(); }, 15000));
    ASSERT_TRUE(ended.wait(15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player.playing(); }, 15000)) << "the end pauses on the last frame";
    // The position stays near the end of the 1500 ms; a player that rewound or unloaded the file
    // would be back at 0.
    EXPECT_GE(player.positionMs(), 1400);
    EXPECT_FALSE(player.failed());
}

TEST(MediaPlayer, FileThatDoesNotPlayShowsMessageAndZeroTime) {
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("broken.mp4"));
    // The same byte 4096 times has no container structure in it, so the .mp4 name is all that
    // suggests a video.
    writeMediaText(bad, QByteArray(4096, '\x13'));
    MediaPreview view(bad, mediaTestOptions(), MediaSurface::Renderer::software);
    view.resize(480, 320);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.player()->failed(); }, 15000));
    EXPECT_FALSE(view.failureText().isEmpty());
    EXPECT_TRUE(view.findChild<QLabel*>(QStringLiteral("mediaFailure"))->isVisible());
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("mediaTime"))->text(), QStringLiteral("00:00 / 00:00"));
    // With no duration the slider still has a range of at least one step.
    EXPECT_EQ(view.findChild<QSlider*>(QStringLiteral("mediaPosition"))->maximum(), 1);
    // Both controls are used on a file that never loaded: they have to do nothing harmful, and the
    // duration has to stay 0.
    view.seekBy(10);
    view.togglePlay();
    EXPECT_EQ(view.duration(), 0);
}

// A ".mp4" that is really a playlist or an edit list naming another file and an address.
TEST(MediaPlayer, DisguisedListsPullInNothing) {
    QTemporaryDir dir;
    // The target lies in a subfolder because the watch reports any file opened in its folder. Next
    // to the target, the disguised file itself would be reported too.
    QDir(dir.path()).mkdir(QStringLiteral("other"));
    const QString other = dir.filePath(QStringLiteral("other/target.wav"));
    test::writeMediaWav(other, 1.0);
    // A listener that accepts nothing by hand: a connection made by the player would stay pending,
    // where the check at the end of the loop finds it. The system picks a free port.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QByteArray url = "http://127.0.0.1:" + QByteArray::number(server.serverPort()) + "/a.wav";
    const QByteArray target = QFile::encodeName(other);
    // Each text names the same two targets, the local file and the address, in a different list
    // format. "plain" has no header at all, just one entry per line.
    const std::pair<const char*, QByteArray> cases[] = {
        {"m3u", "#EXTM3U\n#EXTINF:1,x\n" + target + "\n" + url + "\n"},
        {"plain", target + "\n" + url + "\n"},
        {"pls", "[playlist]\nFile1=" + target + "\nFile2=" + url + "\nNumberOfEntries=2\n"},
        {"edl", "# mpv EDL v0\n" + target + ",0,1\n" + url + ",0,1\n"},
        {"hls", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" + target + "\n#EXTINF:1.0,\n" + url +
                    "\n#EXT-X-ENDLIST\n"},
    };
    for (const auto& [name, text] : cases) {
        const QString disguised = dir.filePath(QStringLiteral("%1.mp4").arg(QLatin1String(name)));
        writeMediaText(disguised, text);
        // Made after the target was written and anew for each case, so neither that write nor an
        // earlier case can show up in it.
        MediaOpenWatch watch(dir.filePath(QStringLiteral("other")));
        ASSERT_TRUE(watch.valid());
        MpvPlayer player(mediaTestOptions(), nullptr);
        player.open(disguised);
        // mpv goes idle only once nothing is left to try, other entries included.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return player.failed() && player.propertyText("idle-active") == QLatin1String("yes"); }, 15000))
            << name;
        EXPECT_EQ(player.durationMs(), 0) << name;
        // One entry may remain, the disguised file itself; two or more would mean that the list
        // inside it was unpacked.
        EXPECT_LE(player.propertyInt("playlist-count", 0), 1) << name;
        EXPECT_EQ(watch.opened(), QStringList()) << name;
        EXPECT_FALSE(server.hasPendingConnections()) << name;
    }
}

TEST(MediaPreview, FormatsDurations) {
    // Parts of a second are cut off, not rounded: 59999 gives 00:59. Hours appear from 3600000 on,
    // without a leading zero, so 3725000 reads 1:02:05. A negative time counts as 0.
    const std::pair<qint64, const char*> cases[] = {
        {0, "00:00"}, {65'000, "01:05"}, {59'999, "00:59"}, {3'599'000, "59:59"}, {3'600'000, "1:00:00"},
        {3'725'000, "1:02:05"}, {-5, "00:00"},
    };
    for (const auto& [ms, text] : cases) EXPECT_EQ(MediaPreview::formatDuration(ms), QLatin1String(text)) << ms;
    EXPECT_EQ(MediaPreview::rateText(0.75), QStringLiteral("0.75x"));
    EXPECT_EQ(MediaPreview::rateText(1.0), QStringLiteral("1.0x"));
    EXPECT_EQ(MediaPreview::rateText(2.0), QStringLiteral("2.0x"));
}

class MediaPreviewPlaying : public ::testing::Test {
  protected:
    void SetUp() override {
        wav = dir.filePath(QStringLiteral("five.wav"));
        // Thirty seconds, so a jump of ten fits on either side of the positions used below and
        // both ends can still be reached.
        test::writeMediaWav(wav, 30.0);
        view = std::make_unique<MediaPreview>(wav, mediaTestOptions(), MediaSurface::Renderer::software);
        view->resize(520, 340);
        view->show();
        // The tests start with a known duration; if it doesn't come, the failed assertion in SetUp
        // keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->duration() > 0; }, 15000));
    }
    // Meant for a paused player: while playing, the position could move out of the 20 ms window
    // before it is read.
    void seekTo(qint64 ms) {
        view->player()->seek(ms);
        ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(view->position() - ms) < 20; }, 15000)) << ms;
    }
    QToolButton* button(const char* name) { return view->findChild<QToolButton*>(QLatin1String(name)); }
    QTemporaryDir dir;
    QString wav;
    std::unique_ptr<MediaPreview> view;
};

// From 5000, ten seconds back would be -5000 and has to give 0. From two seconds before the end,
// ten forward would overshoot by eight and has to stop at the end, give or take 40 ms.
TEST_F(MediaPreviewPlaying, SeekByClampsAtBothEnds) {
    seekTo(5000);
    view->seekBy(-10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->position() == 0; }, 15000));
    seekTo(view->duration() - 2000);
    view->seekBy(10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->position() >= view->duration() - 40; }, 15000));
}

TEST_F(MediaPreviewPlaying, MuteRestoresLastVolumeAndIconFollows) {
    view->setVolume(35);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->volume() == 35; }, 15000));
    view->toggleMute();
    // A muted view reports volume 0, yet the 35 has to be remembered somewhere for the second
    // toggle.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->volume() == 0; }, 15000));
    EXPECT_EQ(button("mediaMute")->property("iconName").toString(), QStringLiteral("volume_off"));
    view->toggleMute();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->volume() == 35; }, 15000));

    // The icon changes between 49 and 50, and 1 still counts as audible; volume_off was seen above
    // at 0.
    const std::pair<int, const char*> icons[] = {{49, "volume_down"}, {50, "volume_up"}, {1, "volume_down"}};
    for (const auto& [v, icon] : icons) {
        view->setVolume(v);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->volume() == v; }, 15000));
        EXPECT_EQ(button("mediaMute")->property("iconName").toString(), QLatin1String(icon)) << v;
    }
}

// No other volume was set before the slider went to 0, so the last audible one is the initial 100.
// Unmuting must not bring back the 0.
TEST_F(MediaPreviewPlaying, UnmuteAfterSliderToZeroRestoresLastAudible) {
    auto* slider = view->findChild<QSlider*>(QStringLiteral("mediaVolume"));
    slider->setValue(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->volume() == 0; }, 15000));
    view->toggleMute();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->volume() == 100; }, 15000));
}

TEST_F(MediaPreviewPlaying, SpeedMenuSetsRateAndMovesCheck) {
    auto* menu = button("mediaSpeed")->menu();
    ASSERT_EQ(menu->actions().size(), 7);
    // The fourth entry is 1.25. That number is exact in binary, so comparing with == is sound here
    // and below.
    menu->actions().at(3)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->rate() == 1.25; }, 15000));
    EXPECT_EQ(button("mediaSpeed")->text(), QStringLiteral("1.25x"));
    for (QAction* a : button("mediaSpeed")->menu()->actions())
        EXPECT_EQ(a->isChecked(), a->data().toDouble() == 1.25) << a->text().toStdString();
}

// The first press seeks from 5000 to 15000. If the five repeats counted too, the position would
// run to the end at 30000, and the check for 15000 would fail.
TEST_F(MediaPreviewPlaying, KeysOnKeyDownOnlyAndAHeldKeySeeksOnce) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }, 15000));
    seekTo(5000);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &press);
    for (int i = 0; i < 5; ++i) {
        // The last argument marks the event as an auto-repeat, which is what a held key sends. It
        // has to stay unaccepted, so that it passes on like a key the view doesn't use.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(view.get(), &repeat);
        EXPECT_FALSE(repeat.isAccepted());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(view->position() - 15000) < 20; }, 15000));

    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &left);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(view->position() - 5000) < 20; }, 15000));
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->playing(); }, 15000));
    EXPECT_EQ(button("mediaPlayPause")->property("iconName").toString(), QStringLiteral("pause"));
    // A key without a function is left unaccepted, so a parent widget can still use it.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &other);
    EXPECT_FALSE(other.isAccepted());
}

TEST(MediaPreview, VideoFrameRendersAndShot) {
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    if (!makeMediaClip(clip, QStringLiteral("320x240"), 3)) GTEST_SKIP() << "ffmpeg is missing";
    MediaPreview view(clip, mediaTestOptions(), MediaSurface::Renderer::software);
    view.resize(560, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.duration() > 0; }, 15000));
    // Paused at one second, so a busy machine cannot play past it before the label is read.
    view.player()->setPaused(true);
    view.player()->seek(1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.position() >= 990; }, 15000));
    // The position can reach its target before the picture is drawn, so the frame is waited for
    // separately. The centre pixel has to exceed 60 of a possible 765, which a black frame
    // doesn't.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage f = view.surface()->lastFrame();
            if (f.isNull()) return false;
            // testsrc2 is colourful: a frame drawn is far from all black.
            const QColor c = f.pixelColor(f.width() / 2, f.height() / 2);
            return c.red() + c.green() + c.blue() > 60;
        },
        15000));
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("mediaTime"))->text(), QStringLiteral("00:01 / 00:03"));
    QDir().mkpath(zelvora::test::screenshotFolder());
    EXPECT_TRUE(view.grab().save(zelvora::test::screenshotFolder() + QStringLiteral("/media_view.png")));
}
