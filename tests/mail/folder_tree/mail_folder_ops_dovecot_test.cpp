// The folder tree over what Dovecot really lists, and the folder operations over the real engine
// and Dovecot, whose own tool checks afterwards what the server holds.
#include "mail/folder_tree/folder_tree_fixture.h"
#include "mail/folder_tree/folder_ops_fixture.h"

// The mail area's Dovecot fixture, compiled into this program as it stands.
#include "mail/mail_servers.cpp"

#include "services/mail/email_service.h"
#include "services/mail/mail_transport.h"
#include "support/await_task.h"

namespace zelvora::test {
namespace {

// The engine for everything the operations ask, the mailbox list included.
class EngineOpsSource : public FakeMailSource {
  public:
    // An exception from the engine passes through this co_await to FakeOpsHost::loadBoxes, which
    // catches it and keeps the list it had.
    QCoro::Task<MailAccountBoxes> listBoxes(EmailAccount account) override {
        auto task = emailService().listMailboxInfos(account);
        const MailAccountBoxes boxes = co_await std::move(task);
        co_return boxes;
    }
};

QByteArray ms2tMessage(int n) {
    return "From: Sender <s" + QByteArray::number(n) + "@example.org>\r\nTo: Ann <ann@example.org>\r\nSubject: mail " +
           QByteArray::number(n) + "\r\nDate: Mon, " + QByteArray::number(n) +
           " Feb 2026 10:00:00 +0000\r\nMessage-ID: <ops" + QByteArray::number(n) +
           "@example.org>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\nbody\r\n";
}

// One server serves the whole suite, while host, operations and account are new for each test.
// Folders and mail made by one test are therefore still there in the next, and a test should
// compare with a state it read or made itself.
class OpsDovecot : public MailPageFixture {
  protected:
    static void SetUpTestSuite() {
        MailServer::Options options;
        options.inboxPrefixNamespace = true;
        server = new MailServer(options);
        // A failed start is kept as text, because the assertion that reports it belongs in SetUp,
        // where it stops the single test.
        if (!server->start()) failure = server->error();
    }
    static void TearDownTestSuite() {
        // Pooled connections lead to this server, so they are dropped before it is deleted.
        emailService().dropAllPooled();
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        MailPageFixture::SetUp();
        MailConnection::setExtraTrustForTests(server->trust());
        // Starts the test without connections pooled by an earlier one.
        emailService().dropAllPooled();
        // The host refers to `engine` and the operations are built on the host, which fixes this
        // order; TearDown releases them in reverse.
        host = std::make_unique<FakeOpsHost>(engine);
        // Without this, loadBoxes would just log the call and `listed` would find nothing.
        host->realBoxes = true;
        ops = std::make_unique<MailFolderOps>(*host);
        account.id = QStringLiteral("dv1");
        account.displayName = QStringLiteral("Ann");
        account.emailAddress = QStringLiteral("ann@example.org");
        account.username = QString::fromLatin1(MailServer::kUser);
        account.password = QString::fromUtf8(MailServer::kPassword);
        account.incomingType = QStringLiteral("imap");
        account.incomingHost = QStringLiteral("127.0.0.1");
        account.incomingPort = server->imapsPort();
        account.incomingSsl = true;
        account.outgoingHost = QStringLiteral("127.0.0.1");
        host->state._account = account;
        // Fills the host's mailbox list before the test body runs, as a loaded mail page would
        // have it.
        auto load = host->loadBoxes(account);
        awaitTask(std::move(load), 20000);
    }
    void TearDown() override {
        // A test that stopped early can leave a dialog open with an operation waiting on it.
        // Rejecting it comes first, while the operations and the host still exist.
        for (QDialog* d : host->window.findChildren<QDialog*>()) d->reject();
        ops.reset();
        host.reset();
        emailService().dropAllPooled();
        MailPageFixture::TearDown();
    }
    // What the server lists, asked of it by its own tool.
    static QStringList serverBoxes() {
        QByteArray out;
        EXPECT_TRUE(server->doveadm({QStringLiteral("mailbox"), QStringLiteral("list"), QStringLiteral("-u"), QString::fromLatin1(MailServer::kUser)}, &out));
        QStringList boxes = QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
        for (QString& b : boxes) b = b.trimmed();
        boxes.sort();
        return boxes;
    }
    // The search prints one line per matching message, so the count of non-empty lines is the
    // count of unread ones; no output gives 0.
    static int serverUnseen(const QString& box) {
        QByteArray out;
        EXPECT_TRUE(server->doveadm({QStringLiteral("search"), QStringLiteral("-u"), QString::fromLatin1(MailServer::kUser),
                                     QStringLiteral("mailbox"), box, QStringLiteral("UNSEEN")}, &out));
        return int(QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts).size());
    }
    // Call it after starting the operation: the coroutine runs until it waits for the dialog, and
    // Return then lets it go on. The text is set unaltered, so trimming and checking are left to
    // the code under test.
    void answerName(const QString& text) {
        auto* d = ms2tOpenDialog<FolderNameDialog>(&host->window);
        ASSERT_NE(d, nullptr);
        d->field()->setText(text);
        QTest::keyClick(d->field(), Qt::Key_Return);
    }
    void choose(const char* option) {
        auto* d = ms2tOpenDialog<QDialog>(&host->window, QStringLiteral("mctx-folder-choice"));
        ASSERT_NE(d, nullptr);
        // The option is part of the button's object name: "rename" clicks "mctx-rename".
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("mctx-") + QString::fromLatin1(option)), Qt::LeftButton);
    }
    // Keeps the event loop running for up to 30 seconds, which the network replies and dialogs
    // need, and returns false on timeout. A task that ended with an exception counts as ready too.
    static bool finished(const QCoro::Task<>& t) { return QTest::qWaitFor([&] { return t.isReady(); }, 30000); }
    // Looks in the list the host has cached, not on the server, so it shows whether an operation
    // reloaded the list. An account with no entry gives nullopt.
    std::optional<MailboxInfo> listed(const QString& path) const {
        for (const MailboxInfo& b : host->state._boxesByAccount.value(account.id).boxes)
            if (b.path == path) return b;
        return std::nullopt;
    }
    // Bars from earlier steps may still be among the children, hence the last one; an empty string
    // means that none was found.
    QString lastSnack() const {
        const QStringList all = ms2tSnacks(&host->window);
        return all.isEmpty() ? QString() : all.last();
    }

    static inline MailServer* server = nullptr;
    static inline QString failure;
    EngineOpsSource engine;
    std::unique_ptr<FakeOpsHost> host;
    std::unique_ptr<MailFolderOps> ops;
    EmailAccount account;
};

