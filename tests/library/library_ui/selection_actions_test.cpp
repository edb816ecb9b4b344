/*
 * Runs the browser's selection actions (rename, move, delete, restore, export, share) against a
 * small library, with the dialogs replaced by lambdas. A test puts its answers in the fixture's
 * fields, selects items, runs an action to its end, then compares the repository, the recorded
 * questions, the snack bar and whether the selection is still on. The prompts, the plugin registry
 * and the browser's stack are static state, so SetUp fills them and TearDown clears them for the
 * next test. The tests after the fixture's own check export names and copies of originals, the
 * move sheet's rows and the revealing of a file, without a browser.
 */
#include "library/library_ui/library_ui_fixture.h"
#include "support/fake_plugins.h"
#include "support/fake_file_dialogs.h"
#include "platform/plugin_registry.h"
#include "platform/share_sheet_plugin.h"
#include "repositories/scripture_repository.h"
#include "services/library/book_actions.h"
#include "services/packages/book_original_export.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/library/book_browser.h"
#include "ui/library/library_actions.h"
#include "ui/library/library_move_sheet.h"
#include "ui/library/library_selection_prompts.h"
#include "ui/sidebar/folder_cascade_menu.h"
#include "support/await_task.h"
#include "support/temp_home.h"
#include "shell/ui_common/await_helpers.h"

#include <QPushButton>
#include <QToolButton>
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>

namespace zelvora::test {
namespace {


// Sorts its own copy, as the list comes by value. An expected set of folder ids can then be
// compared with foldersOf() as a list, whatever order the ids were made in.
QStringList sortedList(QStringList l) {
    l.sort();
    return l;
}

// Gives 0 when stat fails. Since 0 also differs from a real inode, two unequal results mean "a
// copy, not a link" only if both files exist.
ino_t inodeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// A browser over a small library: A holds Alpha, A > A1 holds Beta, B holds Gamma.
// The prompts answer as the test says and record what they were asked.
class SelectionActions : public LibraryUi {
  protected:
    // The order counts: plugins, library and prompts are in place before the browser is built on
    // the last line, so the browser is never shown over a half-made setup. The lambdas stored here
    // capture this fixture and must not outlive it.
    void SetUp() override {
        LibraryUi::SetUp();
        PluginRegistry::instance().clear();
        // The plugin gets a pointer to the fixture's list, so what it records can be read in
        // shared. The registry has to be cleared before the fixture dies.
        PluginRegistry::instance().registerPlugin(new RecordingShareSheet(&shared, QStringLiteral("files")));
        // Saving a package goes through the platform's save dialog; it answers like the prompt.
        auto* dialogs = new FakeFileDialogs();
        PluginRegistry::instance().registerPlugin(dialogs);
        // Records into the same list as saveFile below, so a test reads saveAsked without knowing
        // which of the two ways an export takes. A null string stands for a cancelled dialog here,
        // where saveFile uses nullopt.
        dialogs->onSave = [this](const QString& name) -> QString {
            saveAsked.append(name);
            return saveAnswer ? QDir(outsideDir()).filePath(*saveAnswer) : QString();
        };
        addSmallLibrary();
        // The stack is static and would otherwise carry the place of an earlier test's browser
        // into this one.
        BookBrowser::stack().clear();

        // The lambda is a coroutine that reaches the fixture through its stored closure, so the
        // closure must stay in place until the task has ended; run() waits for that. Checks in
        // here have to be EXPECT: an ASSERT contains a plain return, which a coroutine may not
        // have.
        LibrarySelectionPrompts::confirm() = [this](QWidget*, QString title, QString text, QString,
                                                    bool danger) -> QCoro::Task<bool> {
            EXPECT_TRUE(danger) << "trashing and emptying are destructive";
            // Title and text are joined by a bar, so a test can check the title with startsWith
            // and the end of the text with endsWith.
            confirms.append(title + QStringLiteral("|") + text);
            co_return confirmAnswer;
        };
        LibrarySelectionPrompts::askText() = [this](QWidget*, QString, QString prefill,
                                                    QString) -> QCoro::Task<std::optional<QString>> {
            // Only the prefill is kept. An empty list therefore also proves that the dialog was
            // not opened.
            asked.append(prefill);
            // A copy: co_return would move the answer out of the fixture.
            std::optional<QString> answer = textAnswer;
            co_return answer;
        };
        LibrarySelectionPrompts::saveFile() = [this](QWidget*, QString, QString name) -> std::optional<QString> {
            saveAsked.append(name);
            if (!saveAnswer) return std::nullopt;
            return QDir(outsideDir()).filePath(*saveAnswer);
        };
        // The answer is yes or no, and the folder given is always outsideDir(). The counter shows
        // whether a multi-file export asks once or once per file.
        LibrarySelectionPrompts::chooseFolder() = [this](QWidget*) -> std::optional<QString> {
            ++folderAsked;
            if (!folderAnswer) return std::nullopt;
            return outsideDir();
        };
        // The save and folder answers point into this directory, so it has to exist before an
        // action copies anything there.
        QDir().mkpath(outsideDir());

        browser = shownBrowser();
    }
    // The browser goes first, while the prompts and plugins it may still call are there. Events
    // are drained next, so that work it left in the queue ends before the lambdas and the registry
    // are emptied.
    void TearDown() override {
        delete browser;
        drainEvents();
        LibrarySelectionPrompts::reset();
        PluginRegistry::instance().clear();
        BookBrowser::stack().clear();
        LibraryOps::TearDown();
    }

