// The research board's source links and card pictures: matching 30 source lines with 40 links,
// cold and memoised; a fitted tile picture of a 24-MP JPEG against a bare QImageReader decoding
// the same file at the same two sizes on a worker, and the frame that then shows it; a quarter
// turn of a 12-MP JPEG against a bare read, transform and PNG write of the same file.
#include "bench_support.h"
#include "services/research/board/card_pictures.h"
#include "services/research/board/source_links.h"
#include "support/await_task.h"
#include "ui/research/board/cards/card_picture_view.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

// The folder is made on the first call and shared by the test pictures and the turned output. As a
// static it lasts until the program ends, when QTemporaryDir removes it with its contents, so no
// path under it may be kept for a later run.
QTemporaryDir& benchDir() {
    static QTemporaryDir dir;
    return dir;
}

// A photograph-like picture: smooth gradients with fine noise, so JPEG has real work.
QString makeJpeg(const char* name, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    // The fixed seed gives the same noise in each run, so the size of the file and the work of
    // decoding it don't drift between runs.
    QRandomGenerator rng(11);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // One n from 0 to 23 is added to all three channels, and the mask wraps what passes
            // 255: at x = 5999 of 6000 the red ramp is 254, and with n = 23 the sum 277 becomes
            // 21.
            const int n = int(rng.bounded(24));
            line[x] = qRgb((x * 255 / w + n) & 0xFF, (y * 255 / h + n) & 0xFF, ((x + y) * 255 / (w + h) + n) & 0xFF);
        }
    }
    const QString path = benchDir().filePath(QString::fromLatin1(name));
    img.save(path, "JPEG", 85);
    return path;
}

// The picture is encoded once, on the first call. prepare() makes that call, which keeps the
// encoding out of the timed loops.
const QString& jpeg24() {
    static const QString path = makeJpeg("p24.jpg", 6000, 4000);
    return path;
}

const QString& jpeg12() {
    static const QString path = makeJpeg("p12.jpg", 4000, 3000);
    return path;
}

struct LinkLists {
    QStringList sources;
    QStringList links;
};

// Sources as cards carry them: books with pages, journals with years, photo credits, Korean lines.
const LinkLists& linkLists() {
    static const LinkLists lists = [] {
        LinkLists l;
        const char* kinds[] = {"Dawn-breakers, page %1", "Journal of %1", "사진: 기록 보관소 %1", "Tablet to the Kings, vol %1",
                               "Memorials of the Faithful %1", "솔바르의 계시 %1쪽"};
        // Each of the six patterns gives five lines, and 1840 + i keeps them all different: i = 7
        // gives "Journal of 1847".
        for (int i = 0; i < 30; ++i) l.sources.append(QString::fromUtf8(kinds[i % 6]).arg(1840 + i));
        for (int i = 0; i < 40; ++i) {
            // The test for 5 comes first, so 0 and 35 become video links although 7 divides them
            // too. That makes 8 video links, 4 map links (7, 14, 21, 28) and 28 library links,
            // whose years overlap those of the sources.
            if (i % 5 == 0)
                l.links.append(QStringLiteral("https://www.youtube.com/watch?v=v%1&t=%2").arg(i).arg(i * 7));
            else if (i % 7 == 0)
                l.links.append(QStringLiteral("https://www.google.com/maps/place/%1").arg(i));
            else
                l.links.append(QStringLiteral("https://library.tavir-texts.org/fa/journal/%1/memorials-faithful").arg(1840 + i));
        }
        return l;
    }();
    return lists;
}

void BM_MatchSourceLinksCold(benchmark::State& state) {
    const LinkLists& l = linkLists();
    for (auto _ : state) {
        // Cleared inside the loop, or only the first pass would be cold. The clearing itself is
        // part of the measured time.
        _rsClearLinkMatchMemo();
        benchmark::DoNotOptimize(rsMatchSourceLinks(l.sources, l.links));
    }
    bench::setTimeTarget(state, 2, "30 sources, 40 links");
}
BENCHMARK(BM_MatchSourceLinksCold)->Unit(benchmark::kMicrosecond);

void BM_MatchSourceLinksMemoised(benchmark::State& state) {
    const LinkLists& l = linkLists();
    // One untimed call after the clearing fills the memo, so even the first timed pass asks for
    // texts already matched, whichever benchmark ran before.
    _rsClearLinkMatchMemo();
    (void)rsMatchSourceLinks(l.sources, l.links);
    for (auto _ : state) benchmark::DoNotOptimize(rsMatchSourceLinks(l.sources, l.links));
    bench::setTimeTarget(state, 0.005, "the same texts again");
}
BENCHMARK(BM_MatchSourceLinksMemoised)->Unit(benchmark::kMicrosecond);

