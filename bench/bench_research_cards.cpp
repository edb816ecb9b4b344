// Research cards: the glossary check answered from its memo, the index rebuilt after a glossary
// save, and the glossary-only card write, each beside the same work done with a bare QHash or the
// SQLite C API; the engine path beside curl posting its request body to the same stand-in.
#include "bench_support.h"

#include "bench_stand_in.h"

#include "platform/credential_store.h"
#include "services/ai/deep_seek_service.h"
#include "services/research/cards/sr_card_checks.h"
#include "services/research/cards/sr_card_engine.h"
#include "services/research/cards/sr_card_refresh.h"
#include "services/research/cards/sr_gloss.h"
#include "services/research/hub/research_db_hub.h"
#include "services/research/grid/scripture_research.h"
#include "services/research/grid/sr_overlay.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "support/await_task.h"
#include "support/fake_credential_store.h"

#include <QHash>
#include <QProcess>
#include <nlohmann/json.hpp>

using namespace zelvora;
using Json = nlohmann::ordered_json;

namespace {

// One pair is checked per glossary line: with kChecks equal to kLines, i % kLines names a
// different term for each pair. With more checks than lines the English terms would start to
// repeat.
constexpr int kLines = 10000;
constexpr int kChecks = 10000;
constexpr int kTerms = 20;

QTemporaryDir& dir() {
    // Created at the first call and removed with its contents when the static is destroyed at
    // exit. The workspace, the research files, the hub and the request body for curl all live
    // under it, so no caller may keep a path past the run.
    static QTemporaryDir d;
    return d;
}

// Filled once by prepare(). The raw split reads the same texts that the settings are given, so
// both sides of that comparison parse equal input.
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

// A research file of one book, its cells left to the caller.
sqlite3* researchDb(const QString& path, const std::string& uuid, const std::string& bookUid) {
    // SQLite creates a missing file but not a missing folder, so the folder has to come first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    sqlite3* rdb = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &rdb);
    // Both ids are pasted into the SQL as they stand, so they must be plain text without a quote.
    // The book uid also serves as its code. The column order of sr_cell matters to the callers,
    // whose INSERTs name no columns.
    const std::string schema =
        "CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
        "INSERT INTO db_info VALUES ('kind','scripture'),('uuid','" + uuid + "'),('version','4');"
        "CREATE TABLE sr_book (book_uid TEXT, code TEXT, title_en TEXT, title_ko TEXT);"
        "INSERT INTO sr_book VALUES ('" + bookUid + "','" + bookUid + "','Bench','벤치');"
        "CREATE TABLE sr_cell (para_uid TEXT, book_uid TEXT, ch TEXT, num TEXT, pos INTEGER, keywords_en TEXT,"
        " keywords_ko TEXT, meaning_en TEXT, meaning_ko TEXT, people_json TEXT, events_json TEXT,"
        " keywords_detail_json TEXT, themes_en TEXT, themes_ko TEXT, crossrefs_json TEXT);";
    sqlite3_exec(rdb, schema.c_str(), nullptr, nullptr, nullptr);
    // The handle passes to the caller, who fills sr_cell and has to close it before the file is
    // imported.
    return rdb;
}

// A research book of 2,000 cards whose para uids are those of a library book's paragraphs: the
// card lookup of a run reads the whole book.
void makeResearchBook() {
    AppDatabase& db = database();
    KqzBridge::install(db);
    const qint64 book = db.sql().insert(
        QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES ('bench', 'Bench', '', 0)"));
    // One transaction for all the paragraphs; otherwise every insert would commit by itself and
    // slow the preparation.
    db.sql().transaction([&] {
        for (int i = 0; i < kBookCards; ++i) {
            const qint64 id = db.sql().insert(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_en, body_ko, order_index) "
                                                             "VALUES (?, ?, ?, ?, ?)"),
                                              {book, QString::number(i), bench::sampleEnglishParagraph().arg(i),
                                               bench::sampleKoreanParagraph().arg(i), i});
            // The uid "pb" plus the index is what ties paragraph i to the research card i written
            // below; the two spellings have to change together.
            KqzBridge::ensureUid(db, QStringLiteral("para"), QString::number(id), QStringLiteral("pb%1").arg(i));
        }
    });
    const QString path = dir().filePath(QStringLiteral("hubdocs/cards.qrvr"));
    sqlite3* rdb = researchDb(path, "bench-cards", "bkBench");
    // The same reason as for the paragraphs: without BEGIN and COMMIT each of the 2,000 steps
    // would be a transaction of its own.
    sqlite3_exec(rdb, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    // Only the paragraph uid, the number and the position vary; the other twelve columns are
    // constants. The fifteen values follow the order of the columns in researchDb().
    sqlite3_prepare_v2(rdb, "INSERT INTO sr_cell VALUES (?, 'bkBench', '1', ?, ?, '[\"word\",\"hills\"]', '[\"말씀\"]', "
                            "'m', '뜻', '[]', '[]', '[{\"en\":\"word\",\"ko\":\"말씀\"}]', '[]', '[]', '[]')", -1, &st, nullptr);
    for (int i = 0; i < kBookCards; ++i) {
        const std::string uid = "pb" + std::to_string(i);
        const std::string num = std::to_string(i);
        // SQLITE_TRANSIENT makes SQLite copy the text. Bindings outlast sqlite3_reset, while uid
        // and num are gone at the end of each pass.
        sqlite3_bind_text(st, 1, uid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, num.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 3, i);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    // The statement is finalized before the close, since sqlite3_close refuses with SQLITE_BUSY
    // while a prepared statement is still open.
    sqlite3_finalize(st);
    sqlite3_exec(rdb, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(rdb);
    // The hub is initialised here alone. prepareEngine() imports its own file into the same hub,
    // so it has to run after this function.
    ResearchDbHub::instance().init(dir().filePath(QStringLiteral("hub")));
    test::awaitTask(ResearchDbHub::instance().importFile(path), 120000);
}

// The engine path: a card of a one-card book, refreshed on the primary provider, which is the
// stand-in answering at once on its own thread.
const char* kEngineAnswer = R"({"keywords_ko":["말씀","언덕"],"keywords_detail":[{"en":"word","ko":"말씀"}],)"
                            R"("meaning_ko":"말씀이 퍼지다","people":[]})";
// Set by prepareEngine() and read by the engine benchmark; 0 until then.
qint64 s_enginePid = 0;
QString s_bodyFile;

bench::ThreadedStandIn& standIn() {
    // Started at the first call and shared from then on. The engine and curl post to the same url
    // and get the same fixed reply whatever they send, so the two timings differ by the client's
    // work and not by the answer.
    static bench::ThreadedStandIn s(
        [](const test::LocalAiServer::Request&) { return test::LocalAiServer::chat(QString::fromUtf8(kEngineAnswer)); });
    return s;
}

void prepareEngine() {
    AppDatabase& db = database();
    const qint64 book = db.sql().insert(
        QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES ('one', 'One', '', 1)"));
    s_enginePid = db.sql().insert(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_en, body_ko, order_index) "
                                                 "VALUES (?, '1', 'The word went out over the hills.', '말씀이 언덕 너머로 퍼졌다.', 1)"),
                                  {book});
    // "pOne" links this paragraph to the single sr_cell row below, and the benchmarks look the
    // card up by it.
    KqzBridge::ensureUid(db, QStringLiteral("para"), QString::number(s_enginePid), QStringLiteral("pOne"));
    const QString path = dir().filePath(QStringLiteral("hubdocs/one.qrvr"));
    sqlite3* rdb = researchDb(path, "bench-one", "bkOne");
    sqlite3_exec(rdb,
                 "INSERT INTO sr_cell VALUES ('pOne', 'bkOne', '1', '1', 1, '[\"word\",\"hills\"]', '[\"말씀\",\"언덕\"]', "
                 "'m', '뜻', '[]', '[]', '[{\"en\":\"word\",\"ko\":\"말씀\"}]', '[]', '[]', '[]')",
                 nullptr, nullptr, nullptr);
    sqlite3_close(rdb);
    test::awaitTask(ResearchDbHub::instance().importFile(path), 120000);
    CredentialStore::setInstance(std::make_unique<test::FakeCredentialStore>());
    Preferences::instance().setBool(AiConsent::kPrefKey, true);
    appSettings().setDeepSeekApiUrl(standIn().url);
    appSettings().setDeepSeekApiKey(QStringLiteral("sk-bench"));
    appSettings().setDeepSeekModel(QStringLiteral("bench-model"));
    srSetCardEngine(QStringLiteral("primary"));
    // One run outside the timing: it must succeed, and its request body is what curl posts.
    SrRefreshOptions force;
    force.force = true;
    // A failure ends the process here: without a finished run there is no request body for curl to
    // post. The message is the state kept under the card's uid.
    if (!test::awaitTask(srCardRefresh(s_enginePid, force), 60000)) qFatal("the engine path failed: %s",
        qPrintable(srCardState().value().value(QStringLiteral("pOne"))));
    QByteArray body;
    // The request list is read on the server's own thread, not from this one. The lambda fills a
    // local by reference, so the code relies on the call returning only after it has run; last()
    // needs a recorded request, which is why this follows the refresh.
    standIn().onItsThread([&body](test::LocalAiServer& server) { body = server.requests().last().body; });
    s_bodyFile = dir().filePath(QStringLiteral("engine_body.json"));
    // The file is flushed and closed when f goes out of scope, so it is complete before any
    // benchmark starts curl on it.
    QFile f(s_bodyFile);
    f.open(QIODevice::WriteOnly);
    f.write(body);
}

// In milliseconds, with 0 meaning that curl has not been measured. BM_CurlTimeTotal writes it and
// BM_EngineCardRefresh reads it, so curl must be registered first.
double s_curlMs = 0;

// The floor: curl's own time_total for posting the engine path's request body, its start not counted.
void BM_CurlTimeTotal(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        QProcess curl;
        // The reply goes to /dev/null, which leaves the time as the only thing on standard output.
        // The "@" makes curl read the body from the file, and --data-binary sends it unchanged,
        // where plain --data would strip line breaks.
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
                    QStringLiteral("%{time_total}"), QStringLiteral("-H"), QStringLiteral("Content-Type: application/json"),
                    QStringLiteral("-H"), QStringLiteral("Authorization: Bearer sk-bench"), QStringLiteral("--data-binary"),
                    QLatin1Char('@') + s_bodyFile, standIn().url});
        if (!curl.waitForFinished(20000) || curl.exitCode() != 0) {
            state.SkipWithError("curl failed");
            break;
        }
        const double seconds = curl.readAllStandardOutput().trimmed().replace(',', '.').toDouble();
        // The benchmark is registered with UseManualTime, so each pass has to report its own time,
        // in seconds.
        state.SetIterationTime(seconds);
        total += seconds;
    }
    // Over repetitions the fastest mean: the strictest target.
    if (state.iterations() > 0) {
        // Thirty posts taking 0.06 s together give 1000 * 0.06 / 30 = 2 ms.
        const double ms = 1000 * total / double(state.iterations());
        // The first mean is taken as it is, since min() with the initial 0 would stay 0. Means of
        // 2.4, 2.1 and 2.6 ms leave 2.1.
        s_curlMs = s_curlMs > 0 ? std::min(s_curlMs, ms) : ms;
    }
}

