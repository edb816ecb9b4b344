/*
 * Seeds the list store, the events list or the in-memory lists, awaits a load, add, remove or
 * save, then compares the resulting lists and often the raw stored text. The lists live in shared
 * objects handed out by reference, so tests assign to them directly, and the fixture clears them
 * between tests. Events have to be in place before a user-column load, because the load merges
 * their tracks into the columns. Tracks are the raw names on events; later tests follow them
 * through folding into group columns, the saved order and the labels, and end with the card kinds.
 */
#include "board_columns_fixture.h"

#include "services/research/board/research_columns.h"

#include "services/research/hub/research_db_hub.h"
#include "support/sqlite_file.h"
#include "support/temp_home.h"

#include <QUuid>

namespace zelvora::test {
namespace {

const char* const kUserKey = kRsUserTracksKey;

// Blank, built-in and repeated names are judged after trimming: " 경제 " drops out as the built-in
// 경제, and "  가족사 " and "가족사" give one column. Entries that are not strings become names by their
// text, so 3 gives "3" and an object gives its compact JSON.
TEST_F(BoardColumnsTest, StoredUserColumnsAreTrimmedWithoutBuiltinsBlanksOrRepeats) {
    struct Case {
        const char* stored;
        QStringList want;
    };
    const Case cases[] = {
        {R"([" 경제 ", "", 3, "우리 마을", "우리 마을"])", {"3", "우리 마을"}},
        {R"(["  가족사 ", "가족사", "솔바르 생애", "   "])", {"가족사"}},
        {R"([true, null, {"k": 1}, ["x"]])", {"true", "null", R"({"k":1})", R"(["x"])"}},
        // As JavaScript writes the number.
        {R"([123456789012345678901234567890])", {"1.2345678901234568e+29"}},
        {"[]", {}},
    };
    // The rounds share one store without a reset, so each load also has to replace the columns of
    // the round before; the last row, [], expects none left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // u8(...) with a parenthesis is a function call on the literal, not the language's u8
        // prefix.
        putList(kUserKey, u8(c.stored));
        awaitTask(rsUserTracksLoad());
        EXPECT_EQ(rsUserTracks(), c.want);
        EXPECT_EQ(rsUserMade(), QSet<QString>(c.want.cbegin(), c.want.cend()));
        EXPECT_EQ(storedList(kUserKey), u8(c.stored)) << "loading never writes";
    }
}

TEST_F(BoardColumnsTest, AStoredValueThatIsNoListCountsAsNoneAndIsNeverOverwritten) {
    // Balanced brackets, so the grammar accepts them, but 5000 deep: a reader that recursed
    // without a limit could run out of stack. The expected result is the same as for broken text.
    const QString deep = QString(5000, u'[') + QString(5000, u']');
    const QString cases[] = {u8("not json"), u8(R"({"0": "가족사"})"), u8(R"("가족사")"), u8("42"), u8("null"), deep,
                             u8("[\"가족사\""), u8("\xff\xfe")};
    for (const QString& stored : cases) {
        SCOPED_TRACE(stored.left(40).toStdString());
        // The leftover column shows that a load clears the old contents even when the stored value
        // is unusable, and the event below shows that the event half of the load still runs.
        rsUserTracks() = {u8("이전 칸")};
        putList(kUserKey, stored);
        eventsIn({u8("사건의 칸")});
        awaitTask(rsUserTracksLoad());
        EXPECT_EQ(rsUserTracks(), QStringList{u8("사건의 칸")});
        EXPECT_TRUE(rsUserMade().isEmpty());
        // Adding and removing still act on the lists in memory here. The store keeps its old text
        // through both, which is checked once at the end of the round.
        awaitTask(rsUserTrackAdd(u8("새 칸")));
        EXPECT_TRUE(rsUserTracks().contains(u8("새 칸")));
        EXPECT_TRUE(rsUserMade().contains(u8("새 칸")));
        awaitTask(rsUserTrackRemove(u8("사건의 칸")));
        EXPECT_EQ(storedList(kUserKey), stored) << "what is stored stays as it was";
    }
}

// Of the eight event tracks two become columns: 솔바르 생애 and 경제 are built in, two are blank, the
// second 나의 칸 is a repeat once trimmed, and 저장한 칸 is already stored.
TEST_F(BoardColumnsTest, EventsAddTheirTrimmedTracksAfterTheStoredOnes) {
    putList(kUserKey, u8(R"(["저장한 칸"])"));
    eventsIn({u8("  나의 칸  "), u8("솔바르 생애"), u8(" 경제 "), u8(""), u8("   "), u8("나의 칸"), u8("저장한 칸"), u8("둘째 칸")});
    awaitTask(rsUserTracksLoad());
    EXPECT_EQ(rsUserTracks(), (QStringList{u8("저장한 칸"), u8("나의 칸"), u8("둘째 칸")}));
    EXPECT_EQ(rsUserMade(), QSet<QString>{u8("저장한 칸")}) << "only stored columns can be deleted";
    EXPECT_EQ(researchStore().events->at(0)->track, u8("  나의 칸  ")) << "the event keeps its track";
    // The list object stays: holders of it see the new contents.
    const QStringList* before = &rsUserTracks();
    eventsIn({});
    awaitTask(rsUserTracksLoad());
    EXPECT_EQ(&rsUserTracks(), before);
    EXPECT_EQ(rsUserTracks(), QStringList{u8("저장한 칸")}) << "a column only events made leaves with them";
}

TEST_F(BoardColumnsTest, AddingWritesANewNameOnceAndKeepsWhatElseIsStored) {
    // The counter catches a write that puts back identical text, which comparing the stored value
    // would miss.
    const int start = listDbSyncService().changeCounter();
    awaitTask(rsUserTrackAdd(u8("  경제 ")));
    awaitTask(rsUserTrackAdd(u8("   ")));
    EXPECT_TRUE(rsUserTracks().isEmpty());
    EXPECT_TRUE(rsUserMade().isEmpty());
    EXPECT_EQ(listDbSyncService().changeCounter(), start) << "a built-in or blank name writes nothing";
    // The key must be absent altogether; an empty list written as "[]" would fail here.
    EXPECT_FALSE(storedList(kUserKey));

    awaitTask(rsUserTrackAdd(u8(" 가족사 ")));
    EXPECT_EQ(storedList(kUserKey), u8(R"(["가족사"])"));
    EXPECT_EQ(rsUserTracks(), QStringList{u8("가족사")});
    const int afterFirst = listDbSyncService().changeCounter();
    awaitTask(rsUserTrackAdd(u8("가족사")));
    EXPECT_EQ(listDbSyncService().changeCounter(), afterFirst) << "a stored name again writes nothing";
    EXPECT_EQ(rsUserTracks(), QStringList{u8("가족사")});

    // Written behind the back of the in-memory lists, which hold just 가족사 at this point. The add
    // therefore has to start from the stored array: 3 stays a number and the object stays an
    // object, although neither was loaded.
    putList(kUserKey, u8(R"([3, {"k":1}, "가족사"])"));
    awaitTask(rsUserTrackAdd(u8("지역 공동체")));
    EXPECT_EQ(storedList(kUserKey), u8(R"([3,{"k":1},"가족사","지역 공동체"])"));
    awaitTask(rsUserTrackAdd(u8("3")));
    EXPECT_EQ(storedList(kUserKey), u8(R"([3,{"k":1},"가족사","지역 공동체"])")) << "3 is stored in its text form";
}

// Memory holds the repeated name once and loses it whole, while the store and the column order
// each lose their first entry: [가족사, 7, 지역, 가족사] becomes [7, 지역, 가족사].
TEST_F(BoardColumnsTest, RemovingTakesTheColumnOutOfTheStoreAndTheColumnOrder) {
    putList(kUserKey, u8(R"(["가족사", 7, "지역", "가족사"])"));
    awaitTask(rsUserTracksLoad());
    // Set in memory and not saved, so the stored order checked at the end can come from nowhere
    // but the removal itself.
    rsColOrder() = {u8("지역"), u8("가족사"), u8("경제"), u8("가족사")};
    awaitTask(rsUserTrackRemove(u8("가족사")));
    EXPECT_EQ(storedList(kUserKey), u8(R"([7,"지역","가족사"])")) << "the first occurrence only";
    EXPECT_EQ(rsUserTracks(), (QStringList{u8("7"), u8("지역")}));
    EXPECT_FALSE(rsUserMade().contains(u8("가족사")));
    EXPECT_EQ(rsColOrder(), (QStringList{u8("지역"), u8("경제"), u8("가족사")}));
    EXPECT_EQ(storedList(kRsColOrderKey), u8(R"(["지역","경제","가족사"])"));
}

// Built-ins appear in their own fixed order, not in event order: 경제 comes first among the events
// and third in the result. User columns follow as listed, and 빈 칸 shows although no event uses it.
TEST_F(BoardColumnsTest, VisibleTracksArePresentBuiltinsThenUserColumns) {
    eventsIn({u8("경제"), u8("한국 타비르 역사"), u8("솔바르 생애"), u8("내 칸")});
    rsUserTracks() = {u8("빈 칸"), u8("내 칸")};
    EXPECT_EQ(kRsVisibleTracks(), (QStringList{u8("솔바르 생애"), u8("한국 타비르 역사"), u8("경제"), u8("빈 칸"), u8("내 칸")}));
    // 한국 타비르 역사 drops out in both of these languages; the other four columns keep their places.
    for (const char* lang : {"en", "ja"}) {
        ui(lang);
        EXPECT_EQ(kRsVisibleTracks(), (QStringList{u8("솔바르 생애"), u8("경제"), u8("빈 칸"), u8("내 칸")})) << lang;
    }
    EXPECT_TRUE(rsPresentTracks().contains(u8("한국 타비르 역사"))) << "present, only not shown";
    EXPECT_FALSE(kRsVisibleTracks().contains(u8("과학"))) << "a built-in track nothing uses";
}

TEST_F(BoardColumnsTest, PresentTracksFollowTheEventsListObjectAndLength) {
    eventsIn({u8("경제")});
    EXPECT_EQ(rsPresentTracks(), QSet<QString>{u8("경제")});
    // The same list, the same length: the memo answers, as the Part's note says.
    researchStore().events->at(0)->track = u8("과학");
    EXPECT_EQ(rsPresentTracks(), QSet<QString>{u8("경제")});
    // The length goes from 1 to 2, so the set is built again and now also picks up the earlier
    // edit in place: 과학 appears and 경제 is gone.
    researchStore().events->append(std::make_shared<ResearchEvent>(u8("e2"), QString(), u8("한국사")));
    EXPECT_EQ(rsPresentTracks(), (QSet<QString>{u8("과학"), u8("한국사")}));
    // A new list of the same length is built afresh.
    eventsIn({u8("유럽사"), u8("유럽사")});
    // The old and the new list both hold two events, so length alone could not reveal the change.
    // Their equal tracks give one entry.
    EXPECT_EQ(rsPresentTracks(), QSet<QString>{u8("유럽사")});
}

TEST_F(BoardColumnsTest, SwitchedOnResearchDatabasesAddTheTracksTheyDeclare) {
    ResearchDbHub& hub = ResearchDbHub::instance();
    // A fresh random folder keeps the hub's files apart from those of other tests under the same
    // temporary home.
    const QString home = TempHome::current()->path() + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces);
    hub.init(home);
    struct File {
        const char* uuid;
        // Keeps a database without a tracks row (rbD) apart from one whose row is empty (rbE).
        std::optional<const char*> tracks;
    };
    // rbA and rbF hold a JSON array; broken text, an object, a missing row and an empty one add no
    // tracks. rbF is switched off before the first check, which leaves 과학, "3" and 새 트랙 from rbA.
    const File files[] = {{"rbA", R"(["과학", 3, "새 트랙"])"}, {"rbB", "not json"}, {"rbC", R"({"0": "중동사"})"},
                          {"rbD", std::nullopt},               {"rbE", ""},        {"rbF", R"(["메로넬의 파리"])"}};
    for (const File& f : files) {
        DbInfoRows info = {{u8("kind"), u8("custom")}, {u8("uuid"), u8(f.uuid)}, {u8("version"), u8("1")}};
        if (f.tracks) info.emplace_back(u8("tracks"), u8(*f.tracks));
        const QString path = home + QStringLiteral("/in/") + u8(f.uuid) + QStringLiteral(".qrvr");
        createSqliteFile(path, u8("CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"), info)->close();
        // ASSERT ends the test at a failed import, since the sets below assume all six files are
        // in. An imported file counts as switched on: rbA adds its tracks without a setOn call.
        ASSERT_TRUE(awaitTask(hub.importFile(path), 60000)) << f.uuid;
    }
    hub.setOn(u8("rbF"), false);
    eventsIn({u8("경제")});
    EXPECT_EQ(rsPresentTracks(), (QSet<QString>{u8("경제"), u8("과학"), u8("3"), u8("새 트랙")}));
    EXPECT_EQ(kRsVisibleTracks(), (QStringList{u8("경제"), u8("과학")})) << "a declared track that is not built in is no column";
    // Switching a file on raises the hub's generation: the memo is built again.
    hub.setOn(u8("rbF"), true);
    EXPECT_TRUE(rsPresentTracks().contains(u8("메로넬의 파리")));
}

