/*
 * Covers the two objects behind the library list: the model that turns one folder of the
 * repository into rows, and the view state that holds selection, sync marks and hover. A model
 * test builds a small library, hands load() a folder and a list of books, then reads back rows,
 * counts, flags or signals. Changes made in the repository are followed by a new load() before the
 * rows are checked. The view state tests need no library and mostly count signals, because a
 * signal too many or too few is what they guard against.
 */
#include "library/library_ui/library_ui_fixture.h"
#include "repositories/scripture_repository.h"
#include "support/qstring_print.h"
#include "ui/library/library_row_model.h"
#include "ui/library/library_view_state.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>
#include <memory>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// The rows of a folder over the small library: A (Alpha, a file) > A1 (Beta); B (Gamma).
class RowModel : public LibraryUi {
  protected:
    // The book list is a snapshot taken after the library is filled. A test that adds books later
    // has to read it again before load(), as the top-level test does.
    void SetUp() override {
        LibraryUi::SetUp();
        addSmallLibrary();
        fileA = repo().addFileToNode(a, source(QStringLiteral("notes.txt")))->id;
        books = ScriptureRepository::instance().getAllBooks();
    }
    // Each row becomes its kind's number, a colon and its key, so equal ids of different kinds
    // stay apart. The order of the rows is kept, and comparing two lists checks it too.
    QStringList keys() const {
        QStringList out;
        for (const LibraryRow& r : model.rows())
            out << QString::number(int(r.kind)) + u':' + r.key();
        return out;
    }
    // Builds the expected text in the same form as keys(); the two must change together.
    static QString key(LibraryRow::Kind kind, const QString& id) { return QString::number(int(kind)) + u':' + id; }

    LibraryRowModel model;
    QList<Book> books;
    QString fileA;
};

TEST_F(RowModel, AFolderListsItsFoldersFilesAndBooksWithTheCountsReadWithThem) {
    model.load(repo(), a, books);
    EXPECT_EQ(keys(), (QStringList{key(LibraryRow::Kind::folder, a1), key(LibraryRow::Kind::file, fileA),
                                   key(LibraryRow::Kind::book, QString::number(alpha))}));
    EXPECT_EQ(model.row(0).count, 1) << "A1 holds Beta";
    // Both counts are 3 here but for different things: the listed ones are A1, notes.txt and
    // Alpha, while the subtree count also reaches Beta inside A1.
    EXPECT_EQ(model.listedCount(), 3) << "the header counts what is listed";
    EXPECT_EQ(model.subtreeCount(a), 3) << "a folder's own count takes in what lies below it";
    EXPECT_EQ(model.data(model.index(0), Qt::DisplayRole).toString(), QStringLiteral("A1"));
    EXPECT_EQ(model.data(model.index(2), LibraryRowModel::KeyRole).toString(), QString::number(alpha));
    EXPECT_EQ(model.rowOf(LibraryRow::Kind::file, fileA), 1);
    EXPECT_EQ(model.rowOf(LibraryRow::Kind::folder, a1), 0);
    EXPECT_EQ(model.rowOf(LibraryRow::Kind::book, QString::number(alpha)), 2);
    // Kind and id must both match, and -1 means there is no such row.
    EXPECT_EQ(model.rowOf(LibraryRow::Kind::file, a1), -1) << "a folder's id names no file";
    EXPECT_EQ(model.rowOf(LibraryRow::Kind::book, QString::number(beta)), -1) << "Beta lies in A1";

    // A placement whose book the book list does not hold is neither listed nor counted.
    QList<Book> withoutAlpha;
    // Alpha keeps its placement in A and is left out of the list alone, so A1 and notes.txt
    // remain.
    for (const Book& b : books)
        if (b.id != alpha) withoutAlpha << b;
    model.load(repo(), a, withoutAlpha);
    EXPECT_EQ(model.listedCount(), 2);
    EXPECT_EQ(model.rowCount(), 2);
}

