/*
 * Carries the extras of a book's paragraphs from one database to another: rows become a JSON block
 * on export, the block's paragraph ids are exchanged for new ones, and the import writes rows
 * again and brings the service's caches in line. Rows are keyed by kind and paragraph id, as in
 * "finer:1". The service is one shared object, so tests that touch rows first bind it to a fresh
 * in-memory database.
 */
#include "util/json_text.h"
#include "services/workspace/paragraph_extras_package.h"
#include "services/workspace/paragraph_extras_service.h"
#include "util/state_error.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace zelvora;
using Json = ParagraphExtrasPackage::Json;

namespace {
// Kept as text because export and import must carry this value unchanged, character for character.
const QString kHighlight = QStringLiteral(R"([{"q":"빛","c":"g","l":"ko"}])");

// The instance outlives a single test, and so do its caches until packageBoundDb reloads them.
ParagraphExtrasService& packageSvc() {
    return ParagraphExtrasService::instance();
}

// A session database whose para_extras holds the given rows, with the service bound to it.
std::shared_ptr<AppDatabase> packageBoundDb(const QList<std::pair<QString, QString>>& rows = {}) {
    auto db = AppDatabase::inMemory();
    db->sql().exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS para_extras (k TEXT NOT NULL PRIMARY KEY, v TEXT NOT NULL)"));
    // The rows go in with plain SQL before the service is bound, so they count as stored data and
    // not as changes made through it.
    for (const auto& [k, v] : rows)
        db->sql().exec(QStringLiteral("INSERT INTO para_extras (k, v) VALUES (?, ?)"), {k, v});
    // Export and import take no database argument, so the one they work on has to be set
    // beforehand.
    setSessionDatabase(db);
    // Has to follow the inserts, or the caches would start without the given rows.
    packageSvc().ensureTableAndReload(*db);
    return db;
}

// A missing row gives an invalid QVariant, a row with empty text a valid one; tests that need the
// difference ask isValid().
QVariant row(AppDatabase& db, const QString& key) {
    return db.sql().scalar(QStringLiteral("SELECT v FROM para_extras WHERE k = ?"), {key});
}

// The prefix is matched as it stands, so "finer:1" counts finer:1 and finer:101 alike, and an
// empty prefix counts the whole table.
int rowCount(AppDatabase& db, const QString& prefix) {
    return db.sql()
        .scalar(QStringLiteral("SELECT COUNT(*) FROM para_extras WHERE k LIKE ?"),
                {prefix + QLatin1Char('%')})
        .toInt();
}

// Keeps the block's own order, so a comparison with kMembers checks the order along with the
// names.
QStringList memberNames(const Json& block) {
    QStringList out;
    for (const auto& [k, v] : block.items())
        out << JsonText::qstr(k);
    return out;
}

Json parse(const char* text) {
    return Json::parse(text);
}

// Some members are named differently from their rows: bookmarks holds "bookmark:" rows, highlights
// "highlight:", userCells "cells:" and customOverrides "custom:".
const QStringList kMembers{"finer",        "aiRefine",  "termMap",    "userNote",  "note2",
                           "multilingual", "bookmarks", "highlights", "userCells", "customOverrides"};
} // namespace

