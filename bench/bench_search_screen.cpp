// A new search on the search page that already shows 500 cards, until the new 500 are on screen
// (the answer, the model reset, the layout and the paint of the rows in view), next to the engine
// alone on the same library: the statement and the rows made into hits. Half the paragraphs hold
// one term and half the other, so each search lists 500 other hits than the one before.
#include "bench_support.h"
#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/reading/scripture_search.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "ui/search/scripture_search_screen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

using namespace zelvora;

namespace {

// The counts must divide evenly: 20,000 over 40 × 10 chapters gives 50 paragraphs each. With
// 20,100 the division would still give 50, and paragraph 20,000 would ask for chapter index 400,
// one past the end of the list.
constexpr int kBooks = 40;
constexpr int kChapters = 10;
constexpr int kParagraphs = 20000;
const char* const kTerms[] = {"ember", "harbour"};

// The directory is declared before the database handle, so on destruction this handle is released
// first and the directory is removed last.
struct Library {
    QTemporaryDir dir;
    QString path;
    std::shared_ptr<AppDatabase> db;

    Library() {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        path = bench::workspaceDatabasePath(dir);
        db = AppDatabase::openForPath(path);
        Database& sql = db->sql();
        // One transaction holds all 20,440 inserts, rather than one commit for each row.
        sql.transaction([&] {
            QList<qint64> chapters;
            for (int b = 0; b < kBooks; ++b) {
                const qint64 book = sql.insert(
                    QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES (?, ?, ?, ?)"),
                    {QStringLiteral("book%1").arg(b), QStringLiteral("Book %1").arg(b), QStringLiteral("책 %1").arg(b),
                     b});
                for (int c = 0; c < kChapters; ++c)
                    chapters << sql.insert(QStringLiteral("INSERT INTO chapters (book_id, code, title_en, title_ko, "
                                                          "order_index) VALUES (?, ?, ?, ?, ?)"),
                                           {book, QStringLiteral("c%1").arg(c), QStringLiteral("Chapter %1").arg(c + 1),
                                            QStringLiteral("%1장").arg(c + 1), c});
            }
            const int perChapter = kParagraphs / kBooks / kChapters;
            for (int i = 0; i < kParagraphs; ++i) {
                // Paragraph 1,234 falls in chapter index 24 (1,234 / 50), which belongs to book 1
                // + 24 / 10 = 3, and gets number 35 there.
                const int chapter = i / perChapter;
                // Even paragraphs end in the first term and odd ones in the second, so each
                // chapter of 50 holds 25 of each.
                const QString en = bench::sampleEnglishParagraph().arg(i) + QLatin1Char(' ') +
                                   QString::fromLatin1(kTerms[i % 2]);
                // The book id is computed, not looked up: it relies on an empty table handing out
                // ids 1 to 40 in insertion order. Chapter ids are the ones the inserts returned.
                sql.exec(QStringLiteral("INSERT INTO paragraphs (book_id, chapter_id, number, body_en, body_ko, "
                                        "order_index) VALUES (?, ?, ?, ?, ?, ?)"),
                         {1 + chapter / kChapters, chapters[chapter], QString::number(i % perChapter + 1), en,
                          bench::sampleKoreanParagraph().arg(i), i % perChapter});
            }
        });
        setSessionDatabase(db);
        ParagraphExtrasService::instance().ensureTableAndReload(*db);
    }
};

Library& library() {
    // Built on the first call and then shared, so both benchmarks search the same rows.
    static Library lib;
    return lib;
}

// Spins the event loop until `done`, without polling sleeps; false after 30 s.
template <typename Done> bool spinUntil(Done done) {
    QElapsedTimer clock;
    clock.start();
    // The condition is tested first, so one that already holds returns without handling an event.
    // The limit is checked only between rounds of events, so one slow handler can run past it.
    while (!done()) {
        if (clock.elapsed() > 30000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

// Works the page through its own field and button, as a reader would. The two object names must
// match those the screen sets, because findChild() gives null for an unknown name and the result
// is used directly.
bool searchOnScreen(ScriptureSearchScreen& screen, const char* term) {
    screen.findChild<QLineEdit*>(QStringLiteral("searchField"))->setText(QString::fromLatin1(term));
    screen.findChild<QPushButton*>(QStringLiteral("searchGo"))->click();
    // The list of the search before also has kRowLimit hits, so the size alone cannot tell old
    // from new. The wait depends on busy() being true by the time click() returns. A term with
    // fewer matches than the limit would run into the timeout.
    if (!spinUntil([&] { return !screen.busy() && screen.hits() && screen.hits()->size() == ScriptureSearch::kRowLimit; }))
        return false;
    // Whatever the page posted for its new rows, then one paint of what is in view.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // repaint() paints before it returns, where update() would only queue the paint and leave it
    // out of the measured time.
    screen.repaint();
    return true;
}

void BM_SearchPageNewSearchOver500Cards(benchmark::State& state) {
    library();
    ScriptureSearchScreen::forgetLastSearchForTests();
    ScriptureSearchScreen screen(std::nullopt, {});
    screen.resize(1400, 900);
    screen.show();
    // This search is not timed: it fills the page so that the first timed search already replaces
    // a full list.
    if (!searchOnScreen(screen, kTerms[0])) {
        state.SkipWithError("the first search did not finish");
        return;
    }
    // Term 0 is on screen by now, so the timed searches go 1, 0, 1 and so on, and none repeats the
    // one before it.
    int next = 1;
    for (auto _ : state) {
        if (!searchOnScreen(screen, kTerms[next])) {
            state.SkipWithError("a search did not finish");
            // SkipWithError() does not leave the loop by itself.
            break;
        }
        next = 1 - next;
    }
    state.counters["hits"] = double(screen.hits() ? screen.hits()->size() : 0);
    state.counters["total"] = double(screen.total());
    // Deletions queued with deleteLater() wait for a running event loop, and only processEvents()
    // is used here, so they are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_EngineSearch(benchmark::State& state) {
    Library& lib = library();
    int next = 0;
    // Kept outside the loop so that the counters can read the last result after it.
    ScriptureSearch::Result found;
    for (auto _ : state) {
        found = ScriptureSearch::resultOf(
            ScriptureSearch::query(lib.db->sql(), {QString::fromLatin1(kTerms[next])}, false), QStringLiteral("ko"));
        benchmark::DoNotOptimize(found);
        next = 1 - next;
    }
    state.counters["hits"] = double(found.hits.size());
    state.counters["total"] = double(found.total);
}

BENCHMARK(BM_EngineSearch)->Unit(benchmark::kMillisecond);
// Wall time is the measure here because the result is waited for through the event loop, not
// returned by a call.
BENCHMARK(BM_SearchPageNewSearchOver500Cards)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, [] { library(); });
}
