// Opening the glossary dialog with 5,000-line faith-term and refine glossaries in ten languages,
// until it is ready and painted, against setting the same texts into bare QPlainTextEdits; and
// one keystroke in a strip (its store write and the refresh it causes) with those texts loaded;
// and the import's decoding of 20 MB of commas as CSV, against reading and splitting it bare. Then
// the import of a 31 MB glossary through the dialog (picker, worker, question, the editor filling)
// and its Save: the longest time the UI thread went without an event-loop turn, beside a bare
// event loop's, and beside the one bare setPlainText of the same text that the dialog once ran.
#include "bench_support.h"
#include "platform/preferences.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "services/glossary/glossary_io_service.h"
#include "support/fake_file_dialogs.h"
#include "ui/common/text/batched_plain_text.h"
#include "ui/glossary/glossary_dialog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QAbstractButton>
#include <QApplication>
#include <QPlainTextEdit>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

using namespace zelvora;

namespace {

constexpr int kLines = 5000;

QString glossaryText(const QString& code, const char* slot) {
    QStringList lines;
    lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i)
        lines << QStringLiteral("%1 %2 term %3 = rendering %3 for the %1 glossary").arg(code, QString::fromLatin1(slot)).arg(i);
    return lines.join(QLatin1Char('\n'));
}

struct Texts {
    QStringList codes;
    QList<QString> tavir;
    QList<QString> refine;

    Texts() {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        auto& l10n = L10nService::instance();
        l10n.ensureLoaded();
        l10n.setLocaleByCode(QStringLiteral("en"));
        appSettings().load();
        codes = l10n.availableLocaleCodes();
        for (const QString& code : codes) {
            l10n.setEnabled(code, true);
            tavir << glossaryText(code, "tavir");
            refine << glossaryText(code, "refine");
            appSettings().setTavirGlossaryFor(code, tavir.last());
            appSettings().setRefineGlossaryFor(code, refine.last());
        }
    }
};

Texts& texts() {
    static Texts t;
    return t;
}

// Every glossary back as Texts made it: an import's Save keeps its 31 MB glossary in the settings,
// and each dialog opened after it (the next repetition's, every later benchmark's) read it in.
void restoreGlossaries() {
    Texts& t = texts();
    for (int i = 0; i < t.codes.size(); ++i) {
        appSettings().setTavirGlossaryFor(t.codes[i], t.tavir[i]);
        appSettings().setRefineGlossaryFor(t.codes[i], t.refine[i]);
    }
}

void drain() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_BarePlainTextEditsFloor(benchmark::State& state) {
    Texts& t = texts();
    for (auto _ : state) {
        QWidget host;
        host.resize(1200, 860);
        std::vector<QPlainTextEdit*> editors;
        for (int i = 0; i < t.codes.size(); ++i) {
            for (const QString* text : {&t.tavir[i], &t.refine[i]}) {
                auto* e = new QPlainTextEdit(&host);
                e->setPlainText(*text);
                e->setGeometry(0, 0, 560, 600);
                editors.push_back(e);
            }
        }
        host.show();
        host.repaint();
        benchmark::DoNotOptimize(editors.size());
        state.PauseTiming();
        drain();
        state.ResumeTiming();
    }
}

void BM_GlossaryDialogOpenToFirstPaint(benchmark::State& state) {
    texts();
    for (auto _ : state) {
        GlossaryDialog dialog([] {});
        dialog.resize(1200, 860);
        dialog.show();
        QElapsedTimer clock;
        clock.start();
        while (!dialog.isReady()) {
            if (clock.elapsed() > 20000) {
                state.SkipWithError("dialog did not get ready");
                break;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        dialog.repaint();
        state.PauseTiming();
        drain();
        state.ResumeTiming();
    }
}

// Opens a dialog, then types one letter per iteration into the English honorific rule: the store
// write runs on the keystroke, the refresh on the store's notification.
void typeIntoTheRuleStrip(benchmark::State& state) {
    GlossaryDialog dialog([] {});
    dialog.resize(1200, 860);
    dialog.show();
    while (!dialog.isReady())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    QPlainTextEdit* rule = dialog.honorRuleEditor(QStringLiteral("en"));
    if (!rule) {
        state.SkipWithError("no strip editor");
        return;
    }
    int n = 0;
    // A gesture: ten keystrokes, a word's typing.
    for (auto _ : bench::frames(state, 10)) {
        rule->insertPlainText(QString(QChar(u'a' + (n++ % 26))));
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

void BM_StripKeystrokeWithRefresh(benchmark::State& state) {
    texts();
    typeIntoTheRuleStrip(state);
}

// The same keystroke with the store on disk: every write saves the whole preferences file, which
// holds the twenty glossaries.
void BM_StripKeystrokeOnTheFileStore(benchmark::State& state) {
    Texts& t = texts();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("prefs.json"));
    Preferences::setInstance(std::make_unique<JsonFilePreferences>(file));
    appSettings().load();
    for (int i = 0; i < t.codes.size(); ++i) {
        appSettings().setTavirGlossaryFor(t.codes[i], t.tavir[i]);
        appSettings().setRefineGlossaryFor(t.codes[i], t.refine[i]);
    }
    typeIntoTheRuleStrip(state);
    state.counters["prefs_bytes"] = double(QFileInfo(file).size());
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    appSettings().load();
}

// 20 MB of commas named .csv: the import's read and decode as its worker runs them.
const QString& commasCsv() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("commas.csv"));
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write("en,tavir,A = a\n");
        f.write(QByteArray(20 * 1000 * 1000, ','));
        f.write("\nko,refine,r\n");
        return p;
    }();
    return path;
}

