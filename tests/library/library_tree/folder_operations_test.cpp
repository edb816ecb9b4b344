/*
 * Exercises creating, editing, moving and deleting folders, and the list of targets for the move
 * dialog, on the tree that LibraryOps initialises. Refusals and failures are checked from several
 * sides: the answer or exception, the count of changed signals, the lists in memory and the rows
 * in the database. Moves into the trash are followed through the trash_origin table, which
 * originRow() reads. Odd trees that createFolder() would not make, such as loops, are written with
 * SQL and then loaded with reload().
 */
#include "library_ops_fixture.h"

#include "util/iso_time.h"
#include <QFileInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using FolderOps = LibraryOps;

TEST_F(FolderOps, CreateFolderGoesLastWithTrimmedOrKoreanEnglishTitle) {
    struct Case {
        const char* en;
        const char* ko;
        const char* storedEn;
    };
    // The English title is trimmed, and when nothing is left the Korean one takes its place: "
    // Letters " is stored as "Letters", while three blanks with "빈 제목" give "빈 제목" in both
    // languages.
    const Case cases[] = {{"  Letters ", "편지", "Letters"}, {"   ", "빈 제목", "빈 제목"}, {"", "없음", "없음"}};
    const QString parent = folder(Repo::rootId, QStringLiteral("parent"));
    for (const Case& c : cases) {
        // Read before the folder is made, because afterwards the new child itself would raise the
        // next order by one.
        const qint64 expectedOrder = repo().nextChildOrder(parent);
        repo().createFolder(parent, QString::fromUtf8(c.en), QString::fromUtf8(c.ko));
        const QList<LibraryNode> children = repo().childrenOf(parent);
        ASSERT_FALSE(children.isEmpty());
        const LibraryNode& made = children.last();
        EXPECT_EQ(made.titleKo, QString::fromUtf8(c.ko));
        EXPECT_EQ(made.titleEn, QString::fromUtf8(c.storedEn)) << c.en;
        EXPECT_EQ(made.orderIndex, expectedOrder);
        EXPECT_EQ(made.kind, QStringLiteral("library"));
        EXPECT_EQ(made.color, 0xFF1E3A5F);
        EXPECT_TRUE(made.id.startsWith(QStringLiteral("node-")));
    }
    // Among the root's children the trash keeps its place at the end.
    const QList<LibraryNode> top = repo().childrenOf(Repo::rootId);
    // The folder "parent" was added under the root when the trash was already there, so sorting by
    // age would put it behind the trash.
    EXPECT_EQ(top.last().id, Repo::trashId);
}

TEST_F(FolderOps, AFolderIsNotMadeUnderAParentThatIsGone) {
    // Counted in the table and not in the loaded list, so a row written before the exception would
    // show up, too.
    const int before = sql().scalar(QStringLiteral("SELECT COUNT(*) FROM library_nodes")).toInt();
    EXPECT_THROW(repo().createFolder(QStringLiteral("node-gone"), QStringLiteral("x"), QStringLiteral("x")), StateError);
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT COUNT(*) FROM library_nodes")).toInt(), before);
}

TEST_F(FolderOps, FoldersMadeInsidePlainFoldersArePlainAtAnyDepth) {
    // Folders made through the repository under the root get the kind library, so the plain one at
    // the top has to be written with SQL and loaded before folder() can add to it.
    sql().exec(QStringLiteral("INSERT INTO library_nodes (id, parent_id, title_ko, title_en, kind) VALUES "
                              "('plain', 'root', 'p', 'p', 'plain')"));
    repo().reload();
    const QString child = folder(QStringLiteral("plain"), QStringLiteral("child"));
    const QString grandChild = folder(child, QStringLiteral("grandChild"));
    // The kind is written into the new row itself. The grandchild shows that this carries on when
    // the parent is plain only because it was made inside a plain folder.
    EXPECT_EQ(repo().nodeById(child)->kind, QStringLiteral("plain"));
    EXPECT_EQ(repo().nodeById(grandChild)->kind, QStringLiteral("plain"));
    EXPECT_EQ(repo().nodeById(folder(Repo::rootId, QStringLiteral("normal")))->kind, QStringLiteral("library"));

    // A folder moved into a plain one keeps its own kind.
    const QString moved = folder(Repo::rootId, QStringLiteral("moved"));
    ASSERT_TRUE(repo().moveFolder(moved, QStringLiteral("plain")));
    EXPECT_EQ(repo().nodeById(moved)->kind, QStringLiteral("library"));
    // The stored kind and the effective one part here: the row still says library, but
    // isPlainFolder() also looks at the parents and finds the plain one.
    EXPECT_TRUE(repo().isPlainFolder(moved));
}

