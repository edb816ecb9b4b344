/*
 * Exercises how books are placed in library folders: linking, the inbox for imports, moving a
 * placement, removing one, and removing all of them. Each test drives the shared repository
 * through its public calls, then checks its loaded lists, the database rows, or both. Refusals are
 * caught by errorOf and compared with the message text for a key. Rows written by raw SQL reach
 * the loaded tree only through reload, and some tests depend on that gap.
 */
#include "library_ops_fixture.h"
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Adds two folders, a and b, one unplaced book, and three special nodes: a plain folder, a
// library-kind child inside it, and a folder under research.
class Placements : public LibraryOps {
  protected:
    void SetUp() override {
        LibraryOps::SetUp();
        sql().exec(QStringLiteral("INSERT INTO library_nodes (id, parent_id, title_ko, title_en, kind) VALUES "
                                  "('plain', 'root', 'p', 'p', 'plain'), ('plainKid', 'plain', 'k', 'k', "
                                  "'library'), ('study', 'library-research', 's', 's', 'library')"));
        // The three nodes bypassed the repository, so it has to reload before it can know them.
        repo().reload();
        a = folder(Repo::rootId, QStringLiteral("a"));
        b = folder(Repo::rootId, QStringLiteral("b"));
        book = addBook(QStringLiteral("book"));
    }
    QString a, b;
    qint64 book = 0;
};

TEST_F(Placements, LinkBookPlacesItLastAndRefusesPlainFoldersAndRepeats) {
    // This book is linked first and takes index 0, so the one under test must land at index 1.
    const qint64 other = addBook(QStringLiteral("other"));
    repo().linkBookToNode(other, a);
    repo().linkBookToNode(book, a);
    const QList<LibraryBookLink> links = repo().linksOf(a);
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[1].bookId, book);
    EXPECT_EQ(links[1].orderIndex, 1);
    EXPECT_FALSE(links[1].aliasTitle.has_value());
    EXPECT_TRUE(links[1].id.startsWith(QStringLiteral("link-")));

    // Created after the two valid links, so it counts only signals sent by the refused calls.
    QSignalSpy spy(&repo(), &Repo::changed);
    EXPECT_EQ(errorOf([&] { repo().linkBookToNode(book, a); }), text("treeAlreadyInFolder"));
    // plainKid has kind 'library' itself; it is refused because of its plain parent.
    for (const char* plain : {"plain", "plainKid"})
        EXPECT_EQ(errorOf([&] { repo().linkBookToNode(book, QString::fromLatin1(plain)); }), text("plainNoBooks"))
            << plain;
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_book_links WHERE book_id = ?"), {book}), 1);
}

TEST_F(Placements, LinkBookAsksTheDatabaseNotTheLoadedList) {
    // A placement written by someone else and not yet reloaded still counts.
    sql().exec(QStringLiteral("INSERT INTO library_book_links (id, node_id, book_id) VALUES ('ext', ?, ?)"),
               {b, book});
    // No reload happens after the insert, so the refusal can only come from a database query.
    EXPECT_EQ(errorOf([&] { repo().linkBookToNode(book, b); }), text("treeAlreadyInFolder"));
}

TEST_F(Placements, ImportedBookGoesToTheInboxOnce) {
    repo().ensureImportedBookInInbox(book);
    repo().ensureImportedBookInInbox(book);
    EXPECT_EQ(foldersOf(book), QStringList{Repo::inboxId});

    // With the inbox gone from the loaded tree it is made again first.
    sql().exec(QStringLiteral("DELETE FROM library_nodes WHERE id = ?"), {Repo::inboxId});
    repo().reload();
    const qint64 next = addBook(QStringLiteral("next"));
    repo().ensureImportedBookInInbox(next);
    EXPECT_TRUE(repo().nodeById(Repo::inboxId));
    EXPECT_EQ(foldersOf(next), QStringList{Repo::inboxId});
    // Both books count: the first one's link row outlived the deleted node row and shows up again,
    // since the inbox returns under the same id.
    EXPECT_EQ(repo().linksOf(Repo::inboxId).size(), 2);
}

