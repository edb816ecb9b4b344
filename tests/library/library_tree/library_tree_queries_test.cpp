/*
 * Covers what the repository reads and answers: walks up the parent chain, orders and sorting, the
 * reading of rows, failed reloads, and the making of ids and placements. Most tests write rows
 * with SQL in shapes the repository would not produce, load them with reload() and then compare
 * the answers. The base fixture opens a database but leaves ensureInitialized() to the tests, so
 * some can prepare books or tables before the first run.
 */
#include "db/database.h"
#include "models/app_database.h"
#include "repositories/library_tree_repository.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zelvora::test {
namespace {

using Repo = LibraryTreeRepository;

class LibraryTreeQueries : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(_dir.isValid());
        db = AppDatabase::openForPath(QDir(_dir.path()).filePath(QStringLiteral("t.sqlite")));
        setSessionDatabase(db);
    }
    // The clock is static, so a frozen one would otherwise reach the tests that follow.
    void TearDown() override { Repo::setIdClock(nullptr); }
    static Repo& repo() { return Repo::instance(); }
    Database& sql() { return db->sql(); }
    // The id doubles as the title where none is given. The parent is not checked, which is what
    // lets tests write loops, dangling parents and children that come before their parent.
    void addNode(const QString& id, const QVariant& parent, qint64 order = 0, const QString& kind = "library",
                 const QString& titleKo = {}) {
        sql().exec(
            QStringLiteral("INSERT INTO library_nodes (id, parent_id, title_ko, title_en, order_index, "
                           "kind) VALUES (?, ?, ?, ?, ?, ?)"),
            {id, parent, titleKo.isEmpty() ? id : titleKo, id, order, kind});
    }
    qint64 addBook(const QString& code, int order) {
        return sql().insert(
            QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES (?, ?, ?, ?)"),
            {code, code, code, order});
    }
    // Counts the rows in the table, so placements that were written but not loaded are included.
    qint64 linkRows() {
        return sql().scalar(QStringLiteral("SELECT COUNT(*) FROM library_book_links")).toLongLong();
    }

    QTemporaryDir _dir;
    std::shared_ptr<AppDatabase> db;
};

// A small tree with a plain branch, a research branch, a loop and a dangling parent.
class FolderWalks : public LibraryTreeQueries {
  protected:
    void SetUp() override {
        LibraryTreeQueries::SetUp();
        // Has to come before the first addNode(), which needs the library_nodes table, and before
        // the children of the fixed folders.
        repo().ensureInitialized();
        addNode("plain", "root", 7, "plain");
        addNode("plainChild", "plain");
        addNode("plainGrandChild", "plainChild");
        // The kind ends in a blank. It is compared as it stands, so this folder is not plain.
        addNode("blankTail", "root", 8, "plain ");
        addNode("study", Repo::researchId);
        addNode("studyDeep", "study");
        // The loop hangs from no loaded root, and neither of its folders is plain or leads to
        // research; a walk from here can end only by a limit or by noticing the repetition.
        addNode("loopA", "loopB");
        addNode("loopB", "loopA");
        addNode("orphan", "gone");
        addNode("plainOrphanChild", "orphan", 0, "library");
        repo().reload();
    }
};

// A folder counts as plain when it or one of its ancestors has that kind. The root above the plain
// folder stays false, and unknown ids, loops and dangling parents answer false without raising.
TEST_F(FolderWalks, PlainFolderIsInheritedDownwardOnly) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"plain", true},           {"plainChild", true}, {"plainGrandChild", true},
        {"blankTail", false},      {"root", false},      {"library-default", false},
        {"loopA", false},          {"orphan", false},    {"plainOrphanChild", false},
        {"no-such-folder", false},
    };
    for (const auto& [id, plain] : cases)
        EXPECT_EQ(repo().isPlainFolder(QString::fromLatin1(id)), plain) << id;
}

// The research folder counts as within itself. A chain that stops at an absent parent, as for
// "orphan", or that goes round in a loop answers false.
TEST_F(FolderWalks, WithinResearchFollowsTheParentChain) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"library-research", true}, {"study", true},           {"studyDeep", true},
        {"library-default", false}, {"root", false},           {"loopA", false},
        {"orphan", false},          {"no-such-folder", false}, {"plainGrandChild", false},
    };
    for (const auto& [id, within] : cases)
        EXPECT_EQ(repo().isWithinResearch(QString::fromLatin1(id)), within) << id;
}