    // Looks the text up at the time of the call, in the language then set, so expected and shown
    // texts agree even in a test that switches the locale before both.
    QString text(const char* key) const { return L10nService::instance().tr(QString::fromLatin1(key)); }
    QString snack() const { return snackText(browser); }
    // Waits for the task, then drains the events, so the snack bar and the selection are up to
    // date when the next line checks them.
    void run(QCoro::Task<> task) {
        awaitTask(std::move(task));
        drainEvents();
    }
    // The kinds go in the order books, folders, files, and {} leaves one empty: a single file is
    // select({}, {}, {f}).
    void select(const QList<qint64>& books, const QStringList& folders = {}, const QStringList& files = {}) {
        browser->setSelection(books, folders, files);
        drainEvents();
    }
    // Adds a file to a folder by way of a temporary source and returns the new item's id, or a
    // null string on failure. It can only use EXPECT, because ASSERT needs a function that returns
    // void.
    QString fileIn(const QString& node, const QString& name, const QByteArray& bytes = "data") {
        const QString src = QDir(outsideDir()).filePath(QStringLiteral("incoming/") + name);
        writeFile(src, bytes);
        const std::optional<LibraryFileItem> item = repo().addFileToNode(node, src);
        EXPECT_TRUE(item);
        // With the source gone, the item depends on the stored copy alone, so a test that removes
        // that copy really leaves the item without a file.
        QFile::remove(src);
        return item ? item->id : QString();
    }
    void setOriginal(qint64 book, const QString& path) {
        ScriptureRepository::instance().setBookPdfPath(book, path);
    }