// Track and column names can differ by one syllable: 솔바르 생애 is a track, 솔바르의 생애 the column it
// folds into. 세계 타비르 역사 is both. A name without a group, such as 가족사, is its own column, and a
// column name maps to itself.
TEST_F(BoardColumnsTest, TracksFoldIntoTheirColumnGroups) {
    struct Case {
        const char* track;
        const char* column;
    };
    const Case cases[] = {
        {"오케브 생애", "오케브의 생애"},       {"오케브의 일대기", "오케브의 생애"},
        {"솔바르 생애", "솔바르의 생애"},       {"솔바르의 유배", "솔바르의 생애"},
        {"솔바르의 계시", "솔바르의 생애"},     {"The Tavir Century", "솔바르의 생애"},
        {"메로넬 생애", "메로넬의 생애"},       {"솔바르의 저작", "솔바르의 계시 경전"},
        {"솔바르의 저작 — 계시된 곳과 때", "솔바르의 계시 경전"},
        {"세계 타비르 역사", "세계 타비르 역사"}, {"The Tavir World", "세계 타비르 역사"},
        {"메로넬의 런던", "메로넬의 런던"},     {"가족사", "가족사"},
        {"오케브의 생애", "오케브의 생애"},
    };
    for (const Case& c : cases) EXPECT_EQ(_rsColOf(u8(c.track)), u8(c.column)) << c.track;
    // rsMembers goes the other way, from column to tracks, and the order of its list is part of
    // the check. A name that heads no group gives a list of just itself.
    EXPECT_EQ(rsMembers(u8("솔바르의 생애")),
              (QStringList{u8("솔바르 생애"), u8("솔바르의 유배"), u8("솔바르의 계시"), u8("The Tavir Century")}));
    EXPECT_EQ(rsMembers(u8("세계 타비르 역사")), (QStringList{u8("세계 타비르 역사"), u8("The Tavir World")}));
    EXPECT_EQ(rsMembers(u8("가족사")), QStringList{u8("가족사")});
    EXPECT_EQ(rsMembers(u8("솔바르 생애")), QStringList{u8("솔바르 생애")}) << "a member track is no group";
}

