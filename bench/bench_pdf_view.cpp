// The PDF page view's waits: a page drawn at 2 px/pt on a view's worker thread, and the safety scan
// of a large file, each beside the command-line tool doing the same.
#include "bench_support.h"
#include "pdf/pdf_fixture.h"
#include "services/pdf/pdf_document.h"
#include "services/pdf/pdf_safety_service.h"
#include "ui/pdf/pdf_page_view.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <optional>
#include <benchmark/benchmark.h>
#include <vector>

namespace zelvora {
namespace {

struct PdfBenchFiles {
    QTemporaryDir dir;
    QString textPdf, imagePdf, largePdf, longPdf;
};

PdfBenchFiles& pdfBenchFiles() {
    static PdfBenchFiles f;
    return f;
}

void pdfBenchWriteTextPage(const QString& path) {
    QPdfWriter w(path);
    w.setPageSize(QPageSize(QPageSize::A4));
    w.setResolution(72);
    QPainter p(&w);
    QFont font("Noto Serif");
    font.setPixelSize(10);
    p.setFont(font);
    for (int line = 0; line < 70; ++line)
        p.drawText(QPoint(40, 40 + line * 11), QStringLiteral("%1 In the beginning was the Word, and the Word was with God; 태초에 말씀이 계시니라").arg(line));
}

void pdfBenchWriteImagePage(const QString& path) {
    QImage img(1600, 2200, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) row[x] = qRgb((x / 7) & 0xff, (y / 5) & 0xff, int(rng.bounded(256)));
    }
    QPdfWriter w(path);
    w.setPageSize(QPageSize(QPageSize::A4));
    w.setResolution(72);
    QPainter p(&w);
    p.drawImage(QRectF(20, 20, 555, 800), img);
}

// About 200 MB of PDF-like bytes naming neither filter.
void pdfBenchWriteLarge(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return;
    QByteArray block;
    QRandomGenerator rng(11);
    while (block.size() < 1024 * 1024) {
        block += "12 0 obj << /Length 4096 /Filter /FlateDecode >> stream\n";
        QByteArray noise(4096, Qt::Uninitialized);
        for (char& c : noise) c = char(rng.bounded(256));
        block += noise + "\nendstream endobj\n";
    }
    f.write("%PDF-1.7\n");
    for (int i = 0; i < 200; ++i) f.write(block);
}

// 500 text pages, as a long book scanned to text would be.
void pdfBenchWriteLong(const QString& path) {
    QPdfWriter w(path);
    w.setPageSize(QPageSize(QPageSize::A4));
    w.setResolution(72);
    QPainter p(&w);
    QFont font("Noto Serif");
    font.setPixelSize(10);
    p.setFont(font);
    for (int page = 0; page < 500; ++page) {
        if (page > 0) w.newPage();
        for (int line = 0; line < 60; ++line)
            p.drawText(QPoint(40, 40 + line * 12), QStringLiteral("%1.%2 In the beginning was the Word; 태초에 말씀이 계시니라").arg(page).arg(line));
    }
}

void pdfBenchPrepare() {
    PdfBenchFiles& f = pdfBenchFiles();
    f.textPdf = f.dir.filePath("text.pdf");
    f.imagePdf = f.dir.filePath("image.pdf");
    f.largePdf = f.dir.filePath("large.pdf");
    pdfBenchWriteTextPage(f.textPdf);
    pdfBenchWriteImagePage(f.imagePdf);
    pdfBenchWriteLarge(f.largePdf);
    f.longPdf = f.dir.filePath("long.pdf");
    pdfBenchWriteLong(f.longPdf);
}

const QString& pdfBenchFile(int which) {
    return which == 0 ? pdfBenchFiles().textPdf : pdfBenchFiles().imagePdf;
}

// As a view does: its own thread opens its own document and draws the first page at 2 px/pt.
void pdfBenchDrawOnAWorker(benchmark::State& state, const QString& path) {
    QThread worker;
    worker.start();
    QObject inWorker;
    inWorker.moveToThread(&worker);
    for (auto _ : state) {
        QImage out;
        QMetaObject::invokeMethod(&inWorker, [&] {
            auto doc = PdfDocument::open(path);
            if (doc) out = doc->renderPage(0, 2);
        }, Qt::BlockingQueuedConnection);
        if (out.isNull()) state.SkipWithError("render failed");
        benchmark::DoNotOptimize(out.constBits());
    }
    worker.quit();
    worker.wait();
}

void BM_PageAt2PxOnAViewWorker(benchmark::State& state) {
    const QString path = pdfBenchFile(int(state.range(0)));
    pdfBenchDrawOnAWorker(state, path);
    bench::setTarget(state, "BM_Pdftoppm144/" + std::to_string(state.range(0)), 1.5);
}
BENCHMARK(BM_PageAt2PxOnAViewWorker)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Pages whose one image or stream takes the engine seconds to a minute to decode before it can
// stop: a wavelet image of 10000 x 10000, a content stream of a few hundred kilobytes that inflates
// to 150 MB, a JBIG2 page of 20000 x 20000 and an image that declares 50000 x 50000.
QByteArray pdfBenchHostile(int which) {
    using namespace pdftest;
    const QByteArray drawImage = "q 612 0 0 792 0 0 cm /Im1 Do Q";
    const QSizeF letter(612, 792);
    switch (which) {
    case 0:
        return fixtureImagePdf(drawImage,
                               fixtureImageObject("/Width 10000 /Height 10000 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                                                  "/Filter /JPXDecode", fixtureJ2kCodestream(10000, 10000)),
                               {}, {}, letter);
    case 1:
        return fixtureImagePdf(qCompress(QByteArray(150 * 1024 * 1024, ' ') + "0 0 1 rg 0 0 612 792 re f", 9).mid(4), {}, {},
                               " /Filter /FlateDecode", letter);
    case 2:
        return fixtureImagePdf(drawImage,
                               fixtureImageObject("/Width 20000 /Height 20000 /ImageMask true /Filter /JBIG2Decode",
                                                  fixtureJbig2Page(20000, 20000)),
                               {}, {}, letter);
    default:
        return fixtureImagePdf(drawImage,
                               fixtureImageObject("/Width 50000 /Height 50000 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                                                  "/Filter /FlateDecode", qCompress(QByteArray(4096, '\0'), 9).mid(4)),
                               {}, {}, letter);
    }
}

// As a view does, opened and drawn at 2 px/pt on its worker: the page comes in about the time of
// a plain page and the scan that finds what to leave out.
void BM_HostilePageOnAViewWorker(benchmark::State& state) {
    static const char* const names[] = {"wavelet image 10000x10000", "content inflating to 150 MB", "JBIG2 page 20000x20000",
                                        "image declaring 50000x50000"};
    const QString path = pdfBenchFiles().dir.filePath(QStringLiteral("hostile-%1.pdf").arg(state.range(0)));
    if (!QFileInfo::exists(path)) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(pdfBenchHostile(int(state.range(0)))) < 0) state.SkipWithError("cannot write");
    }
    pdfBenchDrawOnAWorker(state, path);
    bench::setTarget(state, "BM_PageAt2PxOnAViewWorker/0", 0, 500, names[state.range(0)]);
}
BENCHMARK(BM_HostilePageOnAViewWorker)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Pdftoppm144(benchmark::State& state) {
    const QString path = pdfBenchFile(int(state.range(0)));
    const QString out = pdfBenchFiles().dir.filePath("ppm");
    for (auto _ : state) {
        QProcess p;
        p.start("pdftoppm", {"-r", "144", "-f", "1", "-l", "1", path, out});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) state.SkipWithError("pdftoppm failed");
    }
}
BENCHMARK(BM_Pdftoppm144)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SafetyScanOfALargePdf(benchmark::State& state) {
    for (auto _ : state) {
        const bool unsafe = PdfSafetyService::scan(pdfBenchFiles().largePdf);
        if (unsafe) state.SkipWithError("the bench file names a filter");
        benchmark::DoNotOptimize(unsafe);
    }
    bench::setTarget(state, "BM_GrepForTheFilterNames", 1.5);
}
BENCHMARK(BM_SafetyScanOfALargePdf)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GrepForTheFilterNames(benchmark::State& state) {
    for (auto _ : state) {
        QProcess p;
        p.start("grep", {"-aqF", "-e", "JBIG2Decode", "-e", "JPXDecode", pdfBenchFiles().largePdf});
        if (!p.waitForFinished(120000) || p.exitCode() != 1) state.SkipWithError("grep failed or found a name");
    }
}
BENCHMARK(BM_GrepForTheFilterNames)->Unit(benchmark::kMillisecond)->UseRealTime();

