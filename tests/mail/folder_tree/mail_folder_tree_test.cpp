/*
 * Checks the mail folder tree by building it on a hand-made page state and comparing its rows, the
 * calls it makes and what it saves or paints. A test fills the repositories and the state's
 * fields, makes the tree, then clicks, drops or calls a tree method directly. The fixture's hooks
 * write their names into a shared list, so the checks cover the order of calls as well as their
 * arguments. A test that writes to the state itself rebuilds the tree before it reads the rows
 * again. Later tests watch the fade, the loading ring and the view's model to hold repainting down
 * to the rows that changed.
 */
#include "mail/folder_tree/folder_tree_fixture.h"

#include "support/long_press_hold.h"
#include "support/temp_home.h"
#include "ui/mail/compose/mail_templates_ui.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPaintEvent>
#include <QPushButton>
#include <QRegion>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QVariantAnimation>

namespace zelvora::test {
namespace {

using Tree = Ms2tTreeFixture;

// With no account there are no rows at all, not even the favourites header. The recorded list is
// compared whole, so the button must report the pick before it asks for a new message.
TEST_F(Tree, WithoutAccountsOnlyTheComposeButtonAndTemplatesRemain) {
    makeTree();
    EXPECT_TRUE(tree->rows().isEmpty());
    ASSERT_NE(tree->composeButton(), nullptr);
    QTest::mouseClick(tree->composeButton(), Qt::LeftButton);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("picked"), QStringLiteral("compose")}));
}

TEST_F(Tree, OrderOfAnImapAndAPop3Account) {
    // The blanks around this address are deliberate: the header's label is expected without them.
    addAccount(QStringLiteral("a1"), QStringLiteral(" ann@example.org "));
    addAccount(QStringLiteral("p1"), QStringLiteral(""), QStringLiteral("pop3"));
    MailFolderRepository::instance().createFolder(QStringLiteral("p1"), QStringLiteral("Receipts"));
    // The second folder's id comes from the returned value, the first one's from the repository.
    // Receipts is expected before Letters, so device folders stand in the order they were made and
    // not by name.
    const MailFolder second = MailFolderRepository::instance().createFolder(QStringLiteral("p1"), QStringLiteral("Letters"));
    state._boxesByAccount[QStringLiteral("a1")] =
        MailAccountBoxes{ms2tRoleBoxes() << ms2tBox(QStringLiteral("Work")), 4};
    // A POP3 account's list holds its inbox alone; its count never shows.
    state._boxesByAccount[QStringLiteral("p1")] = MailAccountBoxes{{ms2tBox(QStringLiteral("INBOX"), MailboxRole::inbox)}, 0};
    makeTree();
    const QStringList order = keys();
    // This is the whole order, so a row too many fails as surely as a missing one. The IMAP
    // account has junk and archive rows because its list has such boxes; the POP3 account has
    // neither, and its device folders follow its role rows.
    const QStringList expected = {
        "mbox-head-fav", "mbox-all-inbox", "mbox-fav-inbox-a1", "mbox-fav-inbox-p1", "mbox-all-sent",
        "mbox-head-acc:a1", "mbox-inbox-a1", "mbox-drafts-a1", "mbox-sent-a1", "mbox-junk-a1", "mbox-trash-a1",
        "mbox-archive-a1", "mbox-folder-a1-Work",
        "mbox-head-acc:p1", "mbox-inbox-p1", "mbox-drafts-p1", "mbox-sent-p1", "mbox-trash-p1",
        "mbox-local-" + MailFolderRepository::instance().foldersForAccount(QStringLiteral("p1")).first().id,
        "mbox-local-" + second.id};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(at(QStringLiteral("mbox-head-acc:a1")).label, QStringLiteral("ann@example.org"));
    EXPECT_EQ(at(QStringLiteral("mbox-head-acc:p1")).label, QStringLiteral("P1")) << "a blank address gives the display name";
    // The all-inboxes row adds up the accounts: 4 from a1 and 0 from p1 give 4.
    EXPECT_EQ(at(QStringLiteral("mbox-all-inbox")).count, 4);
    EXPECT_EQ(at(QStringLiteral("mbox-inbox-a1")).count, 4);
    EXPECT_EQ(at(QStringLiteral("mbox-inbox-p1")).count, 0);
    EXPECT_EQ(at(QStringLiteral("mbox-sent-a1")).label, QStringLiteral("Sent"));
    EXPECT_EQ(at(QStringLiteral("mbox-junk-a1")).icon, QStringLiteral("junk"));
    // POP3 rows have no server behind them: no menus on its role rows, no reload button.
    EXPECT_FALSE(at(QStringLiteral("mbox-sent-p1")).onMenu);
    EXPECT_FALSE(at(QStringLiteral("mbox-sent-p1")).onDrop);
    EXPECT_TRUE(at(QStringLiteral("mbox-local-") + second.id).onMenu);
    // In the favourites the account rows carry the account's own colour, which tells inboxes of
    // different accounts apart.
    EXPECT_EQ(at(QStringLiteral("mbox-fav-inbox-a1")).iconColor, mailAccountColors().of(QStringLiteral("a1")));
}

TEST_F(Tree, FavouritesFoldAsAWholeOrOnlyTheirAccountRows) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    addAccount(QStringLiteral("a2"), QStringLiteral("bob@example.org"));
    state._boxesByAccount[QStringLiteral("a1")] = MailAccountBoxes{ms2tRoleBoxes(), 3};
    state._boxesByAccount[QStringLiteral("a2")] = MailAccountBoxes{ms2tRoleBoxes(), 5};
    makeTree();
    // The total is the sum of both lists, 3 + 5 = 8. It must stay 8 below, when the rows it is
    // made of are folded away.
    ASSERT_EQ(at(QStringLiteral("mbox-all-inbox")).count, 8);

    click(QStringLiteral("mbox-head-fav"));
    EXPECT_TRUE(at(QStringLiteral("mbox-head-fav")).folded);
    EXPECT_EQ(tree->row(QStringLiteral("mbox-all-inbox")), nullptr);
    EXPECT_EQ(tree->row(QStringLiteral("mbox-all-sent")), nullptr);
    EXPECT_NE(tree->row(QStringLiteral("mbox-inbox-a1")), nullptr) << "the account sections stay";
    // The second click opens the section again; the next step needs the all-inboxes row on screen
    // to find its chevron.
    click(QStringLiteral("mbox-head-fav"));

    // The chevron of the all-inboxes row folds its account rows; the row itself stays with its total.
    QTest::mouseClick(tree->rowsWidget(), Qt::LeftButton, {}, tree->chevronRect(QStringLiteral("mbox-all-inbox")).center());
    EXPECT_EQ(tree->row(QStringLiteral("mbox-fav-inbox-a1")), nullptr);
    EXPECT_EQ(tree->row(QStringLiteral("mbox-fav-inbox-a2")), nullptr);
    EXPECT_EQ(at(QStringLiteral("mbox-all-inbox")).count, 8);
    EXPECT_NE(tree->row(QStringLiteral("mbox-all-sent")), nullptr);
    EXPECT_TRUE(calls.filter(QStringLiteral("unified")).isEmpty()) << "a chevron tap opens nothing";
    // The header was folded and opened again, so its key "fav" has left the saved list and the key
    // of the chevron's fold stands there alone.
    EXPECT_EQ(prefs->getStringList(MailFolderTree::kCollapsedKey), QStringList{QStringLiteral("fav:inbox")});

    // A click on the row away from its chevron opens the unified view, so the same row has two
    // targets.
    click(QStringLiteral("mbox-all-inbox"));
    click(QStringLiteral("mbox-all-sent"));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("unified:inbox"), QStringLiteral("unified:sent")}));
}