TEST(ExtrasBlock, ExportTakesTheBooksParagraphsOnlyInTheFixedMemberOrder) {
    // Paragraph 9 stands for another book. The last four rows belong to paragraph 1 but are of
    // kinds that have no member in the block, so they must stay behind.
    packageBoundDb({{"finer:1", "다듬은 글"},
             {"finer:9", "다른 책"},
             {"aiRefine:2", "ai"},
             {"userNote:1", "메모"},
             {"bookmark:2", ""},
             {"highlight:2", kHighlight},
             {"cells:1", R"(["a","b"])"},
             {"cells:9", R"(["x"])"},
             {"custom:1::colA", "override"},
             {"custom:9::colA", "other"},
             {"custom:2", "whole key"},
             {"termMapPrev:1", "prev"},
             {"humanEdit:1", "userNote"},
             {"marksrc:1", "phone"},
             {"bookcode:1", "B-1"}});

    const Json block = ParagraphExtrasPackage::exportForBook({1, 2});
    EXPECT_EQ(memberNames(block), kMembers);
    EXPECT_EQ(block["finer"], parse(R"({"1":"다듬은 글"})"));
    EXPECT_EQ(block["aiRefine"], parse(R"({"2":"ai"})"));
    EXPECT_EQ(block["userNote"], parse(R"({"1":"메모"})"));
    EXPECT_EQ(block["bookmarks"], parse(R"({"2":""})"));
    // Highlights travel as the stored string, while the cells below are unpacked into a real
    // array.
    ASSERT_TRUE(block["highlights"]["2"].is_string());
    EXPECT_EQ(JsonText::of(block["highlights"]["2"]), kHighlight);
    EXPECT_EQ(block["userCells"], parse(R"({"1":["a","b"]})"));
    // The paragraph id is the part before "::", but the key keeps everything after "custom:". So
    // "custom:1::colA" becomes "1::colA", and "custom:2" becomes "2".
    EXPECT_EQ(block["customOverrides"], parse(R"({"1::colA":"override","2":"whole key"})"));
    for (const char* empty : {"termMap", "note2", "multilingual"})
        EXPECT_EQ(block[empty], Json::object()) << empty;
    // Searches the whole dump, so a value that slipped in under any member would be found.
    EXPECT_EQ(JsonText::dump(block).indexOf(QStringLiteral("prev")), -1);
    EXPECT_EQ(JsonText::dump(block).indexOf(QStringLiteral("B-1")), -1);
}

TEST(ExtrasBlock, ExportOfABookWithoutExtrasGivesTenEmptyObjects) {
    packageBoundDb({{"finer:9", "다른 책"}});
    const Json block = ParagraphExtrasPackage::exportForBook({1, 2});
    EXPECT_EQ(memberNames(block), kMembers);
    // Members without entries are still written, as empty objects.
    for (const auto& [name, member] : block.items())
        EXPECT_EQ(member, Json::object()) << name;
}

TEST(ExtrasBlock, MapKeysMovesEntriesToTheNewIdsAndDropsTheRest) {
    // The id must be a whole number with a mapping, so "abc", "1x" and "7" fall away. A key is
    // split at its first "::": "2::col::b" keeps "col::b" and becomes "102::col::b". A member that
    // is no object is left out, not turned into an empty one.
    const Json received = parse(R"({
        "finer": {"1": "one", "2": "two", "abc": "not a number", "7": "no mapping", "1x": "junk"},
        "customOverrides": {"1::colA": "c", "2::col::b": "d", "x::colA": "e"},
        "userCells": {"2": ["a"]},
        "note2": "not an object",
        "someday": {"1": "unknown members travel"}
    })");
    const Json mapped = ParagraphExtrasPackage::mapKeys(received, {{1, 101}, {2, 102}});
    EXPECT_EQ(mapped, parse(R"({
        "finer": {"101": "one", "102": "two"},
        "customOverrides": {"101::colA": "c", "102::col::b": "d"},
        "userCells": {"102": ["a"]},
        "someday": {"101": "unknown members travel"}
    })"));
    // Null counts as a block without extras; other values that are no object are refused with an
    // exception.
    EXPECT_EQ(ParagraphExtrasPackage::mapKeys(nullptr, {{1, 2}}), Json::object());
}

