/*
 * Checks what becomes of a mail being written when it is autosaved, saved, cancelled, reopened,
 * moved to another account or window, or cut short by a quit or a workspace switch. The fixture
 * puts a recording draft server behind the repository and a settable clock behind the compose.
 * Tests mostly compare two places: the rows of the local draft table and the pushes that reached
 * the server. An autosave is normally triggered by an edit, which starts the timer, followed by a
 * direct call in place of the real wait. Server and clock must stay in place until the window is
 * gone, because closing can still save.
 */
#include "mail/compose/compose_fixture.h"

#include "repositories/mail_draft_repository.h"
#include "support/qstring_print.h"
#include "support/qtry.h"

#include <QAction>
#include <QToolButton>
#include "ui/mail/compose/mail_compose_window.h"
#include <QTimer>
#include <stdexcept>

namespace zelvora::test {
namespace {

// The server's Drafts box as the draft store reaches it: records each push, fails on demand.
class ComposeDraftServer final : public MailDraftServerPort {
  public:
    // The listing is empty, so no draft in these tests ever comes from the server side.
    QCoro::Task<MailServerDrafts> list(EmailAccount) const override { co_return MailServerDrafts{}; }
    QCoro::Task<MailDraftServerCopy> append(EmailAccount account, MailLocalDraft draft, std::optional<QString>,
                                            std::optional<qint64>) const override {
        // The push is recorded before the failure check, so a refused push counts as an attempt
        // too. An entry reads account, draft id and body, such as acc1/<id>/abc.
        pushes << account.id + QLatin1Char('/') + draft.id + QLatin1Char('/') + draft.body;
        if (fail) throw std::runtime_error("Drafts box gone");
        // The counter is raised before use, so the first stored copy gets uid 1. A failed push
        // uses up no uid.
        co_return MailDraftServerCopy{QStringLiteral("Drafts"), ++uid};
    }
    QCoro::Task<> remove(EmailAccount, QString, qint64 u) const override {
        removed << u;
        co_return;
    }
    // The port's methods are const, so whatever they record has to be mutable. The tests only set
    // fail from outside, so it needs no such mark.
    mutable QStringList pushes;
    mutable QList<qint64> removed;
    mutable qint64 uid = 0;
    bool fail = false;
};

class ComposeDrafts : public ComposeFixture {
  protected:
    void SetUp() override {
        ComposeFixture::SetUp();
        server = std::make_shared<ComposeDraftServer>();
        mailDraftRepository().setServer(server);
        now = QDateTime(QDate(2026, 5, 4), QTime(9, 5, 0));
        // The clock reads the field at each call, so a test moves time by assigning now. It
        // captures the fixture, which is why TearDown has to clear it.
        MailComposeDialog::setClockForTests([this] { return now; });
    }
    void TearDown() override {
        // Composes still open save on close while the stand-in server is there.
        window.reset();
        drainEvents();
        MailComposeDialog::setClockForTests({});
        mailDraftRepository().setServer(nullptr);
        ComposeFixture::TearDown();
    }
    QList<QVariantMap> rows() {
        // A test in which nothing was ever saved may have no table yet, and the query needs one.
        // Reading through SQL shows what is really stored, not what the repository holds.
        mailDraftRepository().ensureTable();
        return database().sql().query(QStringLiteral("SELECT * FROM mail_local_drafts ORDER BY id"));
    }
    static QTimer* timerOf(MailComposeDialog* c) { return c->findChild<QTimer*>(QStringLiteral("mailComposeAutoSave")); }
    // What the autosave timer does when it fires, without waiting for it.
    void fireAutoSave(MailComposeDialog* c) {
        QTimer* t = timerOf(c);
        // An edit must have started the timer beforehand. A failed assertion here leaves only this
        // helper, and the calling test goes on.
        ASSERT_TRUE(t->isActive());
        t->stop();
        const auto before = c->state()._lastAutoSave;
        c->_autoSave();
        // The wait ends when the autosave stamp differs from the earlier one. A second autosave of
        // the same compose therefore needs now to have moved, or the stamp could stay equal and
        // the wait run out.
        QTRY_VERIFY_WITH_TIMEOUT(c->state()._lastAutoSave != before, 10000);
    }
    void type(MailComposeDialog* c, const QString& text) {
        c->state()._body->setFocus();
        // The cursor goes to the end first, so successive calls append: "a", then "b", gives "ab"
        // after whatever the body already held.
        c->state()._body->moveCursor(QTextCursor::End);
        QTest::keyClicks(c->state()._body, text);
    }

