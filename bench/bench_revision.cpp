// The revision check beside its floors: the plan's glossary hits and banned-word test beside one
// fold and an indexOf per pre-folded term; wordDiff beside `diff --minimal` over the same tokens;
// the overlay reload beside a plain SQLite loop that decodes each note; the cost statistics beside
// awk summing the same columns; a variant-cache write beside a plain save-and-rename.
#include "bench_support.h"

#include "services/analysis/rev_plan.h"
#include "services/analysis/rev_usage_stats.h"
#include "services/analysis/revision_overlay.h"
#include "services/analysis/var_analysis_store.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "support/await_task.h"
#include "util/json_text.h"
#include "util/text_diff.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSaveFile>
#include <QTextStream>
#include <nlohmann/json.hpp>
#include <ctime>
#include <sys/resource.h>

namespace zelvora {
namespace {

using Json = nlohmann::ordered_json;

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

// --- plan -------------------------------------------------------------------------------------

struct PlanData {
    RevPlan plan;
    QString source;
    QStringList folded;
};

PlanData& planData() {
    static PlanData d = [] {
        QRandomGenerator rng(7);
        QList<LexRow> rows;
        rows.reserve(50000);
        for (int i = 0; i < 50000; ++i)
            rows.append({QStringLiteral("G"), QStringLiteral("term%1x").arg(i), QStringLiteral("값")});
        Json entry = {{"system_template", "s"}, {"user_template", "u"},
                      {"banned_words", Json::array({"하느님", "성도"})},
                      {"banned_exceptions", {{"하느님", Json::array({"하느님의 나라"})}}}};
        Json doc = {{"langs", {{"ko", entry}}}};
        PlanData out;
        out.plan = revPlanOf(RevRules(doc, QStringLiteral("external"), QStringLiteral("bench")), rows);
        while (out.source.size() < 5000)
            out.source += QStringLiteral("The Ṭarāz of term%1x shines ").arg(rng.bounded(50000));
        out.source.truncate(5000);
        for (const LexRow& r : rows)
            out.folded << revFold(r.term);
        return out;
    }();
    return d;
}

void BM_PlanGlossaryHitsAndBanned(benchmark::State& state) {
    PlanData& d = planData();
    for (auto _ : state) {
        benchmark::DoNotOptimize(revGlossaryHits(d.plan, d.source));
        benchmark::DoNotOptimize(_hasBanned(d.plan, d.source));
    }
}
BENCHMARK(BM_PlanGlossaryHitsAndBanned)->Unit(benchmark::kMillisecond);

void BM_FoldOnceIndexOfPerTerm(benchmark::State& state) {
    PlanData& d = planData();
    for (auto _ : state) {
        const QString text = revFold(d.source);
        int hits = 0;
        for (const QString& term : d.folded)
            if (text.indexOf(term) >= 0) ++hits;
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_FoldOnceIndexOfPerTerm)->Unit(benchmark::kMillisecond);

// --- word diff --------------------------------------------------------------------------------

std::pair<QString, QString> diffTexts(bool middle) {
    QRandomGenerator rng(11);
    const auto word = [&rng] { return bench::hangulSyllables(rng, 1 + int(rng.bounded(4))); };
    if (middle) {
        QStringList a;
        QStringList b;
        for (int i = 0; i < 2000; ++i) {
            a << word();
            b << word();
        }
        return {QStringLiteral("같은 앞 ") + a.join(u' ') + QStringLiteral(" 같은 끝"),
                QStringLiteral("같은 앞 ") + b.join(u' ') + QStringLiteral(" 같은 끝")};
    }
    QStringList a;
    qsizetype size = 0;
    while (size < 5000) {
        a << word();
        size += a.last().size() + 1;
    }
    QStringList b = a;
    for (qsizetype i = 0; i < b.size(); ++i)
        if (rng.bounded(100) < 5) b[i] = word();
    return {a.join(u' '), b.join(u' ')};
}

long maxRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void wordDiffBench(benchmark::State& state, bool middle) {
    const auto [a, b] = diffTexts(middle);
    const long before = maxRssKb();
    for (auto _ : state)
        benchmark::DoNotOptimize(wordDiff(a, b));
    state.counters["peak_rss_growth_kb"] = double(maxRssKb() - before);
}
void BM_WordDiff5000Chars(benchmark::State& state) {
    wordDiffBench(state, false);
}
void BM_WordDiffMiddle2000Tokens(benchmark::State& state) {
    wordDiffBench(state, true);
}
BENCHMARK(BM_WordDiff5000Chars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordDiffMiddle2000Tokens)->Unit(benchmark::kMillisecond);

void diffMinimalBench(benchmark::State& state, bool middle) {
    const auto [a, b] = diffTexts(middle);
    const QString left = scratch().filePath(middle ? QStringLiteral("m_a") : QStringLiteral("t_a"));
    const QString right = scratch().filePath(middle ? QStringLiteral("m_b") : QStringLiteral("t_b"));
    for (const auto& [path, text] : {std::pair{left, a}, std::pair{right, b}}) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(diffTokens(text).join(u'\n').toUtf8() + '\n');
    }
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("diff"), {QStringLiteral("--minimal"), left, right});
        if (!p.waitForFinished(60000)) state.SkipWithError("diff failed");
        benchmark::DoNotOptimize(p.readAllStandardOutput());
    }
}
void BM_DiffMinimal5000Chars(benchmark::State& state) {
    diffMinimalBench(state, false);
}
void BM_DiffMinimalMiddle2000Tokens(benchmark::State& state) {
    diffMinimalBench(state, true);
}
// The wait is diff's, as it is awk's below and a worker's for the reload: real time picks the
// count, else this process's little time ran them hundreds of times over. Half a second of diffs
// a repetition: the start of a process swings with the load, and a tenth held too few.
BENCHMARK(BM_DiffMinimal5000Chars)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_DiffMinimalMiddle2000Tokens)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);

