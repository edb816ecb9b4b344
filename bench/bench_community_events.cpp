// The calendar and the daily readings read every community event at each load: 5,000 events
// through the repository, beside the same SELECT stepped through the SQLite C API. Later loads
// find the stored times already read; the first load after a start is shown beside them.
#include "bench_support.h"
#include "repositories/tavir_calendar_repository.h"

#include <QTemporaryDir>

using namespace zelvora;

namespace {

constexpr int kEvents = 5000;

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

// Events over four years as the editors store them: local midnight dates, a third with a start
// time and reminders, some with a place and a note, daily readings among them.
void prepare() {
    bench::openEmptyWorkspace(folder());
    TavirCalendarRepository& repo = tavirCalendarRepository();
    repo.ensureTables();
    QRandomGenerator rng(11);
    database().sql().transaction([&] {
        for (int i = 0; i < kEvents; ++i) {
            const QDate day = QDate(2023, 1, 1).addDays(rng.bounded(4 * 365));
            CommunityEvent e = CommunityEvent::make(QDateTime(day, QTime(0, 0)),
                                                    QStringLiteral("모임 ") + bench::hangulSyllables(rng, 8));
            e.id = QStringLiteral("ev-%1").arg(1700000000000000LL + i);
            e.createdAt = QDateTime(day.addDays(-rng.bounded(60)), QTime(rng.bounded(24), rng.bounded(60), 0, 123));
            if (i % 3 == 0) {
                e.time = QStringLiteral("%1:%2").arg(rng.bounded(24), 2, 10, QChar(u'0')).arg(rng.bounded(60), 2, 10, QChar(u'0'));
                e.remind = QStringLiteral("60,10");
            }
            if (i % 4 == 0) e.location = QStringLiteral("서울 ") + bench::hangulSyllables(rng, 4);
            if (i % 5 == 0) e.note = QStringLiteral("[DR1]HP|%1|%2\n").arg(i).arg(i % 70) + bench::hangulSyllables(rng, 60);
            repo.upsertEvent(e);
        }
    });
}

void BM_RawEventsSelect(benchmark::State& state) {
    bench::RawStatements raw(bench::workspaceDatabasePath(folder()), "SELECT * FROM community_events ORDER BY date");
    if (!raw.error().empty()) {
        state.SkipWithError(raw.error().c_str());
        return;
    }
    for (auto _ : state)
        if (raw.run() != kEvents) state.SkipWithError("not every event");
}
BENCHMARK(BM_RawEventsSelect)->Unit(benchmark::kMillisecond)->UseRealTime();

// Not a floor: the same rows with each text made a QString, which every record needs and the
// floor leaves out; it shows how much of the gap the text conversion alone is.
void BM_RawEventsAsStrings(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(bench::workspaceDatabasePath(folder())).constData(), &db, SQLITE_OPEN_READONLY,
                    nullptr);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT * FROM community_events ORDER BY date", -1, &st, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    for (auto _ : state) {
        QList<QString> texts;
        texts.reserve(kEvents * 8);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                texts << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                           sqlite3_column_bytes(st, c));
        sqlite3_reset(st);
        if (texts.size() != kEvents * 8) state.SkipWithError("not every event");
        benchmark::DoNotOptimize(texts.constData());
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    bench::setFloor(state, "BM_RawEventsSelect");
}
BENCHMARK(BM_RawEventsAsStrings)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AllEvents(benchmark::State& state) {
    TavirCalendarRepository& repo = tavirCalendarRepository();
    for (auto _ : state) {
        const QList<CommunityEvent> all = repo.allEvents();
        if (all.size() != kEvents) state.SkipWithError("not every event");
        benchmark::DoNotOptimize(all.constData());
    }
    bench::setTarget(state, "BM_RawEventsSelect", 1.5);
}
BENCHMARK(BM_AllEvents)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first load after a start, before any stored time was read once.
void BM_AllEventsFirstRead(benchmark::State& state) {
    TavirCalendarRepository& repo = tavirCalendarRepository();
    for (auto _ : state) {
        state.PauseTiming();
        repo.forgetParsedTimesForTests();
        state.ResumeTiming();
        const QList<CommunityEvent> all = repo.allEvents();
        if (all.size() != kEvents) state.SkipWithError("not every event");
        benchmark::DoNotOptimize(all.constData());
    }
    bench::setFloor(state, "BM_RawEventsSelect");
}
BENCHMARK(BM_AllEventsFirstRead)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // Each repetition at a moment of its own, the figure's beside the floor's: measured one after
    // the other on a busy machine, their ratio read from 1.44x to 1.66x from one run to the next.
    return zelvora::bench::runBenchmarksInterleaved(argc, argv, prepare);
}
