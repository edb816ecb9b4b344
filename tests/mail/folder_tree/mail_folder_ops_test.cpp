/*
 * Checks the folder operations on mail accounts, server mailboxes and device folders by starting
 * them as QCoro tasks and answering their dialogs. A task stays pending while its question is
 * open, so a test starts it, answers through the fixture's helpers and then waits for it to
 * finish. The host and the mail source write down the calls they get, and the tests compare these
 * lists, including their order. Effects on the view are read from the host's state, and device
 * folders from the shared folder repository. An IMAP account takes the server path and a POP3
 * account the device path.
 */
#include "mail/folder_tree/folder_ops_fixture.h"

#include "support/await_task.h"

#include <QDialog>
#include <QKeyEvent>
#include <QLabel>

namespace zelvora::test {
namespace {

// The helpers answer whichever dialog the running operation has open. An ASSERT in a helper leaves
// just the helper, so after a missing dialog the test goes on, and its wait for the task is what
// stops it.
class Ops : public MailPageFixture {
  protected:
    void SetUp() override {
        MailPageFixture::SetUp();
        host = std::make_unique<FakeOpsHost>(ops_source);
        ops = std::make_unique<MailFolderOps>(*host);
        imap = addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
        pop = addAccount(QStringLiteral("p1"), QStringLiteral("cy@example.org"), QStringLiteral("pop3"));
        EmailAccountRepository::instance().reload();
        // The IMAP account is the current one by default; tests that need another, or none, change
        // the state themselves.
        host->state._account = imap;
    }
    void TearDown() override {
        // Dialogs left open by a test that stopped early are rejected while the operations can
        // still take the answer. Then the objects go in reverse order of their making.
        for (QDialog* d : host->window.findChildren<QDialog*>()) d->reject();
        ops.reset();
        host.reset();
        MailPageFixture::TearDown();
    }
    static bool finished(const QCoro::Task<>& t) {
        // Waiting runs the event loop, which the dialogs need in order to deliver their answers.
        // It gives false after 10 seconds, so callers assert on it instead of hanging.
        return QTest::qWaitFor([&] { return t.isReady(); }, 10000);
    }
    // Types into the open folder name dialog and presses Enter or clicks OK.
    void answerName(const QString& text, bool enter = false) {
        auto* d = ms2tOpenDialog<FolderNameDialog>(&host->window);
        ASSERT_NE(d, nullptr);
        // The text goes in as given, with its blanks, so that trimming is left to the operation
        // under test.
        d->field()->setText(text);
        if (enter) QTest::keyClick(d->field(), Qt::Key_Return);
        else QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("mail-folder-name-ok")), Qt::LeftButton);
    }
    void cancelName() {
        auto* d = ms2tOpenDialog<FolderNameDialog>(&host->window);
        ASSERT_NE(d, nullptr);
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("mail-folder-name-cancel")), Qt::LeftButton);
    }
    void choose(const char* option) {
        auto* d = ms2tOpenDialog<QDialog>(&host->window, QStringLiteral("mctx-folder-choice"));
        ASSERT_NE(d, nullptr);
        // The option is the end of the button's object name: "rename" clicks mctx-rename.
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("mctx-") + QString::fromLatin1(option)), Qt::LeftButton);
    }
    void dismissChoice() {
        auto* d = ms2tOpenDialog<QDialog>(&host->window, QStringLiteral("mctx-folder-choice"));
        ASSERT_NE(d, nullptr);
        d->reject();
    }
    void confirm(bool yes) {
        auto* d = ms2tOpenDialog<KeyboardActionsDialog>(&host->window, QStringLiteral("mctx-delete-confirm"));
        ASSERT_NE(d, nullptr);
        // The confirmation is answered by keyboard alone: Enter on the keypad accepts, Escape
        // declines.
        QTest::keyClick(d, yes ? Qt::Key_Enter : Qt::Key_Escape);
    }
    QString lastSnack() const {
        const QStringList all = ms2tSnacks(&host->window);
        // With no message shown this gives an empty string, so a comparison fails plainly where
        // last() on an empty list would not be allowed.
        return all.isEmpty() ? QString() : all.last();
    }

    // Declared before the host and the operations because the host is built on it. Members are
    // destroyed in reverse order, so the source outlives both.
    OpsMailSource ops_source;
    std::unique_ptr<FakeOpsHost> host;
    std::unique_ptr<MailFolderOps> ops;
    EmailAccount imap, pop;
};

