// The finance store: every save and delete waits for a reload of the whole book (20,000 entries
// beside the same SELECT stepped through the C API with each receipts list parsed); a first
// reload after 2,000 overdue weeks waits for their posting (beside the same inserts through the
// C API in one transaction); the ledger asks for the coming year's plans on every build; every
// figure on the finance screens is a number or money text.
#include "bench_support.h"
#include "repositories/biz_repository.h"
#include "services/finance/biz_format.h"

#include <QJsonDocument>
#include <QLocale>
#include <QTemporaryDir>

using namespace zelvora;

namespace {

constexpr int kEntries = 20000;
constexpr int kOverdueWeeks = 2000;
constexpr int kOrigins = 200;
constexpr int kFigures = 100000;

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

std::shared_ptr<AppDatabase>& bookDb() {
    static std::shared_ptr<AppDatabase> db;
    return db;
}
std::shared_ptr<AppDatabase>& postingDb() {
    static std::shared_ptr<AppDatabase> db;
    return db;
}
std::shared_ptr<AppDatabase>& originsDb() {
    static std::shared_ptr<AppDatabase> db;
    return db;
}

std::shared_ptr<AppDatabase> financeFile(const char* name) {
    auto db = AppDatabase::openForPath(folder().filePath(QString::fromLatin1(name) + QStringLiteral("/db/tavir_scripture.sqlite")));
    BizRepository::ensureTables(db->sql());
    return db;
}

const QDate& benchToday() {
    static const QDate today = QDate::currentDate();
    return today;
}

// A book of four years: most entries plain, one in ten with receipts, memos of a few words.
void prepare() {
    bench::openEmptyWorkspace(folder());
    QRandomGenerator rng(5);
    bookDb() = financeFile("book");
    bookDb()->sql().transaction([&] {
        for (int i = 0; i < kEntries; ++i) {
            const QString receipts = i % 10 == 0 ? QStringLiteral("[\"rcpt_%1_a.jpg\",\"rcpt_%1_b.pdf\"]").arg(i) : QStringLiteral("[]");
            bookDb()->sql().exec(
                QStringLiteral("INSERT INTO finance_entries (id, date, kind, category, amount, memo, receipts_json) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                {QStringLiteral("fin-%1").arg(i), BizRepository::_ymd(QDate(2022, 3, 21).addDays(rng.bounded(4 * 365))),
                 i % 3 ? QStringLiteral("expense") : QStringLiteral("income"), QStringLiteral("huququllah"),
                 QVariant::fromValue<qint64>(rng.bounded(1, 5000000)), QStringLiteral("메모 ") + bench::hangulSyllables(rng, 10),
                 receipts});
        }
    });
    postingDb() = financeFile("posting");
    postingDb()->sql().exec(QStringLiteral("INSERT INTO finance_entries (id, date, kind, amount, memo, repeat_rule) "
                                           "VALUES ('weekly-origin', ?, 'income', 120, 'weekly gift', 'weekly')"),
                            {BizRepository::_ymd(benchToday().addDays(-7 * (kOverdueWeeks + 5)))});
    originsDb() = financeFile("origins");
    const char* rules[] = {"weekly", "monthly", "yearly"};
    for (int i = 0; i < kOrigins; ++i)
        originsDb()->sql().exec(QStringLiteral("INSERT INTO finance_entries (id, date, amount, repeat_rule, repeat_until) "
                                               "VALUES (?, ?, 10, ?, ?)"),
                                {QStringLiteral("origin-%1").arg(i),
                                 BizRepository::_ymd(benchToday().addDays(-rng.bounded(10 * 365))), QString::fromLatin1(rules[i % 3]),
                                 i % 7 == 0 ? BizRepository::_ymd(benchToday().addDays(rng.bounded(400))) : QString()});
}

// The reload and the posting beside their floors: a repetition is a tenth of a second of a few
// passes, and on a shared machine one of three fell on a busy moment often enough to move the
// median. Nine of each, shuffled in with the others (main).
void againstFloor(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);
}

