// A 1080p clip played through mpv's render API as the preview draws it: every frame mpv offers is
// rendered into the surface's size. What counts is how many frames mpv had to drop.
#include "bench_support.h"
#include "services/media/mpv_player.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <clocale>

namespace zelvora {
namespace {

constexpr int kClipSeconds = 10;
constexpr int kClipFps = 30;

struct MediaBenchFiles {
    QTemporaryDir dir;
    QString clip;
};

MediaBenchFiles& mediaBenchFiles() {
    static MediaBenchFiles f;
    return f;
}

void mediaBenchPrepare() {
    // mpv refuses to start under another numeric locale; the application sets it at start-up too.
    std::setlocale(LC_NUMERIC, "C");
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) return;
    const QString clip = mediaBenchFiles().dir.filePath(QStringLiteral("clip 1080p.mp4"));
    QProcess p;
    p.start(ffmpeg, {QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                     QStringLiteral("-i"), QStringLiteral("testsrc2=size=1920x1080:rate=%1:duration=%2").arg(kClipFps).arg(kClipSeconds),
                     QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), clip});
    if (p.waitForFinished(300000) && p.exitCode() == 0 && QFile::exists(clip)) mediaBenchFiles().clip = clip;
}

// Arguments: the surface's width and height.
void BM_Media1080pClipOnTheRenderApi(benchmark::State& state) {
    const QString clip = mediaBenchFiles().clip;
    if (clip.isEmpty()) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    const QSize surface(int(state.range(0)), int(state.range(1)));
    qint64 frames = 0, dropped = 0, decoderDropped = 0;
    for (auto _ : state) {
        MpvPlayer player(MpvPlayer::Options{QStringLiteral("null")}, nullptr);
        if (!player.isValid()) {
            state.SkipWithError("libmpv is not available");
            return;
        }
        // The renderer must exist before the first frame, as the surface's does.
        player.renderSoftware(QSize(16, 16));
        qint64 rendered = 0;
        QObject::connect(&player, &MpvPlayer::frameReady, &player, [&] {
            const QImage frame = player.renderSoftware(surface);
            if (!frame.isNull()) ++rendered;
            benchmark::DoNotOptimize(frame.constBits());
        });
        QEventLoop loop;
        bool ended = false, failed = false;
        QObject::connect(&player, &MpvPlayer::endReached, &loop, [&] {
            ended = true;
            loop.quit();
        });
        QObject::connect(&player, &MpvPlayer::loadFailed, &loop, [&] {
            failed = true;
            loop.quit();
        });
        QObject::connect(&player, &MpvPlayer::fileLoaded, &player, [&] { player.setPaused(false); });
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start((kClipSeconds + 50) * 1000);
        player.open(clip);
        // The drop counters are gone once the file has ended: read them on every frame.
        qint64 lastDrops = -1, lastDecoderDrops = -1;
        QObject::connect(&player, &MpvPlayer::frameReady, &player, [&] {
            lastDrops = std::max(lastDrops, player.propertyInt("frame-drop-count", -1));
            lastDecoderDrops = std::max(lastDecoderDrops, player.propertyInt("decoder-frame-drop-count", -1));
        });
        loop.exec();
        if (failed || !ended) {
            state.SkipWithError(failed ? "mpv could not play the clip" : "the clip did not end in time");
            return;
        }
        if (lastDrops < 0 || lastDecoderDrops < 0) {
            state.SkipWithError("mpv reported no drop counts");
            return;
        }
        frames += rendered;
        dropped += lastDrops;
        decoderDropped += lastDecoderDrops;
    }
    const double total = double(kClipSeconds * kClipFps) * double(state.iterations());
    state.counters["frames_in_clip"] = total;
    state.counters["frames_rendered"] = double(frames);
    state.counters["frame_drop_count"] = double(dropped);
    state.counters["decoder_drop_count"] = double(decoderDropped);
    state.counters["dropped_percent"] = 100.0 * double(dropped + decoderDropped) / total;
    state.SetLabel("aim: dropped_percent under 1");
}
// One play a run: a play of ten seconds already counts its drops over the clip's 300 frames, and
// three plays in a row gave the same counts at both sizes, their times within 1 % of each other.
BENCHMARK(BM_Media1080pClipOnTheRenderApi)
    ->Args({960, 540})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(1);

} // namespace
} // namespace zelvora

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, [] { zelvora::mediaBenchPrepare(); });
}