TEST(ExtrasBlock, AnExportedBookArrivesUnderTheNewIds) {
    packageBoundDb({{"finer:1", "글"},
             {"bookmark:2", ""},
             {"highlight:2", kHighlight},
             {"cells:1", R"(["칸 1","칸 2"])"},
             {"custom:1::colA", "override"}});
    // Must run before the next binding, since the export reads whichever database is bound at that
    // moment.
    const std::string exported = ParagraphExtrasPackage::exportForBook({1, 2}).dump();

    // Already holds a row under one of the new ids, to show that the import overwrites it.
    auto target = packageBoundDb({{"finer:101", "replaced"}});
    const int notesBefore = userNoteChanged().counter();
    QSignalSpy changed(&packageSvc(), &ParagraphExtrasService::changed);
    ParagraphExtrasPackage::importForPackage(
        ParagraphExtrasPackage::mapKeys(Json::parse(exported), {{1, 101}, {2, 102}}));

    // One signal for the whole import, not one for each of the five rows.
    EXPECT_EQ(changed.count(), 1);
    // The exported userNote member is empty, so listeners for notes are not called.
    EXPECT_EQ(userNoteChanged().counter(), notesBefore);
    EXPECT_EQ(row(*target, "finer:101").toString(), QStringLiteral("글"));
    EXPECT_EQ(row(*target, "bookmark:102").toString(), QString());
    // The comparison above would also hold for a missing row; this shows that the bookmark without
    // a label was really written.
    EXPECT_TRUE(row(*target, "bookmark:102").isValid());
    EXPECT_EQ(row(*target, "highlight:102").toString(), kHighlight);
    EXPECT_EQ(row(*target, "custom:101::colA").toString(), QStringLiteral("override"));
    EXPECT_EQ(ParagraphExtrasCaches::decodeCells(row(*target, "cells:101").toString()),
              (QStringList{QStringLiteral("칸 1"), QStringLiteral("칸 2")}));
    // The prefix would match finer:1 as well as finer:101, so a count of one means that the old id
    // is absent.
    EXPECT_EQ(rowCount(*target, "finer:1"), 1) << "no row keeps an old id";

    // The caches follow the rows.
    EXPECT_EQ(packageSvc().bookmarkLabel(102), std::optional<QString>(QString()));
    ASSERT_EQ(packageSvc().highlightsOf(102).size(), 1);
    EXPECT_EQ(packageSvc().highlightsOf(102)[0].q, QStringLiteral("빛"));
    EXPECT_EQ(packageSvc().kindCache(ParagraphExtrasCaches::Custom).value("101::colA"), QStringLiteral("override"));
    EXPECT_EQ(packageSvc().cellsCache().value("101").size(), 2);
}

TEST(ExtrasBlock, IndentNormalisation) {
    const QChar b(0x2800), s(0x3000);
    struct Case {
        QString in, out;
    };
    // At the start of a paragraph, one to four blanks b become two wide spaces s. Of five, four
    // are replaced and the fifth stays. A paragraph starts at the beginning of the text or after
    // an empty line, so a blank after a single line break, or inside a line, is kept.
    const QList<Case> cases{
        {QString(b) + "x", QString(2, s) + "x"},
        {QString(4, b) + "x", QString(2, s) + "x"},
        {QString(5, b) + "x", QString(2, s) + b + "x"},
        {"a\n\n" + QString(3, b) + "b\n\n" + b + "c",
         "a\n\n" + QString(2, s) + "b\n\n" + QString(2, s) + "c"},
        {"a\n" + QString(b) + "b", "a\n" + QString(b) + "b"},
        {"a" + QString(b) + "b", "a" + QString(b) + "b"},
        {QStringLiteral("a\u2011b"), QStringLiteral("a\u2011b")},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParagraphExtrasPackage::wv525NormalizeIndent(c.in), c.out) << c.in.toStdString();
}

TEST(ExtrasBlock, ImportNormalisesOnlyFinerAndUserNote) {
    auto db = packageBoundDb();
    const std::string indented = QStringLiteral("\u2800\u2800글").toStdString();
    Json block = Json::object();
    // The same indented text goes into four members, so a difference in the rows can come only
    // from how the member is treated.
    for (const char* m : {"finer", "userNote", "note2", "aiRefine"})
        block[m] = Json{{"5", indented}};
    // A value that is no string is stored as its text, "42".
    block["termMap"] = Json{{"5", 42}};
    ParagraphExtrasPackage::importForPackage(block);

    const QString normalised = QStringLiteral("\u3000\u3000글");
    EXPECT_EQ(row(*db, "finer:5").toString(), normalised);
    EXPECT_EQ(row(*db, "userNote:5").toString(), normalised);
    EXPECT_EQ(row(*db, "note2:5").toString(), QString::fromStdString(indented));
    EXPECT_EQ(row(*db, "aiRefine:5").toString(), QString::fromStdString(indented));
    EXPECT_EQ(row(*db, "termMap:5").toString(), QStringLiteral("42"));
    // The cache must hold the normalised text too, not the one that came in.
    EXPECT_EQ(packageSvc().userNoteOf(5), normalised);
}