    std::shared_ptr<ComposeDraftServer> server;
    QDateTime now;
};

// Prefilled fields are the starting state and not an edit, so the compose is clean, its timer is
// idle, and closing it leaves neither a row nor a message.
TEST_F(ComposeDrafts, AnUntouchedComposeStoresNothing) {
    MailComposeOptions o;
    o.initialTo = QStringLiteral("kim@example.org");
    o.initialBody = QStringLiteral("prepared");
    MailComposeDialog* c = open(o);
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->_isDirty());
    EXPECT_FALSE(timerOf(c)->isActive());
    c->_finish(false);
    ASSERT_TRUE(closedWith(false));
    drainEvents();
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(message(), QString());
}

TEST_F(ComposeDrafts, TypingAndDeletingLeavesItCleanAndTheAutosaveFindsNothing) {
    MailComposeDialog* c = open();
    ASSERT_TRUE(c);
    type(c, QStringLiteral("x"));
    EXPECT_TRUE(timerOf(c)->isActive());
    QTest::keyClick(c->state()._body, Qt::Key_Backspace);
    // Being dirty depends on the content and not on whether keys were pressed: after "x" and a
    // backspace the body is as it was.
    EXPECT_FALSE(c->_isDirty());
    EXPECT_TRUE(timerOf(c)->isActive()) << "a pending timer is left running";
    timerOf(c)->stop();
    // Called directly because fireAutoSave waits for a new stamp, and an autosave that finds
    // nothing to store sets none.
    c->_autoSave();
    drainEvents();
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_FALSE(c->state()._lastAutoSave);
}

TEST_F(ComposeDrafts, EachEditRestartsTheWait) {
    MailComposeDialog* c = open();
    ASSERT_TRUE(c);
    type(c, QStringLiteral("a"));
    QTimer* t = timerOf(c);
    EXPECT_EQ(t->interval(), 10000);
    const int first = t->remainingTime();
    // Some of the wait has to pass before the second edit, or a restart could not be told from a
    // timer that simply ran on. From about 10000 ms it drops by more than 20, and the next key
    // must raise it again.
    QTRY_VERIFY_WITH_TIMEOUT(t->remainingTime() < first - 20, 5000);
    const int later = t->remainingTime();
    type(c, QStringLiteral("b"));
    EXPECT_GT(t->remainingTime(), later);
}

TEST_F(ComposeDrafts, AnImapComposePushesAtMostOnceAMinute) {
    openWindow();
    MailComposeOptions o;
    o.floating = true;
    o.onClose = [](bool) {};
    auto* c = new MailComposeDialog(account(), o, window.get());
    c->setGeometry(0, 0, 900, 600);
    c->show();
    const QDateTime start = now;
    const struct {
        int editAt;
        const char* text;
        // The autosaves run ten seconds after each edit, at 10, 40 and 80 s. The first pushes, the
        // second comes only 30 s after that push and stays local, and the third comes 70 s after
        // it and pushes again.
        int pushes;
    } steps[] = {{0, "a", 1}, {30, "b", 1}, {70, "c", 2}};
    for (const auto& step : steps) {
        now = start.addSecs(step.editAt);
        type(c, QString::fromLatin1(step.text));
        now = start.addSecs(step.editAt + 10);
        fireAutoSave(c);
        EXPECT_EQ(server->pushes.size(), step.pushes) << "autosave at " << step.editAt + 10 << " s";
        // The local row is enough to make the compose clean, even at 40 s when the server was not
        // sent anything.
        EXPECT_FALSE(c->_isDirty());
        const QList<QVariantMap> stored = rows();
        // Successive autosaves update one row under the compose's draft id and do not add new
        // ones.
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored[0].value(QStringLiteral("id")).toString(), c->state()._draftId);
        EXPECT_EQ(stored[0].value(QStringLiteral("account_id")).toString(), QStringLiteral("acc1"));
        EXPECT_TRUE(stored[0].value(QStringLiteral("body")).toString().endsWith(QString::fromLatin1(step.text)));
    }
    // The last push carries the whole body, so the "b" that was held back at 40 s reaches the
    // server with "c".
    EXPECT_EQ(server->pushes.last(), QStringLiteral("acc1/") + c->state()._draftId + QStringLiteral("/abc"));
    EXPECT_EQ(c->state()._lastServerPush, start.addSecs(80));
    auto* hint = c->findChild<QLabel*>(QStringLiteral("mailComposeHint"));
    ASSERT_TRUE(hint);
    // The start is 09:05:00 and the last autosave came 80 s later, at 09:06:20, which the hint
    // shows as 09:06.
    EXPECT_EQ(hint->toolTip(), L10nService::instance().t(QStringLiteral("mdrf_autoSaved"), {{QStringLiteral("time"), QStringLiteral("09:06")}}));
    EXPECT_TRUE(hint->toolTip().contains(QStringLiteral("09:06")));
    delete c;
}

