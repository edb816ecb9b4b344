// The study page's glossary tab: one rebuild of a 20,000-line box (read from the settings, parsed
// again, filtered, handed to the list's model) beside a bare split-and-filter loop over the text.
#include "bench_support.h"
#include "services/settings/app_settings.h"
#include "ui/study/tavir_study_glossary_tab.h"

using namespace zelvora;

namespace {

const QString kBox = QStringLiteral("Tavir_Glossary");
const QString kQuery = QStringLiteral("rendering 19");

void prepare() {
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    appSettings().load();
    QString text;
    for (int i = 0; i < 20000; ++i)
        text += i % 50 == 0 ? QStringLiteral("Heading %1\n").arg(i) : QStringLiteral("  term %1 = Rendering %1  \n").arg(i);
    appSettings().setDomainGlossary(kBox, text);
}

void BM_GlossaryBoxRebuild(benchmark::State& state) {
    StudyGlossaryModel model;
    qsizetype shown = 0;
    for (auto _ : state) {
        const QList<StudyGlossaryEntry> all = StudyGlossaryTab::_parse(appSettings().domainGlossaryContent(kBox));
        model.setEntries(StudyGlossaryTab::_filter(all, kQuery));
        shown = model.rowCount();
    }
    state.counters["shown"] = double(shown);
    bench::setTarget(state, "BM_BareSplitAndFilter", 1.5);
}
BENCHMARK(BM_GlossaryBoxRebuild)->Unit(benchmark::kMillisecond);

// Floor: split at line breaks, trim, cut at "=", keep the lines holding the query.
void BM_BareSplitAndFilter(benchmark::State& state) {
    const QString text = appSettings().domainGlossaryContent(kBox);
    const QString q = kQuery.toLower();
    qsizetype shown = 0;
    for (auto _ : state) {
        QList<QPair<QString, QString>> kept;
        for (const QString& raw : text.split(QLatin1Char('\n'))) {
            const QString line = raw.trimmed();
            if (line.isEmpty()) continue;
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            const QString term = eq >= 1 ? line.left(eq).trimmed() : line;
            const QString rendering = eq >= 1 ? line.mid(eq + 1).trimmed() : QString();
            if (term.contains(q, Qt::CaseInsensitive) || rendering.contains(q, Qt::CaseInsensitive)) kept.append({term, rendering});
        }
        shown = kept.size();
        benchmark::DoNotOptimize(kept);
    }
    state.counters["shown"] = double(shown);
}
BENCHMARK(BM_BareSplitAndFilter)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, prepare);
}
