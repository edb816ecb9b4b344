/*
 * Exercises the actions on messages: deleting by key and by toolbar, the context menu, emptying
 * the trash and moving by drag. The tests act through the list's viewport, the toolbar buttons or
 * the folder tree's drop handlers, and then compare the text records that the fake source keeps in
 * `src.deletes` and `src.moves`. Those requests arrive asynchronously, so they are waited for
 * before the remaining rows are checked. `MailPageMoves` builds on the first fixture and reuses
 * its three-row page.
 */
#include "mail/mail_page/mail_page_panes_fixture.h"

#include "support/long_press_hold.h"
#include "support/qtry.h"

#include <QKeyEvent>
#include <QMimeData>
#include "ui/mail/mail_move_copy.h"
#include <QTest>
#include <QToolButton>

namespace zelvora::test {
namespace {

class MailPageActions : public Ms2pFixture {
  protected:
    // Row i gets UID 10 + i and day 5 - i, so the rows run from newest to oldest and "Row 2" has
    // UID 12. The expected records below depend on these numbers.
    MailPage& openWithRows(int width = 1200) {
        const EmailAccount a = addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
        for (int i = 0; i < 3; ++i)
            src.inbox[a.id].rows << ms1Header(10 + i, QStringLiteral("Row %1").arg(i), QStringLiteral("Al"), ms1Day(5 - i));
        MailPage& p = openPage(width);
        EXPECT_TRUE(pageSettled());
        EXPECT_TRUE(QTest::qWaitFor([&] { return p.state()._messages.size() == 3; }, 5000));
        return p;
    }
    // The centre of a row in viewport coordinates, so mouse events using it must go to the
    // viewport and not to the list itself.
    QPoint rowAt(MailPage& p, int row) {
        return p.listView()->visualRect(p.listView()->model()->index(row, 0)).center();
    }
    // The message menu shown now: a pop-up of menu rows.
    static QWidget* menuShown() {
        // The pop-up is a window of its own and is therefore searched among the top-level widgets,
        // not among the page's children.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() == u"mctx-popup") return w;
        return nullptr;
    }
    static void dismissMenu() {
        // Does nothing when no menu is shown. Callers still wait for it to vanish, so that the
        // next check does not find the old one.
        if (QWidget* w = menuShown()) QTest::keyClick(w, Qt::Key_Escape);
    }
};

TEST_F(MailPageActions, TheDeleteKeyDeletesTheSelectionOnceEvenWhenHeld) {
    MailPage& p = openWithRows();
    QTest::mouseClick(p.listView()->viewport(), Qt::LeftButton, {}, rowAt(p, 0));
    QTest::mouseClick(p.listView()->viewport(), Qt::LeftButton, Qt::ControlModifier, rowAt(p, 2));
    ASSERT_EQ(p.state()._selected.size(), 2);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(p.listView(), &down);
    // The last argument marks this press as auto-repeat, as sent while a key is held down. It must
    // not start a second delete.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(p.listView(), &repeat);
    QTRY_COMPARE_WITH_TIMEOUT(src.deletes.size(), 1, 5000);
    // The selected rows 0 and 2 go out as one request with both UIDs, 10 and 12.
    EXPECT_EQ(src.deletes.first(), QStringLiteral("a1|-|10,12"));
    EXPECT_EQ(p.state()._messages.size(), 1);
    EXPECT_EQ(p.state()._messages.first()->s, QStringLiteral("Row 1"));
    // Gives a late second request the chance to arrive before the count is checked again.
    QCoreApplication::processEvents();
    EXPECT_EQ(src.deletes.size(), 1);
}

TEST_F(MailPageActions, TheToolbarsDeleteAsksFirst) {
    MailPage& p = openWithRows();
    auto* remove = p.findChild<QToolButton*>(QStringLiteral("mail-delete"));
    ASSERT_NE(remove, nullptr);
    EXPECT_FALSE(remove->isEnabled()) << "nothing opened, nothing selected";
    QTest::mouseClick(p.listView()->viewport(), Qt::LeftButton, {}, rowAt(p, 1));
    EXPECT_TRUE(remove->isEnabled());
    // Escape comes first and must leave the message alone, then Return confirms. The single record
    // for UID 11 after both rounds shows that just one of them deleted.
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        remove->click();
        KeyboardActionsDialog* q = waitForQuestion();
        ASSERT_NE(q, nullptr);
        QTest::keyClick(q, key);
        // The old question has to be gone before the next round, or `waitForQuestion` could pick
        // it up again.
        QTRY_VERIFY_WITH_TIMEOUT(!questionNow(), 5000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(src.deletes, QStringList{QStringLiteral("a1|-|11")}, 5000);
    EXPECT_EQ(p.state()._messages.size(), 2);
}

TEST_F(MailPageActions, ARightClickOrALongPressOpensTheMenuButNotDuringAPinch) {
    MailPage& p = openWithRows();
    QTest::mouseClick(p.listView()->viewport(), Qt::RightButton, {}, rowAt(p, 0));
    QTRY_VERIFY_WITH_TIMEOUT(menuShown() != nullptr, 5000);
    EXPECT_TRUE(p.state()._lastPointerDown.has_value());
    dismissMenu();
    QTRY_VERIFY_WITH_TIMEOUT(!menuShown(), 5000);
    holdUntilLongPress(p.listView()->viewport(), rowAt(p, 1));
    QTest::mouseRelease(p.listView()->viewport(), Qt::LeftButton, {}, rowAt(p, 1));
    QTRY_VERIFY_WITH_TIMEOUT(menuShown() != nullptr, 5000);
    dismissMenu();
    QTRY_VERIFY_WITH_TIMEOUT(!menuShown(), 5000);
    // Puts the end of the pinch a minute ahead, so the same long press that opened the menu above
    // must now be ignored.
    p.pageState()._pinchUntil = QDateTime::currentDateTimeUtc().addSecs(60);
    holdUntilLongPress(p.listView()->viewport(), rowAt(p, 1));
    QTest::mouseRelease(p.listView()->viewport(), Qt::LeftButton, {}, rowAt(p, 1));
    QCoreApplication::processEvents();
    EXPECT_EQ(menuShown(), nullptr);
}

TEST_F(MailPageActions, TheTrashOffersEmptyingUntilSomethingIsSelected) {
    const EmailAccount a = addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    MailAccountBoxes boxes;
    MailboxInfo trash;
    trash.path = QStringLiteral("Trash");
    trash.name = QStringLiteral("Trash");
    trash.role = MailboxRole::trash;
    boxes.boxes = {trash};
    src.mailboxes[a.id] = boxes;
    src.boxes[QStringLiteral("a1|Trash")].rows = {ms1Header(7, QStringLiteral("Old"), QStringLiteral("Al"), ms1Day(1))};
    MailPage& p = openPage(1200);
    ASSERT_TRUE(pageSettled());
    // The account's mailboxes load on their own, so the trash is not opened until they are known.
    QTRY_VERIFY_WITH_TIMEOUT(p.state()._boxesByAccount.contains(a.id), 5000);
    p.folderTree()->_openAccountFolder(a, MailboxRole::trash, QStringLiteral("Trash"));
    QTRY_COMPARE_WITH_TIMEOUT(p.state()._messages.size(), 1, 5000);
    auto* empty = p.findChild<QToolButton*>(QStringLiteral("mail-empty-trash"));
    auto* remove = p.findChild<QToolButton*>(QStringLiteral("mail-delete-selected"));
    EXPECT_TRUE(empty->isVisible());
    EXPECT_FALSE(remove->isVisible());
    // The two buttons take turns: a selection hides the one that empties the trash and shows the
    // one that deletes the selected rows.
    p._toggleChecked(0, p.state()._messages.first());
    EXPECT_FALSE(empty->isVisible());
    EXPECT_TRUE(remove->isVisible());
    p._clearSelection();
    empty->click();
    KeyboardActionsDialog* q = waitForQuestion();
    ASSERT_NE(q, nullptr);
    QTest::keyClick(q, Qt::Key_Escape);
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

class MailPageMoves : public MailPageActions {};

TEST_F(MailPageMoves, TreeDropsMoveTheRowsTheirKeysName) {
    MailPage& p = openWithRows();
    // Keys of rows no longer listed are passed over.
    const struct {
        QStringList keys;
        // The keys are given as 12, 10 but the result is Row 0, Row 2: it follows the order of the
        // list. The key "a2|uid:10" matches nothing, although UID 10 is listed, because the
        // account is part of the key.
        QStringList subjects;
    } lookups[] = {{{QStringLiteral("a1|uid:12"), QStringLiteral("a1|uid:10")}, {QStringLiteral("Row 0"), QStringLiteral("Row 2")}},
                   {{QStringLiteral("a1|uid:99")}, {}},
                   {{QStringLiteral("a2|uid:10")}, {}},
                   {{}, {}}};
    for (const auto& l : lookups) {
        QStringList subjects;
        for (const MailHeaderRef& h : p._headersByKeys(l.keys)) subjects << h->s;
        EXPECT_EQ(subjects, l.subjects);
    }
    // A drag carries the selection when it starts on a selected row, else its own row.
    p._toggleChecked(0, p.state()._messages[0]);
    p._toggleChecked(2, p.state()._messages[2]);
    EXPECT_EQ(p._dragKeys(2, p.state()._messages), (QStringList{QStringLiteral("a1|uid:10"), QStringLiteral("a1|uid:12")}));
    EXPECT_EQ(p._dragKeys(1, p.state()._messages), QStringList{QStringLiteral("a1|uid:11")});
    // Sends the keys through the drag data and back. The unique_ptr frees that data at the end of
    // the statement, so the keys are taken out as a list of their own.
    const QStringList carried = mailDragKeysOf(std::unique_ptr<QMimeData>(mailDragMimeData(p._dragKeys(2, p.state()._messages))).get())
                                    .value_or(QStringList());
    EXPECT_EQ(carried, (QStringList{QStringLiteral("a1|uid:10"), QStringLiteral("a1|uid:12")}));
    // Without a selection, the drop below can move nothing but the row named by its key.
    p._clearSelection();
    ASSERT_TRUE(p.folderTree()->dropToImapMailbox);
    p.folderTree()->dropToImapMailbox({QStringLiteral("a1|uid:11")}, *p.state()._account, QStringLiteral("Archive"));
    // The record reads account, source mailbox, target mailbox, UID.
    QTRY_COMPARE_WITH_TIMEOUT(src.moves, QStringList{QStringLiteral("a1|INBOX|Archive|11")}, 5000);
    EXPECT_EQ(p.state()._messages.size(), 2);
    // Narrow rows are no drag sources.
    p.resize(700, 700);
    EXPECT_TRUE(p._dragKeys(0, p.state()._messages).isEmpty());
}

TEST_F(MailPageMoves, ADragInTheUnifiedInboxTakesOnlyItsOwnAccountsMessage) {
    const EmailAccount a1 = addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    const EmailAccount a2 = addAccount(QStringLiteral("a2"), QStringLiteral("bob@example.org"));
    // Both servers gave their message the same UID.
    src.inbox[a1.id].rows << ms1Header(10, QStringLiteral("Ann's"), QStringLiteral("Al"), ms1Day(5));
    src.inbox[a2.id].rows << ms1Header(10, QStringLiteral("Bob's"), QStringLiteral("Bo"), ms1Day(4));
    MailPage& p = openPage(1200);
    ASSERT_TRUE(pageSettled());
    ASSERT_EQ(p.state()._unifiedKind, QStringLiteral("inbox"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.state()._messages.size() == 2; }, 5000));
    // Ann's message is a day newer and so comes first; the drag below relies on it being row 0.
    ASSERT_EQ(p.state()._messages[0]->s, QStringLiteral("Ann's"));
    const QStringList keys = p._dragKeys(0, p.state()._messages);
    QStringList subjects;
    for (const MailHeaderRef& h : p._headersByKeys(keys)) subjects << h->s;
    EXPECT_EQ(subjects, QStringList{QStringLiteral("Ann's")});
    p.folderTree()->dropToImapMailbox(keys, a1, QStringLiteral("Archive"));
    QTRY_COMPARE_WITH_TIMEOUT(src.moves, QStringList{QStringLiteral("a1|INBOX|Archive|10")}, 5000);
    ASSERT_EQ(p.state()._messages.size(), 1);
    // Bob's message has the same UID 10 and must stay, so removing the moved row has to go by
    // account as well as by UID.
    EXPECT_EQ(p.state()._messages[0]->s, QStringLiteral("Bob's"));
}

} // namespace
} // namespace zelvora::test