TEST_F(OpsDovecot, MakeRenameAndDeleteServerFolders) {
    // These two are made behind the client's back, so the host knows them only after the reload
    // below.
    ASSERT_TRUE(server->createMailbox(QStringLiteral("INBOX.Sent")));
    ASSERT_TRUE(server->createMailbox(QStringLiteral("INBOX.Old")));
    auto reload = host->loadBoxes(account);
    awaitTask(std::move(reload), 20000);

    // Every folder of this server lives below "INBOX.": a typed name goes there too.
    auto make = ops->_addImapMailbox(account);
    // The spaces around the name must go and the prefix must come: " Work " has to end up as
    // "INBOX.Work".
    answerName(QStringLiteral(" Work "));
    ASSERT_TRUE(finished(make));
    EXPECT_TRUE(serverBoxes().contains(QStringLiteral("INBOX.Work"))) << serverBoxes().join(u' ').toStdString();
    ASSERT_TRUE(listed(QStringLiteral("INBOX.Work"))) << "the tree's list follows";

    // Making it again is no error.
    auto again = ops->_addImapMailbox(account);
    answerName(QStringLiteral("Work"));
    ASSERT_TRUE(finished(again));
    EXPECT_TRUE(lastSnack().isEmpty()) << lastSnack().toStdString();

    // The folder about to be renamed is the open one, so the page's path has to follow it from
    // "INBOX.Work" to "INBOX.Jobs"; otherwise the view would point at a folder that is gone.
    host->state._view = QStringLiteral("IMAP_FOLDER");
    host->state._imapPath = QStringLiteral("INBOX.Work");
    auto rename = ops->_showImapMailboxMenu(account, *listed(QStringLiteral("INBOX.Work")));
    // Renaming takes two dialogs in turn, first the choice and then the name, and the task stays
    // pending until both are answered.
    choose("rename");
    answerName(QStringLiteral("  Jobs "));
    ASSERT_TRUE(finished(rename));
    QStringList boxes = serverBoxes();
    EXPECT_TRUE(boxes.contains(QStringLiteral("INBOX.Jobs")));
    EXPECT_FALSE(boxes.contains(QStringLiteral("INBOX.Work")));
    EXPECT_EQ(host->state._imapPath, QStringLiteral("INBOX.Jobs"));
    EXPECT_TRUE(listed(QStringLiteral("INBOX.Jobs")));

    auto del = ops->_showImapMailboxMenu(account, *listed(QStringLiteral("INBOX.Old")));
    choose("delete");
    // Deleting asks once more after the choice. Return on the confirmation accepts it, which the
    // server's list proves below.
    auto* ask = ms2tOpenDialog<KeyboardActionsDialog>(&host->window, QStringLiteral("mctx-delete-confirm"));
    ASSERT_NE(ask, nullptr);
    QTest::keyClick(ask, Qt::Key_Return);
    ASSERT_TRUE(finished(del));
    boxes = serverBoxes();
    EXPECT_FALSE(boxes.contains(QStringLiteral("INBOX.Old")));
    EXPECT_TRUE(boxes.contains(QStringLiteral("INBOX.Jobs"))) << "only the chosen folder goes";
    // The open folder is not the deleted one, so the page must stay where it is.
    EXPECT_EQ(host->state._imapPath, QStringLiteral("INBOX.Jobs"));
}