    // As a member it exists before SetUp starts and until TearDown has ended, so both run inside
    // it.
    TempHome home;
    BookBrowser* browser = nullptr;
    QList<ShareRequest> shared;
    QStringList confirms, asked, saveAsked;
    // Consent is the default; a test for a refusal sets this to false before it runs the action.
    bool confirmAnswer = true;
    std::optional<QString> textAnswer;
    // A name relative to outsideDir(). Unset means that the dialog is cancelled, so a test that
    // sets nothing checks the cancelled path.
    std::optional<QString> saveAnswer;
    bool folderAnswer = true;
    int folderAsked = 0;
};

TEST_F(SelectionActions, RenameStoresTheNewNameAndEndsTheSelection) {
    // A file: the new name is stored; the selection ends.
    const QString f = fileIn(a, QStringLiteral("notes.txt"));
    browser->goFolder(a);
    select({}, {}, {f});
    // The blanks around the name are there to show that it is trimmed: "  plan.txt " is stored as
    // "plan.txt".
    textAnswer = QStringLiteral("  plan.txt ");
    run(browser->actions()->renameSelected());
    EXPECT_EQ(asked.last(), QStringLiteral("notes.txt"));
    EXPECT_EQ(repo().fileById(f)->name, QStringLiteral("plan.txt"));
    EXPECT_FALSE(browser->selecting());

    // A folder in the English UI: the English title changes, the Korean one stays.
    select({}, {a1});
    textAnswer = QStringLiteral("Letters");
    run(browser->actions()->renameSelected());
    EXPECT_EQ(repo().nodeById(a1)->titleEn, QStringLiteral("Letters"));
    EXPECT_EQ(repo().nodeById(a1)->titleKo, QStringLiteral("A1"));
    EXPECT_FALSE(browser->selecting());

    // Blank text leaves the folder and the selection as they were.
    select({}, {a1});
    textAnswer = QStringLiteral("   ");
    run(browser->actions()->renameSelected());
    EXPECT_EQ(repo().nodeById(a1)->titleEn, QStringLiteral("Letters"));
    EXPECT_TRUE(browser->selecting());
    // The blank name left the selection on, so it is ended by hand before the next case.
    browser->exitSelection();

    // A book in the Korean UI with a blank English title gets both titles.
    sql().exec(QStringLiteral("UPDATE books SET title_en = '' WHERE id = ?"), {alpha});
    // Switched only now, as the folder case above relies on the English UI to pick which title
    // changes.
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    drainEvents();
    ASSERT_EQ(L10nService::instance().uiLanguage(), QStringLiteral("ko"));
    select({alpha});
    textAnswer = QStringLiteral("알파");
    run(browser->actions()->renameSelected());
    const std::optional<Book> renamed = ScriptureRepository::instance().getBook(alpha);
    EXPECT_EQ(renamed->titleKo, QStringLiteral("알파"));
    EXPECT_EQ(renamed->titleEn, QStringLiteral("알파"));
    EXPECT_FALSE(browser->selecting());
}

// The refusal comes before the prompt. A usable answer is set all the same, so a rename that did
// get through would show.
TEST_F(SelectionActions, RenamingAProtectedFolderIsRefused) {
    select({}, {Repo::inboxId});
    textAnswer = QStringLiteral("Mine");
    run(browser->actions()->renameSelected());
    EXPECT_TRUE(asked.isEmpty()) << "no dialog";
    EXPECT_EQ(snack(), text("treeDefaultFolderNoDelete"));
    EXPECT_TRUE(browser->selecting());
}

// Two of the four items fail: Beta would lie in B twice, and the inbox is protected. A single
// message is shown, the one about the duplicate, and the other two items still move.
TEST_F(SelectionActions, AMoveGoesOnAfterAFailingItemAndReportsTheFailure) {
    repo().linkBookToNode(beta, b); // Beta already lies in B as well
    const QString f = fileIn(a1, QStringLiteral("x.txt"));
    const QString a2 = folder(a1, QStringLiteral("A2"));
    browser->goFolder(a1);
    select({beta}, {a2, Repo::inboxId}, {f});
    browser->actions()->moveSelectedTo(b);
    EXPECT_EQ(snack(), text("treeDuplicateInTarget"));
    EXPECT_EQ(repo().nodeById(a2)->parentId, b) << "the folder still moved";
    EXPECT_EQ(repo().fileById(f)->nodeId, b) << "the file still moved";
    // A top-level folder may have no parent or the root as its parent; value_or makes both read as
    // the root.
    EXPECT_EQ(repo().nodeById(Repo::inboxId)->parentId.value_or(Repo::rootId), Repo::rootId) << "a protected folder stays";
    EXPECT_FALSE(browser->selecting());

    // Without a failure the message names the target and the count.
    browser->goFolder(a);
    select({alpha});
    browser->actions()->moveSelectedTo(b);
    // A move replaces the placement in A, the folder shown; it does not add a second one beside
    // it.
    EXPECT_EQ(foldersOf(alpha), QStringList{b});
    EXPECT_EQ(snack(), L10nService::instance().tF(QStringLiteral("Moved to “{0}”"), {QStringLiteral("B")}) +
                           QStringLiteral(" · 1"));
}

// With A selected, A itself, A1 below it and the trash are hidden. The inbox is still offered: a
// protected folder can't be moved or renamed, but it can take items.
TEST_F(SelectionActions, TheMoveTargetsLeaveOutSelectedFoldersAndFixedOnes) {
    select({}, {a});
    EXPECT_TRUE(browser->actions()->moveHidden(*repo().nodeById(a)));
    EXPECT_TRUE(browser->actions()->moveHidden(*repo().nodeById(a1))) << "below a selected folder";
    EXPECT_TRUE(browser->actions()->moveHidden(*repo().nodeById(Repo::trashId)));
    EXPECT_FALSE(browser->actions()->moveHidden(*repo().nodeById(b)));
    EXPECT_FALSE(browser->actions()->moveHidden(*repo().nodeById(Repo::inboxId)));
}

TEST_F(SelectionActions, TheMoveSheetMovesToTheTappedFolder) {
    browser->goFolder(a);
    select({alpha});
    browser->actions()->moveSpec().onMoreWindow();
    // The sheet is not there as soon as the callback returns, so the test waits for it and looks
    // it up from the window instead of the browser.
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser->window()->findChild<LibraryMoveSheet*>() != nullptr; }, 15000));
    auto* sheet = browser->window()->findChild<LibraryMoveSheet*>();
    EXPECT_FALSE(sheet->visibleIds().contains(a)) << "the folder shown is not offered";
    EXPECT_FALSE(sheet->visibleIds().contains(Repo::trashId));
    // Depth 0 opens every level, so the row for B is sure to exist whatever depth was left behind.
    // Both the static value and the open sheet are set.
    LibraryMoveSheet::depth() = 0;
    sheet->setDepth(0);
    auto* row = sheet->findChild<QPushButton*>(QStringLiteral("libMoveRow-") + b);
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton);
    // The click only starts the move, so the result is polled and not read at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return foldersOf(alpha) == QStringList{b}; }, 15000));
    EXPECT_FALSE(browser->selecting());
}

// Alpha lies in A, B and C, yet is deleted from A alone. The delete folds all three placements
// into one in the trash, and the undo has to bring back each of them, not just the one that was
// selected.
TEST_F(SelectionActions, DeleteTrashesWithAnUndoThatPutsEverythingBack) {
    const QString c = folder(Repo::rootId, QStringLiteral("C"));
    repo().linkBookToNode(alpha, b);
    repo().linkBookToNode(alpha, c);
    const QString f = fileIn(a, QStringLiteral("note.txt"));
    browser->goFolder(a);
    select({alpha}, {a1}, {f});
    run(browser->actions()->deleteSelected());
    ASSERT_EQ(confirms.size(), 1);
    EXPECT_TRUE(confirms.first().startsWith(text("bbTrashTitle") + QStringLiteral("|")));
    // The warning is the last paragraph, after a blank line; what stands between it and the title
    // is left open here.
    EXPECT_TRUE(confirms.first().endsWith(QStringLiteral("\n\n") + text("bbTrashWarn")));
    EXPECT_EQ(foldersOf(alpha), QStringList{Repo::trashId}) << "one placement left, in the trash";
    EXPECT_EQ(repo().nodeById(a1)->parentId, Repo::trashId);
    EXPECT_EQ(repo().fileById(f)->nodeId, Repo::trashId);
    EXPECT_FALSE(browser->selecting());
    EXPECT_EQ(snack(), text("bookMovedToTrash"));

    // The undo sits on the snack bar now shown, so the button has to be taken before another
    // message replaces that bar.
    TimedSnackBar* bar = SnackBarHost::of(browser)->current();
    ASSERT_TRUE(bar);
    QPushButton* undo = nullptr;
    for (QPushButton* p : bar->findChildren<QPushButton*>())
        if (p->text() == text("commonUndo")) undo = p;
    ASSERT_TRUE(undo);
    QTest::mouseClick(undo, Qt::LeftButton);
    drainEvents();
    // All three placements are back, compared in sorted order because the ids need not sort as A,
    // B, C.
    EXPECT_EQ(foldersOf(alpha), sortedList({a, b, c}));
    EXPECT_EQ(repo().nodeById(a1)->parentId, a);
    EXPECT_EQ(repo().fileById(f)->nodeId, a);
}

