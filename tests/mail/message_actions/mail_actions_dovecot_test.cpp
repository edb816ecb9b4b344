// The message actions over the real engine and two Dovecot users: what each server holds after
// an action is read back through a session of its own.
#include "mail/message_actions/message_actions_fixture.h"

#include "mail/mail_servers.h"

#include "services/mail/email_service.h"
#include "services/mail/mail_transport.h"
#include "ui/mail/mail_move_copy.h"
#include "support/await_task.h"
#include "support/qtry.h"

#include <QApplication>
#include <QMap>

namespace zelvora::test {
namespace {

using std::chrono::milliseconds;

// The engine itself, with each action call counted by account before it goes to the server.
class CountingEngine : public FakeMailSource {
  public:
    // One entry for each call, in call order, written before the server is asked, so a failed call
    // counts too. The tests compare the whole list, which checks the order of the accounts as well
    // as one call for each.
    QStringList counted;
    QCoro::Task<> setImapSeen(EmailAccount account, QString path, QList<qint64> uids, bool seen) override {
        counted << QStringLiteral("seen:") + account.id;
        // Naming MailPageSource goes past whatever the fake class in between overrides, so the
        // call reaches the real engine. The other overrides do the same.
        auto task = MailPageSource::setImapSeen(account, path, uids, seen);
        co_await std::move(task);
    }
    QCoro::Task<> setImapFlag(EmailAccount account, QString path, QList<qint64> uids, int colour) override {
        counted << QStringLiteral("flag:") + account.id;
        auto task = MailPageSource::setImapFlag(account, path, uids, colour);
        co_await std::move(task);
    }
    QCoro::Task<bool> deleteMessages(EmailAccount account, QList<MailHeaderItem> rows, std::optional<QString> path) override {
        counted << QStringLiteral("delete:") + account.id;
        auto task = MailPageSource::deleteMessages(account, rows, path);
        const bool moved = co_await std::move(task);
        co_return moved;
    }
    QCoro::Task<qint64> emptyImapMailbox(EmailAccount account, QString path) override {
        counted << QStringLiteral("empty:") + account.id;
        auto task = MailPageSource::emptyImapMailbox(account, path);
        const qint64 n = co_await std::move(task);
        co_return n;
    }
};

// The number n is also the day in March, so it has to be from 1 to 31, and a higher number is a
// later message. The recipient is part of the Message-ID: 11 for ann@two gives "note 11", dated 11
// March, with the ID dv11.ann@two.
QByteArray dvMessage(int n, const QString& to) {
    return QStringLiteral("From: Sender %1 <s%1@example.org>\r\nTo: %2\r\nSubject: note %1\r\n"
                          "Date: Mon, %1 Mar 2026 10:00:00 +0000\r\nMessage-ID: <dv%1.%2>\r\n\r\nbody %1\r\n")
        .arg(n)
        .arg(to)
        .toUtf8();
}

// A second session: each message's UID and its flags, sorted.
QMap<qint64, QString> dvServerFlags(const MailServer& server, const QString& box) {
    ImapClient c;
    awaitTask(c.connectTo(QStringLiteral("127.0.0.1"), server.imapsPort(), true, milliseconds(15000)), 20000);
    awaitTask(c.login(QString::fromLatin1(MailServer::kUser), QString::fromUtf8(MailServer::kPassword), milliseconds(15000)), 20000);
    QMap<qint64, QString> out;
    // EXAMINE opens the mailbox read-only, so looking at it changes no flags. A mailbox that can't
    // be opened leaves the map empty, just like one without messages.
    const ImapReply sel = awaitTask(c.command("EXAMINE " + ImapClient::quoted(box.toUtf8()), milliseconds(15000)), 20000);
    if (sel.ok()) {
        const ImapReply r = awaitTask(c.command("UID FETCH 1:* (UID FLAGS)", milliseconds(15000)), 60000);
        for (const auto& t : r.untaggedTokens()) {
            // A wanted reply has the shape * 1 FETCH (UID 7 FLAGS (\Seen)), where the fourth token
            // is the list. Other untagged replies are skipped.
            if (t.size() < 4 || !t[3].isList()) continue;
            qint64 uid = -1;
            QStringList flags;
            const auto& items = t[3].items;
            // The list alternates names and values, so the step is two. UID and FLAGS may come in
            // either order.
            for (qsizetype i = 0; i + 1 < items.size(); i += 2) {
                if (items[i].text == "UID") uid = items[i + 1].text.toLongLong();
                else if (items[i].text == "FLAGS")
                    for (const auto& f : items[i + 1].items) flags << QString::fromLatin1(f.text);
            }
            // \Recent depends on which session saw the message first, not on the action under
            // test, so it would make the comparisons unsteady.
            flags.removeAll(QStringLiteral("\\Recent"));
            // The server may list flags in any order; sorting makes one string to compare. By
            // character code "$" comes before capital letters and the backslash after them, as in
            // "$Label1 NonJunk \Flagged".
            flags.sort();
            // A message without flags is kept with an empty string, which is how the tests
            // recognise an unread one.
            if (uid >= 0) out.insert(uid, flags.join(u' '));
        }
    }
    awaitTask(c.logout(milliseconds(5000)), 10000);
    return out;
}

// Another client's change, as the user's other mail program would make it.
void dvOtherClient(const MailServer& server, const QString& box, const QByteArray& command) {
    ImapClient c;
    awaitTask(c.connectTo(QStringLiteral("127.0.0.1"), server.imapsPort(), true, milliseconds(15000)), 20000);
    awaitTask(c.login(QString::fromLatin1(MailServer::kUser), QString::fromUtf8(MailServer::kPassword), milliseconds(15000)), 20000);
    // SELECT and not EXAMINE, because STORE and EXPUNGE need the mailbox open for writing.
    awaitTask(c.command("SELECT " + ImapClient::quoted(box.toUtf8()), milliseconds(15000)), 20000);
    const ImapReply r = awaitTask(c.command(command, milliseconds(15000)), 20000);
    // A refused command marks the test as failed but does not stop it, so the session still logs
    // out.
    EXPECT_TRUE(r.ok()) << command.toStdString();
    awaitTask(c.logout(milliseconds(5000)), 10000);
}

// The moves' view of the same recording screen, so the menu's quick moves run the real ones.
class DvMoveHost : public MailMoveCopyHost {
  public:
    DvMoveHost(ActionsHost& host, MailPageSource& source) : _host(host), _source(source) {}
    MailPageState& pageState() override { return _host.pageState(); }
    void pageChanged() override { _host.pageChanged(); }
    std::optional<EmailAccount> accountFor(const MailHeaderItem& h) const override { return _host.accountFor(h); }
    std::optional<QString> mailboxFor(const MailHeaderItem& h) const override { return _host.mailboxFor(h); }
    std::optional<QString> effectiveId(const MailHeaderItem& h) const override { return h.mid; }
    void loadBoxes(const EmailAccount& account) override { _host.loadBoxes(account); }
    // Counts the request without fetching anything, so the list a test sees after a move is the
    // one the move itself left in the state.
    void refreshCurrentList() override { ++_host.refreshes; }
    MailPageSource& source() override { return _source; }
    QWidget* hostWidget() override { return &_host; }
    int session() const override { return _host.session; }