TEST_F(Tree, RoleRowsAndTheirSelection) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    // No junk and no archive; the sent box shares its name with a role-less "Sent Items".
    state._boxesByAccount[QStringLiteral("a1")] = MailAccountBoxes{
        {ms2tBox(QStringLiteral("INBOX"), MailboxRole::inbox), ms2tBox(QStringLiteral("Sent Messages"), MailboxRole::sent),
         ms2tBox(QStringLiteral("Sent Items")), ms2tBox(QStringLiteral("Deleted"), MailboxRole::trash)},
        0};
    makeTree();
    EXPECT_EQ(tree->row(QStringLiteral("mbox-junk-a1")), nullptr);
    EXPECT_EQ(tree->row(QStringLiteral("mbox-archive-a1")), nullptr);
    // The mailbox's own name is added in brackets to tell the two sent boxes apart. The trash box
    // is called "Deleted", but nothing competes with it, so its row keeps the plain role name.
    EXPECT_EQ(at(QStringLiteral("mbox-sent-a1")).label, QStringLiteral("Sent (Sent Messages)"));
    EXPECT_EQ(at(QStringLiteral("mbox-trash-a1")).label, QStringLiteral("Trash"));

    click(QStringLiteral("mbox-trash-a1"));
    EXPECT_TRUE(calls.contains(QStringLiteral("selectBox:Deleted")));
    state._view = QStringLiteral("IMAP_FOLDER"); // as the page's loader leaves it
    state._imapPath = QStringLiteral("Deleted");
    // The click merely recorded the call to the loader. The state is set by hand as the loader
    // would, and the rebuild carries it into the rows.
    tree->_buildFolderTree();
    EXPECT_TRUE(at(QStringLiteral("mbox-trash-a1")).selected);
    EXPECT_FALSE(at(QStringLiteral("mbox-inbox-a1")).selected);

    // A unified view shows no account row as selected, and the favourites' account rows never are.
    state._unifiedKind = QStringLiteral("inbox");
    tree->_buildFolderTree();
    // The view and path still name the "Deleted" mailbox here, so the unified kind has to win over
    // them. Every row is compared, which also covers the favourites' rows for each account.
    for (const MailTreeRow& r : tree->rows())
        EXPECT_EQ(r.selected, r.key == u"mbox-all-inbox") << r.key.toStdString();
}

// Inbox, drafts, sent and trash need no mailbox list. Junk and archive do, so they are absent
// here, and the reload row closes the section.
TEST_F(Tree, AnImapAccountWithoutAListKeepsItsFixedRowsAndOffersAReload) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    makeTree();
    // The list is cut at the account's header, which leaves the favourites out of the comparison.
    EXPECT_EQ(keys().mid(keys().indexOf(QStringLiteral("mbox-head-acc:a1"))),
              (QStringList{"mbox-head-acc:a1", "mbox-inbox-a1", "mbox-drafts-a1", "mbox-sent-a1", "mbox-trash-a1", "mbox-reload-a1"}));
    click(QStringLiteral("mbox-reload-a1"));
    EXPECT_EQ(calls, QStringList{QStringLiteral("loadBoxes:a1")});

    // Sent and trash without a mailbox open their empty views and fetch nothing.
    state._account = EmailAccountRepository::instance().accounts().first();
    // A message and the loading flag are put in first, so that the checks below can see them
    // cleared. On an empty state they would pass without the click doing anything.
    state._messages = {std::make_shared<const MailHeaderItem>(ms1Header(1, QStringLiteral("s"), QStringLiteral("A")))};
    state._loading = true;
    calls.clear();
    click(QStringLiteral("mbox-sent-a1"));
    EXPECT_EQ(state._view, QStringLiteral("SENT"));
    EXPECT_TRUE(state._messages.isEmpty());
    EXPECT_FALSE(state._loading);
    // The pick is the sole call: nothing is asked of a server, which is why the loading flag has
    // to be dropped by the click itself.
    EXPECT_EQ(calls, QStringList{QStringLiteral("picked")});
    EXPECT_TRUE(at(QStringLiteral("mbox-sent-a1")).selected);
    EXPECT_FALSE(at(QStringLiteral("mbox-sent-a1")).onMenu) << "no mailbox, no menu";

    // While the list loads the header shows the ring and the reload button goes.
    state._boxesLoading.insert(QStringLiteral("a1"));
    tree->_buildFolderTree();
    EXPECT_TRUE(at(QStringLiteral("mbox-head-acc:a1")).loading);
    EXPECT_EQ(tree->row(QStringLiteral("mbox-reload-a1")), nullptr);
    // The timer that turns the ring runs while a header is loading and must stop with it, or it
    // would go on waking the program for nothing.
    EXPECT_TRUE(tree->findChild<QTimer*>(QStringLiteral("mail-tree-spin"))->isActive());
    // Loading ends as it would on the page: the account leaves the loading set and its list is
    // filled in before the rebuild.
    state._boxesLoading.clear();
    state._boxesByAccount[QStringLiteral("a1")] = MailAccountBoxes{ms2tRoleBoxes(), 0};
    tree->_buildFolderTree();
    EXPECT_FALSE(tree->findChild<QTimer*>(QStringLiteral("mail-tree-spin"))->isActive());
}

TEST_F(Tree, OtherFoldersAsATreeWithDimmedNodes) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    // "Projects" is no mailbox; "Old" cannot be selected; "Shared" cannot either but has children.
    state._boxesByAccount[QStringLiteral("a1")] = MailAccountBoxes{
        ms2tRoleBoxes() << ms2tBox(QStringLiteral("Projects/2024/Q1")) << ms2tBox(QStringLiteral("Projects/Alpha"))
                        << ms2tBox(QStringLiteral("Old"), MailboxRole::other, false)
                        << ms2tBox(QStringLiteral("Shared"), MailboxRole::other, false) << ms2tBox(QStringLiteral("Shared/Team"))
                        << ms2tBox(QStringLiteral("work")) << ms2tBox(QStringLiteral("Work")),
        0};
    makeTree();
    const QString p = QStringLiteral("mbox-folder-a1-");
    // Filtering by the prefix leaves the role rows out, as their keys have another form. What
    // remains is the folder part of the tree, in the order shown.
    const QStringList others = keys().filter(p);
    // Sorting works level by level, with children right after their parent: "2024" and its "Q1"
    // come before "Alpha", and all of them before "Shared". The two names that differ only in case
    // have separate keys, so neither replaces the other.
    EXPECT_EQ(others, (QStringList{p + "Old", p + "Projects", p + "Projects/2024", p + "Projects/2024/Q1", p + "Projects/Alpha",
                                   p + "Shared", p + "Shared/Team", p + "work", p + "Work"}))
        << "levels sorted by lower-cased label, names that differ in case both kept";

    // Here folds means that the row has a key to fold by, and live that it is a mailbox that can
    // be opened. The special icon marks a path that no mailbox stands for. "Shared" is listed,
    // though it can't be selected, so it is dim but keeps the plain folder icon.
    struct Case {
        const char* path;
        int depth;
        bool dim;
        const char* icon;
        bool folds;
        bool live;
    } cases[] = {
        {"Old", 0, true, "folder", false, false},
        {"Projects", 0, true, "folder_special", true, false},
        {"Projects/2024", 1, true, "folder_special", true, false},
        {"Projects/2024/Q1", 2, false, "folder", false, true},
        {"Shared", 0, true, "folder", true, false},
        {"Shared/Team", 1, false, "folder", false, true},
        {"Work", 0, false, "folder", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const MailTreeRow& r = at(p + QString::fromLatin1(c.path));
        EXPECT_EQ(r.depth, c.depth);
        EXPECT_EQ(r.dim, c.dim);
        EXPECT_EQ(r.icon, QString::fromLatin1(c.icon));
        EXPECT_EQ(r.expandKey.has_value(), c.folds);
        EXPECT_EQ(bool(r.onMenu), c.live);
        EXPECT_EQ(bool(r.onDrop), c.live);
        // A row answers a tap for either of two reasons, opening or folding. "Old" has neither and
        // must have no handler at all.
        EXPECT_EQ(bool(r.onTap), c.live || c.folds) << "a dead leaf is inert";
    }

    // A tap on the missing parent folds its children and is remembered; on a live node it opens it.
    click(p + QStringLiteral("Projects"));
    EXPECT_EQ(tree->row(p + QStringLiteral("Projects/Alpha")), nullptr);
    // The fold key is made of the account and the full path, so folders of the same name in two
    // accounts, or at two levels, fold apart.
    EXPECT_TRUE(state._collapsed.contains(QStringLiteral("box:a1:Projects")));
    EXPECT_EQ(prefs->getStringList(MailFolderTree::kCollapsedKey), QStringList{QStringLiteral("box:a1:Projects")});
    click(p + QStringLiteral("Old"));
    // The list has not been cleared since the tree was made, so this also shows that folding
    // "Projects" called no hook.
    EXPECT_TRUE(calls.isEmpty()) << calls.join(u' ').toStdString();
    click(p + QStringLiteral("Shared/Team"));
    EXPECT_EQ(calls.last(), QStringLiteral("selectBox:Shared/Team"));
    // No account was current before. Opening a folder makes the folder's account the current one
    // as well.
    EXPECT_EQ(state._account->id, QStringLiteral("a1"));
}