void BM_GlossaryCsvImportOfCommas(benchmark::State& state) {
    for (auto _ : state) {
        const GlossaryPayload p = GlossaryIoService::_decode(GlossaryIoService::readImportFile(commasCsv()), GlossaryFormat::csv);
        if (p.languages.value(QStringLiteral("ko")).refine != QLatin1String("r")) state.SkipWithError("wrong payload");
    }
}

// Floor: the same file read, decoded and split into its fields in a bare loop.
void BM_BareReadAndSplitFloor(benchmark::State& state) {
    for (auto _ : state) {
        QFile f(commasCsv());
        f.open(QIODevice::ReadOnly);
        const QString text = QString::fromUtf8(f.readAll());
        qsizetype fields = 0, rows = 0;
        for (const QChar c : text) {
            if (c == QLatin1Char(',')) ++fields;
            else if (c == QLatin1Char('\n')) ++rows;
        }
        benchmark::DoNotOptimize(fields + rows);
    }
}

// A 31 MB glossary file: one language's faith-term glossary of short lines, as JSON.
struct LongGlossary {
    QTemporaryDir dir;
    QString path;
    QString text;
};

const LongGlossary& longGlossary() {
    static LongGlossary* g = [] {
        auto* out = new LongGlossary;
        QString text;
        text.reserve(31'000'000);
        for (int i = 0; text.size() < 31'000'000; ++i)
            text += QStringLiteral("faith term %1 = its rendering %1\n").arg(i);
        out->text = text;
        GlossaryPayload payload;
        payload.languages.insert(QStringLiteral("en"), GlossarySlots{QStringLiteral("English"), text, QString()});
        out->path = out->dir.filePath(QStringLiteral("long.json"));
        QFile f(out->path);
        f.open(QIODevice::WriteOnly);
        f.write(GlossaryIoService::_encode(payload, GlossaryFormat::json));
        return out;
    }();
    return *g;
}

// Presses the visible button of that name, if there is one.
void pressIfShown(const QString& name) {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->objectName() == name && b->isVisible() && b->isEnabled()) {
            b->click();
            return;
        }
}

// Until the dialog is ready and its first paints are done.
void settle(const GlossaryDialog& dialog) {
    bench::longestGap([&] { return dialog.isReady(); });
    int turns = 0;
    bench::longestGap([&] { return ++turns >= 2'000; });
}

void BM_GlossaryBareLoop(benchmark::State& state) {
    texts();
    GlossaryDialog dialog([] {});
    dialog.resize(1200, 860);
    dialog.show();
    settle(dialog);
    double worst = 0;
    for (auto _ : state) {
        int turns = 0;
        worst = std::max(worst, bench::longestGap([&] { return ++turns >= 20'000; }));
    }
    state.counters["stall_ms"] = worst;
}

// The import through the dialog's own road, answered Overwrite, until the editor holds the text;
// then Save until its write is done.
void BM_GlossaryImport31MBAndSave(benchmark::State& state) {
    const LongGlossary& g = longGlossary();
    texts();
    test::FakeFileDialogs::install().openAnswer = {g.path};
    double importStall = 0;
    double saveStall = 0;
    for (auto _ : state) {
        {
            GlossaryDialog dialog([] {});
            dialog.resize(1200, 860);
            dialog.show();
            settle(dialog);
            QPlainTextEdit* editor = dialog.tavirEditor(QStringLiteral("en"));
            bool ended = false;
            QObject::connect(&dialog, &GlossaryDialog::importEnded, [&ended] { ended = true; });
            (void)dialog._handleImportClick();
            importStall = std::max(importStall, bench::longestGap([&] { return ended && !BatchedPlainText::of(editor); }, [] {
                pressIfShown(QStringLiteral("glossaryFormat-json"));
                pressIfShown(QStringLiteral("glossaryImportOverwrite"));
            }));
            if (editor->document()->characterCount() < g.text.size()) state.SkipWithError("the glossary did not arrive");
            pressIfShown(QStringLiteral("glossarySave"));
            saveStall = std::max(saveStall, bench::longestGap([] { return !GlossaryDialog::hasPendingSaves(); }));
        }
        state.PauseTiming();
        if (appSettings().tavirGlossaryFor(QStringLiteral("en")).size() < g.text.size()) state.SkipWithError("the Save did not keep the glossary");
        restoreGlossaries();
        state.ResumeTiming();
    }
    state.counters["import_stall_ms"] = importStall;
    state.counters["save_stall_ms"] = saveStall;
    state.counters["text_MB"] = double(g.text.size()) / 1e6;
    bench::setFloor(state, "BM_GlossaryBareLoop", "stalls beside BM_GlossaryBareLoop's and BM_BareSetPlainText31MB's time");
}

// What the dialog once did on the UI thread: the whole text into its editor at once.
void BM_BareSetPlainText31MB(benchmark::State& state) {
    const LongGlossary& g = longGlossary();
    for (auto _ : state) {
        QPlainTextEdit editor;
        editor.resize(560, 600);
        editor.show();
        editor.setPlainText(g.text);
        editor.repaint();
    }
}

BENCHMARK(BM_GlossaryBareLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_GlossaryImport31MBAndSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
// Seconds a run that vary by a fraction of a per cent between runs: one run stands for itself.
BENCHMARK(BM_BareSetPlainText31MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(1);
BENCHMARK(BM_GlossaryCsvImportOfCommas)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_BareReadAndSplitFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_BarePlainTextEditsFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlossaryDialogOpenToFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StripKeystrokeWithRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();
// Each run of the function opens a dialog of seconds for keystrokes of a quarter of a millisecond:
// picking the count ran it three times more; the library picked some 650.
BENCHMARK(BM_StripKeystrokeOnTheFileStore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(600);

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, [] {
        texts();
        longGlossary();
    });
}
