/*
 * Checks how the research board is loaded from the shared list store, adopted into cards and maps,
 * and saved again. A test puts text under the board's key; load() and reload() read it and
 * _adopt() turns it into cards, while save() writes the text of _rawNow() and records it as
 * lastRaw(). The recorded text lets the store tell its own writes from those of others, and a
 * rising stamp marks each new text. The store is shared by the whole process, so the fixture
 * resets it around each test over a database of its own.
 */
#include "board_fixture.h"

#include "models/app_database.h"
#include "services/research/board/research_periods.h"
#include "services/research/board/research_store.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "support/await_task.h"

#include "util/state_error.h"

#include <QDateTime>
#include <QRegularExpression>
#include <memory>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// A fresh store over an empty list store of its own.
class ResearchBoardStore : public BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        _db = std::make_unique<AppDatabase>(Database::openInMemory());
        // From here the list service works on this test's empty database, so no board text of an
        // earlier test can be loaded.
        listDbSyncService().ensureTableAndReload(*_db);
        // The id test expects the counters 1 and 2, so the sequence has to start at zero.
        store().idSeq = 0;
        store()._reset();
    }
    void TearDown() override {
        store()._reset();
        BoardTest::TearDown();
    }
    static ResearchStore& store() { return researchStore(); }
    // Writes past the board store, as another device's change would arrive. The store learns of it
    // only at the next load or reload.
    static void put(const QString& text) { listDbSyncService().put(QString::fromLatin1(ResearchStore::kBoardKey), text); }
    static std::optional<QString> stored() { return listDbSyncService().get(QString::fromLatin1(ResearchStore::kBoardKey)); }
    static void load() { awaitTask(store().load()); }
    // True only when a text from elsewhere was adopted; an unchanged, blank or bad text gives
    // false.
    static bool reload() { return awaitTask(store().reload()); }
    static void save(std::optional<QSet<QString>> only = std::nullopt) { awaitTask(store().save(std::move(only))); }

    // Goes with the fixture object, after TearDown, so the database is still open while the store
    // is reset.
    std::unique_ptr<AppDatabase> _db;
};

TEST_F(ResearchBoardStore, AnEmptyStoreGetsTheStartersWithFixedIds) {
    // Both a missing row and a row of nothing but whitespace count as an empty store.
    for (const char* text : {"", " \n\t"}) {
        store()._reset();
        if (*text) put(u8(text));
        load();
        ASSERT_EQ(store().events->size(), 19) << text;
        EXPECT_TRUE(store().loaded);
        // Two digits with a leading zero, from seed_01 to seed_19.
        for (int i = 0; i < 19; ++i) EXPECT_EQ(store().events->at(i)->id, QStringLiteral("seed_%1").arg(i + 1, 2, 10, QLatin1Char('0')));
    }
    const RsEventList seeds = ResearchStore::seedEvents();
    struct Want {
        int index;
        const char* year;
        const char* track;
        int phase;
    };
    // The starters have a year but no month, so a year in which a period changes counts for the
    // earlier one: 1853 gives period 1 and 1854 gives period 2.
    for (const Want& w : {Want{0, "1817", "솔바르 생애", 0}, Want{1, "1844", "솔바르 생애", 0}, Want{3, "1853", "솔바르 생애", 1},
                          Want{4, "1854", "솔바르 생애", 2}, Want{12, "1892", "솔바르 생애", 2}, Want{15, "1859", "과학", 2},
                          Want{18, "1871", "유럽사", 2}}) {
        const ResearchEvent& e = *seeds.at(w.index);
        EXPECT_EQ(e.year, u8(w.year));
        EXPECT_EQ(e.track, u8(w.track));
        EXPECT_EQ(e.phase, kRsPhases()[w.phase]) << w.index;
        EXPECT_TRUE(e.mon.isEmpty() && e.day.isEmpty());
    }
    // In memory only, until the next save.
    EXPECT_EQ(stored(), u8(" \n\t"));
    // The same ids on every device, so two seeded boards merge into one set.
    EXPECT_EQ(ResearchStore::seedEvents().at(5)->id, seeds.at(5)->id);
}