TEST_F(RowModel, FolderRowsDragTheirIdsAndTakeDropsTheTrashOnlyTakes) {
    model.load(repo(), Repo::rootId, books);
    const int rowA = model.rowOf(LibraryRow::Kind::folder, a);
    const int rowB = model.rowOf(LibraryRow::Kind::folder, b);
    const int trash = model.rowOf(LibraryRow::Kind::folder, Repo::trashId);
    // rowOf() gives -1 for a missing row, which would make the indexes below invalid, so the test
    // stops here in that case.
    ASSERT_TRUE(rowA >= 0 && rowB >= 0 && trash >= 0);
    EXPECT_TRUE(model.flags(model.index(rowA)) & Qt::ItemIsDragEnabled);
    EXPECT_TRUE(model.flags(model.index(rowA)) & Qt::ItemIsDropEnabled);
    EXPECT_FALSE(model.flags(model.index(trash)) & Qt::ItemIsDragEnabled);
    EXPECT_TRUE(model.flags(model.index(trash)) & Qt::ItemIsDropEnabled);
    // The caller owns what mimeData() returns. The trash is put between A and B to show that it is
    // skipped while the order of the others is kept.
    std::unique_ptr<QMimeData> mime(model.mimeData({model.index(rowA), model.index(trash), model.index(rowB)}));
    ASSERT_TRUE(mime);
    EXPECT_EQ(LibraryRowModel::draggedFolders(mime.get()), (QStringList{a, b})) << "the trash is never carried";
    // With nothing but the trash there is nothing to carry, so no mime data is made at all.
    EXPECT_EQ(std::unique_ptr<QMimeData>(model.mimeData({model.index(trash)})), nullptr);

    // Books and files neither drag as folders nor take them.
    model.load(repo(), a, books);
    for (const int row : {model.rowOf(LibraryRow::Kind::file, fileA), model.rowOf(LibraryRow::Kind::book, QString::number(alpha))}) {
        ASSERT_GE(row, 0);
        // Both bits are tested at once: one of them being set is enough to fail.
        EXPECT_FALSE(model.flags(model.index(row)) & (Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled)) << row;
    }
    // A drag from elsewhere carries no folder.
    QMimeData desktop;
    desktop.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.pdf"))});
    EXPECT_TRUE(LibraryRowModel::draggedFolders(&desktop).isEmpty());
    EXPECT_TRUE(LibraryRowModel::draggedFolders(nullptr).isEmpty());
}

TEST_F(RowModel, TheTopLevelCountsWhatItListsWhateverTheFixedFoldersHold) {
    // The default folder holds a book: listed. The media folder holds one too: still hidden.
    const qint64 held = addBook(QStringLiteral("held"));
    const qint64 media = addBook(QStringLiteral("media"));
    repo().linkBookToNode(held, Repo::defaultId);
    repo().linkBookToNode(media, Repo::mediaId);
    // B takes Gamma along into the trash, which is why the trash count below is 2.
    ASSERT_TRUE(repo().moveFolder(b, Repo::trashId));
    // Read again so that the two books added above are in the list.
    books = ScriptureRepository::instance().getAllBooks();
    model.load(repo(), Repo::rootId, books);
    QStringList folders;
    for (const LibraryNode& n : model.folders())
        folders << n.id;
    EXPECT_TRUE(folders.contains(a));
    EXPECT_TRUE(folders.contains(Repo::defaultId));
    EXPECT_FALSE(folders.contains(Repo::mediaId));
    EXPECT_FALSE(folders.contains(b)) << "B lies in the trash now";
    ASSERT_FALSE(folders.isEmpty());
    EXPECT_EQ(folders.last(), Repo::trashId);
    // No book or file is placed directly at the top level here, so the listed count equals the
    // number of folders.
    EXPECT_EQ(model.listedCount(), folders.size()) << "one item per listed folder, not the books below them";
    EXPECT_NE(model.subtreeCount(Repo::rootId), model.listedCount());
    const int trashRow = model.rowOf(LibraryRow::Kind::folder, Repo::trashId);
    EXPECT_EQ(model.row(trashRow).count, model.trashCount());
    EXPECT_EQ(model.trashCount(), 2) << "B and Gamma";

    // Emptied, the default folder leaves the top level and the count with it.
    repo().moveBookLink(linkOf(held, Repo::defaultId), a);
    // The list `folders` still describes the earlier load, so the count is expected to be one less
    // than its size.
    model.load(repo(), Repo::rootId, books);
    EXPECT_EQ(model.rowOf(LibraryRow::Kind::folder, Repo::defaultId), -1);
    EXPECT_EQ(model.listedCount(), folders.size() - 1);
}

