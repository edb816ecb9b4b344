/*
 * Drives the library tree repository, a singleton, over a database file that the fixture makes the
 * session database. ensureInitialized() creates or mends the fixed folders, files books and mind
 * maps that have no place yet, loads the lists and signals the change. Holding the touch before
 * that call postpones the update of the folders' times, which the release then hands back as a job
 * to run. Tests often write rows by raw SQL behind the repository's back, so the loaded lists are
 * stale until the next initialisation or reload(). The last group needs no database and checks how
 * stored rows become records.
 */
#include "models/app_database.h"
#include "db/database.h"
#include "repositories/library_tree_repository.h"
#include "support/temp_home.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <sqlite3.h>
#include <memory>
#include <vector>

namespace zelvora::test {
namespace {

// The tree over a fresh workspace file made the session database.
class LibraryTree : public ::testing::Test {
  protected:
    // Opening the path also sets up tables such as books and mindmaps, which a test fills before
    // the library itself is initialised.
    void SetUp() override {
        ASSERT_TRUE(_dir.isValid());
        db = AppDatabase::openForPath(QDir(_dir.path()).filePath(QStringLiteral("t.sqlite")));
        setSessionDatabase(db);
    }
    // A hold a test left would defer the next test's touch.
    void TearDown() override { repo().releaseFixedFolderTouch(); }
    static LibraryTreeRepository& repo() { return LibraryTreeRepository::instance(); }
    Database& sql() { return db->sql(); }
    // Writes straight to the table, which must exist by then, and leaves the remaining columns to
    // their defaults. The loaded lists do not show the row until the repository reads again. The
    // id doubles as both titles.
    void addNode(const QString& id, const QVariant& parent) {
        sql().exec(QStringLiteral(
                       "INSERT INTO library_nodes (id, parent_id, title_ko, title_en) VALUES (?, ?, ?, ?)"),
                   {id, parent, id, id});
    }
    // Reads the loaded list, not the table. Joining id and order index lets one comparison check
    // the sequence and the stored numbers.
    QStringList rootChildren() {
        QStringList out;
        for (const LibraryNode& n : repo().childrenOf(LibraryTreeRepository::rootId))
            out.append(QStringLiteral("%1:%2").arg(n.id).arg(n.orderIndex));
        return out;
    }
    // Declared before db, so it is destroyed after it: the fixture lets go of its database before
    // the folder is deleted.
    QTemporaryDir _dir;
    std::shared_ptr<AppDatabase> db;
};

TEST_F(LibraryTree, FreshDatabaseGetsEightFixedFoldersInOrder) {
    QSignalSpy spy(&repo(), &LibraryTreeRepository::changed);
    repo().ensureInitialized();
    // One signal for the whole initialisation, however many folders it makes.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(repo().isLoaded());
    // The root itself and the seven folders below it.
    EXPECT_EQ(repo().nodes().size(), 8);
    EXPECT_EQ(rootChildren(),
              (QStringList{"library-inbox:0", "library-project:1", "library-default:2", "library-mindmaps:3",
                           "library-research:4", "library-media:5", "library-trash:6"}));
    const auto root = repo().nodeById(QStringLiteral("root"));
    ASSERT_TRUE(root);
    // The root is the one folder that may lack a parent; the repair treats any other such folder
    // as broken.
    EXPECT_FALSE(root->parentId.has_value());
    EXPECT_EQ(root->titleKo, QStringLiteral("ROOT"));
    const auto maps = repo().nodeById(QStringLiteral("library-mindmaps"));
    EXPECT_EQ(maps->titleKo, QStringLiteral("사유의 지도"));
    EXPECT_EQ(maps->titleEn, QStringLiteral("Thought Maps"));
    EXPECT_EQ(maps->color, 0xFF00897B);
    EXPECT_EQ(maps->kind, QStringLiteral("library"));
    EXPECT_TRUE(repo().bookLinks().isEmpty());
    for (const char* t : {"library_nodes", "library_files", "library_book_links", "library_meta"})
        EXPECT_TRUE(sql().tableExists(QString::fromLatin1(t))) << t;
}

TEST_F(LibraryTree, FirstRunPlacesEveryBookInDefaultFolderInBookOrder) {
    // The books go in as b, a, c with orders 5, 1 and 9. Neither insertion order nor the raw
    // numbers should show in the result: the links are sorted by book order and renumbered from 0.
    for (const auto& [code, order] : std::vector<std::pair<QString, int>>{{"b", 5}, {"a", 1}, {"c", 9}})
        sql().exec(
            QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES (?, ?, ?, ?)"),
            {code, code, code, order});
    // A mind map without a folder, which the first run has to put into the folder for maps.
    sql().exec(QStringLiteral("INSERT INTO mindmaps (id, name, folder_node_id) VALUES ('m1', 'M', NULL)"));
    repo().ensureInitialized();
    QStringList placed;
    for (const LibraryBookLink& l : repo().bookLinks()) {
        EXPECT_EQ(l.nodeId, QStringLiteral("library-default"));
        // The link holds the book's row id, which the database assigned, so the code is looked up
        // to get a readable value such as "a0".
        placed.append(
            sql().scalar(QStringLiteral("SELECT code FROM books WHERE id = ?"), {l.bookId}).toString() +
            QString::number(l.orderIndex));
        EXPECT_TRUE(l.id.startsWith(QStringLiteral("link-")));
    }
    EXPECT_EQ(placed, (QStringList{"a0", "b1", "c2"}));
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT folder_node_id FROM mindmaps WHERE id = 'm1'")).toString(),
              QStringLiteral("library-mindmaps"));