TEST_F(FolderOps, UpdateFolderChangesTitlesAndColourAndFixedFoldersComeBack) {
    const QString f = folder(Repo::rootId, QStringLiteral("old"));
    QSignalSpy spy(&repo(), &Repo::changed);
    repo().updateFolder(f, 0xFF112233, QStringLiteral("New"), QStringLiteral("새"));
    EXPECT_EQ(spy.count(), 1);
    const LibraryNode n = *repo().nodeById(f);
    EXPECT_EQ(n.titleEn, QStringLiteral("New"));
    EXPECT_EQ(n.titleKo, QStringLiteral("새"));
    EXPECT_EQ(n.color, 0xFF112233);

    // The media folder can be edited for the moment, but its title and colour are fixed values
    // that ensureInitialized() writes back, so an edit lasts until the next initialisation.
    repo().updateFolder(Repo::mediaId, 0xFF000000, QStringLiteral("Clips"), QStringLiteral("클립"));
    EXPECT_EQ(repo().nodeById(Repo::mediaId)->titleEn, QStringLiteral("Clips"));
    repo().ensureInitialized();
    EXPECT_EQ(repo().nodeById(Repo::mediaId)->titleEn, QStringLiteral("My Media"));
    EXPECT_EQ(repo().nodeById(Repo::mediaId)->color, 0xFF00695C);
}

TEST_F(FolderOps, MoveFolderRefusalsAnswerFalseAndChangeNothing) {
    const QString a = folder(Repo::rootId, QStringLiteral("a"));
    const QString b = folder(a, QStringLiteral("b"));
    const QString c = folder(b, QStringLiteral("c"));
    struct Case {
        QString folder;
        QString target;
        const char* why;
    };
    // The first three moves would cut the folder off from the root and close a loop, for example a
    // below c, c below b and b below a.
    QList<Case> cases = {{a, a, "onto itself"},
                         {a, b, "onto its child"},
                         {a, c, "onto a deeper descendant"},
                         {Repo::rootId, a, "the root"},
                         {a, QStringLiteral("no-such-folder"), "a target that is not loaded"},
                         {QStringLiteral("no-such-folder"), a, "a folder that is not loaded"}};
    for (const QString& fixed : {Repo::projectId, Repo::defaultId, Repo::inboxId, Repo::trashId, Repo::mindmapsId,
                                 Repo::researchId})
        cases.append({fixed, a, "a fixed folder"});
    const QList<LibraryNode> before = repo().nodes();
    QSignalSpy spy(&repo(), &Repo::changed);
    for (const Case& k : cases)
        EXPECT_FALSE(repo().moveFolder(k.folder, k.target)) << k.why << " " << k.folder.toStdString();
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(repo().nodes(), before);
    // The comparison before this line covers the lists in memory. Loading again and comparing once
    // more covers the rows, where a refused move could have left a trace.
    repo().reload();
    EXPECT_EQ(repo().nodes(), before);
    EXPECT_FALSE(sql().tableExists(QStringLiteral("trash_origin")));
}

TEST_F(FolderOps, MoveFolderGoesToTheEndOfItsNewParent) {
    const QString a = folder(Repo::rootId, QStringLiteral("a"));
    const QString x = folder(a, QStringLiteral("x"));
    const QString y = folder(a, QStringLiteral("y"));
    const QString m = folder(Repo::rootId, QStringLiteral("m"));
    ASSERT_TRUE(repo().moveFolder(m, a));
    EXPECT_EQ(repo().nodeById(m)->parentId, a);
    QStringList order;
    for (const LibraryNode& n : repo().childrenOf(a))
        order.append(n.titleKo);
    EXPECT_EQ(order, (QStringList{"x", "y", "m"}));

    // Within the same parent the folder goes last, too.
    ASSERT_TRUE(repo().moveFolder(x, a));
    // x was first of the three. Moving it into the parent it already has is no refusal and no
    // empty step: it takes the place behind m.
    order.clear();
    for (const LibraryNode& n : repo().childrenOf(a))
        order.append(n.titleKo);
    EXPECT_EQ(order, (QStringList{"y", "m", "x"}));
    (void)y;
    EXPECT_FALSE(sql().tableExists(QStringLiteral("trash_origin"))) << "only moves into the trash remember";
}

