// The research hub beside its floors, each in the same run, on two research files of 10,000
// events and 1,000 stories each (cards of 1-4 KB of JSON): reading the document map beside a raw
// C-API SELECT of the same rows with nlohmann parsing; the UI thread's part after the worker; an
// unchanged save beside a bare dump() loop over the same cards; a save of 500 changed cards (with
// the ids of all, as the board saves some cards), the synced list store bound as in the program,
// beside a raw UPDATE and rs_orig loop in one transaction and the cards' items and marks for the
// other devices written raw; merging an edition of 20,000 events beside the
// sqlite3 program doing ATTACH and INSERT OR REPLACE ... SELECT; the import copy beside
// sqlite3's VACUUM INTO; applying 5,000 items from another device beside a raw UPDATE loop in one
// transaction; the first mediaPath of a 5 MB item beside sqlite3's writefile, and later calls.
#include "bench_support.h"
#include "models/app_database.h"
#include "services/research/hub/research_db_hub.h"
#include "services/sync/adapters/item_sync.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "util/iso_time.h"
#include "support/await_task.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <benchmark/benchmark.h>
#include <chrono>

using namespace zelvora;

namespace {

using Json = nlohmann::ordered_json;

constexpr int kEventsPerFile = 10000;
constexpr int kStoriesPerFile = 1000;
constexpr int kEditionEvents = 20000;
constexpr int kChanged = 500;
constexpr int kApplied = 5000;
constexpr int kMediaBytes = 5 * 1024 * 1024;

const char* kSchema =
    "CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
    "CREATE TABLE rs_event (id TEXT UNIQUE, track TEXT, year TEXT, title TEXT, json TEXT, origin TEXT, edited INTEGER,"
    " updated_at TEXT, author TEXT, deleted INTEGER);"
    "CREATE TABLE rs_story (id TEXT UNIQUE, title TEXT, year TEXT, json TEXT, origin TEXT, edited INTEGER, updated_at TEXT,"
    " author TEXT, deleted INTEGER);"
    "CREATE TABLE rs_orig (id TEXT, kind TEXT, json TEXT, saved_at TEXT, UNIQUE (id, kind));"
    "CREATE TABLE rs_media (id TEXT UNIQUE, mime TEXT, bytes INTEGER, data BLOB, credit TEXT, license TEXT);"
    "CREATE TABLE rs_doc (url TEXT UNIQUE, file TEXT, type TEXT, title TEXT, mime TEXT, bytes INTEGER, data BLOB);"
    "CREATE TABLE rs_meta (k TEXT UNIQUE, v TEXT);"
    "CREATE TABLE rs_place_map (name TEXT UNIQUE, latlng TEXT, updated_at TEXT);"
    "CREATE TABLE rs_person_tag (name TEXT UNIQUE, tags TEXT, updated_at TEXT);";

QString folder() {
    return test::TempHome::current()->path();
}

std::string cardJson(QRandomGenerator& rng, const std::string& id, const std::string& title) {
    Json c = Json::object();
    c["id"] = id;
    c["title"] = title;
    c["track"] = "t" + std::to_string(rng.bounded(8));
    c["year"] = 1800 + int(rng.bounded(200));
    c["lat"] = 37.5 + rng.generateDouble();
    c["images"] = Json::array({"rdb:u/m" + std::to_string(rng.bounded(100))});
    c["tags"] = Json::array();
    c["text"] = bench::hangulSyllables(rng, int(rng.bounded(300, 1300))).toStdString();
    return c.dump();
}

// A research file of `events` events and `stories` stories, ids "<prefix>e<n>" and "<prefix>s<n>".
QString makeResearchFile(const QString& path, const char* uuid, const char* version, int events, int stories,
                         const std::string& prefix, const std::string& titleMark) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
    const std::string info = std::string("INSERT INTO db_info VALUES ('uuid','") + uuid + "'),('kind','korea'),('version','" +
                             version + "'),('spirit1012','done')";
    sqlite3_exec(db, info.c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    QRandomGenerator rng(11);
    sqlite3_stmt* ev = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO rs_event VALUES (?, 't', '1900', ?, ?, 'received', 0, '', 'ship', 0)", -1, &ev, nullptr);
    for (int i = 0; i < events; ++i) {
        const std::string id = prefix + "e" + std::to_string(i);
        const std::string title = "event " + std::to_string(i) + titleMark;
        const std::string json = cardJson(rng, id, title);
        sqlite3_bind_text(ev, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ev, 2, title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ev, 3, json.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(ev);
        sqlite3_reset(ev);
    }
    sqlite3_finalize(ev);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO rs_story VALUES (?, ?, '1900', ?, 'received', 0, '', 'ship', 0)", -1, &st, nullptr);
    for (int i = 0; i < stories; ++i) {
        const std::string id = prefix + "s" + std::to_string(i);
        const std::string title = "story " + std::to_string(i) + titleMark;
        const std::string json = cardJson(rng, id, title);
        sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, json.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return path;
}

QString mapDocs() {
    return folder() + QStringLiteral("/map-docs");
}

QString mapFile(int n) {
    return mapDocs() + QStringLiteral("/research_db/map%1.qrvr").arg(n);
}

QString editionA() {
    return folder() + QStringLiteral("/edition/a.qrvr");
}

QString editionN() {
    return folder() + QStringLiteral("/edition/n.qrvr");
}

QString applyDocs() {
    return folder() + QStringLiteral("/apply-docs");
}

QString applyFile() {
    return applyDocs() + QStringLiteral("/research_db/apply.qrvr");
}

QString mediaSource() {
    return folder() + QStringLiteral("/media/media.qrvr");
}

void prepare() {
    makeResearchFile(applyFile(), "apply", "1", kApplied, 0, "", "");
    makeResearchFile(mediaSource(), "media", "1", 10, 0, "", "");
    {
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(mediaSource()).constData(), &db);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO rs_media (id, mime, bytes, data) VALUES ('big', 'image/jpeg', ?, ?)", -1, &st, nullptr);
        QRandomGenerator rng(5);
        QByteArray bytes(kMediaBytes, Qt::Uninitialized);
        rng.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        sqlite3_bind_int(st, 1, kMediaBytes);
        sqlite3_bind_blob(st, 2, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    makeResearchFile(mapFile(1), "map-one", "1", kEventsPerFile, kStoriesPerFile, "a", "");
    makeResearchFile(mapFile(2), "map-two", "1", kEventsPerFile, kStoriesPerFile, "b", "");
    makeResearchFile(editionA(), "edition", "1", kEditionEvents, 0, "", "");
    makeResearchFile(editionN(), "edition", "2", kEditionEvents, 0, "", " v2");
}

// The workspace whose synced list store the program has bound whenever a board saves: a save
// publishes its cards there for the other devices.
AppDatabase& syncedWorkspace() {
    static std::shared_ptr<AppDatabase> workspace = [] {
        std::shared_ptr<AppDatabase> db = AppDatabase::openForPath(folder() + QStringLiteral("/bench-ws.sqlite"));
        listDbSyncService().ensureTableAndReload(*db);
        return db;
    }();
    return *workspace;
}

// The hub on the two map files, read once.
Json& mapHub() {
    static Json doc = [] {
        QFile f(mapDocs() + QStringLiteral("/research_db/hub.json"));
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral(R"({"attached":["%1","%2"]})").arg(mapFile(1), mapFile(2)).toUtf8());
        f.close();
        researchDbHub().init(mapDocs());
        return test::awaitTask(researchDbHub().loadDocMapAsync(), 120000).value_or(Json());
    }();
    return doc;
}

void BM_RawSelectAndParse(benchmark::State& state) {
    for (auto _ : state) {
        std::size_t cards = 0;
        for (int n = 1; n <= 2; ++n) {
            sqlite3* db = nullptr;
            sqlite3_open_v2(QFile::encodeName(mapFile(n)).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
            for (const char* sql : {"SELECT id, json FROM rs_event WHERE deleted = 0", "SELECT id, json FROM rs_story WHERE deleted = 0"}) {
                sqlite3_stmt* st = nullptr;
                sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
                while (sqlite3_step(st) == SQLITE_ROW) {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
                    Json card = Json::parse(text, text + sqlite3_column_bytes(st, 1));
                    benchmark::DoNotOptimize(card);
                    ++cards;
                }
                sqlite3_finalize(st);
            }
            sqlite3_close(db);
        }
        benchmark::DoNotOptimize(cards);
    }
    bench::setFloor(state, "BM_RawSelectAndParse");
}

void BM_LoadDocMap(benchmark::State& state) {
    mapHub();
    for (auto _ : state) {
        const std::optional<Json> doc = test::awaitTask(researchDbHub().loadDocMapAsync(), 120000);
        if (!doc || (*doc)["events"].size() != std::size_t(2 * kEventsPerFile)) state.SkipWithError("map incomplete");
    }
    bench::setTarget(state, "BM_RawSelectAndParse", 2.0);
}

// What the UI thread does after the worker: taking over the origins, texts and caches.
void BM_LoadDocMapUiThreadPart(benchmark::State& state) {
    std::vector<DocSource> sources{{mapFile(1), QStringLiteral("map-one")}, {mapFile(2), QStringLiteral("map-two")}};
    const DocRead read = ResearchDocMap::readAll(sources);
    ResearchDocMap map;
    for (auto _ : state) {
        DocRead copy = read;
        const auto start = std::chrono::steady_clock::now();
        map.adopt(copy);
        Json doc = std::move(copy.doc);
        benchmark::DoNotOptimize(doc);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    bench::setTimeTarget(state, 16);
}

void BM_DumpLoop(benchmark::State& state) {
    const Json& doc = mapHub();
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const char* list : {"events", "stories"})
            for (const Json& c : doc[list])
                bytes += c.dump().size();
        benchmark::DoNotOptimize(bytes);
    }
    bench::setFloor(state, "BM_DumpLoop");
}

void BM_SaveUnchanged(benchmark::State& state) {
    const Json& doc = mapHub();
    syncedWorkspace();
    for (auto _ : state) {
        const int written = researchDbHub().saveDocMap(doc);
        if (written != 0) state.SkipWithError("an unchanged map wrote cards");
    }
    bench::setTarget(state, "BM_DumpLoop", 3.0);
}

// The bare form of a save of 500 changed cards: a raw UPDATE and rs_orig loop in one
// transaction; with `publish`, also what the program keeps for the other devices: the cards as
// one object of items in a row of a workspace's list table, and their keys' marks in rs_meta.
// Each one works on copies of its own, named after `name`.
class RawSave500 {
  public:
    RawSave500(const QString& name, bool publish) : _publish(publish) {
        const QString copy = folder() + QStringLiteral("/%1.qrvr").arg(name);
        QFile::remove(copy);
        QFile::copy(mapFile(1), copy);
        sqlite3_open(QFile::encodeName(copy).constData(), &_db);
        sqlite3_prepare_v2(_db, "INSERT OR IGNORE INTO rs_orig (id, kind, json, saved_at) SELECT id, 'rs_event', json, ? FROM rs_event WHERE id = ?",
                           -1, &_orig, nullptr);
        sqlite3_prepare_v2(_db, "UPDATE rs_event SET json = ?, track = ?, year = ?, title = ?, edited = 1, updated_at = ?, author = 'me',"
                                " deleted = 0 WHERE id = ?", -1, &_upd, nullptr);
        sqlite3_prepare_v2(_db, "INSERT OR REPLACE INTO rs_meta (k, v) VALUES ('rsy2_applied', ?)", -1, &_marks, nullptr);
        if (publish) {
            const QString listPath = folder() + QStringLiteral("/%1-ws.sqlite").arg(name);
            QFile::remove(listPath);
            sqlite3_open(QFile::encodeName(listPath).constData(), &_ws);
            sqlite3_exec(_ws, "PRAGMA journal_mode=WAL; CREATE TABLE app_lists (k TEXT NOT NULL PRIMARY KEY, v TEXT NOT NULL, d TEXT NOT NULL DEFAULT '')",
                         nullptr, nullptr, nullptr);
            sqlite3_prepare_v2(_ws, "INSERT INTO app_lists (k, v, d) VALUES ('syncmap:rdb:map-one', ?, '2024-01-01T00:00:00.000')"
                                    " ON CONFLICT(k) DO UPDATE SET v = excluded.v, d = excluded.d", -1, &_list, nullptr);
        }
    }
    ~RawSave500() {
        sqlite3_finalize(_orig);
        sqlite3_finalize(_upd);
        sqlite3_finalize(_marks);
        sqlite3_close(_db);
        sqlite3_finalize(_list);
        if (_ws) sqlite3_close(_ws);
    }
    RawSave500(const RawSave500&) = delete;
    RawSave500& operator=(const RawSave500&) = delete;

    // One save of the first 500 cards of `doc`, titled after `round`; the error of a write that
    // failed, else empty.
    std::string run(const Json& doc, int round) {
        // The items and marks as text, each card's text written once.
        std::string itemsText = "{";
        std::string marksText = "{";
        const std::string ts = std::to_string(round);
        sqlite3_exec(_db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < kChanged; ++i) {
            Json c = doc["events"][std::size_t(i)];
            c["title"] = "raw " + std::to_string(round);
            const std::string id = c["id"].get<std::string>();
            const std::string text = c.dump();
            sqlite3_bind_text(_orig, 1, "2024-01-01T00:00:00.000", -1, SQLITE_STATIC);
            sqlite3_bind_text(_orig, 2, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(_orig);
            sqlite3_reset(_orig);
            sqlite3_bind_text(_upd, 1, text.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(_upd, 2, "t", -1, SQLITE_STATIC);
            sqlite3_bind_text(_upd, 3, "1900", -1, SQLITE_STATIC);
            sqlite3_bind_text(_upd, 4, c["title"].get<std::string>().c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(_upd, 5, "2024-01-01T00:00:00.000", -1, SQLITE_STATIC);
            sqlite3_bind_text(_upd, 6, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(_upd);
            sqlite3_reset(_upd);
            if (_publish) {
                const std::string key = Json("e:" + id).dump();
                if (i > 0) {
                    itemsText += ',';
                    marksText += ',';
                }
                itemsText.append(key).append(":{\"json\":").append(text).append(",\"ts\":").append(ts).append("}");
                marksText.append(key).append(":").append(ts);
            }
        }
        sqlite3_exec(_db, "COMMIT", nullptr, nullptr, nullptr);
        if (!_publish) return {};
        itemsText += '}';
        marksText += '}';
        sqlite3_bind_text(_list, 1, itemsText.c_str(), int(itemsText.size()), SQLITE_STATIC);
        const int listDone = sqlite3_step(_list);
        sqlite3_reset(_list);
        if (listDone != SQLITE_DONE) return "the list row was not written";
        sqlite3_bind_text(_marks, 1, marksText.c_str(), int(marksText.size()), SQLITE_STATIC);
        const int marksDone = sqlite3_step(_marks);
        sqlite3_reset(_marks);
        if (marksDone != SQLITE_DONE) return "the marks were not written";
        return {};
    }

  private:
    bool _publish;
    sqlite3* _db = nullptr;
    sqlite3* _ws = nullptr;
    sqlite3_stmt* _orig = nullptr;
    sqlite3_stmt* _upd = nullptr;
    sqlite3_stmt* _marks = nullptr;
    sqlite3_stmt* _list = nullptr;
};

void rawSave500(benchmark::State& state, bool publish) {
    const Json& doc = mapHub();
    RawSave500 raw(publish ? QStringLiteral("raw-publish") : QStringLiteral("raw-update"), publish);
    int round = 0;
    for (auto _ : state)
        if (const std::string error = raw.run(doc, ++round); !error.empty()) state.SkipWithError(error.c_str());
}

void BM_RawUpdateAndOrig(benchmark::State& state) {
    rawSave500(state, false);
    bench::setFloor(state, "BM_RawUpdateAndOrig");
}

void BM_RawUpdateOrigAndPublish(benchmark::State& state) {
    rawSave500(state, true);
    bench::setFloor(state, "BM_RawUpdateOrigAndPublish", "with the cards' items and marks for the other devices");
}

// The board's save of some cards: those cards, and the ids of all its cards. A save and its floor
// each wait on a file's syncs, which neighbours' writes hold up by turns: whole runs put the ratio
// at 1.53 in one and 1.36 in the other. So each iteration runs the floor's save too, on copies of
// its own, before or after the hub's by turns; the ratio is of the two sides' times in the same
// repetition, and the figure's own time is the hub's saves alone.
void BM_Save500Changed(benchmark::State& state) {
    const Json& all = mapHub();
    syncedWorkspace();
    if (!ItemSync::ready()) {
        state.SkipWithError("the synced list store is not bound");
        return;
    }
    PackedStrings eventIds;
    PackedStrings storyIds;
    for (const Json& c : all["events"])
        eventIds.append(QString::fromStdString(c["id"].get<std::string>()));
    for (const Json& c : all["stories"])
        storyIds.append(QString::fromStdString(c["id"].get<std::string>()));
    // The map without its cards, not a copy of all 22,000 thrown away: the heap the save meets is
    // not strewn with their freed pieces, which the floor before it never met.
    Json doc = Json::object();
    for (const auto& [key, value] : all.items())
        doc[key] = key == "events" || key == "stories" ? Json::array() : value;
    for (int i = 0; i < kChanged; ++i)
        doc["events"].push_back(all["events"][std::size_t(i)]);
    RawSave500 floor(QStringLiteral("raw-paired"), true);
    qint64 saveNs = 0;
    qint64 floorNs = 0;
    bool floorFirst = false;
    const auto runFloor = [&](int round) {
        QElapsedTimer clock;
        clock.start();
        if (const std::string error = floor.run(all, round); !error.empty()) state.SkipWithError(error.c_str());
        floorNs += clock.nsecsElapsed();
    };
    // Counted across repetitions, so every round's titles differ from the last.
    static int round = 0;
    for (auto _ : state) {
        ++round;
        if (floorFirst) runFloor(round);
        for (int i = 0; i < kChanged; ++i)
            doc["events"][std::size_t(i)]["title"] = "saved " + std::to_string(round);
        QElapsedTimer clock;
        clock.start();
        const int written = researchDbHub().saveDocMap(doc, eventIds, storyIds);
        const qint64 ns = clock.nsecsElapsed();
        if (written != kChanged) state.SkipWithError("not every changed card was written");
        if (!floorFirst) runFloor(round);
        floorFirst = !floorFirst;
        saveNs += ns;
        state.SetIterationTime(double(ns) / 1e9);
    }
    bench::setPairedCounters(state, saveNs, floorNs);
    // The last round's cards went out to the other devices with the save.
    const Json published = ItemSync::read(ResearchDbHub::rsy2Key(QStringLiteral("map-one")));
    const auto last = published.find("e:" + doc["events"][std::size_t(kChanged - 1)]["id"].get<std::string>());
    if (last == published.end() || last->value("json", Json::object()).value("title", std::string()) != "saved " + std::to_string(round))
        state.SkipWithError("the save did not publish its cards");
    // The appliers a change of the store starts run now, not inside the benchmarks after this one.
    if (!QTest::qWaitFor([] { return !ItemSync::isPending() && !ItemSync::isRunning(); }, 30000))
        state.SkipWithError("the appliers did not end");
    bench::setTarget(state, "BM_RawUpdateOrigAndPublish", 1.5, 0, "paired=BM_RawUpdateOrigAndPublish");
}

bool runSqlite(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), args);
    return p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool haveSqlite(benchmark::State& state) {
    const bool there = !QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty();
    if (!there) state.SkipWithError("sqlite3 is not installed");
    return there;
}

// One timed run of the sqlite3 program; false (and the benchmark stopped) when it failed.
bool timedSqlite(benchmark::State& state, const QStringList& args) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = runSqlite(args);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!ok) state.SkipWithError("sqlite3 failed");
    return ok;
}

void BM_SqliteMergeEdition(benchmark::State& state) {
    if (!haveSqlite(state)) return;
    for (auto _ : state) {
        const QString a = bench::freshPath(folder(), QStringLiteral("cli-merge-%1.qrvr"));
        QFile::copy(editionA(), a);
        timedSqlite(state, {a, QStringLiteral("ATTACH '%1' AS n; BEGIN; INSERT OR REPLACE INTO rs_event SELECT * FROM n.rs_event"
                                              " WHERE deleted = 0; COMMIT;")
                                   .arg(editionN())});
        QFile::remove(a);
    }
    bench::setFloor(state, "BM_SqliteMergeEdition", "includes the program's start");
}

void BM_MergeEdition(benchmark::State& state) {
    for (auto _ : state) {
        const QString docs = bench::freshPath(folder(), QStringLiteral("merge-docs-%1"));
        const QString a = docs + QStringLiteral("/research_db/a.qrvr");
        QDir().mkpath(docs + QStringLiteral("/research_db"));
        QFile::copy(editionA(), a);
        QFile f(docs + QStringLiteral("/research_db/hub.json"));
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral(R"({"attached":["%1"]})").arg(a).toUtf8());
        f.close();
        researchDbHub().init(docs);
        const auto start = std::chrono::steady_clock::now();
        const std::optional<RdbFile> merged = test::awaitTask(researchDbHub().importFile(editionN()), 300000);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!merged || merged->version() != 2) state.SkipWithError("the edition was not merged");
        researchDbHub().detach(QStringLiteral("edition"));
        QDir(docs).removeRecursively();
    }
    bench::setTarget(state, "BM_SqliteMergeEdition", 2.0);
}

void BM_SqliteVacuumInto(benchmark::State& state) {
    if (!haveSqlite(state)) return;
    for (auto _ : state) {
        const QString target = bench::freshPath(folder(), QStringLiteral("cli-copy-%1.qrvr"));
        timedSqlite(state, {mapFile(1), QStringLiteral("VACUUM INTO '%1'").arg(target)});
        QFile::remove(target);
    }
    bench::setFloor(state, "BM_SqliteVacuumInto", "includes the program's start");
}

void BM_ImportCopy(benchmark::State& state) {
    for (auto _ : state) {
        const QString docs = bench::freshPath(folder(), QStringLiteral("copy-docs-%1"));
        researchDbHub().init(docs);
        const auto start = std::chrono::steady_clock::now();
        const std::optional<RdbFile> copied = test::awaitTask(researchDbHub().importFile(mapFile(1)), 300000);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!copied) state.SkipWithError("the file was not imported");
        researchDbHub().detach(QStringLiteral("map-one"));
        QDir(docs).removeRecursively();
    }
    bench::setTarget(state, "BM_SqliteVacuumInto", 1.5);
}

// The cards another device saved: each of the file's events with a new title. The 5,000 cards are
// made once, untimed as before, and each round gives them its title: only the title differed.
std::vector<Json> appliedCards(int round) {
    static const std::vector<Json> made = [] {
        std::vector<Json> cards;
        cards.reserve(kApplied);
        QRandomGenerator rng(17);
        for (int i = 0; i < kApplied; ++i)
            cards.push_back(Json::parse(cardJson(rng, "e" + std::to_string(i), std::string())));
        return cards;
    }();
    std::vector<Json> cards = made;
    const std::string title = "remote " + std::to_string(round);
    for (Json& c : cards) c["title"] = title;
    return cards;
}

void BM_RawApplyUpdate(benchmark::State& state) {
    const QString copy = folder() + QStringLiteral("/raw-apply.qrvr");
    QFile::remove(copy);
    QFile::copy(applyFile(), copy);
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(copy).constData(), &db);
    sqlite3_stmt* upd = nullptr;
    sqlite3_prepare_v2(db, "UPDATE rs_event SET json = ?, track = ?, year = ?, title = ?, edited = 1, updated_at = ?, author = 'sync',"
                           " deleted = 0 WHERE id = ?", -1, &upd, nullptr);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<Json> cards = appliedCards(++round);
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (const Json& c : cards) {
            const std::string id = c["id"].get<std::string>();
            const std::string text = c.dump();
            const std::string title = c["title"].get<std::string>();
            const std::string track = c["track"].get<std::string>();
            const std::string year = std::to_string(c["year"].get<int>());
            sqlite3_bind_text(upd, 1, text.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(upd, 2, track.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(upd, 3, year.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(upd, 4, title.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(upd, 5, "2024-01-01T00:00:00.000", -1, SQLITE_STATIC);
            sqlite3_bind_text(upd, 6, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(upd);
            sqlite3_reset(upd);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(upd);
    sqlite3_close(db);
    bench::setFloor(state, "BM_RawApplyUpdate", "with each card's compact text");
}

// One run of the applier over 5,000 items newer than its marks, on a file whose rows were edited
// before (the first round also keeps the shipped texts).
void BM_Rsy2Apply5000(benchmark::State& state) {
    syncedWorkspace();
    QFile f(applyDocs() + QStringLiteral("/research_db/hub.json"));
    f.open(QIODevice::WriteOnly);
    f.write(QStringLiteral(R"({"attached":["%1"]})").arg(applyFile()).toUtf8());
    f.close();
    researchDbHub().init(applyDocs());
    // Counted across repetitions, so every round's items are newer than the marks of the last.
    static qint64 stamp = nowMs();
    static int round = 0;
    for (auto _ : state) {
        const std::vector<Json> cards = appliedCards(++round);
        Json items = Json::object();
        ++stamp;
        for (const Json& c : cards)
            items["e:" + c["id"].get<std::string>()] = Json{{"json", c}, {"ts", stamp}};
        listDbSyncService().put(ResearchDbHub::rsy2Key(QStringLiteral("apply")), QString::fromStdString(items.dump()));
        const auto start = std::chrono::steady_clock::now();
        const int applied = test::awaitTask(researchDbHub().rsy2Apply(), 300000);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (applied != kApplied) state.SkipWithError("not every item was applied");
    }
    bench::setTarget(state, "BM_RawApplyUpdate", 2.0);
}

void BM_SqliteWritefile(benchmark::State& state) {
    if (!haveSqlite(state)) return;
    for (auto _ : state) {
        const QString target = bench::freshPath(folder(), QStringLiteral("cli-media-%1.bin"));
        if (timedSqlite(state, {mediaSource(), QStringLiteral("SELECT writefile('%1', data) FROM rs_media WHERE id = 'big'").arg(target)}) &&
            QFileInfo(target).size() != kMediaBytes)
            state.SkipWithError("sqlite3 wrote another length");
        QFile::remove(target);
    }
    bench::setFloor(state, "BM_SqliteWritefile", "includes the program's start");
}

// The hub on a fresh folder with the media file attached, so that the call writes the item out.
QString mediaHub() {
    const QString docs = bench::freshPath(folder(), QStringLiteral("media-docs-%1"));
    const QString file = docs + QStringLiteral("/research_db/media.qrvr");
    QDir().mkpath(docs + QStringLiteral("/research_db"));
    QFile::copy(mediaSource(), file);
    QFile f(docs + QStringLiteral("/research_db/hub.json"));
    f.open(QIODevice::WriteOnly);
    f.write(QStringLiteral(R"({"attached":["%1"]})").arg(file).toUtf8());
    f.close();
    researchDbHub().init(docs);
    return docs;
}

void BM_FirstMediaPath(benchmark::State& state) {
    for (auto _ : state) {
        const QString docs = mediaHub();
        const auto start = std::chrono::steady_clock::now();
        const std::optional<QString> path = researchDbHub().mediaPath(QStringLiteral("rdb:media/big"));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!path || QFileInfo(*path).size() != kMediaBytes) state.SkipWithError("the item was not written");
        researchDbHub().init(bench::freshPath(folder(), QStringLiteral("media-away-%1")));
        QDir(docs).removeRecursively();
    }
    bench::setTarget(state, "BM_SqliteWritefile", 1.5);
}

void BM_LaterMediaPath(benchmark::State& state) {
    mediaHub();
    if (!researchDbHub().mediaPath(QStringLiteral("rdb:media/big"))) state.SkipWithError("the item was not written");
    for (auto _ : state) {
        const std::optional<QString> path = researchDbHub().mediaPath(QStringLiteral("rdb:media/big"));
        benchmark::DoNotOptimize(path);
    }
    bench::setTimeTarget(state, 1);
}

} // namespace

BENCHMARK(BM_RawSelectAndParse)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDocMap)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDocMapUiThreadPart)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DumpLoop)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveUnchanged)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawUpdateAndOrig)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawUpdateOrigAndPublish)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save500Changed)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
// A merge of 20,000 events takes most of a second and writes some 200 MB: one a repetition.
BENCHMARK(BM_SqliteMergeEdition)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeEdition)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteVacuumInto)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportCopy)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawApplyUpdate)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rsy2Apply5000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteWritefile)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstMediaPath)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaterMediaPath)->Iterations(1000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, &prepare);
}
