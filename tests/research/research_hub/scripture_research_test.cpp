/*
 * Checks how a research book is matched to a book of the session database, and when such matches
 * are offered. Library books go in by plain SQL, while research books come from small SQLite files
 * that are built here and imported through the hub. ScriptureResearch is then asked for its
 * matches, id set, stamp and signals. The hub and ScriptureResearch are reached through instance()
 * and outlive a single test, so each test binds a fresh database and gives the hub a new directory
 * first.
 */
#include "db/database.h"
#include "models/app_database.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/research/hub/research_db_hub.h"
#include "services/research/grid/scripture_research.h"
#include "support/await_task.h"
#include "support/session_workspace.h"
#include "support/sqlite_file.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QUuid>
#include <gtest/gtest.h>
#include <QFileInfo>
#include <memory>
#include <optional>
#include <vector>

using namespace zelvora;

namespace {

// A new UUID directory on each call keeps equal file names apart, even within one test.
QString scratch(const QString& name) {
    return test::TempHome::current()->path() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces) +
           QLatin1Char('/') + name;
}

// A research file of `kind`; a scripture file lists the given books (uid, code, English, Korean).
QString hubResearchFile(const QString& kind, const QString& uuid,
                     const std::vector<std::array<QString, 4>>& books = {}) {
    const QString path = scratch(uuid + QStringLiteral(".qrvr"));
    // Each file gets version 4, whatever its kind; the stamp "s1:4" expected below is built from
    // the uuid and this value.
    auto db = test::createSqliteFile(
        path,
        QStringLiteral("CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
                       "CREATE TABLE sr_book (book_uid TEXT, code TEXT, title_en TEXT, title_ko TEXT);"),
        {{QStringLiteral("kind"), kind}, {QStringLiteral("uuid"), uuid}, {QStringLiteral("version"), QStringLiteral("4")}});
    for (const auto& b : books)
        db->exec(QStringLiteral("INSERT INTO sr_book VALUES (?, ?, ?, ?)"), {b[0], b[1], b[2], b[3]});
    // Closed before the path is handed out, so the import meets a finished file with no writer
    // still holding it.
    db->close();
    return path;
}

class ScriptureResearchBooks : public ::testing::Test {
  protected:
    void SetUp() override {
        db = test::openFreshSessionDatabase();
        KqzBridge::install(*db);
        // absolutePath() drops the last component, so "docs/x" yields the docs directory; x itself
        // is never a file.
        hub().init(QFileInfo(scratch(QStringLiteral("docs/x"))).absolutePath());
    }
    void TearDown() override { setSessionDatabase(nullptr); }

    static ResearchDbHub& hub() { return ResearchDbHub::instance(); }
    static ScriptureResearch& sr() { return ScriptureResearch::instance(); }
    // Returns the new row's id, which the tests compare against. order_index is 0 for each book,
    // so it cannot decide between two candidates.
    qint64 addBook(const QString& code, const QString& en, const QString& ko = {}) {
        return db->sql().insert(QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES (?, ?, ?, 0)"),
                                {code, en, ko});
    }

    std::shared_ptr<AppDatabase> db;
};

