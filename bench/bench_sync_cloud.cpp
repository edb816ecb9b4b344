// Sync through the relay as the user waits for it, beside the same exchange over the LAN in the
// same run: a new device pulling a journal of 10,000 contact changes, and a 20 MB file. The relay
// is the stand-in on loopback with nothing delayed. The relay client polls on its own cadence (a
// tick every 2 s), so the relay runs once on the real clock and once on a clock 20 times as fast,
// which shows what the envelopes, seals and HTTPS cost apart from the waiting between polls.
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

// Starts the device's client and has it ask the source once, untimed: a relay client that has
// just served a request polls every 2 s, as both sides do in a relay round, instead of every 20 s.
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

// A fresh device joins and pulls everything, over the LAN or (speed > 0) through the relay.
void exchange10k(benchmark::State& state, double speed) {
    RelayBenchDevice& source = speed > 0 ? withCloud(changeSource(), speed) : changeSource();
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = relayBenchDevice(QStringLiteral("dJOIN%1").arg(++benchRound, 8, 10, QLatin1Char('0')), false);
        if (speed > 0) warmUp(*fresh, source, speed);
        state.ResumeTiming();
        SyncTransport transport = speed > 0 ? fresh->cloud->postTo(*source.cloud->relayId)
                                            : fresh->node->httpPost(QStringLiteral("127.0.0.1"), source.node->port());
        const SyncPeerResult r = test::awaitTask(fresh->node->syncVia(transport), 1800000);
        if (r.status != u"ok" || r.pulled < kChanges) state.SkipWithError("the exchange did not complete");
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
    state.counters["changes"] = kChanges;
}

void fetch20MB(benchmark::State& state, double speed) {
    RelayBenchDevice& source = speed > 0 ? withCloud(fileSource(), speed) : fileSource();
    auto fetcher = relayBenchDevice(QStringLiteral("dFETCH%1").arg(++benchRound, 7, 10, QLatin1Char('0')), true);
    if (speed > 0) warmUp(*fetcher, source, speed);
    const QString target = fetcher->side.filesOf(QStringLiteral("kqz_files")) + QStringLiteral("/twenty.bin");
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(target);
        fetcher->side.store->addMissingFile(QStringLiteral("kqz_files"), QStringLiteral("twenty.bin"));
        state.ResumeTiming();
        SyncViaOptions options;
        options.fileBudgetMs = 1800000;
        SyncTransport transport = speed > 0 ? fetcher->cloud->postTo(*source.cloud->relayId)
                                            : fetcher->node->httpPost(QStringLiteral("127.0.0.1"), source.node->port());
        const SyncPeerResult r = test::awaitTask(fetcher->node->syncVia(transport, options), 1800000);
        if (r.status != u"ok" || r.files != 1) state.SkipWithError("the file did not arrive");
    }
    if (QFileInfo(target).size() != kFileBytes) state.SkipWithError("the file arrived short");
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void BM_Exchange10kOverLan(benchmark::State& state) {
    exchange10k(state, 0);
}
void BM_Exchange10kThroughRelay(benchmark::State& state) {
    exchange10k(state, 1);
}
void BM_Exchange10kThroughRelayClockX20(benchmark::State& state) {
    exchange10k(state, 20);
}
void BM_File20MBOverLan(benchmark::State& state) {
    fetch20MB(state, 0);
}
void BM_File20MBThroughRelay(benchmark::State& state) {
    fetch20MB(state, 1);
}
void BM_File20MBThroughRelayClockX20(benchmark::State& state) {
    fetch20MB(state, 20);
}

} // namespace

BENCHMARK(BM_Exchange10kOverLan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Exchange10kThroughRelay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Exchange10kThroughRelayClockX20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_File20MBOverLan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_File20MBThroughRelay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_File20MBThroughRelayClockX20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, [] {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        CredentialStore::setInstance(std::make_unique<test::FakeCredentialStore>());
        (void)changeSource();
        (void)fileSource();
    });
}
