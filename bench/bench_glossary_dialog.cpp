// Opening the glossary dialog with 5,000-line faith-term and refine glossaries in ten languages,
// until it is ready and painted, against setting the same texts into bare QPlainTextEdits; and
// one keystroke in a strip (its store write and the refresh it causes) with those texts loaded.
#include "bench_support.h"
#include "platform/preferences.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "ui/glossary/glossary_dialog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QTemporaryDir>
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
    for (auto _ : state) {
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

BENCHMARK(BM_BarePlainTextEditsFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlossaryDialogOpenToFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StripKeystrokeWithRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StripKeystrokeOnTheFileStore)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, [] { texts(); });
}
