/*
 * Runs the repository's file operations against real files in a temporary folder and checks both
 * the rows and what is left on disk. FileOps starts from the initialised tree of LibraryOps and
 * adds two sibling folders, a and b; OutsidePaths adds rows whose paths resolve outside the store.
 * Rows written with insertFileRow() bypass the repository, so tests that look such an item up by
 * id call reload() first. On deletion the row has to go, while the copy goes only when no
 * remaining item uses it and it lies inside the store.
 */
#include "library_ops_fixture.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

class FileOps : public LibraryOps {
  protected:
    void SetUp() override {
        LibraryOps::SetUp();
        a = folder(Repo::rootId, QStringLiteral("a"));
        b = folder(Repo::rootId, QStringLiteral("b"));
    }
    QString storedName(const LibraryFileItem& item) const { return QFileInfo(item.path).fileName(); }
    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString a, b;
};

TEST_F(FileOps, AddFileCopiesIntoTheStoreAndPlacesItLast) {
    const QString src = source(QStringLiteral("report.pdf"), "12345");
    const auto first = repo().addFileToNode(a, src);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->id.startsWith(QStringLiteral("file-")));
    EXPECT_EQ(first->nodeId, a);
    EXPECT_EQ(first->name, QStringLiteral("report.pdf"));
    EXPECT_EQ(first->bytes, 5);
    EXPECT_EQ(first->orderIndex, 0);
    EXPECT_EQ(QFileInfo(first->path).absolutePath(), QFileInfo(store()).absoluteFilePath());
    EXPECT_EQ(read(first->path), QByteArray("12345"));
    EXPECT_TRUE(QFileInfo::exists(src)) << "the source stays";

    const auto second = repo().addFileToNode(a, source(QStringLiteral("other.txt")));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->orderIndex, 1);
    EXPECT_EQ(repo().filesOf(a).size(), 2);
}

// A refused source is reported through an empty result, not an exception, and sends no changed
// signal. The cases are a path with no file, a null path and a folder.
TEST_F(FileOps, MissingSourceGivesNoneAndWritesNothing) {
    QSignalSpy spy(&repo(), &Repo::changed);
    EXPECT_FALSE(repo().addFileToNode(a, QDir(_dir.path()).filePath(QStringLiteral("nothing.pdf"))));
    EXPECT_FALSE(repo().addFileToNode(a, QString()));
    const QString folderPath = QDir(_dir.path()).filePath(QStringLiteral("aFolder"));
    ASSERT_TRUE(QDir().mkpath(folderPath));
    EXPECT_FALSE(repo().addFileToNode(a, folderPath)) << "a folder is not a file";
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(repo().files().isEmpty());
}

TEST_F(FileOps, RepeatedNamesGetNumberedCopies) {
    struct Case {
        const char* name;
        QStringList stored;
    };
    // The number goes in front of the last extension: archive.tar.gz becomes archive.tar_1.gz, not
    // archive_1.tar.gz. The leading dot of .hidden starts no extension, so _1 lands at the end.
    // The third report.pdf finds _1 taken and gets _2.
    const Case cases[] = {
        {"report.pdf", {"report.pdf", "report_1.pdf", "report_2.pdf"}},
        {"notes", {"notes", "notes_1"}},
        {"archive.tar.gz", {"archive.tar.gz", "archive.tar_1.gz"}},
        {".hidden", {".hidden", ".hidden_1"}},
    };
    for (const Case& c : cases) {
        const QString src = source(QString::fromLatin1(c.name));
        QStringList got;
        for (qsizetype i = 0; i < c.stored.size(); ++i) {
            const auto item = repo().addFileToNode(a, src);
            ASSERT_TRUE(item);
            got.append(storedName(*item));
            EXPECT_EQ(item->name, QString::fromLatin1(c.name)) << "the display name is the source's";
        }
        EXPECT_EQ(got, c.stored) << c.name;
    }
}

