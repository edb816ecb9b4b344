/*
 * Checks the ordering rules of folders directly on the repository, with no drag involved:
 * canDropFolder() answers whether a drop may happen and placeFolder() carries it out. The fixture
 * builds a small tree with three siblings and a grandchild under A. The tests compare the nodes
 * the repository returns with the rows read straight from the database, and count change signals,
 * so that memory and file cannot drift apart unnoticed.
 */
#include "library/library_ui/library_ui_fixture.h"
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

class FolderReorder : public LibraryUi {
  protected:
    void SetUp() override {
        LibraryUi::SetUp();
        addFolders();
        a2 = folder(a, QStringLiteral("A2"));
        a3 = folder(a, QStringLiteral("A3"));
        // Gives A a second level, so that refusals can be tried on a grandchild as well as on a
        // direct child.
        a1x = folder(a1, QStringLiteral("A1x"));
    }
    static QStringList ids(const QList<LibraryNode>& nodes) {
        QStringList out;
        for (const LibraryNode& n : nodes)
            out.append(n.id);
        return out;
    }
    QStringList childIds(const QString& parent) const { return ids(repo().childrenOf(parent)); }
    // Reads the table itself, so the answer does not depend on the nodes the repository has
    // loaded.
    qint64 storedOrder(const QString& id) {
        return count(QStringLiteral("SELECT order_index FROM library_nodes WHERE id = ?"), {id});
    }
    QString storedParent(const QString& id) {
        return sql().scalar(QStringLiteral("SELECT parent_id FROM library_nodes WHERE id = ?"), {id}).toString();
    }
    // The tests take an invalid QVariant to mean that no manual order has been marked, and the
    // text "1" to mean that it has.
    QVariant manualOrder() {
        return sql().scalar(QStringLiteral("SELECT v FROM library_meta WHERE k = 'root_manual_order'"));
    }

    QString a2, a3, a1x;
};

TEST_F(FolderReorder, PlacingBeforeASiblingRenumbersTheSiblingsInTheirNewOrder) {
    ASSERT_EQ(childIds(a), (QStringList{a1, a2, a3}));
    QSignalSpy spy(&repo(), &Repo::changed);
    // The last argument chooses the side of the target: false places the folder before it, true
    // after it.
    EXPECT_TRUE(repo().placeFolder(a3, a1, false));
    // Three rows get a new index, yet listeners hear of a single change.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(childIds(a), (QStringList{a3, a1, a2}));
    EXPECT_EQ(storedOrder(a3), 0);
    EXPECT_EQ(storedOrder(a1), 1);
    EXPECT_EQ(storedOrder(a2), 2);
    EXPECT_FALSE(manualOrder().isValid()) << "only a reorder of the top level marks the manual order";

    EXPECT_TRUE(repo().placeFolder(a3, a2, true));
    EXPECT_EQ(childIds(a), (QStringList{a1, a2, a3}));
}