TEST_F(Tree, DraftCountOnlyOnTheCurrentAccountOutsideUnifiedAndTemplates) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    addAccount(QStringLiteral("a2"), QStringLiteral("bob@example.org"));
    // The state has one draft count and not one per account, so it has to show on the current
    // account's row and nowhere else.
    state._draftCount = 3;
    struct Case {
        const char* account;
        const char* unified;
        const char* templateFolder;
        int a1, a2;
    } cases[] = {
        {"a1", nullptr, nullptr, 3, 0},
        {"a2", nullptr, nullptr, 0, 3},
        {"a1", "inbox", nullptr, 0, 0},
        {"a1", nullptr, "utf-1", 0, 0},
    };
    makeTree();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account);
        state._account = *EmailAccountRepository::instance().byId(QString::fromLatin1(c.account));
        // Both fields are written for each case, set or emptied, so that nothing of the case
        // before remains. In the third case the account is a1 as in the first, yet its 3 turns to
        // 0 because the unified view is open.
        state._unifiedKind = c.unified ? std::optional(QString::fromLatin1(c.unified)) : std::nullopt;
        state._templateFolderId = c.templateFolder ? std::optional(QString::fromLatin1(c.templateFolder)) : std::nullopt;
        tree->_buildFolderTree();
        EXPECT_EQ(at(QStringLiteral("mbox-drafts-a1")).count, c.a1);
        EXPECT_EQ(at(QStringLiteral("mbox-drafts-a2")).count, c.a2);
    }
}

TEST_F(Tree, OpeningAccountViews) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    addAccount(QStringLiteral("p1"), QStringLiteral("cy@example.org"), QStringLiteral("pop3"));
    makeTree();
    const EmailAccount a1 = *EmailAccountRepository::instance().byId(QStringLiteral("a1"));
    const EmailAccount p1 = *EmailAccountRepository::instance().byId(QStringLiteral("p1"));
    // The cases run on one state, so their order matters. The first opens a1 with no account
    // current and the sixth changes to p1; these two ask for the draft count, while the others
    // stay on their account and do not. A path sends an IMAP account to the mailbox loader, but a
    // POP3 account ignores it and loads its own drafts. Junk without a mailbox opens the trash
    // view.
    struct Case {
        const EmailAccount* account;
        MailboxRole role;
        std::optional<QString> path;
        const char* view;
        QStringList calls;
    } cases[] = {
        {&a1, MailboxRole::inbox, {}, "INBOX", {"picked", "draftCount", "fetchInbox"}},
        {&a1, MailboxRole::drafts, {}, "DRAFTS", {"picked", "loadDrafts"}},
        {&a1, MailboxRole::sent, {}, "SENT", {"picked"}},
        {&a1, MailboxRole::junk, {}, "TRASH", {"picked"}},
        {&a1, MailboxRole::drafts, QStringLiteral("Drafts"), "DRAFTS", {"picked", "selectBox:Drafts"}},
        {&p1, MailboxRole::drafts, QStringLiteral("Drafts"), "DRAFTS", {"picked", "draftCount", "loadDrafts"}},
        {&p1, MailboxRole::trash, {}, "TRASH", {"picked"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.view) + " " + c.account->id.toStdString());
        calls.clear();
        // The fields that opening a folder must reset are filled before each case. One left over
        // would show a stale message or keep another kind of view in front.
        state._unifiedKind = QStringLiteral("inbox");
        state._userFolderId = QStringLiteral("f");
        state._templateFolderId = QStringLiteral("t");
        state._current = std::make_shared<const MailHeaderItem>(ms1Header(1, QStringLiteral("s"), QStringLiteral("A")));
        state._narrowOpen = true;
        state._partialError = QStringLiteral("e");
        state._drafts = {MailDraftListItem{}};
        // This has to be worked out before the call, because the call replaces the current
        // account.
        const bool fresh = !state._account || state._account->id != c.account->id;
        tree->_openAccountFolder(*c.account, c.role, c.path);
        // With a path the page's mailbox loader sets the view.
        if (!c.path || c.account->incomingType != u"imap") {
            EXPECT_EQ(state._view, QString::fromLatin1(c.view));
        }
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(state._account->id, c.account->id);
        // A single field left set makes the whole expression true and fails the check.
        EXPECT_FALSE(state._unifiedKind || state._userFolderId || state._templateFolderId || state._current || state._partialError);
        EXPECT_FALSE(state._narrowOpen);
        // The drafts belong to an account. On the same account they may stay, so the list need not
        // go empty while it loads again.
        EXPECT_EQ(state._drafts.isEmpty(), fresh) << "only a new account drops the drafts list";
    }
}

// A device folder shows messages out of the account's inbox list, so opening one needs that list.
// The clicks cover the three cases: the same account with a list, another account, and the same
// account with an empty list.
TEST_F(Tree, OpeningADeviceFolderReusesTheLoadedInbox) {
    addAccount(QStringLiteral("p1"), QStringLiteral("cy@example.org"), QStringLiteral("pop3"));
    addAccount(QStringLiteral("p2"), QStringLiteral("dee@example.org"), QStringLiteral("pop3"));
    const MailFolder f1 = MailFolderRepository::instance().createFolder(QStringLiteral("p1"), QStringLiteral("Receipts"));
    const MailFolder f2 = MailFolderRepository::instance().createFolder(QStringLiteral("p2"), QStringLiteral("Church"));
    makeTree();
    state._account = *EmailAccountRepository::instance().byId(QStringLiteral("p1"));
    // One message is enough for the list to count as loaded.
    state._messages = {std::make_shared<const MailHeaderItem>(ms1Header(1, QStringLiteral("s"), QStringLiteral("A")))};
    click(QStringLiteral("mbox-local-") + f1.id);
    EXPECT_EQ(state._view, QStringLiteral("USER"));
    EXPECT_EQ(state._userFolderId, f1.id);
    EXPECT_EQ(calls, QStringList{QStringLiteral("picked")}) << "same account, list loaded: no fetch";
    EXPECT_TRUE(at(QStringLiteral("mbox-local-") + f1.id).selected);
    EXPECT_FALSE(at(QStringLiteral("mbox-inbox-p1")).selected);

    calls.clear();
    click(QStringLiteral("mbox-local-") + f2.id);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("picked"), QStringLiteral("fetchInbox")}));
    EXPECT_EQ(state._account->id, QStringLiteral("p2"));

    calls.clear();
    // The current account is already p2, so the empty list is the sole reason for the fetch that
    // follows.
    state._messages.clear();
    click(QStringLiteral("mbox-local-") + f2.id);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("picked"), QStringLiteral("fetchInbox")})) << "an empty list is fetched";
}

