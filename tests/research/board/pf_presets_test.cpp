/*
 * Follows the board's presets from the text in the preferences file, through loading and
 * conversion into filter conditions, to the background warming that fills the page's filter cache.
 * A test stores a list with storeAndReopen, then awaits rsLoadPresets itself or opens a page,
 * which loads the list when it starts. storeAndReopen also snapshots the preferences file and its
 * journal, and expectNothingWritten compares the disk with those snapshots, so it has to come
 * after. The preset list, the grade order and the Preferences instance are shared by the whole
 * process, which is why SetUp and TearDown put them back.
 */
#include "page_shell_fixture.h"

#include "services/research/board/research_cells.h"
#include "services/research/board/research_columns.h"
#include "services/research/board/rs_presets.h"
#include "support/await_task.h"
#include "ui/research/board/views/rs_master_view.h"

#include <QFile>
#include <climits>

namespace zelvora::test {
namespace {

using J = nlohmann::ordered_json;

// A preset without an id becomes "?", so it still takes its place in the compared list instead of
// vanishing from it.
QStringList pfIds(const QList<RsPreset>& presets) {
    QStringList out;
    for (const RsPreset& p : presets) out.append(QString::fromStdString(p.value("id", std::string("?"))));
    return out;
}

// Expects strings: get throws on an element of another type, which fails the test.
QStringList pfTexts(const J& list) {
    QStringList out;
    for (const J& e : list) out.append(QString::fromStdString(e.get<std::string>()));
    return out;
}

QByteArray pfBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// The order matters: the ids are compared as a list, and the tests below pick built-in presets by
// position, 0 for "b_tavir" up to 3 for "b_grade1".
const QStringList kPfBuiltinIds = {"b_tavir", "b_world", "b_velmar", "b_grade1"};

// The preferences live in a real file under the test's home; each test writes what it needs,
// then reads through a fresh store, as a new start would.
class PfPresets : public PageShellFixture {
  protected:
    void SetUp() override {
        PageShellFixture::SetUp();
        // A list loaded by an earlier test would still count as loaded, and then this test's file
        // would not be read.
        rsPresetsResetForTests();
        prefsFile = QDir::homePath() + QStringLiteral("/pf_prefs.json");
        Preferences::setInstance(std::make_unique<JsonFilePreferences>(prefsFile));
    }
    void TearDown() override {
        rsPresetsResetForTests();
        // The warming test turns the grade order on, and it would change the conditions of later
        // tests if it stayed on.
        rsGradeSort() = false;
        PageShellFixture::TearDown();
        // The file-backed preferences stay in place until the base fixture has torn down; the
        // memory ones then keep later tests away from this file.
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
    }
    // Stores `value` (or nothing) and starts the store again from the file.
    void storeAndReopen(const std::function<void(Preferences&)>& write) {
        // The current store lets go of the file before the writer opens it, and the writer's block
        // ends before the reader opens it, so two stores never work on it at once.
        Preferences::setInstance(nullptr);
        {
            JsonFilePreferences writer(prefsFile);
            // One test may call this several times on the same file. Without the removal, a case
            // that stores nothing would find the text of the case before it.
            writer.remove(QString::fromLatin1(kRsPresetsKey));
            if (write) write(writer);
            // An unrelated key, so that a test can also see that loading presets leaves the other
            // settings alone.
            writer.setString(QStringLiteral("pf_marker"), QStringLiteral("kept"));
            writer.flush();
        }
        auto reader = std::make_unique<JsonFilePreferences>(prefsFile);
        // Whatever the reader has pending after opening goes to disk before the snapshots, so it
        // cannot be mistaken later for a write by the presets.
        reader->flush();
        // Read before the move below, which leaves `reader` empty.
        journalFile = reader->journalPath();
        Preferences::setInstance(std::move(reader));
        fileBefore = pfBytes(prefsFile);
        journalBefore = pfBytes(journalFile);
    }
    void expectNothingWritten() {
        // Brings a write that is still held in memory to the disk, where the comparison can see
        // it.
        Preferences::instance().flush();
        EXPECT_EQ(pfBytes(prefsFile), fileBefore) << "the presets are only read";
        EXPECT_EQ(pfBytes(journalFile), journalBefore);
    }
    // The key joins the store's present data with the condition, so it is worked out on each call
    // and not kept across a change of the board.
    static quint64 keyOf(const RsMvCondition& cond) { return rsMvCondKey(rsMvDataKey(researchStore()), cond); }
    // When the text gives no condition, the failure is reported with that text and a default
    // condition lets the test run on.
    static RsMvCondition condOf(const char* json) {
        const std::optional<RsMvCondition> c = rsPresetCondition(J::parse(json));
        EXPECT_TRUE(c) << json;
        return c.value_or(RsMvCondition{});
    }
    // Looks at the keys alone. Asking for the list itself could compute and store the very entry
    // whose absence is being tested.
    static bool cached(TavirResearchPageState* s, const RsMvCondition& cond) { return s->_mvFilter.cacheKeys().contains(keyOf(cond)); }

