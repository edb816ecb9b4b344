// The research database manager: its first frame with 30 attached and 5 missing files; a new
// database made from a large template beside the same schema copied through the C API (and the
// sqlite3 program, for reference); ten
// files imported through the panel beside the hub importing them itself.
#include "bench_support.h"

#include "services/research/hub/research_db_create.h"
#include "services/research/hub/research_db_hub.h"
#include "services/study/study_inventory_service.h"
#include "support/await_task.h"
#include "ui/research/research_db_panel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <QWidget>
#include <sqlite3.h>

namespace zelvora {
namespace {

constexpr int kAttached = 30;
constexpr int kMissing = 5;
constexpr int kImported = 10;

struct Data {
    QString docs;
    QString outside;
    QString templ;
    QStringList picked;
};

Data& data() {
    static Data d;
    return d;
}

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardError());
}

QString researchSql(const QString& uuid) {
    return QStringLiteral("CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
                          "CREATE TABLE rs_event (id TEXT UNIQUE, track TEXT, year TEXT, title TEXT, json TEXT, origin TEXT,"
                          " edited INTEGER, updated_at TEXT, author TEXT, deleted INTEGER);"
                          "CREATE TABLE rs_story (id TEXT UNIQUE, title TEXT, year TEXT, json TEXT, origin TEXT,"
                          " edited INTEGER, updated_at TEXT, author TEXT, deleted INTEGER);"
                          "CREATE TABLE rs_meta (k TEXT UNIQUE, v TEXT);"
                          "INSERT INTO db_info VALUES ('uuid', '%1'), ('kind', 'world'), ('version', '3'),"
                          " ('name_ko', '리서치 - %1'), ('name_en', 'Research - %1');"
                          "INSERT INTO rs_event (id, track, title, deleted) VALUES ('e1', 't', 'one', 0);")
        .arg(uuid);
}

// 60 tables, 80 indexes, 20 triggers and 10 views, and some rows the copy must leave behind.
QString templateSql() {
    QString sql = researchSql(QStringLiteral("qrv-world-history"));
    for (int t = 0; t < 56; ++t)
        sql += QStringLiteral("CREATE TABLE t%1 (id INTEGER PRIMARY KEY, a TEXT, b TEXT, c INTEGER, d REAL);"
                              "INSERT INTO t%1 (a, b, c) VALUES ('x', 'y', 1);")
                   .arg(t);
    for (int i = 0; i < 80; ++i) sql += QStringLiteral("CREATE INDEX i%1 ON t%2 (%3);").arg(i).arg(i % 56).arg(i % 2 ? "a" : "b, c");
    for (int g = 0; g < 20; ++g)
        sql += QStringLiteral("CREATE TRIGGER g%1 AFTER INSERT ON t%1 BEGIN UPDATE t%1 SET c = c + 1 WHERE id = NEW.id; END;").arg(g);
    for (int v = 0; v < 10; ++v) sql += QStringLiteral("CREATE VIEW v%1 AS SELECT id, a FROM t%1 WHERE c > 0;").arg(v);
    return sql;
}

void sqliteFromText(const QString& path, const QString& sql) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    const QString error = run(QStringLiteral("sqlite3"), {path, sql});
    if (!error.isEmpty()) qWarning("sqlite3: %s", qPrintable(error));
}

void prepare() {
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    appSettings().load();
    L10nService::instance().ensureLoaded();
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    Data& d = data();
    d.docs = test::TempHome::current()->path() + QStringLiteral("/Documents");
    d.outside = test::TempHome::current()->path() + QStringLiteral("/outside");
    QDir().mkpath(d.docs);
    auto& hub = ResearchDbHub::instance();
    hub.init(d.docs);
    // Attached files in the hub folder, and five that were attached and are gone.
    QStringList attached;
    for (int i = 0; i < kAttached + kMissing; ++i) {
        const QString path = d.docs + QStringLiteral("/research_db/f%1.qrvr").arg(i, 2, 10, QLatin1Char('0'));
        if (i < kAttached) sqliteFromText(path, researchSql(QStringLiteral("qrv-bench-%1").arg(i)));
        attached << QLatin1Char('"') + path + QLatin1Char('"');
    }
    QFile settings(d.docs + QStringLiteral("/research_db/hub.json"));
    settings.open(QIODevice::WriteOnly | QIODevice::Truncate);
    settings.write(QStringLiteral("{\"attached\":[%1]}").arg(attached.join(QLatin1Char(','))).toUtf8());
    settings.close();
    hub.init(d.outside);
    hub.init(d.docs);
    d.templ = d.outside + QStringLiteral("/template.qrvr");
    sqliteFromText(d.templ, templateSql());
    for (int i = 0; i < kImported; ++i) {
        const QString path = d.outside + QStringLiteral("/picked/p%1.qrvr").arg(i);
        sqliteFromText(path, researchSql(QStringLiteral("qrv-picked-%1").arg(i)));
        d.picked << path;
    }
    test::awaitTask(ensureIndexDb(), 60000);
}

// --- the first frame -------------------------------------------------------------------------