TEST_F(OpsDovecot, HostileNamesGetTheEnginesErrorAndTheServerKeepsItsFolders) {
    const QStringList before = serverBoxes();
    // IMAP ends a command with CR LF, so the first name, sent as it is, would read as a second
    // command that deletes the inbox. The second name has a bare LF, which must be refused as
    // well.
    const QString names[] = {QStringLiteral("Evil\r\nA1 DELETE INBOX"), QStringLiteral("Line\nbreak")};
    for (const QString& name : names) {
        auto make = ops->_addImapMailbox(account);
        answerName(name);
        ASSERT_TRUE(finished(make));
        EXPECT_EQ(lastSnack(), QStringLiteral("The server folder operation failed: invalid mailbox name"));
        // Compared with the list read at the start, since other tests of the suite may have left
        // folders behind.
        EXPECT_EQ(serverBoxes(), before);
    }
}

TEST_F(OpsDovecot, MarkingTheInboxRead) {
    for (int i = 1; i <= 3; ++i) server->addMessage(ms2tMessage(i));
    ASSERT_TRUE(server->createMailbox(QStringLiteral("INBOX.Empty")));
    // Checks the starting point, so that the later 0 is known to come from the operation. No other
    // test of this suite adds mail.
    ASSERT_EQ(serverUnseen(QStringLiteral("INBOX")), 3);
    MailHeaderItem row = ms1Header(1, QStringLiteral("mail 1"), QStringLiteral("Sender"));
    // Account and box tie the row to the inbox of this account, so that the operation can find it
    // among the listed messages.
    row.acc = account.id;
    row.box = QStringLiteral("INBOX");
    host->state._messages = {std::make_shared<const MailHeaderItem>(row)};

    // Here nullopt names the inbox, the same convention as FakeOpsHost::mailboxFor.
    auto read = ops->_markBoxRead(account, std::nullopt);
    ASSERT_TRUE(finished(read));
    EXPECT_EQ(serverUnseen(QStringLiteral("INBOX")), 0);
    EXPECT_EQ(lastSnack(), QStringLiteral("3 messages marked as read"));
    // The listed headers are const, so the row changes by being replaced; the first element is
    // therefore read again from the list.
    EXPECT_TRUE(host->state._messages.first()->r);

    // A box without mail is a success with a count of 0, not an error.
    auto empty = ops->_markBoxRead(account, QStringLiteral("INBOX.Empty"));
    ASSERT_TRUE(finished(empty));
    EXPECT_EQ(lastSnack(), QStringLiteral("0 messages marked as read"));

    // This box was never created. The operation has to finish normally and show the engine's error
    // in a snack bar, not let it escape through the task.
    auto gone = ops->_markBoxRead(account, QStringLiteral("INBOX.Gone"));
    ASSERT_TRUE(finished(gone));
    EXPECT_TRUE(lastSnack().contains(QStringLiteral("mailbox not found: INBOX.Gone"))) << lastSnack().toStdString();
}

