// Sync through the relay as the user waits for it, beside the same exchange over the LAN in the
// same run: a new device pulling a journal of 10,000 contact changes, and a 20 MB file. The relay
// is the stand-in on loopback, built optimised, with nothing delayed.
#include "bench_support.h"
#include "platform/credential_store.h"
#include "platform/preferences.h"
#include "services/sync/relay/sync_cloud.h"
#include "services/sync/lan/sync_node.h"
#include "support/await_task.h"
#include "support/fake_credential_store.h"
#include "support/relay_stand_in.h"
#include "sync/store/sync_store_fixture.h"

#include <QFile>
#include <QHash>
#include <QFileInfo>
#include <QTest>
#include <benchmark/benchmark.h>
#include <memory>

using namespace zelvora;

namespace {

constexpr int kChanges = 10000;
constexpr qint64 kFileBytes = 20LL * 1000 * 1000;

QString benchGroup() {
    return SyncCrypto::groupTag(QStringLiteral("bench.relay"));
}
QByteArray benchKey() {
    return QByteArray(32, 'r');
}

// One device: its workspace, node and, once asked, relay client.
struct RelayBenchDevice {
    test::StoreSide side;
    std::unique_ptr<SyncNode> node;
    std::unique_ptr<SyncCloud> cloud;
};

test::RelayStandIn& benchRelay() {
    static test::RelayStandIn* relay = [] {
        auto* r = new test::RelayStandIn();
        QString error;
        if (!r->start(&error)) qFatal("relay stand-in: %s", qPrintable(error));
        return r;
    }();
    return *relay;
}

std::unique_ptr<RelayBenchDevice> relayBenchDevice(const QString& id, bool owner) {
    auto d = std::make_unique<RelayBenchDevice>();
    d->side = test::makeStoreSide(id);
    if (owner) d->side.store->setMeta(QStringLiteral("role"), QStringLiteral("owner"));
    d->node = std::make_unique<SyncNode>(id, id, benchGroup(), benchKey(), false, d->side.store);
    d->node->start();
    return d;
}

// One clock per speed, shared by the relay and its clients so signed times agree.
std::shared_ptr<SyncCloudClock> clockFor(double speed) {
    static QHash<int, std::shared_ptr<SyncCloudClock>> clocks;
    std::shared_ptr<SyncCloudClock>& c = clocks[int(speed)];
    if (!c) c = std::make_shared<SyncCloudClock>(speed);
    return c;
}

// Starts the device's relay client on a clock `speed` times as fast as real time.
bool startCloud(RelayBenchDevice& d, double speed) {
    SyncNode* node = d.node.get();
    d.cloud = std::make_unique<SyncCloud>(d.side.device, benchGroup(), benchKey(), [node](QString path, nlohmann::ordered_json body) {
        return node->handleRequest(std::move(path), std::move(body), std::nullopt);
    });
    test::RelayStandIn& relay = benchRelay();
    d.cloud->endpoint = relay.endpoint();
    d.cloud->setCaCertificates(relay.trust());
    d.cloud->clock = clockFor(speed);
    relay.clock = d.cloud->clock;
    return test::awaitTask(d.cloud->start(), 60000);
}

RelayBenchDevice& changeSource() {
    static std::unique_ptr<RelayBenchDevice> source = [] {
        auto d = relayBenchDevice(QStringLiteral("dRELAYSOURCE0"), true);
        // Contact-sized rows, all made by one statement.
        d->side.sql().exec(QStringLiteral(
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                               "INSERT INTO contacts (id, display_name, first_name, last_name, phone, email, org, note) "
                               "SELECT printf('relay-contact-%06d', i), 'Member ' || i, 'Member', 'No. ' || i, "
                               "'+82 2 ' || (3000000 + i), 'member' || i || '@example.net', 'Example Choir', "
                               "'Sings on Sundays; call after six.' FROM n"),
                           {kChanges});
        return d;
    }();
    return *source;
}

RelayBenchDevice& fileSource() {
    static std::unique_ptr<RelayBenchDevice> source = [] {
        auto d = relayBenchDevice(QStringLiteral("dRELAYFILES00"), true);
        QFile f(d->side.filesOf(QStringLiteral("kqz_files")) + QStringLiteral("/twenty.bin"));
        f.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qsizetype i = 0; i < block.size(); ++i) block[i] = char((i * 97 + 13) & 0xff);
        for (qint64 left = kFileBytes; left > 0; left -= block.size())
            f.write(block.constData(), std::min<qint64>(left, block.size()));
        return d;
    }();
    return *source;
}

// The source's relay client on the given clock, made once per speed.
RelayBenchDevice& withCloud(RelayBenchDevice& source, double speed) {
    benchRelay().clock = clockFor(speed);
    if (!source.cloud || source.cloud->clock != clockFor(speed)) {
        if (source.cloud) source.cloud->stop();
        if (!startCloud(source, speed)) qFatal("the source's relay client did not start");
    }
    return source;
}

int benchRound = 0;

// The relay client polls on its own clock: every 250 ms while an exchange runs, 20 s when idle.
// The benchmarks run it 20 times as fast (the test clock), so the waits between polls shrink to
// what the envelopes, seals and HTTPS cost besides them; the real clock is measured with
// ZELVORA_BENCH_REAL_CLOCK=1 (a minute and more: one idle poll is 20 s).
constexpr double kTestClock = 20;

enum class Via { lan, relay, relayFromIdle };

