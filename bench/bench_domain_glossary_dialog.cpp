// Opening the domain glossary dialog with 300 glossaries, one of them 5,000 lines long and current,
// against a bare QPlainTextEdit with that text beside a list of the 300 names; and the find count
// on each keystroke in that text against a plain lower-cased count.
#include "bench_support.h"
#include "platform/preferences.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "ui/glossary/domain_glossary_dialog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QStringListModel>
#include <benchmark/benchmark.h>
#include <memory>

using namespace zelvora;

namespace {

// Setup fills the app settings once, over preferences held in memory, and keeps the same names and
// text for the bare widgets, so both sides show equal data. The two opening figures build a
// window, paint it and stop the clock before tearing it down. The two find figures instead keep
// their text for the whole run and switch between two needles, ten to a frame group.
constexpr int kGlossaries = 300;
constexpr int kLines = 5000;

struct Setup {
    QStringList names;
    QString bigName = QStringLiteral("000 big");
    QString bigText;

    Setup() {
        // Comes before load(), so that the settings are read from and written to memory and not
        // the user's own preferences.
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        auto& l10n = L10nService::instance();
        l10n.ensureLoaded();
        l10n.setLocaleByCode(QStringLiteral("en"));
        appSettings().load();
        // Clears whatever names the load yields, so that the list holds exactly the 300 added
        // below.
        for (const QString& n : appSettings().domainGlossaryNames())
            appSettings().removeDomainGlossary(n);
        QStringList lines;
        for (int i = 0; i < kLines; ++i)
            lines << QStringLiteral("Term %1 = rendering %1 of the field").arg(i);
        bigText = lines.join(QLatin1Char('\n'));
        for (int i = 0; i < kGlossaries; ++i) {
            // Padding to three digits keeps the names in numeric order when sorted as text: 7
            // becomes "glossary 007", and "000 big" stands before them all.
            const QString name = i == 0 ? bigName : QStringLiteral("glossary %1").arg(i, 3, 10, QLatin1Char('0'));
            appSettings().setDomainGlossary(name, i == 0 ? bigText : QStringLiteral("a = b\nc = d"));
            appSettings().setDomainGlossaryLangs(name, QStringLiteral("ko"), QStringLiteral("en"));
            names << name;
        }
        appSettings().setDomainActive(bigName, true);
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

// The first call delivers ordinary posted events but leaves deleteLater requests made at this same
// loop level waiting; naming DeferredDelete carries them out. Without it, widgets from earlier
// iterations could pile up.
void drain() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_BareEditorAndNameListFloor(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        auto host = std::make_unique<QWidget>();
        host->resize(1100, 820);
        auto* row = new QHBoxLayout(host.get());
        auto* list = new QListView(host.get());
        // Owned by the list, which the host owns, so host.reset() frees the whole window.
        auto* model = new QStringListModel(s.names, list);
        list->setModel(model);
        row->addWidget(list);
        auto* editor = new QPlainTextEdit(host.get());
        editor->setPlainText(s.bigText);
        row->addWidget(editor, 1);
        host->show();
        // Paints before it returns, where update() would only post a request and leave the
        // painting outside the timed span.
        host->repaint();
        // Closing is not opening: both sides tear down untimed.
        state.PauseTiming();
        host.reset();
        drain();
        state.ResumeTiming();
    }
}

void BM_DomainDialogOpenToFirstPaint(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        auto dialog = std::make_unique<DomainGlossaryDialog>(s.bigName, [] {});
        dialog->resize(1100, 820);
        dialog->show();
        dialog->repaint();
        state.PauseTiming();
        dialog.reset();
        drain();
        state.ResumeTiming();
    }
}

// One keystroke per iteration, alternating between adding and removing a letter.
void BM_FindCountPerKeystroke(benchmark::State& state) {
    Setup& s = setup();
    DomainGlossaryDialog dialog(s.bigName, [] {});
    dialog.resize(1100, 820);
    dialog.show();
    dialog._openFind();
    // Delivers what showing the dialog and opening the find bar posted, so that the first
    // keystroke does not pay for it.
    drain();
    int n = 0;
    // A gesture: ten keystrokes, a word's typing.
    for (auto _ : bench::frames(state, 10)) {
        // The text must differ each time, since a line edit does not signal a change when given
        // the text it already has. "rendering 42" comes first, with 111 matches (42, 420 to 429,
        // 4200 to 4299), then "rendering 4" with 1,111.
        dialog.findField()->setText((n++ % 2) ? QStringLiteral("rendering 4") : QStringLiteral("rendering 42"));
        benchmark::DoNotOptimize(dialog.findField()->text().size());
    }
}

void BM_PlainLowerCountFloor(benchmark::State& state) {
    Setup& s = setup();
    int n = 0;
    for (auto _ : bench::frames(state, 10)) {
        const QString needle = (n++ % 2) ? QStringLiteral("rendering 4") : QStringLiteral("rendering 42");
        // Lower-cases the whole text again for each keystroke, keeping nothing between them.
        benchmark::DoNotOptimize(s.bigText.toLower().count(needle.toLower()));
    }
}

BENCHMARK(BM_BareEditorAndNameListFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DomainDialogOpenToFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindCountPerKeystroke)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PlainLowerCountFloor)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // Fills the settings ahead of the figures: the dialog is handed only a glossary's name, so its
    // text has to be there already.
    return zelvora::bench::runBenchmarks(argc, argv, [] { setup(); });
}
