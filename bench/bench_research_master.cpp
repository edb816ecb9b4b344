// A keystroke in the master view's search over 10,000 events: the master filter with a new query
// (the joined text of each card kept while the board is unchanged) against a plain loop searching
// the same texts kept the same way, and the first keystroke after a change against one that joins,
// lower-cases and searches them.
#include "bench_support.h"
#include "services/research/board/research_store.h"
#include "services/research/board/rs_master_filter.h"

#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

constexpr int kEvents = 10000;

std::shared_ptr<RsEventList> masterEvents() {
    static const std::shared_ptr<RsEventList> list = [] {
        auto out = std::make_shared<RsEventList>();
        for (int i = 0; i < kEvents; ++i) {
            auto e = std::make_shared<ResearchEvent>(QStringLiteral("r1700000000000_%1").arg(i),
                                                     QStringLiteral("영웅 2기 · 솔바르 (1853–1892)"),
                                                     QStringLiteral("Track %1").arg(i % 30));
            e->year = QString::number(1817 + i % 200);
            e->title = QStringLiteral("사건 %1 — 바그다드에서 콘스탄티노플로").arg(i);
            e->note = QStringLiteral("〔2·국가〕 ") + QString(40, QChar(0xB098 + i % 300));
            e->setTitleEn(QStringLiteral("Event %1 from Baghdad to Constantinople").arg(i));
            e->sources = {QStringLiteral("출처 %1, 12쪽").arg(i), QStringLiteral("https://example.org/s/%1").arg(i)};
            e->people = {QStringLiteral("Person %1").arg(i % 90), QStringLiteral("인물 %1").arg(i % 70)};
            e->places = {QStringLiteral("아카")};
            e->extra["importance"] = 1 + i % 3;
            out->append(e);
        }
        return out;
    }();
    return list;
}

const QSet<QString> kBenchKinds = {QStringLiteral("event"), QStringLiteral("story"), QStringLiteral("insight")};

// The keystrokes of typing "person 4": each one a new condition.
const QStringList kKeys = {QStringLiteral("p"),      QStringLiteral("pe"),      QStringLiteral("per"),
                           QStringLiteral("pers"),   QStringLiteral("perso"),   QStringLiteral("person"),
                           QStringLiteral("person "), QStringLiteral("person 4")};

void BM_MasterFilterKeystroke(benchmark::State& state) {
    ResearchStore store;
    store.events = masterEvents();
    const QList<Book> books;
    RsMasterFilter filter;
    // The first search of the board builds the joined texts once.
    filter.events(store, books, {QStringLiteral("warm"), {}, kBenchKinds, {}, false});
    qsizetype hits = 0;
    int n = 0;
    const int before = filter.computed();
    for (auto _ : state) {
        // A switched-off track no card has makes every condition new: the cache never answers.
        RsMvCondition cond{kKeys[n % kKeys.size()], {QStringLiteral("Track 7"), QString::number(n)}, kBenchKinds, {}, false};
        hits += filter.events(store, books, cond)->size();
        ++n;
    }
    benchmark::DoNotOptimize(hits);
    if (filter.computed() - before != n) state.SkipWithError("the filter answered from its cache");
    bench::setFloor(state, "BM_MasterFilterFloorContainsOfKeptTexts");
}
BENCHMARK(BM_MasterFilterKeystroke)->Unit(benchmark::kMillisecond);

void BM_MasterFilterFloorJoinLowerContains(benchmark::State& state) {
    const RsEventList& events = *masterEvents();
    qsizetype hits = 0;
    int n = 0;
    for (auto _ : state) {
        const QString q = kKeys[n % kKeys.size()];
        for (const auto& e : events) {
            const QString hay = (e->title + QLatin1Char(' ') + e->titleEn() + QLatin1Char(' ') + e->noteEn() + QLatin1Char(' ') +
                                 e->year + QLatin1Char(' ') + e->phase + QLatin1Char(' ') + e->track + QLatin1Char(' ') + e->note +
                                 QLatin1Char(' ') + e->sources.join(QLatin1Char(' ')) + QLatin1Char(' ') + e->links.join(QLatin1Char(' ')) +
                                 QLatin1Char(' ') + e->people.join(QLatin1Char(' ')) + QLatin1Char(' ') + e->places.join(QLatin1Char(' ')))
                                    .toLower();
            hits += hay.contains(q);
        }
        ++n;
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_MasterFilterFloorJoinLowerContains)->Unit(benchmark::kMillisecond);

// The floor of a keystroke while the board is unchanged: the same joined, lower-cased texts,
// made once as the filter keeps them, searched for the new query.
void BM_MasterFilterFloorContainsOfKeptTexts(benchmark::State& state) {
    QStringList kept;
    for (const auto& e : *masterEvents())
        kept << (e->title + QLatin1Char(' ') + e->titleEn() + QLatin1Char(' ') + e->noteEn() + QLatin1Char(' ') + e->year +
                 QLatin1Char(' ') + e->phase + QLatin1Char(' ') + e->track + QLatin1Char(' ') + e->note + QLatin1Char(' ') +
                 e->sources.join(QLatin1Char(' ')) + QLatin1Char(' ') + e->links.join(QLatin1Char(' ')) + QLatin1Char(' ') +
                 e->people.join(QLatin1Char(' ')) + QLatin1Char(' ') + e->places.join(QLatin1Char(' ')))
                    .toLower();
    qsizetype hits = 0;
    int n = 0;
    for (auto _ : state) {
        const QString& q = kKeys[n++ % kKeys.size()];
        for (const QString& hay : std::as_const(kept)) hits += hay.contains(q);
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_MasterFilterFloorContainsOfKeptTexts)->Unit(benchmark::kMillisecond);

// The first keystroke after the board changed: the joined texts are built again.
void BM_MasterFilterFirstKeystroke(benchmark::State& state) {
    ResearchStore store;
    store.events = masterEvents();
    const QList<Book> books;
    qsizetype hits = 0;
    for (auto _ : state) {
        RsMasterFilter filter;
        hits += filter.events(store, books, {QStringLiteral("p"), {}, kBenchKinds, {}, false})->size();
    }
    benchmark::DoNotOptimize(hits);
    bench::setFloor(state, "BM_MasterFilterFloorJoinLowerContains");
}
BENCHMARK(BM_MasterFilterFirstKeystroke)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv);
}
