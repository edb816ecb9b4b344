#pragma once

#include <algorithm>

#include "platform/credential_store.h"
#include "platform/preferences.h"
#include "services/sync/net_policy.h"
#include "services/sync/relay/sync_cloud.h"
#include "support/fake_credential_store.h"
#include "support/qstring_print.h"
#include "support/relay_stand_in.h"
#include "sync/lan/sync_node_fixture.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace zelvora::test {

// A device of the sync tests with a relay client of its own.
struct CloudSide {
    std::unique_ptr<NodeSide> side;
    std::unique_ptr<SyncCloud> cloud;
    SyncNode& node() { return *side->node; }
    QString relayId() const { return cloud->relayId.value_or(QString()); }
};

// Two or more devices over temporary workspaces, each with its node and relay client, and the
// relay stand-in on 127.0.0.1; all share one clock running `speed` times as fast as real time.
class SyncCloudTest : public SyncNodeTest {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        CredentialStore::setInstance(std::make_unique<FakeCredentialStore>());
        NetPolicy::setMode(QStringLiteral("cell_all"));
        useClock(10);
        QString error;
        ASSERT_TRUE(relay.start(&error)) << error.toStdString();
    }
    void TearDown() override { NetPolicy::setWifiProbeForTests({}); }

    void useClock(double speed) {
        clock = std::make_shared<SyncCloudClock>(speed);
        relay.clock = clock;
    }

    // A relay client for the device, pointed at the stand-in and trusting its certificate only.
    std::unique_ptr<SyncCloud> makeCloud(NodeSide& side, const QByteArray& key = groupKeyA()) {
        SyncNode* node = side.node.get();
        auto cloud = std::make_unique<SyncCloud>(side.device, groupId(), key, [node](QString path, Json body) {
            return node->handleRequest(std::move(path), std::move(body), std::nullopt);
        });
        cloud->endpoint = relay.endpoint();
        cloud->clock = clock;
        cloud->timerPolls = !manualPolls;
        cloud->idlePollMs = idlePollMs;
        cloud->setCaCertificates(relay.trust());
        return cloud;
    }

    CloudSide device(const QString& id, const QString& role = QStringLiteral("owner"), bool approval = false,
                     const QByteArray& nodeKey = groupKeyA(), const QByteArray& cloudKey = groupKeyA()) {
        CloudSide d;
        d.side = makeNode(id, role, approval, nodeKey);
        d.cloud = makeCloud(*d.side, cloudKey);
        EXPECT_TRUE(awaitTask(d.cloud->start(), 30000)) << d.cloud->lastError.value_or(QString()).toStdString();
        return d;
    }

    SyncPeerResult viaRelay(CloudSide& client, CloudSide& server, SyncViaOptions options = {}) {
        return awaitTask(client.node().syncVia(client.cloud->postTo(server.relayId()), options), 180000);
    }

    // Runs the event loop until `done` or `clockMs` of the shared clock have passed.
    bool waitClock(const std::function<bool()>& done, qint64 clockMs) {
        return QTest::qWaitFor(done, int(clock->real(clockMs).count()) + 2000);
    }

    // An inbox item from `from` as a peer's client would send it, sealed under `key`.
    static Json sealedItem(const QString& mid, const QString& from, const QString& to, const QString& rid,
                           const QString& type, const Json& payload, const QByteArray& key, const QString& channel,
                           std::optional<QByteArray> ad = std::nullopt) {
        const QString sealed =
            SyncCrypto::sealNow(key, payload, ad.value_or(SyncCloud::envelopeAd(rid, type, from, to, channel)));
        const Json part{{"r", rid.toStdString()}, {"t", type.toStdString()}, {"i", 0},
                        {"n", 1},                 {"c", channel.toStdString()}, {"d", sealed.toStdString()}};
        return Json{{"mid", mid.toStdString()}, {"from", from.toStdString()}, {"body", part.dump()}};
    }

    // A clock that moves only when the test moves it, and clients that poll only when the test
    // steps them: cadences are then exact, whatever the machine's load.
    void useStoppedClock() {
        clock = SyncCloudClock::stopped(1'800'000'000'000);
        relay.clock = clock;
        manualPolls = true;
    }
    // Runs the event loop until `done`, looking again after each event: a poll is a few socket
    // turns, and QTest::qWaitFor's 10 ms pause between looks made a minute of stepped polls cost
    // seconds.
    static bool waitEvents(const std::function<bool()>& done, int ms) {
        QDeadlineTimer deadline(ms);
        while (!done()) {
            if (deadline.hasExpired()) return false;
            QTimer bound;
            bound.setSingleShot(true);
            bound.start(int(std::min<qint64>(deadline.remainingTime(), 10)));
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        return true;
    }
    // Moves the clock by `ms`, then runs every poll that is due and waits for each to end.
    void stepClock(qint64 ms, const QList<SyncCloud*>& clients) {
        // Time stands still while a client sends or serves, as it would pass in a moment.
        ASSERT_TRUE(waitEvents([&] { return std::all_of(clients.begin(), clients.end(), [](SyncCloud* c) { return c->_work == 0; }); }, 30000));
        clock->advance(ms);
        QCoreApplication::processEvents();
        for (SyncCloud* c : clients) {
            const int before = c->_pollsDone();
            if (c->_pollIfDue()) {
                ASSERT_TRUE(waitEvents([&] { return c->_pollsDone() > before; }, 30000));
            }
        }
    }

    std::shared_ptr<SyncCloudClock> clock;
    bool manualPolls = false;
    // The idle poll of the clients made next; tests of what one poll takes shorten it.
    qint64 idlePollMs = SyncCloud::kIdlePollMs;
    RelayStandIn relay;
};

} // namespace zelvora::test