void BM_RawFinanceSelect(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(bookDb()->path()).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT * FROM finance_entries ORDER BY date DESC, created_at DESC", -1, &st, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    int receiptsColumn = -1;
    for (int c = 0; c < sqlite3_column_count(st); ++c)
        if (qstrcmp(sqlite3_column_name(st, c), "receipts_json") == 0) receiptsColumn = c;
    for (auto _ : state) {
        int rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            const QJsonDocument receipts = QJsonDocument::fromJson(QByteArray(
                reinterpret_cast<const char*>(sqlite3_column_text(st, receiptsColumn)), sqlite3_column_bytes(st, receiptsColumn)));
            benchmark::DoNotOptimize(receipts.isArray());
            ++rows;
        }
        sqlite3_reset(st);
        if (rows != kEntries) state.SkipWithError("not every entry");
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}
BENCHMARK(BM_RawFinanceSelect)->Apply(againstFloor);

void BM_FinanceReload(benchmark::State& state) {
    setSessionDatabase(bookDb());
    BizRepository& store = BizRepository::instance();
    store.setTodayForTests(std::nullopt);
    for (auto _ : state) {
        store.reload();
        if (store.entries().size() != kEntries) state.SkipWithError("not every entry");
    }
    bench::setTarget(state, "BM_RawFinanceSelect", 2.0);
}
BENCHMARK(BM_FinanceReload)->Apply(againstFloor);

