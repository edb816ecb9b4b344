// EPUB books: the parse of a 30 MB book of 300 chapters beside `cat` of the file and `unzip -p` of
// the four documents the parse reads, and the showing of a 1 MB chapter (its body, the reader's
// styles and pictures, the layout) beside a bare QTextDocument::setHtml and layout of the same HTML.
#include "bench_support.h"
#include "services/backup/device_backup_zip.h"
#include "services/import/epub_book.h"
#include "ui/preview/mobile_epub_view.h"

#include <QAbstractTextDocumentLayout>
#include <QDateTime>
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
        w.addBytes(QStringLiteral("mimetype"), "application/epub+zip", 0, t);
        w.addBytes(QStringLiteral("META-INF/container.xml"),
                   "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:"
                   "container\"><rootfiles><rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/"
                   "oebps-package+xml\"/></rootfiles></container>",
                   6, t);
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

BENCHMARK(BM_EpubParse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EpubCatAndUnzipOfItsDocuments)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EpubShowOneMegabyteChapter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EpubSetHtmlAndLayoutAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, [] { epubBench(); });
}
