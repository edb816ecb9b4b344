/*
 * Opens the document picker over a real window and drives it by mouse clicks, search text and
 * direct calls, then compares its rows, ticks and returned books with the library behind it.
 * Opening starts a task that stays pending in the fixture until the picker is closed, and result()
 * then collects its answer. Rows are found by object names built from folder and placement ids, so
 * they are looked up again after each change. Tests that alter the tables by SQL reload the
 * repository before they open the picker.
 */
#include "library/library_ui/library_ui_fixture.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/library/library_doc_picker.h"
#include "support/temp_home.h"
#include "shell/ui_common/await_helpers.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>

namespace zelvora::test {
namespace {

// Alpha lies in A and in B, Beta in A > A1, Gamma at the top of the tree, Old only in the trash
// (also inside a folder there), Ghost is a placement of a book row that no longer exists.
class DocPicker : public LibraryUi {
  protected:
    // Binned is created at the top and then moved to the trash, which gives Old two placements,
    // both under the trash.
    void SetUp() override {
        LibraryUi::SetUp();
        addFolders();
        binned = folder(Repo::rootId, QStringLiteral("Binned"));
        ASSERT_TRUE(repo().moveFolder(binned, Repo::trashId));
        alpha = addBook(QStringLiteral("Alpha"));
        beta = addBook(QStringLiteral("Beta"));
        gamma = addBook(QStringLiteral("Gamma"));
        old = addBook(QStringLiteral("Old Alpha"));
        repo().linkBookToNode(alpha, a);
        repo().linkBookToNode(alpha, b);
        repo().linkBookToNode(beta, a1);
        repo().linkBookToNode(gamma, Repo::rootId);
        repo().linkBookToNode(old, Repo::trashId);
        repo().linkBookToNode(old, binned);
        // A count of A's raw placements would include this one; the picker has to leave it out of
        // both counts and rows.
        repo().linkBookToNode(9999, a); // no such book

        window = new QWidget;
        window->resize(800, 760);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void TearDown() override {
        delete window;
        drainEvents();
        LibraryOps::TearDown();
    }

    // The task is kept in the member because the picker runs inside it. The wait lasts at most two
    // seconds and its outcome is ignored: if no picker appears, the null pointer returned tells
    // the caller.
    LibraryDocPicker* openPicker() {
        task.emplace(showLibraryDocPicker(window, QStringLiteral("Pick")));
        (void)QTest::qWaitFor([&] { return window->findChild<LibraryDocPicker*>() != nullptr; }, 2000);
        return window->findChild<LibraryDocPicker*>();
    }
    // The outer optional says whether a task was there and settled, the inner one whether the
    // picker gave books or was dismissed. The task is moved out and the member cleared, so a
    // second call returns nothing until a picker is opened again.
    std::optional<std::optional<QList<Book>>> result() {
        if (!task) return std::nullopt;
        auto t = std::move(*task);
        task.reset();
        return settle(std::move(t));
    }

    // Pending events run first, so the lookup sees the rows as they are after the last click or
    // toggle.
    static QWidget* row(LibraryDocPicker* p, const QString& name) {
        drainEvents();
        return p->rowsWidget()->findChild<QWidget*>(name);
    }
    QWidget* folderRow(LibraryDocPicker* p, const QString& id) { return row(p, QStringLiteral("pickFolder-") + id); }
    // Gives null when the folder has no row at the moment, for example inside a collapsed parent.
    QCheckBox* folderTick(LibraryDocPicker* p, const QString& id) {
        QWidget* r = folderRow(p, id);
        return r ? r->findChild<QCheckBox*>(QStringLiteral("pickFolderTick-") + id) : nullptr;
    }
    QString folderCount(LibraryDocPicker* p, const QString& id) {
        return folderRow(p, id)->findChild<QLabel*>(QStringLiteral("pickFolderCount"))->text();
    }
    // The book rows shown now, as (book id, title, path or "-") in order.
    static QStringList bookRows(LibraryDocPicker* p) {
        drainEvents();
        QStringList out;
        // Only direct children are rows. The hyphen in the prefix matters too: the labels inside a
        // row are named pickBookPath and pickBookTitle, which do not match it.
        for (QWidget* w : p->rowsWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!w->objectName().startsWith(QStringLiteral("pickBook-"))) continue;
            // A row without a path label gives "-", while a label with empty text gives nothing
            // after the bar. This tells a browsed row from a search hit at the top of the tree.
            const auto* path = w->findChild<QLabel*>(QStringLiteral("pickBookPath"));
            out.append(w->findChild<QLabel*>(QStringLiteral("pickBookTitle"))->text() + QStringLiteral(" | ") +
                       (path ? path->text() : QStringLiteral("-")));
        }
        return out;
    }
    static QStringList folderRows(LibraryDocPicker* p) {
        drainEvents();
        QStringList out;
        // The prefix "pickFolder-" is 11 characters long, so mid(11) leaves the bare folder id.
        for (QWidget* w : p->rowsWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w->objectName().startsWith(QStringLiteral("pickFolder-"))) out.append(w->objectName().mid(11));
        return out;
    }
    // Clicks 60 pixels in from the right edge at half height, on the body of the row: a row 400
    // wide and 40 high is hit at (340, 20). The row must be wider than 60 pixels.
    static void tap(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() - 60, w->height() / 2)); }
    static QList<qint64> ids(const QList<Book>& books) {
        QList<qint64> out;
        for (const Book& bk : books)
            out.append(bk.id);
        return out;
    }