TEST_F(Tree, MenusAddButtonsAndDropsOnlyWhereTheHooksAre) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    addAccount(QStringLiteral("p1"), QStringLiteral("cy@example.org"), QStringLiteral("pop3"));
    const MailFolder f = MailFolderRepository::instance().createFolder(QStringLiteral("p1"), QStringLiteral("Receipts"));
    // "Work/Notes" is the one box listed here, so the tree adds "Work" itself as a parent without
    // a mailbox. The clicks and checks below need both kinds of row.
    state._boxesByAccount[QStringLiteral("a1")] = MailAccountBoxes{ms2tRoleBoxes() << ms2tBox(QStringLiteral("Work/Notes")), 0};
    // The tree is first made without hooks. A row may offer a menu, a drop or an add button only
    // where something will answer it.
    makeTree(false);
    for (const MailTreeRow& r : tree->rows()) {
        EXPECT_FALSE(r.onMenu) << r.key.toStdString();
        EXPECT_FALSE(r.onDrop) << r.key.toStdString();
        EXPECT_FALSE(r.onAdd) << r.key.toStdString();
    }
    EXPECT_FALSE(tree->addButtonRect(QStringLiteral("mbox-head-acc:a1")).isValid());
    // Without the hook the drop is refused, not taken and then lost.
    EXPECT_FALSE(drop(QStringLiteral("mbox-inbox-a1"), R"(["uid:1"])"));

    // The rows took their handlers when they were built, so hooks that are set later need a
    // rebuild to show.
    setHooks();
    tree->_buildFolderTree();
    click(QStringLiteral("mbox-head-acc:a1"), Qt::RightButton);
    click(QStringLiteral("mbox-junk-a1"), Qt::RightButton);
    click(QStringLiteral("mbox-folder-a1-Work/Notes"), Qt::RightButton);
    click(QStringLiteral("mbox-local-") + f.id, Qt::RightButton);
    click(QStringLiteral("mbox-inbox-a1"), Qt::RightButton);
    click(QStringLiteral("mbox-folder-a1-Work"), Qt::RightButton);
    // Six secondary clicks give four calls. Each record holds what the hook was given: the
    // account, then the path, and for a role row also the role.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("accountMenu:a1"), QStringLiteral("boxMenu:a1|Junk|MailboxRole.junk"),
                                  QStringLiteral("folderMenu:a1|Work/Notes"), QStringLiteral("userMenu:Receipts")}))
        << "the inbox and a missing parent have no menu";
    EXPECT_FALSE(at(QStringLiteral("mbox-head-acc:a1")).folded) << "a secondary click does not fold";

    calls.clear();
    // The add button lies inside the header row, where a tap elsewhere folds. The click must reach
    // the button and stop there.
    QTest::mouseClick(tree->rowsWidget(), Qt::LeftButton, {}, tree->addButtonRect(QStringLiteral("mbox-add-a1")).center());
    QTest::mouseClick(tree->rowsWidget(), Qt::LeftButton, {}, tree->addButtonRect(QStringLiteral("mbox-add-p1")).center());
    EXPECT_EQ(calls, (QStringList{QStringLiteral("addImap:a1"), QStringLiteral("addUser:p1")}));
    EXPECT_FALSE(at(QStringLiteral("mbox-head-acc:a1")).folded) << "the add button does not fold";
}

TEST_F(Tree, DropsCarryTheKeysToTheirTarget) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    addAccount(QStringLiteral("p1"), QStringLiteral("cy@example.org"), QStringLiteral("pop3"));
    const MailFolder f = MailFolderRepository::instance().createFolder(QStringLiteral("p1"), QStringLiteral("Receipts"));
    state._boxesByAccount[QStringLiteral("a1")] = MailAccountBoxes{ms2tRoleBoxes() << ms2tBox(QStringLiteral("Work/Notes")), 0};
    makeTree();
    // The drag data is a JSON list of message keys. Two keys, one with angle brackets and an at
    // sign, show that they arrive whole and in order.
    const QByteArray two = R"(["uid:7","msgid:<a@b>"])";
    // Field taken is whether the drop is accepted, and call is the one record it must leave. An
    // IMAP inbox counts as a mailbox with a path, while a POP3 inbox and a device folder have
    // hooks of their own. One wrong item spoils the whole list: in the case with "uid:1" and the
    // number 2 not even the good key is delivered.
    struct Case {
        QString row;
        QByteArray data;
        bool taken;
        QString call;
    } cases[] = {
        {"mbox-inbox-a1", two, true, "dropBox:a1|INBOX|uid:7,msgid:<a@b>"},
        {"mbox-archive-a1", two, true, "dropBox:a1|Archive|uid:7,msgid:<a@b>"},
        {"mbox-folder-a1-Work/Notes", R"(["seq:3"])", true, "dropBox:a1|Work/Notes|seq:3"},
        {"mbox-inbox-p1", two, true, "dropInbox:p1|uid:7,msgid:<a@b>"},
        {"mbox-local-" + f.id, two, true, "dropUser:" + f.id + "|uid:7,msgid:<a@b>"},
        // Rows that are no place for a message, and data that is not a list of keys.
        {"mbox-drafts-a1", two, false, {}},
        {"mbox-folder-a1-Work", two, false, {}},
        {"mbox-sent-p1", two, false, {}},
        {"mbox-all-inbox", two, false, {}},
        {"mbox-inbox-a1", "not json", false, {}},
        {"mbox-inbox-a1", R"({"k":"uid:1"})", false, {}},
        {"mbox-inbox-a1", R"(["uid:1", 2])", false, {}},
        {"mbox-inbox-a1", "[]", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row.toStdString() + " " + c.data.toStdString());
        calls.clear();
        EXPECT_EQ(drop(c.row, c.data), c.taken);
        // A refused drop must leave no record, so the expected list is empty for it.
        EXPECT_EQ(calls, c.taken ? QStringList{c.call} : QStringList{});
        EXPECT_TRUE(tree->dropHoverKey().isEmpty()) << "the hover ends with the drop";
    }
    // While hovering a target the row shows it; other formats are not taken at all.
    drop(QStringLiteral("mbox-trash-a1"), two);
    // By the time the drop has returned, the hover is cleared, so the fixture's note of the row
    // seen during the drag is read instead.
    EXPECT_EQ(hoverSeen, QStringLiteral("mbox-trash-a1"));
    calls.clear();
    // The row and the data are those just accepted; the format alone differs, so it is the format
    // that refuses the drop.
    EXPECT_FALSE(drop(QStringLiteral("mbox-trash-a1"), two, QStringLiteral("text/plain")));
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(Tree, ADragRestingAtAnEdgeScrollsTheTree) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    QList<MailboxInfo> boxes = ms2tRoleBoxes();
    // Names run from F00 to F79. Eighty rows are far taller than the 400 pixels given to the tree
    // below.
    for (int i = 0; i < 80; ++i) boxes << ms2tBox(QStringLiteral("F%1").arg(i, 2, 10, QChar(u'0')));
    state._boxesByAccount[QStringLiteral("a1")] = MailAccountBoxes{boxes, 0};
    makeTree();
    tree->resize(260, 400);
    // The new size has to pass through the layout before the scroll bar has its range.
    QCoreApplication::processEvents();
    auto* scroll = tree->findChild<QScrollArea*>(QStringLiteral("mail-folder-tree-scroll"));
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    // Without anything to scroll, the waits further down would run out with a less clear message.
    ASSERT_GT(bar->maximum(), 0);
    QWidget* rows = tree->rowsWidget();
    QMimeData mime;
    mime.setData(MailFolderTree::kKeysMime, R"(["uid:1"])");
    // The point is chosen in the visible part, 5 pixels above its lower edge, and then mapped to
    // the rows' widget, which is as tall as all rows and moves beneath it.
    const QPoint bottom = rows->mapFrom(scroll->viewport(), QPoint(100, scroll->viewport()->height() - 5));
    QDragEnterEvent enter(bottom, Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(rows, &enter);
    QDragMoveEvent move(bottom, Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(rows, &move);
    auto* timer = tree->findChild<QTimer*>(QStringLiteral("mail-tree-autoscroll"));
    ASSERT_TRUE(timer && timer->isActive());
    // A single move was sent, so the timer alone has to bring the bar to 60. The wait returns as
    // soon as that happens; ten seconds is just the limit for a slow machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() >= 60; }, 10000));
    // No event has come since that move. The hovered row therefore has to be found again as the
    // rows slide under the pointer, or a drop would land on a row that has already gone by.
    const QString hovered = tree->dropHoverKey();
    EXPECT_TRUE(hovered.startsWith(QStringLiteral("mbox-folder-a1-F"))) << hovered.toStdString()
        << ": the row now under the resting pointer";

    // In the middle the scrolling stops; a drop ends it too.
    const QPoint middle = rows->mapFrom(scroll->viewport(), QPoint(100, scroll->viewport()->height() / 2));
    // The middle was mapped again after the scrolling. The same place on screen is by now another
    // place in the rows' widget, so the earlier point could not be used.
    QDragMoveEvent still(middle, Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(rows, &still);
    EXPECT_FALSE(timer->isActive());
    // Near the top it scrolls back.
    const int down = bar->value();
    const QPoint top = rows->mapFrom(scroll->viewport(), QPoint(100, 5));
    QDragMoveEvent up(top, Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(rows, &up);
    EXPECT_TRUE(timer->isActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() < down; }, 10000));
    // The drag ends here by leaving the widget. The timer has to stop with it, or the tree would
    // scroll on with no drag over it.
    QDragLeaveEvent leave;
    QApplication::sendEvent(rows, &leave);
    EXPECT_FALSE(timer->isActive());
    EXPECT_TRUE(tree->dropHoverKey().isEmpty());
}

TEST_F(Tree, LongPressOpensTheMenuButNotWhilePinching) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    makeTree();
    tree->show();
    QWidget* rows = tree->rowsWidget();
    const QPoint head = tree->rowRect(QStringLiteral("mbox-head-acc:a1")).center();
    holdUntilLongPress(rows, head);
    // The button is let go after the menu has opened. That release must not count as a tap, or the
    // header would fold behind the menu.
    QTest::mouseRelease(rows, Qt::LeftButton, {}, head);
    EXPECT_EQ(calls, QStringList{QStringLiteral("accountMenu:a1")});
    EXPECT_FALSE(at(QStringLiteral("mbox-head-acc:a1")).folded) << "the release after a long press is no tap";

    calls.clear();
    // During a pinch the press of one finger must not start the long-press timer. The press itself
    // stays valid, so its release folds the header as a tap does.
    pinch = true;
    QTest::mousePress(rows, Qt::LeftButton, {}, head);
    EXPECT_FALSE(rows->findChild<QTimer*>(QStringLiteral("longPressTimer"))->isActive());
    QTest::mouseRelease(rows, Qt::LeftButton, {}, head);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(at(QStringLiteral("mbox-head-acc:a1")).folded) << "a short press folds";
}

