/*
 * Drags, moves and copies mail messages against a server started for each test and checks both the
 * screen's state and the server's mailboxes. A server test puts a message on the server, reads it
 * back as a header, starts a task of `moves` and then awaits it. What is checked between start and
 * await is the screen before the server has answered; what is checked afterwards is the outcome.
 * The tests share the fixture's host, whose state holds the list, selection and mailboxes, and
 * whose records of snacks, calls and changes show what the task asked of the screen. Dialog tests
 * must answer or close the dialog before awaiting, because the task is suspended on it.
 */
#include "mail/message_actions/move_copy_fixture.h"

#include "support/qtry.h"

#include <QComboBox>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>

namespace zelvora::test {
namespace {

// The keys are written as compact UTF-8 JSON, so a quote inside a key is escaped: msgid:<a"b@x>
// travels as "msgid:<a\"b@x>" and comes back unchanged.
TEST(MailDragKeys, KeysTravelAsAJsonArrayAndOddDataIsRefused) {
    const QStringList keys{QStringLiteral("uid:7"), QStringLiteral("msgid:<a\"b@x>"), QStringLiteral("seq:1 한")};
    std::unique_ptr<QMimeData> mime(mailDragMimeData(keys));
    EXPECT_EQ(mime->data(kMailKeysMime), QByteArray("[\"uid:7\",\"msgid:<a\\\"b@x>\",\"seq:1 한\"]"));
    EXPECT_EQ(mailDragKeysOf(mime.get()), keys);

    // Each row breaks one rule of the format: the bytes must parse, the top level must be an
    // array, and its elements must be non-empty strings. One bad element refuses the whole
    // payload, so ["uid:7",7] does not yield uid:7 alone. The last row is valid JSON, but its four
    // bytes of brackets and quotes on top of kMailDragMaxBytes letters put it over the limit.
    const struct {
        const char* name;
        QByteArray bytes;
    } refused[] = {
        {"not JSON", "uid:7"},
        {"an object", "{\"k\":\"uid:7\"}"},
        {"a number inside", "[\"uid:7\",7]"},
        {"an empty key", "[\"\"]"},
        {"nested", "[[\"uid:7\"]]"},
        {"cut short", "[\"uid:7\""},
        {"too large", "[\"" + QByteArray(kMailDragMaxBytes, 'a') + "\"]"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(mailDecodeDragKeys(c.bytes));
    }
    // An empty array is a valid payload with no keys, which is a different result from the empty
    // optional that refused data gives.
    EXPECT_EQ(mailDecodeDragKeys("[]"), QStringList());
    QMimeData text;
    // The text would decode if its content were looked at. It is refused because the keys are only
    // taken from their own MIME type.
    text.setText(QStringLiteral("[\"uid:7\"]"));
    EXPECT_FALSE(mailDragKeysOf(&text));
    EXPECT_FALSE(mailDragKeysOf(nullptr));
}

// Three accounts share one server, so a refusal to move between them comes from the account rules
// and not from a mailbox that is out of reach.
class ServerMove : public MoveFixture {
  protected:
    void SetUp() override {
        MoveFixture::SetUp();
        server = startServer({QStringLiteral("Archive"), QStringLiteral("Work")});
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
        // `server` without checking it again.
        ASSERT_TRUE(server);
        imap = account(QStringLiteral("imap-a"), QStringLiteral("imap"), server.get());
        other = account(QStringLiteral("imap-b"), QStringLiteral("imap"), server.get());
        pop = account(QStringLiteral("pop-a"), QStringLiteral("pop3"), server.get());
        host->s._account = imap;
        // The mailbox list is entered by hand and is independent of what the server really holds.
        // Tests use this to make the two disagree. The POP3 and the second IMAP account have no
        // list.
        host->s._boxesByAccount.insert(imap.id, MailAccountBoxes{{ms3mBox(QStringLiteral("INBOX"), MailboxRole::inbox),
                                                                 ms3mBox(QStringLiteral("Archive"), MailboxRole::archive),
                                                                 ms3mBox(QStringLiteral("Work"))}, 0});
    }
    // A fresh message in `box` ("" for the inbox), as the screen lists it and holds it.
    MailHeaderRef put(int n, const QString& box = {}) {
        // The header is taken from the mailbox's rows instead of being built here, so its UID and
        // sequence number are the ones the server knows.
        server->addMessage(message(n), box);
        const QString subject = QStringLiteral("move %1").arg(n);
        for (const MailHeaderRef& h : rowsOf(imap, box.isEmpty() ? std::nullopt : std::optional<QString>(box)))
            if (h->s == subject) {
                auto copy = std::make_shared<MailHeaderItem>(*h);
                // An inbox message keeps `box` unset; only folder messages carry a name. The list
                // gets the same pointer that is returned, which is what lets the tests look the
                // message up with `contains(h)`.
                if (!box.isEmpty()) copy->box = box;
                MailHeaderRef ref = copy;
                host->s._messages << ref;
                return ref;
            }
        // ADD_FAILURE does not end the test, and ASSERT macros cannot be used in a function that
        // returns a value. Callers therefore have to check the result for null.
        ADD_FAILURE() << "no row for " << subject.toStdString();
        return nullptr;
    }
    std::unique_ptr<MailServer> server;
    EmailAccount imap, other, pop;
};

// Each case is checked twice: right after the call for what the screen does on its own, and after
// the await for what the server did.
TEST_F(ServerMove, DropsOnServerMailboxesFollowTheRules) {
    struct Case {
        const char* name;
        QString from;              // "" for the inbox
        QString to;
        bool otherTarget = false;  // dropped on the other account's row
        bool popMessage = false;   // the message and the row are of the POP3 account
        bool noIds = false;        // neither UID nor sequence number
        QString snack;             // empty: none
        bool leaves = false;       // off the list at once
        bool moved = false;        // the server holds it at the target, deleted at the source
    };
    // Mailbox names are compared without regard to case, for plain folders too: a message of Work
    // dropped on WORK does nothing and says nothing. A missing UID and sequence number is also
    // silent, while another account or a POP3 message gives a snack.
    const QList<Case> cases = {
        {"inbox to a role mailbox", {}, QStringLiteral("Archive"), false, false, false, QStringLiteral("Moved to Archive"), true, true},
        {"a folder to the inbox", QStringLiteral("Work"), QStringLiteral("INBOX"), false, false, false, QStringLiteral("Moved to Inbox"), true, true},
        {"inbox to a plain folder", {}, QStringLiteral("Work"), false, false, false, QStringLiteral("Moved to Work"), true, true},
        {"onto its own mailbox in another case", {}, QStringLiteral("inbox"), false, false, false, {}, false, false},
        {"onto its own folder in another case", QStringLiteral("Work"), QStringLiteral("WORK"), false, false, false, {}, false, false},
        {"onto another account", {}, QStringLiteral("Archive"), true, false, false, QStringLiteral("Messages cannot be moved to another account"), false, false},
        {"a POP3 message", {}, QStringLiteral("Archive"), false, true, false, QStringLiteral("The server folder operation failed"), false, false},
        {"without UID and sequence number", {}, QStringLiteral("Archive"), false, false, true, {}, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one host, so a snack or call left from the case before would be counted
        // again. The subject's number grows with each case, which tells its message apart from
        // those already moved into Archive or Work.
        host->snacks.clear();
        host->snackSeconds.clear();
        host->calls.clear();
        host->changes = 0;
        MailHeaderRef h = put(++n, c.from);
        ASSERT_TRUE(h);
        if (c.popMessage || c.noIds) {
            auto changed = std::make_shared<MailHeaderItem>(*h);
            if (c.popMessage) changed->acc = pop.id;
            if (c.noIds) changed->uid.reset(), changed->seq.reset();
            // The changed copy takes the old header's place in the list. Otherwise the list would
            // hold a different pointer from `h`, and the check that a refused message stays would
            // fail.
            host->s._messages.replace(host->s._messages.indexOf(h), changed);
            h = changed;
        }
        // Selection, open message and body are all filled, so that each can be seen to be cleared
        // when the message leaves.
        host->s._selected = {h};
        host->s._current = h;
        host->s._currentBody = MailBody{};
        const QString subject = QStringLiteral("move %1").arg(n);
        const QString source = c.from.isEmpty() ? QStringLiteral("INBOX") : c.from;

        // A QCoro task runs at once up to its first suspension, so the screen has already been
        // changed when this call returns.
        auto drop = moves->_dropToImapMailbox(h, c.otherTarget ? other : c.popMessage ? pop : imap, c.to);
        // Before the server answers.
        EXPECT_EQ(!host->s._messages.contains(h), c.leaves);
        EXPECT_EQ(!host->s._selected.contains(h), c.leaves);
        EXPECT_EQ(host->s._current == nullptr, c.leaves);
        EXPECT_EQ(!host->s._currentBody.has_value(), c.leaves);
        // List, selection, open message and body go in a single change of the page; a refused drop
        // causes none.
        EXPECT_EQ(host->changes, c.leaves ? 1 : 0);
        awaitTask(std::move(drop), 60000);

        EXPECT_EQ(host->snacks, c.snack.isEmpty() ? QStringList() : QStringList{c.snack});
        if (c.moved) {
            // Only a move that succeeded asks for the account's mailboxes again.
            EXPECT_EQ(host->snackSeconds, QList<int>{2});
            EXPECT_EQ(host->calls, QStringList{QStringLiteral("boxes:imap-a")});
            // The server's listing puts flags behind the subject, so the moved message may read
            // "move 1" or "move 1 \Seen".
            EXPECT_TRUE(look(*server, c.to).contains(subject + QStringLiteral(" \\Seen")) ||
                        look(*server, c.to).contains(subject));
            EXPECT_TRUE(look(*server, source).filter(subject).isEmpty()) << "moved out of the source";
        } else {
            EXPECT_TRUE(host->calls.isEmpty());
            EXPECT_FALSE(look(*server, source).filter(subject).value(0).contains(QStringLiteral("\\Deleted")));
        }
        host->s._messages.clear();
    }
}

// Vanished exists neither on the server nor in the loaded list. The message still leaves the list
// at once, and after the failure the task asks for a refresh to bring the list in line with the
// server.
TEST_F(ServerMove, AFailedMoveSaysWhyAndFetchesTheListAgain) {
    MailHeaderRef h = put(1);
    ASSERT_TRUE(h);
    auto drop = moves->_dropToImapMailbox(h, imap, QStringLiteral("Vanished"));
    EXPECT_FALSE(host->s._messages.contains(h));
    awaitTask(std::move(drop), 60000);
    ASSERT_EQ(host->snacks.size(), 1);
    EXPECT_TRUE(host->snacks[0].startsWith(QStringLiteral("The server folder operation failed: "))) << host->snacks[0].toStdString();
    // Some reason must follow the prefix; its wording is left open.
    EXPECT_GT(host->snacks[0].size(), QStringLiteral("The server folder operation failed: ").size());
    EXPECT_EQ(host->calls, QStringList{QStringLiteral("refresh")});
    // The exact match also shows that no \Deleted flag stayed behind, since a flag would follow
    // the subject.
    EXPECT_EQ(look(*server, QStringLiteral("INBOX")), QStringList{QStringLiteral("move 1")});
}

TEST_F(ServerMove, AnAnswerAfterTheScreenStartedAgainShowsNothing) {
    MailHeaderRef h = put(1);
    ASSERT_TRUE(h);
    auto drop = moves->_dropToImapMailbox(h, imap, QStringLiteral("Archive"));
    // The session number changes while the task is waiting. The move on the server still
    // completes, as the message in Archive shows; only the snack and the mailbox request are
    // dropped.
    ++host->sessionNo;
    awaitTask(std::move(drop), 60000);
    EXPECT_TRUE(host->snacks.isEmpty());
    EXPECT_TRUE(host->calls.isEmpty());
    EXPECT_EQ(look(*server, QStringLiteral("Archive")).size(), 1);
}

// In the unified inbox the inbox row of any other account sends an IMAP message home to its own inbox.
TEST_F(ServerMove, TheInboxRowOfAnotherAccountSendsAnImapMessageToItsOwnInbox) {
    MailHeaderRef h = put(1, QStringLiteral("Work"));
    ASSERT_TRUE(h);
    // The current account is the POP3 one here, so the IMAP inbox can only be found through the
    // account id stamped on the message.
    auto stamped = std::make_shared<MailHeaderItem>(*h);
    stamped->acc = imap.id;
    // Replaces the row that `put` added; it would otherwise remain after the stamped one has left.
    host->s._messages = {stamped};
    host->s._account = pop;
    awaitTask(moves->_dropToInbox(stamped), 60000);
    EXPECT_TRUE(host->s._messages.isEmpty());
    EXPECT_EQ(host->snacks, QStringList{QStringLiteral("Moved to Inbox")});
    EXPECT_EQ(look(*server, QStringLiteral("INBOX")), QStringList{QStringLiteral("move 1")});
    EXPECT_TRUE(look(*server, QStringLiteral("Work")).isEmpty()) << "moved out of Work";
}

// The options of a move or copy dialog, by their values.
QStringList ms3mOptionValues(const MailOptionDialog* d) {
    QStringList out;
    // The order of the buttons is kept, so an index found in this list can be used on
    // optionButtons().
    for (QPushButton* b : d->optionButtons()) out << b->property("optionValue").toString();
    return out;
}

// Labels are read from the accessible names. In these tests they differ from the values only for
// the inbox, where the value INBOX is shown as Inbox.
QStringList ms3mOptionLabels(const MailOptionDialog* d) {
    QStringList out;
    for (QPushButton* b : d->optionButtons()) out << b->accessibleName();
    return out;
}

// The list holds Projects/2026 twice and an unselectable Shared. The dialog must offer the first
// once, leave out the second, and leave out the message's own mailbox even when its case differs,
// as with "work" and Work.
TEST_F(ServerMove, TheMoveDialogOffersEveryOtherSelectableMailboxOnce) {
    host->s._boxesByAccount.insert(imap.id, MailAccountBoxes{{ms3mBox(QStringLiteral("INBOX"), MailboxRole::inbox),
                                                             ms3mBox(QStringLiteral("Archive"), MailboxRole::archive),
                                                             ms3mBox(QStringLiteral("Projects")),
                                                             ms3mBox(QStringLiteral("Projects/2026")),
                                                             ms3mBox(QStringLiteral("Projects/2026")),
                                                             ms3mBox(QStringLiteral("Shared"), MailboxRole::other, false),
                                                             ms3mBox(QStringLiteral("Work"))}, 0});
    struct Case {
        const char* name;
        QString from;
        bool loaded;
        QStringList values;
        QStringList labels;
    };
    const QList<Case> cases = {
        {"from the inbox", {}, true,
         {QStringLiteral("Archive"), QStringLiteral("Projects"), QStringLiteral("Projects/2026"), QStringLiteral("Work")},
         {QStringLiteral("Archive"), QStringLiteral("Projects"), QStringLiteral("Projects/2026"), QStringLiteral("Work")}},
        {"from a folder", QStringLiteral("work"), true,
         {QStringLiteral("INBOX"), QStringLiteral("Archive"), QStringLiteral("Projects"), QStringLiteral("Projects/2026")},
         {QStringLiteral("Inbox"), QStringLiteral("Archive"), QStringLiteral("Projects"), QStringLiteral("Projects/2026")}},
        {"list not loaded", {}, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept by value so that the list can be put back after the case that removes it.
        MailAccountBoxes kept = host->s._boxesByAccount.value(imap.id);
        if (!c.loaded) host->s._boxesByAccount.remove(imap.id);
        auto h = std::make_shared<MailHeaderItem>();
        // A UID is enough here, as the dialog is cancelled and the server is never asked about the
        // message.
        h->uid = 41;
        if (!c.from.isEmpty()) h->box = c.from;
        auto ask = moves->_moveMessageToFolder(h);
        auto* d = ms3mDialog<MailOptionDialog>(host.get(), QStringLiteral("mailMoveDialog"));
        ASSERT_TRUE(d);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Move to folder"));
        EXPECT_EQ(ms3mOptionValues(d), c.values);
        EXPECT_EQ(ms3mOptionLabels(d), c.labels);
        auto* empty = d->findChild<QLabel*>(QStringLiteral("mailOptionEmpty"));
        EXPECT_EQ(empty != nullptr, c.values.isEmpty());
        if (empty) {
            EXPECT_EQ(empty->text(), QStringLiteral("No folders to move to"));
        }
        // Escape closes the dialog without a choice. The task waits for that answer, so awaiting
        // it first would only run into the time limit.
        QTest::keyClick(d, Qt::Key_Escape);
        awaitTask(std::move(ask), 10000);
        EXPECT_TRUE(host->snacks.isEmpty());
        EXPECT_EQ(host->changes, 0);
        host->s._boxesByAccount.insert(imap.id, kept);
        // Removes the closed dialog now, so that the next search for mailMoveDialog cannot find
        // the old one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Nothing to move by: a message, no dialog.
    auto bare = std::make_shared<MailHeaderItem>();
    awaitTask(moves->_moveMessageToFolder(bare), 10000);
    EXPECT_EQ(host->snacks, QStringList{L10nService::instance().tr(QStringLiteral("mailMoveNoMessageId"))});
    EXPECT_FALSE(host->findChild<MailOptionDialog*>(QStringLiteral("mailMoveDialog")));
}

TEST_F(ServerMove, TheMoveDialogsChoiceMovesOnTheServer) {
    MailHeaderRef h = put(1);
    ASSERT_TRUE(h);
    auto ask = moves->_moveMessageToFolder(h);
    auto* d = ms3mDialog<MailOptionDialog>(host.get(), QStringLiteral("mailMoveDialog"));
    ASSERT_TRUE(d);
    const int work = ms3mOptionValues(d).indexOf(QStringLiteral("Work"));
    // indexOf gives -1 for a missing option, which must not reach the index below.
    ASSERT_GE(work, 0);
    d->optionButtons()[work]->click();
    awaitTask(std::move(ask), 60000);
    EXPECT_FALSE(host->s._messages.contains(h));
    EXPECT_EQ(host->snacks, QStringList{QStringLiteral("Moved to Work")});
    EXPECT_EQ(look(*server, QStringLiteral("Work")), QStringList{QStringLiteral("move 1")});
}

TEST_F(ServerMove, ACopyLeavesTheListAndTheSourceAlone) {
    MailHeaderRef h = put(1, QStringLiteral("Work"));
    ASSERT_TRUE(h);
    const QList<MailHeaderRef> before = host->s._messages;
    auto ask = moves->_copyMessageToFolder(h, imap);
    auto* d = ms3mDialog<MailOptionDialog>(host.get(), QStringLiteral("mailCopyDialog"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Copy to folder"));
    EXPECT_EQ(ms3mOptionValues(d), (QStringList{QStringLiteral("INBOX"), QStringLiteral("Archive")}));
    EXPECT_FALSE(d->findChild<QLabel*>(QStringLiteral("mailOptionEmpty")));
    // The message's own folder Work is not offered, so the options are INBOX and Archive and index
    // 1 is Archive.
    d->optionButtons()[1]->click();
    awaitTask(std::move(ask), 60000);
    // Compares pointers: the list must hold the same headers in the same order, not equal copies.
    EXPECT_EQ(host->s._messages, before);
    EXPECT_EQ(host->changes, 0);
    EXPECT_EQ(host->snacks, QStringList{QStringLiteral("Copied")});
    EXPECT_EQ(host->calls, QStringList{QStringLiteral("boxes:imap-a")});
    EXPECT_EQ(look(*server, QStringLiteral("Archive")), QStringList{QStringLiteral("move 1")});
    EXPECT_EQ(look(*server, QStringLiteral("Work")), QStringList{QStringLiteral("move 1")});
}

// Unlike a failed move, which ends in a snack, a failed copy leaves the task as a MailError for
// the caller to show.
TEST_F(ServerMove, ACopyThatFailsReachesTheCallerAndAnUnloadedListAsksNothing) {
    MailHeaderRef h = put(1);
    ASSERT_TRUE(h);
    // Added to the screen's list only, so the dialog offers a folder that the server does not
    // have.
    host->s._boxesByAccount[imap.id].boxes << ms3mBox(QStringLiteral("Vanished"));
    auto ask = moves->_copyMessageToFolder(h, imap);
    auto* d = ms3mDialog<MailOptionDialog>(host.get(), QStringLiteral("mailCopyDialog"));
    ASSERT_TRUE(d);
    const int gone = ms3mOptionValues(d).indexOf(QStringLiteral("Vanished"));
    ASSERT_GE(gone, 0);
    d->optionButtons()[gone]->click();
    EXPECT_THROW(awaitTask(std::move(ask), 60000), MailError);
    EXPECT_TRUE(host->snacks.isEmpty());
    // The closed dialog has to be gone before the search below, which would otherwise find it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Without a loaded list the copy opens no dialog at all, whereas the move dialog opens and
    // says that there are no folders.
    host->s._boxesByAccount.remove(imap.id);
    awaitTask(moves->_copyMessageToFolder(h, imap), 10000);
    EXPECT_FALSE(host->findChild<MailOptionDialog*>(QStringLiteral("mailCopyDialog")));
    EXPECT_EQ(look(*server, QStringLiteral("INBOX")), QStringList{QStringLiteral("move 1")});
}

} // namespace
} // namespace zelvora::test