TEST_F(FolderWalks, WalksEndAfterTwoHundredSteps) {
    // 250 folders below the research folder: the walk from the deepest gives up before reaching it.
    QString parent = Repo::researchId;
    for (int i = 0; i < 250; ++i) {
        const QString id = QStringLiteral("deep%1").arg(i);
        // deep0 is the plain one and sits right below research. From there the number tells the
        // distance: deep199 is the 200th folder of the chain and still sees deep0, deep200 is the
        // 201st and does not.
        addNode(id, parent, 0, i == 0 ? "plain" : "library");
        parent = id;
    }
    repo().reload();
    // The chain from deep190 to research is 191 steps and fits the limit, while deep249 would need
    // 250.
    EXPECT_TRUE(repo().isWithinResearch(QStringLiteral("deep190")));
    EXPECT_FALSE(repo().isWithinResearch(QStringLiteral("deep249")));
    EXPECT_TRUE(repo().isPlainFolder(QStringLiteral("deep199")));
    EXPECT_FALSE(repo().isPlainFolder(QStringLiteral("deep200"))) << "201 folders to the plain one";
}

// Ids are compared with their case, so LIBRARY-INBOX is not protected. The media folder is made
// with the tree like the others but does not belong to the six.
TEST(LibraryTreeProtection, ProtectedFoldersAreExactlyTheSix) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"library-project", true},  {"library-default", true},
        {"library-inbox", true},    {"library-trash", true},
        {"library-mindmaps", true}, {"library-research", true},
        {"library-media", false},   {"root", false},
        {"node-1-1", false},        {"LIBRARY-INBOX", false},
    };
    for (const auto& [id, protectedFolder] : cases)
        EXPECT_EQ(Repo::isProtectedFolder(QString::fromLatin1(id)), protectedFolder) << id;
}

TEST_F(LibraryTreeQueries, NextChildOrderLeavesTheTrashAndHighOrdersOut) {
    repo().ensureInitialized();
    // Fresh tree: root's children 0..6, the trash among them at 6.
    EXPECT_EQ(repo().nextChildOrder(Repo::rootId), 6);
    // The highest order that counts under the root is 5, which gives 6. These two are too high to
    // count, and box at 3 lies below the maximum, so the answer stays the same.
    addNode("parked", "root", 9999);
    addNode("farAway", "root", 20000);
    addNode("box", "root", 3);
    // With -4 as the single child the next order is -3. A search for the maximum that starts at 0
    // or -1 would miss this child and answer too high.
    addNode("inner", "box", -4);
    repo().reload();
    EXPECT_EQ(repo().nextChildOrder(Repo::rootId), 6);
    EXPECT_EQ(repo().nextChildOrder(QStringLiteral("box")), -3) << "a negative order still counts";
    EXPECT_EQ(repo().nextChildOrder(QStringLiteral("inner")), 0);
    EXPECT_EQ(repo().nextChildOrder(QStringLiteral("no-such-folder")), 0);
}

TEST_F(LibraryTreeQueries, LinksAndFilesOfAFolderComeSortedByOrder) {
    repo().ensureInitialized();
    // Book a gets order 5, b gets 1 and c gets 3 in the default folder, so the sorted result l2,
    // l4, l1 differs from the order of insertion. l3 lies in the inbox and must not appear.
    const qint64 a = addBook("a", 0), b = addBook("b", 1), c = addBook("c", 2);
    for (const auto& [id, node, book, order] :
         std::vector<std::tuple<const char*, const char*, qint64, int>>{{"l1", "library-default", a, 5},
                                                                        {"l2", "library-default", b, 1},
                                                                        {"l3", "library-inbox", c, 0},
                                                                        {"l4", "library-default", c, 3}})
        sql().exec(QStringLiteral("INSERT INTO library_book_links (id, node_id, book_id, order_index) "
                                  "VALUES (?, ?, ?, ?)"),
                   {id, node, book, order});
    sql().exec(
        QStringLiteral("INSERT INTO library_files (id, node_id, path, name, bytes, order_index) VALUES "
                       "('f1', 'library-media', '/x/a.pdf', 'a.pdf', 10, 2), "
                       "('f2', 'library-media', '/x/b.png', 'b.png', 20, 0), "
                       "('f3', 'library-inbox', '/x/c.txt', 'c.txt', 0, 0)"));
    repo().reload();

    QStringList links;
    for (const LibraryBookLink& l : repo().linksOf(Repo::defaultId))
        links << l.id;
    EXPECT_EQ(links, (QStringList{"l2", "l4", "l1"}));
    QStringList files;
    for (const LibraryFileItem& f : repo().filesOf(Repo::mediaId))
        files << f.id;
    EXPECT_EQ(files, (QStringList{"f2", "f1"}));
    EXPECT_TRUE(repo().linksOf(Repo::trashId).isEmpty());

    const auto f1 = repo().fileById(QStringLiteral("f1"));
    ASSERT_TRUE(f1);
    EXPECT_EQ(f1->path, QStringLiteral("/x/a.pdf"));
    EXPECT_EQ(f1->bytes, 10);
    EXPECT_FALSE(repo().fileById(QStringLiteral("f9")));
    EXPECT_EQ(repo().files().size(), 3);
}

