// The library's actions over a row model and a view state alone, with a plain widget as the host
// of their prompts and messages: no browser is needed to move, trash or empty the trash.
#include "library/library_ui/library_ui_fixture.h"
#include "repositories/scripture_repository.h"
#include "shell/ui_common/await_helpers.h"
#include "support/await_task.h"
#include "ui/library/library_actions.h"
#include "ui/library/library_row_model.h"
#include "ui/library/library_selection_prompts.h"
#include "ui/library/library_view_state.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

// The model, the state and the actions are raw pointers, each given the host when it is built; the
// fixture frees only the host itself, so none of them may be used after it is reset.
class Actions : public LibraryUi {
  protected:
    void SetUp() override {
        LibraryUi::SetUp();
        addSmallLibrary();
        fileA = repo().addFileToNode(a, source(QStringLiteral("notes.txt")))->id;
        // Answers yes to the confirmation at once, so a task that asks first runs through without
        // a dialog. The replacement is shared beyond this object, which is why TearDown resets it.
        LibrarySelectionPrompts::confirm() = [](QWidget*, QString, QString, QString, bool) -> QCoro::Task<bool> {
            co_return true;
        };
        host = std::make_unique<QWidget>();
        SnackBarHost::install(host.get());
        host->resize(500, 600);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        model = new LibraryRowModel(host.get());
        state = new LibraryViewState(host.get());
        actions = new LibraryActions(host.get(), model, state);
    }
    // The host goes first and the events are drained after it, so work its destruction leaves
    // queued runs before the base fixture is torn down.
    void TearDown() override {
        host.reset();
        drainEvents();
        LibrarySelectionPrompts::reset();
        LibraryUi::TearDown();
    }
    // Loads the listing of one folder; a test calls it again to list another folder.
    void show(const QString& folderId) { model->load(repo(), folderId, ScriptureRepository::instance().getAllBooks()); }

    std::unique_ptr<QWidget> host;
    LibraryRowModel* model = nullptr;
    LibraryViewState* state = nullptr;
    LibraryActions* actions = nullptr;
    QString fileA;
};

TEST_F(Actions, TheSelectionOfTheFolderListedMovesAndSelectionModeEnds) {
    show(a);
    state->set({alpha}, {}, {fileA});
    ASSERT_EQ(actions->selectedFiles().size(), 1);
    actions->moveSelectedTo(b);
    EXPECT_EQ(foldersOf(alpha), QStringList{b});
    ASSERT_EQ(repo().filesOf(b).size(), 1);
    EXPECT_EQ(repo().filesOf(b).first().id, fileA);
    EXPECT_FALSE(state->selecting());
    // One book and one file moved make 2. Comparing just the last four characters (space, dot,
    // space, digit) leaves the wording before the count free to change.
    EXPECT_EQ(snackText(host.get()).right(4), QStringLiteral(" · 2")) << snackText(host.get()).toStdString();

    // Everything listed selected, a second press ends selection mode.
    show(b);
    actions->selectAll();
    EXPECT_TRUE(actions->allSelected());
    // Gamma was in B already and Alpha has just arrived, so both are listed.
    EXPECT_EQ(actions->selectedBookIds(), (QList<qint64>{alpha, gamma})) << "in the book list's order";
    actions->selectAll();
    EXPECT_FALSE(state->selecting());
}

TEST_F(Actions, AMoveHidesTheSelectedFolderAndWhatLiesInIt) {
    show(Repo::rootId);
    state->set({}, {a}, {});
    EXPECT_TRUE(actions->moveHidden(*repo().nodeById(a)));
    EXPECT_TRUE(actions->moveHidden(*repo().nodeById(a1))) << "inside the selected folder";
    EXPECT_FALSE(actions->moveHidden(*repo().nodeById(b)));
    // The trash is hidden as a target although it is not selected.
    EXPECT_TRUE(actions->moveHidden(*repo().nodeById(Repo::trashId)));
}

TEST_F(Actions, EmptyingTheTrashDeletesTheFoldersInItAndKeepsTheRest) {
    // The subfolder A1 travels with A, so a single move puts both under the trash.
    ASSERT_TRUE(repo().moveFolder(a, Repo::trashId));
    show(Repo::trashId);
    awaitTask(actions->emptyTrash(), 20000);
    EXPECT_FALSE(repo().nodeById(a));
    EXPECT_FALSE(repo().nodeById(a1)) << "what lay inside the trashed folder goes with it";
    EXPECT_TRUE(repo().nodeById(Repo::trashId));
    EXPECT_TRUE(repo().nodeById(b));
    // Gamma's placement in B lies outside the trash, so it must survive unchanged.
    EXPECT_EQ(foldersOf(gamma), QStringList{b});
    EXPECT_FALSE(bookExists(alpha)) << "it lay only in the trashed folder";
}

} // namespace
} // namespace zelvora::test
