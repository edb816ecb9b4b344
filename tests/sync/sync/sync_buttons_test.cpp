#include "sync/sync/sync_fixture.h"

#include "services/sync/lan/sync_discovery.h"
#include "services/sync/relay/sync_cloud.h"
#include "services/sync/xid/xid.h"
#include "support/fake_credential_store.h"
#include "sync/store/sync_store_fixture.h"

#include "support/desk_frame.h"
#include "support/refused_port.h"
#include "ui/desk/desk_navigator.h"
#include "ui/common/gestures/long_press.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/settings/bt_sync_now_button.h"
#include "ui/settings/device_sync_page.h"
#include "ui/settings/sync_mode_buttons.h"
#include "ui/settings/sync_now_button.h"
#include "shell/ui_common/await_helpers.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

// The three sync controls on a page at the bottom of a navigator, in a window with a snack bar host.
class SyncButtons : public SyncFixture {
  protected:
    void show() {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        now = new SyncNowButton(20, QColor(0x1D, 0x60, 0x73), page);
        bt = new BtSyncNowButton(19, page);
        modes = new SyncModeButtons(page);
        column->addWidget(now);
        column->addWidget(bt);
        column->addWidget(modes);
        column->addStretch();
        nav = new DeskNavigator(page);
        window = showWindowed(nav, QSize(480, 360), true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        window.reset();
        drainEvents();
        SyncFixture::TearDown();
    }

    DeviceSyncPage* topSyncPage() const { return qobject_cast<DeviceSyncPage*>(nav->top()); }
    QString snackText() const {
        SnackBarHost* host = SnackBarHost::of(now);
        return host && host->current() ? host->current()->message() : QString();
    }
    // Held until the long press has fired (it lets the button up), however late its timer runs.
    static void longPress(QAbstractButton* button) {
        QTest::mousePress(button, Qt::LeftButton);
        ASSERT_TRUE(button->isDown());
        EXPECT_TRUE(QTest::qWaitFor([button] { return !button->isDown(); }, 60000)) << "the long press never fired";
        QTest::mouseRelease(button, Qt::LeftButton);
        drainEvents();
    }
    static QString tr(const char* key) { return L10nService::instance().tr(QString::fromLatin1(key)); }

    std::unique_ptr<QWidget> window;
    DeskNavigator* nav = nullptr;
    SyncNowButton* now = nullptr;
    BtSyncNowButton* bt = nullptr;
    SyncModeButtons* modes = nullptr;
};

TEST_F(SyncButtons, NotSetUpEverythingIsGreyAndATapOpensTheSyncPage) {
    start();
    show();
    EXPECT_EQ(now->markColor(), SyncNowButton::kGrey);
    EXPECT_EQ(now->iconKind(), QStringLiteral("sync_disabled"));
    EXPECT_EQ(now->button()->objectName(), QStringLiteral("lsy-btn"));
    EXPECT_EQ(now->button()->toolTip(), tr("lsy_syncNow"));
    EXPECT_FALSE(bt->isVisible()) << "Bluetooth shows only while sync is ready";
    EXPECT_FALSE(modes->isOn(QStringLiteral("all")));
    EXPECT_EQ(modes->dotColor(QStringLiteral("all")), SyncModeButtons::kOffDot);

    QTest::mouseClick(now->button(), Qt::LeftButton);
    drainEvents();
    ASSERT_NE(topSyncPage(), nullptr);
    nav->pop();
    drainEvents();

    QTest::mouseClick(modes->toggle(QStringLiteral("edit")), Qt::LeftButton);
    drainEvents();
    ASSERT_NE(topSyncPage(), nullptr) << "a mode tap while not ready opens the sync page";
    EXPECT_FALSE(service().editSyncOn()) << "and does not turn the mode on";
}

TEST_F(SyncButtons, TheMarkTellsTheStateOfSync) {
    storeKey();
    start();
    show();
    service().setEditSync(false);
    service().setAllSync(true);
    EXPECT_EQ(now->iconKind(), QStringLiteral("sync"));
    EXPECT_EQ(now->markColor(), SyncNowButton::kGrey) << "ready but no peer known";
    window->grab().scaled(window->size() * 2).save(screenshotFolder() + QStringLiteral("/sync_buttons_ready.png"));

    service().setAllSync(false);
    EXPECT_EQ(now->markColor(), SyncNowButton::kRed) << "both modes off";

    service().setAllSync(true);
    service().setPaused(true);
    EXPECT_EQ(now->markColor(), SyncNowButton::kGrey);
    EXPECT_EQ(now->iconKind(), QStringLiteral("sync_disabled"));
    EXPECT_TRUE(now->badge()->isHidden()) << "no exchange runs, so no transport badge";
}

TEST_F(SyncButtons, SyncNowWithNoPeerAndNoRelaySaysSo) {
    storeKey();
    start();
    show();
    QTest::mouseClick(now->button(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(topSyncPage(), nullptr);
    EXPECT_EQ(snackText(), tr("lsy_noPeers"));
}

TEST_F(SyncButtons, SyncNowThatCouldReachNobodyReportsTheError) {
    storeKey();
    // The relay client counts its limits on its clock: twenty times as fast, the wait for a relay
    // that never answers ends in moments, not in its 15 s.
    service().setCloudSetup([](SyncCloud& cloud) { cloud.clock = std::make_shared<SyncCloudClock>(20); });
    struct SetupBack {
        ~SetupBack() { syncService().setCloudSetup({}); }
    } setupBack;
    start();
    Preferences::instance().setString(QStringLiteral("opt_sync_net"), QStringLiteral("cell_all"));
    Preferences::instance().setBool(QStringLiteral("opt_cloud_relay"), true);
    // A relay that takes the connection and never answers: no device is on the local network,
    // so the press goes there, says so while it waits, and reports the failure when it gives up.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    Preferences::instance().setString(SyncCloud::kEndpointPref, QStringLiteral("https://127.0.0.1:%1").arg(silent.serverPort()));
    show();
    // The button rests while a round runs, and the first round after the start may still be
    // trying the relay: a press before it ends would be no press.
    ASSERT_TRUE(QTest::qWaitFor([this] { return now->button()->isEnabled(); }, 120000));
    QTest::mouseClick(now->button(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(snackText(), QStringLiteral("Not on Wi\u2011Fi — syncing via cloud…"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return snackText() == tr("lsy_stError"); }, 120000))
        << "no exchange succeeded: " << snackText().toStdString();
}

TEST_F(SyncButtons, SyncNowAlsoExchangesWithPartnerDevices) {
    CredentialStore::setInstance(std::make_unique<FakeCredentialStore>());
    storeKey();
    start();
    ASSERT_TRUE(QTest::qWaitFor([] { return syncService().nodeRunning() && syncService().xidEngine(); }, 10000));
    // Bo, another user, with one device whose node runs here; and an own device nobody answers for.
    StoreSide bo = makeStoreSide(QStringLiteral("dBOBUTTON0001"));
    auto engine = std::make_shared<XidEngine>(bo.db, bo.store, QStringLiteral("bo.kim"), QStringLiteral("Bo"),
                                              bo.device, QStringLiteral("Bo PC"));
    SyncNode node(bo.device, QStringLiteral("Bo PC"), SyncCrypto::groupTag(QStringLiteral("bo.kim")), QByteArray(32, 'b'),
                  false, bo.store);
    node.xidHandler = [engine](QString path, nlohmann::ordered_json body, QString address) {
        return engine->handle(std::move(path), std::move(body), std::move(address));
    };
    const quint16 port = node.start();
    const RefusedPort refused;
    const quint16 deadPort = refused.port();
    ASSERT_NE(deadPort, 0);
    syncService().discoveryForTests().storePeer(
        SyncPeer{QStringLiteral("dTABLETTABLET"), QStringLiteral("Tablet"), QString(), QStringLiteral("127.0.0.1"), deadPort});
    syncService().setAllSync(false);
    syncService().setEditSync(false);
    ASSERT_EQ(awaitTask(syncService().xidRequest(QStringLiteral("bo.kim"))), std::nullopt);
    DnsSdService seen;
    seen.name = QStringLiteral("Bo PC");
    seen.addresses = {QStringLiteral("127.0.0.1")};
    seen.port = port;
    seen.txt.insert(QStringLiteral("g"), SyncCrypto::groupTag(QStringLiteral("bo.kim")).toLatin1());
    seen.txt.insert(QStringLiteral("d"), bo.device.toLatin1());
    syncService().discoveryForTests().resolved(seen);
    const auto boHasTheRequest = [&] {
        const std::optional<XidPartner> row = Xid::partner(*bo.db, QStringLiteral("ann.lee"));
        return row && row->status == u"incoming";
    };
    // Finding the device exchanged with it once; bo forgets that request, so only a later
    // exchange can bring it again.
    ASSERT_TRUE(QTest::qWaitFor(boHasTheRequest, 30000));
    ASSERT_TRUE(QTest::qWaitFor([] { return !syncService().syncing(); }, 30000));
    bo.sql().exec(QStringLiteral("DELETE FROM xid_partners"));
    show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return now->button()->isEnabled(); }, 120000));
    QTest::mouseClick(now->button(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor(boHasTheRequest, 60000)) << "the press exchanged with the partner's device";
    node.stop();
}

TEST_F(SyncButtons, ALongPressOpensTheSyncPageWithoutSyncing) {
    storeKey();
    start();
    // A round that starts during the press disables the button, which lets it up before the long
    // press fires: the tick's own rounds are switched off, and the press waits for one still running.
    service().setAllSync(false);
    show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return now->button()->isEnabled(); }, 120000));
    longPress(now->button());
    ASSERT_TRUE(QTest::qWaitFor([this] { return topSyncPage() != nullptr; }, 60000));
    EXPECT_TRUE(snackText().isEmpty()) << "the release after a long press is no tap";
}