void BM_PanelFirstFrame(benchmark::State& state) {
    if (ResearchDbHub::instance().openFiles().size() != kAttached || ResearchDbHub::instance().missing().size() != kMissing)
        state.SkipWithError("hub not as prepared");
    QWidget host;
    host.resize(1000, 800);
    host.show();
    for (auto _ : state) {
        auto* panel = new ResearchDbPanel({}, &host);
        panel->setFixedSize(800, 704);
        panel->show();
        // The frame as it reaches the screen: laid out and painted once.
        const QImage frame = panel->grab().toImage();
        benchmark::DoNotOptimize(frame);
        state.PauseTiming();
        delete panel;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    bench::setTimeTarget(state, 50, "30 attached, 5 missing");
}
BENCHMARK(BM_PanelFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- a new database --------------------------------------------------------------------------

// The floor's work once: the template's schema read and run into a new file through the C API, in
// one transaction, with no process to start. Its time in ns; an error stops the benchmark.
qint64 rawSchemaCopy(benchmark::State& state) {
    const QByteArray templ = QFile::encodeName(data().templ);
    const QString path = bench::freshPath(data().outside + QStringLiteral("/raw"), QStringLiteral("new%1.qrvr"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QElapsedTimer clock;
    clock.start();
    sqlite3* from = nullptr;
    sqlite3* to = nullptr;
    sqlite3_open_v2(templ.constData(), &from, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_open(QFile::encodeName(path).constData(), &to);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(from, "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%'"
                             " ORDER BY CASE type WHEN 'table' THEN 0 ELSE 1 END, rowid", -1, &st, nullptr);
    sqlite3_exec(to, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        if (sqlite3_exec(to, reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), nullptr, nullptr, nullptr) != SQLITE_OK)
            state.SkipWithError(sqlite3_errmsg(to));
    if (sqlite3_exec(to, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) state.SkipWithError(sqlite3_errmsg(to));
    sqlite3_finalize(st);
    sqlite3_close(from);
    sqlite3_close(to);
    return clock.nsecsElapsed();
}

// Each file made here is a commit's syncs, which a neighbour's writes can hold up for longer than
// the whole file takes: whole runs put the ratio at 1.84 in one and 1.15 in the other. So each
// iteration makes the floor's copy too, in turn with the new database, which goes first changing
// at each; the ratio is of the two sides' times in the same repetition, and both meet the same
// stretch of the machine. The figure's own time is the new databases' alone.
void BM_CreateFromTemplate(benchmark::State& state) {
    RdbNewFields fields{QStringLiteral("새 DB"), QStringLiteral("New DB"), QStringLiteral("qrvr"), QStringLiteral("custom"),
                        QStringLiteral("me"), {}, {}};
    qint64 createNs = 0;
    qint64 floorNs = 0;
    bool floorFirst = false;
    for (auto _ : state) {
        if (floorFirst) floorNs += rawSchemaCopy(state);
        const QString path = bench::freshPath(data().outside + QStringLiteral("/made"), QStringLiteral("new%1.qrvr"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QElapsedTimer clock;
        clock.start();
        const RdbCreateResult r =
            createResearchDb(data().templ, QStringLiteral("qrv-world-history"), path, fields, RdbMoment::now());
        const qint64 ns = clock.nsecsElapsed();
        if (r.outcome != RdbCreateResult::Outcome::created) state.SkipWithError(r.error.toStdString().c_str());
        if (!floorFirst) floorNs += rawSchemaCopy(state);
        floorFirst = !floorFirst;
        createNs += ns;
        state.SetIterationTime(double(ns) / 1e9);
    }
    bench::setPairedCounters(state, createNs, floorNs);
    bench::setTarget(state, "BM_RawSchemaCopy", 1.5, 0, "paired=BM_RawSchemaCopy");
}
// Half a second of files a repetition on each side.
BENCHMARK(BM_CreateFromTemplate)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(0.5);

// The floor alone, in repetitions of its own.
void BM_RawSchemaCopy(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(double(rawSchemaCopy(state)) / 1e9);
}
BENCHMARK(BM_RawSchemaCopy)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(0.5);

void BM_Sqlite3SchemaPipe(benchmark::State& state) {
    for (auto _ : state) {
        const QString path = bench::freshPath(data().outside + QStringLiteral("/piped"), QStringLiteral("new%1.qrvr"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QProcess p;
        p.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sqlite3 '%1' .schema | sqlite3 '%2'").arg(data().templ, path)});
        if (!p.waitForFinished(120000) || p.exitCode() != 0) state.SkipWithError("sqlite3 failed");
    }
    state.SetLabel("a reference: three process starts");
}
BENCHMARK(BM_Sqlite3SchemaPipe)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- ten imports -----------------------------------------------------------------------------

// Back to the prepared state: the picked files' copies detached and gone.
void forgetPicked() {
    auto& hub = ResearchDbHub::instance();
    for (const RdbFile& f : QList<RdbFile>(hub.openFiles()))
        if (f.uuid().startsWith(QLatin1String("qrv-picked-"))) {
            const QString path = f.path;
            hub.detach(f.uuid());
            QFile::remove(path);
        }
}

void BM_PanelImportTen(benchmark::State& state) {
    ResearchDbPanel panel({});
    for (auto _ : state) {
        test::awaitTask(panel._importPaths(data().picked), 600000);
        if (panel.message() != QStringLiteral("Imported %1").arg(kImported)) state.SkipWithError("imports failed");
        state.PauseTiming();
        forgetPicked();
        state.ResumeTiming();
    }
    bench::setFloor(state, "BM_HubImportTen", "at most 50 ms a file above the floor");
}
BENCHMARK(BM_PanelImportTen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HubImportTen(benchmark::State& state) {
    for (auto _ : state) {
        for (const QString& path : data().picked)
            if (!test::awaitTask(ResearchDbHub::instance().importFile(path), 600000)) state.SkipWithError("import failed");
        state.PauseTiming();
        forgetPicked();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HubImportTen)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace zelvora

int main(int argc, char** argv) {
    // The repetitions shuffled: a figure and its floor meet the machine at the same moments.
    return zelvora::bench::runBenchmarksInterleaved(argc, argv, [] { zelvora::prepare(); });
}
