/*
 * Tests how chronology events are read, merged and tied to paragraphs. Events come from the
 * built-in document, from attached research files and from the user's stored entries; lite()
 * yields the merged list, and chronologyEventsForBook() turns the events' source references into
 * an index by paragraph id. Both results are cached, so several cases compare list pointers or
 * stored rows to tell a hit from a rebuild. The research hub is shared by the whole program and
 * reads its settings when it starts, so files must be attached before the first lite() of a case.
 * The last case runs on the shipped document itself.
 */
#include "chrono_fixture.h"

#include "platform/standard_folders.h"
#include "services/records/chronology_docs.h"
#include "services/research/hub/research_db_hub.h"
#include "util/json_text.h"
#include "support/sqlite_file.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QHash>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// A year is read from its leading number, so "1850s" gives 1850 and "1844-05-23" gives 1844 with
// no month or day taken from the rest. Month and day must be a number as a whole once trimmed: " 7
// " gives 7, while "5월" and "x" give 0.
TEST(ChronoLite, DatePartsParseAsTheStoredFormsDemand) {
    struct Case {
        Json year, mon, day;
        qint64 y, m, d;
        const char* date;
    };
    // date() joins the known parts with dots and skips the others: year 1850, month 0, day 7 gives
    // "1850.7", not "1850.0.7". A year that does not start with a number, or is too large for 64
    // bits, counts as undated, so "c. 1850" with month 3 and day 4 shows as "3.4".
    const Case cases[] = {
        {"1844", "05", "23", 1844, 5, 23, "1844.5.23"},
        {1844, 5, nullptr, 1844, 5, 0, "1844.5"},
        {"1844-05-23", nullptr, nullptr, 1844, 0, 0, "1844"},
        {"1850s", "5월", " 7 ", 1850, 0, 7, "1850.7"},
        {"c. 1850", "3", "4", ChronoLite::undatedYear, 3, 4, "3.4"},
        {nullptr, nullptr, nullptr, ChronoLite::undatedYear, 0, 0, ""},
        {"-500", "0", "x", -500, 0, 0, "-500"},
        {"99999999999999999999", "1", "1", ChronoLite::undatedYear, 1, 1, "1.1"},
    };
    for (const Case& c : cases) {
        Json map = Json::object();
        map["id"] = "e";
        // A null in the table means that the member is absent from the event, not that it holds a
        // JSON null.
        if (!c.year.is_null()) map["year"] = c.year;
        if (!c.mon.is_null()) map["mon"] = c.mon;
        if (!c.day.is_null()) map["day"] = c.day;
        const ChronoLite e(map);
        EXPECT_EQ(e.year(), c.y) << map.dump();
        EXPECT_EQ(e.month(), c.m) << map.dump();
        EXPECT_EQ(e.day(), c.d) << map.dump();
        EXPECT_EQ(e.date(), QString::fromUtf8(c.date)) << map.dump();
    }
}

// One event object is asked for its title before and after the language switch, so the title has
// to be chosen at the call and not when the event is built.
TEST_F(ChronoFixture, TitleFollowsTheUiLanguage) {
    const ChronoLite both(Json{{"title", "선언"}, {"titleEn", "Declaration"}, {"people", {"오케브", 7}}});
    // An empty titleEn counts as missing and falls back to the Korean title. A "people" member
    // that is no list gives no names, while a number inside a list becomes text, here 7 as "7".
    const ChronoLite koOnly(Json{{"title", "선언"}, {"titleEn", ""}, {"people", "not a list"}});
    EXPECT_EQ(both.title(), QStringLiteral("선언"));
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    EXPECT_EQ(both.title(), QStringLiteral("Declaration"));
    EXPECT_EQ(koOnly.title(), QStringLiteral("선언"));
    EXPECT_EQ(both.people(), (QStringList{QStringLiteral("오케브"), QStringLiteral("7")}));
    EXPECT_TRUE(koOnly.people().isEmpty());
}

