/*
 * Runs the audio recorder plugin against a private PulseAudio server and judges the file it leaves
 * behind with ffprobe, which must be on the path. A test starts the daemon first, then makes the
 * recorder, waits for each returned future through arpWait and finally reads codec, length and bit
 * rate back from disk. The recordings go to the fixture's temporary directory. Its teardown unsets
 * PULSE_SERVER, so the server address of one case doesn't reach the next.
 */
#include "records/pilgrimage/pulse_daemon.h"
#include "plugins/libav_audio_recorder_plugin.h"
#include "support/await_task.h"

#include <QCoro/QCoroFuture>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Keeps the event loop turning instead of blocking, so work that the future needs on this thread
// can still run. False covers three outcomes: not finished within 30 seconds, finished without a
// result, and a result of false. The count is checked first because result() needs a result to
// hand out.
bool arpWait(QFuture<bool> f) {
    if (!QTest::qWaitFor([&] { return f.isFinished(); }, 30000)) return false;
    return f.resultCount() > 0 && f.result();
}

struct ArpProbe {
    QString codec, profile;
    int rate = 0, channels = 0;
    double duration = 0, bitRate = 0;
};

// Returns a default ArpProbe, with an empty codec and zeros, when ffprobe reports an error or the
// file doesn't hold exactly one stream, so the codec check of a caller fails too. ffprobe prints
// sample_rate, bit_rate and duration as JSON strings, hence toString() before the conversion,
// while channels is a number.
ArpProbe arpProbe(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-print_format", "json", "-show_streams", "-show_format", path});
    p.waitForFinished(30000);
    ArpProbe r;
    if (p.exitCode() != 0) return r;
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    const QJsonArray streams = o.value("streams").toArray();
    if (streams.size() != 1) return r;
    const QJsonObject a = streams.first().toObject();
    r.codec = a.value("codec_name").toString();
    r.profile = a.value("profile").toString();
    r.rate = a.value("sample_rate").toString().toInt();
    r.channels = a.value("channels").toInt();
    r.duration = o.value("format").toObject().value("duration").toString().toDouble();
    r.bitRate = a.value("bit_rate").toString().toDouble();
    return r;
}

class AudioRecorderPluginTest : public ::testing::Test {
  protected:
    void TearDown() override { qunsetenv("PULSE_SERVER"); }
    QString file(const QString& name = QStringLiteral("r.m4a")) const { return dir.filePath(name); }
    // Lets the recording run for `ms` and returns the time that passed.
    double recordFor(int ms) {
        // The wait may overrun `ms` on a busy machine, so callers compare the file with the
        // measured seconds returned here and not with the time they asked for.
        QElapsedTimer t;
        t.start();
        (void)QTest::qWaitFor([&] { return t.elapsed() >= ms; }, ms + 60000);
        return t.elapsed() / 1000.0;
    }
    QTemporaryDir dir;
};

TEST_F(AudioRecorderPluginTest, RecordsTheDefaultSourceAsAacLcStereoAt44100) {
    PrivatePulseDaemon pulse;
    ASSERT_TRUE(pulse.running()) << pulse.log().toStdString();
    host::LibavAudioRecorderPlugin rec;
    EXPECT_TRUE(arpWait(rec.hasPermission()));
    ASSERT_TRUE(arpWait(rec.start(file())));
    EXPECT_TRUE(rec.isRecording());
    // The refusal has to come before the target is opened: the next line would otherwise find
    // second.m4a on disk.
    EXPECT_FALSE(arpWait(rec.start(file(QStringLiteral("second.m4a"))))) << "one recording at a time";
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("second.m4a"))));
    const double length = recordFor(2000);
    ASSERT_TRUE(arpWait(rec.stop()));
    EXPECT_FALSE(rec.isRecording());
    const ArpProbe p = arpProbe(file());
    EXPECT_EQ(p.codec, QStringLiteral("aac"));
    EXPECT_EQ(p.profile, QStringLiteral("LC"));
    EXPECT_EQ(p.rate, 44100);
    EXPECT_EQ(p.channels, 2);
    // The tone source hands over about two seconds at a time, each block ahead of the clock, and
    // the stop takes the block under way: the file holds at least the time that passed, and at
    // most two blocks more.
    EXPECT_GT(p.duration, length - 0.3) << "the recorded length";
    // With 2.0 s measured, the file may last from 1.7 to 6.2 s: two blocks of about two seconds
    // each, and a little slack.
    EXPECT_LT(p.duration, length + 4.2) << "the recorded length";
    // AAC spends a varying number of bits, so an average from 104000 to 152000 passes.
    EXPECT_NEAR(p.bitRate, 128000.0, 24000.0);
}