TEST(ExtrasBlock, MembersThatAreNotObjectsAndCellsThatAreNotArraysAreSkipped) {
    auto db = packageBoundDb();
    ParagraphExtrasPackage::importForPackage(parse(R"({
        "finer": "text", "userNote": [1, 2], "bookmarks": null,
        "userCells": {"1": ["a", 2, true], "2": "not a list", "3": {"x": 1}},
        "note2": {"4": "kept"}
    })"));
    // The import may add humanEdit rows of its own, so they are counted on both sides and cancel
    // out.
    EXPECT_EQ(rowCount(*db, ""), 2 + rowCount(*db, "humanEdit:")) << "only note2:4 and cells:1";
    EXPECT_EQ(row(*db, "note2:4").toString(), QStringLiteral("kept"));
    // Inside an array, values that are no strings are kept as text: 2 becomes "2" and true becomes
    // "true".
    EXPECT_EQ(ParagraphExtrasCaches::decodeCells(row(*db, "cells:1").toString()),
              (QStringList{"a", "2", "true"}));
}

TEST(ExtrasBlock, ABlockThatIsNotAnObjectIsRefusedWithoutWriting) {
    auto db = packageBoundDb({{"finer:1", "stored"}});
    for (const Json& bad : {Json::array({1}), Json("extras"), Json(3)}) {
        QSignalSpy changed(&packageSvc(), &ParagraphExtrasService::changed);
        EXPECT_THROW(ParagraphExtrasPackage::importForPackage(bad), StateError) << bad.dump();
        EXPECT_THROW(ParagraphExtrasPackage::mapKeys(bad, {{1, 2}}), StateError) << bad.dump();
        EXPECT_EQ(changed.count(), 0);
    }
    // Null is accepted and changes nothing, unlike the values above.
    EXPECT_NO_THROW(ParagraphExtrasPackage::importForPackage(nullptr));
    EXPECT_EQ(rowCount(*db, "finer:"), 1);
    EXPECT_EQ(row(*db, "finer:1").toString(), QStringLiteral("stored"));
}

TEST(ExtrasBlock, AFailedWriteLeavesRowsCachesAndListenersAsTheyWere) {
    auto db = packageBoundDb({{"userNote:1", "old"}});
    // Makes SQLite refuse one certain row. With userNote ahead of note2, the new note may already
    // be written when the refusal comes, so finding "old" afterwards shows that the import is
    // undone as a whole.
    db->sql().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON para_extras WHEN NEW.k = 'note2:2' "
                                  "BEGIN SELECT RAISE(ABORT, 'write refused'); END"));
    QSignalSpy changed(&packageSvc(), &ParagraphExtrasService::changed);
    EXPECT_THROW(
        ParagraphExtrasPackage::importForPackage(parse(R"({"userNote": {"1": "new"}, "note2": {"2": "x"}})")),
        StateError);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(row(*db, "userNote:1").toString(), QStringLiteral("old"));
    // The cache is checked apart from the row, since it must not run ahead of a write that failed.
    EXPECT_EQ(packageSvc().userNoteOf(1), QStringLiteral("old"));
    EXPECT_FALSE(row(*db, "note2:2").isValid());
}

TEST(ExtrasBlock, MarksSourceFollowsTheOrigin) {
    // Paragraph 1 counts through a bookmark with an empty label, 2 through both kinds but with a
    // single row, and 5 through a highlight. An empty list (3) and blank text (4) are no marks,
    // and finer (6) is not a kind of mark.
    const Json mapped = parse(R"({
        "bookmarks": {"1": "", "2": "label"},
        "highlights": {"2": "[{\"q\":\"a\"}]", "3": "[]", "4": "  ", "5": "[{\"q\":\"b\"}]"},
        "finer": {"6": "not a mark"}
    })");
    struct Case {
        Json origin;
        QList<qint64> marked;
    };
    // "desktop", an empty origin and null write no rows; other origins do, even the number 7,
    // which is stored as "7".
    const QList<Case> cases{
        {"phone", {1, 2, 5}}, {"desktop", {}}, {"", {}}, {nullptr, {}}, {7, {1, 2, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin.dump());
        // A new database for each case, so rows of the case before do not enter the count.
        auto db = packageBoundDb();
        ParagraphExtrasPackage::applyMarkSource(mapped, c.origin);
        EXPECT_EQ(rowCount(*db, "marksrc:"), c.marked.size());
        for (qint64 id : c.marked)
            EXPECT_EQ(row(*db, QStringLiteral("marksrc:%1").arg(id)).toString(), JsonText::of(c.origin));
    }
}
