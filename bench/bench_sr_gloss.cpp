/*
 * Times the second column of 20 cards as srGlossColumn2() builds it, beside a floor that makes the
 * same glossary checks and lays out two plain labels per term. The set-up function given to the
 * runner fills the settings, the glossary and the shared card list, and both benchmarks then only
 * read them. Each pass builds, sizes, lays out and deletes one box per card, so both figures
 * include the deletion.
 */
#include "bench_support.h"
#include "services/research/cards/sr_gloss.h"
#include "ui/research/scripture/sr_gloss_editor.h"
#include "ui/research/scripture/sr_grid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <memory>

// Column 2 of the rows in view: each card's terms against the glossary with their chips, the
// batch offer, and one card's open editor, with the glossary check's memo warm.

namespace zelvora {
namespace {

// 20 cards of 8 terms number the terms 0 to 159, well below the 2,000 glossary lines, so every
// "Term" on a card has its line.
constexpr int kGlBenchCards = 20;
constexpr int kGlBenchTerms = 8;

QList<SrCell>& glBenchCells() {
    static QList<SrCell> cells;
    return cells;
}

// Meant to run once: the cards are appended to the shared list, so a second call would leave 40 of
// them.
void prepareGlBench() {
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    L10nService::instance().ensureLoaded();
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    appSettings().load();
    QStringList lines;
    for (int i = 0; i < 2000; ++i) lines << QStringLiteral("Term%1 = 말%1, 낱말%1").arg(i);
    appSettings().setDomainGlossary(QStringLiteral("타비르 기본 용어집"), lines.join(u'\n'));
    appSettings().setDomainGlossaryLangs(QStringLiteral("타비르 기본 용어집"), QStringLiteral("en"), QStringLiteral("ko"));
    for (int c = 0; c < kGlBenchCards; ++c) {
        SrCell cell;
        cell.paraUid = QStringLiteral("u%1").arg(c);
        for (int t = 0; t < kGlBenchTerms; ++t) {
            // The number runs on across the cards, so no term repeats. Card 2, term 3 is number
            // 19; 19 % 3 is 1, so it is Term19 with the differing rendering 다른19.
            const int n = c * kGlBenchTerms + t;
            // A third in the glossary as written, a third with another rendering, a third missing.
            const QString en = n % 3 == 2 ? QStringLiteral("Missing%1").arg(n) : QStringLiteral("Term%1").arg(n);
            const QString ko = n % 3 == 1 ? QStringLiteral("다른%1").arg(n) : QStringLiteral("말%1").arg(n);
            cell.terms << SrTerm{en, ko, {}, {}};
            cell.keywordsEn << en;
        }
        glBenchCells() << cell;
    }
}

// The floor: the same checks, and a plain label and a chip-sized label laid out per term.
void BM_RawGlossCheckAndLabels(benchmark::State& state) {
    QWidget host;
    for (auto _ : state) {
        for (const SrCell& cell : glBenchCells()) {
            auto* box = new QWidget(&host);
            auto* col = new QVBoxLayout(box);
            // The same chip call as in the other benchmark, so its cost is in both figures.
            col->addWidget(srChips(cell.keywordsEn, 0xFF00695C, false, box));
            for (const SrTerm& t : cell.terms) {
                const SrGlossResult r = SrGloss::check(t.en, t.ko);
                benchmark::DoNotOptimize(r.state);
                auto* line = new QWidget(box);
                auto* row = new QHBoxLayout(line);
                row->addWidget(new QLabel(t.en, line));
                row->addWidget(new QLabel(t.ko, line));
                col->addWidget(line);
            }
            box->resize(260, box->sizeHint().height());
            // Forces the layout now; otherwise it would wait for an event, and no event loop runs
            // here.
            col->activate();
            // Takes the child widgets along, so the host does not grow from pass to pass.
            delete box;
        }
    }
}

void BM_GlossTermLines(benchmark::State& state) {
    QWidget host;
    // Names the card u0 and its term number 2, the first of the missing ones. It has to match the
    // texts made in the set-up for that editor to be the open one.
    std::optional<QString> key = QStringLiteral("r|u0|Missing2");
    SrGlossEditors gl(key, &host, {}, {});
    for (auto _ : state) {
        for (const SrCell& cell : glBenchCells()) {
            QWidget* box = srGlossColumn2(&gl, cell, srChips(cell.keywordsEn, 0xFF00695C, false, &host), &host);
            box->resize(260, box->sizeHint().height());
            if (box->layout()) box->layout()->activate();
            delete box;
        }
    }
}

// A fixed 50 passes for both, so they are compared over the same amount of work.
BENCHMARK(BM_RawGlossCheckAndLabels)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlossTermLines)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zelvora

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, &zelvora::prepareGlBench);
}