TEST_F(ResearchBoardStore, DeletingEveryEventSticks) {
    load();
    ASSERT_FALSE(store().events->isEmpty());
    // Each deletion is noted by id with a time, so the removal is part of the saved document and
    // not just an absence.
    for (const auto& e : *store().events) store().removed.insert(e->id, 1700000000000);
    store().events->clear();
    save();
    store()._reset();
    load();
    // The starters come back only for a missing or blank text. A stored document with an empty
    // event list is a board that someone emptied.
    EXPECT_TRUE(store().events->isEmpty());
    EXPECT_EQ(store().removed.size(), 19);
    // A stored board that never had an events key stays empty too.
    put(u8(R"({"stories":[{"id":"s1"}]})"));
    store()._reset();
    load();
    EXPECT_TRUE(store().events->isEmpty());
    EXPECT_EQ(store().stories->size(), 1);
}

TEST_F(ResearchBoardStore, TheDocumentIsWrittenCompactInItsOrder) {
    // The keys stand in another order than the one written, and the removal times come as text, as
    // a word, as a fraction and as null.
    put(u8(R"({"seedVersion":3,"events":[{"id":"e1","year":1863}],"removed":{"a":"17","b":"word","c":2.9,"d":null},)"
           R"("personTags":{"P":"t","Q":7},"placeMaps":null,"zz":[1,{"k":null}]})"));
    load();
    EXPECT_EQ(store().removed.value(u8("a")), 17);
    EXPECT_EQ(store().removed.value(u8("b")), 0);
    EXPECT_EQ(store().removed.value(u8("c")), 2);
    // Asked with contains, because value() would give 0 for a missing key as well.
    EXPECT_TRUE(store().removed.contains(u8("d")));
    EXPECT_EQ(store().personTags.value(u8("Q")), u8("7"));
    const QString raw = store()._rawNow();
    const Json doc = Json::parse(raw.toStdString());
    std::vector<std::string> keys;
    for (auto it = doc.begin(); it != doc.end(); ++it) keys.push_back(it.key());
    // seedVersion leads, the unknown "zz" follows, and the board's own keys come after it in a
    // fixed order. placeMaps is written although it came in as null.
    EXPECT_EQ(keys, (std::vector<std::string>{"seedVersion", "zz", "stories", "events", "personTags", "placeMaps", "removed"}));
    EXPECT_EQ(doc["seedVersion"], 3);
    EXPECT_TRUE(doc["seedVersion"].is_number_integer());
    EXPECT_EQ(doc["zz"], js(R"([1,{"k":null}])"));
    EXPECT_EQ(doc["removed"], js(R"({"a":17,"b":0,"c":2,"d":0})"));
    // Parsing and dumping again gives the same text, so it has no spaces or escapes beyond what
    // dump() writes.
    EXPECT_EQ(raw, QString::fromStdString(doc.dump()));
    EXPECT_EQ(doc["events"][0]["year"], "1863");

    store().removed.clear();
    // An empty removal map is left out, unlike the other maps.
    EXPECT_FALSE(Json::parse(store()._rawNow().toStdString()).contains("removed"));
}

TEST_F(ResearchBoardStore, ASaveStampsTheChangeTimeOfTheCardsThatChangedOnly) {
    // A document of an older program: no card carries a time, and saving it unchanged adds none.
    put(u8(R"({"events":[{"id":"e1","title":"a"},{"id":"e2","title":"b"}],"stories":[{"id":"s1"}]})"));
    load();
    save();
    EXPECT_FALSE(Json::parse(stored()->toStdString()).contains("cardTimes"));

    // The times before and after the save bracket the stamps, so the check does not depend on how
    // long a save takes.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // The card is edited in place without telling the store, so save() has to find out by itself
    // which cards changed.
    store().events->at(1)->title = u8("edited");
    auto made = std::make_shared<ResearchEvent>(store().newId(), QString(), QStringLiteral("t"));
    store().events->append(made);
    save();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    Json doc = Json::parse(stored()->toStdString());
    ASSERT_TRUE(doc.contains("cardTimes"));
    // Just the edited and the new card: e1 and s1 did not change and get no time.
    EXPECT_EQ(doc["cardTimes"].size(), 2u) << doc["cardTimes"].dump();
    for (const QString& id : {u8("e2"), made->id}) {
        // A missing entry reads as 0 and fails the lower bound below.
        const qint64 t = doc["cardTimes"].value(id.toStdString(), qint64(0));
        EXPECT_GE(t, before) << id.toStdString();
        EXPECT_LE(t, after) << id.toStdString();
    }

    // Read again and saved with one more edit: the earlier times stay, a deleted card's goes.
    doc["cardTimes"]["e2"] = 17;
    put(QString::fromStdString(doc.dump()));
    store()._reset();
    load();
    EXPECT_EQ(store().cardTimes.value(u8("e2")), 17);
    store().events->removeIf([&](const std::shared_ptr<ResearchEvent>& e) { return e->id == made->id; });
    store().stories->at(0)->title = u8("story");
    save();
    const Json last = Json::parse(stored()->toStdString());
    EXPECT_EQ(last["cardTimes"]["e2"], 17);
    EXPECT_FALSE(last["cardTimes"].contains(made->id.toStdString()));
    EXPECT_GE(last["cardTimes"].value("s1", qint64(0)), before);
    EXPECT_FALSE(last["cardTimes"].contains("e1"));
    // The key is the board's own: it never lands among the unknown keys.
    EXPECT_FALSE(store().extra.contains("cardTimes"));
}