TEST_F(ChronoFixture, BuiltInEventsOfTheEightTracksInDocumentOrder) {
    builtIn(R"({"events": [
        {"id": "a", "track": "오케브 생애", "title": "A", "note": "kept only in the document"},
        {"track": "솔바르 생애", "title": "no id"},
        "not an event",
        {"id": "k", "track": "한국 타비르 역사", "title": "Korea"},
        {"id": "u", "track": "Somewhere else", "title": "Unknown track"},
        {"id": "a", "track": "메로넬 생애", "title": "A again"},
        {"track": "신앙의 영웅", "title": "no id either"}
    ]})");
    const ChronoLiteList events = lite();
    // Both events without an id get a made-up one and stay. The number in it is not the position
    // in the document, since x2 stands at index 6 there. The text entry, the Korean track and the
    // unknown track drop out.
    ASSERT_EQ(idsOf(*events), (QStringList{"a", "x1", "x2"}));
    EXPECT_EQ(events->at(0).titleKo(), QStringLiteral("A again")) << "a later event of one id replaces it in place";
    EXPECT_EQ(events->at(0).track(), QStringLiteral("메로넬 생애"));
    for (const ChronoLite& e : *events)
        EXPECT_TRUE(e.rs().isEmpty()) << "built-in events carry no research mark";
}

TEST_F(ChronoFixture, SameListUntilTheUserEntriesChange) {
    builtIn(R"({"events": [{"id": "a", "track": "오케브 생애", "title": "A"}]})");
    // The first call starts the research hub, which the list's key covers: the next call builds anew.
    const ChronoLiteList warm = lite();
    // Holding this list keeps it alive, so its address cannot be reused and a different pointer
    // further down really means a newly built list.
    const ChronoLiteList first = lite();
    EXPECT_EQ(idsOf(*first), idsOf(*warm));
    // The cache keeps the list through every hit, not only the first.
    for (int hit = 0; hit < 2; ++hit)
        EXPECT_EQ(lite().get(), first.get()) << "hit " << hit;

    // Storing a user entry has to end the cached list's life without any explicit reset; the new
    // list is then cached in its turn.
    userEntries(QStringLiteral(R"([{"id": "cu_1", "track": "my group", "title": "Mine", "_ts": 5}])"));
    const ChronoLiteList second = lite();
    EXPECT_NE(second.get(), first.get());
    EXPECT_EQ(idsOf(*second), (QStringList{"a", "cu_1"}));
    EXPECT_EQ(lite().get(), second.get());
}

// The list is known by a hash of the stored entries: an edit that keeps their length is a change.
TEST_F(ChronoFixture, AnEditOfTheSameLengthGivesANewList) {
    builtIn(R"({"events": []})");
    userEntries(QStringLiteral(R"([{"id": "cu_1", "track": "g", "title": "Mine", "_ts": 5}])"));
    // The result is dropped on purpose: the first call starts the research hub and so changes the
    // cache key. Without it the two lists below would differ even if the edit went unnoticed.
    lite();
    const ChronoLiteList before = lite();
    // "Mine" and "Tome" have the same length and _ts stays 5, so neither the size nor the time
    // stamp of the entry gives the change away.
    userEntries(QStringLiteral(R"([{"id": "cu_1", "track": "g", "title": "Tome", "_ts": 5}])"));
    const ChronoLiteList after = lite();
    EXPECT_NE(after.get(), before.get());
    ASSERT_EQ(after->size(), 1);
    EXPECT_EQ(after->first().titleKo(), QStringLiteral("Tome"));
}

