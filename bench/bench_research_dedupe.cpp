// The research board's card folding and the two pickers' keystrokes, each beside the bare loop
// of the same work: keys built into a QHash, and lower-casing and contains-testing the texts.
#include "bench_support.h"

#include "services/glossary/nm_style_service.h"
#include "services/research/board/research_dedupe.h"
#include "services/research/board/translit_names.h"
#include "services/settings/app_settings.h"
#include "ui/research/board/page/research_pickers.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLineEdit>
#include <QListView>
#include <QRandomGenerator>

using namespace zelvora;

namespace {

constexpr int kCards = 12000;
constexpr int kDuplicates = 3000;
constexpr int kBooks = 20000;
constexpr int kNames = 50000;

std::shared_ptr<RsEventList> s_cards;
QList<Book> s_books;

QString word(QRandomGenerator& rng) {
    static const char* words[] = {"tablet", "letter", "garden", "prayer", "journey", "exile", "house", "shrine", "covenant", "light"};
    return QString::fromLatin1(words[rng.bounded(10)]);
}

void prepare() {
    QRandomGenerator rng(72);
    s_cards = std::make_shared<RsEventList>();
    for (int i = 0; i < kCards - kDuplicates; ++i) {
        auto e = std::make_shared<ResearchEvent>(QStringLiteral("e%1").arg(i), QString(), QString());
        e->title = word(rng) + u' ' + bench::hangulSyllables(rng, 6) + QStringLiteral(" (%1)!").arg(i);
        e->year = QString::number(1844 + i % 180);
        e->mon = QString::number(1 + i % 12);
        e->day = QString::number(1 + i % 28);
        e->note = bench::sampleKoreanParagraph();
        e->people = {bench::hangulSyllables(rng, 3)};
        s_cards->append(e);
    }
    // The duplicates differ in case and punctuation and are spread through the list.
    for (int i = 0; i < kDuplicates; ++i) {
        const auto& of = s_cards->at(rng.bounded(kCards - kDuplicates));
        auto e = std::make_shared<ResearchEvent>(*of);
        e->id = QStringLiteral("d%1").arg(i);
        e->title = of->title.toUpper().replace(u' ', QStringLiteral(" - "));
        s_cards->insert(rng.bounded(s_cards->size() + 1), e);
    }
    for (int i = 0; i < kBooks; ++i) {
        Book b;
        b.id = i + 1;
        b.titleEn = word(rng) + u' ' + word(rng) + QStringLiteral(" Volume %1").arg(i);
        b.titleKo = bench::hangulSyllables(rng, 8);
        s_books << b;
    }
    QString glossary;
    for (int i = 0; i < kNames; ++i)
        glossary += word(rng) + QString::number(i) + QStringLiteral(" = ") + bench::hangulSyllables(rng, 4) + QString::number(i) + u'\n';
    NmStyleService::instance()._reset();
    appSettings().setDomainGlossary(QStringLiteral("음차 bench"), glossary);
    TranslitNames::reload();
}

// The folding builds every card's key as its floor does and little more (3 % more instructions),
// so the two differ by what the machine is doing while each runs: a shared core here runs at half
// speed for seconds at a time, and three passes of the folding then three of its floor put one in
// a slow stretch and the other in a quick one (0.64x to 1.82x from run to run). Twenty-five passes
// of 40 ms of each, shuffled in with each other (main), put both medians on the same stretches
// (1.06x to 1.21x).
void heldToFloor(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Repetitions(25)->MinTime(0.04);
}

void BM_DedupeCards(benchmark::State& state) {
    qsizetype kept = 0;
    for (auto _ : state) {
        const auto out = _orbDedupe(s_cards);
        kept = out->size();
        benchmark::DoNotOptimize(out);
    }
    if (kept != kCards - kDuplicates) state.SkipWithError("the duplicates were not folded");
    bench::setTarget(state, "BM_DedupeKeysFloor", 1.5);
}
BENCHMARK(BM_DedupeCards)->Apply(heldToFloor);

void BM_DedupeKeysFloor(benchmark::State& state) {
    for (auto _ : state) {
        // Sized at once, as the folding's own table is: growing it would be work the folding does not do.
        QHash<QString, qsizetype> keys;
        keys.reserve(s_cards->size());
        for (qsizetype i = 0; i < s_cards->size(); ++i) keys.insert(_orbDdKey(*s_cards->at(i)), i);
        benchmark::DoNotOptimize(keys);
    }
}
BENCHMARK(BM_DedupeKeysFloor)->Apply(heldToFloor);

// Two keystrokes a round: a letter typed and taken back.
const QString kTyped[] = {QStringLiteral("lig"), QStringLiteral("ligh")};

template <typename Picker> void keystrokes(benchmark::State& state, Picker& picker) {
    picker.show();
    int k = 0;
    for (auto _ : state) {
        picker.search()->setText(kTyped[k++ % 2]);
        picker.list()->doItemsLayout();
        picker.list()->viewport()->repaint();
    }
    if (picker.model()->rowCount() == 0) state.SkipWithError("the search found nothing");
}

void BM_BookPickerKeystroke(benchmark::State& state) {
    RsBookPicker picker(s_books, false);
    keystrokes(state, picker);
    bench::setTarget(state, "BM_BookFilterFloor", 2, 16);
}
BENCHMARK(BM_BookPickerKeystroke)->Unit(benchmark::kMillisecond);

// The titles lower-cased once, as a picker keeps them while its list stands; each keystroke
// searches them.
void BM_BookFilterFloor(benchmark::State& state) {
    QList<std::pair<QString, QString>> lowered;
    for (const Book& b : s_books) lowered.append({b.titleEn.toLower(), b.titleKo.toLower()});
    int k = 0;
    for (auto _ : state) {
        const QString q = kTyped[k++ % 2];
        QList<int> shown;
        for (int i = 0; i < lowered.size(); ++i)
            if (lowered.at(i).first.contains(q) || lowered.at(i).second.contains(q)) shown << i;
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(BM_BookFilterFloor)->Unit(benchmark::kMillisecond);

// The names lower-cased once, as the picker keeps them while its list stands.
QList<std::pair<QString, QString>> loweredNames() {
    QList<std::pair<QString, QString>> lowered;
    for (const QString& name : TranslitNames::ko()) lowered.append({name.toLower(), TranslitNames::enOf().value(name).toLower()});
    return lowered;
}

QList<int> namesContaining(const QList<std::pair<QString, QString>>& lowered, const QString& q) {
    QList<int> shown;
    for (int i = 0; i < lowered.size(); ++i)
        if (lowered.at(i).first.contains(q) || lowered.at(i).second.contains(q)) shown << i;
    return shown;
}

// Every keystroke times the bare search too, the two in turn, which goes first changing at each
// keystroke, so that both meet the same stretch of the machine: the search is most of a
// keystroke's work, and in repetitions of their own one whole run put the keystrokes at 2.6 times
// the search where runs of the program alone put them at 0.9 to 1.5.
void BM_NamePickerKeystroke(benchmark::State& state) {
    RsTranslitPicker picker({}, QStringLiteral("인물"));
    picker.show();
    const auto lowered = loweredNames();
    qint64 keystrokeNs = 0;
    qint64 floorNs = 0;
    bool floorFirst = false;
    int k = 0;
    const auto runFloor = [&](const QString& q) {
        QElapsedTimer clock;
        clock.start();
        benchmark::DoNotOptimize(namesContaining(lowered, q));
        floorNs += clock.nsecsElapsed();
    };
    for (auto _ : state) {
        const QString& typed = kTyped[k++ % 2];
        if (floorFirst) runFloor(typed);
        QElapsedTimer clock;
        clock.start();
        picker.search()->setText(typed);
        picker.list()->doItemsLayout();
        picker.list()->viewport()->repaint();
        const qint64 ns = clock.nsecsElapsed();
        if (!floorFirst) runFloor(typed);
        floorFirst = !floorFirst;
        keystrokeNs += ns;
        state.SetIterationTime(double(ns) / 1e9);
    }
    if (picker.model()->rowCount() == 0) state.SkipWithError("the search found nothing");
    if (TranslitNames::ko().size() != kNames) state.SkipWithError("the name list is not the one made");
    bench::setPairedCounters(state, keystrokeNs, floorNs);
    bench::setTarget(state, "BM_NameFilterFloor", 2, 16, "paired=BM_NameFilterFloor");
}
BENCHMARK(BM_NamePickerKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond);

// The bare search alone, in passes of its own.
void BM_NameFilterFloor(benchmark::State& state) {
    const auto lowered = loweredNames();
    int k = 0;
    for (auto _ : state) benchmark::DoNotOptimize(namesContaining(lowered, kTyped[k++ % 2]));
}
BENCHMARK(BM_NameFilterFloor)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Each benchmark's passes at their own moments, shuffled in with the others'.
    return zelvora::bench::runBenchmarksInterleaved(argc, argv, prepare);
}
