// The message actions over a stand-in engine and a recording screen: the menu, the order of the
// server calls and what the list shows around them.
#include "mail/message_actions/message_actions_fixture.h"

#include "services/mail/mail_body_text.h"
#include "support/qtry.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/mail/compose/mail_compose_dialog.h"

#include <QApplication>
#include <QPushButton>

namespace zelvora::test {
namespace {

using Kind = MailMenuEntry::Kind;

// Each entry is compared in the short form shape() gives it: its value, "|" for a separator, and
// "flag:" with the current colour. From the cases, -1 stands for no flag, 4 for the flag of that
// row, and -2 for a menu over several messages.
TEST_F(ActionsFixture, MenuEntriesFollowTargetsAccountAndOpenMailbox) {
    threeAccounts();
    withMoves();
    const MailHeaderRef a = ms2aRow(1, QStringLiteral("a1"));
    const MailHeaderRef b = ms2aRow(2, QStringLiteral("a1"));
    const MailHeaderRef c = ms2aRow(3, QStringLiteral("a2"), QStringLiteral("INBOX"), true, 4);
    const MailHeaderRef d = ms2aRow(4, QStringLiteral("a2"));
    MailHeaderItem popItem = *ms2aRow(0, QStringLiteral("p3"));
    // Turns a copy of the row into a POP3 one, known by its sequence number and without a UID. The
    // copy is needed because rows are shared as pointers to const items.
    popItem.uid.reset();
    popItem.seq = 7;
    const MailHeaderRef pop = std::make_shared<const MailHeaderItem>(popItem);
    const MailHeaderRef junk = ms2aRow(5, QStringLiteral("a1"), QStringLiteral("Junk"));
    const MailHeaderRef archived = ms2aRow(6, QStringLiteral("a1"), QStringLiteral("Archive"));
    const MailHeaderRef sent = ms2aRow(8, QStringLiteral("a1"), QStringLiteral("Sent"), true);

    // One menu to build: the row it is opened on, the selection at that time and the open mailbox.
    // The targets count tells whether the menu acts on the whole selection or on the clicked row
    // alone.
    struct Case {
        const char* name;
        MailHeaderRef header;
        QList<MailHeaderRef> selected;
        std::optional<QString> openBox; // none: the unified inbox
        QStringList expected;
        int targets;
    };
    // The full menu of a single unread, unflagged message, which the other cases vary. Clicking
    // outside a selection of three still gives this menu with 1 target, while clicking inside it
    // gives 3 targets and drops what makes sense for one message only: open, reply, forward, move
    // and copy.
    const QStringList oneImap = {"open", "reply", "forward", "|", "read", "junk", "delete", "|", "flag:-1", "|", "archive", "move", "copy"};
    const QList<Case> cases = {
        {"one message outside a selection of three", d, {a, b, c}, std::nullopt, oneImap, 1},
        {"one of three selected", b, {a, b, c}, std::nullopt, {"read", "junk", "delete", "|", "flag:-2", "|", "archive"}, 3},
        {"a read, flagged message", c, {}, std::nullopt,
         {"open", "reply", "forward", "|", "read", "junk", "delete", "|", "flag:4", "|", "archive", "move", "copy"}, 1},
        {"a POP3 message", pop, {}, std::nullopt, {"open", "reply", "forward", "|", "delete", "move"}, 1},
        {"inside the Junk mailbox", junk, {}, QStringLiteral("Junk"),
         {"open", "reply", "forward", "|", "read", "delete", "|", "flag:-1", "|", "archive", "move", "copy"}, 1},
        {"inside the Archive mailbox", archived, {}, QStringLiteral("Archive"),
         {"open", "reply", "forward", "|", "read", "junk", "delete", "|", "flag:-1", "|", "move", "copy"}, 1},
        {"the Sent mailbox offers sending again", sent, {}, QStringLiteral("Sent"),
         {"open", "again", "reply", "forward", "|", "read", "junk", "delete", "|", "flag:-1", "|", "archive", "move", "copy"}, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        host->state._selected = k.selected;
        // Sets the view anew in both branches, because _menuFor() reads the host's state on each
        // call and the cases share one host. The open mailbox removes the entry that would lead
        // back into it: no junk inside Junk, no archive inside Archive.
        if (k.openBox) {
            openImapBox(*k.openBox);
        } else {
            host->state._view = QStringLiteral("UNIFIED");
            host->state._imapPath.reset();
            host->state._unifiedKind = QStringLiteral("inbox");
        }
        const auto menu = actions->_menuFor(k.header);
        EXPECT_EQ(shape(menu.entries), k.expected);
        EXPECT_EQ(menu.targets.size(), k.targets);
        const auto del = std::find_if(menu.entries.begin(), menu.entries.end(), [](const MailMenuEntry& e) { return e.value == u"delete"; });
        // Fatal on purpose, since the next line dereferences the iterator.
        ASSERT_NE(del, menu.entries.end());
        EXPECT_TRUE(del->danger);
    }
    // Read labels follow whether every target is read.
    host->state._selected = {};
    // Gives the label of the "read" entry, or an empty string when the menu has none, which then
    // fails the comparison.
    const auto label = [&](const MailHeaderRef& h) {
        for (const MailMenuEntry& e : actions->_menuFor(h).entries)
            if (e.value == u"read") return e.label;
        return QString();
    };
    EXPECT_EQ(label(c), QStringLiteral("Mark as unread"));
    EXPECT_EQ(label(a), QStringLiteral("Mark as read"));
}

// Without withMoves() the junk, archive, move and copy entries are left out. The separators stay
// where they are, so the expected shape ends with a "|" that has nothing after it.
TEST_F(ActionsFixture, WithoutMoveHooksOnlyTheScreensOwnEntriesShow) {
    threeAccounts();
    const MailHeaderRef a = ms2aRow(1, QStringLiteral("a1"));
    EXPECT_EQ(shape(actions->_menuFor(a).entries),
              (QStringList{"open", "reply", "forward", "|", "read", "delete", "|", "flag:-1", "|"}));
    // A message of an account that is gone falls to the current one; without one there is no menu.
    host->state._account.reset();
    // Needs both conditions at once: an account id that matches none of the three accounts, and no
    // current account to fall back to.
    MailHeaderItem orphan = *a;
    orphan.acc = QStringLiteral("gone");
    EXPECT_FALSE(actions->_menuFor(std::make_shared<const MailHeaderItem>(orphan)).account.has_value());
}

// Rows 1 and 3 share account and mailbox and travel in one call as "1,3". The calls are grouped by
// account first, so both mailboxes of a1 come before a2 although row 2 stands second in the list.
// Row e has no UID to send, yet it is marked read in the list like the others.
TEST_F(ActionsFixture, ReadAcrossTwoAccountsMakesOneCallPerAccountAndMailbox) {
    threeAccounts();
    const MailHeaderRef a = ms2aRow(1, QStringLiteral("a1"));
    const MailHeaderRef b = ms2aRow(2, QStringLiteral("a2"));
    const MailHeaderRef c = ms2aRow(3, QStringLiteral("a1"));
    const MailHeaderRef d = ms2aRow(4, QStringLiteral("a1"), QStringLiteral("Lists/Tavir"));
    MailHeaderItem noUid = *ms2aRow(0, QStringLiteral("a2"));
    noUid.uid.reset();
    noUid.seq = 9;
    const MailHeaderRef e = std::make_shared<const MailHeaderItem>(noUid);
    host->state._messages = {a, b, c, d, e};
    host->state._selected = {a, b, c, d, e};
    host->state._current = b;
    auto task = actions->_setRead(*host->state._account, {a, b, c, d, e}, true);
    // Waiting for the first row is enough to check the calls as well, because the rows are
    // exchanged only after the server has answered.
    QTRY_COMPARE_WITH_TIMEOUT(host->state._messages.first()->r, true, 5000);
    EXPECT_EQ(actionSource.actions, (QStringList{"seen:a1|INBOX|1,3|1", "seen:a1|Lists/Tavir|4|1", "seen:a2|INBOX|2|1"}));
    for (const MailHeaderRef& h : host->state._messages) EXPECT_TRUE(h->r) << h->s.toStdString();
    // New objects everywhere the old ones were, the message without a UID too.
    EXPECT_NE(host->state._messages[4], e);
    // Compares pointers, not contents. A changed row is a new object, so the selection and the
    // open message have to be moved to the new objects too, or they would refer to rows the list
    // no longer holds.
    EXPECT_EQ(host->state._selected, host->state._messages);
    EXPECT_EQ(host->state._current, host->state._messages[1]);
}

// The flag goes to two accounts and the second one refuses. The list is then left as a whole: row
// a keeps -1 too, although the call for a1 was made without an error.
TEST_F(ActionsFixture, AFailedFlagChangeLeavesTheListAsItWas) {
    threeAccounts();
    const MailHeaderRef a = ms2aRow(1, QStringLiteral("a1"));
    const MailHeaderRef b = ms2aRow(2, QStringLiteral("a2"));
    host->state._messages = {a, b};
    // The key is the leading part of the recorded call. "flag:a2" matches "flag:a2|INBOX|2|5" and
    // leaves the call for a1 alone; the keys in hold are used the same way.
    actionSource.fail.insert(QStringLiteral("flag:a2"), QStringLiteral("NO [SERVERBUG] store failed"));
    host->state._selected = {a, b};
    // Through the menu: the pop-up is answered by clicking the fifth colour.
    host->state._lastPointerDown = host->mapToGlobal(QPoint(40, 40));
    host->show();
    auto menu = actions->_messageMenu(a);
    QWidget* popup = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((popup = QApplication::activePopupWidget()) != nullptr, 5000);
    auto* five = popup->findChild<QWidget*>(QStringLiteral("mctx-flag-5"));
    ASSERT_TRUE(five);
    QTest::mouseClick(five, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(host->snacks.size(), 1, 5000);
    EXPECT_EQ(host->snacks.first(), QStringLiteral("NO [SERVERBUG] store failed"));
    EXPECT_EQ(actionSource.actions, (QStringList{"flag:a1|INBOX|1|5", "flag:a2|INBOX|2|5"}));
    // The same two objects as before, so not even an unchanged copy was put in their place.
    EXPECT_EQ(host->state._messages, (QList<MailHeaderRef>{a, b}));
    EXPECT_EQ(host->state._messages.first()->fl, -1);
}

// Holds a call at the server, leaves the view, and then lets the answer come in. The answer
// belongs to a list that is no longer shown, so it may not touch rows or count as a change.
TEST_F(ActionsFixture, AnswersAfterTheViewChangedReachOnlyTheServer) {
    threeAccounts();
    // The held text names the call to stop and also decides which action is started; leave then
    // alters the host the way a user moving on would.
    struct Case {
        const char* name;
        QString held;
        std::function<void(ActionsHost&)> leave;
    };
    const QList<Case> cases = {
        {"another account", QStringLiteral("seen:"), [](ActionsHost& h) {
             h.state._account = *EmailAccountRepository::instance().byId(QStringLiteral("a2"));
             h.state._unifiedKind.reset();
             h.state._view = QStringLiteral("INBOX");
         }},
        {"another mailbox", QStringLiteral("flag:"), [](ActionsHost& h) {
             h.state._unifiedKind.reset();
             h.state._view = QStringLiteral("IMAP_FOLDER");
             h.state._imapPath = QStringLiteral("Archive");
         }},
        {"another workspace", QStringLiteral("seen:"), [](ActionsHost& h) { ++h.session; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The previous round left the host in another view, so all four fields go back to the
        // unified inbox of a1 before the next action starts.
        host->state._view = QStringLiteral("UNIFIED");
        host->state._unifiedKind = QStringLiteral("inbox");
        host->state._imapPath.reset();
        host->state._account = *EmailAccountRepository::instance().byId(QStringLiteral("a1"));
        const MailHeaderRef a = ms2aRow(1, QStringLiteral("a1"));
        host->state._messages = {a};
        actionSource.actions.clear();
        actionSource.hold = {k.held};
        auto task = k.held == u"seen:" ? actions->_setRead(*host->state._account, {a}, true)
                                       : actions->_setFlag(*host->state._account, {a}, 2);
        // The view may be left only once the call is waiting. Leaving earlier would test an action
        // started in the new view instead of a late answer.
        QTRY_VERIFY_WITH_TIMEOUT(actionSource.waiting(k.held), 5000);
        k.leave(*host);
        // The list of the new view happens to hold the same row object: it must stay untouched.
        const int changes = host->changes;
        actionSource.open(k.held);
        QTRY_VERIFY_WITH_TIMEOUT(!actionSource.anyWaiting(), 5000);
        // Lets the resumed action run to its end first. Without this the list would look untouched
        // simply because nothing had happened yet.
        QCoreApplication::processEvents();
        EXPECT_EQ(actionSource.actions.size(), 1) << "the server was still asked";
        EXPECT_EQ(host->state._messages.first(), a);
        EXPECT_EQ(host->changes, changes);
        actionSource.hold.clear();
    }
}

// The user still learns that the delete failed, even after moving on. The reload is skipped,
// because the list now shown belongs to Archive and lost nothing.
TEST_F(ActionsFixture, AFailedDeleteInAViewLeftBehindDoesNotReloadTheNewOne) {
    threeAccounts();
    const MailHeaderRef a = ms2aRow(1, QStringLiteral("a1"));
    host->state._messages = {a, ms2aRow(2, QStringLiteral("a1"))};
    actionSource.hold = {QStringLiteral("delete:")};
    actionSource.fail.insert(QStringLiteral("delete:"), QStringLiteral("connection reset"));
    auto task = actions->_deleteMessagesNow({a});
    QTRY_VERIFY_WITH_TIMEOUT(actionSource.waiting(QStringLiteral("delete:")), 5000);
    openImapBox(QStringLiteral("Archive"));
    actionSource.openAll();
    QTRY_COMPARE_WITH_TIMEOUT(host->snacks.size(), 1, 5000);
    EXPECT_EQ(host->snacks.first(), QStringLiteral("Delete failed: connection reset"));
    EXPECT_EQ(host->refreshes, 0);
    // The flag has to fall on this path as well: a later delete waits for it before it asks the
    // server.
    EXPECT_FALSE(host->state._deleting);
}

// Rows 0 to 4 carry the UIDs 1 to 5. The message opened next is the one at the old position in the
// shortened list, or the last one if that position is gone.
TEST_F(ActionsFixture, DeletingTheOpenMessageOpensTheOneThatTookItsPlace) {
    threeAccounts();
    // The current and deleted fields are positions, while opened is a UID. Deleting position 2
    // leaves 1, 2, 4, 5 and opens 4; deleting position 4 leaves 1 to 4 and also opens 4. Deleting
    // positions 0 and 1 with 1 open leaves 3, 4, 5, where position 1 is 4 again.
    struct Case {
        const char* name;
        bool narrow;
        int current;           // index into the five rows
        QList<int> deleted;    // indexes
        std::optional<qint64> opened;
    };
    const QList<Case> cases = {
        {"the middle one", false, 2, {2}, 4},
        {"the last one", false, 4, {4}, 4},
        {"two with the open one", false, 1, {0, 1}, 4},
        {"a narrow layout opens nothing", true, 2, {2}, std::nullopt},
        {"an unopened one keeps the open message", false, 0, {3}, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QList<MailHeaderRef> rows;
        for (int i = 1; i <= 5; ++i) rows << ms2aRow(i, QStringLiteral("a1"));
        host->state._messages = rows;
        host->state._narrow = k.narrow;
        host->state._current = rows[k.current];
        host->state._currentBody = MailBody{};
        host->state._narrowOpen = true;
        // The anchor and the selection are set so the checks below can see them cleared. Row 0 is
        // selected even where it survives the delete, because the old selection is dropped in that
        // case too.
        host->state._anchor = 1;
        host->state._selected = {rows[0]};
        host->opened.clear();
        QList<MailHeaderRef> gone;
        for (int i : k.deleted) gone << rows[i];
        // Kept apart from the opened field: in the narrow case the open message is deleted but no
        // other one is opened, and the layout goes back to the list.
        const bool openGone = k.deleted.contains(k.current);
        auto task = actions->_deleteMessagesNow(gone);
        // The flag alone is no sign of completion, since it is also false before a delete starts.
        // The snack is cleared afterwards so that the next round waits for its own.
        QTRY_VERIFY_WITH_TIMEOUT(!host->state._deleting && !host->snacks.isEmpty(), 5000);
        host->snacks.clear();
        EXPECT_EQ(host->state._messages.size(), 5 - k.deleted.size());
        EXPECT_FALSE(host->state._anchor.has_value());
        if (k.opened) {
            ASSERT_EQ(host->opened.size(), 1);
            EXPECT_EQ(*host->opened.first()->uid, *k.opened);
            // After a delete the selection is either exactly the newly opened message or empty.
            EXPECT_EQ(host->state._selected, (QList<MailHeaderRef>{host->opened.first()}));
        } else {
            EXPECT_TRUE(host->opened.isEmpty());
            EXPECT_TRUE(host->state._selected.isEmpty());
        }
        if (openGone && !k.opened) {
            EXPECT_FALSE(host->state._current);
            EXPECT_FALSE(host->state._narrowOpen);
        }
        if (!openGone) {
            EXPECT_EQ(host->state._current, rows[k.current]);
        }
        EXPECT_GT(host->focused, 0);
    }
}

// Rows 1 and 4 share a1 and its inbox and go out together; row 3 lies in another mailbox and needs
// its own call. Unlike the read calls, these follow the order in which each account and mailbox
// first appears in the list, so a2 comes between the two calls of a1.
TEST_F(ActionsFixture, DeletingTwoAccountsCallsEachAccountAndMailboxOnce) {
    threeAccounts();
    // The two flags say whether the server moved that account's messages to a Trash. One account
    // with a move is enough for the snack to speak of the Trash, and its number counts all four
    // rows of both accounts.
    struct Case {
        const char* name;
        bool a1Trash;
        bool a2Trash;
        QString snack;
    };
    const QList<Case> cases = {
        {"either moved to Trash", false, true, QStringLiteral("4 moved to Trash")},
        {"none had a Trash", false, false, QStringLiteral("4 deleted")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QList<MailHeaderRef> rows = {ms2aRow(1, QStringLiteral("a1")), ms2aRow(2, QStringLiteral("a2")),
                                           ms2aRow(3, QStringLiteral("a1"), QStringLiteral("Lists")), ms2aRow(4, QStringLiteral("a1"))};
        host->state._messages = rows;
        actionSource.actions.clear();
        actionSource.movedToTrash = {{QStringLiteral("a1"), k.a1Trash}, {QStringLiteral("a2"), k.a2Trash}};
        host->snacks.clear();
        host->boxLoads.clear();
        auto task = actions->_deleteMessagesNow(rows);
        // Checked before any event is processed, so the rows must have gone during the call itself
        // and not after an answer.
        EXPECT_TRUE(host->state._messages.isEmpty()) << "the list changes before the server answers";
        QTRY_COMPARE_WITH_TIMEOUT(host->snacks.size(), 1, 5000);
        EXPECT_EQ(actionSource.actions, (QStringList{"delete:a1|-|1,4", "delete:a2|-|2", "delete:a1|Lists|3"}));
        EXPECT_EQ(host->snacks.first(), k.snack);
        // Account a1 was called twice but its mailbox list is reloaded once, after both calls.
        EXPECT_EQ(host->boxLoads, (QStringList{"a1", "a2"}));
    }
    // POP3 rows delete by sequence number and reload no mailbox list.
    MailHeaderItem pop = *ms2aRow(0, QStringLiteral("p3"));
    // Without a UID the sequence number identifies the row. It is recorded with a minus sign, so
    // sequence number 3 shows as "-3" in the last field below, while the lone "-" before it stands
    // in the mailbox field.
    pop.uid.reset();
    pop.seq = 3;
    const MailHeaderRef popRow = std::make_shared<const MailHeaderItem>(pop);
    host->state._messages = {popRow};
    actionSource.actions.clear();
    host->boxLoads.clear();
    host->snacks.clear();
    auto task = actions->_deleteMessagesNow({popRow});
    QTRY_COMPARE_WITH_TIMEOUT(host->snacks.size(), 1, 5000);
    EXPECT_EQ(actionSource.actions, (QStringList{"delete:p3|-|-3"}));
    EXPECT_TRUE(host->boxLoads.isEmpty());
}

TEST_F(ActionsFixture, ASecondDeleteLeavesTheListAtOnceAndWaitsForTheFirst) {
    threeAccounts();
    QList<MailHeaderRef> rows;
    for (int i = 1; i <= 4; ++i) rows << ms2aRow(i, QStringLiteral("a1"));
    host->state._messages = rows;
    // The key ends with the UID, so the delete of row 1 is held and the one of row 2 would pass if
    // it were sent too early.
    actionSource.hold = {QStringLiteral("delete:a1|-|1")};
    auto first = actions->_deleteMessagesNow({rows[0]});
    QTRY_VERIFY_WITH_TIMEOUT(actionSource.waiting(QStringLiteral("delete:a1|-|1")), 5000);
    auto second = actions->_deleteMessagesNow({rows[1]});
    // Both rows are gone although neither call has been answered: the list does not wait, only the
    // server calls do.
    EXPECT_EQ(rowSubjects(), (QStringList{"3", "4"}));
    // The second waits in steps for the first; its step timer is what runs now.
    QCoreApplication::processEvents();
    EXPECT_EQ(actionSource.actions, (QStringList{"delete:a1|-|1"}));
    EXPECT_TRUE(host->state._deleting);
    actionSource.open(QStringLiteral("delete:a1|-|1"));
    // Twice the usual limit, because the second delete notices the end of the first at its next
    // timer step and only then sends its own call.
    QTRY_COMPARE_WITH_TIMEOUT(host->snacks.size(), 2, 10000);
    EXPECT_EQ(actionSource.actions, (QStringList{"delete:a1|-|1", "delete:a1|-|2"}));
    EXPECT_FALSE(host->state._deleting);
}

TEST_F(ActionsFixture, AFailedDeleteReportsAndReloadsWhatTheServerHolds) {
    threeAccounts();
    const QList<MailHeaderRef> rows = {ms2aRow(1, QStringLiteral("a1")), ms2aRow(2, QStringLiteral("a2"))};
    host->state._messages = rows;
    actionSource.fail.insert(QStringLiteral("delete:a2"), QStringLiteral("mailbox not found: INBOX"));
    auto task = actions->_deleteMessagesNow(rows);
    QTRY_COMPARE_WITH_TIMEOUT(host->snacks.size(), 1, 5000);
    EXPECT_EQ(host->snacks.first(), QStringLiteral("Delete failed: mailbox not found: INBOX"));
    // The rows left the list before the server was asked, so after a failure the list may lack
    // messages that still exist. One reload brings it back in line; it covers both accounts,
    // though only a2 failed.
    EXPECT_EQ(host->refreshes, 1);
    EXPECT_EQ(actionSource.actions.size(), 2);
    EXPECT_FALSE(host->state._deleting);
}

TEST_F(ActionsFixture, DeleteDoesNothingWhereItHasNothingToDo) {
    threeAccounts();
    const MailHeaderRef a = ms2aRow(1, QStringLiteral("a1"));
    // Each case starts from a state in which a delete would work and takes one condition away
    // through set; the last one leaves the state alone and passes no messages instead.
    struct Case {
        const char* name;
        std::function<void(MailPageState&)> set;
        QList<MailHeaderRef> headers;
    };
    const QList<Case> cases = {
        {"no account", [](MailPageState& s) { s._account.reset(); }, {a}},
        {"the drafts list", [](MailPageState& s) { s._view = QStringLiteral("DRAFTS"); s._unifiedKind.reset(); }, {a}},
        {"a template folder", [](MailPageState& s) { s._templateFolderId = QStringLiteral("utf-1"); }, {a}},
        {"no messages", [](MailPageState&) {}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MailPageState s;
        s._account = *EmailAccountRepository::instance().byId(QStringLiteral("a1"));
        s._view = QStringLiteral("UNIFIED");
        s._unifiedKind = QStringLiteral("inbox");
        s._messages = {a};
        k.set(s);
        // The whole state is replaced, so a condition removed in one round cannot carry over into
        // the next.
        host->state = s;
        auto task = actions->_deleteMessagesNow(k.headers);
        // Gives a call that should not exist the chance to show itself before the checks.
        QCoreApplication::processEvents();
        EXPECT_EQ(host->state._messages.size(), 1);
        EXPECT_TRUE(actionSource.actions.isEmpty());
    }
    // The delete key with nothing open and nothing selected.
    host->state = MailPageState{};
    host->state._account = *EmailAccountRepository::instance().byId(QStringLiteral("a1"));
    host->state._messages = {a};
    auto task = actions->_deleteNow();
    QCoreApplication::processEvents();
    EXPECT_EQ(host->state._messages.size(), 1);
}

TEST_F(ActionsFixture, DeleteNowTakesTheSelectionInItsOrderElseTheOpenMessage) {
    threeAccounts();
    QList<MailHeaderRef> rows;
    for (int i = 1; i <= 4; ++i) rows << ms2aRow(i, QStringLiteral("a1"));
    host->state._messages = rows;
    host->state._current = rows[0];
    // The order is deliberately not that of the list. The UIDs are sent as selected, 4, 2, 3, and
    // not sorted to 2, 3, 4. The open row 0 is not part of the selection and survives.
    host->state._selected = {rows[3], rows[1], rows[2]};
    auto three = actions->_deleteNow();
    QTRY_COMPARE_WITH_TIMEOUT(host->snacks.size(), 1, 5000);
    EXPECT_EQ(actionSource.actions, (QStringList{"delete:a1|-|4,2,3"}));
    EXPECT_EQ(host->snacks.first(), QStringLiteral("3 moved to Trash"));
    // The first delete emptied the selection and kept the open message, so this second call falls
    // back to that message, UID 1.
    auto one = actions->_deleteNow();
    QTRY_COMPARE_WITH_TIMEOUT(host->snacks.size(), 2, 5000);
    EXPECT_EQ(actionSource.actions.last(), QStringLiteral("delete:a1|-|1"));
}

// A number may be named only if it is certainly the whole mailbox: the mailbox to empty is the
// open one and less than a full page was loaded. In all other cases the question says "every
// message", because the server may hold more than the list shows.
TEST_F(ActionsFixture, TheEmptyQuestionNeverUndercounts) {
    threeAccounts();
    // The openBox field is the mailbox on screen and path the one to be emptied; they differ when
    // the action comes from the tree. With deletedSince a number of rows is removed after loading.
    struct Case {
        const char* name;
        std::optional<QString> openBox;
        int loaded;
        QString path;
        bool junk;
        QString title;
        QString text;
        int deletedSince = 0;
    };
    const QList<Case> cases = {
        {"open Trash, a few loaded", QStringLiteral("Trash"), 3, QStringLiteral("Trash"), false, QStringLiteral("Empty Trash"),
         QStringLiteral("Delete the 3 messages in the Trash of ann@example.org for good?")},
        {"open Trash, a full page loaded", QStringLiteral("Trash"), 30, QStringLiteral("Trash"), false, QStringLiteral("Empty Trash"),
         QStringLiteral("Delete every message in the Trash of ann@example.org for good?")},
        {"open Trash, a full page loaded and three deleted since", QStringLiteral("Trash"), 30, QStringLiteral("Trash"), false,
         QStringLiteral("Empty Trash"), QStringLiteral("Delete every message in the Trash of ann@example.org for good?"), 3},
        {"Trash from the tree while the inbox is open", std::nullopt, 3, QStringLiteral("Trash"), false, QStringLiteral("Empty Trash"),
         QStringLiteral("Delete every message in the Trash of ann@example.org for good?")},
        {"Junk from the tree", QStringLiteral("Junk"), 3, QStringLiteral("Junk"), true, QStringLiteral("Empty Junk"),
         QStringLiteral("Delete every message in the Junk mailbox of ann@example.org for good?")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.openBox) openImapBox(*k.openBox);
        else {
            host->state._view = QStringLiteral("INBOX");
            host->state._imapPath.reset();
            host->state._unifiedKind.reset();
        }
        QList<MailHeaderRef> rows;
        for (int i = 1; i <= k.loaded; ++i) rows << ms2aRow(i, QStringLiteral("a1"), k.path);
        // Goes through listLoaded() instead of filling _messages directly, since the size of the
        // load matters and not the rows still left. With 30 loaded and 3 deleted the list holds
        // 27, which looks like a partial page but must not be given as the count.
        host->state.listLoaded(rows);
        host->state._messages.remove(0, k.deletedSince);
        auto task = actions->_emptyTrash(a1, k.path, k.junk);
        KeyboardActionsDialog* d = question();
        ASSERT_TRUE(d);
        const QString shown = questionText(d);
        EXPECT_TRUE(shown.contains(k.title)) << shown.toStdString();
        EXPECT_TRUE(shown.contains(k.text)) << shown.toStdString();
        QTest::keyClick(d, Qt::Key_Escape);
        // Escape may hide the dialog before it is destroyed, so either state ends the wait. The
        // deferred deletes are then run so that question() finds the new dialog in the next round.
        QTRY_VERIFY_WITH_TIMEOUT(!host->findChild<KeyboardActionsDialog*>(QStringLiteral("mail-empty-trash-dialog")) ||
                                     !host->findChild<KeyboardActionsDialog*>(QStringLiteral("mail-empty-trash-dialog"))->isVisible(),
                                 5000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(actionSource.actions.isEmpty()) << "every question was cancelled";
}

TEST_F(ActionsFixture, EmptyingTheOpenTrashClearsItsListAndReportsTheServersCount) {
    threeAccounts();
    openImapBox(QStringLiteral("Trash"));
    QList<MailHeaderRef> rows;
    for (int i = 1; i <= 30; ++i) rows << ms2aRow(i, QStringLiteral("a1"), QStringLiteral("Trash"));
    host->state._messages = rows;
    host->state._selected = {rows[2]};
    host->state._current = rows[1];
    host->state._currentBody = MailBody{};
    // Far more than the 30 loaded rows, so the snack can only be right if it takes the server's
    // number and not the length of the list.
    actionSource.emptied = 10000;
    auto task = actions->_emptyTrash(a1, QStringLiteral("Trash"));
    KeyboardActionsDialog* d = question();
    ASSERT_TRUE(d);
    QTest::keyClick(d, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(host->snacks.size(), 1, 5000);
    EXPECT_EQ(actionSource.actions, (QStringList{"empty:a1|Trash"}));
    EXPECT_EQ(host->snacks.first(), QStringLiteral("10000 messages deleted for good"));
    // The emptied mailbox is the open one, so nothing shown may survive: rows, selection, open
    // message and its body all go.
    EXPECT_TRUE(host->state._messages.isEmpty());
    EXPECT_TRUE(host->state._selected.isEmpty());
    EXPECT_FALSE(host->state._current);
    EXPECT_FALSE(host->state._currentBody);
    EXPECT_EQ(host->boxLoads, (QStringList{"a1"}));
}

// The first half empties a mailbox that is not on screen, the second fails to empty one that is.
// In both the rows stay. Emptying clears the list only after success, unlike a delete, which takes
// the rows out at once.
TEST_F(ActionsFixture, EmptyingJunkFromTheTreeLeavesTheOpenListAloneAndAFailureKeepsIt) {
    threeAccounts();
    host->state._view = QStringLiteral("INBOX");
    host->state._unifiedKind.reset();
    const QList<MailHeaderRef> rows = {ms2aRow(1, QStringLiteral("a1")), ms2aRow(2, QStringLiteral("a1"))};
    host->state._messages = rows;
    auto ok = actions->_emptyTrash(a1, QStringLiteral("Junk"), true);
    KeyboardActionsDialog* d = question();
    ASSERT_TRUE(d);
    QTest::mouseClick(d->confirmButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(host->snacks.size(), 1, 5000);
    EXPECT_EQ(host->state._messages, rows);
    // The first question must be destroyed before the second is asked, or question() could return
    // the old dialog.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    openImapBox(QStringLiteral("Trash"));
    actionSource.fail.insert(QStringLiteral("empty:"), QStringLiteral("NO [INUSE] mailbox busy"));
    auto failing = actions->_emptyTrash(a1, QStringLiteral("Trash"));
    d = question();
    ASSERT_TRUE(d);
    // The keypad's Enter, a different key code from the Return key; both have to confirm, as does
    // the button clicked above.
    QTest::keyClick(d, Qt::Key_Enter);
    QTRY_COMPARE_WITH_TIMEOUT(host->snacks.size(), 2, 5000);
    EXPECT_EQ(host->snacks.last(), QStringLiteral("Could not empty the mailbox: NO [INUSE] mailbox busy"));
    EXPECT_EQ(host->state._messages, rows);
}

TEST_F(ActionsFixture, TheWideMenuIsAPopUpAtThePointerAndTheNarrowOneASheet) {
    threeAccounts();
    host->show();
    // The pop-up is placed in global coordinates, and the window has no settled position on the
    // screen before it is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    const MailHeaderRef a = ms2aRow(1, QStringLiteral("a1"));
    host->state._messages = {a};

    // Wide, with a pointer: a pop-up at that point; choosing "read" marks it.
    const QPoint at = host->mapToGlobal(QPoint(120, 90));
    host->state._lastPointerDown = at;
    auto wide = actions->_messageMenu(a);
    QWidget* popup = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((popup = QApplication::activePopupWidget()) != nullptr, 5000);
    // The offscreen platform puts a window's content a frame's width inside its position.
    EXPECT_LE((popup->mapToGlobal(QPoint(0, 0)) - at).manhattanLength(), 4);
    auto* row = popup->findChild<MenuRow*>(QStringLiteral("mctx-read"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->height(), 36);
    QTest::mouseClick(row, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(host->state._messages.first()->r, 5000);
    EXPECT_EQ(actionSource.actions, (QStringList{"seen:a1|INBOX|1|1"}));
    EXPECT_FALSE(QApplication::activePopupWidget());

    // The keys reach an entry: Down to the first row, on to "reply", Enter chooses it.
    auto keyed = actions->_messageMenu(host->state._messages.first());
    // This menu was opened on the row read from the list, not on a: marking it read replaced the
    // object, and a is no longer in the list.
    QTRY_VERIFY_WITH_TIMEOUT((popup = QApplication::activePopupWidget()) != nullptr, 5000);
    QTest::keyClick(popup, Qt::Key_Down);
    ASSERT_TRUE(popup->focusWidget());
    EXPECT_EQ(popup->focusWidget()->objectName(), QStringLiteral("mctx-open"));
    // Sent to the row that now has the focus, as the first Down moved it from the pop-up into its
    // entries. The separators and entries are reached in menu order, so "reply" follows "open".
    QTest::keyClick(popup->focusWidget(), Qt::Key_Down);
    EXPECT_EQ(popup->focusWidget()->objectName(), QStringLiteral("mctx-reply"));
    QTest::keyClick(popup->focusWidget(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(host->replies, 1, 5000);

    // Esc dismisses it and nothing happens.
    auto dismissed = actions->_messageMenu(host->state._messages.first());
    QTRY_VERIFY_WITH_TIMEOUT((popup = QApplication::activePopupWidget()) != nullptr, 5000);
    QTest::keyClick(popup, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activePopupWidget(), 5000);
    QCoreApplication::processEvents();
    // Still just the "seen" call of the first part; neither replying nor dismissing the menu asked
    // the server for anything.
    EXPECT_EQ(actionSource.actions.size(), 1);

    // Narrow: a bottom sheet; the flag row's current flag is filled, choosing one flags the message.
    host->state._narrow = true;
    auto narrow = actions->_messageMenu(host->state._messages.first());
    QWidget* sheet = nullptr;
    // The sheet is looked up as a child of the window because it is no pop-up window of its own.
    // The object may exist before it is shown, hence the wait for visibility too.
    QTRY_VERIFY_WITH_TIMEOUT((sheet = host->window()->findChild<QWidget*>(QStringLiteral("mctx-sheet"))) && sheet->isVisible(), 5000);
    EXPECT_FALSE(QApplication::activePopupWidget());
    auto* flag = sheet->findChild<QWidget*>(QStringLiteral("mctx-flag-6"));
    ASSERT_TRUE(flag);
    QTest::mouseClick(flag, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(host->state._messages.first()->fl, 6, 5000);
    EXPECT_EQ(actionSource.actions.last(), QStringLiteral("flag:a1|INBOX|1|6"));
}

// Runs the actions one after another on the same host, without clearing the records. The order of
// the cases matters: the counts in later checks build on the earlier ones.
TEST_F(ActionsFixture, MenuActionsReachTheScreenAndTheMoveHooks) {
    threeAccounts();
    withMoves();
    host->show();
    const MailHeaderRef a = ms2aRow(1, QStringLiteral("a1"));
    const MailHeaderRef b = ms2aRow(2, QStringLiteral("a2"));
    host->state._messages = {a, b};
    // The value is what the menu entry would deliver. A check runs after its action is finished
    // and looks at the screen's records, the move hooks' records or the server calls. For junk the
    // hooks are called once per message, not once for both.
    struct Case {
        QString value;
        QList<MailHeaderRef> selected;
        std::function<void()> check;
    };
    const QList<Case> cases = {
        {QStringLiteral("open"), {a, b}, [&] {
             // The menu was built over two selected rows, yet opening picks the clicked one and
             // narrows the selection to it.
             EXPECT_EQ(host->opened.last(), a);
             EXPECT_EQ(host->state._selected, (QList<MailHeaderRef>{a}));
             EXPECT_TRUE(host->state._narrowOpen);
         }},
        {QStringLiteral("reply"), {}, [&] { EXPECT_EQ(host->replies, 1); EXPECT_EQ(host->opened.last(), a); }},
        {QStringLiteral("forward"), {}, [&] { EXPECT_EQ(host->forwards, 1); }},
        {QStringLiteral("junk"), {a, b}, [&] { EXPECT_EQ(moves, (QStringList{"drop:a1|Junk|1", "drop:a1|Junk|2"})); }},
        {QStringLiteral("archive"), {}, [&] { EXPECT_EQ(moves.last(), QStringLiteral("drop:a1|Archive|1")); }},
        {QStringLiteral("move"), {}, [&] { EXPECT_EQ(moves.last(), QStringLiteral("move:1")); }},
        {QStringLiteral("copy"), {}, [&] { EXPECT_EQ(moves.last(), QStringLiteral("copy:a1|1")); }},
        {QStringLiteral("flag:-1"), {}, [&] { EXPECT_EQ(actionSource.actions.last(), QStringLiteral("flag:a1|INBOX|1|-1")); }},
        {QStringLiteral("flag:99"), {}, [&] { EXPECT_EQ(actionSource.actions.size(), 1) << "an unknown colour sets nothing"; }},
        // Both rows are copies by now (the flag changes replaced them): select what the list holds.
        {QStringLiteral("delete"), {}, [&] {
             // Position 0 still holds the flag call from before, so the two deletes start at 1.
             // The unknown colour 99 added none.
             EXPECT_EQ(actionSource.actions.mid(1), (QStringList{"delete:a1|-|1", "delete:a2|-|2"}));
             EXPECT_TRUE(host->state._messages.isEmpty());
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value.toStdString());
        host->state._selected = k.value == u"delete" ? host->state._messages : k.selected;
        bool done = false;
        // The row is read from the list in each round, because a flag change puts a new object in
        // its place and the old pointer would no longer match.
        auto run = actions->_runAction(k.value, actions->_menuFor(host->state._messages.first()), host->state._messages.first());
        // Sets done when the whole action has ended, so that a check does not run halfway through
        // it.
        QCoro::connect(std::move(run), host.get(), [&done] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
        k.check();
    }
}

TEST_F(ActionsFixture, SendingAgainOpensAFloatingComposeWithTheMessage) {
    threeAccounts();
    openImapBox(QStringLiteral("Sent"));
    MailHeaderItem item = *ms2aRow(8, QStringLiteral("a1"), QStringLiteral("Sent"), true);
    item.ta = QStringLiteral("kim@example.org");
    item.s = QStringLiteral("The reading plan");
    const MailHeaderRef h = std::make_shared<const MailHeaderItem>(item);
    host->state._messages = {h};
    // Carries an HTML part and no plain one, so the text for the new message has to be derived
    // from the HTML, with its entity and its bold tag.
    host->state._currentBody = MailBody{std::nullopt, std::nullopt, QStringLiteral("<p>Week one:&nbsp;<b>Genesis</b></p>"), {}};
    std::optional<MailComposeOptions> given;
    QString givenAccount;
    // Takes the place of the real compose window and records what it would have been given. The
    // function is static state that refers to locals of this test by reference, so it is removed
    // again below before they go out of scope.
    MailComposeDialog::setPresenterForTests([&](QWidget*, const EmailAccount& account, MailComposeOptions options)
                                                -> QCoro::Task<std::optional<bool>> {
        given = options;
        givenAccount = account.id;
        co_return std::nullopt;
    });
    // The "again" entry depends on the open mailbox, which is why Sent is opened first.
    ASSERT_TRUE(shape(actions->_menuFor(h).entries).contains(QStringLiteral("again")));
    bool done = false;
    QCoro::connect(actions->_runAction(QStringLiteral("again"), actions->_menuFor(h), h), host.get(), [&done] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done && given.has_value(), 5000);
    MailComposeDialog::setPresenterForTests({});
    // The message is opened before composing, as its body is needed for the new text.
    EXPECT_EQ(host->opened, (QList<MailHeaderRef>{h}));
    EXPECT_EQ(givenAccount, QStringLiteral("a1"));
    EXPECT_EQ(given->initialTo, QStringLiteral("kim@example.org"));
    EXPECT_EQ(given->initialSubject, QStringLiteral("The reading plan"));
    EXPECT_EQ(given->initialBody, mailBodyAsText(std::nullopt, QStringLiteral("<p>Week one:&nbsp;<b>Genesis</b></p>")));
    // Two empty texts would also be equal, so the comparison above proves something only together
    // with this line.
    EXPECT_FALSE(given->initialBody->isEmpty());
    EXPECT_FALSE(given->fullScreen);
}

} // namespace
} // namespace zelvora::test
