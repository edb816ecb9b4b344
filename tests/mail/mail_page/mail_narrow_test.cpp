/*
 * Drives the mail page at widths on both sides of the point where it folds into a single column,
 * then checks which panes, drawers and menus show. The tests fill the fake source `src` before the
 * page opens, because the page loads its accounts and rows from it, and then wait for the page to
 * settle. Input is partly real mouse and key events and partly direct calls to the page's own
 * handlers; results are read from `p.state()` and from widgets found by object name. `MailNarrow`
 * supplies the helpers for the narrow tests and is the base of the menu fixture near the end.
 */
#include "mail/mail_page/mail_page_panes_fixture.h"

#include "support/qtry.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QAction>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>

namespace zelvora::test {
namespace {

class MailNarrow : public Ms2pFixture {
  protected:
    // Row 0 is "Question" (number 3) and row 1 is "Answer" (number 2), an order the tests rely on
    // when they index `_messages`. The waits use EXPECT because ASSERT cannot be used in a
    // function that returns a value, so a failed wait is reported but the test still runs on.
    MailPage& openNarrowWithMessages(int width = 700) {
        const EmailAccount a = addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
        src.inbox[a.id].rows = {ms1Header(3, QStringLiteral("Question"), QStringLiteral("Bo Kim"), ms1Day(3)),
                                ms1Header(2, QStringLiteral("Answer"), QStringLiteral("Cy Lee"), ms1Day(2))};
        // The bodies are keyed by the same numbers as the headers, so either row can be opened.
        src.bodies[3] = MailBody{};
        src.bodies[2] = MailBody{};
        MailPage& p = openPage(width);
        EXPECT_TRUE(pageSettled());
        EXPECT_TRUE(QTest::qWaitFor([&] { return p.state()._messages.size() == 2; }, 5000));
        return p;
    }
    // Gives null when no child has the name. The callers use the result without checking, so
    // renaming a widget makes these tests crash instead of failing an expectation.
    static QWidget* named(MailPage& p, const char* name) { return p.findChild<QWidget*>(QString::fromLatin1(name)); }
    // Reads the item data in box order, not the visible text, so expectations compare ids such as
    // "a1" and "__all_inbox".
    static QStringList values(QComboBox* box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i) out << box->itemData(i).toString();
        return out;
    }
    // Calls the tap handler without a mouse event, which also works while the list is hidden. The
    // row must be a valid index into `_messages`.
    void tapRow(MailPage& p, int row) { p._onMessageTap(row, p.state()._messages[row], p.state()._messages, {}); }
    // Waits while events are processed, which is what lets the slide advance. An animation that
    // has not started also counts as stopped, so call this after the drawer was opened and before
    // reading its geometry.
    static bool settledDrawer(MailNarrowDrawer* d) {
        auto* slide = d->findChild<QVariantAnimation*>(QStringLiteral("mail-drawer-slide"));
        return QTest::qWaitFor([slide] { return slide->state() == QAbstractAnimation::Stopped; }, 10000);
    }
};

TEST_F(MailNarrow, OneAccountListsOnlyItselfAndStaysSelectedInAUnifiedView) {
    MailPage& p = openNarrowWithMessages();
    ASSERT_TRUE(p.state()._narrow);
    QComboBox* box = p.narrowAccountBox();
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(named(p, "mail-narrow-title")->isVisible());
    EXPECT_FALSE(p.findChild<QWidget*>(QStringLiteral("mail-toolbar"))->isVisible());
    EXPECT_EQ(values(box), QStringList{QStringLiteral("a1")});
    (void)p._openUnified(QStringLiteral("inbox"));
    // With one account the box has no entry for the unified inbox, so it has to go on showing the
    // account although the view behind it is unified.
    EXPECT_EQ(p._narrowAccountValue(), QStringLiteral("a1"));
    EXPECT_EQ(box->currentData().toString(), QStringLiteral("a1"));
}

TEST_F(MailNarrow, TwoAccountsOfferTheUnifiedViewsAndAnAccountOpensItsInbox) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    addAccount(QStringLiteral("a2"), QStringLiteral("bob@example.org"));
    MailPage& p = openPage(700);
    ASSERT_TRUE(pageSettled());
    QComboBox* box = p.narrowAccountBox();
    EXPECT_EQ(values(box), (QStringList{QStringLiteral("__all_inbox"), QStringLiteral("__all_sent"), QStringLiteral("a1"),
                                        QStringLiteral("a2")}));
    // Two accounts start on the unified inbox.
    EXPECT_EQ(box->currentData().toString(), QStringLiteral("__all_inbox"));
    // The box values map onto the state: "__all_sent" sets the unified kind "sent", while a plain
    // account id clears the kind and selects that account's INBOX.
    p._chooseNarrowAccount(QStringLiteral("__all_sent"));
    EXPECT_EQ(p.state()._unifiedKind, QStringLiteral("sent"));
    EXPECT_EQ(box->currentData().toString(), QStringLiteral("__all_sent"));
    p._chooseNarrowAccount(QStringLiteral("a2"));
    EXPECT_FALSE(p.state()._unifiedKind.has_value());
    EXPECT_EQ(p.state()._view, QStringLiteral("INBOX"));
    EXPECT_EQ(p.state()._account->id, QStringLiteral("a2"));
    EXPECT_EQ(box->currentData().toString(), QStringLiteral("a2"));
    // The view changes at once but the load is asynchronous, so the request to the source is
    // waited for.
    QTRY_VERIFY_WITH_TIMEOUT(src.calls.contains(QStringLiteral("inbox:a2")), 5000);
}