    QString binned;
    qint64 old = 0;
    QWidget* window = nullptr;
    // Holds the running picker between openPicker() and result(); empty when none is awaited.
    std::optional<QCoro::Task<std::optional<QList<Book>>>> task;
};

TEST_F(DocPicker, BrowsingShowsTheTopFoldersCollapsedWithTheirCountsAndNoTrash) {
    LibraryDocPicker* p = openPicker();
    ASSERT_TRUE(p);
    EXPECT_EQ(window->focusWidget(), p->searchField());
    // The expected folders come from the repository in its own order, so the order of the rows is
    // checked as well as their presence.
    QStringList top;
    for (const LibraryNode& n : repo().childrenOf(Repo::rootId))
        if (n.id != Repo::trashId) top.append(n.id);
    EXPECT_EQ(folderRows(p), top);
    EXPECT_TRUE(bookRows(p).isEmpty()) << "nothing is expanded, and the root's own books are not browsed";
    // The count reaches into subfolders: Alpha lies directly in A and Beta in A1, which makes 2.
    EXPECT_EQ(folderCount(p, a), QStringLiteral("2")) << "Alpha and Beta; the unknown book is not counted";
    EXPECT_EQ(folderCount(p, b), QStringLiteral("1"));
    EXPECT_EQ(folderCount(p, Repo::inboxId), QStringLiteral("0"));
    EXPECT_FALSE(folderTick(p, Repo::inboxId)->isEnabled());
    EXPECT_FALSE(p->attachButton()->isEnabled());
    EXPECT_EQ(p->countLabel()->text(), L10nService::instance().t(QStringLiteral("acc_multiCount"), {{"n", 0}}));

    tap(folderRow(p, a));
    EXPECT_TRUE(p->expanded().contains(a));
    EXPECT_EQ(folderRows(p).mid(folderRows(p).indexOf(a), 2), (QStringList{a, a1})) << "child folders first";
    EXPECT_EQ(bookRows(p), QStringList{QStringLiteral("Alpha | -")});
    tap(folderRow(p, a1));
    // The contents of A1 come before A's own books, so Beta stands above Alpha.
    EXPECT_EQ(bookRows(p), (QStringList{QStringLiteral("Beta | -"), QStringLiteral("Alpha | -")}));
    tap(folderRow(p, a));
    EXPECT_TRUE(bookRows(p).isEmpty());
    EXPECT_TRUE(p->expanded().contains(a1)) << "collapsing keeps what was open inside";
}