TEST_F(AudioRecorderPluginTest, WithoutACaptureSourceNothingOpensAndNoFileIsLeft) {
    const struct {
        const char* what;
        bool server;
    } cases[] = {{"no sound server", false}, {"a server without a source", true}};
    for (const auto& c : cases) {
        // Declared before the recorder and therefore destroyed after it, so the server outlives
        // its client.
        std::optional<PrivatePulseDaemon> pulse;
        if (c.server) {
            pulse.emplace(false);
            ASSERT_TRUE(pulse->running()) << pulse->log().toStdString();
        } else {
            // Names a socket in a directory that nobody creates, so the connection fails instead
            // of reaching a sound server that happens to run on the machine.
            qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(dir.filePath(QStringLiteral("none/native"))));
        }
        host::LibavAudioRecorderPlugin rec;
        EXPECT_FALSE(arpWait(rec.hasPermission())) << c.what;
        EXPECT_FALSE(arpWait(rec.start(file()))) << c.what;
        EXPECT_FALSE(rec.isRecording()) << c.what;
        EXPECT_FALSE(arpWait(rec.stop())) << c.what;
        EXPECT_FALSE(QFileInfo::exists(file())) << c.what;
    }
}

TEST_F(AudioRecorderPluginTest, CancelDeletesTheFile) {
    PrivatePulseDaemon pulse;
    ASSERT_TRUE(pulse.running()) << pulse.log().toStdString();
    host::LibavAudioRecorderPlugin rec;
    ASSERT_TRUE(arpWait(rec.start(file())));
    // Waits until bytes are on disk. Without this, the check after cancel() could pass merely
    // because nothing had been written yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(file()).size() > 0; }, 20000));
    rec.cancel();
    EXPECT_FALSE(rec.isRecording());
    EXPECT_FALSE(QFileInfo::exists(file()));
    // The recorder is free again.
    ASSERT_TRUE(arpWait(rec.start(file(QStringLiteral("next.m4a")))));
    recordFor(300);
    EXPECT_TRUE(arpWait(rec.stop()));
    EXPECT_EQ(arpProbe(file(QStringLiteral("next.m4a"))).codec, QStringLiteral("aac"));
}

TEST_F(AudioRecorderPluginTest, AServerThatGoesAwayLeavesTheSoundSoFarWhole) {
    PrivatePulseDaemon pulse;
    ASSERT_TRUE(pulse.running()) << pulse.log().toStdString();
    host::LibavAudioRecorderPlugin rec;
    ASSERT_TRUE(arpWait(rec.start(file())));
    const double before = recordFor(1000);
    pulse.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rec.isRecording(); }, 30000)) << "the lost source ends the recording";
    // The recording has already ended by itself, yet stop() still reports success for it, unlike a
    // stop() after a start that failed.
    EXPECT_TRUE(arpWait(rec.stop()));
    const ArpProbe p = arpProbe(file());
    EXPECT_EQ(p.codec, QStringLiteral("aac"));
    EXPECT_GT(p.duration, before - 0.6);
}

} // namespace
} // namespace zelvora::test
