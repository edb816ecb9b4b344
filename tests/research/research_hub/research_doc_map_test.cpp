/*
 * Builds database files in a fresh folder, loads them through the hub as one merged JSON map of
 * cards, edits that map, saves it and reads the files again to see which rows changed. The load
 * fills the hub's origins, from a card's key to its file's uuid; a save sends edits and deletions
 * back to that file and new cards to the write target. The hub is shared by the tests, so those
 * that use it first point it at a folder of their own. Further tests compare the canonical JSON
 * text with Python's and follow rebase, init and detach.
 */
#include "research/research_hub/research_fixture.h"
#include "services/sync/adapters/item_sync.h"
#include "support/await_task.h"
#include "util/json_text.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>
#include <functional>
#include <vector>

using namespace zelvora;
namespace rt = zelvora::test::rdb;

namespace {

using Json = nlohmann::ordered_json;

// The counts below rest on the rows these scripts give: six events on show (e1, e2, e3, e5, e7,
// e8) and one story, s1.
const QStringList firstEdition = {QStringLiteral("schema.sql"), QStringLiteral("edition_1.sql")};

// Both values go between SQL quotes as they are, so they must hold no quote of their own. The
// closing semicolon lets callers append more statements.
QString uuidSql(const QString& uuid, const QString& kind = QStringLiteral("korea")) {
    return QStringLiteral("UPDATE db_info SET v = '%1' WHERE k = 'uuid'; UPDATE db_info SET v = '%2' WHERE k = 'kind';")
        .arg(uuid, kind);
}

// Two research files in the hub folder, both attached and on: A ("ua") first, then B ("ub"),
// which has an event of A's id and place and person entries of its own.
struct TwoFiles {
    QString docs, a, b;
    explicit TwoFiles(const QString& name, const QString& bKind = QStringLiteral("world")) {
        docs = rt::freshDocs(name);
        const QString dir = rt::hubFolderOf(docs);
        // One person tag is a quoted JSON string and the other is no JSON at all; the load has to
        // decode the first and pass the second on as plain text.
        a = rt::researchFileFrom(dir + QStringLiteral("/a.qrvr"), firstEdition,
                                 uuidSql(QStringLiteral("ua")) +
                                     QStringLiteral("INSERT INTO rs_place_map VALUES ('서울', '37.5,127.0', '');"
                                                    "INSERT INTO rs_person_tag VALUES ('솔바르', '\"스승, 저자\"', '');"
                                                    "INSERT INTO rs_person_tag VALUES ('단노르', 'plain [text', '');"));
        b = rt::researchFileFrom(dir + QStringLiteral("/b.qrvr"), firstEdition,
                                 uuidSql(QStringLiteral("ub"), bKind) +
                                     QStringLiteral("UPDATE rs_event SET json = '{\"id\":\"e1\",\"title\":\"B''s one\"}' WHERE id = 'e1';"
                                                    "INSERT INTO rs_event (id, track, title, json, origin, edited, deleted) VALUES"
                                                    " ('b1', 'other track', 'bee', '{\"id\":\"b1\",\"title\":\"bee\"}', 'received', 0, 0);"
                                                    "INSERT INTO rs_place_map VALUES ('서울', '0,0', ''), ('부산', '35.1,129.0', '');"));
        rt::startHubWith(docs, {a, b});
    }
};

using rt::cardIn;
using rt::loadNow;
using rt::rowOf;

// Converts the first value to an integer, so it also reads flags such as edited and deleted; a
// value that is no number comes back as 0.
qint64 countIn(const QString& path, const QString& sql, const QVariantList& args = {}) {
    auto db = rt::look(path);
    const qint64 n = db->scalar(sql, args).toLongLong();
    db->close();
    return n;
}

Json newCard(const std::string& id) {
    return Json{{"id", id}, {"title", "new " + id}, {"track", "t"}, {"year", 2001}};
}

} // namespace

// Follows one card through load, an idle save and two edits. Both files have an e1 row, so each
// save must be led by the card's origin and not by the id alone.
TEST(ResearchDocMap, TheFirstFileWinsAndItsEditsGoBackToItOnly) {
    const TwoFiles f(QStringLiteral("first-wins"));
    Json doc = loadNow();
    // A shows six events; B repeats their ids and adds b1, so 6 + 1 = 7.
    ASSERT_EQ(doc["events"].size(), 7u);
    EXPECT_EQ((*cardIn(doc, "events", "e1"))["title"], "one");
    EXPECT_EQ(doc["stories"].size(), 1u);
    // The first file wins name by name: 서울 keeps A's value over B's 0,0, while 부산, which A lacks,
    // comes from B.
    EXPECT_EQ(doc["placeMaps"], Json({{"서울", "37.5,127.0"}, {"부산", "35.1,129.0"}}));
    EXPECT_EQ(doc["personTags"], Json({{"솔바르", "스승, 저자"}, {"단노르", "plain [text"}}));
    EXPECT_EQ(doc["rdb"], true);
    // The ordered JSON type keeps members as they were inserted, so this checks the order of the
    // document's keys as well as their names.
    std::vector<std::string> keys;
    for (const auto& [k, v] : doc.items())
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"events", "stories", "placeMaps", "personTags", "rdb"}));
    // An origin key is a letter for the list, a colon and the card id; the value is the uuid of
    // the file the card was read from.
    EXPECT_EQ(rt::theHub().origins().value(QStringLiteral("e:e1")), QStringLiteral("ua"));
    EXPECT_EQ(rt::theHub().origins().value(QStringLiteral("e:b1")), QStringLiteral("ub"));

    // Nothing changed: nothing written.
    EXPECT_EQ(rt::theHub().saveDocMap(doc), 0);
    // Comparing whole files shows that B is not touched at all, although it has an e1 row too.
    const QByteArray bBefore = rt::fileBytes(f.b);
    (*cardIn(doc, "events", "e1"))["title"] = "edited once";
    EXPECT_EQ(rt::theHub().saveDocMap(doc), 1);
    const QVariantMap row = rowOf(f.a, QStringLiteral("rs_event"), QStringLiteral("e1"));
    EXPECT_EQ(row.value(QStringLiteral("title")).toString(), QStringLiteral("edited once"));
    EXPECT_EQ(row.value(QStringLiteral("edited")).toInt(), 1);
    EXPECT_EQ(row.value(QStringLiteral("author")).toString(), QStringLiteral("me"));
    EXPECT_EQ(rt::fileBytes(f.b), bBefore);

    // The shipped text is kept once, at the first edit.
    (*cardIn(doc, "events", "e1"))["title"] = "edited twice";
    EXPECT_EQ(rt::theHub().saveDocMap(doc), 1);
    EXPECT_EQ(countIn(f.a, QStringLiteral("SELECT count(*) FROM rs_orig")), 1);
    auto a = rt::look(f.a);
    // The kept text still has the title from before the first edit, not "edited once".
    EXPECT_EQ(a->scalar(QStringLiteral("SELECT json FROM rs_orig WHERE id = 'e1'")).toString(),
              QStringLiteral(R"({"id":"e1","title":"one"})"));
    EXPECT_EQ(a->scalar(QStringLiteral("SELECT kind FROM rs_orig WHERE id = 'e1'")).toString(), QStringLiteral("rs_event"));
    a->close();
    EXPECT_EQ(rt::integrityOf(f.a), QStringLiteral("ok"));
}

