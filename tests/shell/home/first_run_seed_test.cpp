/*
 * Starts the real home page and checks what its first-run seeding leaves behind in the active
 * workspace, the preferences and the session database. The fixture clears two seed flags and
 * earlier sample folders, so each test begins as a first start. startAndWait() then builds a page
 * and waits until the shared-file service reports the workspace ready. A second call in the same
 * test plays a later start, because the flags set by the first one are still there.
 */
#include "home_fixture.h"

#include "models/app_database.h"
#include "services/reading/book_paragraph_reader.h"
#include "util/private_temp.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Both the title of the installed workspace and the name of its folder under the documents folder.
// A taken name gets a number after it, so the clean-up matches the name with a trailing "*".
const QString kSeed = QStringLiteral("타비르 경전");

class FirstRunSeed : public HomeFixture {
  protected:
    void SetUp() override {
        HomeFixture::SetUp();
        // A seed whose flag is set does not run again, so both flags must be gone before a page is
        // shown.
        for (const char* seeded : {"wqm_seed_installed_v3", "wqm_settings_seed_v3"})
            Preferences::instance().remove(QString::fromLatin1(seeded));
        docs = QDir::cleanPath(TempHome::current()->documents());
        ASSERT_TRUE(QDir().mkpath(docs));
        // An earlier case's sample workspaces would take the title and its next numbers.
        for (const QString& name : QDir(docs).entryList({kSeed + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot))
            ASSERT_TRUE(QDir(QDir(docs).filePath(name)).removeRecursively());
    }

    // Shows a new home page and waits for its start-up sequence to hand over the shared files.
    void startAndWait() {
        // The page of an earlier start is destroyed and its queued events are drained first, so
        // that two pages never run side by side.
        root.reset();
        drainEvents();
        showHome();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shareInService().workspaceReady(); }, 60000));
    }

    static QString activeTitle() {
        const auto ws = DatabaseWorkspaceService::instance().activeWorkspace();
        return ws ? ws->title() : QString();
    }

    // The first value of the first row, or an invalid QVariant when the query finds none. That
    // converts to an empty string or 0, so a missing row fails the comparisons below instead of
    // crashing.
    static QVariant scalar(const QString& sql) {
        const auto row = sessionDatabase()->sql().queryOne(sql);
        return row ? row->first() : QVariant();
    }

    QString docs;
};