// QFileInfo::exists() follows links and answers false for a dangling one, so a check with it alone
// would take doc.txt as free, and copying would create victim.txt through the link. The name has
// to count as taken, hence doc_1.txt.
TEST_F(FileOps, ADanglingLinkInTheStoreIsNotWrittenThrough) {
    ASSERT_TRUE(QDir().mkpath(store()));
    const QString target = QDir(outsideDir()).filePath(QStringLiteral("victim.txt"));
    // The folder of the target must exist, or a write through the link would fail by itself and
    // the last check would prove nothing.
    ASSERT_TRUE(QDir().mkpath(outsideDir()));
    ASSERT_TRUE(QFile::link(target, QDir(store()).filePath(QStringLiteral("doc.txt"))));
    const auto item = repo().addFileToNode(a, source(QStringLiteral("doc.txt"), "payload"));
    ASSERT_TRUE(item);
    EXPECT_EQ(storedName(*item), QStringLiteral("doc_1.txt"));
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(FileOps, WithoutAWorkspaceFolderTheCopyFailsLocalised) {
    // An in-memory database has no file and so no folder beside which libraryFiles could lie. From
    // here on repo() works on this database while sql() still reaches the one from SetUp(); a and
    // b belong to that earlier tree, hence the inbox as target.
    setSessionDatabase(AppDatabase::inMemory());
    repo().ensureInitialized();
    const QString src = source(QStringLiteral("x.pdf"));
    EXPECT_EQ(errorOf([&] { repo().addFileToNode(Repo::inboxId, src); }), text("svcNoOpenDb"));
    EXPECT_TRUE(repo().files().isEmpty());
}

TEST_F(FileOps, AFailedInsertLeavesNoCopyBehind) {
    // The trigger aborts inserts into library_files, so the row fails although the source is fine.
    // The store is still empty, which makes x.pdf the name a left-over copy would have.
    sql().exec(QStringLiteral("CREATE TRIGGER no_files BEFORE INSERT ON library_files BEGIN SELECT "
                              "RAISE(ABORT, 'refused'); END"));
    EXPECT_ANY_THROW(repo().addFileToNode(a, source(QStringLiteral("x.pdf"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(store()).filePath(QStringLiteral("x.pdf"))));
    EXPECT_TRUE(repo().files().isEmpty());
}

TEST_F(FileOps, MoveFileKeepsItsOrderAndRemembersTheFolderForTheTrash) {
    repo().addFileToNode(a, source(QStringLiteral("one.txt")));
    const auto item = repo().addFileToNode(a, source(QStringLiteral("two.txt")));
    ASSERT_TRUE(item);
    repo().moveFileToNode(item->id, b);
    EXPECT_EQ(repo().fileById(item->id)->nodeId, b);
    // b is empty, so a fresh order would be 0; the 1 shows that the order from a was kept.
    EXPECT_EQ(repo().fileById(item->id)->orderIndex, 1);
    EXPECT_FALSE(sql().tableExists(QStringLiteral("trash_origin")));

    repo().moveFileToNode(item->id, Repo::trashId);
    EXPECT_EQ(originRow(QStringLiteral("file"), item->id), b);
    // Recording the origin again here would store the trash itself and lose b as the place the
    // file came from.
    repo().moveFileToNode(item->id, Repo::trashId);
    EXPECT_EQ(originRow(QStringLiteral("file"), item->id), b) << "from the trash into the trash keeps the memory";
}

TEST_F(FileOps, RenameTrimsAndIgnoresBlankNames) {
    const auto item = repo().addFileToNode(a, source(QStringLiteral("old.txt")));
    ASSERT_TRUE(item);
    repo().renameFileItem(item->id, QStringLiteral("  New name.txt "));
    EXPECT_EQ(repo().fileById(item->id)->name, QStringLiteral("New name.txt"));
    EXPECT_EQ(repo().fileById(item->id)->path, item->path) << "the stored copy keeps its name";
    QSignalSpy spy(&repo(), &Repo::changed);
    repo().renameFileItem(item->id, QStringLiteral(" \t "));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(repo().fileById(item->id)->name, QStringLiteral("New name.txt"));
}

// Three rows lead to one stored file. It has to outlive the first two removals and go with the
// third, when no row is left that uses it.
TEST_F(FileOps, RemoveFileDeletesTheCopyUnlessAnotherItemUsesIt) {
    const auto item = repo().addFileToNode(a, source(QStringLiteral("shared.txt")));
    ASSERT_TRUE(item);
    insertFileRow(QStringLiteral("twin"), b, item->path);
    // Another spelling of the same stored file counts as a use, too.
    insertFileRow(QStringLiteral("alias"), b, store() + QStringLiteral("/../libraryFiles/shared.txt"));
    repo().reload();

    repo().removeFileItem(item->id);
    EXPECT_FALSE(repo().fileById(item->id));
    EXPECT_TRUE(QFileInfo::exists(item->path));
    repo().removeFileItem(QStringLiteral("twin"));
    EXPECT_TRUE(QFileInfo::exists(item->path));
    repo().removeFileItem(QStringLiteral("alias"));
    EXPECT_FALSE(QFileInfo::exists(item->path));
    EXPECT_TRUE(repo().files().isEmpty());
}

// Stored paths that lead out of libraryFiles, each with a file that must survive.
class OutsidePaths : public FileOps {
  protected:
    // storedPath goes into the row, victim is the file it finally leads to; the two differ for the
    // path with .. and for the link.
    struct Case {
        const char* why;
        QString storedPath;
        QString victim;
    };
    // Writes the victims to disk while it builds the list, so call it once per test: QFile::link()
    // does not replace an existing link, and a second call would fail.
    QList<Case> cases() {
        QList<Case> out;
        const QString outside = QDir(outsideDir()).filePath(QStringLiteral("mine.txt"));
        EXPECT_TRUE(writeFile(outside, "user file"));
        out.append({"an absolute path elsewhere", outside, outside});
        const QString inWorkspace = QDir(ws).filePath(QStringLiteral("pdfs/book.pdf"));
        EXPECT_TRUE(writeFile(inWorkspace, "book"));
        // As text this path starts with the store's own path, so a prefix check would accept it
        // unless the .. is resolved first.
        out.append({"a path that climbs out with ..", store() + QStringLiteral("/../pdfs/book.pdf"), inWorkspace});
        const QString linked = QDir(outsideDir()).filePath(QStringLiteral("linked.txt"));
        EXPECT_TRUE(writeFile(linked, "linked"));
        EXPECT_TRUE(QDir().mkpath(store()));
        const QString link = QDir(store()).filePath(QStringLiteral("link.txt"));
        EXPECT_TRUE(QFile::link(linked, link));
        out.append({"a link inside the store that points outside", link, linked});
        // libraryFilesOld begins with libraryFiles, so a prefix check without the separator would
        // take x.txt for a file of the store.
        const QString sibling = QDir(ws).filePath(QStringLiteral("libraryFilesOld/x.txt"));
        EXPECT_TRUE(writeFile(sibling, "sibling"));
        out.append({"a sibling folder that shares the prefix", sibling, sibling});
        return out;
    }
};

TEST_F(OutsidePaths, RemoveFileNeverDeletesThem) {
    const QList<Case> all = cases();
    for (int i = 0; i < all.size(); ++i)
        insertFileRow(QStringLiteral("f%1").arg(i), a, all[i].storedPath);
    repo().reload();
    for (int i = 0; i < all.size(); ++i) {
        repo().removeFileItem(QStringLiteral("f%1").arg(i));
        EXPECT_FALSE(repo().fileById(QStringLiteral("f%1").arg(i))) << all[i].why;
        EXPECT_TRUE(QFileInfo::exists(all[i].victim)) << all[i].why;
    }
}

TEST_F(OutsidePaths, DeleteFolderNeverDeletesThem) {
    const QString sub = folder(a, QStringLiteral("sub"));
    const QList<Case> all = cases();
    // Rows 1 and 3 go into sub, 0 and 2 into a, so the folder's own items and those further down
    // are both covered.
    for (int i = 0; i < all.size(); ++i)
        insertFileRow(QStringLiteral("f%1").arg(i), i % 2 ? sub : a, all[i].storedPath);
    // Without a copy that does get deleted, the test would also pass if deleteFolder() left files
    // alone altogether.
    const auto own = repo().addFileToNode(sub, source(QStringLiteral("own.txt")));
    ASSERT_TRUE(own);
    repo().deleteFolder(a);
    EXPECT_TRUE(repo().files().isEmpty());
    for (const Case& c : all)
        EXPECT_TRUE(QFileInfo::exists(c.victim)) << c.why;
    EXPECT_FALSE(QFileInfo::exists(own->path)) << "the folder's own copy inside the store goes";
}

TEST_F(FileOps, DeleteFolderKeepsCopiesThatItemsOutsideTheSubtreeStillUse) {
    const QString sub = folder(a, QStringLiteral("sub"));
    const auto shared = repo().addFileToNode(sub, source(QStringLiteral("shared.txt")));
    const auto alone = repo().addFileToNode(sub, source(QStringLiteral("alone.txt")));
    const auto twice = repo().addFileToNode(a, source(QStringLiteral("twice.txt")));
    ASSERT_TRUE(shared && alone && twice);
    // b lies beside a, so this row survives the deletion and keeps shared.txt in use.
    insertFileRow(QStringLiteral("outsideUser"), b, shared->path);
    // Two items of the deleted subtree share a copy: nobody is left to use it.
    insertFileRow(QStringLiteral("insideTwin"), sub, twice->path);
    repo().reload();

    repo().deleteFolder(a);
    EXPECT_TRUE(QFileInfo::exists(shared->path));
    EXPECT_FALSE(QFileInfo::exists(alone->path));
    EXPECT_FALSE(QFileInfo::exists(twice->path));
    ASSERT_EQ(repo().files().size(), 1);
    EXPECT_EQ(repo().files().first().id, QStringLiteral("outsideUser"));
}

} // namespace
} // namespace zelvora::test