TEST_F(ResearchBoardStore, AdoptingKeepsEveryUnchangedCardObject) {
    store()._adopt(u8(R"({"stories":[{"id":"s1","title":"a"}],"events":[{"id":"e1"},{"id":"e2","title":"x"},{"id":"e3"}]})"));
    // The cards are shared pointers, so the comparisons below ask for the same object and not for
    // equal content.
    const auto shortForm = store().events->at(0);
    // The short form and the written form are the same card.
    store()._adopt(store()._rawNow());
    EXPECT_EQ(store().events->at(0), shortForm);
    // The order of the document's keys makes no difference to whether a card counts as unchanged.
    store()._adopt(u8(R"({"events":[{"id":"e1"},{"id":"e2","title":"x"},{"id":"e3"}],"stories":[{"id":"s1","title":"a"}]})"));
    EXPECT_EQ(store().events->at(0), shortForm);
    // A year is new content for e1, so it gets a new object.
    store()._adopt(u8(R"({"stories":[{"id":"s1","title":"a"}],"events":[{"id":"e1","year":"1"},{"id":"e2","title":"x"},{"id":"e3"}]})"));
    EXPECT_NE(store().events->at(0), shortForm);

    store()._adopt(store()._rawNow());
    const auto before = store().events;
    const auto s1 = store().stories->at(0);
    const auto e1 = before->at(0), e2 = before->at(1), e3 = before->at(2);
    const quint64 stamp = store().lastRawStamp();
    // The same text again still counts as a new load, and the lists are new lists.
    store()._adopt(store().lastRaw());
    EXPECT_GT(store().lastRawStamp(), stamp);
    // Whoever still holds the old list keeps it as it was, while the card objects inside are
    // shared with the new one.
    EXPECT_NE(store().events, before);
    EXPECT_EQ(store().events->at(0), e1);

    Json doc = Json::parse(store()._rawNow().toStdString());
    // One changed title: e2 alone gets a new object, while its neighbours and the story keep
    // theirs.
    doc["events"][1]["title"] = "y";
    store()._adopt(QString::fromStdString(doc.dump()));
    EXPECT_EQ(store().events->at(0), e1);
    EXPECT_NE(store().events->at(1), e2);
    EXPECT_EQ(store().events->at(1)->title, u8("y"));
    EXPECT_EQ(store().events->at(2), e3);
    EXPECT_EQ(store().stories->at(0), s1);

    // Duplicate ids both stay; the later current card is the one reused.
    store()._adopt(u8(R"({"events":[{"id":"d","title":"1"},{"id":"d","title":"2"}]})"));
    ASSERT_EQ(store().events->size(), 2);
    const auto second = store().events->at(1);
    Json twice = Json::parse(store()._rawNow().toStdString());
    // Both entries now equal the later of the two current cards, so both places end up holding
    // that one object.
    twice["events"][0] = twice["events"][1];
    store()._adopt(QString::fromStdString(twice.dump()));
    ASSERT_EQ(store().events->size(), 2);
    EXPECT_EQ(store().events->at(0), second);
    EXPECT_EQ(store().events->at(1), second);
}

