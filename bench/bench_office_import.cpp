// The text of a 5 MB DOCX and a 5 MB EPUB through their extractors and the paragraph parse, each
// beside `unzip -p` of the same text parts (inflating them and nothing more) in the same run.
#include "bench_support.h"
#include "services/backup/device_backup_zip.h"
#include "services/import/text_import_service.h"
#include "services/settings/l10n_service.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

constexpr qint64 kTargetFileBytes = 5'000'000;

// Sentences of words drawn at random, so the archive deflates about as much as real prose.
QString randomOfficeProse(QRandomGenerator& rng, int words) {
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
    return s + QLatin1Char('.');
}

// Writes the archive with more paragraphs each time until it reaches the target size.
template <typename Write> QString growArchive(const QString& path, Write write) {
    QRandomGenerator rng(25);
    int paragraphs = 20'000;
    for (;;) {
        write(path, rng, paragraphs);
        if (QFileInfo(path).size() >= kTargetFileBytes) return path;
        paragraphs = int(paragraphs * 1.05 * double(kTargetFileBytes) / double(std::max<qint64>(1, QFileInfo(path).size())));
    }
}

struct OfficeBench {
    QTemporaryDir dir;
    QString docx;
    QString epub;
    QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));

    OfficeBench() {
        L10nService::instance().ensureLoaded();
        const QDateTime t(QDate(2026, 1, 1), QTime(0, 0));
        docx = growArchive(dir.filePath(QStringLiteral("big.docx")), [&](const QString& p, QRandomGenerator& rng, int n) {
            QByteArray xml = R"(<?xml version="1.0"?><w:document xmlns:w="urn:w"><w:body>)";
            for (int i = 0; i < n; ++i)
                xml += "<w:p><w:r><w:t>" + randomOfficeProse(rng, 40).toUtf8() + "</w:t></w:r></w:p>";
            xml += "</w:body></w:document>";
            ZipWriter w(p);
            w.addBytes(QStringLiteral("word/document.xml"), xml, 6, t);
            w.addBytes(QStringLiteral("word/styles.xml"), "<w:styles/>", 6, t);
            w.close();
        });
        epub = growArchive(dir.filePath(QStringLiteral("big.epub")), [&](const QString& p, QRandomGenerator& rng, int n) {
            constexpr int kChapters = 60;
            QByteArray manifest;
            QByteArray spine;
            ZipWriter w(p);
            w.addBytes(QStringLiteral("mimetype"), "application/epub+zip", 0, t);
            w.addBytes(QStringLiteral("META-INF/container.xml"),
                       R"(<container><rootfiles><rootfile full-path="OEBPS/content.opf"/></rootfiles></container>)", 6, t);
            for (int c = 0; c < kChapters; ++c) {
                QByteArray html = "<html><head><title>Chapter</title></head><body><h1>Chapter " + QByteArray::number(c + 1) + "</h1>";
                for (int i = 0; i < n / kChapters; ++i) html += "<p>" + randomOfficeProse(rng, 40).toUtf8() + "</p>";
                html += "</body></html>";
                const QByteArray id = "c" + QByteArray::number(c);
                manifest += R"(<item id=")" + id + R"(" href="text/)" + id + R"(.xhtml"/>)";
                spine += R"(<itemref idref=")" + id + R"("/>)";
                w.addBytes(QStringLiteral("OEBPS/text/%1.xhtml").arg(QString::fromLatin1(id)), html, 6, t);
            }
            w.addBytes(QStringLiteral("OEBPS/content.opf"),
                       "<package><manifest>" + manifest + "</manifest><spine>" + spine + "</spine></package>", 6, t);
            w.close();
        });
    }
};

OfficeBench& officeBench() {
    static OfficeBench b;
    return b;
}

void BM_DocxTextAndParagraphs(benchmark::State& state) {
    const OfficeBench& b = officeBench();
    const TextImportService& svc = textImportService();
    for (auto _ : state) benchmark::DoNotOptimize(svc.parseText(svc.extractDocxText(b.docx)));
    state.counters["file_MB"] = double(QFileInfo(b.docx).size()) / 1e6;
}

void BM_DocxTextOnly(benchmark::State& state) {
    const OfficeBench& b = officeBench();
    for (auto _ : state) benchmark::DoNotOptimize(textImportService().extractDocxText(b.docx));
}

void BM_EpubTextOnly(benchmark::State& state) {
    const OfficeBench& b = officeBench();
    for (auto _ : state) benchmark::DoNotOptimize(textImportService().extractEpubText(b.epub));
}

void BM_EpubTextAndParagraphs(benchmark::State& state) {
    const OfficeBench& b = officeBench();
    const TextImportService& svc = textImportService();
    for (auto _ : state) benchmark::DoNotOptimize(svc.parseText(svc.extractEpubText(b.epub)));
    state.counters["file_MB"] = double(QFileInfo(b.epub).size()) / 1e6;
}

// `unzip -p` of the parts the extractor reads, its output read whole: the floor of the extraction.
void runUnzipOfTextParts(benchmark::State& state, const QString& archive, const QStringList& parts) {
    const OfficeBench& b = officeBench();
    if (b.unzip.isEmpty()) {
        state.SkipWithError("unzip is not installed");
        return;
    }
    qint64 bytes = 0;
    for (auto _ : state) {
        QProcess p;
        p.start(b.unzip, QStringList{QStringLiteral("-p"), archive} + parts);
        QByteArray out;
        while (p.waitForReadyRead(30000)) out += p.readAllStandardOutput();
        p.waitForFinished(30000);
        out += p.readAllStandardOutput();
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["text_MB"] = double(bytes) / 1e6;
}

void BM_DocxUnzipTextParts(benchmark::State& state) {
    runUnzipOfTextParts(state, officeBench().docx, {QStringLiteral("word/document.xml")});
}

void BM_EpubUnzipTextParts(benchmark::State& state) {
    runUnzipOfTextParts(state, officeBench().epub,
                        {QStringLiteral("META-INF/container.xml"), QStringLiteral("OEBPS/content.opf"),
                         QStringLiteral("OEBPS/text/*.xhtml")});
}

BENCHMARK(BM_DocxTextAndParagraphs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DocxTextOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DocxUnzipTextParts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EpubTextAndParagraphs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EpubTextOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EpubUnzipTextParts)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, [] { officeBench(); });
}