TEST_F(Tree, HostileListings) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    QList<MailboxInfo> boxes = ms2tRoleBoxes();
    // Delimiters only, and empty segments, make no node of their own.
    boxes << ms2tBox(QStringLiteral("/")) << ms2tBox(QStringLiteral("//")) << ms2tBox(QStringLiteral("..."), MailboxRole::other, true, QStringLiteral("."))
          << ms2tBox(QStringLiteral("a//b"));
    // This builds the path d0/d1/ and so on to d59. One mailbox of 60 levels gives 60 rows, as
    // none of its parents is listed.
    QString deep = QStringLiteral("d0");
    for (int i = 1; i < 60; ++i) deep += QStringLiteral("/d%1").arg(i);
    boxes << ms2tBox(deep);
    // The 400 boxes run from F000 to F399 under "Bulk", a parent that the tree has to add once and
    // not once per box.
    for (int i = 0; i < 400; ++i) boxes << ms2tBox(QStringLiteral("Bulk/F%1").arg(i, 3, 10, QChar(u'0')));
    state._boxesByAccount[QStringLiteral("a1")] = MailAccountBoxes{boxes, 0};
    makeTree();
    const QString p = QStringLiteral("mbox-folder-a1-");
    EXPECT_EQ(keys().filter(p).size(), 2 + 1 + 400 + 60) << "a, a/b, Bulk, its 400 folders, the 60 deep levels";
    EXPECT_NE(tree->row(p + QStringLiteral("a/b")), nullptr);
    // Depth counts from 0, so the last of the 60 levels has depth 59. The row reports its true
    // depth even where the indent no longer grows with it.
    EXPECT_EQ(at(p + deep).depth, 59);
    // The section takes the first 59 parts of the path, which is the deepest row with a child and
    // so the deepest with a chevron. At least 60 pixels must remain to its right, so the indent
    // can't grow without limit.
    EXPECT_LT(tree->chevronRect(p + deep.section(u'/', 0, 58)).right(), tree->rowsWidget()->width() - 60)
        << "a deep row keeps room for its label";
    // The rows' widget must not scroll by itself; the outer scroll area moves the whole of it. If
    // it were shorter than the sum of its rows, the last ones could not be reached.
    EXPECT_EQ(tree->rowsWidget()->height(), [&] {
        int h = 0;
        for (const MailTreeRow& r : tree->rows()) h += tree->rowRect(r.key).height();
        return h;
    }()) << "the rows' widget is as tall as all rows";

    // Folding a bulk folder drops its rows at once.
    tree->_toggleTree(QStringLiteral("box:a1:Bulk"));
    // The slash in the prefix leaves out the "Bulk" row itself, which stays so that it can be
    // opened again.
    EXPECT_EQ(keys().filter(p + QStringLiteral("Bulk/")).size(), 0);
}

