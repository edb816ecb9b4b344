// Sync through the relay as the user waits for it, beside the same exchange over the LAN in the
// same run, all on the real clock: a new device pulling a journal of 10,000 contact changes, a
// member pulling an edit of all 10,000, and a 20 MB file. The relay is the stand-in on loopback,
// built optimised, with nothing delayed.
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
#include <QFileInfo>
#include <benchmark/benchmark.h>
#include <map>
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

// Starts the device's relay client; it and the relay keep the real clock. A source polls as
// often idle as busy: the first hello of each benchmark waited its 20 s idle poll, untimed, and
// every exchange timed runs while it is active or busy.
bool startCloud(RelayBenchDevice& d, bool source) {
    SyncNode* node = d.node.get();
    d.cloud = std::make_unique<SyncCloud>(d.side.device, benchGroup(), benchKey(), [node](QString path, nlohmann::ordered_json body) {
        return node->handleRequest(std::move(path), std::move(body), std::nullopt);
    });
    if (source) d.cloud->idlePollMs = SyncCloud::kBusyPollMs;
    test::RelayStandIn& relay = benchRelay();
    d.cloud->endpoint = relay.endpoint();
    d.cloud->setCaCertificates(relay.trust());
    return test::awaitTask(d.cloud->start(), 60000);
}

// Contact-sized rows, all made by one statement.
void addContacts(RelayBenchDevice& d) {
    d.side.sql().exec(QStringLiteral(
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                          "INSERT INTO contacts (id, display_name, first_name, last_name, phone, email, org, note) "
                          "SELECT printf('relay-contact-%06d', i), 'Member ' || i, 'Member', 'No. ' || i, "
                          "'+82 2 ' || (3000000 + i), 'member' || i || '@example.net', 'Example Choir', "
                          "'Sings on Sundays; call after six.' FROM n"),
                      {kChanges});
}

// A device holding 10,000 contacts, made once per id.
RelayBenchDevice& contactSource(const QString& id) {
    static std::map<QString, std::unique_ptr<RelayBenchDevice>> sources;
    std::unique_ptr<RelayBenchDevice>& d = sources[id];
    if (!d) {
        d = relayBenchDevice(id, true);
        addContacts(*d);
    }
    return *d;
}
RelayBenchDevice& changeSource() {
    return contactSource(QStringLiteral("dRELAYSOURCE0"));
}
// The source of the updates: its own journal, so the first joins pull the same 10,000.
RelayBenchDevice& updateSource() {
    return contactSource(QStringLiteral("dRELAYUPDATE0"));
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

RelayBenchDevice& withCloud(RelayBenchDevice& source) {
    if (!source.cloud && !startCloud(source, true)) qFatal("the source's relay client did not start");
    return source;
}

int benchRound = 0;

// Everything on the real clock: the relay client polls at once while an exchange runs and waits
// 250 ms after an empty poll, 20 s when idle.
enum class Via { lan, relay };

// Starts the device's client and has it ask the source once, untimed: the two clients are in an
// exchange, as they are after the hello that the first idle poll of the source takes.
void warmUp(RelayBenchDevice& device, RelayBenchDevice& source) {
    if (!startCloud(device, false)) qFatal("the relay client did not start");
    try {
        (void)test::awaitTask(device.cloud->postTo(*source.cloud->relayId)(QStringLiteral("/v1/none"),
                                                                           nlohmann::ordered_json::object()),
                              600000);
    } catch (const SyncHttpFailure&) {
        // Refused, as expected: the source is awake now.
    }
}

SyncTransport transportVia(RelayBenchDevice& device, RelayBenchDevice& source, Via via) {
    if (via == Via::lan) return device.node->httpPost(QStringLiteral("127.0.0.1"), source.node->port());
    return device.cloud->postTo(*source.cloud->relayId);
}

SyncPeerResult exchangeVia(RelayBenchDevice& device, RelayBenchDevice& source, Via via) {
    return test::awaitTask(device.node->syncVia(transportVia(device, source, via)), 1800000);
}

// A fresh device joins and pulls everything.
void join10k(benchmark::State& state, Via via) {
    RelayBenchDevice& source = via == Via::relay ? withCloud(changeSource()) : changeSource();
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = relayBenchDevice(QStringLiteral("dJOIN%1").arg(++benchRound, 8, 10, QLatin1Char('0')), false);
        if (via == Via::relay) warmUp(*fresh, source);
        state.ResumeTiming();
        const SyncPeerResult r = exchangeVia(*fresh, source, via);
        if (r.status != u"ok" || r.pulled < kChanges) state.SkipWithError("the exchange did not complete");
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
    state.counters["changes"] = kChanges;
}

// A member that has everything pulls the source's edit of all 10,000 rows.
void update10k(benchmark::State& state, Via via) {
    RelayBenchDevice& source = via == Via::relay ? withCloud(updateSource()) : updateSource();
    auto member = relayBenchDevice(QStringLiteral("dMEMBER%1").arg(++benchRound, 6, 10, QLatin1Char('0')), false);
    if (via == Via::relay) warmUp(*member, source);
    if (exchangeVia(*member, source, via).status != u"ok") state.SkipWithError("the member did not join");
    for (auto _ : state) {
        state.PauseTiming();
        source.side.sql().exec(QStringLiteral("UPDATE contacts SET note = ? WHERE id LIKE 'relay-contact-%'"),
                               {QStringLiteral("Sings on Sundays; round %1.").arg(++benchRound)});
        state.ResumeTiming();
        const SyncPeerResult r = exchangeVia(*member, source, via);
        if (r.status != u"ok" || r.pulled < kChanges) state.SkipWithError("the update did not arrive");
    }
    state.counters["changes"] = kChanges;
}

void fetch20MB(benchmark::State& state, Via via) {
    RelayBenchDevice& source = via == Via::relay ? withCloud(fileSource()) : fileSource();
    auto fetcher = relayBenchDevice(QStringLiteral("dFETCH%1").arg(++benchRound, 7, 10, QLatin1Char('0')), true);
    if (via == Via::relay) warmUp(*fetcher, source);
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

void BM_Join10kOverLan(benchmark::State& state) {
    join10k(state, Via::lan);
}
void BM_Join10kThroughRelay(benchmark::State& state) {
    join10k(state, Via::relay);
    bench::setTarget(state, "BM_Join10kOverLan", 5);
}
void BM_Update10kOverLan(benchmark::State& state) {
    update10k(state, Via::lan);
}
void BM_Update10kThroughRelay(benchmark::State& state) {
    update10k(state, Via::relay);
    bench::setTarget(state, "BM_Update10kOverLan", 5);
}
void BM_File20MBOverLan(benchmark::State& state) {
    fetch20MB(state, Via::lan);
}
void BM_File20MBThroughRelay(benchmark::State& state) {
    fetch20MB(state, Via::relay);
    bench::setFloor(state, "BM_File20MBOverLan");
}

} // namespace

BENCHMARK(BM_Join10kOverLan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Join10kThroughRelay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Update10kOverLan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Update10kThroughRelay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_File20MBOverLan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_File20MBThroughRelay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, [] {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        CredentialStore::setInstance(std::make_unique<test::FakeCredentialStore>());
        (void)changeSource();
        (void)updateSource();
        (void)fileSource();
    });
}