TEST(ResearchDocMap, OnlyCardsWhoseValuesChangedAreWritten) {
    struct Case {
        const char* label;
        Json card;
        int written;
    };
    // Cards are compared by value, with empty members counted as absent from the inside out: in
    // "c":{"d":null} the null goes, which leaves {} and that goes too. An entry of a list keeps
    // its place even when empty, so [[]] is a new value and the card is written.
    const std::vector<Case> cases = {
        {"keys in another order", Json::parse(R"({"n":1.5,"title":"one","id":"e1"})"), 0},
        {"number written otherwise", Json::parse(R"({"id":"e1","title":"one","n":1.50})"), 0},
        {"empty text, list and object", Json::parse(R"({"id":"e1","title":"one","n":1.5,"a":"","b":[],"c":{"d":null}})"), 0},
        {"another number", Json::parse(R"({"id":"e1","title":"one","n":2})"), 1},
        {"a new value", Json::parse(R"({"id":"e1","title":"one","n":1.5,"images":["x"]})"), 1},
        {"an empty list inside a list", Json::parse(R"({"id":"e1","title":"one","n":1.5,"l":[[]]})"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString docs = rt::freshDocs(QStringLiteral("changed"));
        const QString a = rt::researchFileFrom(rt::hubFolderOf(docs) + QStringLiteral("/a.qrvr"), firstEdition,
                                               QStringLiteral("UPDATE rs_event SET json = '{\"id\":\"e1\",\"title\":\"one\",\"n\":1.5}'"
                                                              " WHERE id = 'e1'"));
        rt::startHubWith(docs, {a});
        Json doc = loadNow();
        *cardIn(doc, "events", "e1") = c.card;
        EXPECT_EQ(rt::theHub().saveDocMap(doc), c.written);
        // A first edit sets the flag to 1, so the expected number of written rows is also the
        // expected flag.
        EXPECT_EQ(countIn(a, QStringLiteral("SELECT edited FROM rs_event WHERE id = 'e1'")), c.written);
    }
}

// A save of some cards with the ids of the board's cards: a card left out whose id is given
// stays, one whose id is not is deleted, and one in the map stays whatever the ids say.
TEST(ResearchDocMap, ASaveOfSomeCardsDeletesOnlyTheCardsNeitherGivenNorPresent) {
    TwoFiles f(QStringLiteral("docmap-some"));
    Json doc = loadNow();
    Json some = doc;
    // The files hold e1, e2, e3, e5, e7, e8 and b1. The map has e1 and e5 and the given ids cover
    // e2, e3, e7 and b1, which leaves e8 as the one to delete.
    some["events"] = Json::array({*cardIn(doc, "events", "e1"), *cardIn(doc, "events", "e5")});
    some["stories"] = Json::array();
    some["events"][0]["title"] = "edited in part";
    const PackedStrings events(QStringList{QStringLiteral("e2"), QStringLiteral("e3"), QStringLiteral("e7"), QStringLiteral("b1")});
    // The map's story list is empty, so s1 survives just because its id is given here.
    const PackedStrings stories(QStringList{QStringLiteral("s1")});
    EXPECT_EQ(rt::theHub().saveDocMap(some, events, stories), 2) << "one edit, one deletion";
    for (const char* id : {"e1", "e2", "e3", "e5", "e7"})
        EXPECT_EQ(rowOf(f.a, QStringLiteral("rs_event"), QString::fromLatin1(id)).value(QStringLiteral("deleted")).toInt(), 0) << id;
    EXPECT_EQ(rowOf(f.a, QStringLiteral("rs_event"), QStringLiteral("e8")).value(QStringLiteral("deleted")).toInt(), 1);
    EXPECT_EQ(rowOf(f.a, QStringLiteral("rs_story"), QStringLiteral("s1")).value(QStringLiteral("deleted")).toInt(), 0);
}

// Whether a row counts as shipped and untouched, its text kept in rs_orig before the first edit,
// over the forms its columns take in a file from outside.
TEST(ResearchDocMap, OnlyAnUntouchedShippedRowKeepsItsTextBeforeTheEdit) {
    struct Case {
        const char* label;
        const char* columns; // SET clause for e1
        int kept;
    };
    // The flag counts by its integer part: NULL, 0.5 and 'x' all come to 0, while 1 and 2 mean
    // edited. The origin must match exactly, case included, but may be stored as bytes.
    const std::vector<Case> cases = {
        {"received, edited 0", "origin = 'received', edited = 0", 1},
        {"received, edited none", "origin = 'received', edited = NULL", 1},
        {"received, edited a fraction below one", "origin = 'received', edited = 0.5", 1},
        {"received, edited a text that is no number", "origin = 'received', edited = 'x'", 1},
        {"received as bytes", "origin = CAST('received' AS BLOB), edited = 0", 1},
        {"received, edited 1", "origin = 'received', edited = 1", 0},
        {"received, edited 2", "origin = 'received', edited = 2", 0},
        {"the user's own row", "origin = 'mine', edited = 0", 0},
        {"no origin", "origin = NULL, edited = 0", 0},
        {"received with another case", "origin = 'Received', edited = 0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString docs = rt::freshDocs(QStringLiteral("shipped"));
        const QString a = rt::researchFileFrom(rt::hubFolderOf(docs) + QStringLiteral("/a.qrvr"), firstEdition,
                                               QStringLiteral("UPDATE rs_event SET %1 WHERE id = 'e1';").arg(QLatin1String(c.columns)));
        rt::startHubWith(docs, {a});
        Json doc = loadNow();
        (*cardIn(doc, "events", "e1"))["title"] = "edited";
        ASSERT_EQ(rt::theHub().saveDocMap(doc), 1);
        EXPECT_EQ(countIn(a, QStringLiteral("SELECT count(*) FROM rs_orig WHERE id = 'e1' AND kind = 'rs_event'")), c.kept);
        // A kept text must be the one from before the edit, with title "one", and not the text
        // just saved.
        if (c.kept) {
            EXPECT_EQ(countIn(a, QStringLiteral("SELECT count(*) FROM rs_orig WHERE json = '{\"id\":\"e1\",\"title\":\"one\"}'")), 1);
        }
        const QVariantMap row = rowOf(a, QStringLiteral("rs_event"), QStringLiteral("e1"));
        EXPECT_EQ(row.value(QStringLiteral("title")).toString(), QStringLiteral("edited"));
        // An edit leaves the flag at 1 whatever it held before, so a row that came with 2 or NULL
        // also ends at 1.
        EXPECT_EQ(row.value(QStringLiteral("edited")).toInt(), 1);
        EXPECT_EQ(countIn(a, QStringLiteral("SELECT count(*) FROM rs_event WHERE id = 'e1'")), 1) << "written over its row";
        EXPECT_EQ(countIn(a, QStringLiteral("SELECT count(*) FROM rs_orig WHERE id <> 'e1'")), 0);
    }
}

TEST(ResearchDocMap, ASavedCardIsStoredAsTheTextOfItsCompactJson) {
    // Characters past the Basic Multilingual Plane, noncharacters and a byte order mark inside a
    // value reach the file as the program writes the card, over a row and as a new one.
    const std::string odd = "한국 \xF0\x9F\x98\x80 \xEF\xBF\xBE\xEF\xBF\xBF";
    struct Case {
        const char* label;
        const char* list;
        const char* table;
        std::string id;
    };
    // New ids have to look system-made, r with a 13-digit time, an underscore and a number, or the
    // save would refuse them.
    const std::vector<Case> cases = {
        {"an edited event", "events", "rs_event", "e1"},
        {"an edited story", "stories", "rs_story", "s1"},
        {"a new event", "events", "rs_event", "r1700000000000_1"},
        {"a new story", "stories", "rs_story", "r1700000000000_2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString docs = rt::freshDocs(QStringLiteral("stored-text"));
        const QString a = rt::researchFileFrom(rt::hubFolderOf(docs) + QStringLiteral("/a.qrvr"), firstEdition);
        rt::startHubWith(docs, {a});
        Json doc = loadNow();
        Json* card = cardIn(doc, c.list, c.id);
        // The pointer leads into the list's own storage, so nothing may be added to the list until
        // the card has been filled in and copied.
        if (!card) card = &doc[c.list].emplace_back(Json{{"id", c.id}});
        (*card)["title"] = odd;
        (*card)["year"] = 2001;
        (*card)["track"] = "t2";
        (*card)["note"] = "\xEF\xBB\xBFmarked";
        // Long texts, quoted once for the change test and once for the row, with escapes and
        // bytes that are no UTF-8 (written with replacement characters).
        (*card)["text"] = std::string(80, 'x') + odd + "\n\"\\\x01\x7F" + "본문 " + odd;
        (*card)["raw"] = std::string(70, 'y') + "\xC3\x28 \xFF end";
        (*card)["tags"] = Json::array({std::string(90, 'z')});
        // Copied before the save, so that the expected bytes come from the card as it was handed
        // over.
        const Json saved = *card;
        ASSERT_EQ(rt::theHub().saveDocMap(doc), 1);
        auto db = rt::look(a);
        // The text is fetched as hex, so a byte order mark or noncharacter cannot be lost on its
        // way through a string type. The type is asked for as well, because a blob with the same
        // bytes would give the same hex.
        const std::optional<QVariantMap> row =
            db->queryOne(QStringLiteral("SELECT typeof(json) AS t, hex(json) AS h, hex(title) AS title, year FROM %1 WHERE id = ?").arg(c.table),
                         {QString::fromStdString(c.id)});
        db->close();
        ASSERT_TRUE(row);
        EXPECT_EQ(row->value(QStringLiteral("t")).toString(), QStringLiteral("text"));
        // The dump has no spaces and leaves characters outside ASCII unescaped. With the replace
        // handler the invalid bytes in "raw" become U+FFFD; the default handler would throw on
        // them. Upper case is needed because SQLite's hex() writes capitals and toHex() small
        // letters.
        EXPECT_EQ(row->value(QStringLiteral("h")).toString(),
                  QString::fromLatin1(QByteArray::fromStdString(saved.dump(-1, ' ', false, Json::error_handler_t::replace)).toHex().toUpper()));
        EXPECT_EQ(row->value(QStringLiteral("title")).toString(), QString::fromLatin1(QByteArray::fromStdString(odd).toHex().toUpper()));
        EXPECT_EQ(row->value(QStringLiteral("year")).toString(), QStringLiteral("2001"));
    }
}

TEST(ResearchDocMap, NewCardsGoToTheWriteTargetAndThoseRefusedAreKeptWithTheirReason) {
    using R = RefusedCard::Reason;
    struct Case {
        const char* label;
        int fresh;             // new system-made cards
        const char* otherId;   // one more new card with this id, when set
        bool allOff;           // every research file switched off (the cards' files stay open)
        // Counts rows and not cards asked for: e1 is edited in each case, so this is at least 1
        // even when each new card is refused.
        int written;           // card rows written, the edit of e1 included
        int refused;
        // Set when cards are refused; all refused cards of one case then carry the same reason.
        std::optional<R> reason;
    };
    // The limit is 200 new cards in a save and works as all or nothing. With 199 + 1 new cards all
    // are written, and the edit makes 201; with 200 + 1 none is, so just the edit counts and 201
    // are refused. An id with a 9-digit time is not taken for a system-made one, and with both
    // files off even a good id has nowhere to go.
    const std::vector<Case> cases = {
        {"200 new", 199, "r1700000000000_999", false, 201, 0, {}},
        {"201 new", 200, "r1700000000000_999", false, 1, 201, R::tooMany},
        {"an id not made here", 0, "mine-1", false, 1, 1, R::idNotSystemMade},
        {"a short time in the id", 0, "r170000000_1", false, 1, 1, R::idNotSystemMade},
        {"no write target", 0, "r1700000000000_1", true, 1, 1, R::noWriteTarget},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TwoFiles f(QStringLiteral("new-cards"), QStringLiteral("official"));
        Json doc = loadNow();
        // Switched off after the load, so e1 still has its origin and its file is still open: the
        // edit is written although new cards have no target.
        if (c.allOff) {
            rt::theHub().setOn(QStringLiteral("ua"), false);
            rt::theHub().setOn(QStringLiteral("ub"), false);
        }
        (*cardIn(doc, "events", "e1"))["title"] = "edited";
        // The numbers stop at 199, so they never meet the _999 of the extra card.
        for (int i = 0; i < c.fresh; ++i)
            doc["events"].push_back(newCard("r1700000000000_" + std::to_string(i)));
        if (c.otherId) doc["stories"].push_back(newCard(c.otherId));
        int written = -1;
        const QString log = rt::printedBy([&] { written = rt::theHub().saveDocMap(doc); });
        EXPECT_EQ(written, c.written);
        ASSERT_EQ(rt::theHub().refusedCards().size(), c.refused);
        if (c.reason) {
            for (const RefusedCard& r : rt::theHub().refusedCards())
                EXPECT_EQ(r.reason, *c.reason) << r.key.toStdString();
            EXPECT_TRUE(log.contains(QStringLiteral("[RDB] new card not written: key="))) << log.toStdString();
        }
        // An empty reason is unequal to tooMany, so the other cases check that this line is not
        // printed.
        EXPECT_EQ(log.contains(QStringLiteral("ORPHAN01 주인 없는 항목 201개 — 쓰기 DB 에 넣지 않음")), c.reason == R::tooMany)
            << log.toStdString();
        // New cards went to the official file, the first edit to the file it came from.
        const qint64 inB = countIn(f.b, QStringLiteral("SELECT count(*) FROM rs_event WHERE origin = 'mine'")) +
                           countIn(f.b, QStringLiteral("SELECT count(*) FROM rs_story WHERE origin = 'mine'"));
        // Taking off the edit of e1, which goes to A, leaves the new cards: 201 - 1 = 200, made up
        // of 199 events and one story.
        EXPECT_EQ(inB, c.written - 1);
        EXPECT_EQ(countIn(f.a, QStringLiteral("SELECT count(*) FROM rs_event WHERE origin = 'mine'")), 0);
        EXPECT_EQ(countIn(f.a, QStringLiteral("SELECT edited FROM rs_event WHERE id = 'e1'")), 1);
        // Just the 200-card case gets here, and it is the one that wrote the card numbered 0.
        if (c.written > 1) {
            const QVariantMap row = rowOf(f.b, QStringLiteral("rs_event"), QStringLiteral("r1700000000000_0"));
            EXPECT_EQ(row.value(QStringLiteral("year")).toString(), QStringLiteral("2001"));
            // A new row starts with the flag at 0; its origin 'mine' tells it from a received row.
            EXPECT_EQ(row.value(QStringLiteral("edited")).toInt(), 0);
            // The save itself records the new card's file, so a later edit or deletion finds it
            // without another load.
            EXPECT_EQ(rt::theHub().origins().value(QStringLiteral("e:r1700000000000_0")), QStringLiteral("ub"));
        }
    }
}

TEST(ResearchDocMap, TheWriteTargetIsTheChosenFileThenTheFirstOfficialThenTheFirstResearchFile) {
    struct Case {
        const char* label;
        QString bKind;
        // Each of these texts starts with a comma because it carries on the JSON object of the
        // hub's settings.
        QString more; // more hub.json
        QStringList off;
        QString target;
    };
    // A choice that is switched off or is no research file is passed over and the search goes on.
    // With A chosen but off and B of kind "world", there is no official file, so B wins as the
    // first research file still on. With B chosen but of kind "docs", A takes the cards.
    const std::vector<Case> cases = {
        {"first research file", QStringLiteral("world"), {}, {}, QStringLiteral("a")},
        {"first official", QStringLiteral("official"), {}, {}, QStringLiteral("b")},
        {"the chosen one", QStringLiteral("official"), QStringLiteral(R"(,"writeTo":"ua")"), {}, QStringLiteral("a")},
        {"the chosen one is off", QStringLiteral("world"), QStringLiteral(R"(,"writeTo":"ua","off":["ua"])"), {}, QStringLiteral("b")},
        {"the chosen one is no research file", QStringLiteral("docs"), QStringLiteral(R"(,"writeTo":"ub")"), {}, QStringLiteral("a")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString docs = rt::freshDocs(QStringLiteral("target"));
        const QString dir = rt::hubFolderOf(docs);
        const QString a = rt::researchFileFrom(dir + QStringLiteral("/a.qrvr"), firstEdition, uuidSql(QStringLiteral("ua")));
        const QString b = rt::researchFileFrom(dir + QStringLiteral("/b.qrvr"), firstEdition, uuidSql(QStringLiteral("ub"), c.bKind));
        rt::startHubWith(docs, {a, b}, c.more);
        Json doc = loadNow();
        doc["events"].push_back(newCard("r1700000000000_1"));
        // A place name that no file holds goes to the same target as a new card.
        doc["placeMaps"]["평양"] = "39.0,125.7";
        // The place entry is written too but not counted: the result covers card rows.
        EXPECT_EQ(rt::theHub().saveDocMap(doc), 1);
        const QString into = c.target == QLatin1String("a") ? a : b;
        const QString other = c.target == QLatin1String("a") ? b : a;
        EXPECT_EQ(countIn(into, QStringLiteral("SELECT count(*) FROM rs_event WHERE id = 'r1700000000000_1'")), 1);
        EXPECT_EQ(countIn(into, QStringLiteral("SELECT count(*) FROM rs_place_map WHERE name = '평양'")), 1);
        EXPECT_EQ(countIn(other, QStringLiteral("SELECT count(*) FROM rs_event WHERE id = 'r1700000000000_1'")), 0);
    }
}

TEST(ResearchDocMap, RemovedCardsAreMarkedDeletedAndAPartialSaveDeletesNothing) {
    const TwoFiles f(QStringLiteral("removed"));
    Json doc = loadNow();
    // Ids of all seven loaded events. Given to the save, they protect the cards that the partial
    // map leaves out.
    PackedStrings allEvents;
    for (const Json& c : doc["events"])
        allEvents.append(JsonText::field(c, "id"));
    const PackedStrings allStories(QStringList{QStringLiteral("s1")});

    // Only e1, changed, with the ids of every card: nothing else is touched.
    Json part = doc;
    part["events"] = Json::array({*cardIn(doc, "events", "e1")});
    part["events"][0]["title"] = "partial";
    part["stories"] = Json::array();
    EXPECT_EQ(rt::theHub().saveDocMap(part, allEvents, allStories), 1);
    EXPECT_EQ(countIn(f.a, QStringLiteral("SELECT count(*) FROM rs_event WHERE deleted = 1")), 0);
    EXPECT_EQ(countIn(f.a, QStringLiteral("SELECT count(*) FROM rs_story WHERE deleted = 1")), 0);

    // e2 and b1 leave the board; b1's file is switched off meanwhile but still open.
    rt::theHub().setOn(QStringLiteral("ub"), false);
    // This copy comes from the first load, where e1 still has its old title. It must get "partial"
    // again below, or the save would count e1 as a third change.
    Json less = doc;
    less["events"] = Json::array();
    for (const Json& c : doc["events"])
        if (c["id"] != "e2" && c["id"] != "b1") less["events"].push_back(c);
    (*cardIn(less, "events", "e1"))["title"] = "partial";
    // No id sets are passed, so a held card that is not in the map counts as removed. That makes
    // two deletions, e2 in A and b1 in B, whose file is off.
    EXPECT_EQ(rt::theHub().saveDocMap(less), 2);
    const QVariantMap e2 = rowOf(f.a, QStringLiteral("rs_event"), QStringLiteral("e2"));
    // The row stays in the table with its mark and the author of the removal.
    EXPECT_EQ(e2.value(QStringLiteral("deleted")).toInt(), 1);
    EXPECT_EQ(e2.value(QStringLiteral("author")).toString(), QStringLiteral("me"));
    EXPECT_EQ(rowOf(f.b, QStringLiteral("rs_event"), QStringLiteral("b1")).value(QStringLiteral("deleted")).toInt(), 1);
    EXPECT_FALSE(rt::theHub().origins().contains(QStringLiteral("e:e2")));
    // Gone from the origins, so the same map again deletes nothing more.
    EXPECT_EQ(rt::theHub().saveDocMap(less), 0);
}

// Edits one card in each file and adds a card and a place, while B cannot take its edit. What is
// written to A has to be undone along with it, and the unchanged map must then save in full once B
// is whole again.
TEST(ResearchDocMap, AFailedSaveForgetsNothingAndTheNextSaveWritesTheCardsAgain) {
    const TwoFiles f(QStringLiteral("failed"));
    Json doc = loadNow();
    // B loses the table a first edit of a shipped row needs.
    {
        auto b = rt::look(f.b);
        b->exec(QStringLiteral("DROP TABLE rs_orig"));
        b->close();
    }
    (*cardIn(doc, "events", "e1"))["title"] = "in A";
    (*cardIn(doc, "events", "b1"))["title"] = "in B";
    doc["placeMaps"]["평양"] = "39.0,125.7";
    doc["events"].push_back(newCard("r1700000000000_5"));
    // The result is no sign of success: it is at least 1 here although the save is rolled back.
    const QString log = rt::printedBy([&] { EXPECT_GE(rt::theHub().saveDocMap(doc), 1); });
    EXPECT_TRUE(log.contains(QStringLiteral("[RDB] save rolled back"))) << log.toStdString();
    // A could have taken its edit, but the fault in B undoes A's part as well.
    EXPECT_EQ(countIn(f.a, QStringLiteral("SELECT edited FROM rs_event WHERE id = 'e1'")), 0);
    EXPECT_EQ(countIn(f.a, QStringLiteral("SELECT count(*) FROM rs_place_map WHERE name = '평양'")), 0);
    EXPECT_EQ(countIn(f.a, QStringLiteral("SELECT count(*) FROM rs_event WHERE id = 'r1700000000000_5'")), 0);
    // If the origins kept this key, the hub would count the card as held by a file that has no row
    // for it.
    EXPECT_FALSE(rt::theHub().origins().contains(QStringLiteral("e:r1700000000000_5")));

    {
        auto b = rt::look(f.b);
        // The table comes back with one row for each pair of id and kind, so the first edit of b1
        // can keep its shipped text.
        b->exec(QStringLiteral("CREATE TABLE rs_orig (id TEXT, kind TEXT, json TEXT, saved_at TEXT, UNIQUE (id, kind))"));
        b->close();
    }
    // The same map is saved again: e1, b1 and the new card make 3, and the place entry is not
    // counted. Had the failed save been remembered as the last state, nothing would be left to
    // write.
    EXPECT_EQ(rt::theHub().saveDocMap(doc), 3);
    EXPECT_EQ(rowOf(f.a, QStringLiteral("rs_event"), QStringLiteral("e1")).value(QStringLiteral("title")).toString(),
              QStringLiteral("in A"));
    EXPECT_EQ(rowOf(f.b, QStringLiteral("rs_event"), QStringLiteral("b1")).value(QStringLiteral("title")).toString(),
              QStringLiteral("in B"));
    EXPECT_EQ(countIn(f.a, QStringLiteral("SELECT count(*) FROM rs_place_map WHERE name = '평양'")), 1);
    EXPECT_EQ(countIn(f.a, QStringLiteral("SELECT count(*) FROM rs_event WHERE id = 'r1700000000000_5'")), 1);
    EXPECT_EQ(rt::integrityOf(f.a), QStringLiteral("ok"));
    EXPECT_EQ(rt::integrityOf(f.b), QStringLiteral("ok"));

    // The new card is one of the file's now: taken off the board, it is deleted there.
    ASSERT_EQ(doc["events"].back()["id"], "r1700000000000_5");
    doc["events"].erase(doc["events"].size() - 1);
    EXPECT_EQ(rt::theHub().saveDocMap(doc), 1);
    EXPECT_EQ(countIn(f.a, QStringLiteral("SELECT deleted FROM rs_event WHERE id = 'r1700000000000_5'")), 1);
}

TEST(ResearchDocMap, DocJsonReadsTheTracksAskedForAndRemembersNothing) {
    const TwoFiles f(QStringLiteral("json"));
    loadNow();
    // Kept as a copy, to compare with the hub's origins after the reads below.
    const QHash<QString, QString> origins = rt::theHub().origins();
    struct Case {
        const char* label;
        QStringList tracks;
        std::size_t events;
    };
    // An empty list asks for all tracks: six events on "t" and b1 on "other track" make 7. Several
    // names are joined, and one that matches nothing adds nothing. The filter is for events; the
    // story, places and person tags come in each case.
    const std::vector<Case> cases = {
        {"all", {}, 7},
        {"one track", {QStringLiteral("t")}, 6},
        {"other track", {QStringLiteral("other track"), QStringLiteral("none")}, 1},
        {"no such track", {QStringLiteral("none")}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::optional<QString> text = rt::theHub().loadDocJson(c.tracks);
        ASSERT_TRUE(text);
        const Json doc = Json::parse(text->toStdString());
        EXPECT_EQ(doc["events"].size(), c.events);
        EXPECT_EQ(doc["stories"].size(), 1u);
        EXPECT_EQ(doc["placeMaps"].size(), 2u);
        EXPECT_EQ(doc["personTags"].size(), 2u);
        EXPECT_EQ(doc["rdb"], true);
    }
    // A save takes its deletions from the origins, so a read limited to some tracks must not
    // shrink or replace them.
    EXPECT_EQ(rt::theHub().origins(), origins);
    rt::theHub().setOn(QStringLiteral("ua"), false);
    rt::theHub().setOn(QStringLiteral("ub"), false);
    // With each file off there is no document at all, which is not the same as a document with
    // empty lists.
    EXPECT_FALSE(rt::theHub().loadDocJson());
    EXPECT_FALSE(test::awaitTask(rt::theHub().loadDocMapAsync()));
    EXPECT_EQ(rt::theHub().origins(), origins) << "with nothing on the maps stay as they are";
}

TEST(ResearchDocMap, AFileThatFailsToReadGivesWhatCameBeforeTheFault) {
    const QString docs = rt::freshDocs(QStringLiteral("faults"));
    const QString dir = rt::hubFolderOf(docs);
    // Invalid JSON in the third event: two events of this file, none of its stories.
    const QString broken = rt::researchFileFrom(
        dir + QStringLiteral("/broken.qrvr"), firstEdition,
        uuidSql(QStringLiteral("u-broken")) + QStringLiteral("UPDATE rs_event SET json = '{\"id\": \"e3\",' WHERE id = 'e3';"));
    // No place or person tables: its events and stories all the same.
    const QString bare = rt::researchFileFrom(
        dir + QStringLiteral("/bare.qrvr"), firstEdition,
        uuidSql(QStringLiteral("u-bare")) +
            QStringLiteral("DROP TABLE rs_place_map; DROP TABLE rs_person_tag;"
                           "UPDATE rs_event SET id = 'x' || id, json = replace(json, '\"e', '\"xe');"
                           "INSERT INTO rs_story (id, json, deleted) VALUES ('s9', '{\"id\":\"s9\"}', 0);"));
    // A file of another kind: none of its cards may show up in the merged map.
    const QString docsKind = rt::researchFileFrom(dir + QStringLiteral("/docs.qrvr"), firstEdition,
                                                  uuidSql(QStringLiteral("u-docs"), QStringLiteral("docs")));
    // The worker's connections are bounded and run no view: a 9 MB card ends its file's part,
    // and so does an rs_event that is a view.
    const QString huge = rt::researchFileFrom(
        dir + QStringLiteral("/huge.qrvr"), firstEdition,
        uuidSql(QStringLiteral("u-huge")) +
            QStringLiteral("UPDATE rs_event SET id = 'h' || id, json = replace(json, '\"e', '\"he');"
                           "UPDATE rs_event SET json = '{\"x\":\"' || printf('%.*c', 9000000, 'x') || '\"}' WHERE id = 'he2';"));
    // The v and v1 ids would show at once if anything were read from this file.
    const QString view = rt::researchFileFrom(
        dir + QStringLiteral("/view.qrvr"), firstEdition,
        uuidSql(QStringLiteral("u-view")) +
            QStringLiteral("ALTER TABLE rs_event RENAME TO t; CREATE VIEW rs_event AS SELECT 'v' || id AS id, json, deleted FROM t;"
                           "UPDATE rs_story SET id = 'v1';"));
    // The cards come out in the order of this list, which the expected ids below depend on.
    rt::startHubWith(docs, {broken, bare, docsKind, huge, view});
    const Json doc = loadNow();
    QStringList ids;
    for (const Json& c : doc["events"])
        ids << JsonText::field(c, "id");
    // Two events from broken, six from bare and one from huge, 9 in all; docs and view give none.
    EXPECT_EQ(ids, QStringList({"e1", "e2", "xe1", "xe2", "xe3", "xe5", "xe7", "xe8", "he1"}));
    // The broken file stopped before its stories, so these are s1 and s9 from bare. No v1 appears,
    // since that file's part ended at its events.
    ASSERT_EQ(doc["stories"].size(), 2u);
    EXPECT_EQ(doc["stories"][1]["id"], "s9");
    EXPECT_TRUE(doc["placeMaps"].empty());
    // Cards read before a fault get an origin like any others: 9 events + 2 stories = 11.
    EXPECT_EQ(rt::theHub().origins().size(), 11);
}

// Members are dropped after their own contents have been: {"f":{"g":[]}} loses g, then f, then e
// itself. Zero and false are values and stay. List entries are cleaned inside but not removed, so
// {"a":""} in a list becomes {}, and an empty value at the top is written as it is.
TEST(ResearchDocMap, CanonicalTextSortsKeysDropsEmptiesAndWritesNumbersInOneForm) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Reals keep a fraction or an exponent, which tells 1.0 from the integer 1. The exponent form
    // starts at 1e+16 and below 0.0001 and has at least two digits, so 1e15 is written out in full
    // and 0.00001 becomes 1e-05. Large integers keep all their digits.
    const std::vector<Case> cases = {
        {R"({"b":1,"a":2,"B":3})", R"({"B":3,"a":2,"b":1})"},
        {R"({"a":null,"b":"","c":[],"d":{},"e":{"f":{"g":[]}},"h":0,"i":false})", R"({"h":0,"i":false})"},
        {R"([null,"",[],{},{"a":""}])", R"([null,"",[],{},{}])"},
        {R"({"r":1.0,"s":1.50,"t":-0.0,"u":1e16,"v":1e15,"w":0.0001,"x":0.00001,"y":123456789012345678,"z":1e-7})",
         R"({"r":1.0,"s":1.5,"t":-0.0,"u":1e+16,"v":1000000000000000.0,"w":0.0001,"x":1e-05,"y":123456789012345678,"z":1e-07})"},
        {R"({"q":"say \"hi\"\n\u0001\\","p":"한국"})", R"({"p":"한국","q":"say \"hi\"\n\u0001\\"})"},
        // U+FF21 sorts after U+1F600 in UTF-16 code units, before it by code point.
        {"{\"\xEF\xBC\xA1\":1,\"\xF0\x9F\x98\x80\":2,\"z\":3}", "{\"z\":3,\"\xF0\x9F\x98\x80\":2,\"\xEF\xBC\xA1\":1}"},
        {R"("")", R"("")"},
        {R"({})", R"({})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ResearchDbHub::canonOf(Json::parse(c.in)).toStdString(), std::string(c.out));
    }
}

// Sends 400 random cards to a Python script with the same dropping rule and compares its sorted,
// compact output with canonOf byte for byte.
TEST(ResearchDocMap, CanonicalTextIsWhatPythonWritesWithSortedKeys) {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) GTEST_SKIP() << "python3 is not installed";
    // Nested values with keys across the Basic Multilingual Plane, empties, integers and reals.
    QRandomGenerator rng(20240611);
    // The generator has a fixed seed, so a failing card number names the same card on the next
    // run. The ranges leave out the surrogates, D800 to DFFF, because one of those alone has no
    // UTF-8 form.
    const auto key = [&rng] {
        static const char16_t ranges[][2] = {{u'a', u'z'}, {u'A', u'Z'}, {u'0', u'9'}, {0xAC00, 0xD7A3}, {0x0370, 0x03FF}, {0xE000, 0xFFFD}};
        QString k;
        // The upper bound is exclusive, so a key has 1 to 4 characters.
        const int n = int(rng.bounded(1, 5));
        for (int i = 0; i < n; ++i) {
            const auto& r = ranges[rng.bounded(6)];
            // The added 1 brings in the range's last character: from a to z the difference is 25,
            // and bounded(26) gives 0 to 25.
            k += QChar(char16_t(r[0] + rng.bounded(int(r[1] - r[0]) + 1)));
        }
        return k.toStdString();
    };
    // A std::function, because the lambda has to call itself by name for nested values.
    std::function<Json(int)> value = [&](int depth) -> Json {
        // Below depth 3 just cases 0 to 6 can be drawn, all of them plain values, so the nesting
        // is sure to end.
        switch (rng.bounded(depth > 3 ? 7 : 9)) {
        case 0: return nullptr;
        case 1: return rng.bounded(2) == 1;
        case 2: return qint64(rng.bounded(2000000)) - 1000000;
        // Powers from -20 to 19 bring up both the plain and the exponent form of reals, with
        // either sign.
        case 3: return (rng.generateDouble() - 0.5) * std::pow(10.0, double(rng.bounded(40)) - 20);
        case 4: return "";
        case 5: return key() + " \"\\\n\t";
        // Whole numbers held as reals, which must keep their ".0".
        case 6: return double(rng.bounded(100000));
        case 7: {
            Json list = Json::array();
            for (int i = int(rng.bounded(4)); i > 0; --i)
                list.push_back(value(depth + 1));
            return list;
        }
        default: {
            Json object = Json::object();
            // Up to five members; a key drawn twice overwrites the earlier value, so the object
            // never has duplicate names.
            for (int i = int(rng.bounded(6)); i > 0; --i)
                object[key()] = value(depth + 1);
            return object;
        }
        }
    };
    std::vector<Json> corpus;
    std::string input;
    for (int i = 0; i < 400; ++i) {
        Json card = Json::object();
        for (int m = int(rng.bounded(1, 8)); m > 0; --m)
            card[key()] = value(0);
        // One card to a line: dump() escapes the newlines inside strings, so a raw newline can
        // only end a card.
        input += card.dump() + "\n";
        corpus.push_back(std::move(card));
    }
    QProcess p;
    // The script reads and writes bytes with UTF-8 named outright, so the locale plays no part.
    // Its [:-1] drops the empty piece after the last newline. Comparing with "" or [] does not
    // catch 0 or False, so those values stay.
    p.start(python, {QStringLiteral("-c"), QStringLiteral(R"(
import json, sys
def canon(v):
    if isinstance(v, dict):
        out = {}
        for k, x in v.items():
            c = canon(x)
            if c is None or c == "" or c == [] or c == {}:
                continue
            out[k] = c
        return out
    if isinstance(v, list):
        return [canon(x) for x in v]
    return v
for line in sys.stdin.buffer.read().decode("utf-8").split("\n")[:-1]:
    sys.stdout.buffer.write((json.dumps(canon(json.loads(line)), sort_keys=True, separators=(",", ":"), ensure_ascii=False) + "\n").encode("utf-8"))
)")});
    ASSERT_TRUE(p.waitForStarted(30000));
    p.write(input.data(), qint64(input.size()));
    // The script reads to the end of its input before it prints, so without this it would wait
    // until the timeout.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QList<QByteArray> lines = p.readAllStandardOutput().split('\n');
    // The output ends in a newline, so the split gives one empty piece more than there are cards.
    ASSERT_GE(lines.size(), qsizetype(corpus.size()));
    // Each card is parsed back from its dumped text first, so both sides start from the same
    // digits.
    for (std::size_t i = 0; i < corpus.size(); ++i)
        ASSERT_EQ(ResearchDbHub::canonOf(Json::parse(corpus[i].dump())).toUtf8().toStdString(),
                  lines[qsizetype(i)].toStdString())
            << "card " << i << ": " << corpus[i].dump();
}

// After a load the board may write cards with fields the files lack. Rebasing makes that form the
// one later saves compare with, so the added fields alone do not count as edits.
TEST(ResearchDocMap, ARebaseTakesTheBoardsFormOfTheCardsThatCameFromAFile) {
    const TwoFiles f(QStringLiteral("rebase"));
    Json doc = loadNow();
    // The board's model adds a field of its own to every card it writes.
    std::vector<std::pair<QString, Json>> items;
    Json board = doc;
    for (Json& c : board["events"]) {
        c["color"] = "blue";
        items.emplace_back(QStringLiteral("e"), c);
    }
    for (Json& c : board["stories"]) {
        c["color"] = "blue";
        items.emplace_back(QStringLiteral("s"), c);
    }
    // This card came from no file, so the rebase must not make it pass for one already saved.
    Json fresh = newCard("r1700000000000_7");
    fresh["color"] = "blue";
    items.emplace_back(QStringLiteral("e"), fresh);
    board["events"].push_back(fresh);
    // Without the rebase the added color would make all 7 events and the story differ from what
    // was loaded, giving 8 more writes. It is awaited because the save below compares with its
    // result.
    test::awaitTask(rt::theHub().rebaseAsync(items));
    // Only the card without a file is written.
    EXPECT_EQ(rt::theHub().saveDocMap(board), 1);
    EXPECT_EQ(countIn(f.a, QStringLiteral("SELECT count(*) FROM rs_event WHERE edited = 1")), 0);
    EXPECT_EQ(countIn(f.a, QStringLiteral("SELECT count(*) FROM rs_event WHERE id = 'r1700000000000_7'")), 1);
}

TEST(ResearchHub, EveryInitRenewsTheRdbApplier) {
    const QString docs = rt::freshDocs(QStringLiteral("applier"));
    rt::theHub().init(docs);
    EXPECT_TRUE(ItemSync::isPending());
    // The first request has to run out before the second init, or the last check could be met by
    // what was still pending from the first.
    ASSERT_TRUE(QTest::qWaitFor([] { return !ItemSync::isPending() && !ItemSync::isRunning(); }, 30000));
    // The same folder: nothing is reopened, the registration is renewed all the same.
    const qint64 generation = rt::theHub().generation();
    rt::theHub().init(docs);
    EXPECT_EQ(rt::theHub().generation(), generation);
    EXPECT_TRUE(ItemSync::isPending());
}

TEST(ResearchHub, AnotherFolderAndADetachForgetTheCardsOrigins) {
    const TwoFiles f(QStringLiteral("forget"));
    // Starting the hub is not enough here: it is the load that fills the origins.
    loadNow();
    ASSERT_TRUE(rt::theHub().origins().contains(QStringLiteral("e:b1")));
    // Detaching B drops just the origins that point to it; e1 belongs to A and stays.
    rt::theHub().detach(QStringLiteral("ub"));
    EXPECT_FALSE(rt::theHub().origins().contains(QStringLiteral("e:b1")));
    EXPECT_TRUE(rt::theHub().origins().contains(QStringLiteral("e:e1")));
    rt::theHub().init(rt::freshDocs(QStringLiteral("forget-other")));
    EXPECT_TRUE(rt::theHub().origins().isEmpty());
}