TEST_F(Tree, WrongPreferenceTypesFoldNothingAndAreReplacedAtTheNextFold) {
    // Each function writes a value of another type under the key of the folds, as a damaged or
    // foreign settings file might hold. Reading it must give an empty set.
    struct Case {
        const char* name;
        std::function<void(Preferences&)> put;
    } cases[] = {
        {"text", [](Preferences& p) { p.setString(MailFolderTree::kCollapsedKey, QStringLiteral("fav")); }},
        {"number", [](Preferences& p) { p.setInt(MailFolderTree::kCollapsedKey, 3); }},
        {"flag", [](Preferences& p) { p.setBool(MailFolderTree::kCollapsedKey, true); }},
        {"real", [](Preferences& p) { p.setDouble(MailFolderTree::kCollapsedKey, 1.5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.put(*prefs);
        EXPECT_TRUE(MailFolderTree::loadCollapsed().isEmpty());
    }
    // A proper list is read as it stands, including the key of an account that doesn't exist.
    // Reading doesn't check keys against the accounts.
    prefs->setStringList(MailFolderTree::kCollapsedKey, {QStringLiteral("fav"), QStringLiteral("acc:gone")});
    EXPECT_EQ(MailFolderTree::loadCollapsed(), (QSet<QString>{QStringLiteral("fav"), QStringLiteral("acc:gone")}));
    // The key holds a number again when the tree starts. The first fold then writes a list over it
    // with just the new key, so nothing of the wrong value lasts.
    prefs->setInt(MailFolderTree::kCollapsedKey, 3);
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    state._collapsed = MailFolderTree::loadCollapsed();
    makeTree();
    tree->_toggleTree(QStringLiteral("acc:a1"));
    EXPECT_EQ(prefs->getStringList(MailFolderTree::kCollapsedKey), QStringList{QStringLiteral("acc:a1")});
}

TEST_F(Tree, FoldingSurvivesARestart) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    addAccount(QStringLiteral("a2"), QStringLiteral("bob@example.org"));
    state._boxesByAccount[QStringLiteral("a1")] = MailAccountBoxes{ms2tRoleBoxes() << ms2tBox(QStringLiteral("Work/Notes")), 0};
    // The folds go to a real file in the temporary home, since only a store read again from disk
    // shows what a restart would find. An old file is removed first so that the test starts with
    // nothing folded.
    const QString file = QDir(TempHome::current()->path()).filePath(QStringLiteral("ms2t-restart/prefs.json"));
    QDir().mkpath(QFileInfo(file).path());
    QFile::remove(file);
    Preferences::setInstance(std::make_unique<JsonFilePreferences>(file));
    // The fixture's pointer belongs to the store that was just replaced. It is cleared so that
    // nothing uses it by mistake; the check at the end asks the current instance.
    prefs = nullptr;
    makeTree();
    tree->_toggleTree(QStringLiteral("acc:a2"));
    tree->_toggleTree(QStringLiteral("box:a1:Work"));
    tree->_toggleTree(QStringLiteral("fav:inbox"));
    // Toggling the same key twice must leave no trace of it, neither in memory nor in the file.
    tree->_toggleTree(QStringLiteral("fav:inbox"));
    // The first tree goes before its account and its store do, as it would when the program
    // closes.
    tree.reset();
    // The second account goes before the restart; its key stays.
    EmailAccountRepository::instance().reload();
    EmailAccountRepository::instance().remove(QStringLiteral("a2"));

    // A second store on the same file takes over nothing from the first one in memory, so whatever
    // it knows was written to disk.
    Preferences::setInstance(std::make_unique<JsonFilePreferences>(file));
    MailPageState fresh;
    fresh._collapsed = MailFolderTree::loadCollapsed();
    EXPECT_EQ(fresh._collapsed, (QSet<QString>{QStringLiteral("acc:a2"), QStringLiteral("box:a1:Work")}));
    // The mailbox lists are no part of the saved folds, so they are copied by hand. Without them
    // the "Work" row would not exist in the new tree.
    fresh._boxesByAccount = state._boxesByAccount;
    MailFolderTree again(fresh);
    // The tree builds its rows when it is made, so the folds must already be in the state by then.
    EXPECT_TRUE(again.row(QStringLiteral("mbox-folder-a1-Work"))->folded);
    EXPECT_EQ(again.row(QStringLiteral("mbox-folder-a1-Work/Notes")), nullptr);
    EXPECT_FALSE(again.row(QStringLiteral("mbox-all-inbox"))->folded);
    // One more fold writes the whole set again, and the key of the removed account has to survive
    // that too. The saved list is expected in alphabetical order, although the set it comes from
    // has no order of its own.
    again._toggleTree(QStringLiteral("fav"));
    EXPECT_EQ(Preferences::instance().getStringList(MailFolderTree::kCollapsedKey),
              (QStringList{QStringLiteral("acc:a2"), QStringLiteral("box:a1:Work"), QStringLiteral("fav")}));
}

TEST_F(Tree, Labels) {
    const EmailAccount a1 = addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    // The two extra boxes differ in their delimiter. With "." the label is the last part, so
    // "INBOX.Work.Notes" gives "Notes"; without a delimiter the whole name is the label.
    state._boxesByAccount[QStringLiteral("a1")] =
        MailAccountBoxes{ms2tRoleBoxes() << ms2tBox(QStringLiteral("INBOX.Work.Notes"), MailboxRole::other, true, QStringLiteral("."))
                                         << ms2tBox(QStringLiteral("Plain"), MailboxRole::other, true, QString()),
                         0};
    // The inbox is found in either case of its name. "Gone/Box" is not in the list, so its
    // delimiter is unknown and the path is shown whole rather than cut at the slash.
    struct BoxCase {
        const char* path;
        const char* label;
    } boxes[] = {{"inbox", "Inbox"},       {"INBOX", "Inbox"},   {"Junk", "Junk"},      {"Archive", "Archive"},
                 {"INBOX.Work.Notes", "Notes"}, {"Plain", "Plain"}, {"Gone/Box", "Gone/Box"}};
    for (const BoxCase& c : boxes)
        EXPECT_EQ(MailFolderTree::_boxLabel(state, a1, QString::fromLatin1(c.path)), QString::fromLatin1(c.label)) << c.path;
    EXPECT_EQ(MailFolderTree::_boxLabel(MailPageState{}, a1, QStringLiteral("Junk")), QStringLiteral("Junk")) << "no list: the path";

    const MailFolder f = MailFolderRepository::instance().createFolder(QStringLiteral("a1"), QStringLiteral("Receipts"));
    // Each function sets one field on an otherwise new state. A template folder that no longer
    // exists leaves the name after the dot empty, a lost device folder gives an empty title, and
    // the mailbox view without a path falls back to the inbox.
    struct NarrowCase {
        std::function<void(MailPageState&)> set;
        QString title;
    } titles[] = {
        {[](MailPageState& s) { s._unifiedKind = QStringLiteral("sent"); }, "All sent"},
        {[](MailPageState& s) { s._unifiedKind = QStringLiteral("inbox"); }, "All inboxes"},
        {[](MailPageState& s) { s._templateFolderId = QStringLiteral("gone"); }, "Templates · "},
        {[](MailPageState& s) { s._imapPath = QStringLiteral("INBOX.Work"); }, "INBOX.Work"},
        {[&](MailPageState& s) { s._userFolderId = f.id; }, "Receipts"},
        {[](MailPageState& s) { s._userFolderId = QStringLiteral("gone"); }, ""},
        {[](MailPageState& s) { s._view = QStringLiteral("SENT"); }, "Sent"},
        {[](MailPageState& s) { s._view = QStringLiteral("DRAFTS"); }, "Drafts"},
        {[](MailPageState& s) { s._view = QStringLiteral("TRASH"); }, "Trash"},
        {[](MailPageState& s) { s._view = QStringLiteral("IMAP_FOLDER"); }, "Inbox"},
    };
    for (const NarrowCase& c : titles) {
        // A new state for each case keeps the fields of earlier ones from taking precedence over
        // the one being tested.
        MailPageState s;
        c.set(s);
        EXPECT_EQ(MailFolderTree::_narrowFolderLabel(s), c.title);
    }
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    // The label is asked for again after the change of language and must follow it. A mailbox
    // without a role has no role name in any language, hence the empty string.
    EXPECT_EQ(MailFolderTree::_roleLabel(MailboxRole::junk), QStringLiteral("스팸함"));
    EXPECT_EQ(MailFolderTree::_roleLabel(MailboxRole::other), QString());
    // The language is shared by the whole process, so it is set back before the next test.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

TEST_F(Tree, ASameShapeRebuildKeepsTheLayoutAndFadesTheSelection) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    makeTree();
    state._account = EmailAccountRepository::instance().accounts().first();
    // With the account current, its inbox is already selected before the click. The click then
    // changes the selection and leaves the set of rows alone.
    tree->_buildFolderTree();
    const QRect before = tree->rowRect(QStringLiteral("mbox-trash-a1"));
    auto* fade = tree->findChild<QVariantAnimation*>(QStringLiteral("mail-tree-fade"));
    ASSERT_NE(fade, nullptr);
    // The rebuild may have started a fade of its own. It is stopped so that a running fade further
    // down can come only from the click.
    fade->stop();
    click(QStringLiteral("mbox-trash-a1"));
    EXPECT_TRUE(at(QStringLiteral("mbox-trash-a1")).selected);
    EXPECT_EQ(fade->state(), QAbstractAnimation::Running) << "the new selection fades in";
    // The rows are the same as before, so selecting one must not move any of them.
    EXPECT_EQ(tree->rowRect(QStringLiteral("mbox-trash-a1")), before);
    // The narrow layout's taller rows lay the list out again.
    state._narrow = true;
    // Here the rows have the same keys but another height. An unchanged list of keys is therefore
    // not enough to keep the old layout.
    tree->_buildFolderTree();
    EXPECT_GT(tree->rowRect(QStringLiteral("mbox-trash-a1")).height(), before.height());
}

// What the rows' view paints, as regions of its viewport.
class Ms2tPaints : public QObject {
  public:
    // The filter sees the events before the viewport does. Qt drops it by itself when this object
    // is destroyed, so it can live on a test's stack.
    explicit Ms2tPaints(QWidget* viewport) { viewport->installEventFilter(this); }
    QList<QRegion> regions;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // The region is copied during the event, since the event is gone once it has been handled.
        if (event->type() == QEvent::Paint) regions << static_cast<QPaintEvent*>(event)->region();
        // False lets the event go on to the viewport, which paints as usual; watching must not
        // change what is being watched.
        return false;
    }
};

// Each step of a row's fade or of a loading ring paints that row again, not the whole tree.
TEST_F(Tree, AFadeAndALoadingRingPaintOnlyTheirRows) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    makeTree();
    state._account = EmailAccountRepository::instance().accounts().first();
    tree->_buildFolderTree();
    auto* fade = tree->findChild<QVariantAnimation*>(QStringLiteral("mail-tree-fade"));
    auto* spin = tree->findChild<QTimer*>(QStringLiteral("mail-tree-spin"));
    ASSERT_TRUE(fade && spin);
    const auto settle = [&] {
        // A fade that has already ended will not send its signal again, so waiting for it would
        // use up the whole ten seconds and fail.
        if (fade->state() == QAbstractAnimation::Running) {
            QSignalSpy done(fade, &QAbstractAnimation::finished);
            ASSERT_TRUE(done.wait(10000));
        }
        // Painting asked for by the last step is still queued; this lets it happen before anyone
        // looks at the regions.
        QCoreApplication::processEvents();
    };
    // The view takes the focus with its first press; that paints of its own.
    click(QStringLiteral("mbox-drafts-a1"));
    settle();
    // Watching starts after the first press has settled, so the paint for the focus is not
    // counted.
    Ms2tPaints paints(tree->rowsWidget());

    click(QStringLiteral("mbox-trash-a1"));
    ASSERT_EQ(fade->state(), QAbstractAnimation::Running);
    // The press's own paint: the rows whose look it changed.
    QCoreApplication::processEvents();
    // What was painted up to here came from the press. From now on the regions come from the steps
    // of the fade.
    paints.regions.clear();
    settle();
    // Two rows change their look: drafts loses the selection and trash gains it. The steps may
    // paint these two and nothing else.
    const QRegion fading = QRegion(tree->rowRect(QStringLiteral("mbox-drafts-a1"))) + tree->rowRect(QStringLiteral("mbox-trash-a1"));
    // With no paints at all the loop below would pass without checking anything, so their presence
    // is checked first.
    ASSERT_GE(paints.regions.size(), 2) << "the fade's steps are painted";
    // Taking the allowed rows away from the painted region leaves whatever was painted outside
    // them, which has to be nothing.
    for (const QRegion& r : std::as_const(paints.regions)) EXPECT_TRUE((r - fading).isEmpty()) << r.boundingRect().y() << "+" << r.boundingRect().height();

    state._boxesLoading.insert(QStringLiteral("a1"));
    tree->_buildFolderTree();
    ASSERT_TRUE(spin->isActive());
    QSignalSpy ticks(spin, &QTimer::timeout);
    // The first tick is let pass because the rebuild's own painting may come with it. The regions
    // are then cleared, and the second tick shows what a turn of the ring costs.
    ASSERT_TRUE(ticks.wait(10000));
    QCoreApplication::processEvents();
    paints.regions.clear();
    ASSERT_TRUE(ticks.wait(10000));
    QCoreApplication::processEvents();
    // The ring sits in the account's header, so that one row is all a tick may paint.
    const QRect ring = tree->rowRect(QStringLiteral("mbox-head-acc:a1"));
    ASSERT_FALSE(paints.regions.isEmpty()) << "the ring turns";
    for (const QRegion& r : std::as_const(paints.regions)) EXPECT_TRUE((r - QRegion(ring)).isEmpty()) << r.boundingRect().height();
}

