#include "mail/mail_page/mail_page_panes_fixture.h"

#include "support/edge_ink.h"
#include "support/long_press_hold.h"
#include "support/qtry.h"
#include "mail/scripted_mail_server.h"
#include "services/mail/email_service_parts.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>
#include <QTest>
#include <QToolButton>

namespace zelvora::test {
namespace {

// The drafts' server side, whose deletions wait until the test lets them go (a slow server's do),
// then leave the stand-in's Drafts box.
class HeldDraftServer : public MailDraftServerPort {
  public:
    // Single shot, so one release() gives one timeout; a repeating timer would go on firing after
    // the removal.
    explicit HeldDraftServer(Ms2pSource& box) : _box(box) { _gate.setSingleShot(true); }
    bool removing() const { return _removing; }
    // Call this after removing() has turned true: a timeout that fires before remove() listens is
    // lost, and the deletion would stay held. The zero interval makes the event loop resume
    // remove(), not this call itself.
    void release() { _gate.start(0); }

    // The default answers of list() and append() just satisfy the port. What the page lists comes
    // from the Ms2pSource box, as the counted "sdrafts:" calls show.
    QCoro::Task<MailServerDrafts> list(EmailAccount) const override { co_return MailServerDrafts{}; }
    QCoro::Task<MailDraftServerCopy> append(EmailAccount, MailLocalDraft, std::optional<QString>,
                                            std::optional<qint64>) const override {
        co_return MailDraftServerCopy{};
    }
    // Arguments come by value because the coroutine suspends and still needs uid afterwards. The
    // account and the mailbox name are ignored: the uid alone picks the row, which is enough with
    // a single Drafts box.
    QCoro::Task<> remove(EmailAccount, QString, qint64 uid) const override {
        _removing = true;
        SignalWait wait;
        wait.endOn(&_gate, &QTimer::timeout);
        co_await wait;
        // The row goes after the wait, so a listing that runs while the deletion is held still
        // returns it.
        _box.serverDrafts.items.removeIf([uid](const MailHeaderItem& h) { return h.uid == uid; });
        _removing = false;
    }

