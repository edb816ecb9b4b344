/*
 * Checks how research nodes and the writings service touch real files on disk. Each test starts
 * from an empty writings root, lays out files, links or pipes by hand, runs one operation and then
 * reads the disk again. The first tests cover which stored path a node may use and what deleting a
 * tree moves; the later ones cover where the research folder is made, how the trash names and
 * destroys files, and which files count as notes. The expected paths depend on that empty start,
 * because a leftover file would change names such as "a (1).qdelta".
 */
#include "research/my_research/my_research_fixture.h"

#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvora::test {
namespace {

// Resolves links and dots to the real path, and gives an empty string if the path doesn't exist,
// so call it on the folder after it has been made.
QString canon(const QString& p) {
    return QFileInfo(p).canonicalFilePath();
}

// Which stored paths the tree may act on here: only files directly in this device's research folder.
TEST_F(MyResearchTest, ANodePathIsUsedOnlyInsideThisDevicesResearchFolder) {
    const QString dir = _researchDir();
    QTemporaryDir outside;
    writeFile(QDir(dir).filePath("here.qdelta"), "[]");
    writeFile(QDir(dir).filePath("synced.qdelta"), "[]");
    writeFile(outside.filePath("away.qdelta"), "[]");
    writeFile(QDir(trash()).filePath("old.qdelta"), "[]");
    ASSERT_TRUE(QFile::link(outside.filePath("away.qdelta"), QDir(dir).filePath("link.qdelta")));
    // A pipe has the right folder and ending but is no regular file. Opening one to read can block
    // until a writer comes, so localFile has to turn it down by its type.
    ASSERT_EQ(mkfifo(QFile::encodeName(QDir(dir).filePath("pipe.qdelta")).constData(), 0600), 0);
    QDir(dir).mkdir("sub");
    // The expected paths are built on the resolved folder, so the comparison also holds where the
    // temporary folder is itself reached through a link.
    const QString in = canon(dir);
    struct Case {
        const char* name;
        QString stored;
        std::optional<QString> path; // localPath
        bool file;                   // localFile gives it
    };
    // The last part of the stored path, split at either kind of slash, is looked up in this
    // folder. The Windows path ends in synced.qdelta, so it maps to the local synced.qdelta, which
    // exists. later.qdelta maps the same way but has no file yet: localPath answers and localFile
    // doesn't. A name that is empty or just dots gives neither, and so does a link that leads out
    // of the folder.
    const Case cases[] = {
        {"inside", QDir(dir).filePath("here.qdelta"), QDir(in).filePath("here.qdelta"), true},
        {"other device, Windows", R"(C:\Users\k\AppData\Morwen_Desktop\MyWritings\나의 리서치\synced.qdelta)",
         QDir(in).filePath("synced.qdelta"), true},
        {"other device, not synced yet", "/home/k/.x/나의 리서치/later.qdelta", QDir(in).filePath("later.qdelta"), false},
        {"outside", outside.filePath("away.qdelta"), QDir(in).filePath("away.qdelta"), false},
        {"in the trash", QDir(trash()).filePath("old.qdelta"), QDir(in).filePath("old.qdelta"), false},
        {"a link to outside", QDir(dir).filePath("link.qdelta"), std::nullopt, false},
        {"a FIFO", QDir(dir).filePath("pipe.qdelta"), QDir(in).filePath("pipe.qdelta"), false},
        {"a folder", QDir(dir).filePath("sub"), QDir(in).filePath("sub"), false},
        {"climbing out", QDir(dir).filePath("../x.qdelta"), QDir(in).filePath("x.qdelta"), false},
        {"only dots", "..", std::nullopt, false},
        {"trailing separator", "/a/b/", std::nullopt, false},
        {"empty", "", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MrNode node("n", "t", "research", c.stored);
        EXPECT_EQ(MyResearchStore::localPath(node, dir), c.path);
        EXPECT_EQ(MyResearchStore::localFile(node, dir).has_value(), c.file);
    }
    // The "empty" case above holds a path with no characters; here the path is absent altogether.
    // Both must give nothing.
    EXPECT_EQ(MyResearchStore::localPath(MrNode("n", "t"), dir), std::nullopt) << "no path";
}

// A synced tree naming files outside the folder: deleting it trashes only what lies in the folder.
TEST_F(MyResearchTest, DeletingATreeMovesItsFilesToTheTrashAndNothingOutside) {
    const QString dir = _researchDir();
    QTemporaryDir outside;
    const QString a = MyWritingsService::createFile(dir, "a", "qdelta");
    const QString b = MyWritingsService::createFile(dir, "b", "qdelta");
    const QString c = MyWritingsService::createFile(dir, "c", "txt");
    // This name is already taken in the trash, so the tree's own a.qdelta has to arrive there as
    // "a (1).qdelta" and leave the old file as it was.
    writeFile(QDir(trash()).filePath("a.qdelta"), "old");
    writeFile(QDir(trash()).filePath("kept.qdelta"), "trash");
    writeFile(outside.filePath("b.qdelta"), "outside");
    writeFile(QDir(root).filePath("top.qdelta"), "top");

    auto main = std::make_shared<MrNode>("m", "main", "group", a);
    // A group node can carry a file too. This foreign path ends in b.qdelta, so it stands for the
    // local b, and deleting the tree must trash that file.
    auto sub = std::make_shared<MrNode>("s", "sub", "group", QStringLiteral(R"(D:\other\나의 리서치\b.qdelta)"));
    // Node y also ends in b.qdelta and so points at the same local file as its parent, yet b may
    // be trashed just once. The names kept.qdelta and top.qdelta have no match in the research
    // folder, so x and z must move nothing, although their stored paths do exist.
    sub->children = {std::make_shared<MrNode>("w", "w", "research", c),
                     std::make_shared<MrNode>("x", "x", "research", QDir(trash()).filePath("kept.qdelta")),
                     std::make_shared<MrNode>("y", "y", "research", outside.filePath("b.qdelta")),
                     std::make_shared<MrNode>("z", "z", "research", QDir(root).filePath("top.qdelta"))};
    main->children = {sub};
    _deleteTree(*main);

    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_FALSE(QFileInfo::exists(c));
    EXPECT_EQ(readAll(QDir(trash()).filePath("a.qdelta")), "old");
    // The fresh content tells the moved file apart from the "old" one that held the name first.
    EXPECT_EQ(readAll(QDir(trash()).filePath("a (1).qdelta")), MyWritingsService::emptyDelta());
    EXPECT_EQ(readAll(QDir(trash()).filePath("b.qdelta")), MyWritingsService::emptyDelta());
    EXPECT_EQ(readAll(QDir(trash()).filePath("c.txt")), "");
    EXPECT_EQ(readAll(QDir(trash()).filePath("kept.qdelta")), "trash");
    EXPECT_EQ(readAll(outside.filePath("b.qdelta")), "outside");
    EXPECT_EQ(readAll(QDir(root).filePath("top.qdelta")), "top");
    EXPECT_EQ(main->path, a) << "the tree itself is the caller's";
}

TEST_F(MyResearchTest, TheResearchFolderStepsAsideFromAFileOfItsNameAndStaysThere) {
    writeFile(research(), "a file");
    const QString dir = _researchDir();
    EXPECT_EQ(dir, QDir(root).filePath("나의 리서치 (1)"));
    // The second call has to recognise the " (1)" folder as its own. If it looked just at the
    // plain name, which the file still blocks, each call would make one more folder.
    EXPECT_EQ(_researchDir(), dir) << "found again, not made anew";
    EXPECT_FALSE(QFileInfo::exists(QDir(root).filePath("나의 리서치 (2)")));
    EXPECT_EQ(readAll(research()), "a file");
    EXPECT_EQ(_ensureDir(root, dir), dir);
}

TEST_F(MyResearchTest, AnUnwritableRootFailsWithAMessage) {
    // The superuser ignores permission bits, so the folder below would stay writable and no error
    // would come.
    if (geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
    // Reading and entering the root still work; what fails is making a new entry in it.
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    try {
        (void)_researchDir();
        // Records the failure without leaving the test, so the permissions are still put back
        // below.
        ADD_FAILURE() << "no error";
    } catch (const StateError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("나의 리서치"))) << e.message().toStdString();
    }
    // Without the write bit the next SetUp couldn't empty this folder.
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(MyResearchTest, TheWritingsTrashTakesFilesUnderUniqueNamesAndDeletesInsideItForGood) {
    const QString sub = QDir(root).filePath("sub");
    QDir().mkpath(sub);
    const QString one = MyWritingsService::createFile(sub, "a", "qdelta");
    // Taken after the first file is made. Two removals follow with one createFile between them,
    // and the total rises by 2, so creating a file must not count.
    const int rev = MyWritingsService::instance().revision();
    MyWritingsService::remove(one);
    const QString two = MyWritingsService::createFile(sub, "a", "qdelta");
    MyWritingsService::remove(two);
    EXPECT_TRUE(QFileInfo::exists(QDir(trash()).filePath("a.qdelta")));
    EXPECT_TRUE(QFileInfo::exists(QDir(trash()).filePath("a (1).qdelta")));
    EXPECT_EQ(MyWritingsService::instance().revision(), rev + 2);
    // Through a link to the trash's folder the path is still inside the trash.
    ASSERT_TRUE(QFile::link(root, QDir(TempHome::current()->path()).filePath("via")));
    // Comparing the text of the paths would miss that this file is in the trash and would move it
    // there again under a new name. The link must be resolved first, and then the file is deleted
    // for good.
    MyWritingsService::remove(QDir(TempHome::current()->path()).filePath("via/휴지통/a.qdelta"));
    EXPECT_FALSE(QFileInfo::exists(QDir(trash()).filePath("a.qdelta")));
    EXPECT_FALSE(QDir(trash()).exists("a"));
    MyWritingsService::remove(sub);
    EXPECT_TRUE(QFileInfo(QDir(trash()).filePath("sub")).isDir());
    // The trash can't be moved into itself, so removing it deletes the folder with all it holds.
    MyWritingsService::remove(trash());
    EXPECT_FALSE(QFileInfo::exists(trash()));
    // This removes the link and not the root it points to; the calls below still need the root.
    QFile::remove(QDir(TempHome::current()->path()).filePath("via"));
    EXPECT_THROW(MyWritingsService::remove(QDir(root).filePath("none.qdelta")), StateError);
    // No research folder has been made in this test, so the first new folder gets the plain name
    // and the second gets " (1)".
    EXPECT_EQ(MyWritingsService::createFolder(root), research());
    EXPECT_EQ(MyWritingsService::createFolder(root), research() + " (1)");
}

TEST_F(MyResearchTest, AllNotesAreRegularQdeltaAndTxtFilesAtAnyDepthWithoutFollowingLinks) {
    QTemporaryDir outside;
    writeFile(outside.filePath("far.qdelta"), "x");
    writeFile(outside.filePath("deep/far2.txt"), "x");
    writeFile(QDir(root).filePath("b.QDELTA"), "");
    writeFile(QDir(root).filePath("x/y/z/A.txt"), "");
    writeFile(QDir(root).filePath("휴지통/c.qdelta"), "");
    writeFile(QDir(root).filePath("x/note.md"), "");
    writeFile(QDir(root).filePath("x/.hidden.txt"), "");
    writeFile(QDir(root).filePath("x/a.b.Txt"), "");
    writeFile(QDir(root).filePath("x/noext"), "");
    // A folder whose name ends like a note must not be listed as one.
    QDir(root).mkpath("dir.qdelta");
    ASSERT_TRUE(QFile::link(outside.filePath("far.qdelta"), QDir(root).filePath("link.qdelta")));
    // Following this link would bring in far2.txt from outside the root.
    ASSERT_TRUE(QFile::link(outside.filePath("deep"), QDir(root).filePath("linkdir")));
    ASSERT_EQ(mkfifo(QFile::encodeName(QDir(root).filePath("x/pipe.txt")).constData(), 0600), 0);
    QStringList got;
    for (const MyWritingsEntry& e : MyWritingsService::listAllNotes()) {
        EXPECT_FALSE(e.isDir);
        got << e.name + QLatin1Char('=') + QDir(root).relativeFilePath(e.path);
    }
    // The name loses just its last ending: a.b.Txt becomes "a.b" and .hidden.txt becomes
    // ".hidden". Endings match in any case, notes in the trash are listed too, and the order goes
    // by name and not by folder.
    EXPECT_EQ(got, (QStringList{".hidden=x/.hidden.txt", "A=x/y/z/A.txt", "a.b=x/a.b.Txt", "b=b.QDELTA", "c=휴지통/c.qdelta"}));
}

} // namespace
} // namespace zelvora::test