// The message tells of the refused inbox, but B did go to the trash, so the same bar must carry
// the undo. If only the inbox is selected, nothing was trashed and there is no undo, as a later
// test checks.
TEST_F(SelectionActions, ADeleteGoesOnAfterAProtectedFolderAndStillOffersTheUndo) {
    browser->goFolder(Repo::rootId);
    select({}, {Repo::inboxId, b});
    run(browser->actions()->deleteSelected());
    EXPECT_EQ(snack(), text("treeDefaultFolderNoDelete"));
    EXPECT_EQ(repo().nodeById(b)->parentId, Repo::trashId);
    TimedSnackBar* bar = SnackBarHost::of(browser)->current();
    ASSERT_TRUE(bar);
    bool undo = false;
    for (QPushButton* p : bar->findChildren<QPushButton*>())
        undo = undo || p->text() == text("commonUndo");
    EXPECT_TRUE(undo);
    EXPECT_FALSE(browser->selecting());
}

// No save answer is set, so the dialog counts as cancelled. The selection ends even so, because
// the package had already been made and offered.
TEST_F(SelectionActions, ThePackageExportOfOneBookOffersAProofreadingPackage) {
    browser->goFolder(a);
    select({alpha});
    run(browser->actions()->exportOpkgSelected());
    // The snack text goes into the failure, since it is the best hint at why the export stopped
    // before the dialog.
    if (saveAsked.isEmpty()) {
        ADD_FAILURE() << "no file offered: " << snack().toStdString();
        return;
    }
    EXPECT_EQ(snack(), QString()) << "cancelled save: no done message";
    EXPECT_FALSE(browser->selecting());
    // With a file in the selection there is nothing to write.
    const QString f = fileIn(a, QStringLiteral("n.txt"));
    select({alpha}, {}, {f});
    run(browser->actions()->exportOpkgSelected());
    // Still 1 from the first export: the mixed selection never got as far as the save dialog.
    EXPECT_EQ(saveAsked.size(), 1);
    EXPECT_TRUE(browser->selecting());
}

TEST_F(SelectionActions, DeletingOnlyAProtectedFolderOffersNoUndo) {
    select({}, {Repo::inboxId});
    run(browser->actions()->deleteSelected());
    EXPECT_EQ(snack(), text("treeDefaultFolderNoDelete"));
    TimedSnackBar* bar = SnackBarHost::of(browser)->current();
    ASSERT_TRUE(bar);
    // Checks every button on the bar, so an undo would be caught wherever it stood.
    for (QPushButton* p : bar->findChildren<QPushButton*>())
        EXPECT_NE(p->text(), text("commonUndo"));
    EXPECT_EQ(repo().nodeById(Repo::inboxId)->parentId.value_or(Repo::rootId), Repo::rootId);
}

// The refusal comes from the confirm prompt. Alpha stays in A and stays selected, so the user can
// go on with the same selection.
TEST_F(SelectionActions, CancellingTheDeleteChangesNothing) {
    browser->goFolder(a);
    select({alpha});
    confirmAnswer = false;
    run(browser->actions()->deleteSelected());
    EXPECT_EQ(foldersOf(alpha), QStringList{a});
    EXPECT_TRUE(browser->selecting());
}

TEST_F(SelectionActions, RestoreCountsItemsWhoseOriginIsGone) {
    const QString c = folder(a, QStringLiteral("C"));
    const QString d = folder(Repo::rootId, QStringLiteral("D"));
    // Both folders go to the trash before A is deleted. C then outlives its old parent and has
    // nowhere known to return to, while D's origin, the top level, is still there.
    repo().moveFolder(c, Repo::trashId);
    repo().moveFolder(d, Repo::trashId);
    repo().deleteFolder(a); // C's origin is gone
    browser->goFolder(Repo::trashId);
    select({}, {c, d});
    // Takes the ids as arguments, in the order books, folders, files, and does not read them from
    // the selection; the selection is ended all the same.
    run(browser->actions()->restoreFromTrash(QList<qint64>{}, QList<QString>{c, d}, QList<QString>{}));
    EXPECT_EQ(repo().nodeById(c)->parentId.value_or(Repo::rootId), Repo::rootId) << "to the top level";
    EXPECT_EQ(repo().nodeById(d)->parentId.value_or(Repo::rootId), Repo::rootId);
    // Two folders are restored in all, and one of them, C, had its place guessed. The second part
    // is added to the first and does not lower its count.
    EXPECT_EQ(snack(), L10nService::instance().t(QStringLiteral("trashRestoredN"), {{QStringLiteral("n"), 2}}) +
                           QStringLiteral(" · ") +
                           L10nService::instance().t(QStringLiteral("trashRestoredGuess"), {{QStringLiteral("n"), 1}}));
    EXPECT_FALSE(browser->selecting());
}

