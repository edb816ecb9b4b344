// Copying and saving an event's 6000 x 4000 JPEG photo, against QImageReader decoding the same file
// and, for saving, decoding it and copying the file with cp.
#include "bench_support.h"

#include "support/fake_file_dialogs.h"
#include "ui/chronology/chrono_photos.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

// The directory sits behind a pointer so that it is made in preparePhoto and not on first access.
// The function static below owns it, so the photo and whatever the runs leave beside it go when
// the program exits.
struct PhotoBenchData {
    std::unique_ptr<QTemporaryDir> dir;
    QString photo;
};

PhotoBenchData& photoData() {
    static PhotoBenchData d;
    return d;
}

// A picture with the detail of a photograph (gradients under noise), so that it compresses as one.
void preparePhoto() {
    PhotoBenchData& d = photoData();
    d.dir = std::make_unique<QTemporaryDir>();
    d.photo = d.dir->filePath(QStringLiteral("event_photo.jpg"));
    QImage image(6000, 4000, QImage::Format_RGB32);
    // A fixed seed gives the same pixels, and so the same work to decode, on every run.
    QRandomGenerator rng(108);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int noise = int(rng.bounded(24));
            // One noise value shifts all three channels, and the mask wraps what passes 255: at x
            // = 5999 the red gradient is 254, and noise 23 makes 277, stored as 21. Blue stays
            // within 128 to 151 and does not wrap.
            line[x] = qRgb((x * 255 / 6000 + noise) & 255, (y * 255 / 4000 + noise) & 255, (128 + noise) & 255);
        }
    }
    if (!image.save(d.photo, "JPEG", 88)) qFatal("the photo was not written");
    std::printf("photo %s: %lld bytes\n", qPrintable(d.photo), QFileInfo(d.photo).size());
}

// Runs the event loop until `done`, woken by each event rather than by a polling step.
template <class Done> bool photoRunUntil(Done done) {
    // Waiting for events blocks while none come, so without this timer a quiet loop would not get
    // back to the limit check. It repeats, so a tick slightly ahead of the deadline is followed by
    // another.
    QTimer guard;
    guard.start(30000);
    const QDeadlineTimer limit(30000);
    // The condition is tested before the limit, so a result that arrives with the last wake still
    // counts.
    while (!done()) {
        if (limit.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void BM_ChronoPhotoDecodeFloor(benchmark::State& state) {
    for (auto _ : state) {
        QImageReader reader(photoData().photo);
        const QImage image = reader.read();
        if (image.isNull()) state.SkipWithError("no picture");
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ChronoPhotoDecodeFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChronoPhotoDecodeAndCpFloor(benchmark::State& state) {
    const QString target = photoData().dir->filePath(QStringLiteral("cp_copy.jpg"));
    for (auto _ : state) {
        QImageReader reader(photoData().photo);
        const QImage image = reader.read();
        benchmark::DoNotOptimize(image.constBits());
        // The call blocks until cp exits and returns a negative number if it cannot start or
        // crashes, so the test against zero covers those cases too. Starting the process is part
        // of the measured time.
        if (QProcess::execute(QStringLiteral("cp"), {photoData().photo, target}) != 0) state.SkipWithError("cp failed");
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ChronoPhotoDecodeAndCpFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChronoPhotoCopy(benchmark::State& state) {
    QWidget context;
    QClipboard* board = QGuiApplication::clipboard();
    for (auto _ : state) {
        state.PauseTiming();
        // Emptied before the handler is connected, so the previous round's picture cannot pass for
        // this one's; the null check in the handler ignores a late signal from the clearing
        // itself.
        board->clear();
        bool copied = false;
        const QMetaObject::Connection seen = QObject::connect(board, &QClipboard::dataChanged, [&] { copied = !board->image().isNull(); });
        state.ResumeTiming();
        ChronoPhotos::_copyPhoto(&context, photoData().photo);
        if (!photoRunUntil([&] { return copied; })) state.SkipWithError("nothing was copied");
        // The handler holds a reference to this round's flag, so it must be gone before the flag
        // leaves scope.
        QObject::disconnect(seen);
    }
    bench::setTarget(state, "BM_ChronoPhotoDecodeFloor", 1.5);
}
BENCHMARK(BM_ChronoPhotoCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChronoPhotoSave(benchmark::State& state) {
    QWidget context;
    test::FakeFileDialogs& dialogs = test::FakeFileDialogs::install();
    const QString target = photoData().dir->filePath(QStringLiteral("saved.jpg"));
    dialogs.saveAnswer = target;
    const qint64 size = QFileInfo(photoData().photo).size();
    for (auto _ : state) {
        ChronoPhotos::_savePhoto(&context, photoData().photo);
        // A missing file has size 0 and a partly written one falls short, so the wait ends only at
        // the photo's full size. A new QFileInfo each time avoids a cached size.
        if (!photoRunUntil([&] { return QFileInfo(target).size() == size; })) state.SkipWithError("nothing was saved");
        state.PauseTiming();
        // A file left here would satisfy the next round's wait at once, before anything was saved.
        QFile::remove(target);
        state.ResumeTiming();
    }
    bench::setTarget(state, "BM_ChronoPhotoDecodeAndCpFloor", 1.5);
}
BENCHMARK(BM_ChronoPhotoSave)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    const int code = bench::runBenchmarks(argc, argv, preparePhoto);
    return code;
}