QImage decodeAt(const QString& path, int width) {
    QImageReader reader(path);
    const QSize full = reader.size();
    // The scaled size has to be set before read(), which lets the JPEG decoder shrink while it
    // decodes. Multiplying before dividing keeps the integer ratio: 6000 by 4000 at width 640
    // gives 426, at width 12 gives 8. The lower bound of 1 keeps a very wide picture from getting
    // no height.
    reader.setScaledSize(QSize(width, std::max(1, full.height() * width / full.width())));
    return reader.read();
}

// Each size opens and decodes the file afresh, one after the other on the same worker.
std::pair<QImage, QImage> decodeBoth(const QString& path) {
    return {decodeAt(path, 12), decodeAt(path, 640)};
}

void BM_BareReaderTwoSizesFloor(benchmark::State& state) {
    const QString& path = jpeg24();
    for (auto _ : state) {
        QFuture<std::pair<QImage, QImage>> f = QtConcurrent::run(decodeBoth, path);
        f.waitForFinished();
        benchmark::DoNotOptimize(f.result());
    }
}
BENCHMARK(BM_BareReaderTwoSizesFloor)->Unit(benchmark::kMillisecond)->Iterations(5);

// Turns the event loop until both the background and the picture are shown, or 60 seconds have
// passed. The last done() tells the two endings apart; a picture that never reaches the shown
// state costs the full wait.
bool waitSettled(RsFitImage& box) {
    QElapsedTimer t;
    t.start();
    const auto done = [&] {
        return box.background()->state() == RsImageView::State::shown && box.picture()->state() == RsImageView::State::shown;
    };
    while (!done() && t.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

void BM_FitImage24MpAt192(benchmark::State& state) {
    const QString& path = jpeg24();
    for (auto _ : state) {
        // The box is built and destroyed within the pass, so both are timed along with the
        // decoding.
        RsFitImage box(path, 192, std::nullopt, {});
        if (!waitSettled(box)) state.SkipWithError("the picture did not decode");
    }
    // The floor is named by a string the compiler doesn't check, so renaming that benchmark means
    // changing it here too.
    bench::setTarget(state, "BM_BareReaderTwoSizesFloor", 1.3);
}
BENCHMARK(BM_FitImage24MpAt192)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FitImageFrame(benchmark::State& state) {
    RsFitImage box(jpeg24(), 192, 341.0, {});
    box.show();
    if (!waitSettled(box)) state.SkipWithError("the picture did not decode");
    // repaint() paints before it returns, whereas update() would only queue a paint and leave
    // nothing to time.
    for (auto _ : bench::frames(state)) box.repaint();
    bench::setTimeTarget(state, 16, "a decoded tile repainted");
}
BENCHMARK(BM_FitImageFrame)->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_BareQuarterTurnFloor(benchmark::State& state) {
    const QString& path = jpeg12();
    const QString out = benchDir().filePath(QStringLiteral("bare_turn.png"));
    for (auto _ : state) {
        QFuture<bool> f = QtConcurrent::run([path, out] {
            // A file that can't be read gives a null image, which stays null when turned and fails
            // to save, so the one bool covers reading, turning and writing.
            const QImage img(path);
            return img.transformed(QTransform().rotate(90)).save(out, "PNG");
        });
        f.waitForFinished();
        if (!f.result()) state.SkipWithError("the bare turn failed");
    }
}
// Seconds a turn, within a percent of each other: one turn a repetition.
BENCHMARK(BM_BareQuarterTurnFloor)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_QuarterTurn12Mp(benchmark::State& state) {
    const QString& path = jpeg12();
    for (auto _ : state) {
        const std::optional<QString> out = test::awaitTask(rsRotateImage(path, 1), 120000);
        if (!out) {
            state.SkipWithError("the turn failed");
            break;
        }
        // Removing the turned file is left out of the time. The failure branch above breaks before
        // the pause, so each pause has its resume.
        state.PauseTiming();
        QFile::remove(*out);
        state.ResumeTiming();
    }
    bench::setTarget(state, "BM_BareQuarterTurnFloor", 1.2);
}
BENCHMARK(BM_QuarterTurn12Mp)->Unit(benchmark::kMillisecond)->Iterations(1);

void prepare() {
    L10nService::instance().ensureLoaded();
    (void)jpeg24();
    (void)jpeg12();
}

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, prepare);
}
