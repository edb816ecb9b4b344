/*
 * Runs two peer processes that must find each other through DNS-SD, join one group and pass a
 * stored value across, while three unrelated services are advertised beside them. The test drives
 * both copies by text commands and polls their answers, since discovery and sync rounds finish at
 * their own pace. The order matters: A creates the group before B joins, and A approves B before
 * the value is written. Without a running avahi-daemon the test is skipped.
 */
#include "sync/sync_pair/peer_process.h"

#include "support/qstring_print.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

bool avahiRunning() {
    QProcess check;
    check.start(QStringLiteral("avahi-daemon"), {QStringLiteral("--check")});
    // A missing program counts as not running too: waitForFinished returns false when the process
    // could not start.
    return check.waitForFinished(5000) && check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0;
}

// A service published by avahi-publish-service for as long as the object lives.
class Published {
  public:
    Published(const QString& name, int port, const QStringList& txt) {
        // start() does not wait, so the constructor can return before the service is visible. Each
        // entry of `txt` becomes its own argument after the port.
        _process.start(QStringLiteral("avahi-publish-service"), QStringList{name, QStringLiteral("_qrvsync._tcp"), QString::number(port)} + txt);
    }
    ~Published() {
        _process.terminate();
        // The publisher gets 3 s to end after terminate() before it is killed; the last wait
        // collects a killed process and returns at once for one already finished.
        if (!_process.waitForFinished(3000)) _process.kill();
        _process.waitForFinished(3000);
    }

  private:
    QProcess _process;
};

// Two copies with DNS-SD on one avahi-daemon: nobody types an address.
TEST(SyncOverDnsSd, TwoCopiesFindEachOtherPairAndConverge) {
    if (!avahiRunning()) GTEST_SKIP() << "no avahi-daemon on this machine (.ci/run starts one)";
    const QString id = QStringLiteral("dnssd.pair");
    PeerProcess a({QStringLiteral("--dnssd"), QStringLiteral("--id"), id, QStringLiteral("--name"), QStringLiteral("Desk")});
    PeerProcess b({QStringLiteral("--dnssd"), QStringLiteral("--id"), id, QStringLiteral("--name"), QStringLiteral("Laptop")});
    ASSERT_TRUE(a.started());
    ASSERT_TRUE(b.started());
    const QString aId = a.ask(QStringLiteral("id"));
    // Services that must never become peers: another group, a broken TXT record, and A's own id
    // published by someone else.
    Published foreign(QStringLiteral("Foreign"), 4101, {QStringLiteral("g=ffffffffffffffff"), QStringLiteral("d=dFOREIGNFOREI")});
    Published broken(QStringLiteral("Broken"), 4102, {QStringLiteral("g=zz"), QStringLiteral("d=../../x"), QStringLiteral("a=8.8.8.8:1")});
    Published ownId(QStringLiteral("Echo"), 4103, {QStringLiteral("g=") + QString(), QStringLiteral("d=") + aId});
    for (PeerProcess* p : {&a, &b})
        ASSERT_EQ(p->ask(QStringLiteral("edit 1")), QStringLiteral("ok"));
    ASSERT_EQ(a.ask(QStringLiteral("create correct horse")), QStringLiteral("ok"));
    const QString bId = b.ask(QStringLiteral("id"));
    ASSERT_EQ(b.ask(QStringLiteral("join correct horse")), QStringLiteral("ok"));
    ASSERT_EQ(a.askUntilEqual(QStringLiteral("pending"), bId, 90000), bId) << a.log().toStdString() << b.log().toStdString();
    ASSERT_EQ(a.ask(QStringLiteral("approve")), bId);
    const QString state = b.askUntil(QStringLiteral("state"), [](const QString& s) { return s.startsWith(QStringLiteral("role=member")); }, 90000);
    ASSERT_TRUE(state.startsWith(QStringLiteral("role=member"))) << state.toStdString() << b.log().toStdString();
    ASSERT_EQ(a.ask(QStringLiteral("put found 1")), QStringLiteral("ok"));
    EXPECT_EQ(b.askUntilEqual(QStringLiteral("get found"), QStringLiteral("1"), 90000), QStringLiteral("1"));
    // With three other services advertised, a count of 1 on each side shows that just the real
    // partner was taken.
    EXPECT_TRUE(a.ask(QStringLiteral("state")).contains(QStringLiteral("peers=1"))) << a.log().toStdString();
    EXPECT_TRUE(b.ask(QStringLiteral("state")).contains(QStringLiteral("peers=1"))) << b.log().toStdString();
}

} // namespace
} // namespace zelvora::test
