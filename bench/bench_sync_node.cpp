// LAN sync as the user waits for it: a new device's first join, pulling a journal of 100,000
// contact changes from a peer on loopback, beside the floor of inserting the same rows with a raw
// prepared statement in one transaction; and a 200 MB file fetched through the sync protocol,
// beside curl fetching the same file from Python's http.server to a file on the same disk.
#include "bench_support.h"
#include "models/app_database.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/sync_crypto.h"
#include "services/sync/lan/sync_node.h"
#include "support/await_task.h"
#include "support/temp_home.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>

using namespace zelvora;

namespace {

constexpr int kJoinChanges = 100000;
constexpr qint64 kFileBytes = 200LL * 1000 * 1000;
const QString kContactsTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS contacts (id TEXT PRIMARY KEY, display_name TEXT NOT NULL DEFAULT '', "
    "first_name TEXT NOT NULL DEFAULT '', last_name TEXT NOT NULL DEFAULT '', phone TEXT NOT NULL DEFAULT '', "
    "email TEXT NOT NULL DEFAULT '', org TEXT NOT NULL DEFAULT '', note TEXT NOT NULL DEFAULT '', "
    "photo_path TEXT NOT NULL DEFAULT '', updated_at TEXT NOT NULL DEFAULT '')");

// Waits for an exchange in a blocking event loop, as the running program does. QTest::qWaitFor
// sleeps 10 ms whenever the loop runs dry, which would be timed as if the exchange had waited.
struct BenchExchangeWait {
    QEventLoop loop;
    std::optional<SyncPeerResult> result;
};

QCoro::Task<> benchExchangeRun(QCoro::Task<SyncPeerResult> task, std::shared_ptr<BenchExchangeWait> wait) {
    SyncPeerResult r = co_await std::move(task);
    wait->result.emplace(std::move(r));
    wait->loop.quit();
}

SyncPeerResult benchExchange(QCoro::Task<SyncPeerResult>&& task, int ms) {
    auto wait = std::make_shared<BenchExchangeWait>();
    QTimer::singleShot(ms, &wait->loop, &QEventLoop::quit);
    auto running = benchExchangeRun(std::move(task), wait);
    if (!wait->result) wait->loop.exec();
    if (!wait->result) throw test::TaskTimedOut();
    return *wait->result;
}

struct BenchDevice {
    QString folder;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<SyncStore> store;
    std::unique_ptr<SyncNode> node;
    QString filesOf(const QString& kind) const { return folder + QStringLiteral("/files/") + kind; }
};

std::unique_ptr<BenchDevice> benchDevice(const QString& device, bool owner) {
    auto d = std::make_unique<BenchDevice>();
    d->folder = QDir(test::TempHome::current()->path())
                    .filePath(QStringLiteral("ws-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    d->db = AppDatabase::openForPath(d->folder + QStringLiteral("/db/tavir_scripture.sqlite"));
    KqzBridge::install(*d->db);
    d->db->sql().exec(kContactsTable);
    const QString files = d->folder + QStringLiteral("/files/");
    QDir().mkpath(files + QStringLiteral("kqz_files"));
    d->store = std::make_shared<SyncStore>(d->db->connection(), [files](const QString& kind) -> std::optional<QString> {
        if (kind != u"kqz_files") return std::nullopt;
        return files + kind;
    });
    d->store->install(device);
    if (owner) d->store->setMeta(QStringLiteral("role"), QStringLiteral("owner"));
    d->node = std::make_unique<SyncNode>(device, device, SyncCrypto::groupTag(QStringLiteral("bench.user")),
                                         QByteArray(32, 'k'), false, d->store);
    d->node->start();
    return d;
}

// One contact-sized row: what a person's card holds.
QVariantList contactRow(int i) {
    return {QStringLiteral("contact-%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("Person Number %1").arg(i),
            QStringLiteral("Person"), QStringLiteral("Number %1").arg(i), QStringLiteral("+82 10 %1").arg(10000000 + i),
            QStringLiteral("person%1@example.org").arg(i), QStringLiteral("Example Fellowship"),
            QStringLiteral("Met at the spring retreat; prefers mail in the evening."),
            QStringLiteral("2026-03-01T10:00:00.000Z")};
}
const QString kContactInsert = QStringLiteral(
    "INSERT INTO contacts (id, display_name, first_name, last_name, phone, email, org, note, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");

BenchDevice& joinSource() {
    static std::unique_ptr<BenchDevice> source = [] {
        auto d = benchDevice(QStringLiteral("dSOURCESOURCE"), true);
        d->db->sql().transaction([&] {
            for (int i = 0; i < kJoinChanges; ++i) d->db->sql().exec(kContactInsert, contactRow(i));
        });
        return d;
    }();
    return *source;
}

void BM_FirstJoinPulls100kChanges(benchmark::State& state) {
    BenchDevice& source = joinSource();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = benchDevice(QStringLiteral("dJOIN%1").arg(round++, 8, 10, QLatin1Char('0')), false);
        state.ResumeTiming();
        const SyncPeerResult r =
            benchExchange(fresh->node->syncWith(QStringLiteral("127.0.0.1"), source.node->port()), 600000);
        if (r.status != u"ok" || r.pulled < kJoinChanges) state.SkipWithError("the join did not complete");
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
    state.counters["changes"] = kJoinChanges;
    bench::setFloor(state, "BM_RawInsertOfTheJoinedRows");
}

// The joined rows as the floor binds them, encoded once: it times their insert, not their making.
const QList<QList<QByteArray>>& rawRows() {
    static const QList<QList<QByteArray>> rows = [] {
        QList<QList<QByteArray>> out;
        out.reserve(kJoinChanges);
        for (int i = 0; i < kJoinChanges; ++i) {
            QList<QByteArray> cells;
            for (const QVariant& v : contactRow(i)) cells << v.toString().toUtf8();
            out << cells;
        }
        return out;
    }();
    return rows;
}

// The floor: the same rows through one prepared statement in one transaction, no journal.
void BM_RawInsertOfTheJoinedRows(benchmark::State& state) {
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = QDir(test::TempHome::current()->path()).filePath(QStringLiteral("raw-%1.sqlite").arg(round++));
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(db, kContactsTable.toUtf8().constData(), nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        const QByteArray insert = kContactInsert.toUtf8();
        sqlite3_prepare_v2(db, insert.constData(), -1, &st, nullptr);
        const QList<QList<QByteArray>>& rows = rawRows();
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (const QList<QByteArray>& cells : rows) {
            for (int c = 0; c < cells.size(); ++c)
                sqlite3_bind_text(st, c + 1, cells[c].constData(), int(cells[c].size()), SQLITE_STATIC);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_finalize(st);
        sqlite3_close(db);
        QFile::remove(path);
        state.ResumeTiming();
    }
    state.counters["changes"] = kJoinChanges;
}

QString bigFile(BenchDevice& owner) {
    const QString path = owner.filesOf(QStringLiteral("kqz_files")) + QStringLiteral("/big.bin");
    if (QFileInfo(path).size() != kFileBytes) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qsizetype i = 0; i < block.size(); ++i) block[i] = char((i * 131 + 7) & 0xff);
        for (qint64 left = kFileBytes; left > 0; left -= block.size()) f.write(block.constData(), std::min<qint64>(left, block.size()));
        // On the disk before anything is timed: its write-back would otherwise fall into the
        // first benchmark that runs.
        f.flush();
        ::fsync(f.handle());
    }
    return path;
}

BenchDevice& fileSource() {
    static std::unique_ptr<BenchDevice> source = [] {
        auto d = benchDevice(QStringLiteral("dFILESOURCE00"), true);
        bigFile(*d);
        return d;
    }();
    return *source;
}

void BM_FileThroughSync200MB(benchmark::State& state) {
    BenchDevice& source = fileSource();
    auto fetcher = benchDevice(QStringLiteral("dFETCHER00000"), true);
    const QString target = fetcher->filesOf(QStringLiteral("kqz_files")) + QStringLiteral("/big.bin");
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(target);
        fetcher->store->addMissingFile(QStringLiteral("kqz_files"), QStringLiteral("big.bin"));
        state.ResumeTiming();
        SyncViaOptions options;
        options.fileBudgetMs = 600000;
        const SyncPeerResult r = benchExchange(
            fetcher->node->syncWith(QStringLiteral("127.0.0.1"), source.node->port(), options),
            600000);
        if (r.status != u"ok" || r.files != 1) state.SkipWithError("the file did not arrive");
    }
    if (QFileInfo(target).size() != kFileBytes) state.SkipWithError("the file arrived short");
    state.SetBytesProcessed(state.iterations() * kFileBytes);
    bench::setTarget(state, "BM_CurlFromPythonHttpServer200MB", 2.0, 0,
                     "BM_CurlFromPythonHttpServerFlushed200MB flushes as sync does");
}

// The same file from `python3 -m http.server` on loopback, fetched by curl; `flushed`: then
// flushed to the disk as sync flushes its copy before it renames it, which curl does not.
void curlFromPythonHttpServer(benchmark::State& state, bool flushed) {
    BenchDevice& source = fileSource();
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(QStringLiteral("python3"), {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                                             QStringLiteral("0"), QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                                             QStringLiteral("--directory"), source.filesOf(QStringLiteral("kqz_files"))});
    QByteArray banner;
    const QRegularExpression portRe(QStringLiteral("port (\\d+)"));
    QRegularExpressionMatch m;
    (void)QTest::qWaitFor(
        [&] {
            server.waitForReadyRead(100);
            banner += server.readAll();
            m = portRe.match(QString::fromUtf8(banner));
            return m.hasMatch();
        },
        15000);
    if (!m.hasMatch()) {
        state.SkipWithError("python3 -m http.server did not start");
        return;
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1/big.bin").arg(m.captured(1));
    // Written to disk beside where sync puts its copy, as sync writes it (sync also flushes it
    // to the disk before it renames it, which curl does not).
    auto fetcher = benchDevice(QStringLiteral("dCURLFETCHER0"), true);
    const QString target = fetcher->filesOf(QStringLiteral("kqz_files")) + QStringLiteral("/big.bin");
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
        QProcess curl;
        curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), target, url});
        if (!curl.waitForFinished(600000) || curl.exitCode() != 0) state.SkipWithError("curl failed");
        if (flushed) {
            QFile copy(target);
            if (!copy.open(QIODevice::ReadWrite) || ::fsync(copy.handle()) != 0) state.SkipWithError("the flush failed");
        }
    }
    if (QFileInfo(target).size() != kFileBytes) state.SkipWithError("curl's copy is short");
    state.SetBytesProcessed(state.iterations() * kFileBytes);
    server.kill();
    server.waitForFinished(5000);
}

void BM_CurlFromPythonHttpServer200MB(benchmark::State& state) {
    curlFromPythonHttpServer(state, false);
}

void BM_CurlFromPythonHttpServerFlushed200MB(benchmark::State& state) {
    curlFromPythonHttpServer(state, true);
}

} // namespace

BENCHMARK(BM_FirstJoinPulls100kChanges)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
// The raw insert and the flushed copy take a third of a second or more: a repetition is one sample.
// The file's figure keeps three to a repetition, as does its floor: a quarter of a second each, and
// the figure waits on the disk, which a busy machine's neighbours lengthen by turns.
BENCHMARK(BM_RawInsertOfTheJoinedRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FileThroughSync200MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CurlFromPythonHttpServer200MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CurlFromPythonHttpServerFlushed200MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, [] {
        (void)joinSource();
        (void)fileSource();
    });
}