TEST_F(ScriptureResearchBooks, ResearchBooksFindTheirLibraryBook) {
    const qint64 dup = addBook(QStringLiteral("abc_dup2"), QStringLiteral("First"));
    const qint64 def = addBook(QStringLiteral("def"), QStringLiteral("Second"));
    const qint64 synced = addBook(QStringLiteral("xyz"), QStringLiteral("Third"));
    const qint64 hidden = addBook(QStringLiteral("h1"), QStringLiteral("The Hidden Words"));
    const qint64 korean = addBook(QStringLiteral("k1"), QString(), QStringLiteral("Sum Eun: Mal"));
    const qint64 pct = addBook(QStringLiteral("a%b_c"), QStringLiteral("Fourth"));
    // Only this book gets a known uid. The first case pairs that uid with the code "def", which
    // belongs to another book, so the two rules disagree and the uid has to win.
    KqzBridge::ensureUid(*db, QStringLiteral("book"), QString::number(synced), QStringLiteral("bSYNCED"));
    struct Case {
        const char* label;
        SrBook book;
        std::optional<qint64> expected;
    };
    // Uids u1 to u8 are mapped to nothing, so these cases fall through to code and then title.
    // "def_imp7_dup1" must lose both suffixes to reach "def". "a%" must find nothing, though as a
    // LIKE pattern it would match both "abc_dup2" and "a%b_c".
    const std::vector<Case> cases = {
        {"by sync uid before the code", {QStringLiteral("bSYNCED"), QStringLiteral("def"), {}, {}, {}}, synced},
        {"code with a copy suffix in the library", {QStringLiteral("u1"), QStringLiteral("abc"), {}, {}, {}}, dup},
        {"research code with copy suffixes", {QStringLiteral("u2"), QStringLiteral("def_imp7_dup1"), {}, {}, {}}, def},
        {"like wildcards are plain characters", {QStringLiteral("u3"), QStringLiteral("a%"), {}, {}, {}}, std::nullopt},
        {"a code with a wildcard character and a suffix", {QStringLiteral("u4"), QStringLiteral("a%b"), {}, {}, {}}, pct},
        {"title differing in case and punctuation",
         {QStringLiteral("u5"), QStringLiteral("none"), QStringLiteral("the hidden-words"), {}, {}}, hidden},
        {"title with a no-break space and a typographic quote",
         {QStringLiteral("u6"), QString(), QStringLiteral("The\u00A0Hidden\u2019Words"), {}, {}}, hidden},
        {"English title against the Korean one",
         {QStringLiteral("u7"), QString(), QStringLiteral("sum_eun mal"), {}, {}}, korean},
        {"nothing alike", {QStringLiteral("u8"), QStringLiteral("zzz"), QStringLiteral("Other"), {}, {}}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Cleared per case so that no answer kept from an earlier one can stand in for a real
        // lookup.
        sr().clearBookMemo();
        EXPECT_EQ(sr()._localBook(c.book), c.expected) << c.label;
    }
}

TEST_F(ScriptureResearchBooks, OfferedOnlyBesideALinkedResearchFile) {
    const qint64 local = addBook(QStringLiteral("gen"), QStringLiteral("Genesis"));
    ASSERT_TRUE(test::awaitTask(hub().importFile(hubResearchFile(QStringLiteral("scripture"), QStringLiteral("s1"),
                                              {{QStringLiteral("bk1"), QStringLiteral("gen"), QStringLiteral("Genesis"), QString()},
                                               {QString(), QStringLiteral("skip"), QStringLiteral("No uid"), QString()}}))));
    sr().refreshBookIds();
    EXPECT_FALSE(sr().hasAny()) << "a scripture file alone";
    EXPECT_TRUE(sr().localBookIds().isEmpty());
    // books() lists the scripture file's book even while hasAny() is false, so the two answer
    // different questions.
    ASSERT_EQ(sr().books().size(), 1) << "rows without a uid are skipped";
    EXPECT_EQ(sr().books().first().dbUuid, QStringLiteral("s1"));

    // Created after the first import, so that import's signals are not counted. The counts below
    // are running totals: 1, still 1, then 2.
    QSignalSpy changed(&sr(), &ScriptureResearch::changed);
    ASSERT_TRUE(test::awaitTask(hub().importFile(hubResearchFile(QStringLiteral("custom"), QStringLiteral("r1")))));
    EXPECT_TRUE(sr().hasAny());
    EXPECT_EQ(sr().localBookIds(), QSet<qint64>{local}) << "the hub's change refreshes the set";
    EXPECT_EQ(changed.count(), 1);
    // Only the scripture file appears in the stamp; the custom file r1 adds nothing to it.
    EXPECT_EQ(sr().stamp(), QStringLiteral("s1:4"));
    sr().refreshBookIds();
    EXPECT_EQ(changed.count(), 1) << "nothing changed, nothing told";

    // The research file goes missing outside the application.
    for (const RdbFile& f : hub().openFiles())
        if (f.kind() == QLatin1String("custom")) {
            ASSERT_TRUE(QFile::remove(f.path));
        }
    // The hub learns of the deletion through this call. It leads to one more signal, an empty id
    // set and a stamp ending in '!', without refreshBookIds() being called here.
    ASSERT_TRUE(hub().checkFiles());
    EXPECT_FALSE(sr().hasAny());
    EXPECT_TRUE(sr().stamp().endsWith(QLatin1Char('!')));
    EXPECT_TRUE(sr().localBookIds().isEmpty());
    EXPECT_EQ(changed.count(), 2);
}

} // namespace
