// The sync service as the user waits for it, against a second running copy of the program on
// loopback: an edit round with one peer and nothing to move (round trips only, no floor); a device
// joining a group whose journal holds 100,000 changes, through both copies' services (compare
// with bench_sync_node's wire-only join of the same size); and the snapshot of a 200 MB workspace
// beside the sqlite3 command line's VACUUM INTO of the same file.
#include "bench_support.h"
#include "models/app_database.h"
#include "platform/credential_store.h"
#include "services/sync/sync_service.h"
#include "services/sync/store/sync_snapshot.h"
#include "services/sync/sync_trace.h"
#include "support/await_task.h"
#include "support/fake_credential_store.h"
#include "support/temp_home.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <benchmark/benchmark.h>
#include <unistd.h>

using namespace zelvora;

namespace {

// The second copy, driven over its standard input.
class Peer {
  public:
    explicit Peer(const QStringList& args) {
        _p.setProgram(QDir(test::buildDir()).filePath(QStringLiteral("tests/sync_peer")));
        _p.setArguments(args);
        _p.start();
        _p.waitForStarted(10000);
        next(30000);
    }
    ~Peer() {
        _p.write("quit\n");
        if (!_p.waitForFinished(5000)) _p.kill();
    }
    QString ask(const QString& command, int ms = 120000) {
        _p.write((command + u'\n').toUtf8());
        return next(ms);
    }

  private:
    QString next(int ms) {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            if (_p.canReadLine() || _p.waitForReadyRead(50)) {
                while (_p.canReadLine()) {
                    const QString line = QString::fromUtf8(_p.readLine()).trimmed();
                    if (line.startsWith(QStringLiteral("@@ "))) return line.mid(3);
                }
            }
            QCoreApplication::processEvents();
        }
        return {};
    }
    QProcess _p;
};

const QString kId = QStringLiteral("bench.pair");

void setUpHere() {
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    appSettings().load();
    L10nService::instance().ensureLoaded();
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

// This process joins the group the peer made; the peer approves it.
bool pairWith(Peer& peer, const QString& workspace) {
    QDir().mkpath(workspace);
    DatabaseWorkspaceService::instance().createWorkspace(QStringLiteral("bench"), workspace, true);
    LibraryTreeRepository::instance().ensureInitialized();
    appSettings().setUserId(kId);
    SyncService& sync = syncService();
    test::awaitTask(sync.init(), 30000);
    test::awaitTask(sync.joinGroup(QStringLiteral("bench words")), 60000);
    const QString port = peer.ask(QStringLiteral("port"));
    test::awaitTask(sync.connectManual(QStringLiteral("127.0.0.1:") + port), 60000);
    if (peer.ask(QStringLiteral("approve")) == u"none") return false;
    return true;
}

void BM_EditRoundOnePeerNothingToMove(benchmark::State& state) {
    setUpHere();
    QTemporaryDir dir;
    Peer peer({QStringLiteral("--id"), kId, QStringLiteral("--name"), QStringLiteral("Peer")});
    peer.ask(QStringLiteral("create bench words"));
    if (!pairWith(peer, dir.filePath(QStringLiteral("ws")))) {
        state.SkipWithError("pairing failed");
        return;
    }
    SyncService& sync = syncService();
    syncService().setEditSync(false);
    syncService().setAllSync(false);
    // Catch up once so that the rounds measured move nothing.
    test::awaitTask(sync.syncNow(true), 120000);
    test::awaitTask(sync.syncNow(true), 120000);
    const QString port = peer.ask(QStringLiteral("port"));
    QElapsedTimer wire;
    qint64 wireMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        wire.start();
        test::awaitTask(sync.nodeForTests()->syncWith(QStringLiteral("127.0.0.1"), quint16(port.toInt())), 60000);
        wireMs += wire.elapsed();
        state.ResumeTiming();
        const QList<SyncPeerResult> results = test::awaitTask(sync.syncNow(true), 60000);
        if (results.size() != 1 || results.first().status != u"ok" || results.first().pulled + results.first().pushed != 0) {
            state.SkipWithError("the round moved something or failed");
            return;
        }
    }
    // The node's own exchange with the same peer, measured between the rounds.
    state.counters["node_exchange_ms"] = double(wireMs) / double(state.iterations());
}