  private:
    Ms2pSource& _box;
    // Mutable because the port declares remove() const, while it has to listen to the gate and
    // report its progress.
    mutable QTimer _gate;
    mutable bool _removing = false;
};

// What src holds when openDrafts() runs is what the first listing returns, so the tests script the
// source before they open the view.
class MailDrafts : public Ms2pFixture {
  protected:
    // An IMAP account on its drafts view, with the server's Drafts mailbox as given.
    MailPage& openDrafts(const EmailAccount& account, int width = 1200) {
        MailPage& p = openPage(width);
        // EXPECT and not ASSERT: a failed ASSERT returns without a value, which a function that
        // returns a reference can't do. A wait that times out is therefore reported while the test
        // runs on.
        EXPECT_TRUE(pageSettled());
        p.folderTree()->_openAccountFolder(account, MailboxRole::drafts);
        // The drafts row loads the list with its server part.
        EXPECT_TRUE(QTest::qWaitFor([&] { return p.state()._draftsSelected() && !p.state()._draftsServerLoading; }, 5000));
        return p;
    }
    // The id ends up in the recorded calls, so a listing for this account is counted as
    // "sdrafts:a1".
    EmailAccount imap() { return addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org")); }
};

// Checks the static _draftItem() on its own, without a page: it turns a list item into the texts
// and flags that a row paints.
TEST_F(MailDrafts, RowsShowTheirBadgesAndFallbacks) {
    MailLocalDraft pending;
    pending.syncState = QStringLiteral("pending");
    MailLocalDraft synced = pending;
    synced.syncState = QStringLiteral("synced");
    const QDateTime at(QDate(2026, 3, 7), QTime(14, 5));
    struct Case {
        // The name is streamed into the failure output, since the loop's line number is the same
        // for the three cases. The first case shows the trimming: two spaces as recipients become
        // the fallback text, and " Plan " becomes "Plan".
        const char* name;
        std::optional<MailLocalDraft> local;
        QString to, subject;
        std::optional<QDateTime> date;
        QString recipients;
        // True for the pending draft, false for the synced one and for a row without a local part:
        // the flag needs a local draft that has not reached the server.
        bool deviceOnly;
        QString dateText, subjectText;
    } cases[] = {
        {"pending local, blank recipients", pending, QStringLiteral("  "), QStringLiteral(" Plan "), at,
         QStringLiteral("(no recipient)"), true, QStringLiteral("03/07 14:05"), QStringLiteral("Plan")},
        {"synced local", synced, QStringLiteral(" kim@example.org "), QString(), std::nullopt,
         QStringLiteral("kim@example.org"), false, QString(), QStringLiteral("(no subject)")},
        {"server only", std::nullopt, QStringLiteral("lee@example.org"), QStringLiteral("Hi"), at,
         QStringLiteral("lee@example.org"), false, QStringLiteral("03/07 14:05"), QStringLiteral("Hi")},
    };
    for (const Case& c : cases) {
        MailDraftListItem item;
        item.local = c.local;
        item.to = c.to;
        item.subject = c.subject;
        item.date = c.date;
        const MailDraftRowLook look = MailDraftsList::_draftItem(item);
        EXPECT_EQ(look.recipients, c.recipients) << c.name;
        // The expected flag is worked out from the input, so blanks count as no recipient just
        // like an empty string.
        EXPECT_EQ(look.noRecipient, c.to.trimmed().isEmpty()) << c.name;
        EXPECT_EQ(look.deviceOnly, c.deviceOnly) << c.name;
        EXPECT_EQ(look.date, c.dateText) << c.name;
        EXPECT_EQ(look.subject, c.subjectText) << c.name;
    }
}

// One device draft and one server draft without a link between them must give two rows, and the
// search narrows the model behind the view.
TEST_F(MailDrafts, TheViewMergesDeviceAndServerDraftsAndTheSearchFiltersThem) {
    const EmailAccount a = imap();
    saveDraft(a, QStringLiteral("kim@example.org"), QStringLiteral("Budget"));
    src.serverDrafts = {{serverDraft(41, QStringLiteral("Lee <lee@example.org>"), QStringLiteral("Minutes"), ms1Day(2))},
                        QStringLiteral("Drafts")};
    MailPage& p = openDrafts(a);
    ASSERT_TRUE(p.state()._draftsSelected());
    // The device part and the server part arrive separately, so the row count is waited for and
    // not read at once.
    QTRY_COMPARE_WITH_TIMEOUT(p.state()._drafts.size(), 2, 5000);
    EXPECT_FALSE(p.state()._draftsServerLoading);
    // The count stays at 1 with two rows in the list: the server-only row is not part of it.
    EXPECT_EQ(p.state()._draftCount, 1);
    EXPECT_TRUE(p.draftsList()->isVisible());
    EXPECT_EQ(p.draftsList()->view()->draftsModel()->rowCount(), 2);
    // The message list's search terms, matched by subject or recipients without regard to case.
    const struct {
        // "MINUTES" finds a subject in another case, "kim@" finds a draft through its recipients,
        // and "nothing" empties the list.
        QString term;
        QStringList subjects;
    } searches[] = {{QStringLiteral("MINUTES"), {QStringLiteral("Minutes")}},
                    {QStringLiteral("kim@"), {QStringLiteral("Budget")}},
                    {QStringLiteral("nothing"), {}}};
    for (const auto& s : searches) {
        p._addSearchTerm(s.term);
        QStringList visible;
        for (const MailDraftListItem& d : p.draftsList()->view()->draftsModel()->items()) visible << d.subject;
        EXPECT_EQ(visible, s.subjects) << s.term.toStdString();
        // Terms stay until they are removed; without this the next search would be combined with
        // the one before.
        p._removeSearchTerm(0);
    }
    // The loop took its last term away again, so the list has to be emptied once more before the
    // empty text can be read.
    p._addSearchTerm(QStringLiteral("nothing"));
    EXPECT_EQ(p.draftsList()->findChild<QLabel*>(QStringLiteral("mail-drafts-empty"))->text(), QStringLiteral("No drafts"));
}

// Device and server parts are loaded independently, so a local change must neither drop the server
// rows nor cost another round trip.
TEST_F(MailDrafts, ServerOnlyRowsStayWhileTheLocalListReloads) {
    const EmailAccount a = imap();
    src.serverDrafts = {{serverDraft(7, QStringLiteral("lee@example.org"), QStringLiteral("Server one"))}, QStringLiteral("Drafts")};
    MailPage& p = openDrafts(a);
    QTRY_COMPARE_WITH_TIMEOUT(draftSubjects(), QStringList{QStringLiteral("Server one")}, 5000);
    // A local save reloads the local part only: the server row stays on screen.
    saveDraft(a, QStringLiteral("kim@example.org"), QStringLiteral("Local one"));
    // Two rows are one kept from the server and one just saved. Had the reload replaced the whole
    // list, the size would stop at 1.
    QTRY_COMPARE_WITH_TIMEOUT(p.state()._drafts.size(), 2, 5000);
    EXPECT_TRUE(draftSubjects().contains(QStringLiteral("Server one")));
    // Still the single listing from opening the view: the save did not ask the server again.
    EXPECT_EQ(src.calls.count(QStringLiteral("sdrafts:a1")), 1);
}

// A server failure must not hide what is stored on the device: the local row and the error line
// are on screen together.
TEST_F(MailDrafts, AFailedServerListShowsItsLineOverTheLocalDrafts) {
    const EmailAccount a = imap();
    saveDraft(a, QStringLiteral("kim@example.org"), QStringLiteral("Budget"));
    // Has to be set before the view opens, because the first listing is the one that should fail.
    src.listError = QStringLiteral("LIST refused");
    MailPage& p = openDrafts(a);
    QTRY_VERIFY_WITH_TIMEOUT(p.state()._draftsError.has_value(), 5000);
    EXPECT_EQ(*p.state()._draftsError, QStringLiteral("LIST refused"));
    // The loading flag must drop on failure too, or the view would look busy for good.
    EXPECT_FALSE(p.state()._draftsServerLoading);
    EXPECT_EQ(draftSubjects(), QStringList{QStringLiteral("Budget")});
    auto* line = p.draftsList()->findChild<QLabel*>(QStringLiteral("mail-drafts-error"));
    EXPECT_TRUE(line->isVisible());
    // The state holds the bare reason, while the tooltip puts more text and a separator before it.
    // The check pins the ending alone, so the lead-in may change.
    EXPECT_TRUE(line->toolTip().endsWith(QStringLiteral(" · LIST refused"))) << line->toolTip().toStdString();
}

// Guards the layout of the error line: at most two lines high, inside the list, with no text cut
// off, and the full reason in the tooltip.
TEST_F(MailDrafts, ALongServerErrorTakesTwoWholeLinesInANarrowWindow) {
    const EmailAccount a = imap();
    saveDraft(a, QStringLiteral("kim@example.org"), QStringLiteral("Budget"));
    // The run of 40 letters has no space to wrap at, which is the hard case for a label in a
    // narrow window; the tail makes the text too long for two lines.
    src.listError = QStringLiteral("could not connect to imap.example-provider.org: ") + QString(40, u'x') +
                    QStringLiteral(" and then some more words that need a third and a fourth line to be read in full");
    MailPage& p = openDrafts(a, 400);
    QTRY_VERIFY_WITH_TIMEOUT(p.state()._draftsError.has_value(), 5000);
    // The error is in the state before the label has been laid out for it, so pending layout
    // events run before the geometry is measured.
    QCoreApplication::processEvents();
    auto* line = p.draftsList()->findChild<QLabel*>(QStringLiteral("mail-drafts-error"));
    ASSERT_TRUE(line && line->isVisible());
    EXPECT_TRUE(p.draftsList()->rect().contains(line->geometry()));
    // The 8 pixels leave room for margins. With a line spacing of 16 the limit is 40, so a third
    // line at 48 would fail.
    EXPECT_LE(line->height(), 2 * line->fontMetrics().lineSpacing() + 8);
    // Ink on the top or bottom pixel row would mean that a line of text is cut through, which the
    // height check alone can't notice.
    EXPECT_EQ(inkOnEdgeRows(line), std::pair(false, false));
    EXPECT_TRUE(line->toolTip().endsWith(*p.state()._draftsError));
}

// For a pop3 account the view loads the device part alone: the loading flag stays down and no
// listing is recorded.
TEST_F(MailDrafts, APop3AccountListsItsDeviceDraftsWithoutAskingTheServer) {
    const EmailAccount a = addAccount(QStringLiteral("p1"), QStringLiteral("pop@example.org"), QStringLiteral("pop3"));
    saveDraft(a, QString(), QStringLiteral("Offline"));
    MailPage& p = openDrafts(a);
    QTRY_COMPARE_WITH_TIMEOUT(draftSubjects(), QStringList{QStringLiteral("Offline")}, 5000);
    EXPECT_FALSE(p.state()._draftsServerLoading);
    EXPECT_FALSE(src.calls.contains(QStringLiteral("sdrafts:p1")));
    // Not synced: a draft of this device only, and without recipients.
    const MailDraftRowLook look = MailDraftsList::_draftItem(p.state()._drafts.first());
    EXPECT_TRUE(look.deviceOnly);
    EXPECT_TRUE(look.noRecipient);
}

// Opening a server-only draft fetches its body, adopts it as a device draft that remembers the
// uid, and opens that one. A second opening must find the adopted draft by its uid and not create
// another.
TEST_F(MailDrafts, AServerDraftOpenedTwiceIsOneDeviceDraftAndOpensInline) {
    const EmailAccount a = imap();
    src.serverDrafts = {{serverDraft(9, QStringLiteral("lee@example.org"), QStringLiteral("Agenda"))}, QStringLiteral("Drafts")};
    src.serverBodies[9] = {QStringLiteral("the body"), {}, QStringLiteral("Agenda"), {QStringLiteral("lee@example.org")}};
    MailPage& p = openDrafts(a);
    QTRY_COMPARE_WITH_TIMEOUT(p.state()._drafts.size(), 1, 5000);
    // Copied out of the state on purpose: the second opening then starts from the same row without
    // a local part, even if the page's list has changed by then.
    const MailDraftListItem row = p.state()._drafts.first();
    awaitTask(p._openDraft(row));
    ASSERT_TRUE(p.state()._inlineCompose.has_value());
    ASSERT_TRUE(p.state()._inlineCompose->draft.has_value());
    const QString first = p.state()._inlineCompose->draft->id;
    EXPECT_EQ(p.state()._inlineCompose->draft->serverUid, 9);
    // The state is set before the form widget exists, so the widget is waited for separately.
    QTRY_VERIFY_WITH_TIMEOUT(p.inlineCompose() != nullptr, 5000);
    EXPECT_EQ(p.inlineCompose()->state()._subject->text(), QStringLiteral("Agenda"));
    EXPECT_TRUE(shown.isEmpty());
    // The same server row again: the adopt finds the first device draft, and the open form
    // moves to a window first.
    awaitTask(p._openDraft(row));
    EXPECT_EQ(p.state()._inlineCompose->draft->id, first);
    // One stored draft after two openings shows that the adopt reused the first.
    EXPECT_EQ(mailDraftRepository().listFor(a.id).size(), 1);
    ASSERT_EQ(shown.size(), 1);
    ASSERT_TRUE(shown.first().draft.has_value());
    EXPECT_EQ(shown.first().draft->id, first);
}

// No body is scripted for uid 5, so the fetch fails. The failure must leave nothing behind: no
// form, no window and no half-adopted draft.
TEST_F(MailDrafts, AVanishedServerDraftSaysSoAndOpensNothing) {
    const EmailAccount a = imap();
    src.serverDrafts = {{serverDraft(5, QStringLiteral("lee@example.org"), QStringLiteral("Gone"))}, QStringLiteral("Drafts")};
    MailPage& p = openDrafts(a);
    QTRY_COMPARE_WITH_TIMEOUT(p.state()._drafts.size(), 1, 5000);
    awaitTask(p._openDraft(p.state()._drafts.first()));
    EXPECT_FALSE(p.state()._inlineCompose.has_value());
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(snacks().contains(QStringLiteral("The message could not be loaded: draft not found"))) << snacks().join(u'|').toStdString();
    EXPECT_TRUE(mailDraftRepository().listFor(a.id).isEmpty());
}

// The fetch behind _openDraft() is held while the user moves to the inbox. When it ends, the draft
// is still adopted on the device, but no form may open over the new view.
TEST_F(MailDrafts, AReopenThatEndsAfterTheUserLeftTheViewOnlyKeepsTheDraft) {
    const EmailAccount a = imap();
    src.inbox[a.id].rows = {ms1Header(1, QStringLiteral("hello"), QStringLiteral("Al"), ms1Day(1))};
    src.serverDrafts = {{serverDraft(9, QStringLiteral("lee@example.org"), QStringLiteral("Agenda"))}, QStringLiteral("Drafts")};
    src.serverBodies[9] = {QStringLiteral("the body"), {}, QStringLiteral("Agenda"), {QStringLiteral("lee@example.org")}};
    MailPage& p = openDrafts(a);
    QTRY_COMPARE_WITH_TIMEOUT(p.state()._drafts.size(), 1, 5000);
    // The task started next can't be awaited, since it ends only after releaseDraftFetch();
    // awaiting it here would run into the timeout.
    src.holdDraftFetch = true;
    (void)p._openDraft(p.state()._drafts.first());
    // Leaving before the fetch has begun would test another path, so the switch waits until the
    // fetch is really pending.
    QTRY_VERIFY_WITH_TIMEOUT(src.draftFetchWaiting(), 5000);
    p.folderTree()->_openAccountFolder(a, MailboxRole::inbox);
    QTRY_COMPARE_WITH_TIMEOUT(p.state()._messages.size(), 1, 5000);
    src.releaseDraftFetch();
    QTRY_COMPARE_WITH_TIMEOUT(mailDraftRepository().listFor(a.id).size(), 1, 5000);
    // The checks below expect that nothing happened, so a late opening gets its turn to show up
    // first.
    QCoreApplication::processEvents();
    EXPECT_FALSE(p.state()._inlineCompose.has_value());
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(p.state()._view, QStringLiteral("INBOX"));
    EXPECT_EQ(p.state()._messages.size(), 1);
}

// The mode is kept as text with the draft. Known words map to their mode, while "bogus" and an
// empty text fall back to create; a source message is not restored, even for a reply.
TEST_F(MailDrafts, ADraftReopensInItsStoredModeWithoutASource) {
    const EmailAccount a = imap();
    const struct {
        const char* mode;
        ComposeMode expected;
    } cases[] = {{"forward", ComposeMode::forward}, {"reply", ComposeMode::reply}, {"create", ComposeMode::create},
                 {"bogus", ComposeMode::create}, {"", ComposeMode::create}};
    // At this width the compose goes to a window, so the result can be read from shown.
    MailPage& p = openPage(800);
    ASSERT_TRUE(pageSettled());
    for (const auto& c : cases) {
        MailDraftListItem item;
        item.local = saveDraft(a, QStringLiteral("kim@example.org"), QStringLiteral("S"), QString::fromLatin1(c.mode));
        shown.clear();
        awaitTask(p._openDraft(item));
        ASSERT_EQ(shown.size(), 1) << c.mode;
        EXPECT_EQ(shown.first().mode, c.expected) << c.mode;
        EXPECT_FALSE(shown.first().source.has_value()) << c.mode;
        ASSERT_TRUE(shown.first().draft.has_value());
        EXPECT_EQ(shown.first().draft->id, item.local->id);
    }
}

// Walks through refusing, deleting a device draft and deleting a server draft on one page, so the
// steps depend on their order.
TEST_F(MailDrafts, DeletingAsksFirstAndRemovesTheRightCopy) {
    const EmailAccount a = imap();
    const MailLocalDraft local = saveDraft(a, QStringLiteral("kim@example.org"), QStringLiteral("Local"));
    src.serverDrafts = {{serverDraft(12, QStringLiteral("lee@example.org"), QStringLiteral("Server"))}, QStringLiteral("Drafts")};
    MailPage& p = openDrafts(a);
    QTRY_COMPARE_WITH_TIMEOUT(p.state()._drafts.size(), 2, 5000);
    // Looks the row up at the moment of the call, because the list is reloaded between the steps.
    // It returns a copy, and an empty item when the subject is gone.
    const auto rowOf = [&](const QString& subject) {
        for (const MailDraftListItem& d : p.state()._drafts)
            if (d.subject == subject) return d;
        return MailDraftListItem{};
    };
    // Escape keeps everything.
    (void)p._deleteDraft(rowOf(QStringLiteral("Local")));
    // The delete task is not awaited, because it can't finish before the question is answered, and
    // the answer comes from the key press below.
    KeyboardActionsDialog* q = waitForQuestion();
    ASSERT_NE(q, nullptr);
    QTest::keyClick(q, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!questionNow(), 5000);
    EXPECT_EQ(mailDraftRepository().listFor(a.id).size(), 1);
    // Enter deletes the device draft.
    (void)p._deleteDraft(rowOf(QStringLiteral("Local")));
    q = waitForQuestion();
    ASSERT_NE(q, nullptr);
    QTest::keyClick(q, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(mailDraftRepository().listFor(a.id).isEmpty(), 5000);
    EXPECT_FALSE(mailDraftRepository().byId(local.id).has_value());
    // A server-only draft goes from the server, and the list is fetched again.
    (void)p._deleteDraft(rowOf(QStringLiteral("Server")));
    q = waitForQuestion();
    ASSERT_NE(q, nullptr);
    // The keypad's Enter here and Return above: both keys must confirm.
    QTest::keyClick(q, Qt::Key_Enter);
    QTRY_COMPARE_WITH_TIMEOUT(src.deleted, QList<qint64>{12}, 5000);
    EXPECT_TRUE(src.calls.contains(QStringLiteral("sdelete:a1|Drafts|12")));
    // An empty list needs both deletions: the device draft is gone and the server's list was read
    // again without uid 12.
    QTRY_VERIFY_WITH_TIMEOUT(p.state()._drafts.isEmpty(), 5000);
}

// The form closes while the server still holds the sent draft. If the list were read at that point
// alone, uid 41 would stay as a server row, so another reading has to follow once the deletion is
// done.
TEST_F(MailDrafts, ASentDraftLeavesTheOpenDraftsListOnceTheServerLetsItGo) {
    const EmailAccount a = imap();
    const auto server = std::make_shared<HeldDraftServer>(src);
    mailDraftRepository().setServer(server);
    src.serverDrafts = {{serverDraft(41, QStringLiteral("lee@example.org"), QStringLiteral("Plan")),
                         serverDraft(42, QStringLiteral("kim@example.org"), QStringLiteral("Other"))},
                        QStringLiteral("Drafts")};
    // Adopting with uid 41 ties the device draft to the first server row. The list therefore has
    // two rows and not three: "Plan" once and "Other".
    const MailLocalDraft sent = mailDraftRepository().adoptServerDraft(a, QStringLiteral("body"), {}, QStringLiteral("Drafts"),
                                                                       QStringLiteral("Plan"), {QStringLiteral("lee@example.org")}, 41);
    MailPage& p = openDrafts(a);
    QTRY_COMPARE_WITH_TIMEOUT(p.state()._drafts.size(), 2, 5000);
    // A baseline, because closing the form may cause a listing of its own; the wait below asks for
    // more than this and not for an exact number.
    const qsizetype listings = src.calls.count(QStringLiteral("sdrafts:a1"));
    // What the compose does once its mail went out: the draft is discarded, then the form closes as sent.
    (void)mailDraftRepository().discard(a, sent.id);
    p._afterComposeClosed(true);
    // The deletion must be waiting at the gate before it is released, otherwise the timeout would
    // go unheard.
    QTRY_VERIFY_WITH_TIMEOUT(server->removing(), 5000);
    server->release();
    QTRY_VERIFY_WITH_TIMEOUT(src.calls.count(QStringLiteral("sdrafts:a1")) > listings && !p.state()._draftsServerLoading, 5000);
    EXPECT_EQ(draftSubjects(), QStringList{QStringLiteral("Other")}) << src.calls.join(u' ').toStdString();
    EXPECT_EQ(p.draftsList()->view()->draftsModel()->rowCount(), 1);
}

// A refused deletion shows the server's reason and reads the list again, so the row on screen
// reflects what the server still has.
TEST_F(MailDrafts, AFailedServerDeleteSaysSoAndStillReloads) {
    const EmailAccount a = imap();
    src.serverDrafts = {{serverDraft(12, QStringLiteral("lee@example.org"), QStringLiteral("Server"))}, QStringLiteral("Drafts")};
    src.deleteError = QStringLiteral("NO [TRYCREATE]");
    MailPage& p = openDrafts(a);
    QTRY_COMPARE_WITH_TIMEOUT(p.state()._drafts.size(), 1, 5000);
    const int listings = int(src.calls.count(QStringLiteral("sdrafts:a1")));
    (void)p._deleteDraft(p.state()._drafts.first());
    KeyboardActionsDialog* q = waitForQuestion();
    ASSERT_NE(q, nullptr);
    QTest::keyClick(q, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(snacks().contains(QStringLiteral("Failed: NO [TRYCREATE]")), 5000);
    // Exactly one more listing: the reload happens after a failure as well, and just once.
    QTRY_COMPARE_WITH_TIMEOUT(int(src.calls.count(QStringLiteral("sdrafts:a1"))), listings + 1, 5000);
    EXPECT_EQ(draftSubjects(), QStringList{QStringLiteral("Server")}) << src.calls.join(u' ').toStdString();
}

// Three gestures on one row. The tap opens it, here in a window because of the width, and the
// other two ask before deleting.
TEST_F(MailDrafts, ATapOpensARowAndARightClickOrALongPressAsksToDeleteIt) {
    const EmailAccount a = imap();
    saveDraft(a, QStringLiteral("kim@example.org"), QStringLiteral("Local"));
    MailPage& p = openDrafts(a, 800);
    QTRY_COMPARE_WITH_TIMEOUT(p.state()._drafts.size(), 1, 5000);
    MailDraftsView* view = p.draftsList()->view();
    // visualRect() is in viewport coordinates, which is why the mouse events go to the viewport
    // and not to the view.
    const QPoint row = view->visualRect(view->model()->index(0, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row);
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 5000);
    EXPECT_FALSE(questionNow());
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, row);
    KeyboardActionsDialog* q = waitForQuestion();
    ASSERT_NE(q, nullptr);
    QTest::keyClick(q, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!questionNow(), 5000);
    // The button stays down after this call, so the question has to appear during the hold. The
    // release follows below and must not count as a tap.
    holdUntilLongPress(view->viewport(), row);
    q = waitForQuestion();
    ASSERT_NE(q, nullptr);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, row);
    // The release after the long press opens nothing.
    EXPECT_EQ(shown.size(), 1);
    QTest::keyClick(q, Qt::Key_Escape);
    EXPECT_EQ(mailDraftRepository().listFor(a.id).size(), 1);
}

// The server's list read by the mail engine itself, from a scripted server whose FETCH answer
// the test sets; the page's own stand-in for everything else.
class EngineDraftsSource : public Ms2pSource {
  public:
    int port = 0;
    QByteArray fetchAnswer;
    int listingsDone = 0;
    QCoro::Task<MailServerDraftList> listServerDrafts(EmailAccount account) override {
        account.incomingPort = port;
        account.incomingSsl = false;
        account.password = QStringLiteral("p");
        QCoro::Task<MailServerDraftList> listing = MailPageSource::listServerDrafts(std::move(account));
        // A guard counts the listing even when the await throws, as it does for a broken answer.
        // It runs before the page gets the result, so the test also waits for the loading flag.
        const auto done = qScopeGuard([this] { ++listingsDone; });
        const MailServerDraftList listed = co_await std::move(listing);
        co_return listed;
    }
};

// Builds one FETCH answer with a uid of seq + 10, so seq 3 gives UID 13. The number in braces must
// be the exact byte count of the headers: for "two" that is 14 + 21 + 2 = 37, the last 2 being the
// blank line.
QByteArray engineDraftLine(int seq, const QByteArray& subject) {
    const QByteArray headers = "Subject: " + subject + "\r\nTo: lee@example.org\r\n\r\n";
    return "* " + QByteArray::number(seq) + " FETCH (UID " + QByteArray::number(seq + 10) + " FLAGS (\\Draft \\Seen) BODY[HEADER.FIELDS (TO SUBJECT DATE MESSAGE-ID)] {" +
           QByteArray::number(headers.size()) + "}\r\n" + headers + ")\r\n";
}

// Three listings through the real engine: a good one, a broken one that must not touch the rows,
// and one that finishes after an account switch and must be dropped.
TEST_F(MailDrafts, TheEnginesListKeepsItsRowsOverABrokenAnswerAndAfterASwitch) {
    EngineDraftsSource engine;
    ScriptedImapServer server;
    // Replies carry the tag of the command they answer, as IMAP requires. The engine is captured
    // by reference, so a new fetchAnswer takes effect with the next listing.
    server.answer = [&engine](const QByteArray& line, bool&) -> QByteArray {
        const QByteArray tag = ScriptedImapServer::tagOf(line);
        if (line.contains(" LIST ")) return "* LIST (\\Drafts) \"/\" \"Drafts\"\r\n" + tag + " OK done\r\n";
        if (line.contains(" SELECT ")) return "* 3 EXISTS\r\n" + tag + " OK [READ-WRITE] done\r\n";
        if (line.contains(" FETCH ")) return engine.fetchAnswer + tag + " OK done\r\n";
        if (line.contains(" LOGOUT")) return "* BYE\r\n" + tag + " OK bye\r\n";
        return tag + " OK done\r\n";
    };
    ASSERT_TRUE(server.listen());
    engine.port = server.port();
    engine.fetchAnswer = engineDraftLine(2, "two") + engineDraftLine(3, "three");
    const EmailAccount a = imap();
    addAccount(QStringLiteral("a2"), QStringLiteral("bo@example.org"));
    // Built by hand because the page needs this source and not the fixture's.
    page = std::make_unique<MailPage>([this] { ++backs; }, nullptr, &engine);
    // The page is a fixture member and would outlive the engine it points to. Declared after
    // engine and server, this guard runs before they are destroyed, also when an ASSERT leaves
    // early.
    const auto closePage = qScopeGuard([this] { page.reset(); });
    page->resize(1200, 700);
    page->show();
    MailPage& p = *page;
    ASSERT_TRUE(pageSettled());
    p.folderTree()->_openAccountFolder(a, MailboxRole::drafts);
    QTRY_VERIFY_WITH_TIMEOUT(engine.listingsDone == 1 && !p.state()._draftsServerLoading, 30000);
    // The rows stand in the reverse of the answer's order: sequence 3 before 2.
    EXPECT_EQ(draftSubjects(), (QStringList{QStringLiteral("three"), QStringLiteral("two")}));

    // A message line that does not read: the reason shows and the rows stay as they were.
    engine.fetchAnswer = engineDraftLine(2, "two") + "* 3 FETCH (UID 13 FLAGS (\\Draft)\r\n";
    (void)p._loadDrafts(true);
    QTRY_VERIFY_WITH_TIMEOUT(engine.listingsDone == 2 && !p.state()._draftsServerLoading, 30000);
    ASSERT_TRUE(p.state()._draftsError.has_value());
    EXPECT_TRUE(p.state()._draftsError->contains(QStringLiteral("malformed answer"))) << p.state()._draftsError->toStdString();
    // The first line of the broken answer reads well, yet it is not applied either: a listing
    // replaces the rows as a whole or not at all.
    EXPECT_EQ(draftSubjects(), (QStringList{QStringLiteral("three"), QStringLiteral("two")}));

    // A list read after the user went to another account is not applied to it.
    engine.fetchAnswer = engineDraftLine(2, "two") + engineDraftLine(3, "three") + engineDraftLine(1, "late");
    QThreadPool& readers = mailHeaderReaders();
    const int held = readers.maxThreadCount();
    QSemaphore gate;
    // One blocker for each thread the pool may run, so header reading queued there has to wait
    // although the network part can finish.
    for (int i = 0; i < held; ++i) readers.start([&gate] { gate.acquire(); });
    bool letGo = false;
    // Blockers left behind by an early exit would use a destroyed semaphore. The guard frees them
    // if that has not happened yet and waits for the pool, and since it is declared after gate, it
    // runs while gate still exists.
    const auto releaseOnExit = qScopeGuard([&] {
        if (!letGo) gate.release(held);
        readers.waitForDone();
    });
    // Without clearing, the LOGOUT of an earlier listing would satisfy the wait below at once.
    server.received.clear();
    (void)p._loadDrafts(true);
    // LOGOUT means that the answer has been fetched and just the reading is left, which is the
    // moment to switch accounts.
    QTRY_VERIFY_WITH_TIMEOUT(server.received.contains(" LOGOUT\r\n"), 30000);
    p._switchAccount(QStringLiteral("a2"));
    ASSERT_EQ(p.state()._account->id, QStringLiteral("a2"));
    letGo = true;
    gate.release(held);
    QTRY_VERIFY_WITH_TIMEOUT(engine.listingsDone == 3, 30000);
    // The counter rises before the page sees the result, so the page gets a turn to apply it
    // wrongly before the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(p.state()._account->id, QStringLiteral("a2"));
    EXPECT_FALSE(draftSubjects().contains(QStringLiteral("late"))) << draftSubjects().join(u',').toStdString();
}

// The server's list, each read held until the test lets it go, with the rows it was given.
class HeldListingsSource : public Ms2pSource {
  public:
    struct Held {
        QTimer gate;
        QList<MailHeaderItem> rows;
        bool done = false;
    };
    // Pointers keep a Held in place when the vector grows: the coroutine holds its address across
    // the wait, and a QTimer can't be moved.
    std::vector<std::unique_ptr<Held>> held;
    QList<QList<MailHeaderItem>> answers; // one per read, in the order the reads start

