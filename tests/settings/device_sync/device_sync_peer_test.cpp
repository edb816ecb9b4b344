/*
 * Plays the sync page against a second device that runs as a separate process, so passwords, join
 * requests, approvals and exchanges cross a real local connection. One scenario creates the group
 * here and admits the peer; the other creates it on the peer and joins from here. Tests send the
 * peer text commands and compare its replies, while this side is driven through the page's
 * widgets. Since the two processes advance independently, a step waits for the state it needs
 * before the next one starts, and the steps of a scenario build on each other.
 */
#include "settings/device_sync/device_sync_fixture.h"

#include "sync/sync_pair/peer_process.h"
#include "ui/common/sync_host.h"
#include "ui/settings/sync_now_button.h"

#include <QToolButton>

namespace zelvora::test {
namespace {

const QString kPeerPassword = QStringLiteral("seven blue hills");

// This process is one device with the root as the application has it (the sync host around a
// navigator, the sync-now button on the home page); the sync peer program is the other device.
class DeviceSyncWithPeer : public DeviceSyncFixture {
  protected:
    // Builds its own window in place of showNav(): the host wraps the navigator, which holds the
    // home page with the button. Because window is set here, a later openPage() pushes onto this
    // navigator.
    void SetUp() override {
        DeviceSyncFixture::SetUp();
        // Edit rounds every few seconds keep the two in step without waiting a minute.
        syncService().setEditSync(true);
        peer = std::make_unique<PeerProcess>(QStringList{QStringLiteral("--id"), QStringLiteral("ann.lee"), QStringLiteral("--name"),
                                                          QStringLiteral("Laptop")});
        ASSERT_TRUE(peer->started());
        ASSERT_EQ(peer->ask(QStringLiteral("edit 1")), QStringLiteral("ok"));
        home = new QWidget;
        auto* column = new QVBoxLayout(home);
        button = new SyncNowButton(20, std::nullopt, home);
        column->addWidget(button);
        column->addStretch();
        nav = new DeskNavigator(home);
        host = new SyncHost(nav);
        window = showWindowed(host, QSize(760, 1400), true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The peer process ends first, so the other device cannot contact the service while the base
    // class unbinds it.
    void TearDown() override {
        peer.reset();
        DeviceSyncFixture::TearDown();
    }
    static bool wait(const std::function<bool()>& done, int ms = 30000) { return QTest::qWaitFor(done, ms); }
    // The dialog may open some time after the click that asks for it, so it is polled for up to 3
    // seconds. The lambda stores the match in d, which the click below then uses.
    void confirm(const char* dialogName) {
        QWidget* d = nullptr;
        ASSERT_TRUE(wait([&] { return (d = dialog(QString::fromLatin1(dialogName))) != nullptr; }, 3000)) << dialogName;
        click(d->findChild<QWidget*>(QStringLiteral("syncConfirmOk")));
    }
    // Gives a copy of the entry, or nothing when the ID is not in the list. Callers test for
    // presence before they read the status, since the list can change between two polls.
    static std::optional<SyncMember> member(const QString& id) {
        for (const SyncMember& m : syncService().members())
            if (m.deviceId == id) return m;
        return std::nullopt;
    }

    std::unique_ptr<PeerProcess> peer;
    SyncHost* host = nullptr;
    SyncNowButton* button = nullptr;
};

TEST_F(DeviceSyncWithPeer, CreatedHereTheScreenAdmitsRenamesRevokesReallowsConnectsAndLeaves) {
    openPage();
    type(field("lsy-pw"), kPeerPassword);
    type(field("lsy-pw2"), kPeerPassword);
    click(find(QStringLiteral("lsy-start")));
    // The port is read right below and handed to the peer, so the node must be listening by now; a
    // port of 0 would give the peer nothing to connect to.
    ASSERT_TRUE(wait([this] { return syncService().nodeRunning() && syncService().port() > 0 && !page->busy(); }));
    EXPECT_EQ(syncService().role(), QStringLiteral("owner"));
    EXPECT_NE(find(QStringLiteral("lsy-id-fixed")), nullptr);
    EXPECT_TRUE(page->syncNowAction()->isVisible());
    const QString port = QString::number(syncService().port());
    if (!syncService().localAddresses().isEmpty()) {
        ASSERT_TRUE(wait([this] { return find(QStringLiteral("lsy-my-address")) != nullptr; }, 3000));
        // The port has to be followed by a blank or end the text. With port 5012, a plain search
        // for ":5012" would also match ":50123".
        EXPECT_TRUE(find<QLabel>(QStringLiteral("lsy-my-address"))->text().contains(u':' + port + u' ') ||
                    find<QLabel>(QStringLiteral("lsy-my-address"))->text().endsWith(u':' + port))
            << "the addresses carry the port of the node that started after the set-up";
    }
    EXPECT_EQ(button->markColor(), SyncNowButton::kGrey) << "ready, no peer known yet";

    // Another screen lies above the sync page when the peer asks to join.
    auto* other = new QLabel(QStringLiteral("another screen"));
    auto covering = nav->push(other);
    Q_UNUSED(covering);
    drainEvents();
    const QString peerId = peer->ask(QStringLiteral("id"));
    ASSERT_EQ(peer->ask(QStringLiteral("join ") + kPeerPassword), QStringLiteral("ok")) << peer->log().toStdString();
    // The peer gets "pending" before anyone has answered the prompt, so this reply shows that the
    // right password alone does not admit a device.
    ASSERT_EQ(peer->ask(QStringLiteral("connect 127.0.0.1:") + port), QStringLiteral("pending")) << peer->log().toStdString();
    QWidget* prompt = nullptr;
    ASSERT_TRUE(wait([&] { return (prompt = dialog(QStringLiteral("lsy-approve-dialog"))) != nullptr; }, 10000));
    EXPECT_TRUE(prompt->isVisible());
    EXPECT_EQ(nav->top(), other) << "the prompt opened above the screen that was showing";
    EXPECT_EQ(button->markColor(), SyncNowButton::kAmber) << "a join request is waiting";
    shot(window.get(), "sync_approval_over_screen");
    click(prompt->findChild<QWidget*>(QStringLiteral("lsy-approve-allow")));
    // The click only records the approval on this side. The peer has to learn of it, so its state
    // is asked for repeatedly until it reports the member role.
    const QString admitted = peer->askUntil(QStringLiteral("state"), [](const QString& s) { return s.startsWith(QStringLiteral("role=member")); });
    ASSERT_TRUE(admitted.startsWith(QStringLiteral("role=member"))) << admitted.toStdString() << peer->log().toStdString();
    nav->pop();
    drainEvents();

    ASSERT_TRUE(wait([&] { return find(QStringLiteral("lsy-member-") + peerId) != nullptr && !syncService().peers().isEmpty(); }));
    ASSERT_TRUE(wait([&] { return find(QStringLiteral("lsy-log-row")) != nullptr; }));
    EXPECT_EQ(button->markColor(), SyncNowButton::kGreen);
    shot(page, "sync_page_running_with_peer");

    // The sync-now button runs a real exchange and reports it.
    ASSERT_TRUE(wait([] { return !syncService().syncing() && syncService().roundKind().isEmpty(); }));
    ASSERT_EQ(peer->ask(QStringLiteral("put from-peer 1")), QStringLiteral("ok"));
    // The button sits on the home page, so the screens above it are popped; the sync page is
    // opened anew afterwards.
    nav->popToFirst();
    drainEvents();
    click(button->button());
    // The badge is noted for the screenshot but not asserted, because a fast round can end between
    // two polls.
    bool badgeSeen = false;
    ASSERT_TRUE(wait([&] {
        if (!badgeSeen && button->badge()->isVisible()) {
            badgeSeen = true;
            shot(home, "sync_now_button_badge");
        }
        return snackText().startsWith(QStringLiteral("Synced with 1 device(s)"));
    })) << snackText().toStdString();
    openPage();

    // Rename: submitted at once.
    type(field("lsy-name"), QStringLiteral("Study desk"));
    QTest::keyClick(field("lsy-name"), Qt::Key_Return);
    EXPECT_EQ(syncService().deviceName(), QStringLiteral("Study desk"));
    EXPECT_FALSE(page->nameSavePending());

    // Manual connect to the peer's own port.
    const QString peerPort = peer->ask(QStringLiteral("port"));
    ASSERT_TRUE(wait([] { return !syncService().syncing(); }));
    // The blanks around the host and the colon are deliberate: an address typed this way must
    // still connect.
    type(field("lsy-manual"), QStringLiteral(" 127.0.0.1 : ") + peerPort);
    click(find(QStringLiteral("lsy-connect")));
    // Waiting for either outcome lets a failed connection show up at once in the comparison below,
    // not as a timeout.
    ASSERT_TRUE(wait([this] { return snackText() == tr("lsy_stOk") || snackText() == tr("lsy_stError"); }));
    EXPECT_EQ(snackText(), tr("lsy_stOk"));

    // Revoke in the red dialog, then allow again.
    click(find(QStringLiteral("lsy-revoke-") + peerId));
    confirm("lsy-revoke-dialog");
    ASSERT_TRUE(wait([&] { return member(peerId) && member(peerId)->status == u"revoked"; }, 5000));
    ASSERT_TRUE(wait([&] { return find(QStringLiteral("lsy-reallow-") + peerId) != nullptr; }, 5000));
    shot(page, "sync_page_revoked_member");
    click(find(QStringLiteral("lsy-reallow-") + peerId));
    confirm("lsy-reallow-dialog");
    // Allowing again moves the member from "revoked" to "left" and not straight back to "ok", so
    // its row disappears from the list.
    ASSERT_TRUE(wait([&] { return member(peerId) && member(peerId)->status == u"left"; }, 5000));
    ASSERT_TRUE(wait([&] { return find(QStringLiteral("lsy-member-") + peerId) == nullptr; }, 5000)) << "a left member is not listed";

    // Leave: back to the set-up card.
    click(find(QStringLiteral("lsy-leave")));
    confirm("lsy-leave-dialog");
    ASSERT_TRUE(wait([] { return !syncService().configured(); }, 15000));
    ASSERT_TRUE(wait([this] { return find(QStringLiteral("lsy-setup")) != nullptr; }, 3000));
    EXPECT_NE(find(QStringLiteral("lsy-id")), nullptr);
}

TEST_F(DeviceSyncWithPeer, JoinedHereTheScreenWaitsUntilTheOtherDeviceApproves) {
    ASSERT_EQ(peer->ask(QStringLiteral("create ") + kPeerPassword), QStringLiteral("ok")) << peer->log().toStdString();
    const QString peerPort = peer->ask(QStringLiteral("port"));
    openPage();
    click(find(QStringLiteral("lsy-mode-join")));
    // At 11 characters this password passes the length check, and joining cannot tell locally that
    // it is wrong. The page therefore reaches the waiting state, and the mistake shows only once
    // the other device is contacted.
    type(field("lsy-pw"), QStringLiteral("a wrong one"));
    click(find(QStringLiteral("lsy-start")));
    ASSERT_TRUE(wait([this] { return find(QStringLiteral("lsy-waiting")) != nullptr; }));
    EXPECT_FALSE(page->syncNowAction()->isVisible()) << "no sync-now action while waiting";
    // The wrong password: the other device does not know this group key.
    type(field("lsy-manual"), QStringLiteral("127.0.0.1:") + peerPort);
    click(find(QStringLiteral("lsy-connect")));
    ASSERT_TRUE(wait([this] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), tr("lsy_stBadpass"));

    // The wrong password has already set up a group on this device, so it must leave before the
    // set-up card offers another try.
    click(find(QStringLiteral("lsy-leave")));
    confirm("lsy-leave-dialog");
    ASSERT_TRUE(wait([this] { return find(QStringLiteral("lsy-setup")) != nullptr; }, 15000));
    click(find(QStringLiteral("lsy-mode-join")));
    type(field("lsy-pw"), kPeerPassword);
    click(find(QStringLiteral("lsy-start")));
    // The waiting card can show before the node is up, and the manual connection below needs both.
    ASSERT_TRUE(wait([this] { return find(QStringLiteral("lsy-waiting")) != nullptr && syncService().nodeRunning(); }));
    shot(page, "sync_page_waiting_for_approval");
    type(field("lsy-manual"), QStringLiteral("127.0.0.1:") + peerPort);
    click(find(QStringLiteral("lsy-connect")));
    ASSERT_TRUE(wait([this] { return snackText() == tr("lsy_stPending"); })) << snackText().toStdString();

    const QString ownId = syncService().deviceId();
    // The request must have reached the peer under this device's ID before "approve" is sent,
    // whose reply names the device it admitted.
    ASSERT_EQ(peer->askUntilEqual(QStringLiteral("pending"), ownId), ownId) << peer->log().toStdString();
    ASSERT_EQ(peer->ask(QStringLiteral("approve")), ownId);
    // The role stays empty until the approval has come back from the peer, which can take a
    // further round, hence the longer limit.
    ASSERT_TRUE(wait([] { return !syncService().role().isEmpty(); }, 60000));
    ASSERT_TRUE(wait([this] { return find(QStringLiteral("lsy-waiting")) == nullptr && page->syncNowAction()->isVisible(); }, 5000));
    EXPECT_EQ(peer->askUntilEqual(QStringLiteral("member ") + ownId, QStringLiteral("ok")), QStringLiteral("ok"));
}

} // namespace
} // namespace zelvora::test