TEST_F(FolderReorder, WhatADropMayDo) {
    struct Case {
        const char* what;
        QString dragged, target;
        bool inside, allowed;
    };
    const QString trash = Repo::trashId, inbox = Repo::inboxId, root = Repo::rootId;
    // With inside false the folder would land in the target's parent, and that decides several
    // cases. Next to A means into the root, so A1 may go there although it may not go into A,
    // where it already is. Next to A1 means into A, which a fixed folder may not enter.
    const Case cases[] = {
        {"onto itself", a1, a1, true, false},
        {"next to itself", a1, a1, false, false},
        {"the root", root, a, true, false},
        {"the trash", trash, a, false, false},
        {"next to the trash", a1, trash, false, false},
        {"into the trash", a1, trash, true, true},
        {"a fixed folder among its siblings", inbox, Repo::defaultId, false, true},
        {"a fixed folder into another folder", inbox, a, true, false},
        {"a fixed folder next to a nested folder", inbox, a1, false, false},
        {"into its own child", a, a1, true, false},
        {"into its grandchild", a, a1x, true, false},
        {"before a folder in its own subtree", a, a1x, false, false},
        {"into the parent it is in", a1, a, true, false},
        {"next to its parent", a1, a, false, true},
        {"into a sibling", a1, a2, true, true},
        {"into another branch", a1, b, true, true},
        {"a folder not loaded", QStringLiteral("node-gone"), a, true, false},
        {"onto a folder not loaded", a1, QStringLiteral("node-gone"), false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(repo().canDropFolder(c.dragged, c.target, c.inside), c.allowed) << c.what;
}

TEST_F(FolderReorder, AFixedFolderReordersTheTopLevelAndTheOrderStaysManual) {
    const QString media = Repo::mediaId;
    EXPECT_TRUE(repo().placeFolder(Repo::inboxId, media, true));
    QStringList top = childIds(Repo::rootId);
    EXPECT_EQ(top.indexOf(Repo::inboxId), top.indexOf(media) + 1);
    // The trash keeps its place at the end with its own index 9999, so the loop below stops one
    // short of it and expects 0, 1, 2 and so on for the others.
    EXPECT_EQ(top.last(), Repo::trashId);
    EXPECT_EQ(storedOrder(Repo::trashId), 9999);
    EXPECT_EQ(manualOrder().toString(), QStringLiteral("1"));
    for (int i = 0; i + 1 < top.size(); ++i)
        EXPECT_EQ(storedOrder(top[i]), i) << top[i].toStdString();

    // The next start keeps the user's order instead of putting the fixed folders first again.
    repo().ensureInitialized();
    EXPECT_EQ(childIds(Repo::rootId), top);
}

TEST_F(FolderReorder, PlacingNextToAFolderElsewhereMovesItThere) {
    // One call changes both the parent and the order. The siblings left behind keep their order,
    // and since the root's order was touched, it counts as manual from here on.
    EXPECT_TRUE(repo().placeFolder(a2, b, false));
    EXPECT_EQ(storedParent(a2), Repo::rootId);
    const QStringList top = childIds(Repo::rootId);
    EXPECT_EQ(top.indexOf(a2) + 1, top.indexOf(b));
    EXPECT_EQ(childIds(a), (QStringList{a1, a3}));
    EXPECT_EQ(manualOrder().toString(), QStringLiteral("1"));
}

TEST_F(FolderReorder, PlacingNextToAFolderInTheTrashMovesItIntoTheTrashAndRemembersWhere) {
    ASSERT_TRUE(repo().moveFolder(b, Repo::trashId));
    const QString old = folder(Repo::rootId, QStringLiteral("Old"));
    ASSERT_TRUE(repo().moveFolder(old, Repo::trashId));
    // Two folders are needed in the trash, so that "before Old" is a place between them and not
    // simply the start.
    ASSERT_EQ(childIds(Repo::trashId), (QStringList{b, old}));

    EXPECT_TRUE(repo().placeFolder(a2, old, false));
    EXPECT_EQ(storedParent(a2), Repo::trashId);
    EXPECT_EQ(childIds(Repo::trashId), (QStringList{b, a2, old}));
    EXPECT_EQ(originRow(QStringLiteral("folder"), a2), a);
    EXPECT_EQ(childIds(a), (QStringList{a1, a3}));
}

TEST_F(FolderReorder, ARefusedPlacementWritesNothing) {
    QSignalSpy spy(&repo(), &Repo::changed);
    // Taken before the refused calls, to show afterwards that not even a renumbering to other
    // values took place.
    const qint64 before = storedOrder(a1);
    EXPECT_FALSE(repo().placeFolder(a, a1x, false));
    EXPECT_FALSE(repo().placeFolder(Repo::inboxId, a1, true));
    EXPECT_FALSE(repo().placeFolder(a1, Repo::trashId, false));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(storedParent(a), Repo::rootId);
    EXPECT_EQ(storedParent(Repo::inboxId), Repo::rootId);
    EXPECT_EQ(storedOrder(a1), before);
    EXPECT_FALSE(manualOrder().isValid());
}

TEST_F(FolderReorder, AFailedWriteLeavesThePreviousOrderInTheFileAndInMemory) {
    // The renumbering fails half-way, after a move into the new parent.
    sql().exec(QStringLiteral("CREATE TRIGGER refuse_b BEFORE UPDATE OF order_index ON library_nodes "
                              "WHEN NEW.id = '%1' BEGIN SELECT RAISE(ABORT, 'disk says no'); END")
                   .arg(b));
    const QStringList top = childIds(Repo::rootId);
    EXPECT_ANY_THROW(repo().placeFolder(a2, b, true));
    EXPECT_EQ(storedParent(a2), a) << "the move into the root is rolled back with the order";
    // The children the repository returns must match the rolled back rows, or the next placement
    // would start from an order that was not stored.
    EXPECT_EQ(childIds(Repo::rootId), top);
    EXPECT_EQ(childIds(a), (QStringList{a1, a2, a3}));
    EXPECT_EQ(repo().nodeById(a2)->parentId, a);
    EXPECT_FALSE(manualOrder().isValid());
}

} // namespace
} // namespace zelvora::test