    QCoro::Task<MailServerDraftList> listServerDrafts(EmailAccount account) override {
        calls << QStringLiteral("sdrafts:") + account.id;
        held.push_back(std::make_unique<Held>());
        Held* h = held.back().get();
        h->gate.setSingleShot(true);
        // Picked by the order in which reads start: the second read has index 1. value() gives an
        // empty list when no answer is left.
        h->rows = answers.value(qsizetype(held.size()) - 1);
        SignalWait wait;
        wait.endOn(&h->gate, &QTimer::timeout);
        co_await wait;
        h->done = true;
        co_return MailServerDraftList{h->rows, QStringLiteral("Drafts")};
    }
};

// Two refreshes overlap and end in reverse order. The one started last decides what is shown,
// whatever comes in afterwards.
TEST_F(MailDrafts, AnOlderServerListThatEndsLastLeavesTheNewerOneOnScreen) {
    HeldListingsSource held;
    held.answers = {{serverDraft(7, QStringLiteral("lee@example.org"), QStringLiteral("First"))},
                    {serverDraft(7, QStringLiteral("lee@example.org"), QStringLiteral("Older"))},
                    {serverDraft(8, QStringLiteral("lee@example.org"), QStringLiteral("Newer"))}};
    const EmailAccount a = imap();
    page = std::make_unique<MailPage>([this] { ++backs; }, nullptr, &held);
    // Lets the held reads go and waits for them before the page and then the source are destroyed;
    // a read still suspended would otherwise be left without its source.
    const auto closePage = qScopeGuard([this, &held] {
        for (auto& h : held.held) h->gate.start(0);
        (void)QTest::qWaitFor([&held] { return std::all_of(held.held.begin(), held.held.end(), [](const auto& h) { return h->done; }); }, 10000);
        page.reset();
    });
    page->resize(1200, 700);
    page->show();
    MailPage& p = *page;
    ASSERT_TRUE(pageSettled());
    p.folderTree()->_openAccountFolder(a, MailboxRole::drafts);
    QTRY_COMPARE_WITH_TIMEOUT(held.held.size(), size_t(1), 5000);
    held.held[0]->gate.start(0);
    QTRY_COMPARE_WITH_TIMEOUT(draftSubjects(), QStringList{QStringLiteral("First")}, 5000);

    // Two refreshes: the newer answer comes first, the older one after it.
    (void)p._loadDrafts(true);
    QTRY_COMPARE_WITH_TIMEOUT(held.held.size(), size_t(2), 5000);
    (void)p._loadDrafts(true);
    QTRY_COMPARE_WITH_TIMEOUT(held.held.size(), size_t(3), 5000);
    // Index 2 is the refresh started last, so the newer answer arrives while index 1 is still
    // waiting.
    held.held[2]->gate.start(0);
    QTRY_VERIFY_WITH_TIMEOUT(held.held[2]->done, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(draftSubjects(), QStringList{QStringLiteral("Newer")}, 5000);
    // The flag follows the newest read: it is down although the older one has not ended.
    EXPECT_FALSE(p.state()._draftsServerLoading);
    held.held[1]->gate.start(0);
    QTRY_VERIFY_WITH_TIMEOUT(held.held[1]->done, 5000);
    // done is set before the page resumes, so the older result gets its chance to be applied
    // before the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(draftSubjects(), QStringList{QStringLiteral("Newer")}) << "the older answer is dropped";
    EXPECT_FALSE(p.state()._draftsServerLoading);
}

} // namespace
} // namespace zelvora::test