// --- overlay ----------------------------------------------------------------------------------

const char* kOverlayQuery =
    "SELECT CAST(i.local AS INTEGER), s.sid, s.text, s.base, s.note, s.author, s.author_name, s.status, "
    "s.created_at, s.decided_at, s.decided_name FROM kqz_suggestions s JOIN kqz_ids i ON i.kind = 'para' AND "
    "i.uid = s.uid WHERE instr(s.note, ?) > 0";

void prepareOverlay() {
    static bool done = false;
    if (done) return;
    done = true;
    bench::openEmptyWorkspace(scratch());
    std::shared_ptr<AppDatabase> db = sessionDatabase();
    KqzBridge::install(*db);
    db->sql().transaction([&] {
        for (int i = 0; i < 50000; ++i) {
            const QString uid = QStringLiteral("u%1").arg(i / 2);
            db->sql().exec(QStringLiteral("INSERT OR IGNORE INTO kqz_ids (kind, local, uid) VALUES ('para', ?, ?)"),
                           {QString::number(i / 2 + 1), uid});
            db->sql().exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, text, base, author, created_at, status, "
                                          "note) VALUES (?, ?, ?, '바탕', 'qrv-intelligence', ?, ?, ?)"),
                           {QStringLiteral("s%1").arg(i), uid, QStringLiteral("제안 문장 %1").arg(i),
                            QStringLiteral("2025-01-01T00:%1").arg(i, 6, 10, QChar(u'0')),
                            i % 3 ? QStringLiteral("accepted") : QStringLiteral("open"),
                            QStringLiteral("요약\n\u27E6R\u27E7[{\"type\":3,\"old\":\"빛\",\"new\":\"광명\",\"reason\":\"용어 %1\"}]").arg(i)});
        }
    });
}

void BM_OverlayReload50000(benchmark::State& state) {
    prepareOverlay();
    for (auto _ : state)
        test::awaitTask(revisionOverlay().reload(), 120000);
    state.counters["paragraphs"] = double(revisionOverlay().byPara().size());
}
BENCHMARK(BM_OverlayReload50000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawSqliteLoopDecodingNotes(benchmark::State& state) {
    prepareOverlay();
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(sessionDatabase()->sql().path()).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw, kOverlayQuery, -1, &st, nullptr);
    const QByteArray mark = KqzBridge::kAnalysisMark.toUtf8();
    for (auto _ : state) {
        sqlite3_bind_text(st, 1, mark.constData(), int(mark.size()), SQLITE_STATIC);
        qint64 items = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto* note = reinterpret_cast<const char*>(sqlite3_column_text(st, 4));
            const std::string_view v(note, size_t(sqlite3_column_bytes(st, 4)));
            const size_t at = v.find(mark.constData());
            const Json list = Json::parse(v.substr(at + size_t(mark.size())), nullptr, false);
            if (list.is_array()) items += qint64(list.size());
        }
        sqlite3_reset(st);
        benchmark::DoNotOptimize(items);
    }
    sqlite3_finalize(st);
    sqlite3_close(raw);
}
BENCHMARK(BM_RawSqliteLoopDecodingNotes)->Unit(benchmark::kMillisecond);

