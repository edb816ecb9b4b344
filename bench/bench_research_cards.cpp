// Research cards: the glossary check answered from its memo, the index rebuilt after a glossary
// save, and the glossary-only card write, each beside the same work done with a bare QHash or the
// SQLite C API.
#include "bench_support.h"

#include "services/research/cards/sr_card_checks.h"
#include "services/research/cards/sr_card_refresh.h"
#include "services/research/cards/sr_gloss.h"
#include "services/research/research_db_hub.h"
#include "services/research/scripture_research.h"
#include "services/research/sr_overlay.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "support/await_task.h"

#include <QHash>
#include <nlohmann/json.hpp>

using namespace zelvora;
using Json = nlohmann::ordered_json;

namespace {

constexpr int kLines = 10000;
constexpr int kChecks = 10000;
constexpr int kTerms = 20;

QTemporaryDir& dir() {
    static QTemporaryDir d;
    return d;
}

QString s_glossary;
QString s_proper;
std::vector<std::pair<QString, QString>> s_pairs;

QString glossaryText(const char* prefix, int lines) {
    QRandomGenerator rng(11);
    QStringList out;
    for (int i = 0; i < lines; ++i)
        out << QStringLiteral("%1 term %2 = %3, %4")
                   .arg(QLatin1String(prefix))
                   .arg(i)
                   .arg(bench::hangulSyllables(rng, 3), bench::hangulSyllables(rng, 4));
    return out.join(QLatin1Char('\n'));
}

constexpr int kBookCards = 2000;

// A research book of 2,000 cards whose para uids are those of a library book's paragraphs: the
// card lookup of a run reads the whole book.
void makeResearchBook() {
    AppDatabase& db = database();
    KqzBridge::install(db);
    const qint64 book = db.sql().insert(
        QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES ('bench', 'Bench', '', 0)"));
    db.sql().transaction([&] {
        for (int i = 0; i < kBookCards; ++i) {
            const qint64 id = db.sql().insert(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_en, body_ko, order_index) "
                                                             "VALUES (?, ?, ?, ?, ?)"),
                                              {book, QString::number(i), bench::sampleEnglishParagraph().arg(i),
                                               bench::sampleKoreanParagraph().arg(i), i});
            KqzBridge::ensureUid(db, QStringLiteral("para"), QString::number(id), QStringLiteral("pb%1").arg(i));
        }
    });
    const QString docs = dir().filePath(QStringLiteral("hubdocs"));
    QDir().mkpath(docs);
    const QString path = docs + QStringLiteral("/cards.qrvr");
    sqlite3* rdb = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &rdb);
    sqlite3_exec(rdb,
                 "CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
                 "INSERT INTO db_info VALUES ('kind','scripture'),('uuid','bench-cards'),('version','4');"
                 "CREATE TABLE sr_book (book_uid TEXT, code TEXT, title_en TEXT, title_ko TEXT);"
                 "INSERT INTO sr_book VALUES ('bkBench','bench','Bench','벤치');"
                 "CREATE TABLE sr_cell (para_uid TEXT, book_uid TEXT, ch TEXT, num TEXT, pos INTEGER, keywords_en TEXT,"
                 " keywords_ko TEXT, meaning_en TEXT, meaning_ko TEXT, people_json TEXT, events_json TEXT,"
                 " keywords_detail_json TEXT, themes_en TEXT, themes_ko TEXT, crossrefs_json TEXT);BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(rdb, "INSERT INTO sr_cell VALUES (?, 'bkBench', '1', ?, ?, '[\"word\",\"hills\"]', '[\"말씀\"]', "
                            "'m', '뜻', '[]', '[]', '[{\"en\":\"word\",\"ko\":\"말씀\"}]', '[]', '[]', '[]')", -1, &st, nullptr);
    for (int i = 0; i < kBookCards; ++i) {
        const std::string uid = "pb" + std::to_string(i);
        const std::string num = std::to_string(i);
        sqlite3_bind_text(st, 1, uid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, num.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 3, i);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(rdb, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(rdb);
    ResearchDbHub::instance().init(dir().filePath(QStringLiteral("hub")));
    test::awaitTask(ResearchDbHub::instance().importFile(path), 120000);
}

void prepare() {
    bench::openEmptyWorkspace(dir());
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    s_glossary = glossaryText("word", kLines);
    s_proper = glossaryText("name", kLines);
    for (const auto& [name, text] : {std::pair{QStringLiteral("타비르 기본 용어집"), s_glossary},
                                     std::pair{QStringLiteral("타비르 음차 규칙"), s_proper}}) {
        appSettings().setDomainGlossary(name, text);
        appSettings().setDomainGlossaryLangs(name, QStringLiteral("en"), QStringLiteral("ko"));
    }
    QRandomGenerator rng(3);
    for (int i = 0; i < kChecks; ++i)
        s_pairs.emplace_back(QStringLiteral("word term %1").arg(i % kLines), bench::hangulSyllables(rng, 3));
    SrOverlay::ensure(database());
    makeResearchBook();
}

void BM_RawHashLookups(benchmark::State& state) {
    QHash<QString, int> memo;
    for (const auto& [en, ko] : s_pairs) memo.insert(en + QChar(1) + ko, 1);
    for (auto _ : state) {
        int hits = 0;
        for (const auto& [en, ko] : s_pairs) hits += memo.value(en + QChar(1) + ko);
        benchmark::DoNotOptimize(hits);
    }
}

void BM_GlossCheckMemo(benchmark::State& state) {
    for (const auto& [en, ko] : s_pairs) SrGloss::check(en, ko);
    for (auto _ : state) {
        int ok = 0;
        for (const auto& [en, ko] : s_pairs) ok += SrGloss::check(en, ko).state == SrGlossState::ok;
        benchmark::DoNotOptimize(ok);
    }
    bench::setTarget(state, "BM_RawHashLookups", 2);
}

void BM_RawSplitTrimInsert(benchmark::State& state) {
    for (auto _ : state) {
        QHash<QString, QString> terms;
        for (const QString* text : {&s_glossary, &s_proper})
            for (const QString& raw : text->split(QLatin1Char('\n'))) {
                const QString line = raw.trimmed();
                const qsizetype eq = line.indexOf(QLatin1Char('='));
                if (eq > 0) terms.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
            }
        benchmark::DoNotOptimize(terms.size());
    }
}

void BM_GlossRebuild(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // A save raises the revision; the next check rebuilds the whole index.
        appSettings().setDomainGlossary(QStringLiteral("타비르 기본 용어집"), s_glossary);
        state.ResumeTiming();
        benchmark::DoNotOptimize(SrGloss::check(QStringLiteral("word term 1"), QString()).state);
    }
    bench::setTarget(state, "BM_RawSplitTrimInsert", 4);
}

Json cardFields() {
    Json f = Json::object();
    Json ko = Json::array();
    Json detail = Json::array();
    for (int i = 0; i < kTerms; ++i) {
        ko.push_back(QStringLiteral("값%1").arg(i).toStdString());
        detail.push_back({{"en", QStringLiteral("word term %1").arg(i).toStdString()}, {"ko", "다른"}, {"note_en", ""}, {"note_ko", ""}});
    }
    f["keywords_ko"] = ko;
    f["keywords_detail"] = detail;
    f["meaning_ko"] = "뜻";
    f["people"] = Json::array();
    return f;
}

QStringList cardKeywords() {
    QStringList en;
    for (int i = 0; i < kTerms; ++i) en << QStringLiteral("word term %1").arg(i);
    return en;
}

void BM_RawOverlayReadWrite(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(bench::workspaceDatabasePath(dir())).constData(), &db);
    sqlite3_busy_timeout(db, 5000);
    const std::string fields = cardFields().dump();
    sqlite3_stmt* sel = nullptr;
    sqlite3_stmt* put = nullptr;
    sqlite3_prepare_v2(db, "SELECT fields_json, base_ko_hash, model, prev_json FROM sr_overlay WHERE para_uid = ?", -1, &sel, nullptr);
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO sr_overlay (para_uid, db_version, fields_json, base_ko_hash, model, at, run_id, "
                           "prev_json) VALUES ('raw', '1', ?, 'h', 'local/glossary', 'now', 'r', NULL)", -1, &put, nullptr);
    for (auto _ : state) {
        sqlite3_bind_text(sel, 1, "raw", -1, SQLITE_STATIC);
        while (sqlite3_step(sel) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_text(sel, 0));
        sqlite3_reset(sel);
        sqlite3_bind_text(put, 1, fields.c_str(), int(fields.size()), SQLITE_STATIC);
        sqlite3_step(put);
        sqlite3_reset(put);
    }
    sqlite3_finalize(sel);
    sqlite3_finalize(put);
    sqlite3_close(db);
}

