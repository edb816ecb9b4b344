// The contents badges of the Scripture Research screen: the mismatched and open-revision cards of
// a 5,000-card book in 200 chapters, counted once per rebuild, beside a bare loop that asks the
// card check and the revision overlay once per card.
#include "bench_support.h"

#include "models/app_database.h"
#include "services/analysis/revision_overlay.h"
#include "services/research/cards/sr_card_checks.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "support/await_task.h"
#include "ui/research/scripture/sr_cards.h"

using namespace zelvora;

namespace {

constexpr int kBadgeCards = 5000;
constexpr int kBadgeChapters = 200;

QTemporaryDir& badgeDir() {
    static QTemporaryDir d;
    return d;
}
QList<SrCell> s_badgeCells;
QStringList s_badgeChapters;

// Cards joined to paragraphs 1..5000; every 7th names a keyword its text lacks, every 5th has an
// open analysis suggestion and every 9th an accepted one.
void makeBadgeBook() {
    bench::openEmptyWorkspace(badgeDir());
    AppDatabase& db = database();
    KqzBridge::install(db);
    db.sql().transaction([&] {
        for (int i = 0; i < kBadgeCards; ++i) {
            const qint64 pid = i + 1;
            SrCell c;
            c.paraUid = QStringLiteral("bc%1").arg(i);
            c.ch = QStringLiteral("ch_%1").arg(i * kBadgeChapters / kBadgeCards + 1);
            c.num = QString::number(i + 1);
            c.pid = pid;
            c.en = QStringLiteral("And the word went out over the hills %1").arg(i);
            c.ko = QStringLiteral("그 말씀이 언덕 너머로 퍼져 나갔다 %1").arg(i);
            c.keywordsEn = {QStringLiteral("word"), i % 7 == 0 ? QStringLiteral("valley") : QStringLiteral("hills")};
            c.keywordsKo = {QStringLiteral("말씀"), QStringLiteral("언덕")};
            s_badgeCells << c;
            if (!s_badgeChapters.contains(c.ch)) s_badgeChapters << c.ch;
            if (i % 5 != 0 && i % 9 != 0) continue;
            const QString uid = KqzBridge::ensureUid(db, QStringLiteral("para"), QString::number(pid));
            db.sql().exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, book_uid, status, note) VALUES (?, ?, '', ?, ?)"),
                          {QStringLiteral("bs%1").arg(i), uid, i % 5 == 0 ? QStringLiteral("open") : QStringLiteral("accepted"),
                           QStringLiteral("요약\n\u27E6R\u27E7[]")});
        }
    });
    test::awaitTask(revisionOverlay().reload(), 120000);
}

// What a rebuild of the contents panel asks: one count of the book, then the book's and each
// chapter's two badges.
void BM_ContentsBadges(benchmark::State& state) {
    for (auto _ : state) {
        const SrCardCounts counts = srCountCards(s_badgeCells);
        int shown = counts.staleAll + counts.revOpenAll;
        for (const QString& ch : s_badgeChapters) shown += counts.stale.value(ch) + counts.revOpen.value(ch);
        benchmark::DoNotOptimize(shown);
    }
    bench::setTarget(state, "BM_ContentsBadgesFloor", 2.0);
}
BENCHMARK(BM_ContentsBadges)->Unit(benchmark::kMillisecond);

// The floor: the card check and the overlay's open suggestion, once per card.
void BM_ContentsBadgesFloor(benchmark::State& state) {
    const RevisionOverlay& overlay = revisionOverlay();
    for (auto _ : state) {
        int stale = 0, open = 0;
        for (const SrCell& c : s_badgeCells) {
            stale += srCardStale(c) ? 1 : 0;
            open += overlay.openOf(c.pid) ? 1 : 0;
        }
        benchmark::DoNotOptimize(stale + open);
    }
    state.SetLabel("srCardStale and openOf per card");
}
BENCHMARK(BM_ContentsBadgesFloor)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv, makeBadgeBook); }