TEST_F(LibraryTreeQueries, ChildrenWithEqualOrderGoByLowerCasedKoreanTitle) {
    repo().ensureInitialized();
    // n3 comes first through its lower order although its title is last in the alphabet. n1 and n2
    // tie at 1, so the titles decide, and "alpha" goes before "beta" although n1 was written
    // first.
    addNode("n1", "box", 1, "library", QStringLiteral("beta"));
    addNode("n2", "box", 1, "library", QStringLiteral("Alpha"));
    addNode("n3", "box", 0, "library", QStringLiteral("zeta"));
    addNode("box", "root", 10);
    repo().reload();
    QStringList ids;
    for (const LibraryNode& n : repo().childrenOf(QStringLiteral("box")))
        ids << n.id;
    EXPECT_EQ(ids, (QStringList{"n3", "n2", "n1"}));
}

// Two paths read rows: by column name (outside writers' rows) and by position (reload). They must
// agree for every odd value the format allows.
TEST_F(LibraryTreeQueries, RowsReadByNameAndByPositionAgree) {
    struct Case {
        const char* select;
        LibraryNode want;
    };
    // The placeholders stand in the column order that fromCursor() expects, since it reads by
    // position. A new or moved column has to be changed here and in both readers.
    const QString cols = QStringLiteral(
        " AS id, %1 AS parent_id, %2 AS title_ko, %3 AS title_en, %4 AS color, %5 AS order_index, %6 AS "
        "kind, NULL AS created_at, NULL AS updated_at");
    // NULLs turn into defaults, and a kind made of blanks becomes library. Other kinds are kept to
    // the letter: "plain " keeps its blank and "PLAIN" its capitals. A colour of 0 and a negative
    // order are real values, not gaps to be filled.
    const std::vector<std::pair<QStringList, LibraryNode>> cases = {
        {{"NULL", "NULL", "NULL", "NULL", "NULL", "NULL"},
         {"x", std::nullopt, "", "", 0xFF1E3A5F, 0, "library"}},
        {{"'p'", "'가'", "'A'", "7", "-2", "'  '"}, {"x", "p", "가", "A", 7, -2, "library"}},
        {{"'p'", "''", "''", "0", "3", "'plain '"}, {"x", "p", "", "", 0, 3, "plain "}},
        {{"'p'", "'t'", "'t'", "1", "1", "'PLAIN'"}, {"x", "p", "t", "t", 1, 1, "PLAIN"}},
    };
    for (const auto& [v, want] : cases) {
        const QString q = QStringLiteral("SELECT 'x'") + cols.arg(v[0], v[1], v[2], v[3], v[4], v[5]);
        const auto row = sql().queryOne(q);
        ASSERT_TRUE(row);
        EXPECT_EQ(LibraryNode::fromSqlMap(*row), want) << q.toStdString();
        std::optional<LibraryNode> byPosition;
        sql().forEach(q, {}, [&](const SqlCursor& c) { byPosition = LibraryNode::fromCursor(c); });
        EXPECT_EQ(byPosition, want) << q.toStdString();
    }
}

TEST_F(LibraryTreeQueries, MalformedRowsAreRefused) {
    // Ids and numbers must have the right type and are not converted: the text '1' is no book id
    // and the number 5 is no folder id. An absent or NULL id, where one is required, is refused as
    // well.
    const std::vector<std::pair<const char*, std::function<void(const QVariantMap&)>>> cases = {
        {"SELECT NULL AS id, 'n' AS node_id, 1 AS book_id",
         [](const QVariantMap& r) { LibraryBookLink::fromSqlMap(r); }},
        {"SELECT 'l' AS id, 'n' AS node_id, '1' AS book_id",
         [](const QVariantMap& r) { LibraryBookLink::fromSqlMap(r); }},
        {"SELECT 'l' AS id, 'n' AS node_id, NULL AS book_id",
         [](const QVariantMap& r) { LibraryBookLink::fromSqlMap(r); }},
        {"SELECT 'f' AS id, NULL AS node_id", [](const QVariantMap& r) { LibraryFileItem::fromSqlMap(r); }},
        {"SELECT 'f' AS id, 'n' AS node_id, 'big' AS bytes",
         [](const QVariantMap& r) { LibraryFileItem::fromSqlMap(r); }},
        {"SELECT 5 AS id", [](const QVariantMap& r) { LibraryNode::fromSqlMap(r); }},
        {"SELECT 'n' AS id, 'x' AS color", [](const QVariantMap& r) { LibraryNode::fromSqlMap(r); }},
    };
    for (const auto& [q, read] : cases) {
        const auto row = sql().queryOne(QString::fromLatin1(q));
        ASSERT_TRUE(row);
        EXPECT_THROW(read(*row), std::invalid_argument) << q;
    }
    // By contrast, columns that may be left out fall back to an empty path and a size of 0.
    const auto ok = sql().queryOne(QStringLiteral("SELECT 'f' AS id, 'n' AS node_id"));
    const LibraryFileItem f = LibraryFileItem::fromSqlMap(*ok);
    EXPECT_EQ(f.path, QString());
    EXPECT_EQ(f.bytes, 0);
}