TEST_F(BoardColumnsTest, ColumnLabelsAndTheOthersSet) {
    struct Case {
        const char* column;
        const char* ko;
        const char* en;
    };
    // A label can differ from the column's name even in Korean, as 메로넬의 서방 여행 shows, so a label
    // cannot stand in for the name as a key. A user column reads the same in both languages.
    const Case cases[] = {
        {"솔바르의 계시 경전", "솔바르의 계시 경전", "Solvard's Revealed Writings"},
        {"오케브의 생애", "오케브의 생애", "Life of the Okeb"},
        {"세계 타비르 역사", "세계 타비르 역사", "World Tavir history"},
        {"메로넬의 서방 여행", "메로넬의 미국 여행", "Meronel's Journey to America"},
        {"경제", "경제", "Economy"},
        {"가족사", "가족사", "가족사"},
    };
    for (const Case& c : cases) {
        ui("ko");
        EXPECT_EQ(rsColLabel(u8(c.column)), u8(c.ko)) << c.column;
        ui("en");
        EXPECT_EQ(rsColLabel(u8(c.column)), u8(c.en)) << c.column;
    }
    const QStringList& builtin = kRsTracks();
    ASSERT_EQ(builtin.size(), 27);
    // The split goes by position: indexes 0 to 14 are main tracks and 15 to 26 are others. Adding
    // or moving a built-in means revisiting both the size above and this boundary.
    for (qsizetype i = 0; i < builtin.size(); ++i) EXPECT_EQ(rsIsOther(builtin[i]), i >= 15) << builtin[i].toStdString();
    for (const char* media : {"서구 파시즘", "자유 파시즘", "벨마르 라디오", "벨마르 강의"}) EXPECT_TRUE(rsIsOther(u8(media))) << media;
    for (const char* main : {"솔바르의 생애", "가족사", "", "경제 "}) EXPECT_FALSE(rsIsOther(u8(main))) << main;
}

