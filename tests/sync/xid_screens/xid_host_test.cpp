/*
 * Drives the sync host with signals about waiting requests and offers and watches which dialog it
 * opens. A signal reaches xidSignalled directly or through the engine's callbacks; the host opens
 * one prompt at a time and holds what arrives meanwhile until that prompt closes. The fixture
 * stores the matching partners and shares first, then answers the dialogs by clicking their
 * buttons. Most steps wait on a condition, because prompts follow one another through the event
 * loop.
 */
#include "sync/xid_screens/xid_screens_fixture.h"

#include "ui/common/sync_host.h"

namespace zelvora::test {
namespace {

// The sync host around a home page, with partners whose requests and offers wait.
class XidHostTest : public XidScreens {
  protected:
    // The base setup must run first, since the host is shown through its helpers. If the wait
    // fails, the ASSERT keeps the test body from running without an engine.
    void SetUp() override {
        XidScreens::SetUp();
        host = show(new SyncHost(new QWidget));
        // The host starts the service once shown: the engine comes back with the new binding.
        ASSERT_TRUE(QTest::qWaitFor([] { return syncService().nodeRunning() && syncService().xidEngine(); }, 10000));
    }
    // Every incoming partner gets a fresh public key, which accepting needs in order to derive the
    // pair key.
    void incoming(const QString& pid) { partner(pid, QStringLiteral("incoming"), {}, {}, Xid::newKeyPair().pub); }
    // The uid is built from the pid, so the offers of different partners do not collide. Offered
    // and pending together make an offer that still waits for an answer.
    void offering(const QString& pid) {
        share(pid, QStringLiteral("f-") + pid, false, QStringLiteral("offered"), QStringLiteral("pending"));
    }
    // The cross-ID dialog open now: "request" or "offer" and whose, or empty.
    QString showing() const {
        if (QWidget* d = dialog(QStringLiteral("xid-request-prompt")))
            return QStringLiteral("request ") + in<QLabel>(d, QStringLiteral("xid-prompt-body"))->text().section(u' ', 0, 0);
        if (QWidget* d = dialog(QStringLiteral("xid-offer-picker")))
            return QStringLiteral("offer ") + in<QLabel>(d, QStringLiteral("xid-offer-picker-title"))->text();
        return {};
    }
    // Leaves whatever cross-ID dialog is open for later.
    void later() {
        QWidget* d = dialog(QStringLiteral("xid-request-prompt"));
        if (d) return click(in(d, QStringLiteral("xid-prompt-later")));
        click(in(dialog(QStringLiteral("xid-offer-picker")), QStringLiteral("xid-pick-later")));
    }
    // Asks the host instead of searching for a dialog, so tests can tell that the whole run of
    // prompts is over.
    bool settled() const { return !host->promptShowing(); }

    SyncHost* host = nullptr;
};

TEST_F(XidHostTest, ARequestGoesBeforeAnOfferAndOnlyOneDialogIsOpen) {
    incoming(QStringLiteral("req.one"));
    offering(QStringLiteral("off.one"));
    host->xidSignalled(false, QStringLiteral("off.one"));
    // The offer picker is open; the request that arrives now waits for it.
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog(QStringLiteral("xid-offer-picker")) != nullptr; }, 10000));
    // The request takes precedence over offers still waiting, but does not push aside a picker
    // that is already open.
    host->xidSignalled(true, QStringLiteral("req.one"));
    drainEvents();
    EXPECT_EQ(openDialogs(), 1);
    later();
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog(QStringLiteral("xid-request-prompt")) != nullptr; }, 10000));
    EXPECT_EQ(openDialogs(), 1);
    later();
    ASSERT_TRUE(QTest::qWaitFor([this] { return settled(); }, 10000));
    EXPECT_EQ(openDialogs(), 0);

    // Both at once: the request first.
    host->xidSignalled(false, QStringLiteral("off.one"));
    later();
    ASSERT_TRUE(QTest::qWaitFor([this] { return settled(); }, 10000));
    incoming(QStringLiteral("req.two"));
    host->hide();
    // The offer is signalled only while the host is hidden. When the picker opens further down, it
    // therefore shows that the host kept this signal.
    host->xidSignalled(false, QStringLiteral("off.one"));
    host->xidSignalled(true, QStringLiteral("req.two"));
    EXPECT_EQ(openDialogs(), 0) << "a hidden host prompts nothing";
    host->show();
    // After showing the host, the request is signalled again. It comes up before the offer
    // although the offer's signal came first.
    host->xidSignalled(true, QStringLiteral("req.two"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !showing().isEmpty(); }, 10000));
    EXPECT_TRUE(showing().startsWith(QStringLiteral("request"))) << showing().toStdString();
    later();
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog(QStringLiteral("xid-offer-picker")) != nullptr; }, 10000));
    later();
    ASSERT_TRUE(QTest::qWaitFor([this] { return settled(); }, 10000));
}