TEST_F(DocPicker, ABookInTwoFoldersIsTickedInBothAndReturnedOnce) {
    LibraryDocPicker* p = openPicker();
    tap(folderRow(p, a));
    tap(folderRow(p, b));
    // Book rows are named by placement, not by book, so Alpha has two rows with different names.
    const QString alphaInA = linkOf(alpha, a), alphaInB = linkOf(alpha, b);
    tap(row(p, QStringLiteral("pickBook-") + alphaInA));
    EXPECT_TRUE(row(p, QStringLiteral("pickBook-") + alphaInB)->findChild<QCheckBox*>()->isChecked());
    EXPECT_EQ(p->selection(), QList<qint64>{alpha});
    // Alpha is all that B holds, so B is fully ticked; A still has Beta unticked below it and is
    // only partly ticked.
    EXPECT_EQ(folderTick(p, b)->checkState(), Qt::Checked);
    EXPECT_EQ(folderTick(p, a)->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(p->attachButton()->text(), L10nService::instance().t(QStringLiteral("mattAttachN"), {{"n", 1}}));
    QTest::mouseClick(p->attachButton(), Qt::LeftButton);
    const auto got = result();
    ASSERT_TRUE(got && *got);
    EXPECT_EQ(ids(**got), QList<qint64>{alpha});
}

TEST_F(DocPicker, AFolderTickTicksTheRestThenUnticksAll) {
    LibraryDocPicker* p = openPicker();
    tap(folderRow(p, a));
    tap(folderRow(p, a1));
    tap(row(p, QStringLiteral("pickBook-") + linkOf(beta, a1)));
    ASSERT_EQ(folderTick(p, a)->checkState(), Qt::PartiallyChecked);
    // From the partly ticked state a click adds what is missing. Beta keeps its earlier place and
    // Alpha is appended, giving Beta, Alpha.
    QTest::mouseClick(folderTick(p, a), Qt::LeftButton);
    EXPECT_EQ(p->selection(), (QList<qint64>{beta, alpha}));
    EXPECT_EQ(folderTick(p, a)->checkState(), Qt::Checked);
    EXPECT_EQ(folderTick(p, a1)->checkState(), Qt::Checked);
    QTest::mouseClick(folderTick(p, a), Qt::LeftButton);
    EXPECT_TRUE(p->selection().isEmpty());
    // Alpha was unticked as a book, so its other folder B loses its tick too.
    EXPECT_EQ(folderTick(p, b)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(p->attachButton()->isEnabled());
}

TEST_F(DocPicker, TheResultFollowsTheOrderOfTicking) {
    LibraryDocPicker* p = openPicker();
    // Books can be toggled without their rows being shown; no folder is expanded here.
    p->toggleBook(beta);
    p->toggleBook(alpha);
    p->toggleBook(gamma);
    // Unticking Beta leaves Alpha, Gamma; ticking it again appends it, so it ends up last instead
    // of returning to the front.
    p->toggleBook(beta);
    p->toggleBook(beta);
    EXPECT_EQ(p->selection(), (QList<qint64>{alpha, gamma, beta}));
    QTest::mouseClick(p->attachButton(), Qt::LeftButton);
    const auto got = result();
    ASSERT_TRUE(got && *got);
    EXPECT_EQ(ids(**got), (QList<qint64>{alpha, gamma, beta}));
    EXPECT_EQ((**got)[0].titleEn, QStringLiteral("Alpha"));
}

TEST_F(DocPicker, SearchWalksTheTreeByTitleWithEachBooksFirstPlace) {
    LibraryDocPicker* p = openPicker();
    p->toggleExpanded(a);
    struct Case {
        const char* query;
        QStringList rows;
    };
    // The query is trimmed and matched without regard to case, anywhere in the title. "a" finds
    // all three books: the top level's Gamma first, then A's Alpha, then A1's Beta, so here a
    // folder's own books precede those of its subfolders. Alpha is listed once, under A and not B.
    // "a1" finds nothing because folder names are not searched, and "old" nothing because its
    // placements are in the trash.
    const Case cases[] = {
        {"alpha", {QStringLiteral("Alpha | A")}},
        {"  ALP ", {QStringLiteral("Alpha | A")}},
        {"a", {QStringLiteral("Gamma | "), QStringLiteral("Alpha | A"), QStringLiteral("Beta | A › A1")}},
        {"gam", {QStringLiteral("Gamma | ")}},
        {"a1", {}},
        {"old", {}},
    };
    for (const Case& c : cases) {
        p->searchField()->setText(QString::fromUtf8(c.query));
        QStringList rows = bookRows(p);
        EXPECT_EQ(rows, c.rows) << c.query;
        EXPECT_EQ(p->emptyLabel()->isVisible(), c.rows.isEmpty()) << c.query;
    }
    EXPECT_EQ(p->emptyLabel()->text(), text("mattNone"));
    // Leaving the search keeps what was ticked and opened.
    p->searchField()->setText(QStringLiteral("beta"));
    // Beta can be tapped although A1 was never expanded, since hits are shown whatever is open.
    tap(row(p, QStringLiteral("pickBook-") + linkOf(beta, a1)));
    p->searchField()->clear();
    EXPECT_EQ(p->selection(), QList<qint64>{beta});
    EXPECT_TRUE(p->expanded().contains(a));
}

TEST_F(DocPicker, APlacementWithAnAliasIsFoundByItsAlias) {
    // The statement goes straight to the table, so the reload is needed for the repository to see
    // the alias. Its outer spaces are stored on purpose: the row must show it trimmed.
    sql().exec(QStringLiteral("UPDATE library_book_links SET alias_title = ? WHERE id = ?"),
               {QStringLiteral("  Morning Prayers "), linkOf(beta, a1)});
    repo().reload();
    LibraryDocPicker* p = openPicker();
    p->searchField()->setText(QStringLiteral("morning"));
    EXPECT_EQ(bookRows(p), QStringList{QStringLiteral("Morning Prayers | A › A1")});
    // The alias stands in for the title in this placement, and Beta has no other, so its real
    // title finds nothing.
    p->searchField()->setText(QStringLiteral("beta"));
    EXPECT_TRUE(bookRows(p).isEmpty());
}

TEST_F(DocPicker, CancelAndATapOutsideReturnNone) {
    LibraryDocPicker* p = openPicker();
    p->toggleBook(alpha);
    QTest::mouseClick(p->cancelButton(), Qt::LeftButton);
    auto got = result();
    // The task did settle, but its answer is none, even though Alpha was ticked before cancelling.
    ASSERT_TRUE(got);
    EXPECT_FALSE(*got);

    p = openPicker();
    p->toggleBook(alpha);
    ModalOverlay* overlay = ModalOverlay::of(p);
    ASSERT_TRUE(overlay);
    // The point (3, 3) lies in the overlay's corner, away from the picker itself.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(3, 3));
    got = result();
    ASSERT_TRUE(got);
    EXPECT_FALSE(*got);
}

TEST_F(DocPicker, ALibraryWithoutPlacedBooksOffersNothingToTick) {
    // Only the placements are removed; the book rows stay, so the picker has books in the library
    // but none to offer.
    sql().exec(QStringLiteral("DELETE FROM library_book_links"));
    repo().reload();
    LibraryDocPicker* p = openPicker();
    for (const QString& id : folderRows(p)) {
        EXPECT_FALSE(folderTick(p, id)->isEnabled()) << id.toStdString();
        EXPECT_EQ(folderCount(p, id), QStringLiteral("0"));
    }
    EXPECT_FALSE(p->attachButton()->isEnabled());
    // A click on the disabled button must do nothing, which shows in the overlay still being open
    // and unfinished.
    QTest::mouseClick(p->attachButton(), Qt::LeftButton);
    EXPECT_TRUE(ModalOverlay::of(p) && !ModalOverlay::of(p)->isFinished());
}

TEST_F(DocPicker, AGoneCallingScreenGetsNone) {
    // The page still exists but is hidden, and that is enough: the task ends with none and no
    // picker is created in the window.
    auto* page = new QWidget(window);
    page->show();
    page->hide();
    const auto got = settle(showLibraryDocPicker(page, QStringLiteral("Pick")));
    ASSERT_TRUE(got);
    EXPECT_FALSE(*got);
    EXPECT_FALSE(window->findChild<LibraryDocPicker*>());
}

// Saves two pictures to be looked at, one browsing and one searching. Only the saving is checked,
// not what they show.
TEST_F(DocPicker, PictureForALook) {
    LibraryDocPicker* p = openPicker();
    p->toggleExpanded(a);
    p->toggleExpanded(a1);
    p->toggleBook(beta);
    drainEvents();
    // Saving a picture does not create missing folders, so the path is made first.
    QDir().mkpath(screenshotFolder());
    EXPECT_TRUE(window->grab().save(screenshotFolder() + QStringLiteral("/library_doc_picker.png")));
    p->searchField()->setText(QStringLiteral("a"));
    drainEvents();
    EXPECT_TRUE(window->grab().save(screenshotFolder() + QStringLiteral("/library_doc_picker_search.png")));
}

} // namespace
} // namespace zelvora::test