TEST_F(BoardColumnsTest, VisibleColumnsPutTheWritingsFirstThenFollowTheSavedOrder) {
    // 솔바르의 유배 and 솔바르 생애 fold into one column, so five event tracks and one user column make five
    // visible columns.
    eventsIn({u8("경제"), u8("솔바르의 유배"), u8("솔바르의 저작 — 계시된 곳과 때"), u8("오케브의 일대기"), u8("솔바르 생애")});
    rsUserTracks() = {u8("가족사")};
    const QStringList byDefault = {u8("솔바르의 계시 경전"), u8("솔바르의 생애"), u8("오케브의 생애"), u8("경제"), u8("가족사")};
    EXPECT_EQ(kRsVisibleCols(), byDefault);
    struct Case {
        QStringList order;
        QStringList want;
    };
    // A saved order is a preference, not a filter: columns it names come first, the rest follow in
    // default order, names with no visible column are skipped and repeats count once. It may also
    // put the writings last, as the second row does.
    const Case cases[] = {
        {{u8("경제"), u8("없는 칸"), u8("오케브의 생애")},
         {u8("경제"), u8("오케브의 생애"), u8("솔바르의 계시 경전"), u8("솔바르의 생애"), u8("가족사")}},
        {{u8("가족사"), u8("솔바르의 생애"), u8("경제"), u8("오케브의 생애"), u8("솔바르의 계시 경전")},
         {u8("가족사"), u8("솔바르의 생애"), u8("경제"), u8("오케브의 생애"), u8("솔바르의 계시 경전")}},
        {{u8("없는 칸")}, byDefault},
        {{u8("경제"), u8("가족사"), u8("경제")}, {u8("경제"), u8("가족사"), u8("솔바르의 계시 경전"), u8("솔바르의 생애"), u8("오케브의 생애")}},
    };
    for (const Case& c : cases) {
        // Assigned directly rather than loaded, so the one-time move of the writings to the front
        // plays no part here.
        rsColOrder() = c.order;
        EXPECT_EQ(kRsVisibleCols(), c.want) << c.order.join(u',').toStdString();
    }
}