TEST_F(XidHostTest, EachKindHoldsTheLatestPartnerOnly) {
    for (const char* pid : {"a.one", "b.two", "c.three"})
        incoming(QString::fromLatin1(pid));
    offering(QStringLiteral("o.one"));
    host->xidSignalled(false, QStringLiteral("o.one"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog(QStringLiteral("xid-offer-picker")) != nullptr; }, 10000));
    // The open picker makes both requests wait. There is one place for a waiting request, so b.two
    // takes the place of a.one.
    host->xidSignalled(true, QStringLiteral("a.one"));
    host->xidSignalled(true, QStringLiteral("b.two"));
    EXPECT_EQ(host->xidRequestWaiting(), QStringLiteral("b.two"));
    later();
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog(QStringLiteral("xid-request-prompt")) != nullptr; }, 10000));
    EXPECT_TRUE(in<QLabel>(dialog(QStringLiteral("xid-request-prompt")), QStringLiteral("xid-prompt-body"))
                    ->text()
                    .contains(QStringLiteral("@b.two")));
    EXPECT_EQ(host->xidRequestWaiting(), std::nullopt) << "taken by the prompt";
    later();
    ASSERT_TRUE(QTest::qWaitFor([this] { return settled(); }, 10000));
    // a.one is still stored as incoming, and so is c.three, which was never signalled. Neither
    // gets a prompt, because the host goes by signals and does not search the store.
    EXPECT_EQ(openDialogs(), 0) << "a.one was replaced by the later signal";
}

TEST_F(XidHostTest, AfterSixPromptsInARowTheHostWaitsForTheNextChange) {
    QStringList pids;
    // Eight partners cover every index used below: one for the first signal, one for each prompt
    // in the row, and the last for the new round. With a limit of six, the loop signals up to
    // index 6 and index 7 stays free.
    for (int i = 0; i < 8; ++i) {
        pids << QStringLiteral("p%1.x").arg(i);
        incoming(pids.last());
    }
    host->xidSignalled(true, pids.at(0));
    for (int i = 0; i < SyncHost::kXidPromptsInARow; ++i) {
        ASSERT_TRUE(QTest::qWaitFor([this] { return dialog(QStringLiteral("xid-request-prompt")) != nullptr; }, 10000)) << i;
        // Another request arrives while each prompt is open.
        host->xidSignalled(true, pids.at(i + 1));
        later();
    }
    ASSERT_TRUE(QTest::qWaitFor([this] { return settled(); }, 10000));
    EXPECT_EQ(openDialogs(), 0);
    // Reaching the limit does not drop the request; it stays in the waiting place without a
    // dialog.
    EXPECT_EQ(host->xidRequestWaiting(), pids.at(SyncHost::kXidPromptsInARow)) << "kept for the next round";
    // The new signal starts another round and also replaces the request that was kept, so the
    // prompt names the last partner.
    host->xidSignalled(true, pids.at(7));
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog(QStringLiteral("xid-request-prompt")) != nullptr; }, 10000));
    EXPECT_TRUE(in<QLabel>(dialog(QStringLiteral("xid-request-prompt")), QStringLiteral("xid-prompt-body"))
                    ->text()
                    .contains(u'@' + pids.at(7)));
    later();
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

// The engine's own callbacks, as a partner's request or offer reaching this device calls them.
TEST_F(XidHostTest, TheServiceSignalsOpenThePromptsAboveTheHome) {
    incoming(QStringLiteral("req.one"));
    offering(QStringLiteral("off.one"));
    // Fetched after SetUp, because starting the host brings a new engine and an earlier pointer
    // would not belong to it.
    XidEngine* engine = syncService().xidEngine();
    // Both callbacks have to be set before they are called; this also shows that something has
    // hooked them up.
    ASSERT_TRUE(engine && engine->onRequest && engine->onOffer);
    engine->onOffer(QStringLiteral("off.one"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog(QStringLiteral("xid-offer-picker")) != nullptr; }, 10000));
    engine->onRequest(QStringLiteral("req.one"));
    // Closes the picker, which is still the open dialog, and lets the held request come up.
    later();
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog(QStringLiteral("xid-request-prompt")) != nullptr; }, 10000));
    click(in(dialog(QStringLiteral("xid-request-prompt")), QStringLiteral("xid-prompt-accept")));
    ASSERT_TRUE(QTest::qWaitFor([this] { return settled(); }, 10000));
    // Accepting through the prompt reaches the stored partner and is not just a change on screen.
    EXPECT_EQ(stored(QStringLiteral("req.one"))->status, QStringLiteral("ok"));
    EXPECT_EQ(openDialogs(), 0) << "an offer already taken is not prompted again";
}

} // namespace
} // namespace zelvora::test