// The refresh of a card forced to the engine, without its card lookup: the prompt, the call, the
// checks, the glossary fix and the row written.
void BM_EngineCardRefresh(benchmark::State& state) {
    SrRefreshOptions force;
    force.force = true;
    // Looked up once before the loop, which keeps the lookup out of the figure;
    // BM_EngineCardLookup times it separately.
    std::optional<SrCell> card = ScriptureResearch::instance().cellByUid(QStringLiteral("pOne"));
    if (!card) {
        state.SkipWithError("the card was not found");
        return;
    }
    card->paraUid = QStringLiteral("pOne");
    for (auto _ : state)
        if (!test::awaitTask(_refreshResolved(s_enginePid, *card, force), 60000)) {
            state.SkipWithError("the engine path failed");
            break;
        }
    // At most curl's time for the same body, measured in this run, and 10 ms.
    if (s_curlMs > 0) bench::setTarget(state, "BM_CurlTimeTotal", 0, s_curlMs + 10);
    else bench::setFloor(state, "BM_CurlTimeTotal");
}

// Reported beside the engine path: the lookup it comes after, of the one-card book's card.
void BM_EngineCardLookup(benchmark::State& state) {
    int found = 0;
    // Each hit adds 1, so the sum equals the iteration count only if every lookup found the card.
    // Using the result also keeps the call from being optimised away.
    for (auto _ : state) found += ScriptureResearch::instance().cellByUid(QStringLiteral("pOne")).has_value();
    if (found != int(state.iterations())) state.SkipWithError("the card was not found");
}