TEST_F(MailNarrow, WithoutAccountsTheTitleAndTheEmptyStateShow) {
    MailPage& p = openPage(700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return named(p, "mail-empty-accounts")->isVisible(); }, 5000));
    EXPECT_TRUE(named(p, "mail-narrow-title")->isVisible());
    EXPECT_FALSE(p.narrowAccountBox()->isVisible());
    EXPECT_FALSE(named(p, "mail-narrow-compose")->isEnabled());
    EXPECT_FALSE(named(p, "mail-narrow-folder-bar")->isVisible());
}

TEST_F(MailNarrow, AMessageReplacesTheListAndBackReturnsToIt) {
    MailPage& p = openNarrowWithMessages();
    EXPECT_TRUE(p.listView()->isVisible());
    EXPECT_TRUE(named(p, "mail-narrow-folder-bar")->isVisible());
    tapRow(p, 0);
    ASSERT_TRUE(p.state()._narrowReading());
    EXPECT_TRUE(named(p, "mail-reading-bar")->isVisible());
    EXPECT_FALSE(p.listView()->isVisible());
    EXPECT_FALSE(named(p, "mail-narrow-toolbar")->isVisible());
    EXPECT_EQ(static_cast<QLabel*>(named(p, "mread-subject"))->text(), QStringLiteral("Question"));
    static_cast<QToolButton*>(named(p, "mread-back"))->click();
    // Back ends the reading view without dropping the message: `_current` still refers to row 0.
    // `backs` staying at 0 shows that this step was handled inside the page.
    EXPECT_FALSE(p.state()._narrowOpen);
    EXPECT_TRUE(p.listView()->isVisible());
    EXPECT_EQ(p.state()._current, p.state()._messages[0]);
    EXPECT_EQ(backs, 0);
}

TEST_F(MailNarrow, BackClosesAnOpenDrawerFirstThenReturnsToTheListThenLeaves) {
    MailPage& p = openNarrowWithMessages();
    tapRow(p, 0);
    // Stacks two layers over the list, the open message and then the drawer. Each Escape must undo
    // one layer, and the third, with nothing left to close, is the one that counts as leaving the
    // page.
    p._openFolderDrawer();
    ASSERT_TRUE(p.folderDrawer()->isOpen());
    QTest::keyClick(&p, Qt::Key_Escape);
    EXPECT_FALSE(p.folderDrawer()->isOpen());
    EXPECT_TRUE(p.state()._narrowReading());
    QTest::keyClick(&p, Qt::Key_Escape);
    EXPECT_FALSE(p.state()._narrowOpen);
    EXPECT_EQ(backs, 0);
    QTest::keyClick(&p, Qt::Key_Escape);
    EXPECT_EQ(backs, 1);
}