// With nothing to delete the action ends before the confirm prompt and only says so.
TEST_F(SelectionActions, EmptyingAnEmptyTrashAsksNothing) {
    run(browser->actions()->emptyTrash());
    EXPECT_TRUE(confirms.isEmpty());
    EXPECT_EQ(snack(), text("wqmTrashEmpty"));
}

TEST_F(SelectionActions, EmptyingTheTrashDeletesWhatLiesOnlyThere) {
    // Alpha only in the trash, with its original; Beta too, with a file of the user's elsewhere;
    // Gamma in the trash and in A.
    const QString original = QDir(ws).filePath(QStringLiteral("sources/alpha.pdf"));
    writeFile(original, "pdf");
    setOriginal(alpha, original);
    const QString users = QDir(outsideDir()).filePath(QStringLiteral("mine.pdf"));
    writeFile(users, "mine");
    setOriginal(beta, users);
    repo().moveBookLink(linkOf(beta, a1), Repo::trashId);
    // The second placement is made before the one in B goes to the trash, so Gamma never lies in
    // the trash alone and has to survive.
    repo().linkBookToNode(gamma, a);
    repo().moveBookLink(linkOf(alpha, a), Repo::trashId);
    repo().moveBookLink(linkOf(gamma, b), Repo::trashId);
    const QString sub = folder(Repo::rootId, QStringLiteral("Old"));
    repo().moveFolder(sub, Repo::trashId);
    // The file lies one level down, in the trashed folder and not in the trash itself, so the
    // count below also shows that subfolders are searched.
    const QString f = fileIn(sub, QStringLiteral("old.txt"));
    browser->goFolder(sub);
    // Makes sure the browser stands in the folder about to be deleted; otherwise the check that it
    // leaves that folder would prove nothing.
    ASSERT_EQ(browser->curId(), sub);

    run(browser->actions()->emptyTrash());
    ASSERT_EQ(confirms.size(), 1);
    // Three placements, one file, one folder.
    EXPECT_TRUE(confirms.first().endsWith(
        L10nService::instance().t(QStringLiteral("sidebarEmptyTrashConfirm"), {{QStringLiteral("count"), 5}})));
    EXPECT_FALSE(bookExists(alpha));
    EXPECT_FALSE(QFile::exists(original));
    EXPECT_FALSE(bookExists(beta));
    EXPECT_TRUE(QFile::exists(users)) << "a file outside the workspace is never deleted";
    EXPECT_TRUE(bookExists(gamma));
    // Gamma loses its placement in the trash and keeps the one in A.
    EXPECT_EQ(foldersOf(gamma), QStringList{a});
    EXPECT_FALSE(repo().nodeById(sub));
    EXPECT_FALSE(repo().fileById(f));
    EXPECT_EQ(browser->curId(), Repo::trashId) << "the browser leaves the deleted folder";
    EXPECT_EQ(snack(), L10nService::instance().t(QStringLiteral("sidebarEmptyTrashDone"), {{QStringLiteral("n"), 2}}));
}

TEST_F(SelectionActions, APackageExportIsOneFileOrABundleNamedAfterTheFolder) {
    // One book: one package, offered for saving; the selection ends even when the save is cancelled.
    browser->goFolder(a);
    select({alpha});
    run(browser->actions()->exportPkgSelected());
    ASSERT_EQ(saveAsked.size(), 1);
    EXPECT_TRUE(saveAsked.last().endsWith(QStringLiteral(".qrvpkg"))) << saveAsked.last().toStdString();
    EXPECT_FALSE(browser->selecting());

    // One folder: a bundle named after it, holding its books below; saved where chosen.
    browser->goFolder(Repo::rootId);
    select({}, {a});
    saveAnswer = QStringLiteral("bundle-copy");
    run(browser->actions()->exportPkgSelected());
    ASSERT_EQ(saveAsked.size(), 2);
    EXPECT_TRUE(saveAsked.last().startsWith(QStringLiteral("A"))) << saveAsked.last().toStdString();
    // The size of a missing file is 0, so this one check covers both that the bundle was written
    // and that it isn't empty.
    EXPECT_TRUE(QFileInfo(QDir(outsideDir()).filePath(QStringLiteral("bundle-copy"))).size() > 0);
    // The count is 2: Alpha in A itself and Beta in A1 below it.
    EXPECT_EQ(snack(), L10nService::instance()
                           .t(QStringLiteral("pkgExportFolderDone"), {{QStringLiteral("n"), 2}, {QStringLiteral("path"), QString()}})
                           .trimmed());
    EXPECT_FALSE(browser->selecting());
}