TEST_F(ComposeDrafts, CancelAfterAnEditKeepsTheDraftAndOffersToDeleteIt) {
    for (const bool pushFails : {false, true}) {
        server->fail = pushFails;
        MailComposeDialog* c = open();
        ASSERT_TRUE(c);
        type(c, QStringLiteral("keep this"));
        // The id is read before the click, since the compose closes on Cancel and the draft must
        // still be found afterwards.
        const QString id = c->state()._draftId;
        QTest::mouseClick(c->findChild<QPushButton*>(QStringLiteral("mailComposeCancel")), Qt::LeftButton);
        ASSERT_TRUE(closedWith(false));
        const QString expected = tr(pushFails ? "mdrf_keptPending" : "mdrf_keptInDrafts");
        QTRY_COMPARE_WITH_TIMEOUT(message(), expected, 10000);
        TimedSnackBar* bar = nullptr;
        // The bar from the first round may still be a child of the window when the second one
        // runs, so the visible one is picked.
        for (TimedSnackBar* b : window->findChildren<TimedSnackBar*>())
            if (b->isVisible()) bar = b;
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->findChild<QPushButton*>()->text(), tr("commonDelete"));
        const auto stored = mailDraftRepository().byId(id);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->body, QStringLiteral("keep this"));
        // The draft is kept on the device whether or not the push works. Only its sync state
        // differs: synced with a server copy, pending without one.
        EXPECT_EQ(stored->syncState, pushFails ? QStringLiteral("pending") : QStringLiteral("synced"));
        bar->findChild<QPushButton*>()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!mailDraftRepository().byId(id), 10000);
        // Only the round whose push succeeded has a server copy to take away, so the removal is
        // checked in that round alone.
        if (!pushFails) QTRY_COMPARE_WITH_TIMEOUT(server->removed.size(), 1, 10000);
    }
}

TEST_F(ComposeDrafts, SaveDraftClosesWithTheMessageOfItsAccount) {
    seedAccounts(2, {2});
    // POP3: kept on the device, said at once.
    MailComposeDialog* c = open({}, 2);
    ASSERT_TRUE(c);
    type(c, QStringLiteral("pop"));
    QTest::mouseClick(c->findChild<QPushButton*>(QStringLiteral("mailSaveDraft")), Qt::LeftButton);
    ASSERT_TRUE(closedWith(false));
    // Compared without waiting, unlike the IMAP messages below, because no server answer is
    // involved.
    EXPECT_EQ(message(), tr("mdrf_savedLocal"));
    EXPECT_TRUE(server->pushes.isEmpty());
    // IMAP: closed at once, the push's answer follows.
    for (const bool pushFails : {false, true}) {
        server->fail = pushFails;
        c = open({}, 1);
        ASSERT_TRUE(c);
        type(c, QStringLiteral("imap"));
        QTest::mouseClick(c->findChild<QPushButton*>(QStringLiteral("mailSaveDraft")), Qt::LeftButton);
        ASSERT_TRUE(closedWith(false));
        QTRY_COMPARE_WITH_TIMEOUT(message(), tr(pushFails ? "mdrf_savedPending" : "mailDraftSaved"), 10000);
    }
    drainEvents();
    // One POP3 draft and two IMAP drafts, each from its own compose. The one whose push failed
    // keeps its row as well.
    EXPECT_EQ(rows().size(), 3);
}

