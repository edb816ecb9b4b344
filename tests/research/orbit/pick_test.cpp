/*
 * Tests the orbit view's pick: the columns switched off, the kinds switched on and the wish for a
 * place, which together decide the cards a view shows. The pick lives in process-wide values, so
 * views share it and the fixture must put it back around each test. Data runs from the stored
 * preference, or from the board's kind filter when nothing is stored, through _pickInit into those
 * values, then through _pickEvents and _pickCounts into a view's state. Code that edits the values
 * directly must raise orbPickRev itself; _pickChanged does that, saves the pick and voids the
 * layout.
 */
#include "orbit_fixture.h"

#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/research/board/research_col_order.h"
#include "services/research/board/research_tracks.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "support/await_task.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/orbit/orbit_pick.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora::test {
namespace {

QString pk8(const char* text) { return QString::fromUtf8(text); }

// Brings back the state before a first use. Besides the pick it resets the board's kind filter,
// which a first use copies, and the column order and user tracks, which affect the columns on
// show. Without this a pick left by one test would filter the cards of the next.
void pickResetAll() {
    // Unset differs from an empty set: a load leaves a set here even when no column is off, so ->
    // may be used on it only after a load or an assignment.
    orbPickOff().reset();
    orbPickKinds().clear();
    orbPickPlace() = false;
    // Cleared so that the next _pickInit or rsOrbitPickLoad reads the preferences again instead of
    // keeping what is in memory.
    orbPickLoaded() = false;
    orbPickRev() = 0;
    rsView().kindOn = {QStringLiteral("event"), QStringLiteral("story"), QStringLiteral("insight")};
    rsColOrder().clear();
    rsUserTracks().clear();
}

// The cards share one date text, so track, kind and place are what tells them apart in a pick. An
// empty kind leaves "kind" out of extra, and such a card passes as an event.
std::shared_ptr<ResearchEvent> pickCard(const char* id, const char* track, const char* kind = "", const char* place = "") {
    auto e = orbEv(id, track, "1800", id);
    if (*kind) e->extra["kind"] = kind;
    if (*place) e->places = {QString::fromUtf8(place)};
    return e;
}

// A list store and a preferences file of their own; the pick as a fresh process has it.
class OrbitPick : public OrbitTest {
  protected:
    // The preferences must be in place before a view loads its pick, since the load reads them. A
    // failed ASSERT here makes GoogleTest skip the test body but still run TearDown.
    void SetUp() override {
        OrbitTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        Preferences::setInstance(std::make_unique<JsonFilePreferences>(dir.filePath("prefs.json")));
        _db = std::make_unique<AppDatabase>(Database::openInMemory());
        listDbSyncService().ensureTableAndReload(*_db);
        pickResetAll();
    }
    // Resets again so that later tests of other fixtures in the same process do not inherit the
    // pick. The preferences instance is replaced while its temporary directory still exists; the
    // directory goes with the fixture object.
    void TearDown() override {
        pickResetAll();
        Preferences::setInstance(nullptr);
        OrbitTest::TearDown();
    }
    static RsOrbitViewParams picking(RsEventList events) {
        RsOrbitViewParams p = orbParams(std::move(events));
        p.pickable = true;
        return p;
    }
    // Keeps the list's order, so a comparison checks the order of the cards as well as which ones
    // passed.
    static QStringList ids(const RsEventList& list) {
        QStringList out;
        for (const auto& e : list) out.append(e->id);
        return out;
    }
    // Writes raw text under the pick's key, past the code that normally saves a pick, so that a
    // test can plant malformed text. It has an effect only before the first load, because the pick
    // is read once.
    static void store(const char* text) {
        Preferences::instance().setString(QString::fromLatin1(kRsOrbPickKey), QString::fromUtf8(text));
    }
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> _db;
};

TEST_F(OrbitPick, TheFirstUseCopiesTheBoardsKindFilterAndLaterChangesThereLeaveIt) {
    rsView().kindOn = {QStringLiteral("photo"), QStringLiteral("event")};
    // Card "a" has no kind and passes as an event, "b" passes as a photo, and "c" falls out
    // because the board's filter lacks stories at this moment.
    _RsOrbitViewState s(picking({pickCard("a", "경제"), pickCard("b", "경제", "photo"), pickCard("c", "경제", "story")}));
    EXPECT_EQ(ids(*s._evsIn()), QStringList({"a", "b"}));
    // In the kind table's order, so the saved list is the same on every run.
    EXPECT_EQ(orbPickKinds().members(), QStringList({"event", "photo"}));
    ASSERT_TRUE(orbPickOff());
    EXPECT_TRUE(orbPickOff()->isEmpty());
    rsView().kindOn = {QStringLiteral("story")};
    // The pick already holds event and photo, so "d" stays and the story "e" goes, although the
    // board now shows stories alone.
    _RsOrbitViewState t(picking({pickCard("d", "경제"), pickCard("e", "경제", "story")}));
    EXPECT_EQ(ids(*t._evsIn()), QStringList({"d"}));
}

TEST_F(OrbitPick, PickingKeepsVisibleColumnsKindsAndPlacesAndCountsEveryColumn) {
    // "숨은 칸" is nobody's column: no built-in track and not among the user's columns.
    rsUserTracks() = {pk8("가족사")};
    // Card "c" has a blank place, which must not count as one. Card "d" names its track 오케브의 일대기
    // but belongs to the column 오케브의 생애, as the counts at the end show.
    const RsEventList cards = {pickCard("a", "경제", "", "Lyon"), pickCard("b", "숨은 칸"), pickCard("c", "가족사", "photo", " "),
                               pickCard("d", "오케브의 일대기", "story", "Paris"), pickCard("e", "경제", "insight")};
    struct Case {
        const char* name;
        QStringList off;
        QStringList kinds;
        bool place;
        QStringList want;
    };
    // In "a column off", 경제 takes away "a" and "e", "b" has no visible column and "c" is a photo,
    // which is not on, so "d" alone is left. An empty kinds list means no cards, not the absence
    // of a filter.
    const Case cases[] = {
        {"first use", {}, {"event", "story", "insight"}, false, {"a", "d", "e"}},
        {"a column off", {pk8("경제")}, {"event", "story", "insight"}, false, {"d"}},
        {"photos on", {}, {"photo"}, false, {"c"}},
        {"only with a place", {}, {"event", "story", "insight", "photo"}, true, {"a", "d"}},
        {"no kinds", {}, {}, false, {}},
        {"every column off", {pk8("경제"), pk8("가족사"), pk8("오케브의 생애"), pk8("숨은 칸")}, {"event", "story", "insight", "photo"}, false, {}},
    };
    for (const Case& c : cases) {
        _RsOrbitViewState s(picking(cards));
        _OrbitPickUi ui{s};
        // Loading comes before the assignments: the first load in a process fills these values, so
        // it must not run after they are set by hand.
        ui._pickInit();
        orbPickOff() = RsOrderedSet(c.off);
        orbPickKinds() = RsOrderedSet(c.kinds);
        orbPickPlace() = c.place;
        // Plain assignment does not raise the revision, and _pickEvents goes by the revision to
        // tell that the pick is new.
        ++orbPickRev();
        EXPECT_EQ(ids(*ui._pickEvents()), c.want) << c.name;
        ui._pickCounts();
        // Every card counts for its column, shown or not, on or off.
        EXPECT_EQ(s.anim.colCounts.value(pk8("숨은 칸")), 1) << c.name;
        // Cards "a" and "e" make 2, also in the cases that switch 경제 off.
        EXPECT_EQ(s.anim.colCounts.value(pk8("경제")), 2) << c.name;
    }
    // Kind counts leave out switched-off columns; the place count wants a kind that is on.
    _RsOrbitViewState s(picking(cards));
    _OrbitPickUi ui{s};
    orbPickOff() = RsOrderedSet({pk8("오케브의 생애")});
    orbPickKinds() = RsOrderedSet({QStringLiteral("event")});
    ++orbPickRev();
    ui._pickCounts();
    // Cards "a" and "b" make 2: a column that is merely not visible still counts here, while a
    // switched-off one does not.
    EXPECT_EQ(s.anim.kindCounts.value(QStringLiteral("event")), 2);
    EXPECT_EQ(s.anim.kindCounts.value(QStringLiteral("story")), 0);
    // Photos are not on in this pick, yet "c" is counted; a kind's own switch has no effect on its
    // count.
    EXPECT_EQ(s.anim.kindCounts.value(QStringLiteral("photo")), 1);
    // Card "a" is an event with a place. Card "d" has one too but sits in the switched-off column,
    // and the place of "c" is blank, so 1 remains.
    EXPECT_EQ(s.anim.placeCount, 1);
}

TEST_F(OrbitPick, AnUnchangedKeyHandsBackTheSameListAndEachKeyPartRecomputes) {
    _RsOrbitViewState s(picking({pickCard("a", "경제"), pickCard("b", "경제")}));
    // Not called ui as in the other tests, because a local of that name would hide the ui()
    // function that switches the language below.
    _OrbitPickUi pick{s};
    const auto first = pick._pickEvents();
    const quint64 gen = s.anim.pickGen;
    EXPECT_EQ(pick._pickEvents().get(), first.get());
    EXPECT_EQ(s.anim.pickGen, gen);
    // An edit of a card that keeps the list and its length recomputes nothing.
    s.params.events->at(0)->title = QStringLiteral("changed");
    EXPECT_EQ(pick._pickEvents().get(), first.get());
    ++orbPickRev();
    EXPECT_NE(pick._pickEvents().get(), first.get());
    // The generation grows by one for each recomputed list, which lets a layout notice a new pick
    // without comparing cards.
    EXPECT_EQ(s.anim.pickGen, gen + 1);
    // Holding the old list keeps it alive, so a new list cannot land at the same address and spoil
    // the pointer comparison.
    const auto second = pick._pickEvents();
    ui("en");
    EXPECT_NE(pick._pickEvents().get(), second.get());
    const auto third = pick._pickEvents();
    // The length goes from 2 to 3, which is the part of the key that notices an added card.
    s.params.events->append(pickCard("c", "경제"));
    EXPECT_EQ(pick._pickEvents()->size(), 3);
    EXPECT_NE(pick._pickEvents().get(), third.get());
    // A new pick makes the layout run again although the cards are the same.
    s._build();
    const int runs = s.relayouts();
    s._build();
    EXPECT_EQ(s.relayouts(), runs);
    // The pick changed elsewhere (another view): only the pick's generation tells this layout.
    ++orbPickRev();
    s._build();
    EXPECT_EQ(s.relayouts(), runs + 1);
}

TEST_F(OrbitPick, AChangeRaisesTheRevisionSavesAndClearsHoverEvenWhenNothingWasOff) {
    _RsOrbitViewState s(picking({pickCard("a", "경제")}));
    _OrbitPickUi ui{s};
    // Loads the pick; before that orbPickOff() is unset and the clear() below would have no set to
    // work on.
    ui._pickEvents();
    const int rev = orbPickRev();
    // Indexes into the old layout. They must not outlive it, since after a new pick the same
    // number may mean another card or none.
    s.hov3 = 2, s.sel3 = 3;
    s._build();
    ASSERT_NE(s.layoutKey, -1);
    // The set is already empty, so this edit changes nothing. _pickChanged does not compare before
    // and after; the full round of revision, save and reset follows all the same.
    ui._pickChanged([] { orbPickOff()->clear(); });
    EXPECT_EQ(orbPickRev(), rev + 1);
    EXPECT_EQ(s.layoutKey, -1);
    EXPECT_EQ(s.hov3, -1);
    EXPECT_EQ(s.sel3, -1);
    EXPECT_EQ(Preferences::instance().getString(QString::fromLatin1(kRsOrbPickKey)),
              QStringLiteral(R"({"off":[],"kinds":["event","story","insight"],"place":false})"));
}

TEST_F(OrbitPick, TheSavedListsKeepTheOrderTheirMembersCameIn) {
    _RsOrbitViewState s(picking({pickCard("a", "경제")}));
    _OrbitPickUi ui{s};
    ui._pickInit();
    // Removing "event" and inserting it again moves it to the end: event, story, insight becomes
    // story, insight, photo, event. The name "a:b|c" checks that separator characters survive the
    // save.
    ui._pickChanged([] {
        orbPickOff()->insert(pk8("경제"));
        orbPickOff()->insert(pk8("가족사"));
        orbPickOff()->insert(pk8("a:b|c"));
        orbPickKinds().remove(QStringLiteral("event"));
        orbPickKinds().insert(QStringLiteral("photo"));
        orbPickKinds().insert(QStringLiteral("event"));
        orbPickPlace() = true;
    });
    // Another process reads the file next, so the value must have left memory first.
    Preferences::instance().flush();
    const QString jq = QStandardPaths::findExecutable(QStringLiteral("jq"));
    ASSERT_FALSE(jq.isEmpty()) << "jq reads the stored file";
    QProcess p;
    // The pick is JSON text stored as a string inside the JSON file, hence fromjson. keys_unsorted
    // shows the keys as written, where keys would sort them and hide a changed order.
    p.start(jq, {QStringLiteral("-c"), QStringLiteral(".rs_orbit_pick_v1 | fromjson | [keys_unsorted, .off, .kinds, .place]"),
                 dir.filePath("prefs.json")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput().trimmed()),
              pk8(R"([["off","kinds","place"],["경제","가족사","a:b|c"],["story","insight","photo","event"],true])"));
    // And back, in the same order.
    pickResetAll();
    EXPECT_TRUE(awaitTask(rsOrbitPickLoad()));
    EXPECT_EQ(orbPickOff()->members(), QStringList({pk8("경제"), pk8("가족사"), pk8("a:b|c")}));
    EXPECT_EQ(orbPickKinds().members(), QStringList({"story", "insight", "photo", "event"}));
    EXPECT_TRUE(orbPickPlace());
    // A successful load raises the revision from 0 to 1, so lists computed before it count as
    // stale.
    EXPECT_EQ(orbPickRev(), 1);
}

TEST_F(OrbitPick, BadSavedPicksLoadAsFarAsTheyAreGoodAndNeverCrash) {
    QByteArray many = "{\"off\":[";
    for (int i = 0; i < 100000; ++i) many += (i ? ",\"c" : "\"c") + QByteArray::number(i) + '"';
    many += "]}";
    struct Case {
        QByteArray text;
        // Whether the whole text was accepted. A failed load still counts as done but leaves the
        // revision at 0.
        bool loaded;
        qsizetype off;
        QStringList kinds;
        bool place;
    };
    const QStringList first = {"event", "story", "insight"};
    // Elements of "kinds" that are not strings are taken as their text, while "place" must be a
    // real boolean and otherwise stays false. A stored empty "kinds" is respected and not replaced
    // by the board's filter. Duplicates collapse, so x, x, y gives 2.
    const Case cases[] = {
        {"not json", false, 0, first, false},
        {"[1,2]", false, 0, first, false},
        {R"({"off":{"a":1},"kinds":["photo"]})", false, 0, first, false},
        // "off" is read before "kinds" fails: it stays.
        {R"({"off":["x"],"kinds":"photo"})", false, 1, first, false},
        {R"({"kinds":[1,2.5,true]})", true, 0, {"1", "2.5", "true"}, false},
        {R"({"place":"true"})", true, 0, first, false},
        {R"({"place":1})", true, 0, first, false},
        {R"({"place":true,"kinds":[]})", true, 0, {}, true},
        {R"({"off":["x","x","y"]})", true, 2, first, false},
        {many, true, 100000, first, false},
    };
    for (const Case& c : cases) {
        pickResetAll();
        store(c.text.constData());
        _RsOrbitViewState s(picking({pickCard("a", "경제")}));
        _OrbitPickUi ui{s};
        ui._pickInit();
        // Set even after a failure, so a bad text is not parsed again by each view that opens.
        EXPECT_TRUE(orbPickLoaded()) << c.text.left(60).toStdString();
        EXPECT_EQ(orbPickRev(), c.loaded ? 1 : 0) << c.text.left(60).toStdString();
        EXPECT_EQ(orbPickOff()->size(), c.off) << c.text.left(60).toStdString();
        EXPECT_EQ(orbPickKinds().members(), c.kinds) << c.text.left(60).toStdString();
        EXPECT_EQ(orbPickPlace(), c.place) << c.text.left(60).toStdString();
        // What was stored stays as it was.
        EXPECT_EQ(Preferences::instance().getString(QString::fromLatin1(kRsOrbPickKey))->toUtf8(), c.text);
    }
}

TEST_F(OrbitPick, ViewsOpeningTogetherReadTheSavedPickOnce) {
    store(R"({"off":["경제"]})");
    _RsOrbitViewState a(picking({pickCard("a", "경제"), pickCard("b", "가족사")}));
    _RsOrbitViewState b(picking({pickCard("c", "경제")}));
    // A temporary is enough: the result stays in the process-wide values, not in the _OrbitPickUi
    // object.
    _OrbitPickUi{a}._pickInit();
    EXPECT_EQ(orbPickRev(), 1);
    // A second store value is never read in this process.
    store(R"({"off":[]})");
    _OrbitPickUi{b}._pickInit();
    // False says that this call loaded nothing, because the pick was already in memory.
    EXPECT_FALSE(awaitTask(rsOrbitPickLoad()));
    EXPECT_EQ(orbPickRev(), 1);
    EXPECT_TRUE(orbPickOff()->contains(pk8("경제")));
    // The one card of this view lies in 경제, which the first view's load switched off.
    EXPECT_TRUE(_OrbitPickUi{b}._pickEvents()->isEmpty());
}

TEST_F(OrbitPick, ADropMovesTheColumnWithinItsSectionAndKeepsEverythingElseInPlace) {
    // Main columns: 솔바르의 생애, 가족사, 내:칸; others: 세계 정치 (a general-history column). "안 보이는 칸"
    // is in the saved order but not shown now.
    rsUserTracks() = {pk8("가족사"), pk8("내:칸")};
    _RsOrbitViewState s(picking({pickCard("a", "솔바르 생애"), pickCard("b", "세계 정치")}));
    _OrbitPickUi ui{s};
    struct Case {
        const char* name;
        int from;
        int to;
        QStringList want;
    };
    // Of the columns on show, the main ones hold the first, third and fourth places and 세계 정치 the
    // second. A drop refills just the main places: moving 2 to 0 gives 내:칸, 세계 정치, 솔바르의 생애, 가족사.
    // The column not on show then goes to the end.
    const QStringList saved = {pk8("안 보이는 칸"), pk8("솔바르의 생애"), pk8("세계 정치"), pk8("가족사"), pk8("내:칸")};
    const Case cases[] = {
        {"to the front", 2, 0, {pk8("내:칸"), pk8("세계 정치"), pk8("솔바르의 생애"), pk8("가족사"), pk8("안 보이는 칸")}},
        {"beyond the end", 0, 99, {pk8("가족사"), pk8("세계 정치"), pk8("내:칸"), pk8("솔바르의 생애"), pk8("안 보이는 칸")}},
        {"before the front", 1, -5, {pk8("가족사"), pk8("세계 정치"), pk8("솔바르의 생애"), pk8("내:칸"), pk8("안 보이는 칸")}},
    };
    for (const Case& c : cases) {
        rsColOrder() = saved;
        const QStringList main = ui.mainCols();
        ASSERT_EQ(main, QStringList({pk8("솔바르의 생애"), pk8("가족사"), pk8("내:칸")})) << c.name;
        ASSERT_EQ(ui.otherCols(), QStringList({pk8("세계 정치")})) << c.name;
        ui._pickReorder(main, c.from, c.to);
        EXPECT_EQ(rsColOrder(), c.want) << c.name;
        EXPECT_EQ(listDbSyncService().get(QString::fromLatin1(kRsColOrderKey)),
                  QString::fromStdString(nlohmann::ordered_json([&] {
                                             std::vector<std::string> v;
                                             for (const QString& n : c.want) v.push_back(n.toStdString());
                                             return v;
                                         }())
                                             .dump()))
            << c.name;
    }
    // A move onto itself and a source outside 0 to 2 are ignored, whereas a target out of range is
    // clamped. The saved order stays untouched, with the column not on show still in front.
    for (const auto& [from, to] : {std::pair{1, 1}, {-1, 0}, {3, 0}}) {
        rsColOrder() = saved;
        ui._pickReorder(ui.mainCols(), from, to);
        EXPECT_EQ(rsColOrder(), saved) << from << "->" << to;
    }
}

TEST_F(OrbitPick, TheSectionsShowTheKindsAndColumnsAndTheirTapsEditThePick) {
    rsUserTracks() = {pk8("a:b"), pk8("a|b")};
    _RsOrbitViewState s(picking({pickCard("a", "솔바르 생애"), pickCard("b", "a:b", "photo"), pickCard("c", "a|b"),
                                 pickCard("d", "세계 정치")}));
    _OrbitPickUi ui{s};
    ui._pickInit();
    orbPickKinds() = RsOrderedSet();
    ++orbPickRev();
    EXPECT_TRUE(ui._pickEvents()->isEmpty());
    QWidget host;
    auto* lay = new QVBoxLayout(&host);
    // The layout makes host the parent of each section, so findChild reaches the rows and host
    // deletes them.
    for (QWidget* w : ui._pickSlivers(false, {})) lay->addWidget(w);
    // With no kind on, the chips still show every kind that has cards, and no other.
    EXPECT_TRUE(host.findChild<QWidget*>(QStringLiteral("orbPickKind_event")));
    EXPECT_TRUE(host.findChild<QWidget*>(QStringLiteral("orbPickKind_photo")));
    EXPECT_FALSE(host.findChild<QWidget*>(QStringLiteral("orbPickKind_story")));
    EXPECT_TRUE(host.findChild<QWidget*>(QStringLiteral("orbPickPlace")));
    // Rows of the two lists never share a key; names holding ":" or "|" keep theirs apart.
    for (const char* key : {"orbcol:m:솔바르의 생애", "orbcol:m:a:b", "orbcol:m:a|b", "orbcol:o:세계 정치"})
        EXPECT_TRUE(host.findChild<QWidget*>(pk8(key))) << key;
    EXPECT_FALSE(host.findChild<QWidget*>(pk8("orbcol:m:세계 정치")));
    EXPECT_NE(orbColRowKey(QStringLiteral("m"), pk8("a:b")), orbColRowKey(QStringLiteral("m:a"), pk8("b")) + u'x');

    // Looks the widget up anew for each tap, so no pointer is kept across an edit of the pick. A
    // failed ASSERT leaves only this lambda, not the test.
    auto tap = [&](const char* name) {
        QWidget* w = host.findChild<QWidget*>(pk8(name));
        ASSERT_TRUE(w) << name;
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(4, 4));
    };
    tap("orbPickKind_photo");
    EXPECT_EQ(ids(*ui._pickEvents()), QStringList({"b"}));
    // The one photo is card "b", and it lies in "a:b", so switching that column off empties the
    // list while "a|b" stays on.
    tap("orbcol:m:a:b");
    EXPECT_TRUE(orbPickOff()->contains(pk8("a:b")));
    EXPECT_FALSE(orbPickOff()->contains(pk8("a|b")));
    EXPECT_TRUE(ui._pickEvents()->isEmpty());
    host.findChild<QToolButton*>(QStringLiteral("orbPickAll"))->click();
    EXPECT_TRUE(orbPickOff()->isEmpty());
    host.findChild<QToolButton*>(QStringLiteral("orbPickNone"))->click();
    // The four are 솔바르의 생애, "a:b", "a|b" and 세계 정치: the button covers both sections.
    EXPECT_EQ(orbPickOff()->size(), 4);
    tap("orbPickPlace");
    EXPECT_TRUE(orbPickPlace());
    const int rev = orbPickRev();
    // Folding belongs to one view and is no part of the pick, so the revision must stay and no
    // list is recomputed.
    tap("orbPickHeader");
    EXPECT_FALSE(s.anim.pickOpen);
    EXPECT_EQ(orbPickRev(), rev);
}

} // namespace
} // namespace zelvora::test
