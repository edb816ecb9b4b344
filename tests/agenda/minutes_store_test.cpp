#include "agenda_fixture.h"

#include "services/agenda/minutes_clone_service.h"
#include "services/agenda/minutes_store.h"

#include <QSignalSpy>

namespace zelvora::test {
namespace {

using Json = MinutesStore::Json;

class Minutes : public AgendaFixture {
  protected:
    void SetUp() override {
        AgendaFixture::SetUp();
        ms().resetForTests();
    }
    static MinutesStore& ms() { return MinutesStore::instance(); }
    static ListDbSyncService& lists() { return ListDbSyncService::instance(); }
    static Preferences& prefs() { return Preferences::instance(); }
    static QStringList list(std::initializer_list<const char*> items) {
        QStringList out;
        for (const char* i : items) out << u8(i);
        return out;
    }
};

TEST_F(Minutes, NothingStoredNotifiesEachLoadAndAnUnchangedValueDoesNot) {
    QSignalSpy spy(&ms(), &MinutesStore::changed);
    ms().load();
    ms().load();
    EXPECT_EQ(spy.count(), 2) << "both values absent: every load decodes the defaults";
    EXPECT_TRUE(ms().meta.empty());
    EXPECT_TRUE(ms().bodies.isEmpty());

    ms().set(QStringLiteral("doc"), Json{{"no", "3"}});
    EXPECT_EQ(spy.count(), 3) << "the set's own reload through the list store finds the text unchanged";
    ms().load();
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(lists().get(MinutesStore::kMetaKey), prefs().getString(MinutesStore::kMetaKey));
    EXPECT_EQ(lists().get(MinutesStore::kMetaKey), QStringLiteral("{\"doc\":{\"no\":\"3\"}}"));
}

// A worker takes the details as the text the store keeps of them: whichever way the store came to
// its map (read from a text another device wrote, set, replaced whole), that text stands for the map
// exactly, and where it is called the stored text, it is what writing the map out gives.
TEST_F(Minutes, TheDetailsTextStandsForTheMapHeld) {
    const auto standsFor = [](const char* how) {
        SCOPED_TRACE(how);
        const MinutesStore::MetaText& held = ms().metaText();
        const std::optional<Json> made = MinutesStore::metaFrom(held);
        ASSERT_TRUE(made);
        EXPECT_EQ(*made, ms().meta);
        EXPECT_EQ(MinutesStore::storedText(*made), MinutesStore::storedText(ms().meta));
        if (held.stored) {
            EXPECT_EQ(held.text, MinutesStore::storedText(ms().meta));
        }
    };
    // Spaces, an escape, a member that is no entry and a number written otherwise.
    lists().put(MinutesStore::kMetaKey, QStringLiteral(R"( { "d1" : {"author":"\u00c9mile", "no": 1.50},
                                                          "junk": 5, "d2": {"at": "2026-03-01T10:00"} } )"));
    ms().load();
    ASSERT_EQ(ms().meta.size(), 2u);
    standsFor("read");
    ms().set(QStringLiteral("d3"), Json{{"no", "3"}});
    standsFor("set");
    Json merged = MinutesStore::withEntries(ms().meta, {{"d1", Json{{"no", 9}}}, {"d4", Json::object()}});
    ms().replaceMeta(merged, MinutesStore::storedText(merged));
    standsFor("replaced");
    lists().put(MinutesStore::kMetaKey, QStringLiteral("[1, 2]"));
    ms().load();
    standsFor("no map");
    EXPECT_TRUE(ms().meta.empty());
}

TEST_F(Minutes, AChangeFromAnotherDeviceReloads) {
    ms().load();
    QSignalSpy spy(&ms(), &MinutesStore::changed);
    lists().put(MinutesStore::kBodiesKey, QStringLiteral(R"([{"id":"b1","name":"LSA","m":["A"]}])"));
    ASSERT_EQ(spy.count(), 1);
    ASSERT_EQ(ms().bodies.size(), 1);
    EXPECT_EQ(ms().bodies[0]["name"], "LSA");
}

TEST_F(Minutes, AnEmptyListStoreTextFallsBackToThePreferences) {
    prefs().setString(MinutesStore::kMetaKey, QStringLiteral(R"({"d":{"author":"Kim"}})"));
    lists().put(MinutesStore::kMetaKey, QString());
    ms().load();
    EXPECT_EQ(ms().of(QStringLiteral("d"))["author"], "Kim");
}

TEST_F(Minutes, ValuesThatDoNotDecodeLeaveTheirPartEmpty) {
    const QString deep = QString(500, QLatin1Char('[')) + QString(500, QLatin1Char(']'));
    const struct {
        QString meta, bodies, tags;
        int metaCount, bodyCount, tagCount;
    } cases[] = {
        {QStringLiteral("[1]"), QStringLiteral(R"([{"id":"b"}])"), QStringLiteral("{\"a\":1}"), 0, 1, 0},
        {QStringLiteral(R"({"a":{},"b":5,"c":[]})"), QStringLiteral(R"([1,{"id":"x"},"s"])"), QStringLiteral("[\"a\",5,true]"), 1, 1, 3},
        {QStringLiteral("not json"), deep, deep, 0, 0, 0},
        {QStringLiteral("{\"a\":{\"t\":\"\\ud800\"}}"), QStringLiteral("[{\"id\":\"ok\"}]"), QStringLiteral("[\"x\"]"), 0, 1, 1},
    };
    for (const auto& c : cases) {
        ms().resetForTests();
        lists().put(MinutesStore::kMetaKey, c.meta);
        lists().put(MinutesStore::kBodiesKey, c.bodies);
        lists().put(MinutesStore::kTagsKey, c.tags);
        ms().load();
        EXPECT_EQ(int(ms().meta.size()), c.metaCount) << c.meta.toStdString();
        EXPECT_EQ(ms().bodies.size(), c.bodyCount) << c.bodies.left(40).toStdString();
        EXPECT_EQ(ms().tags.size(), c.tagCount) << c.tags.left(40).toStdString();
    }
    lists().put(MinutesStore::kTagsKey, QStringLiteral("[\"a\",5,true,null]"));
    ms().load();
    EXPECT_EQ(ms().tags, (QStringList{"a", "5", "true", "null"}));
}

TEST_F(Minutes, UsedTagsMoveToTheFrontAndTheHistoryKeepsSixty) {
    const struct {
        QStringList before, used, after;
    } cases[] = {
        {{"b", "c"}, {"a", "b"}, {"a", "b", "c"}},
        {{"x", "A"}, {"a"}, {"a", "x", "A"}},
        {{}, {"q"}, {"q"}},
    };
    for (const auto& c : cases) {
        ms().tags = c.before;
        ms().useTags(c.used);
        EXPECT_EQ(ms().tags, c.after);
    }
    QStringList sixty;
    for (int i = 0; i < 60; ++i) sixty << QString::number(i);
    ms().tags = sixty;
    ms().useTags({QStringLiteral("new")});
    ASSERT_EQ(ms().tags.size(), 60);
    EXPECT_EQ(ms().tags.first(), QStringLiteral("new"));
    EXPECT_EQ(ms().tags.last(), QStringLiteral("58")) << "the oldest is dropped";
    ms().tags.clear();
    ms().load();
    EXPECT_EQ(ms().tags.size(), 60) << "written to the list store";
}

TEST_F(Minutes, MembersAttendanceAndTheAttendeesText) {
    EXPECT_EQ(MinutesStore::membersOf(Json{{"m", {"A", "", "B", " ", ""}}}), (QStringList{"A", "", "B"}));
    EXPECT_EQ(MinutesStore::membersOf(Json{{"m", {1, "x"}}}), (QStringList{"1", "x"}));
    EXPECT_TRUE(MinutesStore::membersOf(Json::object()).isEmpty());
    EXPECT_EQ(ms().attOf(QStringLiteral("none"), QStringLiteral("b1")), (Json{{"on", true}, {"m", Json::array()}}));

    ms().bodies = {Json{{"id", "b1"}, {"name", " LSA "}, {"m", {"A", "", "B", " ", ""}}},
                   Json{{"id", "b2"}, {"name", ""}, {"m", {"Kim", "Lee"}}},
                   Json{{"id", "b3"}, {"name", "Off"}, {"m", {"Park"}}},
                   Json{{"id", "b4"}, {"name", "Empty"}, {"m", {" ", ""}}}};
    ms().set(QStringLiteral("d"), Json{{"att", {{"b1", {{"on", true}, {"m", {true, true, false}}}},
                                                {"b2", {{"m", {"yes", true}}}},
                                                {"b3", {{"on", false}, {"m", {true}}}}}}});
    EXPECT_EQ(ms().attendeesText(QStringLiteral("d"), true),
              u8("■ LSA\nPresent: A\nAbsent: B\n■ (unnamed institution)\nPresent: Lee\nAbsent: Kim\n"));
    EXPECT_EQ(ms().attendeesText(QStringLiteral("d"), false),
              u8("■ LSA\n참석자: A\n불참자: B\n■ (이름 없는 기구)\n참석자: Lee\n불참자: Kim\n"));
    EXPECT_EQ(ms().attendeesText(QStringLiteral("other"), true),
              u8("■ LSA\nPresent: None\nAbsent: A, B\n■ (unnamed institution)\nPresent: None\nAbsent: Kim, Lee\n■ Off\n"
                 "Present: None\nAbsent: Park\n"))
        << "without a record every institution with members takes part, nobody present";
    ms().bodies = {ms().bodies[3]};
    EXPECT_EQ(ms().attendeesText(QStringLiteral("d"), true), QString());
}

TEST_F(Minutes, TagNormalisationAndKeys) {
    const struct {
        const char* tag;
        const char* norm;
    } norms[] = {{"  Core Activities! ", "Core_Activities"}, {"a , b", "a_b"}, {"#tag.(x)[y];:?", "tagxy"},
                 {"Children's\u3000Class", "Children's_Class"}, {"a\u0085b", "a\u0085b"}, {"한글 태그", "한글_태그"}};
    for (const auto& n : norms) EXPECT_EQ(minutesTagNorm(u8(n.tag)), u8(n.norm)) << n.tag;

    const struct {
        const char* tag;
        const char* key;
    } keys[] = {{"19일_축제", "Zavaziri_Dud_Ororo"}, {"Zavaziri_Dud_Ororo", "Zavaziri_Dud_Ororo"},
                {"19일 축제", "19일 축제"},          {"핵심_활동", "Core_Activities"},
                {"교도", "Believers"},               {"Children's_Class", "Children's_Class"},
                {"Nineteen_Day_Feast", "Nineteen_Day_Feast"}, {"unknown", "unknown"}, {"core_activities", "core_activities"}};
    for (const auto& k : keys) EXPECT_EQ(minutesTagKey(u8(k.tag)), u8(k.key)) << k.tag;
    ASSERT_EQ(minutesBuiltInTags().size(), 16);
    QSet<QString> distinct;
    for (const MinutesTagPair& p : minutesBuiltInTags()) distinct.insert(minutesTagKey(minutesTagNorm(p.ko)));
    EXPECT_EQ(distinct.size(), 16);
}

TEST_F(Minutes, MeetingTimesAndShortNumbers) {
    const struct {
        const char* at;
        const char* when;
    } times[] = {{"2025-03-21T09:05:00.000", "2025-03-21 09:05"}, {"2025-03-21T09:05:07.123456", "2025-03-21 09:05"},
                 {"2025-03-21T23:30:00+09:00", "2025-03-21 23:30"}, {"", ""}, {"not a date", ""}, {"2025-13-40T00:00", ""}};
    for (const auto& t : times) EXPECT_EQ(minutesWhen(QString::fromLatin1(t.at)), QString::fromLatin1(t.when)) << t.at;

    const struct {
        const char* no;
        const char* shortNo;
    } numbers[] = {{"T.E.-182_LSA_07-2025-03-21", "07"}, {"  T.E.-182_LSA_12-2025-03-21 ", "12"},
                   {"T.E.-182-03", "T.E.-182-03"}, {" 5 ", "5"}, {"x_١٢-2025-03-21", "x_١٢-2025-03-21"}};
    for (const auto& n : numbers) EXPECT_EQ(minutesShortNo(u8(n.no)), u8(n.shortNo)) << n.no;
}

TEST_F(Minutes, CloneImportFailsAndChangesNothing) {
    ms().load();
    const std::optional<QString> before = lists().get(MinutesStore::kMetaKey);
    try {
        minutesCloneService().importClone(QStringLiteral("/tmp/x.tmin"));
        FAIL() << "no import in this edition";
    } catch (const UnimplementedOperationError& e) {
        EXPECT_EQ(e.message(), u8("TMIN 첨부 import 는 host Zelvora 에서 미지원입니다."));
    }
    EXPECT_EQ(lists().get(MinutesStore::kMetaKey), before);
}

} // namespace
} // namespace zelvora::test
