// The AI road: one request to a stand-in provider beside a bare Qt post of the same body (and curl
// posting it, for reference), the rules store's load of packs it has not read yet beside parsing
// their files with nlohmann, and the lexicon rows beside a C-API loop over the same select (and the
// sqlite3 CLI running it).
#include "bench_support.h"

#include "bench_stand_in.h"

#include "platform/asset_bundle.h"
#include "services/ai/deep_seek_service.h"
#include "services/ai/revision_rules/revision_rules_store.h"
#include "services/glossary/lexicon/lexicon_db.h"
#include "support/await_task.h"
#include "support/fake_credential_store.h"
#include "support/local_ai_server.h"
#include "support/sqlite_file.h"
#include "util/json_text.h"

#include <QEventLoop>
#include <array>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QThread>
#include <nlohmann/json.hpp>

namespace zelvora {
namespace {

using Json = nlohmann::ordered_json;

// Built on the first call and then kept for the whole run, so the service, the bare Qt post and
// curl all reach the same server. The handler ignores the request and gives one fixed answer,
// which leaves the client's side as the difference between their figures.
bench::ThreadedStandIn& standIn() {
    static bench::ThreadedStandIn s([](const test::LocalAiServer::Request&) { return test::LocalAiServer::chat(QStringLiteral("답변")); });
    return s;
}

const QString kSystem = QStringLiteral("You are a professional translator.");

// The two stores are replaced before appSettings().load(), so what is loaded and set afterwards
// works on the bench's own instances. The consent flag must come after the Preferences replacement
// too, or it would land in the object being replaced.
void prepareChat() {
    CredentialStore::setInstance(std::make_unique<test::FakeCredentialStore>());
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    Preferences::instance().setBool(AiConsent::kPrefKey, true);
    appSettings().load();
    appSettings().setDeepSeekApiUrl(standIn().url);
    appSettings().setDeepSeekApiKey(QStringLiteral("sk-bench"));
    appSettings().setDeepSeekModel(QStringLiteral("bench-model"));
}

void BM_ChatToStandIn(benchmark::State& state) {
    const QString user = bench::sampleEnglishParagraph();
    for (auto _ : state) {
        const QString answer = test::awaitTask(DeepSeekService::instance()._chat(kSystem, user), 20000);
        benchmark::DoNotOptimize(answer);
    }
    bench::setFloor(state, "BM_QtPostOfTheSameBody");
}
// Most of an iteration is spent waiting for the answer, which processor time would hardly count,
// so both this figure and its floor are taken in real time.
BENCHMARK(BM_ChatToStandIn)->Unit(benchmark::kMillisecond)->UseRealTime();

// The request written by hand for the Qt and curl posts. Its model name and texts must stay equal
// to what prepareChat and BM_ChatToStandIn use, or the floor posts another body. An ordered_json
// keeps the keys in the order they are set here.
QString chatBody() {
    Json body = Json::object();
    body["model"] = "bench-model";
    body["temperature"] = 0.2;
    body["messages"] = Json::array({Json{{"role", "system"}, {"content", JsonText::str(kSystem)}},
                                    Json{{"role", "user"}, {"content", JsonText::str(bench::sampleEnglishParagraph())}}});
    return JsonText::dump(body);
}

// The floor in this process: the same post through a bare network manager, its answer read whole.
void BM_QtPostOfTheSameBody(benchmark::State& state) {
    // Body, manager and request are made once outside the loop: an iteration times only the post
    // and its answer, and the manager can reuse a connection it has kept open.
    const QByteArray body = chatBody().toUtf8();
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(standIn().url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer sk-bench");
    for (auto _ : state) {
        QNetworkReply* reply = manager.post(request, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // A reply that has already finished will not emit the signal again, and the loop would
        // then wait for a quit that never comes.
        if (!reply->isFinished()) loop.exec();
        if (reply->error() != QNetworkReply::NoError) state.SkipWithError("post failed");
        benchmark::DoNotOptimize(reply->readAll());
        reply->deleteLater();
    }
}
BENCHMARK(BM_QtPostOfTheSameBody)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlPostOfTheSameBody(benchmark::State& state) {
    // The body travels as a command-line argument. curl takes a --data-binary value as a file name
    // only when it starts with @, and this one starts with a brace, so it is posted as it stands.
    const QString text = chatBody();
    for (auto _ : state) {
        QProcess curl;
        curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-H"), QStringLiteral("Content-Type: application/json"),
                                            QStringLiteral("-H"), QStringLiteral("Authorization: Bearer sk-bench"),
                                            QStringLiteral("--data-binary"), text, standIn().url});
        if (!curl.waitForFinished(20000) || curl.exitCode() != 0) state.SkipWithError("curl failed");
        benchmark::DoNotOptimize(curl.readAllStandardOutput());
    }
}
BENCHMARK(BM_CurlPostOfTheSameBody)->Unit(benchmark::kMillisecond);

// Twenty valid packs of about 200 KB in the rules folder.
QStringList& packFiles() {
    // Filled by preparePacks and read by the load benchmark and its nlohmann floor, so both go
    // through the same files.
    static QStringList files;
    return files;
}

// Each pack is a copy of the built-in rules with only its version and its Korean fixed terms
// replaced, so it keeps the structure of the built-in document while growing to the wanted size.
void preparePacks() {
    const Json builtIn = JsonText::parse(AssetBundle::loadText(RevisionRulesStore::kAsset));
    const QString dir = revisionRules()._dir();
    Json terms = Json::array();
    // One sample entry with a four-digit number gives the size to divide by. Written compactly as
    // plain UTF-8 it takes 73 bytes, so 190 * 1024 / 73 makes 2,665 entries; the rest of the pack
    // comes on top.
    const qsizetype entryBytes = JsonText::dump(Json{{"ko", "빛과 평화의 말씀"}, {"en", "words of light and peace"}, {"n", 1000}}).toUtf8().size();
    for (qsizetype i = 0; i < 190 * 1024 / entryBytes; ++i)
        terms.push_back(Json{{"ko", "빛과 평화의 말씀"}, {"en", "words of light and peace"}, {"n", i}});
    for (int i = 0; i < 20; ++i) {
        Json pack = builtIn;
        // The versions run from 2027.0 to 2027.19, a different one for each pack.
        pack["version"] = JsonText::str(QStringLiteral("2027.%1").arg(i));
        pack["langs"]["ko"]["fixed_terms"] = terms;
        const QString path = dir + QStringLiteral("/pack_%1.json").arg(i);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(JsonText::dump(pack).toUtf8());
        packFiles() << path;
    }
}

// Every pack file changed since the last load: the store parses them all again (a file it has read
// unchanged is taken from its memo, which BM_RulesStoreLoadUnchanged times).
void BM_RulesStoreLoad(benchmark::State& state) {
    // Starts a day back and moves on one second per iteration, so within a run each iteration
    // gives the files a modification time that the one before did not. Their contents stay the
    // same.
    QDateTime stamp = QDateTime::currentDateTime().addDays(-1);
    for (auto _ : state) {
        state.PauseTiming();
        stamp = stamp.addSecs(1);
        for (const QString& path : packFiles()) {
            QFile f(path);
            if (!f.open(QIODevice::ReadWrite) || !f.setFileTime(stamp, QFileDevice::FileModificationTime))
                state.SkipWithError("cannot touch a pack");
        }
        state.ResumeTiming();
        revisionRules().load();
        // The twenty files from preparePacks and the built-in pack make 21. A smaller count would
        // mean the figure covers less work than its floor.
        if (revisionRules().packs().size() != 21) state.SkipWithError("packs missing");
    }
    bench::setFloor(state, "BM_NlohmannParseOfTheSamePacks");
}
BENCHMARK(BM_RulesStoreLoad)->Unit(benchmark::kMillisecond);

// main loads the store before the packs are written, so when this benchmark runs by itself its
// first load still has to read them; the later ones find them unchanged.
void BM_RulesStoreLoadUnchanged(benchmark::State& state) {
    for (auto _ : state) {
        revisionRules().load();
        if (revisionRules().packs().size() != 21) state.SkipWithError("packs missing");
    }
}
BENCHMARK(BM_RulesStoreLoadUnchanged)->Unit(benchmark::kMillisecond);

// Opening and reading each file is timed along with the parse, since a load from disk has to do
// that as well.
void BM_NlohmannParseOfTheSamePacks(benchmark::State& state) {
    for (auto _ : state) {
        for (const QString& path : packFiles()) {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            const QByteArray bytes = f.readAll();
            Json doc = Json::parse(bytes.constData(), bytes.constData() + bytes.size());
            benchmark::DoNotOptimize(doc);
        }
    }
}
BENCHMARK(BM_NlohmannParseOfTheSamePacks)->Unit(benchmark::kMillisecond);

QString& lexiconPath() {
    static QString path;
    return path;
}

void prepareLexicon() {
    const QString base = QDir::homePath() + QStringLiteral("/lexbench");
    const QString path = base + QStringLiteral("/lexicon_db/big.qrvl");
    QDir().mkpath(base + QStringLiteral("/lexicon_db"));
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    // The script ends with BEGIN, so the 50,000 inserts below share one transaction. Without it
    // each insert would commit by itself and the set-up would take far longer.
    sqlite3_exec(db,
                 "CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
                 "INSERT INTO db_info VALUES ('kind','lexicon'),('uuid','bench'),('version','1'),('role','glossary'),('lang','ko');"
                 "CREATE TABLE lx_entry (id TEXT PRIMARY KEY, glossary TEXT, term TEXT, value TEXT, deleted INTEGER);"
                 "CREATE TABLE lx_history (hid INTEGER PRIMARY KEY AUTOINCREMENT, entry_id TEXT);"
                 "CREATE TABLE lx_meta (k TEXT PRIMARY KEY, v TEXT);"
                 "BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    // The glossary 'g' marks these rows so that BM_LexiconRows can count them among others, and
    // deleted = 0 lets them through the select of the floors.
    sqlite3_prepare_v2(db, "INSERT INTO lx_entry VALUES (?, 'g', ?, ?, 0)", -1, &st, nullptr);
    for (int i = 0; i < 50000; ++i) {
        const QByteArray id = "L" + QByteArray::number(i), term = "용어 " + QByteArray::number(i),
                         value = "term " + QByteArray::number(i);
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text. The length -1 reads up to
        // the terminating zero, which QByteArray supplies.
        sqlite3_bind_text(st, 1, id.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, term.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, value.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    // The statement goes before the connection, because sqlite3_close refuses to close while one
    // is still open. The file is then complete and released before the hub opens its folder.
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    lexiconPath() = path;
    test::awaitTask(LexiconDb::instance().init(base), 60000);
}

void BM_LexiconRows(benchmark::State& state) {
    const RevRules rules = *revisionRules().ensure();
    for (auto _ : state) {
        // Freeing the previous read is not part of the next one.
        state.PauseTiming();
        // Without this, iterations after the first could be answered from the cache, which is what
        // BM_LexiconRowsCached times.
        revisionRules().forgetLexCacheForBenchmarks();
        state.ResumeTiming();
        const QList<LexRow> rows = test::awaitTask(revisionRules().lexiconRows(rules, QStringLiteral("ko")), 60000);
        state.PauseTiming();
        // The bundled Korean lexicons come with the hub: their few rows join the 50,000.
        if (std::count_if(rows.cbegin(), rows.cend(), [](const LexRow& r) { return r.glossary == u"g"; }) != 50000)
            state.SkipWithError("rows missing");
        state.ResumeTiming();
    }
    bench::setFloor(state, "BM_RawLoopOfTheSameSelect");
}
BENCHMARK(BM_LexiconRows)->Unit(benchmark::kMillisecond);

// The read before the loop fills the cache, so no iteration pays for the database.
void BM_LexiconRowsCached(benchmark::State& state) {
    const RevRules rules = *revisionRules().ensure();
    (void)test::awaitTask(revisionRules().lexiconRows(rules, QStringLiteral("ko")), 60000);
    for (auto _ : state) {
        const QList<LexRow> rows = test::awaitTask(revisionRules().lexiconRows(rules, QStringLiteral("ko")), 60000);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_LexiconRowsCached)->Unit(benchmark::kMicrosecond);

// The floor in this process: the same select through the C API, its three texts read as QString.
void BM_RawLoopOfTheSameSelect(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    sqlite3_open_v2(QFile::encodeName(lexiconPath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_prepare_v2(db, "SELECT glossary, term, value FROM lx_entry WHERE COALESCE(deleted,0)=0", -1, &st, nullptr);
    // Converts each column into a QString of its own, since SQLite's pointer holds only until the
    // next step or reset.
    const auto text = [&st](int i) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
    };
    qsizetype rows = 0;
    for (auto _ : state) {
        QList<std::array<QString, 3>> out;
        while (sqlite3_step(st) == SQLITE_ROW) out.append({text(0), text(1), text(2)});
        // Rewinds the prepared statement, so the next iteration runs the select from its first row
        // without preparing it again.
        sqlite3_reset(st);
        rows = out.size();
        benchmark::DoNotOptimize(out);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (rows != 50000) state.SkipWithError("rows missing");
}
BENCHMARK(BM_RawLoopOfTheSameSelect)->Unit(benchmark::kMillisecond);

// Each iteration includes starting the program, opening the database and printing the rows as
// text, whereas the C-API loop opens and prepares once outside its timing.
void BM_Sqlite3CliOfTheSameSelect(benchmark::State& state) {
    for (auto _ : state) {
        QProcess cli;
        cli.start(QStringLiteral("sqlite3"),
                  {QStringLiteral("-readonly"), lexiconPath(),
                   QStringLiteral("SELECT glossary, term, value FROM lx_entry WHERE COALESCE(deleted,0)=0")});
        if (!cli.waitForFinished(60000) || cli.exitCode() != 0) state.SkipWithError("sqlite3 failed");
        benchmark::DoNotOptimize(cli.readAllStandardOutput());
    }
}
BENCHMARK(BM_Sqlite3CliOfTheSameSelect)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zelvora

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, [] {
        zelvora::prepareChat();
        // The lexicon hub's folder decides the rules folder: open it first.
        zelvora::prepareLexicon();
        // Loaded while the twenty packs do not exist yet, which leaves their first parse to the
        // benchmarks.
        zelvora::revisionRules().load();
        zelvora::preparePacks();
    });
}