TEST_F(Tree, TheTemplateSectionSitsBelowTheAccountsAndOpensTemplateFolders) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    makeTree();
    state._account = EmailAccountRepository::instance().accounts().first();
    // A template and the open narrow pane are set here so that choosing a template folder can be
    // seen to clear them.
    state._template = MailTemplate{};
    state._narrowOpen = true;
    MailTemplateFolderSection::forgetCollapsedMemoForTests();
    auto* section = new MailTemplateFolderSection(state._templateFolderId, [this](const QString& id) { tree->_selectTemplateFolder(id); },
                                                  [] {});
    // From here on the section has a parent widget inside the tree, and Qt deletes it together
    // with that parent. The test must not delete it.
    tree->setTemplateSection(section);
    QCoreApplication::processEvents();
    // The rows' widget is the viewport of the item view. Its parent is the view, and the parent of
    // that is the widget which holds both the view and the section.
    EXPECT_EQ(section->parentWidget(), tree->rowsWidget()->parentWidget()->parentWidget());
    // The bottom of the view is compared, not that of a row, so the section can't overlap any of
    // the rows.
    EXPECT_GE(section->geometry().top(), tree->rowsWidget()->parentWidget()->geometry().bottom()) << "below the account rows";
    EXPECT_TRUE(section->isVisible());

    // The method is called directly, as the section's callback would call it, and the call must
    // count as a pick as well.
    tree->_selectTemplateFolder(QStringLiteral("utf-1"));
    EXPECT_EQ(state._templateFolderId, QStringLiteral("utf-1"));
    EXPECT_FALSE(state._template);
    EXPECT_FALSE(state._narrowOpen);
    EXPECT_EQ(calls, QStringList{QStringLiteral("picked")});
    tree->_buildFolderTree();
    EXPECT_FALSE(at(QStringLiteral("mbox-inbox-a1")).selected) << "no account row is selected while templates show";
}

