/*
 * Checks the study inventory: its entries, the user's edits to them, the reference links and the
 * address built from a code. The fixture builds a small index database file and imports it, and
 * the services then load from it. Entries, edits and links are held by instances that outlive a
 * test, so SetUp clears them after moving the index to a fresh documents folder. A newly attached
 * index is not seen by data already loaded until that data is reset, or until the documents folder
 * changes. Parsing, filtering and address building need no database and are tested on plain
 * values.
 */
#include "study_fixture.h"

#include "db/database.h"
#include "services/study/study_inventory_service.h"
#include "services/workspace/index_db.h"
#include "support/fake_openers.h"
#include "util/json_text.h"
#include "util/state_error.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>
#include <gtest/gtest.h>
#include <vector>
#include "support/qtry.h"

using namespace zelvora;
using namespace zelvora::test;

namespace {
using Entry = StudyInventoryEntry;
using Fields = StudyInventoryEdits::Fields;

// Each test has a documents folder of its own, so the index database and the loaded data follow it.
class StudyInventory : public StudyFixture {
  protected:
    void SetUp() override {
        StudyFixture::SetUp();
        docs = file(QStringLiteral("docs"));
        QDir().mkpath(docs);
        // The lambda reads docs at the time of the call, so a test can switch folders by assigning
        // docs and calling ensureIndexDb() again.
        opener.onDocumentsFolder = [this] { return std::optional<QString>(docs); };
        awaitTask(ensureIndexDb());
        // The index already follows the new folder here, so whatever is loaded after these resets
        // comes from there.
        StudyInventoryService::instance().reset();
        StudyInventoryEdits::instance().reset();
        StudyRefLinks::instance().drop();
    }

    // An index database file with the given entry rows (code, json), edits and links, attached.
    void attachIndex(const std::vector<std::pair<QString, QString>>& rows, const QString& extraSql = {}) {
        const QString path = file(QStringLiteral("picked.qrvi"));
        // A test may attach several indexes in turn, and CREATE TABLE would fail on a file that
        // still has its tables.
        QFile::remove(path);
        {
            OpenOptions o;
            // importFile() is given one path, so the rows must be in that file and not in a
            // write-ahead log beside it.
            o.wal = false;
            auto db = Database::openFile(path, o);
            db->execScript(QStringLiteral(
                "CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
                "CREATE TABLE ix_entry (code TEXT PRIMARY KEY, figure TEXT, json TEXT, base_ver INTEGER, deleted INTEGER);"
                "CREATE TABLE ix_ref_link (token TEXT, url TEXT);"
                "CREATE TABLE ix_meta (k TEXT PRIMARY KEY, v TEXT);"
                "CREATE TABLE ix_edit (code TEXT PRIMARY KEY, fields TEXT, updated_at TEXT, author TEXT);"
                "INSERT INTO db_info VALUES ('kind', 'index'), ('version', '1');"));
            // A new id for each file keeps two indexes attached in one test from passing for the
            // same one.
            db->exec(QStringLiteral("INSERT INTO db_info VALUES ('uuid', ?)"), {QUuid::createUuid().toString()});
            for (const auto& [code, json] : rows)
                db->exec(QStringLiteral("INSERT INTO ix_entry VALUES (?, 'f', ?, 1, 0)"), {code, json});
            if (!extraSql.isEmpty()) db->execScript(extraSql);
            db->close();
        }
        // A failed ASSERT leaves just this helper, and the test goes on to its own checks.
        ASSERT_TRUE(IndexDb::instance().importFile(path));
        QTRY_VERIFY_WITH_TIMEOUT(IndexDb::instance().isOpen(), 60000);
    }

    static QList<Entry> load() { return awaitTask(StudyInventoryService::instance().ensureLoaded(), 30000); }