    QString prefsFile;
    QString journalFile;
    QByteArray fileBefore;
    QByteArray journalBefore;
};

// A stored value counts when it is a JSON list whose elements are all objects. One bad element
// drops the whole list: {"id":"mine"} followed by 3 gives the four built-ins, not "mine" alone. An
// empty list is valid and gives no presets at all.
TEST_F(PfPresets, TheStoredListReplacesTheBuiltinsWholeAndAnythingElseGivesTheBuiltins) {
    struct Case {
        const char* name;
        std::function<void(Preferences&)> write;
        QStringList ids;
    };
    // Makes a writer that stores `t` as it stands, so text that is not valid JSON reaches the file
    // too.
    const auto text = [](const char* t) { return [t](Preferences& p) { p.setString(QString::fromLatin1(kRsPresetsKey), QString::fromUtf8(t)); }; };
    const Case cases[] = {
        {"nothing stored", {}, kPfBuiltinIds},
        {"one object", text(R"([{"id":"mine","name":"Mine","off":["T1"]}])"), {"mine"}},
        {"two objects in order", text(R"([{"id":"z"},{"id":"a"}])"), {"z", "a"}},
        {"an empty list", text("[]"), {}},
        {"not JSON", text("[{\"id\":\"mine\""), kPfBuiltinIds},
        {"plain words", text("presets please"), kPfBuiltinIds},
        {"an object, not a list", text(R"({"id":"mine"})"), kPfBuiltinIds},
        {"JSON null", text("null"), kPfBuiltinIds},
        {"a list holding a non-object", text(R"([{"id":"mine"}, 3])"), kPfBuiltinIds},
        {"a list holding a string", text(R"(["b_world"])"), kPfBuiltinIds},
        {"stored as a bool", [](Preferences& p) { p.setBool(QString::fromLatin1(kRsPresetsKey), true); }, kPfBuiltinIds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the loaded mark of the case before; otherwise rsLoadPresets would keep that
        // case's list.
        rsPresetsResetForTests();
        storeAndReopen(c.write);
        awaitTask(rsLoadPresets());
        EXPECT_TRUE(rsPresetsLoaded());
        EXPECT_EQ(pfIds(rsPresets()), c.ids);
        expectNothingWritten();
        EXPECT_EQ(Preferences::instance().getString(QStringLiteral("pf_marker")), QStringLiteral("kept"));
    }
}

TEST_F(PfPresets, ASecondPageDoesNotReadThePreferenceAgain) {
    storeAndReopen({});
    TavirResearchPage* first = openPage();
    ASSERT_TRUE(first);
    EXPECT_TRUE(rsPresetsLoaded()) << "the page loads the presets when it starts";
    EXPECT_EQ(pfIds(rsPresets()), kPfBuiltinIds);

    // Changes the preference after the first load. A second read would show up as the single id
    // "late".
    Preferences::instance().setString(QString::fromLatin1(kRsPresetsKey), QStringLiteral(R"([{"id":"late"}])"));
    // The first page is gone before the second opens, so the loaded list has to outlast the page
    // that loaded it.
    window.reset();
    pageShellDrain();
    TavirResearchPage* second = openPage();
    ASSERT_TRUE(second);
    EXPECT_EQ(pfIds(rsPresets()), kPfBuiltinIds);
}

TEST_F(PfPresets, TheBuiltinsHideTheirGroupsAndNeverAUserColumn) {
    const QList<RsPreset> presets = rsBuiltinPresets();
    ASSERT_EQ(pfIds(presets), kPfBuiltinIds);
    const QStringList& tracks = kRsTracks();
    ASSERT_EQ(tracks.size(), 27);
    // The last 12 of the 27 tracks are the general group, and the 15 before them are the faith
    // group.
    const QStringList general(tracks.cend() - 12, tracks.cend());
    const QStringList faith(tracks.cbegin(), tracks.cend() - 12);
    const QStringList& velmar = kRsVelmarCols();
    ASSERT_EQ(velmar.size(), 4);
    // These four count as other columns, so hiding them means naming them in "off". A column made
    // by the user is named in no built-in preset and therefore stays visible.
    for (const QString& v : velmar) EXPECT_TRUE(rsIsOther(v)) << v.toStdString();

    // Compared in order: tracks as kRsTracks lists them, then the four Velmar columns. Preset 0
    // hides 12 + 4 = 16 columns, preset 1 hides 15 + 4 = 19, preset 2 hides the 27 tracks, and
    // preset 3 hides none but narrows by grade.
    EXPECT_EQ(pfTexts(presets[0]["off"]), general + velmar);
    EXPECT_EQ(pfTexts(presets[1]["off"]), faith + velmar);
    EXPECT_EQ(pfTexts(presets[2]["off"]), tracks);
    EXPECT_TRUE(presets[3]["off"].empty());
    EXPECT_EQ(presets[3]["grades"], J::array({1}));
    EXPECT_EQ(presets[3]["gsort"], true);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(presets[i]["grades"], J::array()) << i;
        EXPECT_EQ(presets[i]["gsort"], false) << i;
    }
    const QStringList names = {QStringLiteral("타비르 전체"), QStringLiteral("세계사"), QStringLiteral("벨마르"), QStringLiteral("1 (세계)")};
    for (int i = 0; i < 4; ++i) {
        const RsPreset& p = presets[i];
        QStringList keys;
        // ordered_json walks its members in insertion order, so this fixes the order of the
        // members as well as their names.
        for (auto it = p.begin(); it != p.end(); ++it) keys.append(QString::fromStdString(it.key()));
        EXPECT_EQ(keys, QStringList({"id", "builtin", "name", "mode", "off", "kinds", "grades", "gsort", "q"})) << i;
        EXPECT_EQ(QString::fromStdString(p["name"].get<std::string>()), names[i]);
        EXPECT_EQ(p["builtin"], true);
        EXPECT_EQ(p["mode"], "board");
        EXPECT_EQ(p["kinds"], J::array({"event", "story", "insight"}));
        EXPECT_EQ(p["q"], "");
    }

    // "b_world" over a board with a card in each group: the general history and the user's own
    // column stay.
    ResearchStore store;
    auto list = std::make_shared<RsEventList>();
    const QString user = QStringLiteral("나의 칸");
    // The first and last column of each group, so that a split placed one column off would show.
    // Of the seven cards the faith and Velmar pairs go, and three remain.
    for (const QString& track : {faith.first(), faith.last(), general.first(), general.last(), velmar.first(), velmar.last(), user}) {
        auto e = std::make_shared<ResearchEvent>(track, QString(), track);
        e->year = QStringLiteral("1900");
        list->append(e);
    }
    store.events = list;
    RsMasterFilter filter;
    const std::optional<RsMvCondition> world = rsPresetCondition(presets[1]);
    ASSERT_TRUE(world);
    QStringList shown;
    for (const auto& e : *filter.events(store, {}, *world)) shown.append(e->track);
    EXPECT_EQ(shown, QStringList({general.first(), general.last(), user}));
}

// A missing or null member takes its default: no query, nothing hidden, all three kinds, no
// grades. A member of the wrong shape, or a grade that is not a number, gives no condition at all,
// so [1, null] is refused and not read as {1}.
TEST_F(PfPresets, EachPresetGivesItsConditionAndABadMemberEndsTheWarming) {
    const QSet<QString> three = {"event", "story", "insight"};
    struct Case {
        const char* json;
        std::optional<RsMvCondition> cond;
    };
    // The query is trimmed and lowercased, and 1844 becomes "1844". Hidden columns form a set of
    // texts, so ["T1", 7, "T1"] leaves "T1" and "7". Grades are cut toward zero, 2.9 to 2 and -3.5
    // to -3, and 1e30 stops at INT_MAX. An empty "kinds" stays empty, unlike a missing one, and
    // "gsort" counts only as the boolean true.
    const Case cases[] = {
        {R"({})", RsMvCondition{"", {}, three, {}, false}},
        {R"({"id":"x","builtin":true,"name":"n","mode":"table"})", RsMvCondition{"", {}, three, {}, false}},
        {R"({"kinds":null,"off":null,"grades":null,"q":null})", RsMvCondition{"", {}, three, {}, false}},
        {R"({"kinds":["event"]})", RsMvCondition{"", {}, {"event"}, {}, false}},
        {R"({"kinds":[]})", RsMvCondition{"", {}, {}, {}, false}},
        {R"({"gsort":true})", RsMvCondition{"", {}, three, {}, true}},
        {R"({"gsort":"true"})", RsMvCondition{"", {}, three, {}, false}},
        {R"({"gsort":1})", RsMvCondition{"", {}, three, {}, false}},
        {R"({"q":"  Great WAR "})", RsMvCondition{"great war", {}, three, {}, false}},
        {R"({"q":1844})", RsMvCondition{"1844", {}, three, {}, false}},
        {R"({"off":["T1", 7, "T1"]})", RsMvCondition{"", {"T1", "7"}, three, {}, false}},
        {R"({"grades":[1, 2.9, -3.5]})", RsMvCondition{"", {}, three, {1, 2, -3}, false}},
        {R"({"grades":[1e30, -1e30]})", RsMvCondition{"", {}, three, {INT_MAX, INT_MIN}, false}},
        {R"({"grades":["1"]})", std::nullopt},
        {R"({"grades":[1, null]})", std::nullopt},
        {R"({"grades":[true]})", std::nullopt},
        {R"({"grades":1})", std::nullopt},
        {R"({"off":"T1"})", std::nullopt},
        {R"({"kinds":{"event":true}})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const std::optional<RsMvCondition> got = rsPresetCondition(J::parse(c.json));
        // Ends the test on a mismatch, since the members compared below exist only when both sides
        // hold a condition.
        ASSERT_EQ(got.has_value(), c.cond.has_value());
        if (!got) continue;
        EXPECT_EQ(got->query, c.cond->query);
        EXPECT_EQ(got->offTracks, c.cond->offTracks);
        EXPECT_EQ(got->kinds, c.cond->kinds);
        EXPECT_EQ(got->grades, c.cond->grades);
        EXPECT_EQ(got->sortByGrade, c.cond->sortByGrade);
    }
}

TEST_F(PfPresets, TheBoardsLoadWarmsEveryBuiltinAndAViewAskingAWarmedConditionGetsTheCachedList) {
    // Stored before the page opens, because the page's own load has to find it. The grades 1 and 2
    // differ so that "b_grade1" keeps e1 alone.
    putList(QString::fromLatin1(ResearchStore::kBoardKey),
            QStringLiteral(R"({"stories":[],"events":[{"id":"e1","title":"A","year":"1850","track":"T1","importance":1},
                {"id":"e2","title":"B","year":"1860","track":"T2","importance":2}]})"));
    storeAndReopen({});
    TavirResearchPage* page = openPage();
    ASSERT_TRUE(page);
    TavirResearchPageState* s = page->state();
    QList<RsMvCondition> conds;
    for (const RsPreset& p : rsBuiltinPresets()) conds.append(*rsPresetCondition(p));
    // The page starts this warming itself and the test holds no task to await, so it polls the
    // cache until all four keys are there.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::all_of(conds.cbegin(), conds.cend(), [s](const auto& c) { return cached(s, c); }); }, 15000))
        << "the four presets are warmed after the board's load";

    // Taken once all four are cached, so a later rise would mean that a warmed condition was
    // computed again.
    const int computed = s->_mvFilter.computed();
    const std::shared_ptr<const RsEventList> warmed = s->_mvEventsFor(conds[3]);
    EXPECT_EQ(s->_mvFilter.computed(), computed) << "a warmed condition is answered from the cache";
    ASSERT_EQ(warmed->size(), 1);
    EXPECT_EQ(warmed->first()->id, "e1");
    // The master view asking what "b_grade1" asks gets that very list.
    s->rebuild([] {
        // Both settings are needed: "b_grade1" asks for grade 1 and for the grade order, and
        // either one alone would be a different condition with its own key.
        rsView().gradeOn = {1};
        rsGradeSort() = true;
    });
    ASSERT_TRUE(page->masterView());
    // Compares pointers, not contents: an equal list computed anew would fail here.
    EXPECT_EQ(page->masterView()->events().get(), warmed.get());
    EXPECT_EQ(s->_mvFilter.computed(), computed);
    expectNothingWritten();
}

TEST_F(PfPresets, WarmingStopsAtANonNumericGradeAndWarmsTheOnesBefore) {
    storeAndReopen({});
    TavirResearchPage* page = openPage();
    ASSERT_TRUE(page);
    TavirResearchPageState* s = page->state();
    // Replaces the loaded list in memory. The first two convert, the third holds the grade "2" as
    // a string and gives no condition, and the fourth is good but comes after it.
    rsPresets() = {J::parse(R"({"q":"alpha","gsort":"true"})"), J::parse(R"({"q":"beta","grades":[2]})"),
                   J::parse(R"({"q":"gamma","grades":[1,"2"]})"), J::parse(R"({"q":"delta"})")};
    EXPECT_NO_THROW(awaitTask(s->_warmPresets(), 15000));
    EXPECT_TRUE(cached(s, condOf(R"({"q":"alpha"})"))) << "no kinds: all three; a string \"true\": no grade order";
    EXPECT_FALSE(cached(s, condOf(R"({"q":"alpha","gsort":true})")));
    EXPECT_TRUE(cached(s, condOf(R"({"q":"beta","grades":[2]})")));
    // The valid grade 1 beside the bad one is not warmed by itself either.
    EXPECT_FALSE(cached(s, condOf(R"({"q":"gamma","grades":[1]})")));
    EXPECT_FALSE(cached(s, condOf(R"({"q":"delta"})"))) << "nothing after the bad grade is warmed";
}

TEST_F(PfPresets, APageThatGoesStopsItsWarming) {
    storeAndReopen({});
    struct Case {
        const char* name;
        bool deletePage;
    };
    for (const Case c : {Case{"disposed", false}, Case{"deleted", true}}) {
        SCOPED_TRACE(c.name);
        TavirResearchPage* page = openPage();
        ASSERT_TRUE(page);
        // A QPointer turns null when the state is destroyed, so the test can ask whether it is
        // still there.
        QPointer<TavirResearchPageState> s = page->state();
        rsPresets().clear();
        // Forty different queries make forty separate conditions, enough work for the page to go
        // in the middle of it.
        for (int i = 0; i < 40; ++i) rsPresets().append(J{{"q", QStringLiteral("word %1").arg(i).toStdString()}});
        const int before = s->_mvFilter.computed();
        // Kept without awaiting, so that the page can go while the task is under way.
        QCoro::Task<> warming = s->_warmPresets();
        // Waits for the first computed list; otherwise the page might go before the warming had
        // begun.
        ASSERT_TRUE(QTest::qWaitFor([&] { return s->_mvFilter.computed() > before; }, 15000));
        int at = 0;
        if (c.deletePage) {
            window.reset();
            EXPECT_FALSE(s);
        } else {
            s->dispose();
            // A disposed state still exists, so its counter can be read now and compared once the
            // task has ended.
            at = s->_mvFilter.computed();
        }
        EXPECT_NO_THROW(awaitTask(std::move(warming), 15000)) << "the warming ends with the page";
        if (!c.deletePage) {
            // Not one more list is computed after disposal, and a total below 40 shows that the
            // warming was cut short, not finished.
            EXPECT_EQ(s->_mvFilter.computed(), at);
            EXPECT_LT(at - before, 40);
        }
        window.reset();
        pageShellDrain();
    }
}

TEST_F(PfPresets, HugeStoredListsLoadAndWarmWithoutWritingAnything) {
    J many = J::array();
    for (int i = 0; i < 10000; ++i) many.push_back(J{{"id", "p" + std::to_string(i)}, {"off", J::array({"T1"})}});
    J wide = J::array();
    // All the names differ, so the set of hidden columns made from them further down must hold
    // 100,000 entries.
    for (int i = 0; i < 100000; ++i) wide.push_back("column " + std::to_string(i));
    struct Case {
        const char* name;
        J list;
        qsizetype count;
    };
    const Case cases[] = {
        {"10,000 presets", many, 10000},
        {"one preset hiding 100,000 columns", J::array({J{{"id", "wide"}, {"off", wide}, {"q", "x"}}}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rsPresetsResetForTests();
        const QString text = QString::fromStdString(c.list.dump());
        storeAndReopen([&text](Preferences& p) { p.setString(QString::fromLatin1(kRsPresetsKey), text); });
        awaitTask(rsLoadPresets());
        ASSERT_EQ(rsPresets().size(), c.count);
        expectNothingWritten();
    }
    // The wide one is warmed like any other.
    TavirResearchPage* page = openPage();
    ASSERT_TRUE(page);
    // The loop's last case left the wide preset loaded, and opening the page does not load the
    // list again.
    EXPECT_NO_THROW(awaitTask(page->state()->_warmPresets(), 60000));
    const std::optional<RsMvCondition> cond = rsPresetCondition(rsPresets().first());
    ASSERT_TRUE(cond);
    EXPECT_EQ(cond->offTracks.size(), 100000);
    EXPECT_TRUE(cached(page->state(), *cond));
    expectNothingWritten();
}

} // namespace
} // namespace zelvora::test
