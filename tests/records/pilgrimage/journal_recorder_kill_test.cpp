#include "records/pilgrimage/pulse_daemon.h"
#include "support/kill_harness.h"
#include "platform/plugin_registry.h"
#include "plugins/libav_audio_recorder_plugin.h"
#include "support/await_task.h"
#include "ui/pilgrimage/journal_recorder.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

QString pilRecDir() {
    return home() + QStringLiteral("/pilgrimage");
}

// The host's recorder on a sound server of the run's own whose source is a tone.
void pilRecUseTone(std::optional<PrivatePulseDaemon>& pulse) {
    pulse.emplace();
    ASSERT_TRUE(pulse->running()) << pulse->log().toStdString();
    if (!PluginRegistry::instance().find(PluginId::AudioRecorder))
        PluginRegistry::instance().registerPlugin(new host::LibavAudioRecorderPlugin());
}

// ffprobe reads the whole file: its index is there, as a cut recording's is not.
bool pilRecWhole(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
    p.waitForFinished(30000);
    return p.exitCode() == 0 && p.readAllStandardOutput().trimmed().toDouble() > 0;
}

// A recording shows in the journal folder whole under its name, or not at all; what a killed run
// left in the hidden folder goes at the next start.
TEST(KilledWrite, PilgrimageRecording) {
    Scenario s;
    s.name = QStringLiteral("pilgrimage-recording");
    s.hookedKills = 3;
    s.randomKills = 4;
    s.prepare = [] {
        startApp();
        ASSERT_TRUE(QDir().mkpath(pilRecDir()));
    };
    s.write = [] {
        startApp();
        std::optional<PrivatePulseDaemon> pulse;
        ASSERT_NO_FATAL_FAILURE(pilRecUseTone(pulse));
        JournalRecorder rec;
        ASSERT_TRUE(awaitTask(rec.start(pilRecDir() + QStringLiteral("/au_k.m4a")), 20000));
        const QString part = rec.partPath();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(part).size() > 0; }, 20000));
        const std::optional<QString> done = awaitTask(rec.stop(), 30000);
        ASSERT_EQ(done, pilRecDir() + QStringLiteral("/au_k.m4a"));
        reportStep(QStringLiteral("recording"));
    };
    s.verify = [](const Outcome& o) {
        const QStringList files = QDir(pilRecDir()).entryList({QStringLiteral("au_*")}, QDir::Files);
        EXPECT_LE(files.size(), 1);
        for (const QString& f : files) EXPECT_TRUE(pilRecWhole(pilRecDir() + QLatin1Char('/') + f)) << f.toStdString();
        if (o.reported(QStringLiteral("recording"))) { EXPECT_EQ(files, QStringList{QStringLiteral("au_k.m4a")}); }
        // The next recording clears what was left half-made, then drops its own.
        std::optional<PrivatePulseDaemon> pulse;
        ASSERT_NO_FATAL_FAILURE(pilRecUseTone(pulse));
        JournalRecorder next;
        ASSERT_TRUE(awaitTask(next.start(pilRecDir() + QStringLiteral("/au_n.m4a")), 20000));
        next.drop();
        EXPECT_TRUE(QDir(JournalRecorder::partFolder(pilRecDir())).entryList(QDir::Files | QDir::Hidden).isEmpty());
        EXPECT_FALSE(QFile::exists(pilRecDir() + QStringLiteral("/au_n.m4a")));
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