// The tree of an IMAP and a POP3 account on one Dovecot: role boxes found by their special-use
// attribute and by their names, folders whose parents were never made, a device folder.
class TreeDovecot : public Ms2tTreeFixture {
  protected:
    static void SetUpTestSuite() {
        MailServer::Options options;
        // Sent and Trash get their role from the attribute alone, since "Outgoing" and "Bin" do
        // not tell it. Drafts, Junk and Archive are given no attribute here and cover the lookup
        // by name.
        options.namespaceLines = QStringLiteral("mailbox \"Outgoing\" {\n  special_use = \\Sent\n}\n"
                                                "mailbox \"Bin\" {\n  special_use = \\Trash\n}");
        server = new MailServer(options);
        if (!server->start()) {
            failure = server->error();
            return;
        }
        // Only the deepest "Projects" folder is made, which leaves "Projects" and "Projects/2026"
        // as path parts that are no mailboxes. "Work" and "work" differ in case alone and must
        // stay two folders.
        for (const char* box : {"Outgoing", "Bin", "Drafts", "Junk", "Archive", "Projects/2026/Q1", "Work", "work"})
            if (!server->createMailbox(QString::fromLatin1(box))) failure = QStringLiteral("cannot create ") + QLatin1String(box);
        for (int i = 1; i <= 2; ++i) server->addMessage(ms2tMessage(i));
    }
    static void TearDownTestSuite() {
        emailService().dropAllPooled();
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        Ms2tTreeFixture::SetUp();
        MailConnection::setExtraTrustForTests(server->trust());
        emailService().dropAllPooled();
    }
    void TearDown() override {
        emailService().dropAllPooled();
        Ms2tTreeFixture::TearDown();
    }
    // Registers an account for the shared server user; IMAP and POP3 differ just in type and port.
    // The changed account is written back with upsert and the repository unloaded, and makeTree
    // reloads it before building the tree.
    EmailAccount serverAccount(const QString& id, const QString& type) {
        EmailAccount a = addAccount(id, QStringLiteral("ann@example.org"), type);
        a.username = QString::fromLatin1(MailServer::kUser);
        a.password = QString::fromUtf8(MailServer::kPassword);
        a.incomingPort = type == u"imap" ? server->imapsPort() : server->pop3sPort();
        a.incomingSsl = true;
        EmailAccountRepository::instance().reload();
        EmailAccountRepository::instance().upsert(a);
        EmailAccountRepository::instance().unload();
        return a;
    }
    static inline MailServer* server = nullptr;
    static inline QString failure;
};