TEST_F(ChronoFixture, UserEntriesReplaceAddAndIgnoreHiddenOnes) {
    builtIn(R"({"events": [
        {"id": "a", "track": "오케브 생애", "title": "A", "note": "document note"},
        {"id": "b", "track": "솔바르 생애", "title": "B"}
    ]})");
    // The entries cover one rule each: "a" replaces a document event, "cu_1" is hidden, "b"
    // carries deletion marks with and without the hidden flag, 7 is no object and is skipped, and
    // "cu_2" is new and goes to the end.
    userEntries(QStringLiteral(R"([
        {"id": "a", "track": "오케브 생애", "title": "My A", "_ts": 1},
        {"id": "cu_1", "title": "Hidden", "hidden": true},
        {"id": "b", "del": true, "hidden": true},
        {"id": "b", "del": true},
        7,
        {"id": "cu_2", "track": "신앙의 영웅", "title": "New", "year": "2001"}
    ])"));
    const ChronoLiteList events = lite();
    ASSERT_EQ(idsOf(*events), (QStringList{"a", "b", "cu_2"}))
        << "a deletion mark of an event's own id changes nothing; hidden entries are ignored";
    const Json& a = events->at(0).map();
    EXPECT_EQ(JsonText::of(a["title"]), QStringLiteral("My A"));
    EXPECT_FALSE(a.contains("note")) << "the user's version replaces the document event whole";
    // The _user mark is set on replaced events as well as on added ones, so it tells where the
    // shown version came from, not whether the id is new.
    EXPECT_EQ(a["_user"], true);
    EXPECT_EQ(events->at(2).map()["_user"], true);
    EXPECT_EQ(events->at(2).year(), 2001);

    // Text that does not parse counts as no user entries, so the added event vanishes and the
    // document's own events remain.
    userEntries(QStringLiteral("{ broken"));
    EXPECT_EQ(idsOf(*lite()), (QStringList{"a", "b"})) << "an unreadable user list leaves the entries out";
}

// Two books and six events whose references take different ways to a paragraph: by paragraph uid,
// by book uid and number, by full code, and by a code without its "_ko" ending. Both books have a
// paragraph numbered 1, so a reference resolved in the wrong book shows up in the expected maps.
class BookEvents : public ChronoFixture {
  protected:
    void SetUp() override {
        ChronoFixture::SetUp();
        hp = addBook(QStringLiteral("HP_ko")).id;
        n1 = addParagraph(hp, 0, QStringLiteral("First"), QStringLiteral("첫째"), std::nullopt, QStringLiteral("1"));
        n2 = addParagraph(hp, 1, QStringLiteral("Second"), QStringLiteral("둘째"), std::nullopt, QStringLiteral("2"));
        n3 = addParagraph(hp, 2, QStringLiteral("Third"), QStringLiteral("셋째"), std::nullopt, QStringLiteral("3"));
        other = addBook(QStringLiteral("ZZ")).id;
        otherPara = addParagraph(other, 0, QStringLiteral("Other"), QStringLiteral("다른"), std::nullopt,
                                 QStringLiteral("1"));
        // The uids are set before any index is asked for, because e1 and e3 can be resolved
        // through them alone in the first book.
        setUid(QStringLiteral("para"), n2, QStringLiteral("pu-2"));
        setUid(QStringLiteral("book"), hp, QStringLiteral("bu-1"));
        // In e1 the paragraph uid and the code disagree: the uid names n2, the code names the
        // other book, and the uid wins. In e5 the numbers "1" and " 1 " are the same paragraph and
        // must list the event once. In e6 nothing fits, since number 99 does not exist and the
        // second reference names no book, so it appears nowhere.
        builtIn(R"({"events": [
            {"id": "e1", "track": "오케브 생애", "title": "by paragraph uid",
             "srcRefs": [{"paraUid": "pu-2", "code": "ZZ", "num": "1"}]},
            {"id": "e2", "track": "오케브 생애", "title": "by a code cut before _",
             "srcRefs": [{"code": "HP", "num": "1"}]},
            {"id": "e3", "track": "솔바르 생애", "title": "by book uid",
             "srcRefs": [{"bookUid": "bu-1", "num": "3"}]},
            {"id": "e4", "track": "솔바르 생애", "title": "another book",
             "srcRefs": [{"code": "ZZ", "num": "1"}]},
            {"id": "e5", "track": "메로넬 생애", "title": "twice and once more",
             "srcRefs": [{"code": "HP_ko", "num": "1"}, {"code": "HP_ko", "num": " 1 "}, "not a ref",
                         {"code": "HP_ko", "num": "3"}]},
            {"id": "e6", "track": "메로넬 생애", "title": "book only",
             "srcRefs": [{"code": "HP_ko", "num": "99"}, {"num": "2"}]}
        ]})");
    }

    // Reduces the events to their ids, so whole maps can be compared and a failure prints
    // something readable. The order inside each list is kept.
    static QHash<qint64, QStringList> idsByPara(const QHash<qint64, QList<ChronoLite>>& map) {
        QHash<qint64, QStringList> out;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            out.insert(it.key(), idsOf(it.value()));
        return out;
    }

    QHash<qint64, QStringList> eventsOf(qint64 book) { return idsByPara(awaitTask(chronologyEventsForBook(book))); }

    qint64 storedRows(qint64 book) {
        // Counts the stored index rows of one book, which is how the cases tell a stored index
        // from one that lives in memory alone.
        return db->sql().scalar(QStringLiteral("SELECT COUNT(*) FROM src_rev_snap WHERE book_id = ?"), {book}).toLongLong();
    }

    qint64 hp = 0, n1 = 0, n2 = 0, n3 = 0, other = 0, otherPara = 0;
};