// Scrolling a 500-page document top to bottom in steps of a wheel notch: each step moves the view
// and paints it (the pages drawn so far, placeholders for the rest). A gesture is the whole sweep,
// so its worst frame is the longest step of one sweep; the iteration's time is its mean step.
void BM_ScrollA500PageDocumentLongestFrame(benchmark::State& state) {
    std::optional<bench::GestureFrames> frames;
    std::vector<double> steps;
    for (auto _ : state) {
        PdfViewController controller;
        PdfPageView view(PdfViewSettings{}, &controller);
        view.resize(900, 700);
        view.openFile(pdfBenchFiles().longPdf);
        view.show();
        if (!QTest::qWaitFor([&] { return view.isReady() || view.hasFailed(); }, 60000) || view.hasFailed()) {
            state.SkipWithError("the document did not open");
            break;
        }
        if (!QTest::qWaitFor([&] { return view.visiblePagesRendered(); }, 30000)) {
            state.SkipWithError("the first pages did not render");
            break;
        }
        QScrollBar* bar = view.verticalScrollBar();
        const int start = bar->value();
        // Every sweep of the same document is as many steps long.
        if (!frames) frames.emplace(1 + (std::max(0, bar->maximum() - start) + 119) / 120);
        QElapsedTimer t;
        double sum = 0;
        int count = 0;
        for (int y = start;; y += 120) {
            // What arrived from the worker meanwhile is part of the frames, as on screen.
            QCoreApplication::processEvents();
            t.start();
            bar->setValue(std::min(y, bar->maximum()));
            view.viewport()->repaint();
            const double ms = t.nsecsElapsed() / 1e6;
            frames->add(ms);
            steps.push_back(ms);
            sum += ms;
            ++count;
            if (bar->value() >= bar->maximum()) break;
        }
        state.SetIterationTime(sum / std::max(1, count) / 1000.0);
    }
    if (frames) frames->report(state);
    std::sort(steps.begin(), steps.end());
    if (!steps.empty()) {
        state.counters["median_frame_ms"] = steps[steps.size() / 2];
        state.counters["p99_frame_ms"] = steps[steps.size() * 99 / 100];
        state.counters["frames_over_16ms"] = double(std::count_if(steps.begin(), steps.end(), [](double f) { return f > 16; }));
        state.counters["frames"] = double(steps.size());
    }
    bench::setTimeTarget(state, 16, "longest scroll step of a 500-page document");
}
// Three sweeps, a repetition whose worst frame is the median of three gestures: make bench runs it
// once, where two sweeps a repetition ran three times over.
BENCHMARK(BM_ScrollA500PageDocumentLongestFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
} // namespace zelvora

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, [] { zelvora::pdfBenchPrepare(); });
}
