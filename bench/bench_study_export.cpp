// A 10,000-paragraph scripture exported as DOCX and PDF the way the export dialog does it (rows
// built from the file, the exporter, the JSON copy beside it) beside `exportCompare` called
// directly with the same rows, in the same run; and one option change in the dialog with its
// preview rebuilt, beside building the same four preview rows of bare labels.
#include "bench_support.h"
#include "services/export/notes_export_service.h"
#include "support/await_task.h"
#include "support/fake_file_dialogs.h"
#include "ui/study/study_export.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

using namespace zelvora;
using namespace zelvora::studyexport;

namespace {

// Holds the one document that the export benchmarks share, both as the JSON the dialog road takes
// and as the finished rows the floor takes.
struct StudyExportBench {
    QTemporaryDir dir;
    QJsonObject doc;
    QList<CompareExportRow> rows;
    test::FakeFileDialogs* dialogs = nullptr;

    StudyExportBench() {
        L10nService::instance().ensureLoaded();
        // A fixed seed gives the same document in each run, so figures from different runs can be
        // compared.
        QRandomGenerator rng(111);
        QJsonArray paras;
        for (int i = 0; i < 10000; ++i) {
            QString en;
            // bounded(500) yields 0 to 499. Each word adds a space after it, and the last one is
            // trimmed when the paragraph is stored.
            for (int w = 0; w < 24; ++w) en += QStringLiteral("word%1 ").arg(rng.bounded(500));
            // Paragraph numbers start at 1 while the term cycles over 97 words: paragraph 1 has
            // word0, and paragraph 98 has word0 again.
            paras.append(QJsonObject{{"num", QString::number(i + 1)},
                                     {"en", en.trimmed()},
                                     {"done", bench::hangulSyllables(rng, 40)},
                                     {"term", QStringLiteral("word%1=%2").arg(i % 97).arg(bench::hangulSyllables(rng, 3))}});
        }
        doc = QJsonObject{{"title", "Bench scripture"}, {"paragraphs", paras}};
        // Built from the same paragraphs as `doc`, so both sides export equal content.
        rows = compareRows(paras, columnList(doc), false);
        // The fake must be in place before answer() is called, as that writes through this
        // pointer. The fonts are awaited here as well, outside the timed loops.
        dialogs = &test::FakeFileDialogs::install();
        (void)test::awaitTask(notesExportService()._ensurePwFonts(), 120000);
    }
    // Sets the path the fake save dialog will give back. It is set once per benchmark, so all
    // rounds of one benchmark share a target name.
    void answer(const char* name) { dialogs->saveAnswer = dir.filePath(QString::fromLatin1(name)); }
};

// Built on the first call. main makes that call in its prepare step, so generating 10,000
// paragraphs does not land in the first benchmark.
StudyExportBench& studyExportBench() {
    static StudyExportBench b;
    return b;
}

// Both sides take their options from here, so format and column choice cannot drift apart. Only
// the JSON flag differs.
Options benchOptions(NoteExportFormat format, bool json) {
    Options o = defaultOptions(columnList(studyExportBench().doc));
    o.format = format;
    o.includeJson = json;
    return o;
}

// Each round covers the whole road, including building the rows from `doc`, and blocks until the
// task has ended or 600 seconds have passed.
void runOurs(benchmark::State& state, NoteExportFormat format, bool json) {
    StudyExportBench& b = studyExportBench();
    b.answer(json ? "ours-json" : "ours");
    for (auto _ : state) {
        const QString shown =
            test::awaitTask(exportDocument(b.doc, QStringLiteral("Bench scripture"), benchOptions(format, json)), 600000);
        benchmark::DoNotOptimize(shown.size());
    }
}

void runFloor(benchmark::State& state, NoteExportFormat format) {
    StudyExportBench& b = studyExportBench();
    b.answer("floor");
    // The layout is worked out before the loop and the rows come ready from the shared state, so a
    // round contains the exporter call alone.
    const NoteExportLayout layout = layoutOf(benchOptions(format, false));
    for (auto _ : state) {
        const auto written = test::awaitTask(
            notesExportService().exportCompare(format, layout, QStringLiteral("English"), QStringLiteral("Translation"),
                                               b.rows, QStringLiteral("Term map"), QStringLiteral("Bench scripture")),
            600000);
        benchmark::DoNotOptimize(written.has_value());
    }
}

void BM_StudyExportDocx(benchmark::State& state) {
    runOurs(state, NoteExportFormat::docx, false);
    bench::setFloor(state, "BM_ExportCompareDocxFloor");
}
// Compared with the same floor as the plain DOCX run, so the gap between the two shows what the
// JSON copy costs.
void BM_StudyExportDocxWithJson(benchmark::State& state) {
    runOurs(state, NoteExportFormat::docx, true);
    bench::setFloor(state, "BM_ExportCompareDocxFloor");
}
void BM_ExportCompareDocxFloor(benchmark::State& state) { runFloor(state, NoteExportFormat::docx); }
void BM_StudyExportPdf(benchmark::State& state) {
    runOurs(state, NoteExportFormat::pdf, false);
    bench::setFloor(state, "BM_ExportComparePdfFloor");
}
void BM_StudyExportPdfWithJson(benchmark::State& state) {
    runOurs(state, NoteExportFormat::pdf, true);
    bench::setFloor(state, "BM_ExportComparePdfFloor");
}
void BM_ExportComparePdfFloor(benchmark::State& state) { runFloor(state, NoteExportFormat::pdf); }

// One tap on a column chip: the chips brought up to date and the preview built again.
void BM_StudyExportPreviewAfterChange(benchmark::State& state) {
    StudyExportBench& b = studyExportBench();
    StudyExportDialog dialog(b.doc);
    dialog.show();
    QPushButton* chip = nullptr;
    // The chip is found by its properties and not by its caption, which depends on the interface
    // language. The search runs before the loop and is not timed.
    for (auto* c : dialog.findChildren<QPushButton*>(QStringLiteral("exportChip")))
        if (c->property("group") == "column" && c->property("value") == "done") chip = c;
    for (auto _ : state) {
        chip->click();
        // processEvents alone does not carry out deleteLater when no event loop is running, so
        // these deletions are sent by name. Otherwise widgets dropped that way would pile up from
        // round to round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    bench::setFloor(state, "BM_PreviewLabelsFloor");
}

// Four rows of four bare labels in a box, shown and laid out, the old box deleted.
void BM_PreviewLabelsFloor(benchmark::State& state) {
    QWidget host;
    auto* lay = new QVBoxLayout(&host);
    host.resize(430, 400);
    host.show();
    QWidget* box = nullptr;
    for (auto _ : state) {
        // The labels get `next` as their parent, so deleting the box later removes them all with
        // it.
        auto* next = new QWidget(&host);
        auto* col = new QVBoxLayout(next);
        for (int r = 0; r < 4; ++r) {
            auto* row = new QHBoxLayout;
            for (int c = 0; c < 4; ++c) row->addWidget(new QLabel(QStringLiteral("cell %1").arg(c), next));
            col->addLayout(row);
        }
        // Only the first round has no older box to replace. From then on, each round swaps one box
        // for another and the host keeps a single one.
        if (box) {
            lay->replaceWidget(box, next);
            box->deleteLater();
        } else {
            lay->addWidget(next);
        }
        next->show();
        box = next;
        // Deletes the old box within the round that replaced it, so its destruction is counted
        // here as it is in the dialog's loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Wall time is used because the benchmark waits for a task, and work done outside this thread
// would be missing from its CPU time.
BENCHMARK(BM_StudyExportDocx)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StudyExportDocxWithJson)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportCompareDocxFloor)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
// Seconds a run: each repetition is one sample.
BENCHMARK(BM_StudyExportPdf)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StudyExportPdfWithJson)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportComparePdfFloor)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StudyExportPreviewAfterChange)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewLabelsFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // Called only for its side effect of building the shared state; the returned reference is not
    // needed.
    return zelvora::bench::runBenchmarks(argc, argv, [] { studyExportBench(); });
}
