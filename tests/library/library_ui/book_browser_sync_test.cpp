/*
 * Tests how the library browser's sync and cross-ID actions decide what to do from the selected
 * folders, books and files, and what the messages, the browser's sets and the database show
 * afterwards. A typical test sets a selection, runs the action's coroutine to its end and then
 * checks the results. Static hooks replace the dialogs: they log their arguments in confirms and
 * shares, and answer with the current values of confirmAnswer and offers, so a test changes these
 * before the press they are meant for. Steps within a test often build on the sync state left by
 * the step before.
 */
#include "library/library_ui/browser_items.h"
#include "library/library_ui/library_ui_fixture.h"
#include "platform/credential_store.h"
#include "services/settings/app_settings.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/sync_crypto.h"
#include "services/sync/sync_service.h"
#include "services/sync/xid/xid.h"
#include "support/await_task.h"
#include "support/qstring_print.h"
#include "support/temp_home.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/library/book_browser.h"
#include "ui/library/library_actions.h"
#include "ui/library/library_selection_prompts.h"
#include "ui/sync/xid_share_dialogs.h"
#include "shell/ui_common/await_helpers.h"

#include <QToolButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>

namespace zelvora::test {
namespace {

// A browser over: A (Alpha, Beta, a file) > A1 (Gamma); B (Delta). The sync service is bound to
// the workspace; the confirmations and the cross-ID dialogs answer as the test says and record
// what they were asked.
class BrowserSync : public LibraryUi {
  protected:
    // Folders, books and the file exist before the service is bound and the browser is built, so
    // both start from the finished library. No profile ID is set here; the one test that needs
    // device sync sets it up itself.
    void SetUp() override {
        LibraryUi::SetUp();
        addFolders();
        alpha = addBook(QStringLiteral("Alpha"));
        beta = addBook(QStringLiteral("Beta"));
        gamma = addBook(QStringLiteral("Gamma"));
        delta = addBook(QStringLiteral("Delta"));
        repo().linkBookToNode(alpha, a);
        repo().linkBookToNode(beta, a);
        repo().linkBookToNode(gamma, a1);
        repo().linkBookToNode(delta, b);
        const QString src = source(QStringLiteral("notes.txt"));
        fileA = repo().addFileToNode(a, src)->id;
        awaitTask(syncService().init());
        // An open folder or tile mode left by an earlier browser lives in static state, so it is
        // cleared before this one is created.
        BookBrowser::stack().clear();
        BookBrowser::tiles() = false;

        LibrarySelectionPrompts::confirm() = [this](QWidget*, QString title, QString text, QString,
                                                    bool danger) -> QCoro::Task<bool> {
            // This runs for each question asked in any of the tests, so a sync question marked as
            // dangerous fails whichever test raised it.
            EXPECT_FALSE(danger) << "designation destroys nothing";
            // Logged as title|text, so a question without a title starts with the bar.
            confirms.append(title + QStringLiteral("|") + text);
            co_return confirmAnswer;
        };
        // Logged as folder|title|kind|ids, with "-" when no kind is given. Sharing folder A alone
        // gives its ID followed by "|A|-|"; sharing books leaves the folder part empty.
        XidShareDialogs::folderShare() = [this](QWidget*, QString folderId, QString title,
                                                std::optional<QString> kind,
                                                QStringList ids) -> QCoro::Task<int> {
            shares.append(folderId + u'|' + title + u'|' + kind.value_or(QStringLiteral("-")) + u'|' +
                          ids.join(u','));
            co_return offers;
        };
        // Logged as "multi|", then plain book IDs, then folders as id=title. The prefix shows a
        // test which of the two dialogs was opened.
        XidShareDialogs::multiShare() =
            [this](QWidget*, QList<qint64> books,
                   QList<std::pair<QString, QString>> folders) -> QCoro::Task<int> {
            QStringList parts;
            for (const qint64 id : books)
                parts.append(QString::number(id));
            for (const auto& [id, title] : folders)
                parts.append(id + u'=' + title);
            shares.append(QStringLiteral("multi|") + parts.join(u','));
            co_return offers;
        };

        browser = shownBrowser();
    }
    void TearDown() override {
        delete browser;
        drainEvents();
        // The hooks capture this fixture, so they must be gone before it is destroyed.
        LibrarySelectionPrompts::reset();
        XidShareDialogs::reset();
        BookBrowser::stack().clear();
        // The settings and the credential store outlive the test: a profile ID and a sync key left
        // behind would set device sync up for every later test.
        appSettings().setUserId(QString());
        CredentialStore::instance().remove(QStringLiteral("sync_key_") + SyncCrypto::groupTag(QStringLiteral("ann.lee")));
        // With the ID and the key removed, a new init() makes the service drop its configured
        // state, which the next line checks.
        awaitTask(syncService().init());
        EXPECT_FALSE(syncService().configured());
        setSessionDatabase(nullptr);
        LibraryOps::TearDown();
    }