    // With links present, a new book is not placed again automatically.
    sql().exec(QStringLiteral(
        "INSERT INTO books (code, title_en, title_ko, order_index) VALUES ('d', 'd', 'd', 0)"));
    // The new book has order 0 and would come first if books were placed again. The count stays at
    // three because some links exist already.
    repo().ensureInitialized();
    EXPECT_EQ(repo().bookLinks().size(), 3);
}

TEST_F(LibraryTree, FixedFolderComesBackUnderRootWithItsTitlesButKeepsOrder) {
    repo().ensureInitialized();
    // A folder of the user's, needed as the wrong parent for the media folder below.
    addNode(QStringLiteral("mine"), QStringLiteral("root"));
    sql().exec(QStringLiteral("UPDATE library_nodes SET parent_id = 'mine', title_en = 'Renamed', color = 1 "
                              "WHERE id = 'library-media'"));
    // This flag makes the initialisation respect the stored order of the folders under the root,
    // so it has to be in place before the next call.
    sql().exec(QStringLiteral("INSERT INTO library_meta (k, v) VALUES ('root_manual_order', '1')"));
    sql().exec(QStringLiteral("UPDATE library_nodes SET order_index = 40 WHERE id = 'library-media'"));
    sql().exec(QStringLiteral("UPDATE library_nodes SET order_index = 3 WHERE id = 'library-trash'"));
    repo().ensureInitialized();
    // Parent, title and colour are put back, while the order of 40 is the user's and stays.
    const auto media = repo().nodeById(QStringLiteral("library-media"));
    EXPECT_EQ(media->parentId, QStringLiteral("root"));
    EXPECT_EQ(media->titleEn, QStringLiteral("My Media"));
    EXPECT_EQ(media->color, 0xFF00695C);
    EXPECT_EQ(media->orderIndex, 40);
    // With a manual order only the trash moves, to the end.
    EXPECT_EQ(repo().nodeById(QStringLiteral("library-trash"))->orderIndex, 9999);
    EXPECT_EQ(repo().nodeById(QStringLiteral("library-inbox"))->orderIndex, 0);
}

TEST_F(LibraryTree, DefaultFolderTitleFollowsTheInstalledLookup) {
    // The source is static and has to be set before the initialisation that reads it. It supplies
    // the Korean title; the English one stays fixed.
    LibraryTreeRepository::setMyLibraryTitleSource([] { return QStringLiteral("내 서재"); });
    repo().ensureInitialized();
    EXPECT_EQ(repo().nodeById(QStringLiteral("library-default"))->titleKo, QStringLiteral("내 서재"));
    EXPECT_EQ(repo().nodeById(QStringLiteral("library-default"))->titleEn, QStringLiteral("My Books"));
    // Clears the static source, which would otherwise carry over into later tests. The checks
    // above are EXPECTs, so a failing one does not skip this line.
    LibraryTreeRepository::setMyLibraryTitleSource(nullptr);
}

// Every folder's time set far back, so that a touch shows.
void ageAllFolders(Database& db) {
    // The value has to match the text that agedFolders() searches for, character for character.
    db.exec(QStringLiteral("UPDATE library_nodes SET updated_at = '2000-01-01 00:00:00'"));
}

// The folders whose time is still the aged one.
QStringList agedFolders(Database& db) {
    QStringList out;
    // Sorted by id, so the expected lists have to be in alphabetical order too.
    db.forEach(QStringLiteral("SELECT id FROM library_nodes WHERE updated_at = '2000-01-01 00:00:00' ORDER BY id"),
               {}, [&](const SqlCursor& c) { out.append(c.text(0)); });
    return out;
}

// The root is left out because the touch passes it over. Tests work out the folders still waiting
// from this list: they remove the one that was mended, add the root and sort again.
const QStringList kFixedBelowRoot = {"library-default",  "library-inbox",   "library-media",
                                     "library-mindmaps", "library-project", "library-research",
                                     "library-trash"};

// The held initialisation of a tree in place changes no row, so it commits nothing; the job it
// hands back touches every fixed folder below the root, and only those, in one go.
TEST_F(LibraryTree, AHeldInitialisationWritesNothingAndItsJobTouchesTheFixedFolders) {
    repo().ensureInitialized();
    // A folder of the user's: the initialisation after it puts it after the fixed ones.
    addNode(QStringLiteral("mine"), QStringLiteral("root"));
    // This run settles the order of the new folder. Without it the held run below would have that
    // to write, and the count of changes would not stay still.
    repo().ensureInitialized();
    ageAllFolders(sql());
    // SQLite counts the rows inserted, updated or deleted through this connection since it was
    // opened. An equal count afterwards therefore shows that the held run changed no row at all.
    const int changesBefore = sqlite3_total_changes(sql().rawHandle());

    // The hold has to come before the initialisation it is meant for.
    repo().holdFixedFolderTouch();
    QSignalSpy spy(&repo(), &LibraryTreeRepository::changed);
    repo().ensureInitialized();
    EXPECT_EQ(spy.count(), 1) << "the held initialisation still loads the tree";
    EXPECT_EQ(repo().nodes().size(), 9);
    EXPECT_EQ(sqlite3_total_changes(sql().rawHandle()), changesBefore) << "a row was written before the first screen";
    // Eight fixed folders with the root, and the user's own one: none has a new time yet.
    EXPECT_EQ(agedFolders(sql()).size(), 9);

    const std::function<void()> touch = repo().releaseFixedFolderTouch();
    // An empty function means that no touch is owed, so this has to be checked before the call.
    ASSERT_TRUE(touch);
    touch();
    // The job leaves out the root and the user's folder, which keep the aged time.
    EXPECT_EQ(agedFolders(sql()), (QStringList{"mine", "root"}));
    EXPECT_EQ(spy.count(), 1) << "the lists carry no times: nothing to reload";
    EXPECT_FALSE(repo().releaseFixedFolderTouch()) << "a touch is handed out once";
}

// A fixed folder that is gone or not as it should be is put right by the held initialisation
// itself, its time with it, since the first screen reads it; only the others wait.
TEST_F(LibraryTree, AHeldInitialisationStillMakesAndMendsFixedFoldersAtOnce) {
    struct Case {
        const char* label;
        // One SQL statement that spoils the research folder in a single way, by its absence,
        // title, parent or colour.
        const char* damage;
    };
    const Case cases[] = {
        {"deleted", "DELETE FROM library_nodes WHERE id = 'library-research'"},
        {"renamed", "UPDATE library_nodes SET title_ko = 'Mine', updated_at = '2000-01-01 00:00:00' WHERE id = 'library-research'"},
        {"moved", "UPDATE library_nodes SET parent_id = 'library-inbox', updated_at = '2000-01-01 00:00:00' WHERE id = 'library-research'"},
        {"recoloured", "UPDATE library_nodes SET color = 1, updated_at = '2000-01-01 00:00:00' WHERE id = 'library-research'"},
    };
    for (const Case& c : cases) {
        // Brings the tree to a sound state for this case. The case before released its hold, so
        // this run is an ordinary one.
        repo().ensureInitialized();
        ageAllFolders(sql());
        // The damage comes after the ageing, so the other folders stay aged and sound.
        sql().exec(QString::fromLatin1(c.damage));

        repo().holdFixedFolderTouch();
        repo().ensureInitialized();
        const auto research = repo().nodeById(LibraryTreeRepository::researchId);
        ASSERT_TRUE(research) << c.label;
        EXPECT_EQ(research->parentId, QStringLiteral("root")) << c.label;
        EXPECT_EQ(research->titleKo, QStringLiteral("Research")) << c.label;
        EXPECT_EQ(research->color, 0xFF5E35B1) << c.label;
        // The folders whose time must still be old are the six sound ones and the root. The
        // research folder is missing from the list because its repair gave it a new time at once.
        QStringList waiting = kFixedBelowRoot;
        waiting.removeAll(LibraryTreeRepository::researchId);
        waiting.append(QStringLiteral("root"));
        waiting.sort();
        EXPECT_EQ(agedFolders(sql()), waiting) << c.label;

        const std::function<void()> touch = repo().releaseFixedFolderTouch();
        ASSERT_TRUE(touch) << c.label;
        touch();
        // The job then covers the folders that waited, which leaves the root.
        EXPECT_EQ(agedFolders(sql()), QStringList{QStringLiteral("root")}) << c.label;
    }
}

// The hold covers one initialisation: the next one, a switch, touches at once as always, and the
// job writes to the database that owes the touch, not to the session database of its moment.
TEST_F(LibraryTree, TheHeldTouchGoesToTheDatabaseThatOwesIt) {
    repo().ensureInitialized();
    ageAllFolders(sql());
    repo().holdFixedFolderTouch();
    // This run uses up the hold, and from here on the first database owes a touch.
    repo().ensureInitialized();

    QTemporaryDir otherDir;
    ASSERT_TRUE(otherDir.isValid());
    const auto other = AppDatabase::openForPath(QDir(otherDir.path()).filePath(QStringLiteral("o.sqlite")));
    setSessionDatabase(other);
    // Makes the folders in the second database. The next run, after the ageing, finds them in
    // place and touches them at once, because nothing is held any more.
    repo().ensureInitialized();
    ageAllFolders(other->sql());
    repo().ensureInitialized();
    EXPECT_EQ(agedFolders(other->sql()), QStringList{QStringLiteral("root")}) << "only one initialisation is held";
    // Aged once more, so that a touch sent to the wrong database would be seen.
    ageAllFolders(other->sql());

    const std::function<void()> touch = repo().releaseFixedFolderTouch();
    ASSERT_TRUE(touch);
    // The second database is the session one at this moment, yet the times have to change in the
    // first. All eight folders of the second stay aged.
    touch();
    EXPECT_EQ(agedFolders(sql()), QStringList{QStringLiteral("root")});
    EXPECT_EQ(agedFolders(other->sql()).size(), 8);

    // A database closed before its touch ran gets none, and the job does not fail.
    ageAllFolders(other->sql());
    repo().holdFixedFolderTouch();
    repo().ensureInitialized();
    const std::function<void()> late = repo().releaseFixedFolderTouch();
    ASSERT_TRUE(late);
    // Closed between the release and the call, so the job meets a database that no longer takes
    // statements and has to end quietly.
    other->close();
    EXPECT_NO_THROW(late());
    // Puts the fixture's open database back, so the closed one does not stay behind as the session
    // database.
    setSessionDatabase(db);
}

// A held initialisation that fails hands nothing on: the hold waits for the next one.
TEST_F(LibraryTree, AFailedHeldInitialisationLeavesTheHoldForTheNext) {
    repo().ensureInitialized();
    ageAllFolders(sql());
    // With the inbox missing, the initialisation has to insert a row, which is the one kind of
    // write that the trigger below refuses.
    sql().exec(QStringLiteral("DELETE FROM library_nodes WHERE id = 'library-inbox'"));
    // The upkeep's insert of the missing inbox fails.
    sql().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON library_nodes BEGIN SELECT RAISE(ABORT, 'no'); END"));
    repo().holdFixedFolderTouch();
    EXPECT_ANY_THROW(repo().ensureInitialized());
    // The trigger must go before the retry, or the inbox could not be made this time either.
    sql().exec(QStringLiteral("DROP TRIGGER refuse"));

    repo().ensureInitialized();
    // The inbox was made anew by the retry and has a fresh time. The other six and the root are
    // still aged, which shows that the hold outlived the failure.
    QStringList waiting = kFixedBelowRoot;
    waiting.removeAll(LibraryTreeRepository::inboxId);
    waiting.append(QStringLiteral("root"));
    waiting.sort();
    EXPECT_EQ(agedFolders(sql()), waiting) << "the retry was not the held one";
    const std::function<void()> touch = repo().releaseFixedFolderTouch();
    ASSERT_TRUE(touch);
    touch();
    EXPECT_EQ(agedFolders(sql()), QStringList{QStringLiteral("root")});
}

struct RepairCase {
    const char* label;
    // Writes the broken rows straight to the table, after the fixed folders have been made.
    std::function<void(Database&)> build;
    // How many folders the repair reports as moved; 0 also means that no change is signalled.
    int moved;
    QStringList movedIds;
};

// Prints the label in place of the function member, which has no useful printed form.
void PrintTo(const RepairCase& c, std::ostream* os) {
    *os << c.label;
}

class Repair : public LibraryTree, public ::testing::WithParamInterface<RepairCase> {};

TEST_P(Repair, MovesBrokenChainsUnderRoot) {
    repo().ensureInitialized();
    GetParam().build(sql());
    // The repair judges the tree as loaded, so without this it would not see the rows just
    // written.
    repo().reload();
    QSignalSpy spy(&repo(), &LibraryTreeRepository::changed);
    EXPECT_EQ(repo().repairTreeCycles(), GetParam().moved);
    // One signal for the whole repair, not one for each folder moved, and none when the tree was
    // sound.
    EXPECT_EQ(spy.count(), GetParam().moved > 0 ? 1 : 0);
    for (const QString& id : GetParam().movedIds)
        EXPECT_EQ(repo().nodeById(id)->parentId, QStringLiteral("root")) << id.toStdString();
    // The root may have a parent here, since one case gives it the inbox. What must not happen is
    // that the repair hangs the root under itself.
    EXPECT_FALSE(repo().nodeById(QStringLiteral("root"))->parentId.has_value() &&
                 *repo().nodeById(QStringLiteral("root"))->parentId == QStringLiteral("root"));
    // A second pass has to find nothing, so one pass mends the tree completely.
    EXPECT_EQ(repo().repairTreeCycles(), 0);
}

// Builds one line of folders below the root: with length 3, c1 is under the root, c2 under c1 and
// c3 under c2. The folder cN has N - 1 folders between itself and the root.
void chain(Database& db, int length) {
    QVariant parent = QStringLiteral("root");
    for (int i = 1; i <= length; ++i) {
        const QString id = QStringLiteral("c%1").arg(i);
        db.exec(QStringLiteral(
                    "INSERT INTO library_nodes (id, parent_id, title_ko, title_en) VALUES (?, ?, ?, ?)"),
                {id, parent, id, id});
        parent = id;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Repair,
    ::testing::Values(
        RepairCase{"sound", [](Database& db) { chain(db, 3); }, 0, {}},
        RepairCase{"loop_of_two",
                   [](Database& db) {
                       // Folders a and b are each other's parent, so neither chain reaches the
                       // root, and the chain of kid runs into the same loop.
                       db.exec(QStringLiteral(
                           "INSERT INTO library_nodes (id, parent_id, title_ko, title_en) "
                           "VALUES ('a', 'b', 'a', 'a'), ('b', 'a', 'b', 'b'), ('kid', 'a', 'k', 'k')"));
                   },
                   // The child of a loop reaches the root once its parent is re-attached, but is
                   // judged on the tree as loaded, where its chain meets the loop.
                   3,
                   {"a", "b", "kid"}},
        RepairCase{"own_parent",
                   [](Database& db) {
                       // The shortest loop there is, a folder that is its own parent.
                       db.exec(QStringLiteral("INSERT INTO library_nodes (id, parent_id, title_ko, title_en) "
                                              "VALUES ('self', 'self', 's', 's')"));
                   },
                   1,
                   {"self"}},
        RepairCase{"missing_parent",
                   [](Database& db) {
                       // The table accepts a parent that does not exist, so such a row can be
                       // stored and is left for the repair to mend.
                       db.exec(QStringLiteral("INSERT INTO library_nodes (id, parent_id, title_ko, title_en) "
                                              "VALUES ('orphan', 'gone', 'o', 'o')"));
                   },
                   1,
                   {"orphan"}},
        RepairCase{"no_parent",
                   [](Database& db) {
                       // A missing parent is right for the root alone, so this folder is moved
                       // under it.
                       db.exec(QStringLiteral("INSERT INTO library_nodes (id, parent_id, title_ko, title_en) "
                                              "VALUES ('float', NULL, 'f', 'f')"));
                   },
                   1,
                   {"float"}},
        // 299 folders between the deepest and the root are fine, 300 are too many.
        RepairCase{"depth_300", [](Database& db) { chain(db, 300); }, 0, {}},
        RepairCase{"depth_301", [](Database& db) { chain(db, 301); }, 1, {"c301"}},
        RepairCase{"root_never_moves",
                   [](Database& db) {
                       // This closes a loop of the root and the inbox. A chain counts as sound
                       // once it reaches the root, so the fixed folders stay where they are, and
                       // the root is not moved either.
                       db.exec(QStringLiteral(
                           "UPDATE library_nodes SET parent_id = 'library-inbox' WHERE id = 'root'"));
                   },
                   0,
                   {}}),
    [](const auto& info) { return std::string(info.param.label); });

// Nothing has been initialised here, so the loaded lists are empty. The repair has to return 0
// rather than fail for want of a root.
TEST_F(LibraryTree, EmptyTreeNeedsNoRepair) {
    EXPECT_TRUE(repo().nodes().isEmpty());
    EXPECT_EQ(repo().repairTreeCycles(), 0);
}

TEST_F(LibraryTree, ReloadFailureKeepsLoadedLists) {
    repo().ensureInitialized();
    // SQLite allows NULL in a primary key that is not an integer one, so this row can be stored.
    // It cannot be turned into a record, because a node without an id is refused.
    sql().exec(QStringLiteral(
        "INSERT INTO library_nodes (id, parent_id, title_ko, title_en) VALUES (NULL, 'root', 'x', 'x')"));
    EXPECT_ANY_THROW(repo().reload());
    // The failed reload must not leave half a list behind: the eight folders loaded before are
    // still there.
    EXPECT_EQ(repo().nodes().size(), 8);
}

TEST(LibraryRecords, ConvertRowsAsStored) {
    // The kind is blank, the title NULL and the colour absent, so one record shows three
    // fallbacks: the kind becomes "library", the title is empty and the colour takes its default.
    const LibraryNode blankKind = LibraryNode::fromSqlMap({{"id", QStringLiteral("n")},
                                                           {"parent_id", QVariant()},
                                                           {"title_ko", QVariant()},
                                                           {"kind", QStringLiteral("  ")}});
    EXPECT_EQ(blankKind.kind, QStringLiteral("library"));
    EXPECT_EQ(blankKind.color, 0xFF1E3A5F);
    EXPECT_EQ(blankKind.titleKo, QString());
    EXPECT_FALSE(blankKind.parentId.has_value());
    // Trimming decides just whether the kind is blank. A kind with some text is kept as stored,
    // with its trailing space.
    EXPECT_EQ(LibraryNode::fromSqlMap({{"id", QStringLiteral("n")}, {"kind", QStringLiteral("plain ")}}).kind,
              QStringLiteral("plain "));
    EXPECT_THROW(LibraryNode::fromSqlMap({{"id", QVariant()}}), std::invalid_argument);
    // The book id is text. It is refused even though "7" could be read as a number.
    EXPECT_THROW(LibraryBookLink::fromSqlMap({{"id", QStringLiteral("l")},
                                              {"node_id", QStringLiteral("n")},
                                              {"book_id", QStringLiteral("7")}}),
                 std::invalid_argument);
    // For a file, NULL in the size or the path is accepted and reads as 0 or as an empty string,
    // unlike a NULL id on a node.
    const LibraryFileItem file = LibraryFileItem::fromSqlMap({{"id", QStringLiteral("f")},
                                                              {"node_id", QStringLiteral("n")},
                                                              {"bytes", QVariant()},
                                                              {"path", QVariant()}});
    EXPECT_EQ(file.bytes, 0);
    EXPECT_EQ(file.path, QString());
}

} // namespace
} // namespace zelvora::test