TEST_F(TreeDovecot, TheTreeOfWhatTheServerLists) {
    const EmailAccount imap = serverAccount(QStringLiteral("dv1"), QStringLiteral("imap"));
    const EmailAccount pop = serverAccount(QStringLiteral("dv2"), QStringLiteral("pop3"));
    const MailFolder kept = MailFolderRepository::instance().createFolder(pop.id, QStringLiteral("Receipts"));
    // Both lists must be in the state before makeTree builds the rows from it. The POP3 account is
    // listed as well, so the missing server folders at the end are tested against the engine's
    // real answer.
    for (const EmailAccount& a : {imap, pop}) {
        auto listing = emailService().listMailboxInfos(a);
        state._boxesByAccount[a.id] = awaitTask(std::move(listing), 30000);
    }
    state._account = imap;
    makeTree();

    // The inbox count of 2 comes from the two messages added in SetUpTestSuite; the other role
    // boxes hold no mail.
    const struct {
        const char* key;
        const char* label;
        int count;
    } roles[] = {
        {"mbox-inbox-dv1", "Inbox", 2}, {"mbox-drafts-dv1", "Drafts", 0}, {"mbox-sent-dv1", "Sent", 0},
        {"mbox-junk-dv1", "Junk", 0},   {"mbox-trash-dv1", "Trash", 0},   {"mbox-archive-dv1", "Archive", 0},
    };
    for (const auto& r : roles) {
        SCOPED_TRACE(r.key);
        const MailTreeRow* row = tree->row(QString::fromLatin1(r.key));
        ASSERT_TRUE(row);
        // Compares the start of the label, so text after the name does not fail the check.
        EXPECT_TRUE(row->label.startsWith(QString::fromLatin1(r.label))) << row->label.toStdString();
        EXPECT_EQ(row->count, r.count);
    }
    // A role row opens the server's own box: found by attribute under another name, or by name.
    for (const auto& [key, path] : {std::pair{"mbox-sent-dv1", "Outgoing"}, {"mbox-trash-dv1", "Bin"}, {"mbox-junk-dv1", "Junk"}}) {
        // Building the tree and earlier clicks write into the same list, so it is emptied before
        // each click.
        calls.clear();
        click(QString::fromLatin1(key));
        EXPECT_EQ(calls.filter(QStringLiteral("selectBox:")), QStringList{QStringLiteral("selectBox:") + QLatin1String(path)}) << key;
    }

    // The role boxes are no other folders; the missing parents stand dimmed above their child.
    const QString p = QStringLiteral("mbox-folder-dv1-");
    // Seven more names exist on the server, but the role boxes among them are left out: neither
    // "Outgoing" nor "Bin" may appear. The comparison also fixes the order, parent before child
    // and "work" before "Work".
    EXPECT_EQ(keys().filter(p), (QStringList{p + "Projects", p + "Projects/2026", p + "Projects/2026/Q1", p + "work", p + "Work"}))
        << keys().join(u' ').toStdString();
    EXPECT_TRUE(at(p + "Projects").dim);
    EXPECT_TRUE(at(p + "Projects/2026").dim);
    EXPECT_FALSE(at(p + "Projects/2026/Q1").dim);
    // Two parents stand above it, and each adds one level.
    EXPECT_EQ(at(p + "Projects/2026/Q1").depth, 2);
    EXPECT_FALSE(at(p + "Projects").onMenu) << "a parent that is no mailbox has no menu";

    // The POP3 account: its inbox, the fixed rows and its device folder, nothing of the server's tree.
    ASSERT_TRUE(tree->row(QStringLiteral("mbox-inbox-dv2")));
    // The device folder's key is built from its own id, not from the account's.
    ASSERT_TRUE(tree->row(QStringLiteral("mbox-local-") + kept.id));
    EXPECT_TRUE(keys().filter(QStringLiteral("mbox-folder-dv2-")).isEmpty());
}

} // namespace
} // namespace zelvora::test