  private:
    ActionsHost& _host;
    MailPageSource& _source;
};

// Each test gets two fresh servers, one for each account. A test fills and loads them with
// unifiedInbox(), runs an action through engineActions, waits with finish() or on the screen's
// state, and then compares the engine calls, the rows on screen and the mailboxes read back from
// the servers.
class ActionsDovecot : public ActionsFixture {
  protected:
    void SetUp() override {
        ActionsFixture::SetUp();
        for (auto* s : {&one, &two}) {
            *s = std::make_unique<MailServer>();
            // A server that doesn't start ends SetUp here; the test body is then not run, but
            // TearDown still is.
            ASSERT_TRUE((*s)->start()) << (*s)->error().toStdString();
            for (const char* box : {"Trash", "Junk", "Archive"}) ASSERT_TRUE((*s)->createMailbox(QString::fromLatin1(box)));
        }
        // Has to come before the first connection, since both servers are reached over TLS.
        // Dropping pooled connections and caches after it keeps a test from meeting sessions or
        // UIDs of an earlier test's servers.
        MailConnection::setExtraTrustForTests(one->trust() + two->trust());
        emailService().dropAllPooled();
        emailService().clearCachesForTests();
        engineActions = new MailMessageActions(*host, engine, host.get());
    }
    void TearDown() override {
        closeQuestions();
        // Client connections go while both servers still run; the servers are stopped last, after
        // the screen is torn down.
        emailService().dropAllPooled();
        MailConnection::setExtraTrustForTests({});
        ActionsFixture::TearDown();
        one.reset();
        two.reset();
    }
    // Both servers have the same user name and password, so an account differs from the other just
    // in its id, the names made from it and its port. The account is also stored in the
    // repository.
    EmailAccount serverAccount(const QString& id, const MailServer& server) {
        EmailAccount a;
        a.id = id;
        a.displayName = id.toUpper();
        a.emailAddress = id + QStringLiteral("@example.org");
        a.username = QString::fromLatin1(MailServer::kUser);
        a.password = QString::fromUtf8(MailServer::kPassword);
        a.incomingType = QStringLiteral("imap");
        a.incomingHost = QStringLiteral("127.0.0.1");
        a.incomingPort = server.imapsPort();
        a.incomingSsl = true;
        a.outgoingHost = QStringLiteral("127.0.0.1");
        EmailAccountRepository::instance().upsert(a);
        return a;
    }
    // Both accounts' inboxes merged as the unified inbox shows them, with their mailbox lists.
    void unifiedInbox(int onOne, int onTwo) {
        for (int i = 1; i <= onOne; ++i) one->addMessage(dvMessage(i, QStringLiteral("ann@one")));
        // The second account starts at 11 so that subjects and days don't clash: with 3 and 2 the
        // inboxes hold notes 1 to 3 and notes 11 and 12. With 0 and 0 nothing is added and the
        // call loads what the servers already hold.
        for (int i = 1; i <= onTwo; ++i) two->addMessage(dvMessage(10 + i, QStringLiteral("ann@two")));
        a1 = serverAccount(QStringLiteral("a1"), *one);
        a2 = serverAccount(QStringLiteral("a2"), *two);
        EmailAccountRepository::instance().reload();
        QList<QList<MailHeaderItem>> lists;
        for (const EmailAccount& a : {a1, a2}) {
            QList<MailHeaderItem> rows = awaitTask(emailService().fetchInbox(a), 60000);
            for (MailHeaderItem& h : rows) {
                // Each server numbers its messages on its own, so the same UID can occur in both
                // inboxes. In the merged list a row is identified by its account and mailbox
                // together with the UID.
                h.acc = a.id;
                h.box = QStringLiteral("INBOX");
            }
            lists << rows;
            host->state._boxesByAccount.insert(a.id, awaitTask(emailService().listMailboxInfos(a), 60000));
        }
        // The current account is a1 although the view shows both. An action that used it for every
        // row would send a2's UIDs to the wrong server, which the tests would notice.
        host->state._account = a1;
        host->state._view = QStringLiteral("UNIFIED");
        host->state._unifiedKind = QStringLiteral("inbox");
        // The rows are const and shared, so a reference a test keeps is a snapshot. The tests call
        // row() again to see what an action changed. Rows are appended, so this is meant to run
        // once in a test.
        for (const MailHeaderItem& h : mailMergeNewestFirst(lists)) host->state._messages << std::make_shared<const MailHeaderItem>(h);
    }
    MailHeaderRef row(const QString& acc, const QString& subject) const {
        for (const MailHeaderRef& h : host->state._messages)
            if (h->acc == acc && h->s == subject) return h;
        // A missing row fails the test without ending it, so the function still has to return a
        // row.
        ADD_FAILURE() << "no row " << subject.toStdString();
        return ms2aRow(0, acc);
    }
    // Runs the event loop until the task ends, and returns false if the time runs out first. The
    // tests assert on the result because reading the servers means something only after the action
    // has ended.
    bool finish(QCoro::Task<>&& task, int ms = 60000) {
        bool done = false;
        QCoro::connect(std::move(task), host.get(), [&done] { done = true; });
        return QTest::qWaitFor([&] { return done; }, ms);
    }