TEST_F(ResearchBoardStore, ABadDocumentLeavesTheBoardAsItWas) {
    const QString good = u8(R"({"k":1,"events":[{"id":"e1"}],"personTags":{"p":"t"},"removed":{"x":5}})");
    // 5000 nested lists must end in the same StateError as other bad texts, not in exhausted
    // recursion.
    const QString deep = QString(5000, u'[') + QString(5000, u']');
    // Broken and cut JSON, roots that are no object, card lists of the wrong type, and single bad
    // cards, one of them after a valid story list. None of these may change any part of the board.
    const QString bad[] = {
        u8("not json"), u8("[]"), u8("3"), u8("null"), u8(R"({"events":{}})"), u8(R"({"stories":"s"})"),
        u8(R"({"events":[{"id":"n","sources":"x"}]})"), u8(R"({"stories":[{"id":"s"}],"events":[{"images":1}]})"),
        u8(R"({"events":)") + deep + u8("}"), u8(R"({"events":[)") + deep + u8("]}"), u8(R"({"events":[{"id":"e1"})"),
    };
    for (const QString& text : bad) {
        // Starts afresh for each text, so that what one left behind cannot hide the effect of the
        // next.
        store()._reset();
        store()._adopt(good);
        const auto events = store().events;
        const auto e1 = events->at(0);
        const QString raw = store().lastRaw();
        const quint64 stamp = store().lastRawStamp();
        EXPECT_THROW(store()._adopt(text), StateError) << text.left(60).toStdString();
        // The same list object, not merely an equal one: a failed read must not swap the lists.
        EXPECT_EQ(store().events, events);
        EXPECT_EQ(store().events->at(0), e1);
        EXPECT_EQ(store().personTags.value(u8("p")), u8("t"));
        EXPECT_EQ(store().removed.value(u8("x")), 5);
        EXPECT_EQ(store().extra, js(R"({"k":1})"));
        EXPECT_EQ(store().lastRaw(), raw);
        EXPECT_EQ(store().lastRawStamp(), stamp);
    }
    // Elements that are no objects are passed over; numbers beyond 64 bits are held at the bound.
    store()._adopt(u8(R"({"events":[1,"e",null,true,[],{"id":"ok","bookIds":[1e300,-99999999999999999999]}],)"
                      R"("removed":{"big":123456789012345678901234567890,"txt":"123456789012345678901234567890"}})"));
    ASSERT_EQ(store().events->size(), 1);
    EXPECT_EQ(store().events->at(0)->id, u8("ok"));
    EXPECT_EQ(store().events->at(0)->bookIds, (QList<qint64>{std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()}));
    EXPECT_EQ(store().removed.value(u8("big")), std::numeric_limits<qint64>::max());
    // The same digits as text give 0, while as a number they are held at the bound.
    EXPECT_EQ(store().removed.value(u8("txt")), 0);

    // A bad map after the card lists: the new lists stay, the maps before it too.
    store()._adopt(good);
    // The maps are read after the cards, personTags before placeMaps and removed last. The list in
    // placeMaps stops the read there, so "q" has arrived while the empty removal map has not, and
    // "x" keeps its 5.
    EXPECT_THROW(store()._adopt(u8(R"({"events":[{"id":"n"}],"personTags":{"q":"u"},"placeMaps":[],"removed":{}})")), StateError);
    EXPECT_EQ(store().events->at(0)->id, u8("n"));
    EXPECT_EQ(store().personTags.value(u8("q")), u8("u"));
    EXPECT_EQ(store().removed.value(u8("x")), 5);
}

TEST_F(ResearchBoardStore, ABadStoredDocumentIsNotAdoptedAndLoadTriesItAgain) {
    put(u8(R"({"events":[{"id":"e1"}]})"));
    load();
    const auto e1 = store().events->at(0);
    put(u8(R"({"events":"broken"})"));
    // A bad text is reported as nothing adopted, not as an exception, and the cards stay.
    EXPECT_FALSE(reload());
    load();
    EXPECT_EQ(store().events->at(0), e1);
    put(u8(R"({"events":[{"id":"e2"}]})"));
    // Being loaded already does not stop load() from reading: a stored text that differs from the
    // last adopted one is taken.
    load();
    EXPECT_EQ(store().events->at(0)->id, u8("e2"));
}