TEST_F(MailNarrow, TheListDrawerIsEightySixPercentWideUpTo360AndAPickClosesIt) {
    const struct {
        int width;
        int drawer;
    } cases[] = {{300, 258}, {600, 360}, {899, 360}};
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    src.inbox[QStringLiteral("a1")].rows = {ms1Header(3, QStringLiteral("Question"), QStringLiteral("Bo Kim"), ms1Day(3)),
                                            ms1Header(2, QStringLiteral("Answer"), QStringLiteral("Cy Lee"), ms1Day(2))};
    for (const auto& c : cases) {
        MailPage& p = openPage(c.width);
        ASSERT_TRUE(pageSettled());
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.state()._messages.size() == 2; }, 5000));
        tapRow(p, 0);
        static_cast<QToolButton*>(named(p, "mread-list"))->click();
        ASSERT_TRUE(p.listDrawer()->isOpen()) << c.width;
        // While the slide is running the panel is not yet in its final place, so the geometry
        // below would depend on timing.
        ASSERT_TRUE(settledDrawer(p.listDrawer()));
        EXPECT_EQ(p.listDrawer()->panel()->width(), c.drawer) << c.width;
        // `QRect::right()` is left + width - 1, so a panel flush with the page's right edge ends
        // at width - 1. At 300 the 258 wide panel spans 42 to 299.
        EXPECT_EQ(p.listDrawer()->panel()->geometry().right(), c.width - 1) << c.width;
        auto* compact = p.findChild<MailListView*>(QStringLiteral("mail-compact-list"));
        ASSERT_EQ(compact->mailModel()->rows().size(), 2);
        // Item views take mouse input on their viewport, and `visualRect` is in viewport
        // coordinates. Row 1 is picked because row 0 is already open, so the pick has to change
        // `_current`.
        QTest::mouseClick(compact->viewport(), Qt::LeftButton, {}, compact->visualRect(compact->model()->index(1, 0)).center());
        EXPECT_EQ(p.state()._current, p.state()._messages[1]) << c.width;
        EXPECT_FALSE(p.listDrawer()->isOpen()) << c.width;
        EXPECT_TRUE(p.state()._narrowReading());
    }
}

TEST_F(MailNarrow, TheFolderBarOpensTheDrawerAndAPickClosesIt) {
    MailPage& p = openNarrowWithMessages();
    QWidget* bar = named(p, "mail-narrow-folder-bar");
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->rect().center());
    ASSERT_TRUE(p.folderDrawer()->isOpen());
    ASSERT_TRUE(settledDrawer(p.folderDrawer()));
    // This drawer sits at the left edge with a width of 300 and the full page height, unlike the
    // list drawer, which is aligned to the right.
    EXPECT_EQ(p.folderDrawer()->panel()->geometry(), QRect(0, 0, 300, p.height()));
    // The folder pane (the tree) lives in the drawer while narrow.
    EXPECT_TRUE(p.folderDrawer()->panel()->isAncestorOf(named(p, "mail-folder-pane")));
    // The close callback is set while the drawer is open and must be empty again after the pick.
    EXPECT_TRUE(p.state()._closeFolderPicker != nullptr);
    p.folderTree()->_openAccountFolder(*p.state()._account, MailboxRole::drafts);
    EXPECT_FALSE(p.folderDrawer()->isOpen());
    EXPECT_FALSE(p.state()._closeFolderPicker);
    // The drafts list takes the column.
    EXPECT_TRUE(p.draftsList()->isVisible());
}