TEST_F(ComposeDrafts, AFailedSaveKeepsTheComposeOpenWithTheError) {
    MailComposeDialog* c = open();
    ASSERT_TRUE(c);
    type(c, QStringLiteral("precious"));
    // The table is created first so that there is one to drop. With it gone, the local save itself
    // fails, which is a different case from a failed push.
    mailDraftRepository().ensureTable();
    database().sql().exec(QStringLiteral("DROP TABLE mail_local_drafts"));
    QTest::mouseClick(c->findChild<QPushButton*>(QStringLiteral("mailSaveDraft")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(c->state()._error.has_value(), 10000);
    // The error is the translated message followed by the cause in parentheses, so only its start
    // and end are checked.
    EXPECT_TRUE(c->state()._error->startsWith(tr("mailDraftFailed") + QStringLiteral(" ("))) << c->state()._error->toStdString();
    EXPECT_TRUE(c->state()._error->endsWith(QLatin1Char(')')));
    EXPECT_FALSE(c->state()._savingDraft);
    // No close result has been given, so the compose is still open, and the text is intact and
    // still counts as unsaved.
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(c->state()._body->toPlainText(), QStringLiteral("precious"));
    EXPECT_TRUE(c->_isDirty());
}

TEST_F(ComposeDrafts, AReopenedDraftWinsAndKeepsItsId) {
    seedAccounts(2);
    MailLocalDraft d;
    d.id = QStringLiteral("drf-1-aaaa");
    d.accountId = QStringLiteral("acc2");
    d.mode = QStringLiteral("reply");
    d.to = QStringLiteral("kim@example.org");
    d.cc = QStringLiteral("lee@example.org");
    d.subject = QStringLiteral("Re: draft");
    d.body = QStringLiteral("draft body");
    d.attachments = {QStringLiteral("/data/a.pdf")};
    d.quoteAnchor = QStringLiteral("anchor");
    MailComposeOptions o;
    // Each initial value below conflicts with the draft, and the account passed to open differs
    // from the draft's, so a field taken from the wrong source would show.
    o.draft = d;
    o.initialTo = QStringLiteral("other@example.org");
    o.initialSubject = QStringLiteral("other");
    o.initialBody = QStringLiteral("other");
    o.initialAttachments = {QStringLiteral("/data/other.pdf")};
    MailComposeDialog* c = open(o, 1);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->state()._draftId, d.id);
    EXPECT_EQ(c->state()._account.id, QStringLiteral("acc2"));
    EXPECT_EQ(c->state()._to->text(), d.to);
    EXPECT_EQ(c->state()._cc->text(), d.cc);
    // The draft has a cc address, so the row that holds it must be open from the start. Otherwise
    // the user could send to someone they do not see.
    EXPECT_TRUE(c->state()._showCc);
    EXPECT_TRUE(c->state()._cc->isVisible());
    EXPECT_EQ(c->state()._subject->text(), d.subject);
    EXPECT_EQ(c->state()._body->toPlainText(), d.body);
    EXPECT_EQ(c->state()._attachments, d.attachments);
    EXPECT_EQ(c->state()._quoteAnchor, QStringLiteral("anchor"));
    EXPECT_FALSE(c->state()._signatureId);
    // The loaded draft is the new baseline, so reopening it without an edit is no reason to save
    // it again.
    EXPECT_FALSE(c->_isDirty());
}

TEST_F(ComposeDrafts, SwitchingTheAccountMovesAStoredDraft) {
    seedAccounts(2);
    MailComposeDialog* c = open();
    ASSERT_TRUE(c);
    type(c, QStringLiteral("before"));
    // The first switch comes before any autosave, so there is no stored row to move and the draft
    // is first written under acc2.
    c->_switchAccount(account(2));
    drainEvents();
    EXPECT_TRUE(rows().isEmpty()) << "nothing was stored, nothing is discarded";
    fireAutoSave(c);
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows()[0].value(QStringLiteral("account_id")).toString(), QStringLiteral("acc2"));
    const QString id = c->state()._draftId;
    c->_switchAccount(account(1));
    EXPECT_TRUE(timerOf(c)->isActive()) << "the next autosave stores it for the new account";
    EXPECT_TRUE(c->_isDirty());
    // The row of the old account is removed asynchronously. Waiting for the empty table separates
    // that removal from the new row that the next autosave writes.
    QTRY_VERIFY_WITH_TIMEOUT(rows().isEmpty(), 10000);
    // The clock has to move on, because fireAutoSave recognises a finished save by a changed
    // stamp.
    now = now.addSecs(15);
    fireAutoSave(c);
    ASSERT_EQ(rows().size(), 1);
    // The draft keeps its id across the move, and only the account changes, from acc2 back to
    // acc1.
    EXPECT_EQ(rows()[0].value(QStringLiteral("id")).toString(), id);
    EXPECT_EQ(rows()[0].value(QStringLiteral("account_id")).toString(), QStringLiteral("acc1"));
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

TEST_F(ComposeDrafts, QuittingKeepsTheOpenComposesDraftsOnTheDevice) {
    seedAccounts(2, {2});
    openWindow();
    MailComposeDialog* imap = open();
    ASSERT_TRUE(imap);
    type(imap, QStringLiteral("unsent words"));
    MailComposeOptions o;
    o.floating = true;
    o.onClose = [](bool) {};
    auto* pop = new MailComposeDialog(account(2), o, window.get());
    pop->show();
    type(pop, QStringLiteral("pop words"));
    const QString a = imap->state()._draftId, b = pop->state()._draftId;
    // The quit comes as the application sends it.
    ASSERT_TRUE(QMetaObject::invokeMethod(qApp, "aboutToQuit"));
    const auto first = mailDraftRepository().byId(a);
    const auto second = mailDraftRepository().byId(b);
    ASSERT_TRUE(first && second) << "stored before the loop would end";
    EXPECT_EQ(first->body, QStringLiteral("unsent words"));
    // The IMAP draft is pending because its push is still owed, while the POP3 draft is local
    // because there is no server box to push to.
    EXPECT_EQ(first->syncState, QStringLiteral("pending"));
    EXPECT_EQ(second->body, QStringLiteral("pop words"));
    EXPECT_EQ(second->syncState, QStringLiteral("local"));
    EXPECT_TRUE(server->pushes.isEmpty()) << "the push waits for the next sync";
    // The compose is marked closed by the quit. Deleting it afterwards must not start another
    // save, which the push count after draining confirms.
    EXPECT_TRUE(pop->state()._closed);
    delete pop;
    drainEvents();
    EXPECT_TRUE(server->pushes.isEmpty()) << "a kept compose saves nothing again when it goes";
}

TEST_F(ComposeDrafts, AWorkspaceSwitchKeepsTheDraftInItsOwnWorkspaceAndCloses) {
    MailComposeDialog* c = open();
    ASSERT_TRUE(c);
    type(c, QStringLiteral("for the first workspace"));
    const QString id = c->state()._draftId;
    mailDraftRepository().ensureTable();
    const QString firstDb = DatabaseWorkspaceService::instance().activeWorkspace()->databaseFilePath();
    // The edit is still unsaved here, so the compose must store it in the workspace it belongs to
    // before the other database takes over.
    DatabaseWorkspaceService::instance().openWorkspace(second.id());
    ASSERT_TRUE(closedWith(false));
    EXPECT_EQ(message(), tr("mdrf_keptInDrafts"));
    drainEvents();
    EXPECT_FALSE(mailDraftRepository().byId(id)) << "nothing lands in the other workspace";
    DatabaseWorkspaceService::instance().openWorkspace(first.id());
    // The repository is unloaded so that the lookup reflects the database just reopened and not
    // rows held in memory.
    mailDraftRepository().unload();
    const auto kept = mailDraftRepository().byId(id);
    ASSERT_TRUE(kept) << firstDb.toStdString();
    EXPECT_EQ(kept->body, QStringLiteral("for the first workspace"));
    EXPECT_EQ(kept->accountId, QStringLiteral("acc1"));
}

TEST_F(ComposeDrafts, PoppingOutCarriesTheDraftIntoAWindow) {
    openWindow();
    for (const bool edited : {false, true}) {
        // The options hold a bare pointer to this handle and a reference to closed. Both live for
        // one round, and the inline compose is deleted before they go.
        auto handle = std::make_unique<MailComposeHandle>();
        MailComposeOptions o;
        o.inlinePane = true;
        o.handle = handle.get();
        bool closed = false;
        o.onClose = [&](bool) { closed = true; };
        o.initialTo = QStringLiteral("kim@example.org");
        o.initialBody = QStringLiteral("inline");
        auto* c = new MailComposeDialog(account(), o, window.get());
        c->show();
        ASSERT_TRUE(c->findChild<QToolButton*>(QStringLiteral("mlay_popOut")));
        if (edited) type(c, QStringLiteral(" more"));
        const QString id = c->state()._draftId;
        handle->popOut();
        QTRY_VERIFY_WITH_TIMEOUT(closed, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(MailComposeWindows::frames().size(), 1, 10000);
        auto* moved = qobject_cast<MailComposeDialog*>(MailComposeWindows::frames().first()->child());
        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->state()._draftId, id);
        EXPECT_EQ(moved->state()._to->text(), QStringLiteral("kim@example.org"));
        // The moved compose shows the current text and not the initial one: "inline" plus the
        // typed " more" in the edited round.
        EXPECT_EQ(moved->state()._body->toPlainText(), edited ? QStringLiteral("inline more") : QStringLiteral("inline"));
        EXPECT_EQ(mailDraftRepository().byId(id).has_value(), edited) << "a clean compose stores nothing";
        // Clean in both rounds: the edited text was stored on the way out, and the untouched one
        // never differed from its starting state.
        EXPECT_FALSE(moved->_isDirty());
        delete c;
        // The frame is closed and waited for, since the next round expects exactly one frame and
        // takes the first.
        MailComposeWindows::frames().first()->close();
        QTRY_VERIFY_WITH_TIMEOUT(MailComposeWindows::frames().isEmpty(), 10000);
    }
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

TEST_F(ComposeDrafts, PicturesOfTheKeptDraftAndTheAutosaveHint) {
    for (const char* lang : {"en", "ko"}) {
        setLanguage(lang);
        const QString suffix = QStringLiteral("-") + QString::fromLatin1(lang);
        openWindow(1280, 800);
        MailComposeOptions o;
        o.initialTo = QStringLiteral("kim@example.org");
        MailComposeDialog* c = open(o, 1, true);
        ASSERT_TRUE(c);
        // Inserted directly because keyClicks is made for Latin-1 characters and the text holds
        // Korean. The change still starts the timer that fireAutoSave requires.
        c->state()._body->insertPlainText(QStringLiteral("초안 draft"));
        // The clock stays at 09:05 in both rounds. That works because each round opens a new
        // compose, which has no autosave stamp yet.
        fireAutoSave(c);
        auto* hint = c->findChild<QLabel*>(QStringLiteral("mailComposeHint"));
        ASSERT_TRUE(hint);
        // The time may appear in the label or only in its tooltip, and either one is accepted.
        EXPECT_TRUE(hint->text().contains(QStringLiteral("09:05")) || hint->toolTip().contains(QStringLiteral("09:05")));
        EXPECT_TRUE(shot(window.get(), QStringLiteral("floating-autosaved") + suffix));
        // The autosave left the compose clean, so a further edit gives Cancel something unsaved to
        // keep.
        type(c, QStringLiteral(" more"));
        QTest::mouseClick(c->findChild<QPushButton*>(QStringLiteral("mailComposeCancel")), Qt::LeftButton);
        ASSERT_TRUE(closedWith(false));
        QTRY_COMPARE_WITH_TIMEOUT(message(), tr("mdrf_keptInDrafts"), 10000);
        EXPECT_TRUE(shot(window.get(), QStringLiteral("kept-draft-snack") + suffix));
    }
    // The language is set back so that tests running later in the same process do not inherit
    // Korean.
    setLanguage("en");
}

} // namespace
} // namespace zelvora::test