// --- cost statistics --------------------------------------------------------------------------

QString usageLogPath() {
    return scratch().filePath(QStringLiteral("usage/revision_usage.csv"));
}

void prepareUsageLog() {
    if (!QFile::exists(usageLogPath())) bench::writeRevisionUsageLog(usageLogPath(), 100000);
}

void BM_CostStats100000Lines(benchmark::State& state) {
    prepareUsageLog();
    for (auto _ : state) {
        QFile f(usageLogPath());
        f.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(revCostStatsOf(f.readAll()));
    }
}
BENCHMARK(BM_CostStats100000Lines)->Unit(benchmark::kMillisecond);

void BM_AwkSumOfTheSameColumns(benchmark::State& state) {
    prepareUsageLog();
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("awk"), {QStringLiteral("-F,"),
                                        QStringLiteral("NR>1{u[$2]+=$9;o[$2]+=$7} END{for(m in u) print m,u[m],o[m]}"),
                                        usageLogPath()});
        if (!p.waitForFinished(60000)) state.SkipWithError("awk failed");
        benchmark::DoNotOptimize(p.readAllStandardOutput());
    }
}
BENCHMARK(BM_AwkSumOfTheSameColumns)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- variant cache ----------------------------------------------------------------------------

QString varFolder() {
    return scratch().filePath(QStringLiteral("va"));
}

void prepareVarCache() {
    static bool done = false;
    if (done) return;
    done = true;
    VarAnalysisStore& store = varAnalysisStore();
    store.loadFrom(varFolder());
    const QString record = QStringLiteral("{\"sig\":\"1700000000000:40:42\",\"items\":[{\"before\":\"빛\",\"after\":\"광명\","
                                          "\"box\":\"③\",\"reason\":\"[용어집] 용어\"}]}");
    for (int i = 0; i < 100000; ++i)
        store.set(QStringLiteral("varAnalysis_h%1").arg(i), record);
    store.flush();
}

void BM_VarCacheWrite100000(benchmark::State& state) {
    prepareVarCache();
    VarAnalysisStore& store = varAnalysisStore();
    // A write the change timer started runs to its end first.
    while (store.writing())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Wall time on a loaded machine includes the time the thread was not running: its processor
    // time says what the work itself costs.
    const auto threadCpuNs = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    };
    qint64 uiNs = 0;
    qint64 uiCpuNs = 0;
    qint64 setNs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const qint64 cpu = threadCpuNs();
        store.set(QStringLiteral("varAnalysis_h1"), QString::number(state.iterations()));
        setNs = std::max(setNs, t.nsecsElapsed());
        QCoro::Task<> writing = store.write();
        uiCpuNs = std::max(uiCpuNs, threadCpuNs() - cpu);
        uiNs = std::max(uiNs, t.nsecsElapsed());
        test::awaitTask(std::move(writing), 120000);
    }
    state.counters["ui_thread_ms_max"] = double(uiNs) / 1e6;
    state.counters["ui_thread_cpu_ms_max"] = double(uiCpuNs) / 1e6;
    state.counters["set_ms_max"] = double(setNs) / 1e6;
}
BENCHMARK(BM_VarCacheWrite100000)->Unit(benchmark::kMillisecond);

void BM_VarCacheFlushOnThisThread(benchmark::State& state) {
    prepareVarCache();
    VarAnalysisStore& store = varAnalysisStore();
    for (auto _ : state) {
        store.set(QStringLiteral("varAnalysis_h1"), QString::number(state.iterations()));
        store.flush();
    }
}
BENCHMARK(BM_VarCacheFlushOnThisThread)->Unit(benchmark::kMillisecond);

void BM_PlainSaveAndRenameOfTheSameBytes(benchmark::State& state) {
    prepareVarCache();
    QFile f(varAnalysisStore().cacheFile());
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    const QString path = varFolder() + QStringLiteral("/plain.json");
    for (auto _ : state) {
        QSaveFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        out.commit();
    }
}
BENCHMARK(BM_PlainSaveAndRenameOfTheSameBytes)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zelvora

int main(int argc, char** argv) {
    // Each group builds its data on first use, so a filtered run builds only what it measures.
    return zelvora::bench::runBenchmarks(argc, argv);
}