    QString docs;
    FakeShellOpener opener;
};

// The parameters follow the order figure, English title and Korean title, then the second pair.
// Fields that are not given keep their defaults, so the result can be compared with a parsed
// entry.
Entry entry(const QString& c, const QString& f, const QString& te, const QString& tk = {}, const QString& ee = {},
            const QString& ek = {}) {
    Entry e;
    e.c = c;
    e.f = f;
    e.te = te;
    e.tk = tk;
    e.ee = ee;
    e.ek = ek;
    return e;
}

TEST(StudyInventoryFilter, MatchesCodeAndEnglishInLowerCaseAndKoreanAsTyped) {
    // The fourth figure is "ok" in small letters, which shows that figures are compared exactly.
    // The third entry has Latin text in a Korean field, to tell the two ways of comparing apart.
    const QList<Entry> all{entry("BAB-01", "B", "Book of Light", "빛의 책"), entry("ab-02", "OK", "Tablet", {}, "On Unity", "일치"),
                           entry("AB-03", "OK", "Prayers", "기도", "", "Ü Mark"), entry("x", "ok", "Other")};
    struct Case {
        std::optional<QString> figure;
        QString query;
        QStringList codes;
    };
    // The query is trimmed first, so "   " filters nothing and "  Ab-0 " becomes "ab-0". That is
    // found inside "bab-01" as well as in the codes that begin with it. Figure and query must both
    // match, so "prayers" under "B" finds nothing.
    const QList<Case> cases{
        {std::nullopt, "", {"BAB-01", "ab-02", "AB-03", "x"}},
        {"OK", "", {"ab-02", "AB-03"}},
        {"OK", "   ", {"ab-02", "AB-03"}},
        {std::nullopt, "  Ab-0 ", {"BAB-01", "ab-02", "AB-03"}},
        {std::nullopt, "LIGHT", {"BAB-01"}},
        {std::nullopt, "unity", {"ab-02"}},
        {std::nullopt, " 빛의 ", {"BAB-01"}},
        {std::nullopt, "일치", {"ab-02"}},
        // The Korean fields are compared as typed: no lower-casing on either side.
        {std::nullopt, "ü mark", {}},
        {std::nullopt, "Ü Mark", {"AB-03"}},
        {"B", "prayers", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.figure.value_or("-") + " | " + c.query).toStdString());
        QStringList codes;
        for (const Entry& e : StudyInventoryService::filter(all, c.figure, c.query)) codes << e.c;
        EXPECT_EQ(codes, c.codes);
    }
}

TEST(StudyInventoryParse, EveryPresentKeyMustBeTextAndLinksAreNotKept) {
    // The second entry has just a code and must equal one whose other fields are blank, so those
    // keys may be absent.
    const auto ok = StudyInventoryService::_parse(
        R"({"entries":[{"c":"a","f":"B","le":"n","te":"T","tk":"티","oe":"o","ok":"오","ee":"e","ek":"이","ms":"m1,m2",
            "pu":"p","tn":"t","rf":"r","sj":"s","sk":"주","lk":"https://x"},{"c":"b"}]})");
    ASSERT_TRUE(ok);
    ASSERT_EQ(ok->size(), 2);
    EXPECT_EQ(ok->at(0).ms, "m1,m2");
    EXPECT_EQ(ok->at(0).sk, "주");
    EXPECT_EQ(ok->at(1), entry("b", "", ""));
    // One bad element refuses the whole text, even after a good entry. The link is checked for
    // being text although its value is not kept, so a number there is refused too.
    for (const char* bad : {R"({"entries":[{"c":"a","te":5}]})", R"({"entries":[{"c":"a","lk":1}]})",
                            R"({"entries":[{"c":"a"},7]})", R"({"entries":{}})", R"({"other":[]})", "[]", "{", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(StudyInventoryService::_parse(bad), std::nullopt);
    }
}

TEST_F(StudyInventory, EntriesComeFromTheIndexDatabaseInCodeOrderAndAMalformedRowEmptiesThem) {
    EXPECT_TRUE(load().isEmpty()); // no index database yet: empty, and kept until a reset
    // The rows go in as b2, a1, so finding a1 first below shows that the service sorts by code.
    attachIndex({{"b2", R"({"c":"b2","f":"OK","te":"Second"})"}, {"a1", R"({"c":"a1","f":"OK","te":"First"})"}});
    // Attaching an index does not refresh a finished load. The empty result stays until the reset.
    EXPECT_TRUE(load().isEmpty());
    StudyInventoryService::instance().reset();
    const QList<Entry> entries = load();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(0).te, "First");
    EXPECT_EQ(entries.at(1).c, "b2");

    // The bad rows hold a number where text is due, an object cut short and stray closing
    // brackets. The good row a1 beside them is dropped too, so a partly read list is not taken for
    // a full one.
    for (const QString& bad : {QStringLiteral(R"({"c":"c3","te":3})"), QStringLiteral("{\"c\":"), QStringLiteral("]}")}) {
        SCOPED_TRACE(bad.toStdString());
        attachIndex({{"a1", R"({"c":"a1"})"}, {"c3", bad}});
        StudyInventoryService::instance().reset();
        EXPECT_TRUE(load().isEmpty());
    }
}