TEST_F(Placements, MoveBookLinkRefusals) {
    const qint64 researched = addBook(QStringLiteral("researched"));
    repo().linkBookToNode(researched, QStringLiteral("study"));
    repo().linkBookToNode(book, a);
    repo().linkBookToNode(book, b);
    struct Case {
        QString link;
        QString target;
        const char* key;
    };
    // Research refuses to give up a book even to the trash, while a duplicate in the target is
    // refused although the moved link is a different one.
    const Case cases[] = {
        {linkOf(book, a), QStringLiteral("plain"), "plainNoBooks"},
        {linkOf(book, a), QStringLiteral("plainKid"), "plainNoBooks"},
        {linkOf(book, a), b, "treeDuplicateInTarget"},
        {linkOf(researched, QStringLiteral("study")), Repo::inboxId, "researchNoMove"},
        {linkOf(researched, QStringLiteral("study")), Repo::trashId, "researchNoMove"},
        {QStringLiteral("no-such-link"), a, "treeLinkNotFound"},
    };
    const QList<LibraryBookLink> before = repo().bookLinks();
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { repo().moveBookLink(c.link, c.target); }), text(c.key)) << c.key;
    // Comparing after a reload shows that the database, not just the loaded list, is unchanged.
    repo().reload();
    EXPECT_EQ(repo().bookLinks(), before);
    // The table for remembered origins is absent until something is really trashed.
    EXPECT_FALSE(sql().tableExists(QStringLiteral("trash_origin")));
}

TEST_F(Placements, MoveBookLinkIntoAndWithinResearchAndToTheTrash) {
    const qint64 other = addBook(QStringLiteral("other"));
    repo().linkBookToNode(other, Repo::researchId);
    repo().linkBookToNode(book, a);
    repo().moveBookLink(linkOf(book, a), Repo::researchId);
    EXPECT_EQ(foldersOf(book), QStringList{Repo::researchId});
    EXPECT_EQ(repo().linksOf(Repo::researchId).last().orderIndex, 1);
    repo().moveBookLink(linkOf(book, Repo::researchId), QStringLiteral("study"));
    EXPECT_EQ(foldersOf(book), QStringList{QStringLiteral("study")});

    // The same folder is a no-op, not a refusal.
    QSignalSpy spy(&repo(), &Repo::changed);
    repo().moveBookLink(linkOf(book, QStringLiteral("study")), QStringLiteral("study"));
    EXPECT_EQ(spy.count(), 0);

    repo().linkBookToNode(other, b);
    repo().moveBookLink(linkOf(other, b), Repo::trashId);
    // The book is still in research as well, but the remembered origin is the folder of the link
    // that was moved.
    EXPECT_EQ(originRow(QStringLiteral("book"), QString::number(other)), b);
}

TEST_F(Placements, RemoveBookLinkKeepsTheLastPlacement) {
    repo().linkBookToNode(book, a);
    EXPECT_EQ(errorOf([&] { repo().removeBookLink(linkOf(book, a)); }), text("treeLastPlacement"));
    EXPECT_EQ(errorOf([&] { repo().removeBookLink(QStringLiteral("gone")); }), text("treeLinkNotFound"));
    repo().linkBookToNode(book, b);
    repo().removeBookLink(linkOf(book, a));
    EXPECT_EQ(foldersOf(book), QStringList{b});
    EXPECT_EQ(errorOf([&] { repo().removeBookLink(linkOf(book, b)); }), text("treeLastPlacement"));
}

TEST_F(Placements, RemoveAllLinksLeavesTheBookRow) {
    repo().linkBookToNode(book, a);
    repo().linkBookToNode(book, b);
    const qint64 other = addBook(QStringLiteral("other"));
    repo().linkBookToNode(other, a);
    // Unlike removeBookLink, this call has no last-placement guard, so the book ends up in no
    // folder.
    repo().removeAllLinksForBook(book);
    EXPECT_TRUE(foldersOf(book).isEmpty());
    EXPECT_TRUE(bookExists(book));
    EXPECT_EQ(foldersOf(other), QStringList{a});
}

} // namespace
} // namespace zelvora::test