// The same rows as the posting writes, through one prepared insert in one transaction.
void BM_RawPostingInserts(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(postingDb()->path()).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* ins = nullptr;
    if (sqlite3_prepare_v2(db,
                           "INSERT OR IGNORE INTO finance_entries (id, date, kind, category, amount, memo, account_id, campaign_id, "
                           "channel_id, source, fund_account, receipts_json, repeat_rule, repeat_until, series_id) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'recur', ?, '[]', '', '', ?)",
                           -1, &ins, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    const QDate start = benchToday().addDays(-7 * (kOverdueWeeks + 5));
    // Every value of the row bound, as the posting binds them; the origin's own in hand already.
    const QByteArray kind("income"), category, memo("weekly gift"), empty, series("raw");
    const auto bindText = [ins](int at, const QByteArray& text) {
        sqlite3_bind_text(ins, at, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    };
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        int inserted = 0;
        for (int n = 1; n <= kOverdueWeeks; ++n) {
            const QString day = BizRepository::_ymd(start.addDays(7 * n));
            const QByteArray id = BizRepository::occurrenceId(QStringLiteral("raw"), day).toUtf8();
            const QByteArray date = day.toUtf8();
            bindText(1, id);
            bindText(2, date);
            bindText(3, kind);
            bindText(4, category);
            sqlite3_bind_int64(ins, 5, 120);
            bindText(6, memo);
            for (int at : {7, 8, 9, 10}) bindText(at, empty);
            bindText(11, series);
            if (sqlite3_step(ins) == SQLITE_DONE) inserted += sqlite3_changes(db);
            sqlite3_reset(ins);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        if (inserted != kOverdueWeeks) state.SkipWithError("not every row inserted");
        state.PauseTiming();
        sqlite3_exec(db, "DELETE FROM finance_entries WHERE series_id = 'raw'", nullptr, nullptr, nullptr);
        state.ResumeTiming();
    }
    sqlite3_finalize(ins);
    sqlite3_close(db);
}
BENCHMARK(BM_RawPostingInserts)->Apply(againstFloor);

void BM_FinancePosting(benchmark::State& state) {
    setSessionDatabase(postingDb());
    BizRepository& store = BizRepository::instance();
    Database& db = postingDb()->sql();
    // Read the origin alone, before any of its weeks is due.
    db.exec(QStringLiteral("DELETE FROM finance_entries WHERE series_id <> ''"));
    store.setTodayForTests(QDate(1900, 1, 1));
    store.reload();
    store.setTodayForTests(benchToday());
    for (auto _ : state) {
        const int posted = store._postRecurring(db);
        if (posted != kOverdueWeeks) state.SkipWithError("not every week posted");
        state.PauseTiming();
        db.exec(QStringLiteral("DELETE FROM finance_entries WHERE series_id <> ''"));
        state.ResumeTiming();
    }
    store.setTodayForTests(std::nullopt);
    bench::setTarget(state, "BM_RawPostingInserts", 1.5);
}
BENCHMARK(BM_FinancePosting)->Apply(againstFloor);

void BM_RecurringUpcoming(benchmark::State& state) {
    setSessionDatabase(originsDb());
    BizRepository& store = BizRepository::instance();
    // The origins as they are, none of their occurrences posted: the most work a plan list meets.
    store.setTodayForTests(QDate(1900, 1, 1));
    store.reload();
    store.setTodayForTests(benchToday());
    for (auto _ : state) {
        const QList<FinanceEntry> plans = store.recurringUpcoming();
        if (plans.isEmpty()) state.SkipWithError("no plans");
        benchmark::DoNotOptimize(plans.constData());
    }
    store.setTodayForTests(std::nullopt);
    bench::setTimeTarget(state, 2);
}
BENCHMARK(BM_RecurringUpcoming)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<qint64> figures() {
    std::vector<qint64> v;
    QRandomGenerator rng(3);
    for (int i = 0; i < kFigures; ++i) v.push_back(qint64(rng.bounded(20000000)) - 10000000);
    return v;
}

// The floor of the number and money texts: each figure's grouped text from the default locale.
void localeTexts(const std::vector<qint64>& values) {
    for (qint64 v : values) {
        const QString text = QLocale().toString(v);
        benchmark::DoNotOptimize(text.constData());
    }
}

void BM_LocaleToString(benchmark::State& state) {
    const std::vector<qint64> values = figures();
    for (auto _ : state) localeTexts(values);
}
BENCHMARK(BM_LocaleToString)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BizNum(benchmark::State& state) {
    const std::vector<qint64> values = figures();
    for (auto _ : state)
        for (qint64 v : values) {
            const QString text = bizNum(v);
            benchmark::DoNotOptimize(text.constData());
        }
    bench::setTarget(state, "BM_LocaleToString", 1.5);
}
BENCHMARK(BM_BizNum)->Unit(benchmark::kMillisecond)->UseRealTime();

// A pass of either is some 30 ms, and in repetitions of their own one whole run met the money
// texts at twice their floor on a busy stretch that the floor's repetitions missed. So every
// iteration times the floor too, in turn with the money texts, which goes first changing at each
// iteration; the ratio is the median over repetitions of the two times in the same iterations.
void BM_BizMoney(benchmark::State& state) {
    const std::vector<qint64> values = figures();
    const QString currency = QStringLiteral("USD");
    const auto money = [&] {
        QElapsedTimer clock;
        clock.start();
        for (qint64 v : values) {
            const QString text = bizMoney(v, currency);
            benchmark::DoNotOptimize(text.constData());
        }
        return clock.nsecsElapsed();
    };
    const auto floor = [&] {
        QElapsedTimer clock;
        clock.start();
        localeTexts(values);
        return clock.nsecsElapsed();
    };
    qint64 moneyNs = 0;
    qint64 floorNs = 0;
    bool floorFirst = false;
    for (auto _ : state) {
        if (floorFirst) floorNs += floor();
        const qint64 ns = money();
        if (!floorFirst) floorNs += floor();
        floorFirst = !floorFirst;
        moneyNs += ns;
        state.SetIterationTime(double(ns) / 1e9);
    }
    bench::setPairedCounters(state, moneyNs, floorNs);
    bench::setTarget(state, "BM_LocaleToString", 1.5, 0, "paired=BM_LocaleToString");
}
BENCHMARK(BM_BizMoney)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    // Each figure beside its floor at the same moments: repetitions shuffled, each figure setting
    // its own book and day first.
    return zelvora::bench::runBenchmarksInterleaved(argc, argv, prepare);
}