TEST_F(ResearchBoardStore, SavingWritesTheWholeDocumentAndReloadSeesOnlyOthersWrites) {
    put(u8(R"({"events":[{"id":"e1"},{"id":"e2"}],"stories":[{"id":"s1"}]})"));
    load();
    const quint64 stamp = store().lastRawStamp();
    // A second load of the same text adopts nothing.
    load();
    EXPECT_EQ(store().lastRawStamp(), stamp);

    store().events->at(1)->title = u8("바뀜");
    // Names e1 although e2 was edited. The whole document is still written, e2's new title
    // included, so the set does not limit what is stored.
    save(QSet<QString>{u8("e1")});
    ASSERT_TRUE(stored());
    EXPECT_EQ(*stored(), store()._rawNow());
    // The saved text becomes the last known one, which is how reload() recognises it as the
    // store's own.
    EXPECT_EQ(*stored(), store().lastRaw());
    EXPECT_GT(store().lastRawStamp(), stamp);
    const Json doc = Json::parse(stored()->toStdString());
    EXPECT_EQ(doc["events"].size(), 2u);
    EXPECT_EQ(doc["events"][1]["title"], "바뀜");
    EXPECT_EQ(doc["stories"].size(), 1u);

    // Our own write is recognised.
    EXPECT_FALSE(reload());
    // Another device's is adopted.
    Json other = doc;
    other["events"].push_back(js(R"({"id":"e3"})"));
    const auto kept = store().events->at(0);
    put(QString::fromStdString(other.dump()));
    EXPECT_TRUE(reload());
    EXPECT_EQ(store().events->size(), 3);
    // The event that the other device did not touch keeps its object.
    EXPECT_EQ(store().events->at(0), kept);
    // The adopted text is now the last known one, so a second reload finds nothing new.
    EXPECT_FALSE(reload());
    // Blank text is no document.
    put(u8("  "));
    EXPECT_FALSE(reload());
    EXPECT_EQ(store().events->size(), 3);
}

// The save writes its text straight to the list row: what is stored must be what a dump of the
// same document writes, for texts that need escaping or more than one byte a character.
TEST_F(ResearchBoardStore, ASavedBoardHoldsWhatADumpOfItsDocumentWrites) {
    put(u8(R"({"events":[{"id":"e1","title":"x"}],"stories":[{"id":"s1","title":"y"}],"personTags":{"철수":"t"}})"));
    load();
    // Holds a quote, a backslash, a tab and the control character U+0001, which JSON must escape,
    // U+2028, which it need not, and an emoji that takes two UTF-16 units and four bytes in UTF-8.
    const QString hostile = u8("말씀 \"인용\" \\ 경로 😀 ") + QChar(0x0001) + QChar(0x2028) + u8("\t끝");
    store().events->at(0)->title = hostile;
    // The same text goes into an event title, an element of a list and a story title, so each of
    // these ways into the document is covered.
    store().events->at(0)->people = {hostile, u8("영희")};
    store().stories->at(0)->title = hostile;
    save();
    ASSERT_TRUE(stored());
    const Json doc = Json::parse(stored()->toStdString());
    // Checks the exact text and not just its meaning: another valid way to escape a character
    // would fail here.
    EXPECT_EQ(*stored(), QString::fromStdString(doc.dump()));
    EXPECT_EQ(QString::fromStdString(doc["events"][0]["title"].get<std::string>()), hostile);
    EXPECT_EQ(QString::fromStdString(doc["events"][0]["people"][0].get<std::string>()), hostile);
    EXPECT_EQ(QString::fromStdString(doc["stories"][0]["title"].get<std::string>()), hostile);
    EXPECT_EQ(*stored(), store().lastRaw());
    // Read back, the board is the one saved.
    store()._reset();
    load();
    EXPECT_EQ(store().events->at(0)->title, hostile);
    EXPECT_EQ(store().stories->at(0)->title, hostile);
}

TEST_F(ResearchBoardStore, NewIdsCarryTheMillisecondAndARisingCounter) {
    // An r, the milliseconds with at least ten digits, an underscore and the counter.
    static const QRegularExpression form(QStringLiteral("^r([0-9]{10,})_([0-9]+)$"));
    const QString a = store().newId();
    const QString b = store().newId();
    const auto ma = form.match(a), mb = form.match(b);
    ASSERT_TRUE(ma.hasMatch()) << a.toStdString();
    ASSERT_TRUE(mb.hasMatch()) << b.toStdString();
    EXPECT_EQ(ma.captured(2), u8("1"));
    EXPECT_EQ(mb.captured(2), u8("2"));
    // Both ids may fall in the same millisecond, so equal times are allowed; the counter is what
    // keeps them apart then.
    EXPECT_LE(ma.captured(1).toLongLong(), mb.captured(1).toLongLong());
    EXPECT_NE(a, b);
    // Within a minute of now, which shows that the number is milliseconds since the epoch and
    // leaves room for a slow machine.
    EXPECT_LE(qAbs(ma.captured(1).toLongLong() - QDateTime::currentMSecsSinceEpoch()), 60000);
}

} // namespace
} // namespace zelvora::test