// The search for books comes before the save dialog, so an empty folder asks for no file name, and
// the selection stays.
TEST_F(SelectionActions, AFolderWithoutBooksHasNothingToExport) {
    const QString empty = folder(Repo::rootId, QStringLiteral("Empty"));
    select({}, {empty});
    run(browser->actions()->exportPkgSelected());
    EXPECT_TRUE(saveAsked.isEmpty());
    EXPECT_EQ(snack(), text("pkgExportFolderEmpty"));
    EXPECT_TRUE(browser->selecting());
}

TEST_F(SelectionActions, ShareSendsOneBundleForAFolderAndSkipsMissingFiles) {
    select({}, {a});
    run(browser->actions()->shareSelected());
    ASSERT_EQ(shared.size(), 1);
    ASSERT_EQ(shared.first().paths.size(), 1) << "one bundle for two books";
    EXPECT_EQ(shared.first().subject, QFileInfo(shared.first().paths.first()).fileName());
    EXPECT_FALSE(browser->selecting());

    // Only a file whose stored copy is gone: nothing is shared and the selection stays.
    const QString f = fileIn(b, QStringLiteral("gone.txt"));
    // Removes the file from the disk but leaves its entry in the library, so the item can still be
    // selected.
    QFile::remove(repo().fileById(f)->path);
    browser->goFolder(b);
    select({}, {}, {f});
    run(browser->actions()->shareSelected());
    // The list still holds just the bundle shared above.
    EXPECT_EQ(shared.size(), 1);
    EXPECT_TRUE(browser->selecting());

    // A book gone from the library cannot be packed: the failure is told and the selection stays.
    browser->setSelection({987654}, {}, {});
    run(browser->actions()->shareSelected());
    EXPECT_EQ(shared.size(), 1);
    EXPECT_TRUE(snack().startsWith(QStringLiteral("Share: "))) << snack().toStdString();
    EXPECT_TRUE(browser->selecting());
}

TEST_F(SelectionActions, OriginalsAreCopiedUnderFreeNames) {
    const QString store = QDir(ws).filePath(QStringLiteral("sources"));
    const QString one = QDir(store).filePath(QStringLiteral("one.PDF"));
    const QString two = QDir(store).filePath(QStringLiteral("two.PDF"));
    writeFile(one, "first");
    writeFile(two, "second");
    setOriginal(alpha, one);
    setOriginal(beta, two);
    // Both titles are made equal, so the two books ask for the same file name in either UI
    // language.
    sql().exec(QStringLiteral("UPDATE books SET title_ko = 'Same', title_en = 'Same' WHERE id IN (?, ?)"), {alpha, beta});
    // Takes the plain name beforehand, so the numbering has to start at 2: Alpha's file becomes
    // "Same (2).PDF" and Beta's "Same (3).PDF".
    writeFile(QDir(outsideDir()).filePath(QStringLiteral("Same.PDF")), "already there");
    // Gamma has no original. It is passed over without an error, and the message counts 2, not 3.
    select({alpha, beta, gamma});
    run(browser->actions()->exportOriginalSelected());
    EXPECT_EQ(folderAsked, 1);
    const QString second = QDir(outsideDir()).filePath(QStringLiteral("Same (2).PDF"));
    const QString third = QDir(outsideDir()).filePath(QStringLiteral("Same (3).PDF"));
    QFile s2(second), s3(third);
    ASSERT_TRUE(s2.open(QIODevice::ReadOnly) && s3.open(QIODevice::ReadOnly));
    // Joining the contents checks two things at once: each copy is whole, and the numbers follow
    // the order of the selection.
    EXPECT_EQ(s2.readAll() + s3.readAll(), QByteArray("firstsecond"));
    EXPECT_NE(inodeOf(second), inodeOf(one)) << "a copy, not a link";
    EXPECT_EQ(snack(), L10nService::instance().tF(QStringLiteral("Exported original files · {0}"), {QStringLiteral("2")}));
    EXPECT_FALSE(browser->selecting());
}

// Gamma stays selected after the first half, so the second half runs on the same selection. A
// single original goes through the save prompt, not the folder prompt.
TEST_F(SelectionActions, WithoutOriginalsOrWithACancelledSaveNothingHappens) {
    select({gamma});
    run(browser->actions()->exportOriginalSelected());
    EXPECT_TRUE(saveAsked.isEmpty());
    EXPECT_EQ(snack(), L10nService::instance().tE(QStringLiteral("No original file is kept for these books")));
    EXPECT_TRUE(browser->selecting());

    const QString original = QDir(outsideDir()).filePath(QStringLiteral("g.epub"));
    writeFile(original, "epub");
    setOriginal(gamma, original);
    run(browser->actions()->exportOriginalSelected());
    EXPECT_EQ(saveAsked, QStringList{QStringLiteral("Gamma.epub")});
    // Unlike the package exports, a cancelled save keeps the selection here.
    EXPECT_TRUE(browser->selecting()) << "cancelled before any copy";
}