TEST_F(StudyInventory, CallersDuringALoadShareIt) {
    attachIndex({{"a1", R"({"c":"a1"})"}});
    StudyInventoryService::instance().reset();
    // Both calls are made before either is awaited, so the second arrives during the first load.
    // Awaiting them in reverse shows that the second does not need the first to be collected
    // before it.
    auto first = StudyInventoryService::instance().ensureLoaded();
    auto second = StudyInventoryService::instance().ensureLoaded();
    EXPECT_EQ(awaitTask(std::move(second), 30000).size(), 1);
    EXPECT_EQ(awaitTask(std::move(first), 30000).size(), 1);
}

TEST_F(StudyInventory, AnEditWithoutAnIndexGoesToThePreferenceAndMovesIntoTheIndexLater) {
    auto& edits = StudyInventoryEdits::instance();
    // The blank "ek" is not stored, so eff() gives the caller's fallback for it.
    awaitTask(edits.save("a1", {{"tk", "제목"}, {"ek", "  "}}));
    awaitTask(edits.save("b2", {{"sk", "주제"}}));
    EXPECT_EQ(edits.eff("a1", "tk", "x"), "제목");
    EXPECT_EQ(edits.eff("a1", "ek", "fallback"), "fallback");
    const QString stored = Preferences::instance().getString(StudyInventoryEdits::kPref).value_or("");
    // The texts are compared as parsed JSON, so key order and spacing do not matter.
    EXPECT_EQ(JsonText::parse(stored), JsonText::parse(R"({"a1":{"tk":"제목"},"b2":{"sk":"주제"}})"));

    // The index brings its own edit for b2, which also has one in the preference. This sets up the
    // conflict checked below.
    attachIndex({{"a1", R"({"c":"a1"})"}},
                R"(INSERT INTO ix_edit VALUES ('b2', '{"sk":"색인의 주제"}', '2024-01-01T00:00:00', 'me');)");
    // The move happens while loading, so the edits loaded earlier are dropped first. a1 is taken
    // over from the preference, and for b2 the edit in the index wins.
    edits.reset();
    awaitTask(edits.ensureLoaded());
    EXPECT_EQ(edits.eff("a1", "tk", ""), "제목");
    EXPECT_EQ(edits.eff("b2", "sk", ""), "색인의 주제");
    const auto inIndex = IndexDb::instance().loadEdits();
    EXPECT_EQ(inIndex.value("a1"), (Fields{{"tk", "제목"}}));
    EXPECT_EQ(inIndex.value("b2"), (Fields{{"sk", "색인의 주제"}}));
    // The move copies: the preference still holds its old text afterwards.
    EXPECT_EQ(Preferences::instance().getString(StudyInventoryEdits::kPref).value_or(""), stored);

    // Blank fields go, the others stay; a save that leaves nothing removes the code.
    awaitTask(edits.save("a1", {{"ok", "오"}}));
    // Saves are merged field by field. a1 has "tk" and "ok" by now, the blank "tk" leaves "ok",
    // and the blank "ok" then leaves nothing.
    awaitTask(edits.save("a1", {{"tk", " "}}));
    EXPECT_EQ(IndexDb::instance().loadEdits().value("a1"), (Fields{{"ok", "오"}}));
    awaitTask(edits.save("a1", {{"ok", ""}}));
    EXPECT_FALSE(edits.hasEdit("a1"));
    EXPECT_FALSE(IndexDb::instance().loadEdits().contains("a1"));
    awaitTask(edits.clear("b2"));
    EXPECT_TRUE(IndexDb::instance().loadEdits().isEmpty());
}

TEST_F(StudyInventory, ADamagedEditsPreferenceFailsTheLoadAndIsNeverOverwritten) {
    auto& edits = StudyInventoryEdits::instance();
    // The texts are cut short, hold a number as a field value, hold text where the fields belong,
    // or are a list at the top.
    for (const QString& damaged : {QStringLiteral("{"), QStringLiteral(R"({"a":{"tk":1}})"), QStringLiteral(R"({"a":"x"})"),
                                   QStringLiteral("[]")}) {
        SCOPED_TRACE(damaged.toStdString());
        Preferences::instance().setString(StudyInventoryEdits::kPref, damaged);
        edits.reset();
        EXPECT_THROW(awaitTask(edits.ensureLoaded()), StateError);
        // A save has to load first and so fails as well. Writing a new edit over text that could
        // not be read would lose whatever the user had there.
        EXPECT_THROW(awaitTask(edits.save("b", {{"tk", "새"}})), StateError);
        EXPECT_EQ(Preferences::instance().getString(StudyInventoryEdits::kPref).value_or(""), damaged);
    }
}

