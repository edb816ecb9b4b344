// 1,000 notes (about 300 KB of text) to a PDF beside printing the same text as one QTextDocument to
// QPdfWriter with the same fonts, and to a DOCX beside `zip` of the same parts, in the same run.
#include "bench_support.h"
#include "services/backup/device_backup_zip.h"
#include "services/export/notes_export_service.h"
#include "services/settings/l10n_service.h"
#include "support/await_task.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

QString benchNoteProse(QRandomGenerator& rng, int words) {
    // Split once and kept. The words mix English and Korean, so both documents need fonts for two
    // scripts.
    static const QStringList vocabulary = QStringLiteral(
        "the word went out over hills \uB9D0\uC500\uC774 \uC0B0\uC744 \uB118\uC5B4 \uD37C\uC84C\uB2E4 those who "
        "heard it kept \uB9C8\uC74C\uC5D0 \uAC04\uC9C1\uD558\uC600\uB2E4 river ran east \uAC15\uC740 \uB3D9\uCABD\uC73C\uB85C "
        "\uD758\uB800\uB2E4 light water stone bread \uBE5B \uBB3C \uB3CC \uBE75")
                                              .split(QLatin1Char(' '));
    QString s;
    // A full stop follows each 13th word and another closes the text: with 50 words they come
    // after words 13, 26, 39 and 50.
    for (int i = 0; i < words; ++i) {
        if (i) s += QLatin1Char(' ');
        s += vocabulary.at(int(rng.bounded(vocabulary.size())));
        if (i % 13 == 12) s += QLatin1Char('.');
    }
    return s + QLatin1Char('.');
}

// The notes, the text size and the unpacked DOCX parts, made once and shared by all four
// benchmarks, so each result and its floor work from the same input.
struct NotesBench {
    QTemporaryDir dir;
    QList<NoteExportEntry> notes;
    qint64 textBytes = 0;
    // Empty when the program is not found; the zip floor checks this before it starts.
    QString zip = QStandardPaths::findExecutable(QStringLiteral("zip"));
    QString partsFolder;
    QStringList partNames;

    NotesBench() {
        L10nService::instance().ensureLoaded();
        QRandomGenerator rng(107);
        for (int i = 0; i < 1000; ++i) {
            // arg() replaces both %1 markers with the same number, so the first heading carries 1
            // in its Korean and in its English half.
            NoteExportEntry e{QStringLiteral("\uBA54\uBAA8 %1 \u2014 note %1").arg(i + 1), benchNoteProse(rng, 50)};
            // Counted in UTF-8, where a Hangul syllable takes three bytes.
            textBytes += e.heading.toUtf8().size() + e.body.toUtf8().size();
            notes.append(e);
        }
        // The fonts are read once per process, before anything is measured.
        (void)test::awaitTask(notesExportService()._ensurePwFonts(), 120000);
        // The DOCX's own parts, unpacked once for the zip floor.
        partsFolder = dir.filePath(QStringLiteral("parts"));
        // Made with the same call and arguments that BM_NotesDocx times, so the zip floor
        // compresses the parts of that same document.
        partNames = bench::unpackZipParts(NotesExportService::_buildDocx(QStringLiteral("Notes"), notes, NoteExportLayout{}), partsFolder);
    }
};

NotesBench& notesBench() {
    static NotesBench b;
    return b;
}

void BM_NotesPdf(benchmark::State& state) {
    NotesBench& b = notesBench();
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray pdf =
            test::awaitTask(notesExportService()._buildPdf(QStringLiteral("Notes"), b.notes, NoteExportLayout{}), 600000);
        // Overwritten each time, so the counter reports the last file's size and not a sum.
        bytes = pdf.size();
        benchmark::DoNotOptimize(pdf.data());
    }
    state.counters["text_KB"] = double(b.textBytes) / 1e3;
    state.counters["pdf_KB"] = double(bytes) / 1e3;
    // The floor is given by name, so renaming that benchmark means changing this string too.
    bench::setFloor(state, "BM_QTextDocumentPdfFloor");
}