TEST_F(BookEvents, ReferencesFindTheirParagraphs) {
    // Within a paragraph the events keep document order: e2 comes before e5 under n1, and e3
    // before e5 under n3.
    const QHash<qint64, QStringList> expected{{n1, {"e2", "e5"}}, {n2, {"e1"}}, {n3, {"e3", "e5"}}};
    EXPECT_EQ(eventsOf(hp), expected);
    EXPECT_EQ(eventsOf(other), (QHash<qint64, QStringList>{{otherPara, {"e4"}}}))
        << "the other book finds its own event and no paragraph uid of this one";
}

// No book has this id. The empty answer must not be written down, in contrast to an existing book
// that nothing cites, whose empty index is stored.
TEST_F(BookEvents, MissingBookGivesNothingAndStoresNothing) {
    EXPECT_TRUE(eventsOf(424242).isEmpty());
    EXPECT_EQ(storedRows(424242), 0);
}

TEST_F(BookEvents, StoredIndexServesUntilTheLibraryChanges) {
    const qint64 plain = addBook(QStringLiteral("plain")).id;
    addParagraph(plain, 0, QStringLiteral("Nothing cites me"), QStringLiteral("아무도"));
    EXPECT_TRUE(eventsOf(plain).isEmpty());
    EXPECT_EQ(storedRows(plain), 1) << "an empty index is stored as well";

    const QHash<qint64, QStringList> before = eventsOf(hp);
    ASSERT_EQ(storedRows(hp), 1);
    // Without its uid e1 no longer points here, but the stored index still stands for this stamp.
    db->sql().exec(QStringLiteral("DELETE FROM kqz_ids WHERE uid = 'pu-2'"));
    // Dropping the cache in memory forces the next call to go to the stored index. Without this
    // line an unchanged answer would prove nothing about the stored row.
    resetSrcLinkCache();
    EXPECT_EQ(eventsOf(hp), before);

    // Adding a book touches neither this book nor its events, yet it changes the stamp that the
    // stored index is checked against.
    addBook(QStringLiteral("new one"));
    resetSrcLinkCache();
    const QHash<qint64, QStringList> after = eventsOf(hp);
    // After the rebuild e1 has lost its uid and can no longer reach n2, while the events found by
    // code are as before.
    EXPECT_FALSE(after.contains(n2)) << "a new book changes the stamp and the index is built again";
    EXPECT_EQ(after.value(n1), (QStringList{"e2", "e5"}));
}

// The first workspace is asked beforehand so that its answer is already cached when the second
// one, with the same book code, is asked.
TEST_F(BookEvents, CachedAnswersDoNotCrossIntoAnotherWorkspace) {
    EXPECT_EQ(eventsOf(hp).value(n1), (QStringList{"e2", "e5"}));
    // A second workspace holds the same code with other rows; nothing of the first may leak in.
    auto second = openFreshSessionDatabase();
    KqzBridge::install(*second);
    const qint64 book = second->sql().insert(
        QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES ('HP_ko', 'x', 'x', 0)"));
    // The uncited number 7 goes in before number 1, so the cited paragraph gets a later row id
    // than its neighbour. An answer carried over with the row ids of the first workspace would
    // then miss it.
    second->sql().insert(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_en, body_ko, order_index) "
                                        "VALUES (?, '7', 'a', 'b', 0)"),
                         {book});
    const qint64 one = second->sql().insert(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_en, body_ko, "
                                                           "order_index) VALUES (?, '1', 'c', 'd', 1)"),
                                            {book});
    const QHash<qint64, QStringList> there = idsByPara(awaitTask(chronologyEventsForBook(book)));
    EXPECT_EQ(there.value(one), (QStringList{"e2", "e5"}));
    EXPECT_FALSE(there.contains(n1));
    // The session is pointed back at the fixture's own database before the tear-down, since the
    // second one goes away with this scope.
    setSessionDatabase(db);
}