TEST_F(SelectionActions, TheHeaderFollowsTheSelectionAndTheWidth) {
    // findChild also returns hidden widgets, so visibility is checked apart from existence. Events
    // are drained first, as the header may not have caught up with the last change.
    const auto shown = [this](const char* name) {
        drainEvents();
        auto* w = browser->findChild<QToolButton*>(QString::fromLatin1(name));
        return w && w->isVisible();
    };
    // The limit lies here: at 520 the single buttons are shown, and one pixel less, at 519, puts
    // the "more" button in the place of share.
    browser->resize(520, 760);
    const QString f = fileIn(a, QStringLiteral("n.txt"));
    browser->goFolder(a);
    select({alpha});
    EXPECT_TRUE(shown("libSelExportOpkg"));
    EXPECT_TRUE(shown("libSelRename"));
    EXPECT_FALSE(shown("libSelRestore"));
    select({alpha}, {}, {f});
    EXPECT_FALSE(shown("libSelExportOpkg")) << "a book and a file";
    // Renaming takes exactly one item, so with two selected the button is disabled.
    EXPECT_FALSE(browser->findChild<QToolButton*>(QStringLiteral("libSelRename"))->isEnabled());
    browser->resize(519, 760);
    drainEvents();
    EXPECT_TRUE(shown("libSelMore"));
    EXPECT_FALSE(shown("libSelShare"));
    browser->exitSelection();
    browser->goFolder(Repo::trashId);
    // Alpha lies in A, not in the trash. The folder shown brings up the restore button, not where
    // the book lies.
    select({alpha});
    EXPECT_TRUE(shown("libSelRestore"));
}

TEST_F(SelectionActions, TheNarrowMenuRunsTheChosenEntry) {
    browser->resize(400, 760);
    browser->goFolder(a);
    select({alpha});
    auto* more = browser->findChild<QToolButton*>(QStringLiteral("libSelMore"));
    ASSERT_TRUE(more && more->isVisible());
    QTest::mouseClick(more, Qt::LeftButton);
    drainEvents();
    // The menu entries are looked up from the window, as they need not be children of the browser.
    auto* share = browser->window()->findChild<QToolButton*>(QStringLiteral("libSelMore-share"));
    ASSERT_TRUE(share);
    EXPECT_TRUE(browser->window()->findChild<QToolButton*>(QStringLiteral("libSelMore-rename"))->isEnabled());
    EXPECT_TRUE(browser->window()->findChild<QToolButton*>(QStringLiteral("libSelMore-opkg_export")));
    QTest::mouseClick(share, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shared.isEmpty(); }, 15000));
    EXPECT_TRUE(shared.first().paths.first().endsWith(QStringLiteral(".qrvpkg")));
    // Waited for apart from the share, because the selection may end only after the request has
    // been recorded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser->selecting(); }, 15000));
}

// Alpha lies in A and isn't listed at the top level, so it shows that "select all" adds to a
// selection made elsewhere. When all is already selected, the second press clears everything,
// Alpha included.
TEST_F(SelectionActions, SelectAllAtTheTopLevelTakesTheTrashButNotTheHiddenFolders) {
    select({alpha});
    browser->actions()->selectAll();
    EXPECT_TRUE(browser->selectedFolders().contains(Repo::trashId));
    EXPECT_TRUE(browser->selectedFolders().contains(a));
    EXPECT_FALSE(browser->selectedFolders().contains(Repo::defaultId));
    EXPECT_TRUE(browser->actions()->selectedBookIds().contains(alpha)) << "kept from before";
    browser->actions()->selectAll();
    EXPECT_FALSE(browser->selecting()) << "a second press clears all";
}

// ---- the original file's export name and copy ---------------------------------------------------

TEST(BookOriginal, TheExportNameIsTheSafeTitleWithTheOriginalExtension) {
    // Korean title, English title, path, expected name. Characters such as ":" and "?" become "_",
    // and the extension keeps its case. Blank titles fall back to the original's file name, a
    // missing extension or path gives ".pdf", and a title of 130 characters is cut to 120 before
    // ".txt" is added.
    const struct {
        QString ko, en, path, name;
    } cases[] = {
        {QStringLiteral("A: why?"), QString(), QStringLiteral("/x/doc.PDF"), QStringLiteral("A_ why_.PDF")},
        {QString(), QStringLiteral("  "), QStringLiteral("/x/report.final.docx"), QStringLiteral("report.final.docx")},
        {QStringLiteral("Plain"), QString(), QStringLiteral("/x/noext"), QStringLiteral("Plain.pdf")},
        {QString(130, QLatin1Char('k')), QString(), QStringLiteral("/x/a.txt"), QString(120, QLatin1Char('k')) + QStringLiteral(".txt")},
        {QString(), QStringLiteral("English"), QString(), QStringLiteral("English.pdf")},
    };
    for (const auto& c : cases) {
        Book book;
        book.titleKo = c.ko;
        book.titleEn = c.en;
        // Leaves the path unset for the last case, which differs from a path that is set but
        // blank.
        if (!c.path.isEmpty()) book.pdfPath = c.path;
        EXPECT_EQ(bookOriginalName(book), c.name) << c.path.toStdString();
    }
}