    QString snack() const { return snackText(browser); }
    // Runs a task to its end and then handles the events it queued, so checks that follow see the
    // updated browser.
    void run(QCoro::Task<> task) {
        awaitTask(std::move(task), 20000);
        drainEvents();
    }
    // Replaces the whole selection; kinds left out are cleared. Draining lets the header catch up
    // before a test looks for its buttons.
    void select(const QList<qint64>& books, const QStringList& folders = {}, const QStringList& files = {}) {
        browser->setSelection(books, folders, files);
        drainEvents();
    }
    QString tE(const char* english) const { return L10nService::instance().tE(QString::fromUtf8(english)); }
    // Leaving sync is judged by the deleted flag, so a row that stays in the table with the flag
    // set does not count.
    qint64 liveFolderRows() {
        return count(QStringLiteral("SELECT COUNT(*) FROM kqz_folders WHERE deleted = 0"));
    }

    // As a member it exists before SetUp() and until after TearDown(), so it covers everything the
    // fixture does.
    TempHome home;
    BookBrowser* browser = nullptr;
    QString fileA;
    qint64 delta = 0;
    // Both logs grow for the whole test and are never cleared, so a size check counts all the
    // calls so far.
    QStringList confirms, shares;
    bool confirmAnswer = true;
    // The number of offers the share dialogs report as made; 0 stands for a dialog that ended
    // without one.
    int offers = 0;
};

TEST_F(BrowserSync, AFolderIsAskedWithItsWholeCountAndLeavesWithItsSubTree) {
    EXPECT_EQ(browser->actions()->countBooks(a), 4) << "two books and a file here, one book below";
    select({}, {a});
    run(browser->actions()->syncAnySelected());
    ASSERT_EQ(confirms.size(), 1);
    EXPECT_EQ(confirms.last(), text("kqzSync") + QStringLiteral("|") +
                                   L10nService::instance().t(QStringLiteral("kqzSyncQ"),
                                                             {{QStringLiteral("name"), QStringLiteral("A")},
                                                              {QStringLiteral("n"), 4}}));
    // A1 was not selected itself but joins as part of A's sub-tree.
    EXPECT_EQ(browser->syncFolderIds(), (QSet<QString>{a, a1}));
    // The question counted 4 items, the file included; the message reports 2 folders and 3 books,
    // so the file is not in its figures.
    EXPECT_EQ(snack(), L10nService::instance().t(
                           QStringLiteral("kqzSynced"),
                           {{QStringLiteral("f"), 2}, {QStringLiteral("b"), 3}, {QStringLiteral("p"), 0}}));
    EXPECT_FALSE(browser->selecting());
    // The file has no designation of its own: its state names the folder as the reason it syncs.
    EXPECT_EQ(syncService().itemSyncState(QStringLiteral("file"), fileA), QStringLiteral("folder"));

    // Pressed again, the folder and its sub-folder leave sync; a refusal changes nothing.
    select({}, {a});
    confirmAnswer = false;
    run(browser->actions()->syncAnySelected());
    EXPECT_EQ(liveFolderRows(), 2);
    // A refusal keeps the selection, which is why the next press needs no new select().
    EXPECT_TRUE(browser->selecting());
    confirmAnswer = true;
    run(browser->actions()->syncAnySelected());
    EXPECT_TRUE(confirms.last().startsWith(QStringLiteral("|")))
        << "no title: " << confirms.last().toStdString();
    EXPECT_EQ(liveFolderRows(), 0);
    EXPECT_TRUE(browser->syncFolderIds().isEmpty());
    EXPECT_FALSE(browser->selecting());
}

// A QCoro task starts running when it is called, not when it is awaited, so the first designation
// has begun by the time of the second call. Without a guard the second could ask again, or take
// the folder straight back out.
TEST_F(BrowserSync, ASecondPressDuringAFolderDesignationDoesNothing) {
    auto first = browser->actions()->syncFolder(a);
    auto second = browser->actions()->syncFolder(a);
    run(std::move(second));
    run(std::move(first));
    EXPECT_EQ(confirms.size(), 1);
    EXPECT_EQ(browser->syncFolderIds(), (QSet<QString>{a, a1}));
    // The folder must have a single sync ID; two overlapping designations could each have created
    // one.
    const int ids = sql().scalar(QStringLiteral("SELECT COUNT(*) FROM kqz_ids WHERE kind = 'folder' AND local = ?"), {a}).toInt();
    EXPECT_EQ(ids, 1);
    // Once it is done, the folder can be taken out again.
    run(browser->actions()->syncFolder(a));
    // The guard must be released when the first call ends, or this third one would be ignored too
    // and A would stay synced.
    EXPECT_TRUE(browser->syncFolderIds().isEmpty());
}

// The cases share one browser and build on each other: Delta, made loose in the second case, is
// the book already loose in the third.
TEST_F(BrowserSync, TheSyncButtonDispatchesOnWhatIsSelected) {
    // The trash alone: the message, nothing asked.
    select({}, {Repo::trashId});
    run(browser->actions()->syncAnySelected());
    EXPECT_EQ(snack(), tE("Trash is never synced"));
    EXPECT_TRUE(confirms.isEmpty());

    // The trash with a book: only the book.
    select({delta}, {Repo::trashId});
    run(browser->actions()->syncAnySelected());
    EXPECT_EQ(confirms.size(), 1);
    EXPECT_EQ(liveFolderRows(), 0);
    EXPECT_EQ(browser->looseBooks(), QSet<qint64>{delta});
    // With a folder in the selection the message counts both kinds, here 0 and 1 because the trash
    // was dropped. A selection of books alone gets the shorter message checked below.
    EXPECT_EQ(snack(),
              L10nService::instance().tF(QStringLiteral("Now syncing: {0} folder(s) · {1} book(s)"), {0, 1}));

    // Books: one loose and one not, so only the other is designated.
    select({delta, alpha});
    run(browser->actions()->syncAnySelected());
    // Delta must still be there: a partly synced selection is completed, not toggled item by item.
    EXPECT_EQ(browser->looseBooks(), (QSet<qint64>{delta, alpha}));
    EXPECT_EQ(snack(), text("itemSynced"));
    EXPECT_FALSE(browser->selecting());

    // All loose: all leave sync.
    select({delta, alpha});
    // The same two books, now both loose, so the same button takes them out.
    run(browser->actions()->syncAnySelected());
    EXPECT_TRUE(browser->looseBooks().isEmpty());
    EXPECT_EQ(snack(), text("itemUnsynced"));

    // A synced folder with a loose book: already syncing, no dialog, nothing taken out.
    run(browser->actions()->syncFolder(b));
    select({alpha});
    run(browser->actions()->syncAnySelected());
    // Kept to show that the next press asks nothing, whatever number of questions came before.
    const qsizetype asked = confirms.size();
    select({alpha}, {b});
    run(browser->actions()->syncAnySelected());
    EXPECT_EQ(snack(), tE("All selected items are already syncing"));
    EXPECT_EQ(confirms.size(), asked);
    // Nothing was changed, so the selection stays for the user to adjust. Books alone would have
    // been taken out here; the synced folder in the selection prevents that.
    EXPECT_TRUE(browser->selecting());
    EXPECT_EQ(browser->looseBooks(), QSet<qint64>{alpha});
}

TEST_F(BrowserSync, BooksOfASyncedFolderAreNotDesignatedAgain) {
    run(browser->actions()->syncFolder(b));
    ASSERT_TRUE(browser->syncFolderIds().contains(b));
    select({delta});
    run(browser->actions()->syncAnySelected());
    // Delta already travels with B. A designation of its own would keep it syncing after B is
    // taken out.
    EXPECT_TRUE(browser->looseBooks().isEmpty());
    EXPECT_EQ(syncService().itemSyncState(QStringLiteral("book"), QString::number(delta)),
              QStringLiteral("folder"));

    // Files: designated one by one and counted.
    browser->goFolder(a);
    // A is not synced, so its file can be designated by itself; inside a synced folder it would
    // report the folder's state instead.
    select({}, {}, {fileA});
    run(browser->actions()->syncAnySelected());
    EXPECT_EQ(browser->looseFiles(), QSet<QString>{fileA});
    EXPECT_EQ(snack(), text("itemSynced") + QStringLiteral(" · 1"));
    select({}, {}, {fileA});
    run(browser->actions()->syncAnySelected());
    EXPECT_TRUE(browser->looseFiles().isEmpty());
    // For files the message carries the number handled, in both directions, unlike the one for
    // books.
    EXPECT_EQ(snack(), text("itemUnsynced") + QStringLiteral(" · 1"));
}

TEST_F(BrowserSync, TheHeaderOffersToStopOnlyWhenEverythingSelectedSyncs) {
    run(browser->actions()->syncFolder(b));
    select({delta});
    run(browser->actions()->syncAnySelected()); // travels with B: not loose
    // B alone is fully synced, so the button offers to stop.
    select({}, {b});
    auto* sync = browser->findChild<QToolButton*>(QStringLiteral("libSelSync"));
    ASSERT_TRUE(sync);
    EXPECT_EQ(sync->toolTip(), text("itemUnsync"));
    // Delta syncs only through B and is not loose, so adding it turns the offer back to syncing.
    select({delta}, {b});
    // Looked up again, because a header that rebuilds its buttons would leave the earlier pointer
    // dangling.
    sync = browser->findChild<QToolButton*>(QStringLiteral("libSelSync"));
    ASSERT_TRUE(sync);
    EXPECT_EQ(sync->toolTip(), text("itemSync"));
    EXPECT_TRUE(browser->findChild<QToolButton*>(QStringLiteral("libSelXid")));
}

TEST_F(BrowserSync, TheCrossIdButtonDispatchesOnWhatIsSelected) {
    select({}, {Repo::inboxId});
    run(browser->actions()->xidAnySelected());
    EXPECT_EQ(snack(), tE("Inbox and Trash are not shared with another ID"));
    EXPECT_TRUE(shares.isEmpty());

    // The inbox with a book: only the book is offered.
    select({alpha}, {Repo::inboxId});
    run(browser->actions()->xidAnySelected());
    // Only one book is left once the inbox is dropped, yet the dialog for mixed selections is
    // used, with no folder in its list.
    EXPECT_EQ(shares.last(), QStringLiteral("multi|") + QString::number(alpha));
    EXPECT_FALSE(browser->selecting());

    // One folder, with an offer made.
    offers = 1;
    select({}, {a});
    run(browser->actions()->xidAnySelected());
    EXPECT_EQ(shares.last(), a + QStringLiteral("|A|-|"));
    // This message depends on the dialog returning 1. The steps with offers at 0 check only what
    // was shared and whether selection mode ended.
    EXPECT_EQ(snack(), text("xid_offerDone"));
    EXPECT_FALSE(browser->selecting());

    // Two books: named after the first, with the number of the others.
    offers = 0;
    select({alpha, beta});
    run(browser->actions()->xidAnySelected());
    // The title counts the books beyond the first: two books give "Alpha and 1 more". The folder
    // part is empty, as the books are shared by themselves.
    EXPECT_EQ(shares.last(), QStringLiteral("|Alpha and 1 more|book|%1,%2").arg(alpha).arg(beta));
    EXPECT_FALSE(browser->selecting());

    // One file keeps selection mode on.
    browser->goFolder(a);
    select({}, {}, {fileA});
    run(browser->actions()->xidAnySelected());
    EXPECT_EQ(shares.last(), QStringLiteral("|notes.txt|file|") + fileA);
    EXPECT_TRUE(browser->selecting());
}

TEST_F(BrowserSync, FoldersListThePartnersWhoAcceptedThem) {
    // The ID stands alone when the name is the same or missing; otherwise it follows the name in
    // brackets.
    EXPECT_EQ(LibraryActions::partnerLabel(QStringLiteral("bob"), QStringLiteral("bob")), QStringLiteral("bob"));
    EXPECT_EQ(LibraryActions::partnerLabel(QStringLiteral("bob"), QString()), QStringLiteral("bob"));
    EXPECT_EQ(LibraryActions::partnerLabel(QStringLiteral("bob"), QStringLiteral("Bob Lee")),
              QStringLiteral("Bob Lee (bob)"));

    KqzBridge::install(*db);
    // Shares refer to a folder by its sync ID, not its local one, so the bridge tables and this ID
    // must exist before the share rows are written.
    const QString uid = KqzBridge::ensureUid(*db, QStringLiteral("folder"), a);
    Xid::install(*db);
    // cy has a name equal to the ID, so the list below covers both forms of the label.
    for (const auto& [pid, name] : {std::pair{"bob", "Bob"}, std::pair{"cy", "cy"}, std::pair{"dee", "Dee"}})
        sql().exec(QStringLiteral("INSERT INTO xid_partners (pid, name, status) VALUES (?, ?, 'ok')"),
                   {QString::fromLatin1(pid), QString::fromLatin1(name)});
    // Bob accepted twice over (two rows would list him once), cy accepted, Dee still pending.
    for (const auto& [id, partner, recv, at] :
         {std::tuple{"bob|1", "bob", "accepted", "1"}, std::tuple{"bob|2", "bob", "accepted", "2"},
          std::tuple{"cy|1", "cy", "accepted", "3"}, std::tuple{"dee|1", "dee", "pending", "4"}})
        sql().exec(
            QStringLiteral("INSERT INTO xid_shares (id, partner, folder_uid, mine, owner_state, recv_state, "
                           "updated_at) VALUES (?, ?, ?, 1, 'offered', ?, ?)"),
            {QString::fromLatin1(id), QString::fromLatin1(partner), uid, QString::fromLatin1(recv),
             QString::fromLatin1(at)});
    // The rows were written straight to the database, which tells the browser nothing; this signal
    // makes it read the partners again.
    syncService().bumpLibrarySync();
    drainEvents();
    // Four share rows give two entries: Bob's two fall together and Dee's is still pending.
    EXPECT_EQ(browser->folderPeople().value(a),
              (QStringList{QStringLiteral("Bob (bob)"), QStringLiteral("cy")}));
    EXPECT_FALSE(browser->folderPeople().contains(b));
    EXPECT_TRUE(browser_items::folderButton(browser, a, LibraryListView::Button::people))
        << "the row shows its people";
}

TEST_F(BrowserSync, ASetUpDeviceSyncsAFolderFromItsRow) {
    // Finds the button anew on each call, since the row changes when sync is set up and again when
    // the folder is synced.
    const auto rowButton = [this](const QString& folderId) {
        return browser_items::folderButton(browser, folderId, LibraryListView::Button::sync);
    };
    EXPECT_FALSE(rowButton(a)) << "no sync button before device sync is set up";
    appSettings().setUserId(QStringLiteral("Ann.Lee"));
    CredentialStore::instance().write(QStringLiteral("sync_key_") +
                                          SyncCrypto::groupTag(QStringLiteral("ann.lee")),
                                      QString::fromLatin1(QByteArray(32, 'k').toBase64()));
    // The ID and the key are only picked up by init(), so both are written first.
    awaitTask(syncService().init());
    ASSERT_TRUE(syncService().configured());
    browser->goFolder(Repo::rootId);
    drainEvents();
    // The trash gets no sync button even on a configured device.
    EXPECT_FALSE(rowButton(Repo::trashId));
    std::optional<browser_items::RowButton> sync = rowButton(a);
    ASSERT_TRUE(sync);
    EXPECT_EQ(sync->toolTip, text("kqzSync"));
    // The button is found as a spot within a widget, so the click goes to that position.
    QTest::mouseClick(sync->widget, Qt::LeftButton, {}, sync->at);
    // A click returns no task to await, so the test polls for the result, for up to ten seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return browser->syncFolderIds().contains(a); }, 10000));
    drainEvents();
    ASSERT_EQ(confirms.size(), 1);
    EXPECT_TRUE(confirms.first().startsWith(text("kqzSync") + QStringLiteral("|")));
    sync = rowButton(a);
    ASSERT_TRUE(sync);
    // The same button now offers the opposite action.
    EXPECT_EQ(sync->toolTip, text("kqzUnsync"));
    EXPECT_EQ(KqzBridge::meta(*db, QStringLiteral("author")), appSettings().userId().trimmed())
        << "designations are written under the profile's ID";
}

} // namespace
} // namespace zelvora::test