// "multi" and "mSel" are set beforehand and are missing from the expected map: a focus replaces
// the remembered view whole and does not merge into it.
TEST_F(ChronoFixture, FocusReplacesTheRememberedView) {
    chronoMemo().insert(QStringLiteral("multi"), true);
    chronoMemo().insert(QStringLiteral("mSel"), QStringList{QStringLiteral("오케브 생애")});
    chronoMemo().insert(QStringLiteral("era"), 3);
    chronologyFocus(QStringLiteral("okeb_declare"), QStringLiteral("The Declaration"));
    const QVariantMap expected{{QStringLiteral("group"), QStringLiteral("전체")},
                               {QStringLiteral("q"), QStringLiteral("The Declaration")},
                               {QStringLiteral("sel"), QStringLiteral("okeb_declare")},
                               {QStringLiteral("scroll"), 0.0},
                               {QStringLiteral("era"), -1}};
    EXPECT_EQ(chronoMemo(), expected);
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

// Runs the merge with research files attached. The hub is one object for the whole program, so it
// is reset and its folder removed both before and after a case.
class ResearchEvents : public ChronoFixture {
  protected:
    // The hub reads its settings as it starts: each case starts it on the files it attaches, and
    // leaves none attached for the cases after it.
    void SetUp() override {
        ChronoFixture::SetUp();
        forgetResearch();
    }
    void TearDown() override {
        // Done before the base class tears down, while the documents folder of this case is still
        // the current one.
        forgetResearch();
        ChronoFixture::TearDown();
    }
    static void forgetResearch() {
        // The reset alone would not do: the next start reads hub.json again, so the folder with
        // the settings and the files has to go too.
        ResearchDbHub::instance().resetForTests();
        QDir(StandardFolders::documents() + QStringLiteral("/research_db")).removeRecursively();
    }

    // A research file in the hub folder of the documents folder, attached through the hub's settings.
    void research(const QString& name, const QString& kind, const QList<std::tuple<QString, QString, QString, int>>& rows) {
        const QString dir = StandardFolders::documents() + QStringLiteral("/research_db");
        const QString path = researchFileIn(dir, name, kind, rows);
        // The paths add up over several calls, and the settings are rewritten in full each time,
        // so a second file is attached next to the first instead of in its place.
        attached << path;
        QFile hub(dir + QStringLiteral("/hub.json"));
        ASSERT_TRUE(hub.open(QIODevice::WriteOnly | QIODevice::Truncate));
        nlohmann::ordered_json j = nlohmann::ordered_json::object();
        j["attached"] = nlohmann::ordered_json::array();
        for (const QString& p : attached)
            j["attached"].push_back(p.toStdString());
        hub.write(QByteArray::fromStdString(j.dump()));
    }

    QStringList attached;
};

TEST_F(ResearchEvents, ResearchReplacesAbsorbsAndTakesTheUsersEdits) {
    builtIn(R"({"events": [
        {"id": "a", "track": "오케브 생애", "title": "A"},
        {"id": "b", "track": "솔바르 생애", "title": "B"},
        {"id": "c", "track": "메로넬 생애", "title": "C"},
        {"id": "k", "track": "한국 타비르 역사", "title": "Korea"}
    ]})");
    // The research event "a" replaces the document's event of that id, and r1 absorbs b and c
    // through mergedIds. Left out are r2 with its unknown track, rk with the Korean track, and
    // "gone", whose last column is 1.
    research(QStringLiteral("world.qrvr"), QStringLiteral("custom"),
             {{"a", "오케브 생애", R"({"id": "a", "track": "오케브 생애", "title": "A from research"})", 0},
              {"r1", "세계 타비르 역사", R"({"id": "r1", "track": "세계 타비르 역사", "title": "R1", "mergedIds": ["b", "c"]})", 0},
              {"r2", "elsewhere", R"({"id": "r2", "track": "elsewhere", "title": "R2"})", 0},
              {"rk", "한국 타비르 역사", R"({"id": "rk", "track": "한국 타비르 역사", "title": "RK"})", 0},
              {"gone", "오케브 생애", R"({"id": "gone", "track": "오케브 생애", "title": "Deleted"})", 1}});
    userEntries(QStringLiteral(R"([{"id": "b", "track": "솔바르 생애", "title": "My B", "_ts": 3}])"));

    const ChronoLiteList events = lite();
    ASSERT_EQ(idsOf(*events), (QStringList{"a", "r1"}));
    EXPECT_EQ(events->at(0).titleKo(), QStringLiteral("A from research"));
    EXPECT_EQ(events->at(0).rs(), QStringLiteral("plus"));
    // The edit stored under an absorbed id lands on the research event that absorbed it.
    EXPECT_EQ(events->at(1).titleKo(), QStringLiteral("My B"));
    EXPECT_EQ(events->at(1).map()["_user"], true);
    // The alias map answers for an absorbed id even when the user stored nothing under it, so "c"
    // still leads to r1.
    EXPECT_EQ(ChronologyDocs::alias().value(QStringLiteral("c")), QStringLiteral("r1"));
}