TEST_F(LibraryTreeQueries, FailingReloadKeepsTheListsAndDoesNotNotify) {
    repo().ensureInitialized();
    const QList<LibraryNode> before = repo().nodes();
    // With this table gone a reload fails part of the way. The lists may therefore be replaced
    // only after everything has been read, or the tree would end up half loaded.
    sql().exec(QStringLiteral("DROP TABLE library_files"));
    QSignalSpy spy(&repo(), &Repo::changed);
    EXPECT_THROW(repo().reload(), SqlError);
    EXPECT_EQ(repo().nodes(), before);
    EXPECT_EQ(spy.count(), 0);
}

// --- ids and placements ---

TEST_F(LibraryTreeQueries, IdsMadeInTheSameMicrosecondDiffer) {
    // With the clock standing still, the count at the end of the id is what keeps two ids apart.
    Repo::setIdClock([] { return qint64(1700000000000000); });
    repo().ensureInitialized();
    const QString a = repo().newId(QStringLiteral("link"));
    const QString b = repo().newId(QStringLiteral("link"));
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(QStringLiteral("link-1700000000000000-"))) << a.toStdString();
    // The count never starts again, also when a reload loads fewer rows than before.
    sql().exec(QStringLiteral("DELETE FROM library_nodes WHERE id = 'library-media'"));
    repo().reload();
    const QString c = repo().newId(QStringLiteral("link"));
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    // An id has the form prefix-time-count, so section 2 is the count. Comparing as numbers
    // matters, because as text "10" would sort before "9".
    EXPECT_GT(c.section(QLatin1Char('-'), 2).toLongLong(), b.section(QLatin1Char('-'), 2).toLongLong());
    // It stays above the number of loaded folders and placements.
    EXPECT_GT(c.section(QLatin1Char('-'), 2).toLongLong(), repo().nodes().size() + repo().bookLinks().size());
}

TEST_F(LibraryTreeQueries, FirstRunPlacesEveryBookEvenWithAFrozenClock) {
    // Five placements get the same time in their ids. If they relied on the clock, the second
    // insert would collide with the first on the primary key.
    Repo::setIdClock([] { return qint64(42); });
    for (int i = 0; i < 5; ++i)
        addBook(QStringLiteral("b%1").arg(i), i);
    repo().ensureInitialized();
    EXPECT_EQ(repo().linksOf(Repo::defaultId).size(), 5);
    EXPECT_EQ(linkRows(), 5);
}

TEST_F(LibraryTreeQueries, FailingFirstRunPlacementRaisesAndPlacesNothing) {
    // A placements table of a stricter make than ours: the third placement breaks its rule.
    sql().exec(QStringLiteral(
        "CREATE TABLE library_book_links (id TEXT PRIMARY KEY, node_id TEXT NOT NULL, book_id INTEGER NOT "
        "NULL, alias_title TEXT, order_index INTEGER NOT NULL DEFAULT 0 CHECK (order_index < 2), created_at "
        "TEXT DEFAULT CURRENT_TIMESTAMP, UNIQUE(node_id, book_id))"));
    for (int i = 0; i < 3; ++i)
        addBook(QStringLiteral("b%1").arg(i), i);
    QSignalSpy spy(&repo(), &Repo::changed);
    EXPECT_THROW(repo().ensureInitialized(), SqlError);
    // Two placements had gone in before the third failed; they have to be rolled back, or the
    // first run would leave a book without a place.
    EXPECT_EQ(linkRows(), 0) << "all placements or none";
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(LibraryTreeQueries, PlacingABookTwiceInOneFolderRaises) {
    repo().ensureInitialized();
    // Added after the initialisation, so the first run has not placed it and the two rows counted
    // at the end come from this test alone.
    const qint64 book = addBook("a", 0);
    const QString id = repo().insertBookLink(sql(), Repo::inboxId, book, 0);
    EXPECT_TRUE(id.startsWith(QStringLiteral("link-")));
    // The order differs from the first placement, but folder and book alone make the pair unique,
    // so it is still refused. The same book in another folder is fine.
    EXPECT_THROW(repo().insertBookLink(sql(), Repo::inboxId, book, 1), SqlError);
    EXPECT_NO_THROW(repo().insertBookLink(sql(), Repo::defaultId, book, 0));
    EXPECT_EQ(linkRows(), 2);
}

} // namespace
} // namespace zelvora::test
