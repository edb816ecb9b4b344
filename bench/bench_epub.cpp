// EPUB books: the parse of a 30 MB book of 300 chapters beside `cat` of the file and `unzip -p` of
// the four documents the parse reads, and the showing of a 1 MB chapter (its body, the reader's
// styles and pictures, the layout) beside a bare QTextDocument::setHtml and layout of the same HTML.
// Then the reader itself turning to hostile and large chapters (1 MB of prose, 60 MB of prose,
// 20,000 nested tables): the longest time the UI thread went without an event-loop turn until the
// chapter is shown whole, beside the same measure of a bare event loop.
#include "bench_support.h"
#include "services/backup/device_backup_zip.h"
#include "services/import/epub_book.h"
#include "ui/common/text/batched_plain_text.h"
#include "ui/preview/mobile_epub_view.h"
#include "ui/reader/wqm_reader_chrome.h"

#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

constexpr int kEpubChapters = 300;
constexpr int kEpubChapterWidth = 358;

QString epubBenchProse(QRandomGenerator& rng, int words) {
    static const QStringList vocabulary = QStringLiteral(
        "and the word went out over hills those who heard it kept in their hearts through long winter of years "
        "that followed river ran east valley evening boats came home harvest early counted baskets apples letter "
        "friend truly light water stone bread road house field mountain city people king servant voice")
                                              .split(QLatin1Char(' '));
    QString s;
    for (int i = 0; i < words; ++i) {
        if (i) s += QLatin1Char(' ');
        s += vocabulary.at(int(rng.bounded(vocabulary.size())));
        if (i % 17 == 16) s += QLatin1Char('.');
    }
    return s;
}

QByteArray epubBenchPage(const QString& body) {
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\">"
                           "<head><title>c</title><link rel=\"stylesheet\" href=\"../style.css\"/></head><body>") +
            body + QStringLiteral("</body></html>"))
        .toUtf8();
}

// The mimetype and the container that names the package at `opf`.
void epubBenchStart(ZipWriter& w, const QString& opf, const QDateTime& t) {
    w.addBytes(QStringLiteral("mimetype"), "application/epub+zip", 0, t);
    w.addBytes(QStringLiteral("META-INF/container.xml"),
               (QStringLiteral("<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:"
                               "opendocument:xmlns:container\"><rootfiles><rootfile full-path=\"%1\" media-type=\""
                               "application/oebps-package+xml\"/></rootfiles></container>").arg(opf))
                   .toUtf8(),
               6, t);
}

struct EpubBench {
    QTemporaryDir dir;
    QString book;
    QString chapterHtml;   // the 1 MB chapter's body
    QString unzip;
};