TEST_F(FolderOps, MoveIntoTrashRemembersTheParentOnceAndNotFromInsideTheTrash) {
    const QString a = folder(Repo::rootId, QStringLiteral("a"));
    const QString b = folder(a, QStringLiteral("b"));
    ASSERT_TRUE(repo().moveFolder(b, Repo::trashId));
    EXPECT_EQ(originRow(QStringLiteral("folder"), b), a);
    // The time is read as text because its form is part of the check: valid ISO, with a fraction
    // of a second and without the Z that would mark it as UTC.
    const QString at =
        sql().scalar(QStringLiteral("SELECT at FROM trash_origin WHERE kind = 'folder' AND id = ?"), {b}).toString();
    EXPECT_TRUE(parseIsoTime(at).isValid()) << at.toStdString();
    EXPECT_TRUE(at.contains(QLatin1Char('.'))) << "fractional seconds";
    EXPECT_FALSE(at.endsWith(QLatin1Char('Z'))) << "local time";

    // From the trash into the trash: the memory stays as it was.
    ASSERT_TRUE(repo().moveFolder(b, Repo::trashId));
    EXPECT_EQ(originRow(QStringLiteral("folder"), b), a);
    // The repeated move must not add a second row for the same folder either.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM trash_origin")), 1);

    // A folder at the top level remembers the root.
    ASSERT_TRUE(repo().moveFolder(a, Repo::trashId));
    EXPECT_EQ(originRow(QStringLiteral("folder"), a), Repo::rootId);
}

TEST_F(FolderOps, DeleteFolderRefusesFourFixedFoldersAndAllowsTheOthers) {
    QSignalSpy spy(&repo(), &Repo::changed);
    // This set differs from the one that moveFolder() refuses. Project, research and trash cannot
    // be moved yet can be deleted, as the second loop shows, so the two rules must not be merged
    // into one check.
    for (const QString& id : {Repo::rootId, Repo::defaultId, Repo::inboxId, Repo::mindmapsId}) {
        EXPECT_EQ(errorOf([&] { repo().deleteFolder(id); }), text("treeDefaultFolderNoDelete")) << id.toStdString();
        EXPECT_TRUE(repo().nodeById(id)) << id.toStdString();
    }
    EXPECT_EQ(spy.count(), 0);
    // Should the lookup give back the bare key, the comparisons above could pass without a real
    // message; this line rules that out.
    EXPECT_NE(text("treeDefaultFolderNoDelete"), QStringLiteral("treeDefaultFolderNoDelete"));
    for (const QString& id : {Repo::trashId, Repo::researchId, Repo::projectId, Repo::mediaId}) {
        repo().deleteFolder(id);
        EXPECT_FALSE(repo().nodeById(id)) << id.toStdString();
    }
    // The next initialisation brings the fixed folders back.
    repo().ensureInitialized();
    // Eight are the root and its seven fixed children, so the four deleted ones are back and none
    // is there twice.
    EXPECT_EQ(repo().nodes().size(), 8);
}

TEST_F(FolderOps, DeleteFolderRemovesSubtreeAndBooksPlacedOnlyThere) {
    const QString a = folder(Repo::rootId, QStringLiteral("a"));
    const QString b = folder(a, QStringLiteral("b"));
    const QString c = folder(b, QStringLiteral("c"));
    const QString keep = folder(Repo::rootId, QStringLiteral("keep"));
    const qint64 only = addBook(QStringLiteral("only"));
    const qint64 shared = addBook(QStringLiteral("shared"));
    // This book has two placements, but both lie inside the deleted subtree. A rule that keeps a
    // book with more than one placement would wrongly keep it; what counts is whether a placement
    // outside remains, as with "shared" in keep.
    const qint64 twiceInside = addBook(QStringLiteral("twice"));
    repo().linkBookToNode(only, c);
    repo().linkBookToNode(shared, b);
    repo().linkBookToNode(shared, keep);
    repo().linkBookToNode(twiceInside, a);
    repo().linkBookToNode(twiceInside, c);
    const qint64 chapter = sql().insert(
        QStringLiteral("INSERT INTO chapters (book_id, code, order_index, title_en, title_ko) VALUES (?, 'c1', 0, "
                       "'c', 'c')"),
        {only});

    repo().deleteFolder(a);
    for (const QString& id : {a, b, c})
        EXPECT_FALSE(repo().nodeById(id)) << id.toStdString();
    EXPECT_TRUE(repo().nodeById(keep));
    EXPECT_FALSE(bookExists(only));
    EXPECT_FALSE(bookExists(twiceInside));
    EXPECT_TRUE(bookExists(shared));
    EXPECT_EQ(foldersOf(shared), QStringList{keep});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_book_links WHERE book_id IN (?, ?)"),
                    {only, twiceInside}),
              0);
    // What goes with a book row follows the books table's own references.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM chapters WHERE id = ?"), {chapter}), 0);
}