TEST_F(BoardColumnsTest, TheColumnOrderLoadsAndMovesTheWritingsFrontOnce) {
    const char* const key = kRsColOrderKey;
    const char* const flag = kRsColOrderMovedKey;
    // No moved flag exists yet, so this load rearranges the order, writes it back and sets the
    // flag. The rewrite also turns the number 3 into the string "3".
    putList(key, u8(R"(["경제", "솔바르의 계시 경전", 3, "가족사"])"));
    awaitTask(rsColOrderLoad());
    EXPECT_EQ(rsColOrder(), (QStringList{u8("솔바르의 계시 경전"), u8("경제"), u8("3"), u8("가족사")}));
    EXPECT_EQ(storedList(key), u8(R"(["솔바르의 계시 경전","경제","3","가족사"])"));
    EXPECT_EQ(storedList(flag), u8("1"));
    // Once moved, the user's later order stands.
    putList(key, u8(R"(["경제", "솔바르의 계시 경전"])"));
    awaitTask(rsColOrderLoad());
    EXPECT_EQ(rsColOrder(), (QStringList{u8("경제"), u8("솔바르의 계시 경전")}));
    // The space after the comma is still there, which shows the text was not rewritten: the save
    // above came out compact.
    EXPECT_EQ(storedList(key), u8(R"(["경제", "솔바르의 계시 경전"])"));

    // A stored order without the writings gets them in front.
    putList(flag, u8("0"));
    putList(key, u8(R"(["경제"])"));
    awaitTask(rsColOrderLoad());
    EXPECT_EQ(rsColOrder(), (QStringList{u8("솔바르의 계시 경전"), u8("경제")}));
    EXPECT_EQ(storedList(flag), u8("1"));
}