TEST_F(ResearchEvents, KoreanHistoryOnlyWithAKoreaFile) {
    builtIn(R"({"events": [{"id": "k", "track": "한국 타비르 역사", "title": "Korea"},
                           {"id": "w", "track": "세계 타비르 역사", "title": "World"}]})");
    // The case before also attaches a "custom" file with an rk row of the Korean track and gets no
    // Korean event. The file name is what differs, and it lets in both the document's own "k" and
    // the research row.
    research(QStringLiteral("Korea_history.qrvr"), QStringLiteral("custom"),
             {{"rk", "한국 타비르 역사", R"({"id": "rk", "track": "한국 타비르 역사", "title": "RK"})", 0}});
    lite();
    const ChronoLiteList events = lite();
    ASSERT_EQ(idsOf(*events), (QStringList{"k", "w", "rk"}));
    // An id the document does not have is marked "new", while one that replaces a document event
    // is marked "plus".
    EXPECT_EQ(events->at(2).rs(), QStringLiteral("new"));
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

// Reads the shipped document on its own and compares it with the merged list. A wrong track, an
// empty id or a label missing from the sources is reported with the event it belongs to.
TEST(ShippedChronology, EveryBuiltInEventIsTakenExceptTheKoreanHistory) {
    const std::optional<QString> text = ChronologyDocs::builtInText();
    ASSERT_TRUE(text);
    const nlohmann::ordered_json doc = JsonText::parse(*text);
    ASSERT_TRUE(doc.is_object());
    ASSERT_TRUE(doc["events"].is_array());
    QStringList all, korea;
    for (const auto& ev : doc["events"]) {
        const QString id = JsonText::field(ev, "id");
        EXPECT_FALSE(id.isEmpty());
        EXPECT_TRUE(ChronologyDocs::tracks().contains(JsonText::field(ev, "track"))) << id.toStdString();
        for (const auto& ref : ev.value("srcRefs", nlohmann::ordered_json::array()))
            EXPECT_TRUE(chronoList(ev, "sources").contains(JsonText::field(ref, "label"))) << id.toStdString();
        (JsonText::field(ev, "track") == ChronologyDocs::koreaTrack() ? korea : all) << id;
    }
    // Without a Korean event in the document the exception would never be exercised, and the
    // comparison below would say nothing about it.
    EXPECT_FALSE(korea.isEmpty());
    QStringList ids;
    for (const ChronoLite& e : *awaitTask(chronologyLite()))
        ids << e.id();
    // The comparison covers order and repeats too: an id used twice in the document would stand
    // twice in the first list but once in the merged one.
    EXPECT_EQ(ids, all);
}

} // namespace
} // namespace zelvora::test