// The floor: the same title, headings and bodies in one QTextDocument, printed to QPdfWriter on A4
// with the same margins and fonts.
void BM_QTextDocumentPdfFloor(benchmark::State& state) {
    NotesBench& b = notesBench();
    const NotesExportService& svc = notesExportService();
    // The styles come from the export service itself, so the floor uses the same families and
    // sizes: 10 for bodies, 11 bold for headings and 15 bold for the title.
    const PdfTextStyle body = svc._pwStyle(10);
    const PdfTextStyle heading = svc._pwStyle(11, true);
    auto fontOf = [](const PdfTextStyle& s) {
        QFont f;
        // The family comes first and the fallbacks after it in order, so Qt tries them in that
        // order for characters the first one lacks.
        f.setFamilies(QStringList{s.family} + s.fallbacks);
        f.setPointSizeF(s.size);
        f.setWeight(s.bold ? QFont::Bold : QFont::Normal);
        return f;
    };
    qint64 bytes = 0;
    for (auto _ : state) {
        // The document is built anew in each iteration, so filling it and laying it out count as
        // part of the floor.
        QTextDocument doc;
        doc.setDefaultFont(fontOf(body));
        doc.setDocumentMargin(0);
        QTextCursor cursor(&doc);
        QTextCharFormat title;
        title.setFont(fontOf(svc._pwStyle(15, true)));
        QTextCharFormat head;
        head.setFont(fontOf(heading));
        head.setForeground(QColor(21, 101, 192));
        QTextCharFormat text;
        text.setFont(fontOf(body));
        cursor.insertText(QStringLiteral("Notes"), title);
        for (const NoteExportEntry& e : b.notes) {
            // Each heading and each body gets a block of its own: with the title that makes 2,001
            // blocks for 1,000 notes.
            cursor.insertBlock();
            cursor.insertText(e.heading, head);
            cursor.insertBlock();
            cursor.insertText(e.body, text);
        }
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // At 72 dots per inch one device unit is one point, the unit the margins below are given
        // in.
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(40, 40, 40, 40),
                                         QPageLayout::Point));
        // print() runs its painter from start to finish, so the PDF is complete before the buffer
        // is closed and measured.
        doc.print(&writer);
        buffer.close();
        bytes = buffer.data().size();
        benchmark::DoNotOptimize(buffer.data().data());
    }
    state.counters["pdf_KB"] = double(bytes) / 1e3;
}

void BM_NotesDocx(benchmark::State& state) {
    NotesBench& b = notesBench();
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray docx = NotesExportService::_buildDocx(QStringLiteral("Notes"), b.notes, NoteExportLayout{});
        bytes = docx.size();
        benchmark::DoNotOptimize(docx.data());
    }
    state.counters["docx_KB"] = double(bytes) / 1e3;
    bench::setFloor(state, "BM_ZipOfTheSamePartsFloor");
}

// The floor: `zip` deflating the same parts from files into a new archive.
void BM_ZipOfTheSamePartsFloor(benchmark::State& state) {
    NotesBench& b = notesBench();
    if (b.zip.isEmpty()) {
        state.SkipWithError("zip is not installed");
        return;
    }
    const QString out = b.dir.filePath(QStringLiteral("floor.zip"));
    for (auto _ : state) {
        // zip updates an archive that already exists, so without this later iterations would
        // measure an update and not a new file.
        QFile::remove(out);
        QProcess p;
        p.setWorkingDirectory(b.partsFolder);
        // The part names are relative to the working directory set above, so the entries keep the
        // paths they had in the DOCX. -q silences the listing and -X leaves out extra file
        // attributes.
        p.start(b.zip, QStringList{QStringLiteral("-q"), QStringLiteral("-X"), QStringLiteral("-6"), out} + b.partNames);
        p.waitForFinished(60000);
        benchmark::DoNotOptimize(p.exitCode());
    }
    state.counters["zip_KB"] = double(QFileInfo(out).size()) / 1e3;
}

// Wall time is what gets compared, because zip works in a child process whose CPU time this
// process's own clock does not count.
BENCHMARK(BM_NotesPdf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QTextDocumentPdfFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NotesDocx)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZipOfTheSamePartsFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // Building the data as the setup step keeps the font loading and the unpacking out of the
    // first benchmark.
    return zelvora::bench::runBenchmarks(argc, argv, [] { notesBench(); });
}