TEST_F(FolderOps, DeleteFolderSurvivesALoopInTheStoredTree) {
    // Each of the two rows names the other as its parent, so a walk that collects the subtree
    // without noting what it has already seen would not end. Starting at loopA, loopB counts as
    // its child and goes with it.
    sql().exec(QStringLiteral("INSERT INTO library_nodes (id, parent_id, title_ko, title_en) VALUES "
                              "('loopA', 'loopB', 'a', 'a'), ('loopB', 'loopA', 'b', 'b')"));
    repo().reload();
    repo().deleteFolder(QStringLiteral("loopA"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_nodes WHERE id IN ('loopA', 'loopB')")), 0);
}

TEST_F(FolderOps, DeleteFolderFailingPartWayLeavesRowsAndFilesAsTheyWere) {
    const QString a = folder(Repo::rootId, QStringLiteral("a"));
    const QString b = folder(a, QStringLiteral("b"));
    const qint64 book = addBook(QStringLiteral("book"));
    repo().linkBookToNode(book, b);
    const auto item = repo().addFileToNode(b, source(QStringLiteral("kept.txt")));
    ASSERT_TRUE(item);
    // The last step, deleting the folder row of `a`, fails.
    sql().exec(QStringLiteral("CREATE TRIGGER keep_a BEFORE DELETE ON library_nodes WHEN old.id = '%1' "
                              "BEGIN SELECT RAISE(ABORT, 'kept'); END")
                   .arg(a));
    // Taken after the setup and compared after the exception, so the lists in memory must not run
    // ahead of a deletion that did not go through.
    const QList<LibraryNode> nodes = repo().nodes();
    QSignalSpy spy(&repo(), &Repo::changed);
    EXPECT_ANY_THROW(repo().deleteFolder(a));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(repo().nodes(), nodes);
    EXPECT_TRUE(bookExists(book));
    // These counts ask the database itself: the rows for b, its file and its placement have to be
    // back although their deletion comes before the failing step.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_nodes WHERE id IN (?, ?)"), {a, b}), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_files WHERE id = ?"), {item->id}), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_book_links WHERE book_id = ?"), {book}), 1);
    // A rollback restores rows but not bytes on disk, so copies may be deleted only once the
    // deletion of the rows is certain.
    EXPECT_TRUE(QFileInfo::exists(item->path));
}

TEST_F(FolderOps, MoveDialogChoicesWalkDepthFirstWithoutMindMapsOrTheExcludedFolder) {
    const QString a = folder(Repo::projectId, QStringLiteral("a"));
    const QString a1 = folder(a, QStringLiteral("a1"));
    folder(a1, QStringLiteral("a1x"));
    folder(Repo::projectId, QStringLiteral("b"));
    folder(Repo::mindmapsId, QStringLiteral("mapFolder"));
    // Writes a choice as title@depth. The root is not listed and its children have depth 0, so a1x
    // below project, a and a1 reads a1x@3.
    const auto describe = [](const QList<LibraryFolderChoice>& choices) {
        QStringList out;
        for (const LibraryFolderChoice& c : choices)
            out.append(QStringLiteral("%1@%2").arg(c.node.titleKo).arg(c.depth));
        return out;
    };
    EXPECT_EQ(describe(repo().folderChoicesForMoveDialog()),
              (QStringList{"Inbox@0", "프로젝트@0", "a@1", "a1@2", "a1x@3", "b@1",
                           repo().nodeById(Repo::defaultId)->titleKo + "@0", "Research@0", "My Media@0",
                           "Trash@0"}));
    // Excluding a drops that one entry. Its descendants stay in the list with the depths they had
    // before, a1 still at 2, and moveFolder() is what refuses them as targets for a.
    EXPECT_EQ(describe(repo().folderChoicesForMoveDialog(a)),
              (QStringList{"Inbox@0", "프로젝트@0", "a1@2", "a1x@3", "b@1",
                           repo().nodeById(Repo::defaultId)->titleKo + "@0", "Research@0", "My Media@0",
                           "Trash@0"}));
}

} // namespace
} // namespace zelvora::test