const EpubBench& epubBench() {
    static EpubBench* b = [] {
        auto* out = new EpubBench;
        out->unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
        QRandomGenerator rng(89);
        out->book = out->dir.filePath(QStringLiteral("big.epub"));
        ZipWriter w(out->book);
        const QDateTime t = QDateTime::currentDateTime();
        epubBenchStart(w, QStringLiteral("OEBPS/content.opf"), t);
        QString manifest;
        QString spine;
        QString nav;
        QString ncx;
        for (int i = 1; i <= kEpubChapters; ++i) {
            QString body = QStringLiteral("<h1>Chapter %1</h1>").arg(i);
            for (int p = 0; p < 40; ++p) body += QStringLiteral("<p>%1</p>").arg(epubBenchProse(rng, 45));
            body += QStringLiteral("<p><img src=\"../Images/p%1.png\"/></p>").arg(i);
            w.addBytes(QStringLiteral("OEBPS/Text/c%1.xhtml").arg(i), epubBenchPage(body), 6, t);
            // Pictures are stored: incompressible bytes, as real photographs are.
            QByteArray picture(95'000, Qt::Uninitialized);
            for (char& c : picture) c = char(rng.bounded(256));
            w.addBytes(QStringLiteral("OEBPS/Images/p%1.png").arg(i), picture, 0, t);
            manifest += QStringLiteral("<item id=\"c%1\" href=\"Text/c%1.xhtml\" media-type=\"application/xhtml+xml\"/>"
                                       "<item id=\"p%1\" href=\"Images/p%1.png\" media-type=\"image/png\"/>")
                            .arg(i);
            spine += QStringLiteral("<itemref idref=\"c%1\"/>").arg(i);
            nav += QStringLiteral("<li><a href=\"Text/c%1.xhtml\">Chapter %1</a></li>").arg(i);
            ncx += QStringLiteral("<navPoint id=\"n%1\" playOrder=\"%1\"><navLabel><text>Chapter %1</text></navLabel>"
                                  "<content src=\"Text/c%1.xhtml\"/></navPoint>")
                       .arg(i);
        }
        manifest += QStringLiteral("<item id=\"nav\" href=\"nav.xhtml\" properties=\"nav\" media-type=\"application/"
                                   "xhtml+xml\"/><item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/"
                                   "x-dtbncx+xml\"/>");
        w.addBytes(QStringLiteral("OEBPS/content.opf"),
                   (QStringLiteral("<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" "
                                   "version=\"3.0\"><manifest>") +
                    manifest + QStringLiteral("</manifest><spine toc=\"ncx\">") + spine +
                    QStringLiteral("</spine></package>"))
                       .toUtf8(),
                   6, t);
        w.addBytes(QStringLiteral("OEBPS/nav.xhtml"),
                   epubBenchPage(QStringLiteral("<nav epub:type=\"toc\"><ol>") + nav + QStringLiteral("</ol></nav>")),
                   6, t);
        w.addBytes(QStringLiteral("OEBPS/toc.ncx"),
                   (QStringLiteral("<?xml version=\"1.0\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" "
                                   "version=\"2005-1\"><navMap>") +
                    ncx + QStringLiteral("</navMap></ncx>"))
                       .toUtf8(),
                   6, t);
        w.close();

        QString big;
        while (big.size() < 1'000'000)
            big += QStringLiteral("<p>%1 <em>%2</em> <a href=\"#x\">%3</a>.</p>")
                       .arg(epubBenchProse(rng, 60), epubBenchProse(rng, 4), epubBenchProse(rng, 2));
        out->chapterHtml = big;
        return out;
    }();
    return *b;
}

void BM_EpubParse(benchmark::State& state) {
    const EpubBench& b = epubBench();
    for (auto _ : state) {
        const EpubBook book = EpubBook::parse(b.book);
        if (book.chapters().size() != kEpubChapters) state.SkipWithError("chapters missing");
        benchmark::DoNotOptimize(book.toc().size());
    }
    state.counters["file_MB"] = double(QFileInfo(b.book).size()) / 1e6;
    bench::setTarget(state, "BM_EpubCatAndUnzipOfItsDocuments", 2);
}

// Reading the file once and inflating the four documents the parse reads, and nothing more.
void BM_EpubCatAndUnzipOfItsDocuments(benchmark::State& state) {
    const EpubBench& b = epubBench();
    if (b.unzip.isEmpty()) {
        state.SkipWithError("unzip is not installed");
        return;
    }
    const QString script = QStringLiteral("cat \"$1\" > /dev/null && \"$2\" -p \"$1\" META-INF/container.xml "
                                          "OEBPS/content.opf OEBPS/nav.xhtml OEBPS/toc.ncx > /dev/null");
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("sh"), {QStringLiteral("-c"), script, QStringLiteral("sh"), b.book, b.unzip});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) state.SkipWithError("cat or unzip failed");
    }
}

// The viewer's work for one chapter: the reader's styles, the pictures walk and the layout.
void BM_EpubShowOneMegabyteChapter(benchmark::State& state) {
    const EpubBench& b = epubBench();
    for (auto _ : state) {
        EpubChapterDocument doc;
        doc.showChapter(nullptr, QStringLiteral("OEBPS/Text/c1.xhtml"), b.chapterHtml, kEpubChapterWidth);
        doc.setTextWidth(kEpubChapterWidth + 2 * MobileEpubView::kSideMargin);
        benchmark::DoNotOptimize(doc.documentLayout()->documentSize());
    }
    state.counters["html_MB"] = double(b.chapterHtml.size()) / 1e6;
    bench::setTarget(state, "BM_EpubSetHtmlAndLayoutAlone", 1.3);
}

void BM_EpubSetHtmlAndLayoutAlone(benchmark::State& state) {
    const EpubBench& b = epubBench();
    for (auto _ : state) {
        QTextDocument doc;
        doc.setHtml(b.chapterHtml);
        doc.setTextWidth(kEpubChapterWidth + 2 * MobileEpubView::kSideMargin);
        benchmark::DoNotOptimize(doc.documentLayout()->documentSize());
    }
}