TEST_F(MailNarrow, ASwipeFromTheLeadingEdgeOpensTheFolderDrawer) {
    MailPage& p = openNarrowWithMessages();
    QWidget* list = p.listView()->viewport();
    // Both starting points are given in page coordinates and mapped into the viewport that
    // receives the events. The travel is 80 in either case, so the start alone decides: 10 from
    // the edge opens the drawer, 60 does not.
    const QPoint start = list->mapFrom(&p, QPoint(10, 200));
    const struct {
        QPoint from;
        bool opens;
    } swipes[] = {{p.listView()->viewport()->mapFrom(&p, QPoint(60, 200)), false}, {start, true}};
    // The swipe that must not open anything comes first, while the drawer is still closed; after
    // the other one its check would mean nothing.
    for (const auto& s : swipes) {
        QTest::mousePress(list, Qt::LeftButton, {}, s.from);
        // Built by hand to look like a drag: no button causes the move itself, but the left one is
        // held. `sendEvent` delivers it before returning, so it falls between press and release.
        QMouseEvent move(QEvent::MouseMove, s.from + QPoint(80, 0), list->mapToGlobal(s.from + QPoint(80, 0)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list, &move);
        QTest::mouseRelease(list, Qt::LeftButton, {}, s.from + QPoint(80, 0));
        EXPECT_EQ(p.folderDrawer()->isOpen(), s.opens) << s.from.x();
    }
}

TEST_F(MailNarrow, CrossingTheBreakpointBothWaysKeepsTheState) {
    MailPage& p = openNarrowWithMessages(800);
    tapRow(p, 1);
    // The body has to be loaded before the first resize, so that the crossing happens with a fully
    // opened message.
    QTRY_VERIFY_WITH_TIMEOUT(p.state()._currentBody.has_value(), 5000);
    ASSERT_TRUE(p.state()._narrowReading());
    const MailHeaderRef opened = p.state()._current;
    p.resize(1200, 700);
    EXPECT_FALSE(p.state()._narrow);
    EXPECT_TRUE(p.state()._narrowOpen) << "the wide layout ignores it";
    EXPECT_EQ(p.state()._current, opened);
    EXPECT_TRUE(p.listView()->isVisible());
    EXPECT_TRUE(named(p, "mail-reader-pane")->isVisible());
    EXPECT_TRUE(named(p, "mail-folder-pane")->isVisible());
    EXPECT_EQ(named(p, "mail-folder-pane")->width(), 200);
    EXPECT_EQ(named(p, "mail-list-pane")->width(), 360);
    EXPECT_FALSE(named(p, "mail-reading-bar")->isVisible());
    // A compose written in the wide layout keeps its text through both crossings.
    awaitTask(p._openCompose());
    QTRY_VERIFY_WITH_TIMEOUT(p.inlineCompose() != nullptr, 5000);
    // A QPointer turns null when its widget is destroyed, so a layout change that rebuilt the form
    // would fail the checks below and not leave a dangling pointer.
    QPointer<MailComposeDialog> form = p.inlineCompose();
    QTest::keyClicks(form->state()._subject, QStringLiteral("Kept"));
    // 899 is still narrow, so the form takes the column in place of the list.
    p.resize(899, 700);
    EXPECT_TRUE(p.state()._narrow);
    EXPECT_TRUE(form && form->isVisible());
    EXPECT_FALSE(p.listView()->isVisible());
    p.resize(1200, 700);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->state()._subject->text(), QStringLiteral("Kept"));
    EXPECT_TRUE(named(p, "mail-reader-pane")->isAncestorOf(form));
    // Closing the form clears `_inlineCompose`. The message opened at the start is still current,
    // so the next narrow width shows it again and not the list.
    form->_finish(false);
    QTRY_VERIFY_WITH_TIMEOUT(!p.state()._inlineCompose.has_value(), 5000);
    p.resize(800, 700);
    EXPECT_TRUE(p.state()._narrowReading());
    EXPECT_EQ(p.state()._current, opened);
    EXPECT_TRUE(named(p, "mail-reading-bar")->isVisible());
}