TEST_F(RowModel, ATouchRepaintsOneRowAndALoadResetsThemAll) {
    model.load(repo(), a, books);
    // The spies start after the first load, so the single reset counted below belongs to the load
    // of B.
    QSignalSpy changed(&model, &LibraryRowModel::lookChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.touch(LibraryRow::Kind::file, fileA);
    ASSERT_EQ(changed.size(), 1);
    // The signal carries the row number, and notes.txt stands in row 1, after A1.
    EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
    model.touch(LibraryRow::Kind::book, QString::number(gamma));
    EXPECT_EQ(changed.size(), 1) << "Gamma is not listed here";
    model.load(repo(), b, books);
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(model.folderId(), b);
}

TEST(LibraryViewStateTest, SelectionModeFollowsWhatIsSelectedAndEachChangeIsSignalled) {
    LibraryViewState state;
    QSignalSpy selection(&state, &LibraryViewState::selectionChanged);
    state.toggleBook(7);
    EXPECT_FALSE(state.selecting()) << "a toggle outside selection mode does not start it";
    // Clearing here leaves nothing of book 7 behind, so the count of 1 further down is the file
    // alone.
    state.clear();
    state.startWithFolder(QStringLiteral("f"));
    EXPECT_TRUE(state.selecting());
    // The file is added before the folder is taken out: the selection goes from f to f and x, then
    // to x, and is not empty in between.
    state.toggleFile(QStringLiteral("x"));
    state.toggleFolder(QStringLiteral("f"));
    EXPECT_TRUE(state.selecting()) << "selection mode lasts until it ends";
    EXPECT_EQ(state.count(), 1);
    EXPECT_EQ(state.files(), QSet<QString>{QStringLiteral("x")});
    state.set({}, {}, {});
    EXPECT_FALSE(state.selecting()) << "a whole selection of nothing ends it";
    state.setBooks({1, 2});
    EXPECT_TRUE(state.selecting());
    // One signal for each of the seven changing calls so far: toggleBook, clear, startWithFolder,
    // toggleFile, toggleFolder, set and setBooks.
    EXPECT_EQ(selection.size(), 7);
    // Aiming replaces the books 1 and 2 with 3 but stays silent, so the signal count must not
    // move.
    state.aimAt(3);
    EXPECT_EQ(state.books(), QSet<qint64>{3});
    EXPECT_EQ(selection.size(), 7) << "aiming a menu repaints nothing";
    state.clear();
    EXPECT_FALSE(state.selecting());
    EXPECT_EQ(state.count(), 0);
}

TEST(LibraryViewStateTest, SyncMarksAndHoverSignalOnlyChanges) {
    LibraryViewState state;
    QSignalSpy sync(&state, &LibraryViewState::syncChanged);
    QSignalSpy hover(&state, &LibraryViewState::hoverChanged);
    // The setters return whether anything changed, and a repeated value gives false and no signal.
    EXPECT_TRUE(state.setLoose({1}, {QStringLiteral("f")}));
    EXPECT_FALSE(state.setLoose({1}, {QStringLiteral("f")}));
    EXPECT_TRUE(state.setSyncFolders({QStringLiteral("a")}, {}));
    EXPECT_FALSE(state.setSyncFolders({QStringLiteral("a")}, {}));
    // The folders are the same as before but a name is now attached to one of them, and that
    // counts as a change. It is the third signal.
    EXPECT_TRUE(state.setSyncFolders({QStringLiteral("a")}, {{QStringLiteral("a"), {QStringLiteral("Ann")}}}));
    EXPECT_EQ(sync.size(), 3);
    // Three calls give two signals, since the second repeats the first. Each signal carries the
    // old id and then the new one, with an empty string standing for no folder.
    state.setHover(QStringLiteral("a"));
    state.setHover(QStringLiteral("a"));
    state.setHover(std::nullopt);
    ASSERT_EQ(hover.size(), 2);
    EXPECT_EQ(hover.at(0).at(0).toString(), QString());
    EXPECT_EQ(hover.at(0).at(1).toString(), QStringLiteral("a"));
    EXPECT_EQ(hover.at(1).at(0).toString(), QStringLiteral("a"));
    EXPECT_EQ(hover.at(1).at(1).toString(), QString());
}

} // namespace
} // namespace zelvora::test