TEST_F(FirstRunSeed, AFirstStartInstallsTheSeedWorkspaceAndTheSettings) {
    startAndWait();
    EXPECT_EQ(activeTitle(), kSeed);
    EXPECT_TRUE(QFileInfo(QDir(docs).filePath(kSeed)).isDir());
    auto& prefs = Preferences::instance();
    EXPECT_EQ(prefs.getBool(QStringLiteral("wqm_seed_installed_v3")), true);
    EXPECT_EQ(prefs.getBool(QStringLiteral("wqm_settings_seed_v3")), true);
    // Each seed value keeps its own type.
    EXPECT_EQ(prefs.getDouble(QStringLiteral("wqm_col_split")), 0.5);
    EXPECT_EQ(prefs.getInt(QStringLiteral("aiBatchCellCount")), 1);
    EXPECT_EQ(prefs.getBool(QStringLiteral("sidebarVisible")), true);
    EXPECT_EQ(prefs.getString(QStringLiteral("themeMode")), QStringLiteral("light"));
    // A missing value counts as 0 and fails, while a later, higher version still passes.
    EXPECT_GE(prefs.getInt(QStringLiteral("glfix_version")).value_or(0), 1);
    // Exactly the seed's own two books: the English writings would raise the count.
    EXPECT_EQ(sessionDatabase()->getAllBooks().size(), 2);
    // Older spellings of two folder titles are repaired.
    EXPECT_EQ(scalar(QStringLiteral("SELECT title_ko FROM library_nodes WHERE id='seed-okeb'")).toString(),
              QStringLiteral("오케브"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT title_ko FROM library_nodes WHERE id='seed-meronel'")).toString(),
              QStringLiteral("메로넬"));
    // By the time the workspace is ready, no copy of the seed database may remain in the private
    // temporary folder.
    EXPECT_FALSE(QFile::exists(QDir(privateTempFolder()).filePath(QStringLiteral("mobile_seed.sqlite"))));
}

// On the very first start every sample book is reachable from the library's top level and opens
// in the reader with its paragraphs.
TEST_F(FirstRunSeed, EverySeededBookIsListedAndOpensOnTheFirstStart) {
    startAndWait();
    // The stack is static and outlives a single browser, so it is emptied to make the new one open
    // at the top level.
    BookBrowser::stack().clear();
    BookBrowser browser{BookBrowserOps{}};
    browser.resize(900, 700);
    browser.show();
    drainEvents();
    QSet<QString> topLevel;
    for (const LibraryNode& n : browser.viewFolders())
        topLevel.insert(n.id);
    const auto& repo = LibraryTreeRepository::instance();
    const QList<Book> books = sessionDatabase()->getAllBooks();
    ASSERT_FALSE(books.isEmpty());
    for (const Book& book : books) {
        bool reachable = false;
        for (const LibraryBookLink& link : repo.bookLinks()) {
            if (link.bookId != book.id) continue;
            // Climbs from the linked folder to its ancestor just below the root. For a book linked
            // to B, where B lies in A and A lies under the root, top goes from B to A, and A must
            // be among the folders shown.
            QString top = link.nodeId;
            for (auto node = repo.nodeById(top); node && node->parentId && *node->parentId != LibraryTreeRepository::rootId;
                 node = repo.nodeById(top))
                top = *node->parentId;
            // A book can have several links; one that leads to a shown folder is enough, and later
            // links do not undo it.
            reachable = reachable || topLevel.contains(top);
        }
        EXPECT_TRUE(reachable) << book.titleEn.toStdString();
        const BookParagraphReader::Read read = awaitTask(BookParagraphReader::instance().read(book.id));
        EXPECT_FALSE(read.error) << book.titleEn.toStdString() << ": " << read.error.value_or(QString()).toStdString();
        EXPECT_FALSE(read.rows.isEmpty()) << book.titleEn.toStdString();
    }
}

TEST_F(FirstRunSeed, AnExistingFolderOfTheTitleGivesTheNextNumber) {
    // An empty folder is enough to take the title, so the seed gets the number 2.
    ASSERT_TRUE(QDir(docs).mkpath(kSeed));
    startAndWait();
    EXPECT_EQ(activeTitle(), kSeed + QStringLiteral(" 2"));
}

TEST_F(FirstRunSeed, LaterStartsMakeTheSeedActiveAgainAndRepairParagraphTimes) {
    startAndWait();
    const QString seedId = *DatabaseWorkspaceService::instance().activeWorkspaceId();
    // The first start leaves these five times as text; the repair shows only after the second
    // start.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM paragraphs WHERE typeof(updated_at)='text'")).toInt(), 5);
    sessionDatabase()->sql().exec(QStringLiteral("UPDATE paragraphs SET updated_at='not a time' WHERE number='5'"));

    // Makes the fixture's own workspace active, so the next start has something to switch back
    // from.
    DatabaseWorkspaceService::instance().activateWorkspace(workspace.id());
    ASSERT_EQ(activeTitle(), QStringLiteral("main"));
    startAndWait();
    EXPECT_EQ(DatabaseWorkspaceService::instance().activeWorkspaceId(), seedId);
    // The time is now a number. Text that is not a plain number would give 0 from toLongLong() and
    // fail here.
    EXPECT_EQ(scalar(QStringLiteral("SELECT updated_at FROM paragraphs WHERE number='1' AND book_id="
                                    "(SELECT id FROM books WHERE code='okeb')")).toLongLong(),
              1710921600);
    // Text that strftime cannot read is left as it was, not emptied.
    EXPECT_EQ(scalar(QStringLiteral("SELECT updated_at FROM paragraphs WHERE number='5'")).toString(),
              QStringLiteral("not a time"));
}

TEST_F(FirstRunSeed, WithoutASeedWorkspaceNothingIsSwitched) {
    startAndWait();
    // Another workspace is made active first, so the folder deleted below is not the active one's.
    DatabaseWorkspaceService::instance().activateWorkspace(workspace.id());
    // No workspace title begins with the seed's any more: nothing is switched.
    QDir(QDir(docs).filePath(kSeed)).removeRecursively();
    DatabaseWorkspaceService::instance().reloadRegistry();
    // The install flag is still set from the first start, so the seed is not installed anew; a new
    // install would become active and fail the check below.
    startAndWait();
    EXPECT_EQ(activeTitle(), QStringLiteral("main"));
}

} // namespace
} // namespace zelvora::test