// The glossary-only write of a 20-term card without its card lookup: the row read, the fix and
// the row written.
void BM_GlossOnlyCardWrite(benchmark::State& state) {
    AppDatabase& db = database();
    const QStringList en = cardKeywords();
    const QString finalKo = QStringLiteral("최종본");
    for (auto _ : state) {
        const auto rows = SrOverlay::forUids(db, {QStringLiteral("card")});
        benchmark::DoNotOptimize(rows.size());
        Json fields = cardFields();
        const SrGlossFix fix = _glossFix(fields, en, finalKo, Json::object());
        benchmark::DoNotOptimize(fix.fixedCount);
        SrOverlay::put(db, QStringLiteral("card"), QStringLiteral("1"), fields, _hash(finalKo), QStringLiteral("local/glossary"),
                       QStringLiteral("srgloss-1"), std::nullopt);
    }
    bench::setTarget(state, "BM_RawOverlayReadWrite", 3);
}

// Reported beside the glossary-only write: a run resolves its card afresh with the whole book.
void BM_CardLookup(benchmark::State& state) {
    int found = 0;
    for (auto _ : state) found += ScriptureResearch::instance().cellByUid(QStringLiteral("pb1000")).has_value();
    if (found != int(state.iterations())) state.SkipWithError("the card was not found");
}

} // namespace

BENCHMARK(BM_RawHashLookups)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlossCheckMemo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSplitTrimInsert)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlossRebuild)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawOverlayReadWrite)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlossOnlyCardWrite)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardLookup)->Iterations(20)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, &prepare);
}