    std::unique_ptr<MailServer> one, two;
    CountingEngine engine;
    MailMessageActions* engineActions = nullptr;
};

TEST_F(ActionsDovecot, ReadAndFlagsInTheUnifiedInboxGoToEachAccountOnce) {
    unifiedInbox(3, 2);
    const MailHeaderRef x = row(QStringLiteral("a1"), QStringLiteral("note 1"));
    const MailHeaderRef y = row(QStringLiteral("a2"), QStringLiteral("note 12"));
    const MailHeaderRef z = row(QStringLiteral("a1"), QStringLiteral("note 3"));
    // The accounts alternate on purpose: a1, a2, a1 must still give a single call for a1 with both
    // of its UIDs.
    const QList<MailHeaderRef> picked = {x, y, z};
    ASSERT_TRUE(finish(engineActions->_setRead(a1, picked, true)));
    EXPECT_EQ(engine.counted, (QStringList{"seen:a1", "seen:a2"}));
    const auto oneFlags = dvServerFlags(*one, QStringLiteral("INBOX"));
    const auto twoFlags = dvServerFlags(*two, QStringLiteral("INBOX"));
    EXPECT_EQ(oneFlags.value(*x->uid), QStringLiteral("\\Seen"));
    EXPECT_EQ(oneFlags.value(*z->uid), QStringLiteral("\\Seen"));
    EXPECT_EQ(twoFlags.value(*y->uid), QStringLiteral("\\Seen"));
    // Each account got its own UIDs only: the other messages are untouched.
    int unseen = 0;
    for (const QString& f : oneFlags) unseen += f.isEmpty();
    for (const QString& f : twoFlags) unseen += f.isEmpty();
    // Five messages less the three marked ones leaves note 2 and note 11.
    EXPECT_EQ(unseen, 2);

    engine.counted.clear();
    const QList<MailHeaderRef> now = {row(QStringLiteral("a1"), QStringLiteral("note 1")), row(QStringLiteral("a2"), QStringLiteral("note 12"))};
    ASSERT_TRUE(finish(engineActions->_setFlag(a1, now, 5)));
    EXPECT_EQ(engine.counted, (QStringList{"flag:a1", "flag:a2"}));
    // The colour is stored as bits in keywords: 5 is 4 + 1, so bits 2 and 0 are set beside
    // \Flagged. \Seen is left from the first action.
    EXPECT_EQ(dvServerFlags(*one, QStringLiteral("INBOX")).value(*x->uid), QStringLiteral("$MailFlagBit0 $MailFlagBit2 \\Flagged \\Seen"));
    EXPECT_EQ(dvServerFlags(*two, QStringLiteral("INBOX")).value(*y->uid), QStringLiteral("$MailFlagBit0 $MailFlagBit2 \\Flagged \\Seen"));
    EXPECT_EQ(row(QStringLiteral("a2"), QStringLiteral("note 12"))->fl, 5);
}

TEST_F(ActionsDovecot, FlagKeywordsOfAnotherClientAreReadAndOnlyOursReplaced) {
    one->addMessage(dvMessage(1, QStringLiteral("ann@one")));
    a1 = serverAccount(QStringLiteral("a1"), *one);
    EmailAccountRepository::instance().reload();
    // The mailbox holds exactly one message here, so the first key is its UID.
    const auto uid = dvServerFlags(*one, QStringLiteral("INBOX")).firstKey();
    // Done before the inbox is loaded, so the first fetch already sees the keywords. The
    // lower-case bit 1 alone means colour 2.
    dvOtherClient(*one, QStringLiteral("INBOX"),
                  "UID STORE " + QByteArray::number(uid) + " +FLAGS ($mailflagbit1 \\Flagged $Label1 NonJunk)");
    unifiedInbox(0, 0);
    const MailHeaderRef h = row(QStringLiteral("a1"), QStringLiteral("note 1"));
    EXPECT_EQ(h->fl, 2) << "keywords are compared without letter case";
    const auto menu = engineActions->_menuFor(h);
    const auto flagRow = std::find_if(menu.entries.begin(), menu.entries.end(), [](const MailMenuEntry& e) { return e.kind == MailMenuEntry::Kind::flagRow; });
    ASSERT_NE(flagRow, menu.entries.end());
    EXPECT_EQ(flagRow->flagIndex, 2);

    ASSERT_TRUE(finish(engineActions->_setFlag(a1, {h}, 4)));
    // From 2 to 4, bit 1 has to go and bit 2 has to come. $Label1 and NonJunk belong to the other
    // client and stay.
    EXPECT_EQ(dvServerFlags(*one, QStringLiteral("INBOX")).value(uid), QStringLiteral("$Label1 $MailFlagBit2 NonJunk \\Flagged"));
    ASSERT_TRUE(finish(engineActions->_setFlag(a1, {row(QStringLiteral("a1"), QStringLiteral("note 1"))}, -1)));
    // Colour -1 takes away the bits and \Flagged too.
    EXPECT_EQ(dvServerFlags(*one, QStringLiteral("INBOX")).value(uid), QStringLiteral("$Label1 NonJunk"));
    EXPECT_EQ(row(QStringLiteral("a1"), QStringLiteral("note 1"))->fl, -1);
}

TEST_F(ActionsDovecot, DeletingInTheUnifiedInboxMovesEachAccountsMessagesToItsTrash) {
    unifiedInbox(3, 2);
    const QList<MailHeaderRef> picked = {row(QStringLiteral("a1"), QStringLiteral("note 1")), row(QStringLiteral("a2"), QStringLiteral("note 11")),
                                         row(QStringLiteral("a1"), QStringLiteral("note 2"))};
    // _deleteNow() takes no rows; it works on the selection.
    host->state._selected = picked;
    ASSERT_TRUE(finish(engineActions->_deleteNow()));
    EXPECT_EQ(engine.counted, (QStringList{"delete:a1", "delete:a2"}));
    // One message covers both accounts: two from a1 and one from a2.
    EXPECT_EQ(host->snacks, (QStringList{"3 moved to Trash"}));
    EXPECT_EQ(host->state._messages.size(), 2);
    EXPECT_EQ(dvServerFlags(*one, QStringLiteral("INBOX")).size(), 1);
    EXPECT_EQ(dvServerFlags(*one, QStringLiteral("Trash")).size(), 2);
    EXPECT_EQ(dvServerFlags(*two, QStringLiteral("INBOX")).size(), 1);
    EXPECT_EQ(dvServerFlags(*two, QStringLiteral("Trash")).size(), 1);
    // Messages moved in both accounts, so the mailbox list of each is loaded again, once.
    EXPECT_EQ(host->boxLoads, (QStringList{"a1", "a2"}));
}

TEST_F(ActionsDovecot, AMessageDeletedElsewhereWhileItsMenuIsOpen) {
    unifiedInbox(3, 0);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    const MailHeaderRef gone = row(QStringLiteral("a1"), QStringLiteral("note 2"));
    // The user's other program expunges the message while our menu is open; then the user
    // marks it read and deletes it.
    host->state._lastPointerDown = host->mapToGlobal(QPoint(50, 50));
    // The task is held and not waited for: it can't end before something is chosen in the menu,
    // and the test makes that choice further down.
    auto menu = engineActions->_messageMenu(gone);
    QWidget* popup = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((popup = QApplication::activePopupWidget()) != nullptr, 5000);
    dvOtherClient(*one, QStringLiteral("INBOX"), "UID STORE " + QByteArray::number(*gone->uid) + " +FLAGS (\\Deleted)");
    // EXPUNGE removes whatever is marked \Deleted in the mailbox, which is just the one message
    // marked above.
    dvOtherClient(*one, QStringLiteral("INBOX"), "EXPUNGE");
    QTest::mouseClick(popup->findChild<QWidget*>(QStringLiteral("mctx-delete")), Qt::LeftButton);
    // The click leaves no task to wait for, so the end of the deletion is read from the state: a
    // message has appeared and _deleting is off again.
    QTRY_VERIFY_WITH_TIMEOUT(!host->snacks.isEmpty() && !host->state._deleting, 60000);
    // The server has nothing to move; the rest stays where it was.
    EXPECT_EQ(host->snacks, (QStringList{"1 moved to Trash"}));
    const auto inbox = dvServerFlags(*one, QStringLiteral("INBOX"));
    EXPECT_EQ(inbox.size(), 2);
    EXPECT_FALSE(inbox.contains(*gone->uid));
    EXPECT_TRUE(dvServerFlags(*one, QStringLiteral("Trash")).isEmpty());
    EXPECT_EQ(host->state._messages.size(), 2);

    const MailHeaderRef other = host->state._messages.first();
    host->snacks.clear();
    // The old row still carries the expunged UID. A server does not give that UID to another
    // message in the same mailbox, so the action finds nothing to mark and should end without a
    // message.
    ASSERT_TRUE(finish(engineActions->_setRead(a1, {gone}, true)));
    EXPECT_TRUE(host->snacks.isEmpty());
    EXPECT_TRUE(dvServerFlags(*one, QStringLiteral("INBOX")).value(*other->uid).isEmpty()) << "no other message was marked";
}

TEST_F(ActionsDovecot, EmptyingATrashOfTenThousandAsksWithoutACountAndEmptiesAll) {
    unifiedInbox(2, 0);
    for (int i = 0; i < 10000; ++i)
        one->addMessage(QStringLiteral("Subject: old %1\r\nMessage-ID: <old%1@x>\r\n\r\nold\r\n").arg(i).toUtf8(), QStringLiteral("Trash"));
    const QList<MailHeaderItem> loaded = awaitTask(emailService().fetchImapMailbox(a1, QStringLiteral("Trash"), false), 120000);
    // Just 30 of the 10000 are loaded, so the rows on screen say nothing about the real total.
    // That is why the question must not name a number.
    ASSERT_EQ(loaded.size(), 30);
    openImapBox(QStringLiteral("Trash"));
    host->state._messages.clear();
    for (MailHeaderItem h : loaded) {
        h.acc = a1.id;
        h.box = QStringLiteral("Trash");
        host->state._messages << std::make_shared<const MailHeaderItem>(h);
    }
    // Not waited for here, because the action stops at its question until the test answers it.
    auto task = engineActions->_emptyTrash(a1, QStringLiteral("Trash"));
    KeyboardActionsDialog* d = question();
    ASSERT_TRUE(d);
    EXPECT_TRUE(questionText(d).contains(QStringLiteral("Delete every message in the Trash of a1@example.org for good?")))
        << questionText(d).toStdString();
    EXPECT_FALSE(questionText(d).contains(QStringLiteral("30")));
    QTest::keyClick(d, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(host->snacks.size(), 1, 180000);
    // The total can't come from the 30 loaded rows, so it shows that the whole mailbox was
    // emptied.
    EXPECT_EQ(host->snacks.first(), QStringLiteral("10000 messages deleted for good"));
    EXPECT_TRUE(host->state._messages.isEmpty());
    EXPECT_TRUE(dvServerFlags(*one, QStringLiteral("Trash")).isEmpty());
    EXPECT_EQ(dvServerFlags(*one, QStringLiteral("INBOX")).size(), 2);
    // One engine call for the whole mailbox, not one for each loaded part.
    EXPECT_EQ(engine.counted, (QStringList{"empty:a1"}));
}

TEST_F(ActionsDovecot, JunkAndArchiveFromTheMenuMoveOnEachAccountsServer) {
    unifiedInbox(2, 2);
    DvMoveHost moveHost(*host, engine);
    auto* moves = new MailMoveCopy(moveHost);
    moves->setParent(host.get());
    // Junk and archive from the menu are carried out through this function, so it is set before
    // _runAction() is called.
    engineActions->dropToImapMailbox = [moves](MailHeaderRef h, EmailAccount a, QString path) { return moves->_dropToImapMailbox(h, a, path); };
    // This row belongs to a2 while a1 is the current account, so the move must follow the row's
    // own account.
    const MailHeaderRef spam = row(QStringLiteral("a2"), QStringLiteral("note 11"));
    const MailHeaderRef keep = row(QStringLiteral("a1"), QStringLiteral("note 1"));
    const auto menu = engineActions->_menuFor(spam);
    ASSERT_TRUE(shape(menu.entries).contains(QStringLiteral("junk")));
    ASSERT_TRUE(finish(engineActions->_runAction(QStringLiteral("junk"), menu, spam)));
    // The menu is built anew after the first move, from the state that move left.
    ASSERT_TRUE(finish(engineActions->_runAction(QStringLiteral("archive"), engineActions->_menuFor(keep), keep)));
    EXPECT_EQ(host->state._messages.size(), 2);
    EXPECT_EQ(dvServerFlags(*two, QStringLiteral("Junk")).size(), 1);
    EXPECT_EQ(dvServerFlags(*one, QStringLiteral("Archive")).size(), 1);
    EXPECT_TRUE(dvServerFlags(*one, QStringLiteral("Junk")).isEmpty()) << "each message stays with its account";
    // Moved, not copied: the original has left the source.
    EXPECT_FALSE(dvServerFlags(*two, QStringLiteral("INBOX")).contains(*spam->uid));
    // UIDs are compared and not counts: the moved message must be gone from the inbox, whatever
    // else is there.
    EXPECT_FALSE(dvServerFlags(*one, QStringLiteral("INBOX")).contains(*keep->uid));
}

} // namespace
} // namespace zelvora::test