void prepare() {
    // The workspace is opened first because the settings and database() are used by everything
    // after it.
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
    // Each English term is in the first glossary, but the Korean comes from another seed, so a
    // pair is not built to match its entry.
    for (int i = 0; i < kChecks; ++i)
        s_pairs.emplace_back(QStringLiteral("word term %1").arg(i % kLines), bench::hangulSyllables(rng, 3));
    // The overlay table has to exist before BM_RawOverlayReadWrite prepares its statements on it
    // through a separate connection.
    SrOverlay::ensure(database());
    makeResearchBook();
    prepareEngine();
}

void BM_RawHashLookups(benchmark::State& state) {
    QHash<QString, int> memo;
    // The U+0001 between the parts keeps pairs such as "ab" + "c" and "a" + "bc" from sharing a
    // key.
    for (const auto& [en, ko] : s_pairs) memo.insert(en + QChar(1) + ko, 1);
    for (auto _ : state) {
        int hits = 0;
        // The key is joined inside the timed loop, so the floor pays for building it as well as
        // for the lookup.
        for (const auto& [en, ko] : s_pairs) hits += memo.value(en + QChar(1) + ko);
        benchmark::DoNotOptimize(hits);
    }
}

void BM_GlossCheckMemo(benchmark::State& state) {
    // An untimed pass over all the pairs, so that the timed loop asks only for pairs already
    // checked once.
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
        // A new table in each pass, so its growth is part of the floor.
        QHash<QString, QString> terms;
        for (const QString* text : {&s_glossary, &s_proper})
            for (const QString& raw : text->split(QLatin1Char('\n'))) {
                const QString line = raw.trimmed();
                const qsizetype eq = line.indexOf(QLatin1Char('='));
                // In "word term 7 = ..." the sign is at index 12, so the key is "word term 7" and
                // the value is the rest, both alternatives in one string. The test drops lines
                // without a sign (-1) and lines with nothing before it (0).
                if (eq > 0) terms.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
            }
        benchmark::DoNotOptimize(terms.size());
    }
}