TEST_F(StudyInventory, LinksComeFromTheIndexAndFindTheTokenWithOrWithoutX) {
    attachIndex({}, "INSERT INTO ix_ref_link VALUES ('MS12x', 'https://a/12'), ('PU7', 'https://a/7');");
    // urlFor() answers at once from what is loaded and does not start a load itself.
    EXPECT_EQ(StudyRefLinks::instance().urlFor("PU7"), std::nullopt); // not loaded yet
    EXPECT_EQ(awaitTask(StudyRefLinks::instance().ensureLoaded()).size(), 2);
    struct Case {
        QString token;
        std::optional<QString> url;
    };
    // One stored token ends in x and the other does not, and each is found in both spellings.
    // Blanks around a token are trimmed, and an empty one finds nothing.
    for (const Case& c : QList<Case>{{" MS12x ", "https://a/12"}, {"MS12", "https://a/12"}, {"PU7", "https://a/7"},
                                     {"PU7x", "https://a/7"}, {"PU8", std::nullopt}, {"", std::nullopt}}) {
        SCOPED_TRACE(c.token.toStdString());
        EXPECT_EQ(StudyRefLinks::instance().urlFor(c.token), c.url);
    }
}

TEST_F(StudyInventory, AChangeOfDocumentsFolderDropsTheInventoryTheEditsAndTheLinks) {
    attachIndex({{"a1", R"({"c":"a1"})"}}, "INSERT INTO ix_ref_link VALUES ('t', 'https://a/t');");
    StudyInventoryService::instance().reset();
    EXPECT_EQ(load().size(), 1);
    awaitTask(StudyRefLinks::instance().ensureLoaded());
    awaitTask(StudyInventoryEdits::instance().save("a1", {{"tk", "티"}}));
    // The link must be there now, or its absence after the switch would prove nothing.
    ASSERT_TRUE(StudyRefLinks::instance().urlFor("t"));

    docs = file(QStringLiteral("other-docs"));
    QDir().mkpath(docs);
    // No reset is called here. Noticing the new folder must by itself drop all three kinds of
    // loaded data.
    awaitTask(ensureIndexDb());
    EXPECT_EQ(StudyRefLinks::instance().urlFor("t"), std::nullopt);
    EXPECT_FALSE(StudyInventoryEdits::instance().hasEdit("a1"));
    // The new folder has no index, so loading again gives an empty list.
    EXPECT_TRUE(load().isEmpty());
}

TEST(StudyInventoryUrl, TheCodeIsOnePathSegment) {
    const QString base = StudyRefLinks::kInventorySite + "/inventory/";
    struct Case {
        QString code;
        QString tail;
    };
    // A slash inside a code is escaped so that it does not start a new segment. Dots are escaped
    // where they are the whole code, because "." and ".." would be resolved as path steps; in
    // "a\.." they stay. Other text is escaped byte by byte as UTF-8, three bytes to a Korean
    // syllable.
    for (const Case& c : QList<Case>{{"BH00123", "BH00123"}, {"a/b", "a%2Fb"}, {"..", "%2E%2E"}, {".", "%2E"},
                                     {"x?y#z", "x%3Fy%23z"}, {"가 나", "%EA%B0%80%20%EB%82%98"}, {"a\\..", "a%5C.."}}) {
        SCOPED_TRACE(c.code.toStdString());
        const QString url = StudyRefLinks::inventoryUrl(c.code);
        EXPECT_EQ(url, base + c.tail);
        const QUrl parsed(url);
        EXPECT_EQ(parsed.host(), QUrl(StudyRefLinks::kInventorySite).host());
        // The two slashes are those around "inventory". A third would mean that the code had split
        // into segments.
        EXPECT_EQ(parsed.path(QUrl::FullyEncoded).count('/'), 2);
        EXPECT_TRUE(parsed.query().isEmpty() && parsed.fragment().isEmpty());
    }
}

} // namespace