TEST_F(SyncButtons, ModeTogglesRunTheirModeAndALongPressTurnsItOff) {
    storeKey();
    start();
    service().setEditSync(false);
    service().setAllSync(true);
    show();
    EXPECT_EQ(modes->toggle(QStringLiteral("edit"))->objectName(), QStringLiteral("sm-edit"));
    EXPECT_EQ(modes->toggle(QStringLiteral("all"))->objectName(), QStringLiteral("sm-all"));
    EXPECT_EQ(modes->toggle(QStringLiteral("edit"))->toolTip(), tr("smEditTip"));
    EXPECT_EQ(modes->dotColor(QStringLiteral("edit")), SyncModeButtons::kOffDot);
    EXPECT_EQ(modes->dotColor(QStringLiteral("all")), SyncModeButtons::kOnDot);
    EXPECT_FALSE(modes->spinning(QStringLiteral("all")));

    QTest::mouseClick(modes->toggle(QStringLiteral("edit")), Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(service().editSyncOn());
    EXPECT_EQ(modes->dotColor(QStringLiteral("edit")), SyncModeButtons::kOnDot);
    EXPECT_EQ(topSyncPage(), nullptr);

    longPress(modes->toggle(QStringLiteral("all")));
    EXPECT_FALSE(service().allSyncOn());
    EXPECT_EQ(Preferences::instance().getBool(QStringLiteral("lsy_all_sync_on")), false);
    EXPECT_EQ(modes->dotColor(QStringLiteral("all")), SyncModeButtons::kOffDot);
    EXPECT_TRUE(service().editSyncOn()) << "the long press was no tap of the other toggle";

    // Not ready: a long press still turns a mode off.
    service().setPaused(true);
    EXPECT_EQ(modes->dotColor(QStringLiteral("edit")), SyncModeButtons::kOffDot);
    longPress(modes->toggle(QStringLiteral("edit")));
    EXPECT_FALSE(service().editSyncOn());
    EXPECT_EQ(topSyncPage(), nullptr);
}

TEST_F(SyncButtons, TheBluetoothButtonTakesNoSpaceWithoutABluetoothTransport) {
    storeKey();
    start();
    show();
    ASSERT_TRUE(service().ready());
    EXPECT_EQ(bt->objectName(), QStringLiteral("btnow-btn"));
    for (const bool on : {true, false, true}) {
        service().setUseBluetooth(on);
        EXPECT_FALSE(bt->isVisible()) << "Bluetooth " << on;
    }
    EXPECT_TRUE(service().useBluetooth()) << "the stored setting still follows the screen's switch";
}

} // namespace
} // namespace zelvora::test