// A book of four chapters: a short one to open on, 1 MB of prose, 60 MB of prose and 20,000
// nested tables.
const QString& hostileBook() {
    static const QString path = [] {
        const EpubBench& b = epubBench();
        const QString out = b.dir.filePath(QStringLiteral("hostile.epub"));
        ZipWriter w(out);
        const QDateTime t = QDateTime::currentDateTime();
        epubBenchStart(w, QStringLiteral("content.opf"), t);
        QString sixty;
        sixty.reserve(60'000'000);
        while (sixty.size() < 60'000'000) sixty += b.chapterHtml;
        sixty.truncate(60'000'000);
        const QString tables = QStringLiteral("<table><tr><td>").repeated(20'000) + QStringLiteral("deep") +
                               QStringLiteral("</td></tr></table>").repeated(20'000);
        const QList<QString> bodies = {QStringLiteral("<p>Start.</p>"), b.chapterHtml, sixty, tables};
        QString manifest;
        QString spine;
        for (int i = 0; i < bodies.size(); ++i) {
            w.addBytes(QStringLiteral("c%1.xhtml").arg(i), epubBenchPage(bodies.at(i)), 6, t);
            manifest += QStringLiteral("<item id=\"c%1\" href=\"c%1.xhtml\" media-type=\"application/xhtml+xml\"/>").arg(i);
            spine += QStringLiteral("<itemref idref=\"c%1\"/>").arg(i);
        }
        w.addBytes(QStringLiteral("content.opf"),
                   (QStringLiteral("<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
                                   "<manifest>") + manifest + QStringLiteral("</manifest><spine>") + spine +
                    QStringLiteral("</spine></package>")).toUtf8(),
                   6, t);
        w.close();
        return out;
    }();
    return path;
}

double residentMb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * 4096 / 1e6 : 0;
}

// The reader turning from its first chapter to chapter `state.range(0)`, as the next-chapter
// button does, until the chapter is shown whole.
void BM_EpubReaderTurnsTo(benchmark::State& state) {
    const QString& book = hostileBook();
    WqmReaderChrome chrome;
    MobileEpubView view(book, &chrome);
    view.resize(390, 700);
    view.show();
    bench::longestGap([&] { return view.state() != MobileEpubView::State::loading && view.chapterReady(); });
    if (view.state() != MobileEpubView::State::showing) {
        state.SkipWithError("the book did not open");
        return;
    }
    double worst = 0;
    double rss = 0;
    const int target = int(state.range(0));
    for (auto _ : state) {
        view._go(0);
        bench::longestGap([&] { return view.chapterReady(); });
        const double before = residentMb();
        view._go(target);
        worst = std::max(worst, bench::longestGap([&] { return view.chapterReady() && !BatchedPlainText::of(view.plainView()); }));
        rss = std::max(rss, residentMb() - before);
    }
    state.counters["stall_ms"] = worst;
    state.counters["rss_growth_MB"] = rss;
    state.counters["plain"] = view.chapterDocument() ? 0 : 1;
    bench::setFloor(state, "BM_EpubBareLoop", "stall_ms beside BM_EpubBareLoop's; time is the whole turn");
}

// The floor of a stall: an event loop with the reader shown and nothing to do but turn.
void BM_EpubBareLoop(benchmark::State& state) {
    WqmReaderChrome chrome;
    MobileEpubView view(hostileBook(), &chrome);
    view.resize(390, 700);
    view.show();
    bench::longestGap([&] { return view.state() != MobileEpubView::State::loading && view.chapterReady(); });
    double worst = 0;
    for (auto _ : state) {
        int turns = 0;
        worst = std::max(worst, bench::longestGap([&] { return ++turns >= 20'000; }));
    }
    state.counters["stall_ms"] = worst;
}

BENCHMARK(BM_EpubParse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EpubCatAndUnzipOfItsDocuments)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EpubShowOneMegabyteChapter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EpubSetHtmlAndLayoutAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EpubBareLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// 1 MB of prose, 60 MB of prose, 20,000 nested tables.
BENCHMARK(BM_EpubReaderTurnsTo)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

// Each benchmark makes the books it reads before its timing starts: the hostile book's 60 MB
// chapter takes seconds to pack, and the benchmarks that run beside other programs never read it.
int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv);
}