// The menu depends on the account kind and on the loaded mailbox list. The trash and junk entries
// need a mailbox of that role in the list, while an IMAP account without a list still offers to
// mark everything read. A POP3 account gets none of the three, even with an inbox loaded.
TEST_F(Ops, AccountMenuEntriesByKindAndLoadedList) {
    const QString e = QStringLiteral("-");
    struct Case {
        const char* name;
        bool popAccount;
        std::optional<MailAccountBoxes> boxes;
        QStringList values;
    } cases[] = {
        {"pop3", true, MailAccountBoxes{{ms2tBox(QStringLiteral("INBOX"), MailboxRole::inbox)}, 0},
         {"newbox", e, e, "sync", "edit", e, "info"}},
        {"imap without a list", false, std::nullopt, {"newbox", e, "readall", e, "sync", "edit", e, "info"}},
        {"imap with trash and junk", false, MailAccountBoxes{ms2tRoleBoxes(), 0},
         {"newbox", e, "trash", "junk", "readall", e, "sync", "edit", e, "info"}},
        {"imap without junk", false,
         MailAccountBoxes{{ms2tBox(QStringLiteral("INBOX"), MailboxRole::inbox), ms2tBox(QStringLiteral("Trash"), MailboxRole::trash)}, 0},
         {"newbox", e, "trash", "readall", e, "sync", "edit", e, "info"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EmailAccount& a = c.popAccount ? pop : imap;
        // Three cases share the IMAP account, so the list of the case before must go, or the case
        // without a list would see it.
        host->state._boxesByAccount.clear();
        if (c.boxes) host->state._boxesByAccount.insert(a.id, *c.boxes);
        const QList<MailMenuEntry> entries = ops->_accountMenuEntries(a);
        EXPECT_EQ(ms2tValues(entries), c.values);
        // The danger mark belongs to the two emptying entries and to no other.
        for (const MailMenuEntry& entry : entries)
            EXPECT_EQ(entry.danger, entry.value == u"trash" || entry.value == u"junk") << entry.value.toStdString();
    }
    const QList<MailMenuEntry> entries = ops->_accountMenuEntries(imap);
    // Counted from the end, because the entries before vary with the mailbox list: the menu closes
    // with sync, edit, separator, info, which puts sync at size - 4 and edit at size - 3.
    EXPECT_EQ(entries[entries.size() - 4].label, QStringLiteral("Sync ann@example.org"));
    EXPECT_EQ(entries[entries.size() - 3].label, QStringLiteral("Edit ann@example.org"));
}

// The host's preset menu answer stands in for the user's click, so no menu has to be opened. What
// is checked is where each choice leads: to the host, to the mail source or to the folder
// repository.
TEST_F(Ops, AccountMenuChoicesDoTheirWork) {
    host->state._boxesByAccount.insert(imap.id, MailAccountBoxes{ms2tRoleBoxes(), 0});
    struct Case {
        const char* choice;
        QStringList hostCalls;
        QStringList sourceCalls;
    } cases[] = {
        {"trash", {"empty:a1|Trash|trash"}, {}},
        {"junk", {"empty:a1|Junk|junk"}, {}},
        {"readall", {"loadBoxes:a1"}, {"markRead:a1|INBOX"}},
        {"sync", {"loadBoxes:a1", "refresh"}, {}},
        {"edit", {"accounts"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        host->calls.clear();
        ops_source.calls.clear();
        host->menuAnswer = QString::fromLatin1(c.choice);
        auto t = ops->_accountMenu(imap);
        ASSERT_TRUE(finished(t));
        EXPECT_EQ(host->calls, c.hostCalls);
        EXPECT_EQ(ops_source.calls, c.sourceCalls);
    }
    // The sync of another account than the current one refreshes nothing, unless a unified view is open.
    const EmailAccount other = addAccount(QStringLiteral("a2"), QStringLiteral("bob@example.org"));
    EmailAccountRepository::instance().reload();
    host->calls.clear();
    host->menuAnswer = QStringLiteral("sync");
    auto a = ops->_accountMenu(other);
    ASSERT_TRUE(finished(a));
    EXPECT_EQ(host->calls, QStringList{QStringLiteral("loadBoxes:a2")});
    host->state._unifiedKind = QStringLiteral("inbox");
    host->calls.clear();
    auto b = ops->_accountMenu(other);
    ASSERT_TRUE(finished(b));
    EXPECT_EQ(host->calls, (QStringList{QStringLiteral("loadBoxes:a2"), QStringLiteral("refresh")}));

    // A dismissed menu changes nothing; a new folder of a POP3 account is a device folder.
    host->calls.clear();
    // An empty optional means that the menu was closed without a choice.
    host->menuAnswer.reset();
    auto d = ops->_accountMenu(imap);
    ASSERT_TRUE(finished(d));
    EXPECT_TRUE(host->calls.isEmpty());
    host->menuAnswer = QStringLiteral("newbox");
    auto n = ops->_accountMenu(pop);
    // The blanks around the name are dropped before it is stored: "  Receipts " becomes
    // "Receipts".
    answerName(QStringLiteral("  Receipts "));
    ASSERT_TRUE(finished(n));
    const QList<MailFolder> folders = MailFolderRepository::instance().foldersForAccount(pop.id);
    ASSERT_EQ(folders.size(), 1);
    EXPECT_EQ(folders.first().name, QStringLiteral("Receipts"));
    // Looks for create calls alone, because the source's list has not been cleared since the loop
    // above.
    EXPECT_TRUE(ops_source.calls.filter(QStringLiteral("create")).isEmpty());
}

// The role picks the entries: trash and junk each have their own emptying choice, and sent has
// none.
TEST_F(Ops, RoleMailboxMenu) {
    const QString e = QStringLiteral("-");
    EXPECT_EQ(ms2tValues(ops->_mailboxMenuEntries(imap, MailboxRole::trash)), (QStringList{"readall", "empty", e, "sync"}));
    EXPECT_EQ(ms2tValues(ops->_mailboxMenuEntries(imap, MailboxRole::junk)), (QStringList{"readall", "emptyjunk", e, "sync"}));
    EXPECT_EQ(ms2tValues(ops->_mailboxMenuEntries(imap, MailboxRole::sent)), (QStringList{"readall", e, "sync"}));

    // A POP3 account has no menu at all.
    auto p = ops->_mailboxMenu(pop, QStringLiteral("Sent"), MailboxRole::sent);
    ASSERT_TRUE(finished(p));
    EXPECT_TRUE(host->menus.isEmpty());

    struct Case {
        const char* choice;
        MailboxRole role;
        QStringList hostCalls;
    } cases[] = {
        {"empty", MailboxRole::trash, {"empty:a1|Trash|trash"}},
        {"emptyjunk", MailboxRole::junk, {"empty:a1|Trash|junk"}},
        // Unlike the account menu's, this sync always refreshes the open list.
        {"sync", MailboxRole::sent, {"loadBoxes:a1", "refresh"}},
        {"readall", MailboxRole::trash, {"loadBoxes:a1"}},
    };
    // With no current account the sync must still refresh, which shows that it does not compare
    // accounts.
    host->state._account.reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        host->calls.clear();
        host->menuAnswer = QString::fromLatin1(c.choice);
        auto t = ops->_mailboxMenu(imap, QStringLiteral("Trash"), c.role);
        ASSERT_TRUE(finished(t));
        EXPECT_EQ(host->calls, c.hostCalls);
    }
    // The source's list is not cleared between the cases, so a single entry proves that just the
    // mark-read choice reached the source.
    EXPECT_EQ(ops_source.calls, QStringList{QStringLiteral("markRead:a1|Trash")});
}

// Rows are shared, constant objects, so marking one read means putting a changed copy in its
// place. The pointer comparisons below tell a replaced row from one left alone, which comparing
// the contents would not.
TEST_F(Ops, MarkingReadCopiesOnlyThatMailboxsRows) {
    const auto row = [](qint64 uid, const char* acc, std::optional<QString> box, bool read = false) {
        MailHeaderItem h = ms1Header(uid, QStringLiteral("s"), QStringLiteral("A"), {}, read);
        if (acc) h.acc = QString::fromLatin1(acc);
        // A row without a box is a case of its own: its mailbox has to be worked out from the open
        // view.
        h.box = box;
        return std::make_shared<const MailHeaderItem>(h);
    };
    // Unified rows of two accounts; a row of a vanished account counts as the current one's.
    const MailHeaderRef mine = row(1, "a1", QStringLiteral("INBOX"));
    const MailHeaderRef mineLower = row(2, "a1", QStringLiteral("inbox"));
    const MailHeaderRef orphan = row(3, "gone", QStringLiteral("INBOX"));
    const MailHeaderRef otherBox = row(4, "a1", QStringLiteral("Work"));
    const MailHeaderRef otherAccount = row(5, "p1", std::nullopt);
    const MailHeaderRef alreadyRead = row(6, "a1", QStringLiteral("INBOX"), true);
    host->state._messages = {mine, mineLower, orphan, otherBox, otherAccount, alreadyRead};
    // The source reports more messages than the three rows that change, so the message text shows
    // which of the two counts is used.
    ops_source.marked = 9;
    // No path means the inbox, as the recorded call with INBOX shows.
    auto t = ops->_markBoxRead(imap, std::nullopt);
    ASSERT_TRUE(finished(t));
    EXPECT_EQ(ops_source.calls, QStringList{QStringLiteral("markRead:a1|INBOX")});
    const QList<MailHeaderRef>& after = host->state._messages;
    // Row 1 matches directly, row 2 differs in letter case, and row 3 belongs to the unknown
    // account "gone" and so falls to the current one, a1.
    EXPECT_TRUE(after[0]->r && after[1]->r && after[2]->r);
    EXPECT_NE(after[0], mine) << "a changed row is a new object";
    EXPECT_EQ(after[0]->s, mine->s);
    // Another mailbox, another account and a row already read keep their very objects.
    EXPECT_EQ(after[3], otherBox);
    EXPECT_EQ(after[4], otherAccount);
    EXPECT_EQ(after[5], alreadyRead);
    EXPECT_EQ(lastSnack(), QStringLiteral("9 messages marked as read")) << "the mailbox's whole count";
    // The 3 is the number of rows changed, out of six in the list. The rows are replaced before
    // the mailbox list is loaded again.
    EXPECT_EQ(host->calls, (QStringList{QStringLiteral("replace:3"), QStringLiteral("loadBoxes:a1")}));

    // A server folder view: rows without a box lie in the open path.
    host->calls.clear();
    host->state._view = QStringLiteral("IMAP_FOLDER");
    host->state._imapPath = QStringLiteral("Work");
    // The first row has no box and takes "Work" from the open path. The second says "work" and
    // matches despite the letter case.
    host->state._messages = {row(7, "a1", std::nullopt), row(8, "a1", QStringLiteral("work"))};
    auto w = ops->_markBoxRead(imap, QStringLiteral("Work"));
    ASSERT_TRUE(finished(w));
    EXPECT_TRUE(host->state._messages[0]->r);
    EXPECT_TRUE(host->state._messages[1]->r) << "mailboxes compare without letter case";

    // A failure shows its text alone and leaves the list.
    host->calls.clear();
    // The text appears as it came, without the "server folder operation failed" lead that renaming
    // and creating put before theirs.
    ops_source.error = QStringLiteral("Exception: mailbox not found: Work");
    host->state._messages = {row(9, "a1", QStringLiteral("Work"))};
    const MailHeaderRef before = host->state._messages.first();
    auto f = ops->_markBoxRead(imap, QStringLiteral("Work"));
    ASSERT_TRUE(finished(f));
    // Compares pointers: the row was not even copied.
    EXPECT_EQ(host->state._messages.first(), before);
    EXPECT_EQ(lastSnack(), QStringLiteral("Exception: mailbox not found: Work"));
    EXPECT_TRUE(host->calls.isEmpty()) << "no reload after a failure";
}

// Only the last part of the path is replaced, and blanks around the answer are dropped.
// "INBOX.Work" with the delimiter "." and the answer "  Jobs  " keeps "INBOX." and gives
// "INBOX.Jobs".
TEST_F(Ops, RenamedPathKeepsTheParent) {
    struct Case {
        const char* path;
        const char* delimiter;
        const char* answer;
        const char* renamed;
    } cases[] = {
        {"INBOX.Work", ".", "  Jobs  ", "INBOX.Jobs"},
        {"Work", "/", "Jobs", "Jobs"},
        {"Projects/2024/Q1", "/", "Q2", "Projects/2024/Q2"},
        {"Work", "", " Jobs", "Jobs"},
        {"a/b", "", "c", "a/c"},
    };
    for (const Case& c : cases) {
        const MailboxInfo box = ms2tBox(QString::fromLatin1(c.path), MailboxRole::other, true, QString::fromLatin1(c.delimiter));
        EXPECT_EQ(MailFolderOps::_renamedPath(box, QString::fromLatin1(c.answer)), QString::fromLatin1(c.renamed)) << c.path;
    }
}

// One task goes through two dialogs in turn, the choice and then the name, so the test has to
// answer them in that order before it waits for the end.
TEST_F(Ops, RenamingAServerFolderThroughTheDialogs) {
    const MailboxInfo work = ms2tBox(QStringLiteral("INBOX.Work"), MailboxRole::other, true, QStringLiteral("."));
    host->state._view = QStringLiteral("IMAP_FOLDER");
    host->state._imapPath = QStringLiteral("INBOX.Work");
    auto t = ops->_showImapMailboxMenu(imap, work);
    auto* choice = ms2tOpenDialog<QDialog>(&host->window, QStringLiteral("mctx-folder-choice"));
    ASSERT_NE(choice, nullptr);
    // The title is the last part of the path, split at the mailbox's own delimiter: "INBOX.Work"
    // shows as "Work".
    EXPECT_EQ(choice->windowTitle(), QStringLiteral("Work"));
    choose("rename");
    auto* name = ms2tOpenDialog<FolderNameDialog>(&host->window);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->field()->text(), QStringLiteral("Work")) << "prefilled with the short name";
    EXPECT_TRUE(name->field()->hasFocus() || name->focusWidget() == name->field());
    // This answer goes in by the Enter key, the later one by the OK button, so both ways are
    // covered. The source must get the full new path, with the parent put back and the blanks
    // gone.
    answerName(QStringLiteral(" Jobs "), true);
    ASSERT_TRUE(finished(t));
    EXPECT_EQ(ops_source.calls, QStringList{QStringLiteral("rename:a1|INBOX.Work|INBOX.Jobs")});
    // The renamed mailbox is the one in view, so the state's path has to follow, or it would name
    // a mailbox that is gone.
    EXPECT_EQ(host->state._imapPath, QStringLiteral("INBOX.Jobs")) << "the open folder stays open";
    EXPECT_EQ(host->calls, (QStringList{QStringLiteral("changed"), QStringLiteral("loadBoxes:a1")})) << "nothing is fetched";

    // Another folder's rename leaves the open view; a failure shows the message and reloads nothing.
    host->calls.clear();
    ops_source.calls.clear();
    // The source fails from here on, so the rename below is tried and refused.
    ops_source.error = QStringLiteral("RENAME failed: NO [ALREADYEXISTS]");
    auto f = ops->_showImapMailboxMenu(imap, ms2tBox(QStringLiteral("Other")));
    choose("rename");
    answerName(QStringLiteral("Jobs"));
    ASSERT_TRUE(finished(f));
    EXPECT_EQ(lastSnack(), QStringLiteral("The server folder operation failed: RENAME failed: NO [ALREADYEXISTS]"));
    EXPECT_TRUE(host->calls.isEmpty());
    EXPECT_EQ(host->state._imapPath, QStringLiteral("INBOX.Jobs"));
}

// Each case starts an operation and ends it without a usable answer: blank, cancelled, dismissed
// or declined. Neither the source nor the host may hear of it, and the device folders must stay as
// they were.
TEST_F(Ops, NothingChangesOnABlankOrCancelledAnswer) {
    // One folder exists beforehand, so that an unwanted create, rename or delete would show in the
    // count or in the name.
    const MailFolder folder = MailFolderRepository::instance().createFolder(pop.id, QStringLiteral("Receipts"));
    struct Case {
        const char* name;
        std::function<QCoro::Task<>()> start;
        std::function<void()> answer;
    } cases[] = {
        {"server rename blank", [&] { return ops->_showImapMailboxMenu(imap, ms2tBox(QStringLiteral("Work"))); },
         [&] { choose("rename"); answerName(QStringLiteral("   ")); }},
        {"server rename cancelled", [&] { return ops->_showImapMailboxMenu(imap, ms2tBox(QStringLiteral("Work"))); },
         [&] { choose("rename"); cancelName(); }},
        {"server choice dismissed", [&] { return ops->_showImapMailboxMenu(imap, ms2tBox(QStringLiteral("Work"))); },
         [&] { dismissChoice(); }},
        {"server delete cancelled", [&] { return ops->_showImapMailboxMenu(imap, ms2tBox(QStringLiteral("Work"))); },
         [&] { choose("delete"); confirm(false); }},
        {"new server folder blank", [&] { return ops->_addImapMailbox(imap); }, [&] { answerName(QStringLiteral("\t ")); }},
        {"new device folder cancelled", [&] { return ops->_addUserFolder(pop); }, [&] { cancelName(); }},
        {"device rename blank", [&] { return ops->_showUserFolderMenu(folder); }, [&] { choose("rename"); answerName(QString()); }},
        {"device delete cancelled", [&] { return ops->_showUserFolderMenu(folder); }, [&] { choose("delete"); confirm(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = c.start();
        c.answer();
        ASSERT_TRUE(finished(t));
        // The call lists are not cleared between the cases, since each case has to leave them
        // empty for the next.
        EXPECT_TRUE(ops_source.calls.isEmpty()) << ops_source.calls.join(u' ').toStdString();
        EXPECT_TRUE(host->calls.isEmpty()) << host->calls.join(u' ').toStdString();
        const QList<MailFolder> folders = MailFolderRepository::instance().foldersForAccount(pop.id);
        ASSERT_EQ(folders.size(), 1);
        EXPECT_EQ(folders.first().name, QStringLiteral("Receipts"));
    }
}

TEST_F(Ops, DeletingServerFolders) {
    host->state._view = QStringLiteral("IMAP_FOLDER");
    host->state._imapPath = QStringLiteral("Work");
    // A folder that is not in view is deleted first, to show that the open one stays.
    auto other = ops->_showImapMailboxMenu(imap, ms2tBox(QStringLiteral("Old")));
    choose("delete");
    auto* ask = ms2tOpenDialog<KeyboardActionsDialog>(&host->window, QStringLiteral("mctx-delete-confirm"));
    ASSERT_NE(ask, nullptr);
    // The question is read before it is answered, and the labels are gathered without regard to
    // their order in the dialog.
    QStringList texts;
    for (QLabel* l : ask->findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Delete this folder?")));
    EXPECT_TRUE(texts.contains(QStringLiteral("The folder \"Old\" will be deleted.")));
    confirm(true);
    ASSERT_TRUE(finished(other));
    EXPECT_EQ(ops_source.calls, QStringList{QStringLiteral("delete:a1|Old")});
    EXPECT_EQ(host->state._imapPath, QStringLiteral("Work")) << "another folder's delete leaves the view";
    // The view did not change, so the host hears just the reload of the mailbox list.
    EXPECT_EQ(host->calls, QStringList{QStringLiteral("loadBoxes:a1")});

    host->calls.clear();
    auto open = ops->_showImapMailboxMenu(imap, ms2tBox(QStringLiteral("Work")));
    choose("delete");
    confirm(true);
    ASSERT_TRUE(finished(open));
    // Deleting the open mailbox drops its path and returns to the inbox. The inbox has to be
    // fetched, because the list on screen held the deleted mailbox's messages.
    EXPECT_FALSE(host->state._imapPath);
    EXPECT_EQ(host->state._view, QStringLiteral("INBOX"));
    EXPECT_EQ(host->calls, (QStringList{QStringLiteral("changed"), QStringLiteral("fetchInbox"), QStringLiteral("loadBoxes:a1")}));
}

// Follows one POP3 device folder through create, rename and delete. These folders live in the
// local repository, so the results are read from there and not from the source's calls.
TEST_F(Ops, DeviceFolders) {
    auto add = ops->_addUserFolder(pop);
    auto* d = ms2tOpenDialog<FolderNameDialog>(&host->window);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("New folder"));
    EXPECT_TRUE(d->field()->text().isEmpty());
    answerName(QStringLiteral(" Church news "), true);
    ASSERT_TRUE(finished(add));
    QList<MailFolder> folders = MailFolderRepository::instance().foldersForAccount(pop.id);
    ASSERT_EQ(folders.size(), 1);
    const MailFolder folder = folders.first();
    EXPECT_EQ(folder.name, QStringLiteral("Church news"));

    auto rename = ops->_showUserFolderMenu(folder);
    choose("rename");
    // The field starts with the present name, and answerName then replaces the whole text.
    EXPECT_EQ(ms2tOpenDialog<FolderNameDialog>(&host->window)->field()->text(), QStringLiteral("Church news"));
    answerName(QStringLiteral("Church"));
    ASSERT_TRUE(finished(rename));
    EXPECT_EQ(MailFolderRepository::instance().foldersForAccount(pop.id).first().name, QStringLiteral("Church"));

    // Deleting the open folder: its messages are the inbox's again, shown without a fetch.
    MailFolderRepository::instance().assignMessage(pop.id, folder.id, QStringLiteral("<m1@example.org>"));
    host->state._account = pop;
    host->state._view = QStringLiteral("USER");
    host->state._userFolderId = folder.id;
    host->calls.clear();
    // The folder is read again because the copy from above still carries the name it had before
    // the rename.
    auto del = ops->_showUserFolderMenu(MailFolderRepository::instance().foldersForAccount(pop.id).first());
    choose("delete");
    confirm(true);
    ASSERT_TRUE(finished(del));
    EXPECT_TRUE(MailFolderRepository::instance().foldersForAccount(pop.id).isEmpty());
    EXPECT_FALSE(MailFolderRepository::instance().folderIdForMessage(pop.id, QStringLiteral("<m1@example.org>")));
    EXPECT_FALSE(host->state._userFolderId);
    EXPECT_EQ(host->state._view, QStringLiteral("INBOX"));
    EXPECT_EQ(host->calls, QStringList{QStringLiteral("changed")});
}

// The database is taken away between the question and the answer, so the write itself is what
// fails. The error must not leave the task, and the host must not be told of a change.
TEST_F(Ops, AFailedDeviceFolderWriteChangesNothingAndEndsQuietly) {
    auto add = ops->_addUserFolder(pop);
    ASSERT_NE(ms2tOpenDialog<FolderNameDialog>(&host->window), nullptr);
    // The workspace goes while the question is open.
    setSessionDatabase(nullptr);
    answerName(QStringLiteral("Receipts"));
    EXPECT_NO_THROW(awaitTask(std::move(add), 10000)) << "the failure stays inside the operation";
    EXPECT_TRUE(host->calls.isEmpty());
    // The database has to be back before the repository is read, and for the fixture's own
    // TearDown.
    setSessionDatabase(db);
    EXPECT_TRUE(MailFolderRepository::instance().foldersForAccount(pop.id).isEmpty());
}

// The place of a new folder is derived from the mailboxes already loaded. Here the sent mailbox
// lies below INBOX with the delimiter ".", so "Work" is created as "INBOX.Work".
TEST_F(Ops, NewServerFolderPathAndFailures) {
    host->state._boxesByAccount.insert(
        imap.id, MailAccountBoxes{{ms2tBox(QStringLiteral("INBOX"), MailboxRole::inbox, true, QStringLiteral(".")),
                                   ms2tBox(QStringLiteral("INBOX.Sent"), MailboxRole::sent, true, QStringLiteral("."))},
                                  0});
    struct Case {
        const char* typed;
        const char* created;
    } cases[] = {{"Work", "INBOX.Work"}, {" inbox.Work ", "inbox.Work"}};
    for (const Case& c : cases) {
        ops_source.calls.clear();
        host->calls.clear();
        auto t = ops->_addImapMailbox(imap);
        answerName(QString::fromLatin1(c.typed));
        ASSERT_TRUE(finished(t));
        EXPECT_EQ(ops_source.calls, QStringList{QStringLiteral("create:a1|") + QString::fromLatin1(c.created)});
        EXPECT_EQ(host->calls, QStringList{QStringLiteral("loadBoxes:a1")});
    }
    ops_source.calls.clear();
    host->calls.clear();
    // After a refused create the error is shown and the mailbox list is not loaded again.
    ops_source.error = QStringLiteral("IMAP only");
    auto f = ops->_addImapMailbox(imap);
    answerName(QStringLiteral("Work"));
    ASSERT_TRUE(finished(f));
    EXPECT_EQ(lastSnack(), QStringLiteral("The server folder operation failed: IMAP only"));
    EXPECT_TRUE(host->calls.isEmpty());
}

// An operation may wait on a question for a long time, and the host's session value tells whether
// the screen is still the one it was asked on.
TEST_F(Ops, AnswersForAScreenStartedAfreshAreDropped) {
    host->state._view = QStringLiteral("IMAP_FOLDER");
    host->state._imapPath = QStringLiteral("Work");
    auto t = ops->_showImapMailboxMenu(imap, ms2tBox(QStringLiteral("Work")));
    choose("delete");
    ASSERT_NE(ms2tOpenDialog<KeyboardActionsDialog>(&host->window, QStringLiteral("mctx-delete-confirm")), nullptr);
    // Changed while the confirmation is open, so that even a clear yes must be ignored.
    ++host->sessionValue;
    confirm(true);
    ASSERT_TRUE(finished(t));
    EXPECT_TRUE(ops_source.calls.isEmpty()) << "the question belonged to the screen before the switch";
    EXPECT_EQ(host->state._imapPath, QStringLiteral("Work"));
}

TEST_F(Ops, AccountInformation) {
    // A copy is enough, because the dialog is built from the account passed in; the fixture's
    // account stays as it is.
    EmailAccount a = imap;
    a.incomingHost = QStringLiteral("imap.example.org");
    a.incomingPort = 993;
    a.incomingSsl = true;
    a.outgoingHost = QStringLiteral("smtp.example.org");
    a.outgoingPort = 587;
    const auto texts = [&](QDialog* d, const char* name) {
        QStringList out;
        for (QLabel* l : d->findChildren<QLabel*>(QString::fromLatin1(name))) out << l->text();
        return out;
    };
    // No mailbox list has been loaded for this account yet, so the dialog shows its note in place
    // of the names.
    auto none = ops->_showAccountInfo(a);
    auto* d = ms2tOpenDialog<QDialog>(&host->window, QStringLiteral("mctx-info-dialog"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(texts(d, "mctx-info-incoming"), QStringList{QStringLiteral("IMAP  imap.example.org:993 (SSL)")});
    EXPECT_EQ(texts(d, "mctx-info-outgoing"), QStringList{QStringLiteral("SMTP  smtp.example.org:587")});
    EXPECT_EQ(texts(d, "mctx-info-noboxes").size(), 1);
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("mctx-info-close")), Qt::LeftButton);
    ASSERT_TRUE(finished(none));

    // With the flag off, the same server and port must appear without the "(SSL)" ending.
    a.incomingSsl = false;
    QList<MailboxInfo> boxes = ms2tRoleBoxes();
    // "Projects" is not selectable and must be missing from the names, while the mailbox below it
    // is listed by its full path.
    boxes << ms2tBox(QStringLiteral("Projects/2024")) << ms2tBox(QStringLiteral("Projects"), MailboxRole::other, false);
    host->state._boxesByAccount.insert(a.id, MailAccountBoxes{boxes, 4});
    auto listed = ops->_showAccountInfo(a);
    d = ms2tOpenDialog<QDialog>(&host->window, QStringLiteral("mctx-info-dialog"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(texts(d, "mctx-info-incoming"), QStringList{QStringLiteral("IMAP  imap.example.org:993")});
    EXPECT_EQ(texts(d, "mctx-info-box-name"),
              (QStringList{"Inbox", "Drafts", "Sent", "Junk", "Trash", "Archive", "Projects/2024"}))
        << "selectable mailboxes in list order, the other role by its path";
    EXPECT_EQ(texts(d, "mctx-info-unread"), QStringList{QStringLiteral("4 unread")});
    d->reject();
    ASSERT_TRUE(finished(listed));
}

// Goes in through real clicks on the tree instead of calling the operations, so it covers the
// wiring from a row or an add button to the right operation and account.
TEST_F(Ops, TheTreesMenusAndAddButtonsReachTheOperations) {
    host->state._boxesByAccount.insert(imap.id, MailAccountBoxes{ms2tRoleBoxes() << ms2tBox(QStringLiteral("Work")), 0});
    MailFolderTree tree(host->state);
    // Shown at a fixed size so that the rows have real places; the clicks aim at the centres of
    // their rectangles.
    tree.resize(260, 800);
    tree.show();
    ops->wireTree(tree);
    tree._buildFolderTree();
    const auto rightClick = [&](const QString& key) {
        QTest::mouseClick(tree.rowsWidget(), Qt::RightButton, {}, tree.rowRect(key).center());
    };
    rightClick(QStringLiteral("mbox-head-acc:a1"));
    rightClick(QStringLiteral("mbox-trash-a1"));
    // Both menus are expected right after the clicks, with no wait between. They must match what
    // the operations build for the same account and role.
    ASSERT_EQ(host->menus.size(), 2);
    EXPECT_EQ(ms2tValues(host->menus[0]), ms2tValues(ops->_accountMenuEntries(imap)));
    EXPECT_EQ(ms2tValues(host->menus[1]), ms2tValues(ops->_mailboxMenuEntries(imap, MailboxRole::trash)));

    rightClick(QStringLiteral("mbox-folder-a1-Work"));
    auto* choice = ms2tOpenDialog<QDialog>(&host->window, QStringLiteral("mctx-folder-choice"));
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->windowTitle(), QStringLiteral("Work"));
    choice->reject();

    // The POP3 account's add button makes a device folder, which the rebuilt tree shows.
    host->calls.clear();
    QTest::mouseClick(tree.rowsWidget(), Qt::LeftButton, {}, tree.addButtonRect(QStringLiteral("mbox-add-p1")).center());
    answerName(QStringLiteral("Receipts"));
    // The click started the operation, so the test holds no task to wait for and watches the
    // host's calls instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->calls.contains(QStringLiteral("changed")); }, 10000));
    tree._buildFolderTree();
    const QList<MailFolder> folders = MailFolderRepository::instance().foldersForAccount(pop.id);
    ASSERT_EQ(folders.size(), 1);
    // The row's key ends in the id the repository gave the new folder, so it can be built only
    // after the folder has been read back.
    EXPECT_EQ(tree.row(QStringLiteral("mbox-local-") + folders.first().id)->label, QStringLiteral("Receipts"));
}

} // namespace
} // namespace zelvora::test