TEST_F(MailNarrow, ScrollingTheReaderHidesItsHeaderAndFadesTheSubjectIn) {
    MailPage& p = openNarrowWithMessages();
    tapRow(p, 0);
    QTRY_VERIFY_WITH_TIMEOUT(p.findChild<QWidget*>(QStringLiteral("mail-reader-header")) && p.bodyView(), 5000);
    // Readers shown before are on their way out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // `findChild` also returns widgets that still wait for `deleteLater`, so the header is looked
    // up after those deletions have run.
    QWidget* header = p.findChild<QWidget*>(QStringLiteral("mail-reader-header"));
    auto* fade = p.findChild<QVariantAnimation*>(QStringLiteral("mread-subject-fade"));
    EXPECT_TRUE(header->isVisible());
    p._onReadScroll(40);
    EXPECT_FALSE(header->isVisible());
    // `endValue` is where the fade is heading, not its present value, so there is no need to wait
    // for the animation. An offset of 40 heads for 1.0, an offset of 2 back to 0.0.
    EXPECT_EQ(fade->endValue().toDouble(), 1.0);
    p._onReadScroll(2);
    EXPECT_TRUE(header->isVisible());
    EXPECT_EQ(fade->endValue().toDouble(), 0.0);
    // A tap on another message starts with its header shown.
    p._onReadScroll(40);
    tapRow(p, 1);
    EXPECT_FALSE(p.readScrolled());
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

class MailPageTree : public Ms2pFixture {};

TEST_F(MailPageTree, TheTreeOpensViewsFromThePaneAndFromTheDrawer) {
    const EmailAccount a = addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    // A default entry without any mailboxes filled in; the tree still has to offer the account's
    // inbox and drafts rows, which are tapped below.
    src.mailboxes[a.id] = MailAccountBoxes{};
    MailPage& p = openPage(1200);
    ASSERT_TRUE(pageSettled());
    MailFolderTree* tree = p.folderTree();
    ASSERT_TRUE(p.findChild<QWidget*>(QStringLiteral("mail-folder-pane"))->isAncestorOf(tree));
    // Menus, add buttons and drop targets are offered.
    EXPECT_TRUE(tree->accountMenu && tree->mailboxMenu && tree->imapMailboxMenu && tree->userFolderMenu);
    EXPECT_TRUE(tree->addImapMailbox && tree->addUserFolder);
    EXPECT_TRUE(tree->dropToImapMailbox && tree->dropToInbox && tree->dropToUserFolder);
    ASSERT_NE(tree->row(QStringLiteral("mbox-drafts-a1")), nullptr);
    // `onTap` is called directly, so the row needs no position on screen; the null check before it
    // guards the call.
    tree->row(QStringLiteral("mbox-drafts-a1"))->onTap();
    QTRY_VERIFY_WITH_TIMEOUT(p.state()._draftsSelected(), 5000);
    EXPECT_TRUE(p.draftsList()->isVisible());
    ASSERT_TRUE(tree->row(QStringLiteral("mbox-drafts-a1"))->selected);
    // Narrow: the same tree in the drawer; a pick closes it.
    p.resize(700, 700);
    p._openFolderDrawer();
    // The tree is moved between pane and drawer and not rebuilt, which is why the pointer fetched
    // in the wide layout stays usable here and after the last resize.
    ASSERT_TRUE(p.folderDrawer()->panel()->isAncestorOf(tree));
    ASSERT_NE(tree->row(QStringLiteral("mbox-inbox-a1")), nullptr);
    tree->row(QStringLiteral("mbox-inbox-a1"))->onTap();
    EXPECT_FALSE(p.folderDrawer()->isOpen());
    EXPECT_EQ(p.state()._view, QStringLiteral("INBOX"));
    EXPECT_EQ(static_cast<QLabel*>(p.findChild<QWidget*>(QStringLiteral("mail-narrow-folder-label")))->text(),
              QStringLiteral("Inbox"));
    p.resize(1200, 700);
    EXPECT_TRUE(p.findChild<QWidget*>(QStringLiteral("mail-folder-pane"))->isVisible());
    EXPECT_TRUE(tree->isVisible());
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

class MailPageMenus : public MailNarrow {};

TEST_F(MailPageMenus, TheMenusOfBothToolbarsOfferTheirEntriesWhenTheyApply) {
    MailPage& p = openNarrowWithMessages();
    // Collects the id and enabled flag of each entry, leaving out separators. The menu is never
    // popped up, so the page has to keep the flags current as its state changes, not just when the
    // menu is about to show.
    const auto entries = [&p](const char* button) {
        QList<std::pair<QString, bool>> out;
        auto* b = p.findChild<QToolButton*>(QString::fromLatin1(button));
        for (QAction* a : b->menu()->actions())
            if (!a->isSeparator()) out.append({a->data().toString(), a->isEnabled()});
        return out;
    };
    using Entries = QList<std::pair<QString, bool>>;
    EXPECT_EQ(entries("mail-settings"), (Entries{{QStringLiteral("accounts"), true}, {QStringLiteral("signatures"), true}}));
    EXPECT_EQ(entries("mail-narrow-more"), (Entries{{QStringLiteral("reply"), false},
                                                    {QStringLiteral("forward"), false},
                                                    {QStringLiteral("delete"), false},
                                                    {QStringLiteral("accounts"), true},
                                                    {QStringLiteral("signatures"), true}}));
    // A selection alone allows deleting; an opened message allows all three.
    p._toggleChecked(1, p.state()._messages[1]);
    // `mid(0, 3)` keeps reply, forward and delete; the accounts and signatures entries behind them
    // were checked above.
    EXPECT_EQ(entries("mail-narrow-more").mid(0, 3), (Entries{{QStringLiteral("reply"), false},
                                                              {QStringLiteral("forward"), false},
                                                              {QStringLiteral("delete"), true}}));
    tapRow(p, 0);
    EXPECT_EQ(entries("mail-narrow-more").mid(0, 3), (Entries{{QStringLiteral("reply"), true},
                                                              {QStringLiteral("forward"), true},
                                                              {QStringLiteral("delete"), true}}));
}

} // namespace
} // namespace zelvora::test