TEST(BookOriginal, TheShareCopyIsARealCopyReusedWhileUnchanged) {
    TempHome home;
    QTemporaryDir dir;
    const QString source = QDir(dir.path()).filePath(QStringLiteral("src.pdf"));
    {
        // The inner block closes the file, so its content is on disk before the copy is made.
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("one");
    }
    Book book;
    book.titleKo = QStringLiteral("Book");
    EXPECT_FALSE(bookOriginalCopy(book)) << "no attachment";
    // A path alone is not enough: the file has to exist for the original to count as present.
    book.pdfPath = QDir(dir.path()).filePath(QStringLiteral("missing.pdf"));
    EXPECT_FALSE(bookOriginalPath(book));
    book.pdfPath = source;
    const std::optional<QString> copy = bookOriginalCopy(book);
    ASSERT_TRUE(copy);
    EXPECT_EQ(QFileInfo(*copy).fileName(), QStringLiteral("Book.pdf"));
    EXPECT_NE(inodeOf(*copy), inodeOf(source));
    const ino_t first = inodeOf(*copy);
    // The second call returns the same path, and the unchanged inode below shows that the file was
    // not replaced.
    EXPECT_EQ(bookOriginalCopy(book), copy);
    EXPECT_EQ(inodeOf(*copy), first) << "reused";
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The new content has 16 bytes against 3, so the change can be told by size even if both
        // writes get the same file time.
        f.write("a longer content");
    }
    ASSERT_TRUE(bookOriginalCopy(book));
    // Opened by the path from the first call, so the fresh content must lie where the old copy
    // was.
    QFile c(*copy);
    ASSERT_TRUE(c.open(QIODevice::ReadOnly));
    EXPECT_EQ(c.readAll(), QByteArray("a longer content"));
}

TEST(LibraryMoveSheetRows, TheDepthChipsChooseHowManyLevelsStartOpen) {
    const auto node = [](const QString& id) {
        LibraryNode n;
        n.id = id;
        n.titleEn = id;
        return n;
    };
    // a > a1 > a2, b
    const QList<LibraryFolderChoice> choices{{node("a"), 0}, {node("a1"), 1}, {node("a2"), 2}, {node("b"), 0}};
    // The depth is static and outlives this sheet, so it is put back at the end for whoever opens
    // one next.
    const int saved = LibraryMoveSheet::depth();
    LibraryMoveSheet sheet(choices, nullptr);
    // Depth n shows the levels below n: 1 gives level 0 only, 2 adds a1, 3 adds a2. Depth 0 means
    // no limit.
    const struct {
        int depth;
        QStringList rows;
    } cases[] = {
        {1, {"a", "b"}},
        {2, {"a", "a1", "b"}},
        {3, {"a", "a1", "a2", "b"}},
        {0, {"a", "a1", "a2", "b"}},
    };
    for (const auto& c : cases) {
        sheet.setDepth(c.depth);
        EXPECT_EQ(sheet.visibleIds(), c.rows) << c.depth;
    }
    // Only a folder with folders below it can be opened or closed.
    EXPECT_TRUE(sheet.hasToggle(QStringLiteral("a")));
    EXPECT_FALSE(sheet.hasToggle(QStringLiteral("b")));
    sheet.setDepth(1);
    // Opening by hand goes one level down: a1 appears, a2 stays hidden because a1 is still closed.
    sheet.toggle(QStringLiteral("a"));
    EXPECT_EQ(sheet.visibleIds(), (QStringList{"a", "a1", "b"})) << "opened by hand";
    sheet.setDepth(0);
    // At depth 0 a1 is open as well, yet closing a hides a2 along with it.
    sheet.toggle(QStringLiteral("a"));
    EXPECT_EQ(sheet.visibleIds(), (QStringList{"a", "b"})) << "closed by hand hides the whole branch";
    LibraryMoveSheet::depth() = saved;
}

TEST(BookActionsReveal, OnlyTheHoldingFolderIsHandedToTheDesktop) {
    QTemporaryDir dir;
    const QString script = QDir(dir.path()).filePath(QStringLiteral("run.sh"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\ntouch ran\n");
        // Made executable because handing the file itself to the desktop could run it; only its
        // folder may be passed on.
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    QStringList opened;
    const BookActions::FolderOpener saved = BookActions::folderOpener();
    // Captures a local list by reference, so the saved opener has to be back in place before the
    // test returns.
    BookActions::folderOpener() = [&](const QString& folder) {
        opened.append(folder);
        return true;
    };
    BookActions::reveal(script);
    EXPECT_EQ(opened, QStringList{QFileInfo(dir.path()).absoluteFilePath()});
    // A path that doesn't exist is an error of its own, raised although the opener would have
    // accepted.
    EXPECT_THROW(BookActions::reveal(QDir(dir.path()).filePath(QStringLiteral("no/such/file"))), StateError);
    BookActions::folderOpener() = [](const QString&) { return false; };
    EXPECT_THROW(BookActions::reveal(script), StateError) << "a refusal of the desktop is reported";
    BookActions::folderOpener() = saved;

    Book book;
    EXPECT_FALSE(BookActions::realPath(book));
    // A path of nothing but blanks counts as no path.
    book.pdfPath = QStringLiteral("   ");
    EXPECT_FALSE(BookActions::realPath(book));
}

} // namespace
} // namespace zelvora::test