void BM_GlossRebuild(benchmark::State& state) {
    for (auto _ : state) {
        // The save only makes the index stale, so it is kept out of the time.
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
    // The terms "word term 0" to "word term 19" all occur in the first glossary. Their shared
    // Korean has two syllables while the glossary's values are built from 3 and 4, so no term
    // starts out with its glossary value.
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
    // The same terms in the same order as the "en" entries of cardFields(); change both together.
    for (int i = 0; i < kTerms; ++i) en << QStringLiteral("word term %1").arg(i);
    return en;
}

void BM_RawOverlayReadWrite(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(bench::workspaceDatabasePath(dir())).constData(), &db);
    // This is a second connection to the workspace database, so a lock held by the application's
    // own is waited for up to 5 seconds instead of failing at once.
    sqlite3_busy_timeout(db, 5000);
    // Serialised once before the loop, so the floor holds SQLite's work alone, while the benchmark
    // set against it builds its fields in every pass.
    const std::string fields = cardFields().dump();
    sqlite3_stmt* sel = nullptr;
    sqlite3_stmt* put = nullptr;
    sqlite3_prepare_v2(db, "SELECT fields_json, base_ko_hash, model, prev_json FROM sr_overlay WHERE para_uid = ?", -1, &sel, nullptr);
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO sr_overlay (para_uid, db_version, fields_json, base_ko_hash, model, at, run_id, "
                           "prev_json) VALUES ('raw', '1', ?, 'h', 'local/glossary', 'now', 'r', NULL)", -1, &put, nullptr);
    for (auto _ : state) {
        sqlite3_bind_text(sel, 1, "raw", -1, SQLITE_STATIC);
        while (sqlite3_step(sel) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_text(sel, 0));
        // A statement that has been stepped must be reset before it can be bound again in the next
        // pass.
        sqlite3_reset(sel);
        // SQLITE_STATIC spares the copy; it is valid because fields lives until after the
        // statement is finalized.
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
        // Built anew in each pass, because the fix works on these fields before they are written;
        // reusing them would hand later passes a card already fixed.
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
    // Card 1000 is in the middle of the book, whose uids run from pb0 to pb1999.
    for (auto _ : state) found += ScriptureResearch::instance().cellByUid(QStringLiteral("pb1000")).has_value();
    if (found != int(state.iterations())) state.SkipWithError("the card was not found");
}

} // namespace

BENCHMARK(BM_RawHashLookups)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlossCheckMemo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSplitTrimInsert)->Iterations(20)->Unit(benchmark::kMillisecond);
// The count is fixed because the save is untimed: left to choose by timed work alone, the library
// could run many more passes, each with its save.
BENCHMARK(BM_GlossRebuild)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawOverlayReadWrite)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlossOnlyCardWrite)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardLookup)->Iterations(20)->Unit(benchmark::kMillisecond);
// Registered before BM_EngineCardRefresh, since benchmarks run in the order of registration and
// that one needs the mean found here.
BENCHMARK(BM_CurlTimeTotal)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
// Wall time is used because the refresh waits for a reply made on another thread, and the CPU time
// of this thread would leave that wait out.
BENCHMARK(BM_EngineCardRefresh)->Iterations(30)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineCardLookup)->Iterations(20)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, &prepare);
}