// Starts the device's client and has it ask the source once, untimed: a relay client that has
// just served a request polls at the exchange's cadence instead of the idle one.
void warmUp(RelayBenchDevice& device, RelayBenchDevice& source, double speed) {
    if (!startCloud(device, speed)) qFatal("the relay client did not start");
    try {
        (void)test::awaitTask(device.cloud->postTo(*source.cloud->relayId)(QStringLiteral("/v1/none"),
                                                                           nlohmann::ordered_json::object()),
                              600000);
    } catch (const SyncHttpFailure&) {
        // Refused, as expected: the source is awake now.
    }
}

// Before each timed exchange: through the relay, the source's client is awake (`relay`) or has
// just started and polled once, so the first hello waits for its next idle poll (`relayFromIdle`).
void prepareVia(RelayBenchDevice& device, RelayBenchDevice& source, Via via, double speed) {
    if (via == Via::relay) {
        warmUp(device, source, speed);
        return;
    }
    if (via == Via::relayFromIdle) {
        source.cloud.reset();
        if (!startCloud(source, speed) || !startCloud(device, speed)) qFatal("a relay client did not start");
        // The start's own poll has ended: the source waits a whole idle period now.
        if (!QTest::qWaitFor([&] { return source.cloud->_pollsDone() > 0; }, 60000)) qFatal("the source never polled");
    }
}

SyncTransport transportVia(RelayBenchDevice& device, RelayBenchDevice& source, Via via) {
    if (via == Via::lan) return device.node->httpPost(QStringLiteral("127.0.0.1"), source.node->port());
    return device.cloud->postTo(*source.cloud->relayId);
}

// A fresh device joins and pulls everything.
void exchange10k(benchmark::State& state, Via via, double speed) {
    RelayBenchDevice& source = via != Via::lan ? withCloud(changeSource(), speed) : changeSource();
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = relayBenchDevice(QStringLiteral("dJOIN%1").arg(++benchRound, 8, 10, QLatin1Char('0')), false);
        prepareVia(*fresh, source, via, speed);
        state.ResumeTiming();
        const SyncPeerResult r = test::awaitTask(fresh->node->syncVia(transportVia(*fresh, source, via)), 1800000);
        if (r.status != u"ok" || r.pulled < kChanges) state.SkipWithError("the exchange did not complete");
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
    state.counters["changes"] = kChanges;
}

void fetch20MB(benchmark::State& state, Via via, double speed) {
    RelayBenchDevice& source = via != Via::lan ? withCloud(fileSource(), speed) : fileSource();
    auto fetcher = relayBenchDevice(QStringLiteral("dFETCH%1").arg(++benchRound, 7, 10, QLatin1Char('0')), true);
    if (via != Via::lan) warmUp(*fetcher, source, speed);
    const QString target = fetcher->side.filesOf(QStringLiteral("kqz_files")) + QStringLiteral("/twenty.bin");
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(target);
        fetcher->side.store->addMissingFile(QStringLiteral("kqz_files"), QStringLiteral("twenty.bin"));
        state.ResumeTiming();
        SyncViaOptions options;
        options.fileBudgetMs = 1800000;
        const SyncPeerResult r = test::awaitTask(fetcher->node->syncVia(transportVia(*fetcher, source, via), options), 1800000);
        if (r.status != u"ok" || r.files != 1) state.SkipWithError("the file did not arrive");
    }
    if (QFileInfo(target).size() != kFileBytes) state.SkipWithError("the file arrived short");
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void BM_Exchange10kOverLan(benchmark::State& state) {
    exchange10k(state, Via::lan, 0);
}
void BM_Exchange10kThroughRelay(benchmark::State& state) {
    exchange10k(state, Via::relay, kTestClock);
    bench::setTarget(state, "BM_Exchange10kOverLan", 5, 0, "test clock x20");
}
// The first join as the user meets it: the source's client idles, and the hello waits for its
// next poll (20 s of the clock; one second here).
void BM_Exchange10kThroughRelayFromIdle(benchmark::State& state) {
    exchange10k(state, Via::relayFromIdle, kTestClock);
    bench::setFloor(state, "BM_Exchange10kOverLan", "test clock x20, first idle poll included");
}
void BM_Exchange10kThroughRelayRealClock(benchmark::State& state) {
    exchange10k(state, Via::relay, 1);
    bench::setTarget(state, "BM_Exchange10kOverLan", 5, 0, "real clock");
}
void BM_File20MBOverLan(benchmark::State& state) {
    fetch20MB(state, Via::lan, 0);
}
void BM_File20MBThroughRelay(benchmark::State& state) {
    fetch20MB(state, Via::relay, kTestClock);
    bench::setFloor(state, "BM_File20MBOverLan", "test clock x20");
}
void BM_File20MBThroughRelayRealClock(benchmark::State& state) {
    fetch20MB(state, Via::relay, 1);
    bench::setFloor(state, "BM_File20MBOverLan", "real clock");
}

} // namespace

BENCHMARK(BM_Exchange10kOverLan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Exchange10kThroughRelay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Exchange10kThroughRelayFromIdle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_File20MBOverLan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_File20MBThroughRelay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIntValue("ZELVORA_BENCH_REAL_CLOCK") == 1) {
        benchmark::RegisterBenchmark("BM_Exchange10kThroughRelayRealClock", BM_Exchange10kThroughRelayRealClock)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
        benchmark::RegisterBenchmark("BM_File20MBThroughRelayRealClock", BM_File20MBThroughRelayRealClock)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    }
    return bench::runBenchmarks(argc, argv, [] {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        CredentialStore::setInstance(std::make_unique<test::FakeCredentialStore>());
        (void)changeSource();
        (void)fileSource();
    });
}