// A rebuild tells the view only the rows that look different, one row at a time: a range, or
// the whole view, would paint every row again on each change of the page.
TEST_F(Tree, ARebuildRepaintsOnlyTheRowsThatLookDifferent) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    addAccount(QStringLiteral("a2"), QStringLiteral("bob@example.org"));
    state._boxesByAccount[QStringLiteral("a1")] = MailAccountBoxes{ms2tRoleBoxes(), 3};
    state._boxesByAccount[QStringLiteral("a2")] = MailAccountBoxes{ms2tRoleBoxes(), 5};
    makeTree();
    // The parent of the viewport is the item view, and its model's signals tell which rows the
    // view will paint again.
    auto* view = qobject_cast<QAbstractItemView*>(tree->rowsWidget()->parentWidget());
    ASSERT_NE(view, nullptr);
    // The cases build on one another, as no change is taken back. Raising a1 from 3 to 4 touches
    // three rows: the total, which goes from 8 to 9, the favourite inbox and the account's own
    // inbox. No account is current, so opening the unified inbox takes the selection from no other
    // row.
    const struct {
        const char* name;
        std::function<void()> change;
        QSet<QString> repainted;
    } cases[] = {
        {"nothing changed", [] {}, {}},
        {"one unseen count",
         [this] { state._boxesByAccount[QStringLiteral("a1")].inboxUnseen = 4; },
         {QStringLiteral("mbox-all-inbox"), QStringLiteral("mbox-fav-inbox-a1"), QStringLiteral("mbox-inbox-a1")}},
        {"the unified inbox opened", [this] { state._unifiedKind = QStringLiteral("inbox"); }, {QStringLiteral("mbox-all-inbox")}},
        {"a mailbox list loading", [this] { state._boxesLoading.insert(QStringLiteral("a2")); }, {QStringLiteral("mbox-head-acc:a2")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The spies are made anew for each case and before its change, so signals of earlier
        // rebuilds are not counted.
        QSignalSpy touched(view->model(), &QAbstractItemModel::dataChanged);
        QSignalSpy reset(view->model(), &QAbstractItemModel::modelReset);
        c.change();
        tree->_buildFolderTree();
        QSet<QString> keys;
        for (const QList<QVariant>& signal : touched) {
            const QModelIndex from = signal[0].toModelIndex(), to = signal[1].toModelIndex();
            // The signal names the first and the last changed index. Equal ones mean a single row;
            // two changes far apart, told as one range, would also paint all the rows between
            // them.
            EXPECT_EQ(from, to) << "a range of rows was told";
            keys.insert(tree->rows().at(from.row()).key);
        }
        EXPECT_EQ(keys, c.repainted);
        // A model reset would paint everything while sending no change of data, so the first check
        // could not see it.
        EXPECT_EQ(reset.count(), 0);
    }
}

// What a tree shows of each row, and which of its hooks it offers.
QStringList mftShown(const MailFolderTree& tree) {
    QStringList out;
    // Each row becomes one line of text, so two trees can be compared at once and a difference can
    // be read in the failure. The last part holds seven digits for dim, folded, loading, tap,
    // menu, drop and add. Handlers can't be compared with each other, so what counts is whether
    // they are set.
    for (const MailTreeRow& r : tree.rows())
        out << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10")
                   .arg(r.key, r.label, r.icon, r.iconColor.name(QColor::HexArgb), r.color.name(QColor::HexArgb))
                   .arg(tree.rowRect(r.key).height())
                   .arg(r.selected)
                   .arg(r.count)
                   .arg(r.depth)
                   .arg(QStringLiteral("%1%2%3%4%5%6%7").arg(r.dim).arg(r.folded).arg(r.loading).arg(bool(r.onTap)).arg(bool(r.onMenu))
                            .arg(bool(r.onDrop)).arg(bool(r.onAdd)));
    return out;
}

// A rebuild with nothing new keeps the rows, the same objects, and tells the view nothing; a
// change of anything the rows come from shows as a tree made afresh on that state shows it.
TEST_F(Tree, ARebuildWithNothingNewKeepsTheRowsAndEveryChangeShowsAsInAFreshTree) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    addAccount(QStringLiteral("p1"), QStringLiteral("cy@example.org"), QStringLiteral("pop3"));
    state._boxesByAccount[QStringLiteral("a1")] = MailAccountBoxes{ms2tRoleBoxes() << ms2tBox(QStringLiteral("Work/Notes")), 3};
    makeTree();
    auto* view = qobject_cast<QAbstractItemView*>(tree->rowsWidget()->parentWidget());
    ASSERT_NE(view, nullptr);
    {
        // The address of the row data is kept for comparison only. It stays the same as long as
        // the rows are not made again, which equal contents alone would not show.
        const MailTreeRow* kept = tree->rows().constData();
        const QStringList before = mftShown(*tree);
        QSignalSpy touched(view->model(), &QAbstractItemModel::dataChanged);
        QSignalSpy reset(view->model(), &QAbstractItemModel::modelReset);
        tree->_buildFolderTree();
        EXPECT_EQ(tree->rows().constData(), kept) << "the rows were made again";
        EXPECT_EQ(mftShown(*tree), before);
        EXPECT_EQ(touched.count(), 0);
        EXPECT_EQ(reset.count(), 0);
    }
    // The lambda returns a copy, so a case can change an account and hand it back through the
    // repository.
    const auto account = [](const QString& id) { return *EmailAccountRepository::instance().byId(id); };
    // Each case changes one source of the rows: the state, a repository, the colours, the language
    // or a hook. They run on one state and their changes add up, so their order matters. The
    // device folder that a later case opens is made by an earlier one, and the unified inbox comes
    // late because it takes the selection from the account rows.
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"an unseen count", [this] { state._boxesByAccount[QStringLiteral("a1")].inboxUnseen = 4; }},
        {"a mailbox more", [this] { state._boxesByAccount[QStringLiteral("a1")].boxes << ms2tBox(QStringLiteral("Later")); }},
        {"a mailbox list loading", [this] { state._boxesLoading.insert(QStringLiteral("a1")); }},
        {"an account's new address",
         [&] {
             EmailAccount a = account(QStringLiteral("p1"));
             a.emailAddress = QStringLiteral("cyrus@example.org");
             EmailAccountRepository::instance().upsert(a);
         }},
        {"a device folder made", [] { MailFolderRepository::instance().createFolder(QStringLiteral("p1"), QStringLiteral("Receipts")); }},
        {"another account colour", [] { mailAccountColors().assign({QStringLiteral("zz"), QStringLiteral("p1")}); }},
        {"another language", [] { L10nService::instance().setLocaleByCode(QStringLiteral("ko")); }},
        {"a fold", [this] { state._collapsed.insert(QStringLiteral("acc:p1")); }},
        {"an account's mailbox open",
         [&] {
             state._account = account(QStringLiteral("a1"));
             state._view = QStringLiteral("IMAP_FOLDER");
             state._imapPath = QStringLiteral("Work/Notes");
         }},
        {"a draft count", [this] { state._draftCount = 2; }},
        {"the drafts open",
         [this] {
             state._view = QStringLiteral("DRAFTS");
             state._imapPath.reset();
         }},
        {"a device folder open",
         [this] {
             state._view = QStringLiteral("USER");
             state._userFolderId = MailFolderRepository::instance().foldersForAccount(QStringLiteral("p1")).value(0).id;
         }},
        {"a template folder", [this] { state._templateFolderId = QStringLiteral("utf-1"); }},
        {"the unified inbox", [this] { state._unifiedKind = QStringLiteral("inbox"); }},
        {"the narrow layout", [this] { state._narrow = true; }},
        {"no account menu", [this] { tree->accountMenu = nullptr; }},
        {"no drops", [this] { tree->dropToImapMailbox = nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = mftShown(*tree);
        c.change();
        tree->_buildFolderTree();
        // The fresh tree reads the same state but has nothing kept from earlier builds, so it
        // shows what is right after the change. If the rebuilt tree wrongly takes something for
        // unchanged, the two differ.
        MailFolderTree fresh(state);
        // The hooks belong to a tree and not to the state, so they are copied, including those
        // that a case has taken away.
        fresh.accountMenu = tree->accountMenu;
        fresh.mailboxMenu = tree->mailboxMenu;
        fresh.imapMailboxMenu = tree->imapMailboxMenu;
        fresh.userFolderMenu = tree->userFolderMenu;
        fresh.addImapMailbox = tree->addImapMailbox;
        fresh.addUserFolder = tree->addUserFolder;
        fresh.dropToImapMailbox = tree->dropToImapMailbox;
        fresh.dropToInbox = tree->dropToInbox;
        fresh.dropToUserFolder = tree->dropToUserFolder;
        // The new tree built its rows before it had the hooks; this second build gives the rows
        // their handlers.
        fresh._buildFolderTree();
        // If the change left no mark in the text, an outdated tree and a correct one would look
        // alike and the comparison below would prove nothing.
        EXPECT_NE(mftShown(*tree), before) << "the change shows nowhere: the case tells nothing";
        EXPECT_EQ(mftShown(*tree), mftShown(fresh));
    }
    // An earlier case changed the language to Korean and the cases after it ran that way, so
    // English is restored once they are all done.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

} // namespace
} // namespace zelvora::test