// Unreadable text leaves the order in memory as it was. Readable JSON that is not a list, an empty
// list and blank text empty it instead.
TEST_F(BoardColumnsTest, ABadColumnOrderNeverCrashesAndIsKeptAsStored) {
    struct Case {
        QString stored;
        QStringList want; // the order before the load is {"before"}
    };
    const Case cases[] = {
        {u8("not json"), {u8("before")}},
        {u8("[\"a\""), {u8("before")}},
        {QString(4000, u'[') + QString(4000, u']'), {u8("before")}},
        {u8(R"({"0": "경제"})"), {}},
        {u8("17"), {}},
        {u8("[]"), {}},
        {u8("  "), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.left(30).toStdString());
        rsColOrder() = {u8("before")};
        putList(kRsColOrderKey, c.stored);
        awaitTask(rsColOrderLoad());
        EXPECT_EQ(rsColOrder(), c.want);
        EXPECT_EQ(storedList(kRsColOrderKey), c.stored);
        // All rounds share one store, so a flag set by an early row would show up in the later
        // ones too. With it absent, the move is still due when a usable order is loaded.
        EXPECT_FALSE(storedList(kRsColOrderMovedKey)) << "an empty order moves nothing";
    }
    // A quote inside a name has to be escaped on saving, or the stored text would no longer parse
    // as a list.
    rsColOrder() = {u8("a"), u8("b \"c\"")};
    awaitTask(rsColOrderSave());
    EXPECT_EQ(storedList(kRsColOrderKey), u8(R"(["a","b \"c\""])"));
}

TEST_F(BoardColumnsTest, CardKindsNamesIconsAndColours) {
    struct KindCase {
        const char* extra;
        const char* kind;
    };
    // A missing, empty or null kind falls back to "event". Other values are taken as they are: a
    // number becomes its text, and " photo " keeps its spaces and so does not match "photo" in the
    // table below.
    const KindCase kinds[] = {{"{}", "event"},         {R"({"kind": ""})", "event"}, {R"({"kind": null})", "event"},
                              {R"({"kind": "photo"})", "photo"}, {R"({"kind": " photo "})", " photo "},
                              {R"({"kind": 3})", "3"}};
    for (const KindCase& c : kinds) {
        ResearchEvent e(u8("e"), QString(), u8("경제"));
        e.extra = js(c.extra);
        EXPECT_EQ(rsKindOf(e), u8(c.kind)) << c.extra;
    }
    struct Case {
        const char* kind;
        const char* ko;
        const char* en;
        const char* icon;
        QRgb color;
    };
    // The last two rows are unknown kinds: their name is shown unchanged in both languages, with
    // the circle icon and the same colour as "event". Colours are QRgb values, alpha first, so
    // 0xFF at the front means opaque.
    const Case cases[] = {
        {"event", "사건", "Events", "event_note", 0xFF5B6CC9},   {"story", "글", "Writings", "menu_book", 0xFF2E8B7A},
        {"insight", "통찰", "Insights", "lightbulb_outline", 0xFFC98A12},
        {"person", "인물", "People", "person", 0xFFC2547A},      {"photo", "사진", "Photos", "photo", 0xFF4E9A52},
        {"map", "map", "map", "circle", 0xFF5B6CC9},            {" photo ", " photo ", " photo ", "circle", 0xFF5B6CC9},
    };
    for (const Case& c : cases) {
        ui("ko");
        EXPECT_EQ(rsKindName(u8(c.kind)), u8(c.ko)) << c.kind;
        ui("en");
        EXPECT_EQ(rsKindName(u8(c.kind)), u8(c.en)) << c.kind;
        EXPECT_EQ(rsKindIcon(u8(c.kind)), u8(c.icon)) << c.kind;
        EXPECT_EQ(rsKindColor(u8(c.kind)), c.color) << c.kind;
    }
    // The order counts here, and an unknown kind such as "map" is not listed even though it gets a
    // name, an icon and a colour.
    EXPECT_EQ(kRsKinds(), (QStringList{u8("event"), u8("story"), u8("insight"), u8("person"), u8("photo")}));
}

} // namespace
} // namespace zelvora::test