void BM_JoinOf100kChangesThroughTwoServices(benchmark::State& state) {
    setUpHere();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        Peer peer({QStringLiteral("--id"), kId, QStringLiteral("--name"), QStringLiteral("Owner")});
        // The owner's own rounds stay out of the measured pull.
        peer.ask(QStringLiteral("all 0"));
        peer.ask(QStringLiteral("edit 0"));
        peer.ask(QStringLiteral("create bench words"));
        peer.ask(QStringLiteral("bulk 100000"), 600000);
        if (!pairWith(peer, dir.filePath(QStringLiteral("ws")))) {
            state.SkipWithError("pairing failed");
            return;
        }
        syncService().setEditSync(false);
        syncService().setAllSync(false);
        QFile::remove(SyncTrace::defaultPath());
        state.ResumeTiming();
        int pulled = 0;
        while (true) {
            const QList<SyncPeerResult> results = test::awaitTask(syncService().syncNow(true), 600000);
            if (results.isEmpty() || results.first().status != u"ok") break;
            pulled += results.first().pulled;
            if (results.first().pulled == 0) break;
        }
        state.PauseTiming();
        QFile trace(SyncTrace::defaultPath());
        const bool stalled = trace.open(QIODevice::ReadOnly) && trace.readAll().contains("STALL ");
        state.counters["pulled"] = pulled;
        state.counters["stall_lines"] = stalled ? 1 : 0;
        state.ResumeTiming();
    }
}

// A 200 MB workspace database: 200 rows of 1 MB. Both benchmarks only read it: it is made once,
// not for each of their repetitions.
struct BigWorkspace {
    QTemporaryDir dir;
    QString path;
};

const BigWorkspace& bigWorkspace() {
    static BigWorkspace w;
    if (w.path.isEmpty()) {
        w.path = w.dir.filePath(QStringLiteral("big/db/tavir_scripture.sqlite"));
        auto db = AppDatabase::openForPath(w.path);
        db->sql().exec(QStringLiteral("CREATE TABLE IF NOT EXISTS blobs (id INTEGER PRIMARY KEY, b BLOB)"));
        const QByteArray mb(1000 * 1000, 'z');
        db->sql().transaction([&] {
            for (int i = 0; i < 200; ++i)
                db->sql().exec(QStringLiteral("INSERT INTO blobs (b) VALUES (?)"), {mb});
        });
        db->close();
        // On the disk before anything is timed: its write-back would otherwise fall into the
        // first copy.
        QFile written(w.path);
        if (written.open(QIODevice::ReadOnly)) ::fsync(written.handle());
    }
    return w;
}

void BM_Snapshot200MB(benchmark::State& state) {
    const QTemporaryDir& dir = bigWorkspace().dir;
    auto db = AppDatabase::openForPath(bigWorkspace().path);
    for (auto _ : state) {
        SyncSnapshot snapshot;
        test::awaitTask(snapshot.manifest(db, dir.filePath(QStringLiteral("big")), QString()), 600000);
    }
    bench::setFloor(state, "BM_SqliteCliVacuumInto200MB");
}

void BM_SqliteCliVacuumInto200MB(benchmark::State& state) {
    const QTemporaryDir& dir = bigWorkspace().dir;
    const QString path = bigWorkspace().path;
    static int n = 0;
    for (auto _ : state) {
        const QString target = dir.filePath(QStringLiteral("copy%1.sqlite").arg(++n));
        QProcess cli;
        cli.start(QStringLiteral("sqlite3"), {path, QStringLiteral("VACUUM INTO '%1'").arg(target)});
        cli.waitForFinished(600000);
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_EditRoundOnePeerNothingToMove)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_JoinOf100kChangesThroughTwoServices)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
// A copy of 200 MB takes most of a second: each repetition is one, and three iterations of it wrote
// 3.6 GB a run.
BENCHMARK(BM_Snapshot200MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_SqliteCliVacuumInto200MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv) {
    test::TempHome home;
    QApplication app(argc, argv);
    CredentialStore::setInstance(std::make_unique<test::FakeCredentialStore>());
    return bench::runBenchmarksOfFlags(argc, argv);
}
