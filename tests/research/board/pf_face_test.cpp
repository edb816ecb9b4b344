/*
 * Checks the header of the research page and the body below it, which switches between board,
 * tree, orbit and mind map. Tests change rsView() inside the page state's rebuild(), let pending
 * work finish, then ask the master view which body it shows and with which parameters. Buttons are
 * found by object name among the visible widgets, and some callbacks are called straight from a
 * body's parameters. A body may be replaced by a rebuild, so pointers to it are fetched again
 * unless a test is about its being kept.
 */
#include "page_shell_fixture.h"

#include "platform/plugin_registry.h"
#include "services/research/board/research_periods.h"
#include "services/research/tree/my_research_store.h"
#include "support/qtry.h"
#include "ui/common/drop_picker.h"
#include "ui/desk/desk_navigator.h"
#include "ui/research/board/views/rs_master_full.h"
#include "ui/research/board/views/rs_master_view.h"
#include "ui/research/mind_map/mind_map_year_pick.h"
#include "ui/research/mind_map/rs_mind_map.h"
#include "ui/research/orbit/rs_orbit_view.h"

#include <QPushButton>
#include <QToolButton>

namespace zelvora::test {
namespace {

// Cards of every kind and grade, around the orbit's pivot and in two eras.
const char* kPfBoard = R"({"stories":[],"events":[
 {"id":"a","title":"Alpha","year":"1863","track":"T1","importance":1},
 {"id":"b","title":"Beta","year":"1863","track":"T2","importance":3,"kind":"insight"},
 {"id":"c","title":"Gamma","year":" 1863 ","track":"T1","importance":1,"kind":"photo"},
 {"id":"d","title":"Delta","year":"1850","track":"T2","importance":1,"kind":"insight"},
 {"id":"e","title":"Rumour","year":"1863","track":"T1","importance":1,"kind":"rumour"},
 {"id":"f","title":"Alpha later","year":"1870","track":"T3","importance":2},
 {"id":"g","title":"Early","year":"1817","track":"T3","importance":1,"kind":"story"},
 {"id":"h","title":"Person","year":"1844","track":"T2","kind":"person"}]})";

// Keeps the list's order, so comparing the ids checks the order of the events as well as which
// ones passed.
QStringList pfFaceIds(const RsEventList& list) {
    QStringList out;
    for (const auto& e : list) out.append(e->id);
    return out;
}

class PfFace : public PageShellFixture {
  protected:
    void SetUp() override {
        PageShellFixture::SetUp();
        PluginRegistry::instance().clear();
        // enterFull() gives access to a replaceable hook. It is set here so that the orbit's
        // full-screen callback opens a real route.
        TavirResearchPage::enterFull() = &rsEnterFullFrom;
        MyResearchStore::instance()._reset();
        rsMindSubject() = RsMindSubject{};
        // Stored before any test opens a page, so that the page finds this board when it loads.
        putList(QString::fromLatin1(ResearchStore::kBoardKey), QString::fromUtf8(kPfBoard));
    }
    void TearDown() override {
        // An open full-screen route holds the page's body, so it is closed and its pending work
        // finished while the base fixture is still up.
        rsCloseFull();
        pageShellDrain();
        PageShellFixture::TearDown();
        MyResearchStore::instance()._reset();
        rsMindSubject() = RsMindSubject{};
        PluginRegistry::instance().clear();
        // The locale is shared by the whole process and several tests switch it to Korean.
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    }
    // Pending work is finished first, since a rebuild may not have put the new body in place yet.
    // The result is null when another kind of body is shown, so it also tells which kind is up.
    RsOrbitView* orbitOf(TavirResearchPage* page) {
        pageShellDrain();
        RsMasterView* mv = page->masterView();
        return mv ? qobject_cast<RsOrbitView*>(mv->body()) : nullptr;
    }
    // Finishes pending work like orbitOf, so calling it can itself cause an older map to be
    // deleted.
    RsMindMap* mindOf(TavirResearchPage* page) {
        pageShellDrain();
        RsMasterView* mv = page->masterView();
        return mv ? qobject_cast<RsMindMap*>(mv->body()) : nullptr;
    }
    // Searching for QAbstractButton covers push buttons and tool buttons alike. If none is
    // visible, only this helper stops, and the test runs on to its next check.
    void press(const char* name) {
        auto* b = visibleIn<QAbstractButton>(QString::fromLatin1(name));
        ASSERT_TRUE(b) << name;
        QTest::mouseClick(b, Qt::LeftButton);
        pageShellDrain();
    }
};

TEST_F(PfFace, TheMindMapButtonReadsTheEraTheYearOrNeitherAndTheCloseButtonClearsIt) {
    const QString era = QStringLiteral("영웅 1기 · 오케브 (1844–1853)");
    struct Case {
        const char* lang;
        std::optional<int> year;
        std::optional<QString> era;
        QString label;
    };
    // An empty label marks the one case whose text is worked out in the loop from the era's
    // English name. In the last case 1850 is set as well, yet the label carries the era.
    const Case cases[] = {
        {"ko", std::nullopt, std::nullopt, QStringLiteral("연도 마인드맵")},
        {"en", std::nullopt, std::nullopt, QStringLiteral("Year mind map")},
        {"ko", 1863, std::nullopt, QStringLiteral("1863년 마인드맵")},
        {"en", 1863, std::nullopt, QStringLiteral("1863 mind map")},
        {"ko", std::nullopt, era, era + QStringLiteral(" 마인드맵")},
        {"en", std::nullopt, era, QString()},
        // The era names the map even when a year is set too.
        {"ko", 1850, era, era + QStringLiteral(" 마인드맵")},
    };
    rsView().myResearch = true;
    TavirResearchPage* page = openPage();
    ASSERT_TRUE(page);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + (c.year ? std::to_string(*c.year) : "-") + (c.era ? " era" : ""));
        // Switched before the rebuild, so the rebuilt header reads its texts in the new language.
        L10nService::instance().setLocaleByCode(QString::fromLatin1(c.lang));
        page->state()->rebuild([&c] {
            rsView().mindYear = c.year;
            rsView().mindEra = c.era;
        });
        QString expected = c.label;
        if (expected.isEmpty()) {
            const QString shown = rsPhaseShown(era);
            // Without this check an untranslated era would pass, since the expected text is built
            // from the same function.
            EXPECT_NE(shown, era) << "the era is named in English";
            expected = shown + QStringLiteral(" mind map");
        }
        EXPECT_EQ(rsMindBtnLabel(), expected);
        auto* button = visibleIn<QPushButton>(QStringLiteral("rsMvMindBtn"));
        ASSERT_TRUE(button);
        // A narrow button may cut its text and end it with "…". That one character is dropped and
        // the rest must begin the full label: "1863 mi…" is compared as "1863 mi".
        EXPECT_TRUE(expected.startsWith(button->text().chopped(button->text().endsWith(QStringLiteral("…")) ? 1 : 0)));
        // Other code can reach the button through this pointer, so it has to follow the one on
        // screen after each rebuild.
        EXPECT_EQ(page->state()->_mindYearBtnKey.data(), button);
        EXPECT_EQ(visibleIn<QToolButton>(QStringLiteral("rsMvMindClose")) != nullptr, c.year || c.era);
    }

    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    // The last case left the year 1850 set, so the single press below has both a year and an era
    // to clear.
    page->state()->rebuild([&era] { rsView().mindEra = era; });
    press("rsMvMindClose");
    QTRY_VERIFY_WITH_TIMEOUT(!rsView().mindEra && !rsView().mindYear, 15000);
    pageShellDrain();
    EXPECT_EQ(visibleIn<QPushButton>(QStringLiteral("rsMvMindBtn"))->text(), QStringLiteral("Year mind map"));
    EXPECT_FALSE(visibleIn<QToolButton>(QStringLiteral("rsMvMindClose")));
    EXPECT_NE(page->masterView()->bodyKind(), "mind");
}

TEST_F(PfFace, TheOrbitButtonPressedTwiceFromTheTableEndsInTheBoard) {
    rsView().myResearch = true;
    rsView().mode = QStringLiteral("table");
    TavirResearchPage* page = openPage();
    ASSERT_TRUE(page);
    // The mode says table, but with My Research on the body is the tree.
    EXPECT_EQ(page->masterView()->bodyKind(), "tree");
    press("rsMvOrbitBtn");
    QTRY_COMPARE_WITH_TIMEOUT(rsView().mode, QString("orbit"), 15000);
    EXPECT_TRUE(orbitOf(page)) << "with My Research on, the orbit shows, not the tree";
    EXPECT_TRUE(visibleIn<QPushButton>(QStringLiteral("rsMvOrbitBtn"))->styleSheet().contains(QStringLiteral("#4a148c")));
    // The second press goes to the board and does not return to the table that was shown before
    // the orbit.
    press("rsMvOrbitBtn");
    QTRY_COMPARE_WITH_TIMEOUT(rsView().mode, QString("board"), 15000);
    EXPECT_TRUE(visibleIn<QPushButton>(QStringLiteral("rsMvOrbitBtn"))->styleSheet().contains(QStringLiteral("#5e4b8b")));
}

TEST_F(PfFace, AChosenCollectionLeavesTheOrbitAndTheMindMapForTheBoard) {
    MyResearchStore& store = MyResearchStore::instance();
    store.loaded = true;
    store.roots = {std::make_shared<MrNode>(QStringLiteral("r1"), QStringLiteral("Pilgrims"))};
    rsView().myResearch = true;
    rsView().mode = QStringLiteral("orbit");
    // Both the orbit and a mind map year are set; the check after opening shows that the mind map
    // wins.
    rsView().mindYear = 1863;
    TavirResearchPage* page = openPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->masterView()->bodyKind(), "mind");
    // The chip's object name is "mrChip-" followed by the root's id.
    press("mrChip-r1");
    QTRY_VERIFY_WITH_TIMEOUT(!rsView().mindYear && rsView().mode == QLatin1String("board"), 15000);
    EXPECT_EQ(store.selectedRootId, QStringLiteral("r1"));
    pageShellDrain();
    EXPECT_EQ(page->masterView()->bodyKind(), "tree") << "My Research stays on and shows its tree";
}

TEST_F(PfFace, TheOrbitIgnoresColumnsAndKindsButNotGradesOrTheSearch) {
    struct Case {
        const char* name;
        QSet<QString> off;
        QSet<QString> kinds;
        QSet<int> grades;
        QString query;
        QStringList ids;
    };
    // An unknown kind never shows: no pill can switch it on.
    const Case cases[] = {
        {"nothing off", {}, {"event", "story", "insight"}, {}, {}, {"a", "b", "c", "d", "f", "g", "h"}},
        {"columns and kinds off", {"T1", "T2"}, {"story"}, {}, {}, {"a", "b", "c", "d", "f", "g", "h"}},
        {"grade 1", {"T1"}, {"event"}, {1}, {}, {"a", "c", "d", "g"}},
        {"grades 2 and 3", {}, {}, {2, 3}, {}, {"b", "f"}},
        {"a search", {"T1"}, {}, {}, QStringLiteral("  ALPHA "), {"a", "f"}},
    };
    TavirResearchPage* page = openPage();
    ASSERT_TRUE(page);
    page->state()->rebuild([] { rsView().mode = QStringLiteral("orbit"); });
    RsOrbitView* orbit = orbitOf(page);
    ASSERT_TRUE(orbit);
    // A reference into the orbit's own state, valid as long as that widget lives.
    const RsOrbitViewParams& p = orbit->state().params;
    EXPECT_EQ(p.pivotYear, 1817);
    EXPECT_TRUE(p.pickable);
    EXPECT_FALSE(p.fullScreen);
    EXPECT_TRUE(p.onFullScreen);
    EXPECT_EQ(p.colorOf(QStringLiteral("T1")), TavirResearchPage::_trackColor(QStringLiteral("T1")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page->state()->rebuild([&c] {
            rsView().offG = c.off;
            rsView().kindOn = c.kinds;
            rsView().gradeOn = c.grades;
            rsView().query = c.query;
        });
        ASSERT_EQ(orbitOf(page), orbit) << "the orbit keeps its state across rebuilds";
        EXPECT_EQ(pfFaceIds(*orbit->state().params.events), c.ids);
        // Compared by address, so even an equal copy of the list would fail.
        EXPECT_EQ(orbit->state().params.events.get(), page->masterView()->orbitEvents().get()) << "the filter's own list";
    }
}

TEST_F(PfFace, TheOrbitsOwnButtonEntersFullScreenAloneOnBlackAndLeavesIt) {
    // Full screen is a route, so this test opens the page inside a navigator, unlike the others
    // here.
    TavirResearchPage* page = openInNav();
    ASSERT_TRUE(page);
    page->state()->rebuild([] { rsView().mode = QStringLiteral("orbit"); });
    RsOrbitView* orbit = orbitOf(page);
    ASSERT_TRUE(orbit);
    shot(QStringLiteral("rb6_master_orbit.png"));
    ASSERT_FALSE(orbit->state().params.fullScreen);
    orbit->state().params.onFullScreen();
    ASSERT_TRUE(QTest::qWaitFor([] { return rsFullRoute() && rsFullRoute()->isVisible(); }, 15000));
    pageShellDrain();
    RsFullRoute* route = rsFullRoute();
    EXPECT_TRUE(rsPage().full);
    EXPECT_TRUE(route->orbOnly());
    EXPECT_EQ(route->background(), QColor(Qt::black));
    EXPECT_FALSE(route->titleBar()->isVisible());
    // Asked through the same page, the master view now gives the orbit inside the route. The
    // earlier pointer is just compared from here on, not read.
    RsOrbitView* alone = orbitOf(page);
    ASSERT_TRUE(alone);
    EXPECT_NE(alone, orbit);
    EXPECT_TRUE(route->isAncestorOf(alone));
    EXPECT_TRUE(alone->state().params.fullScreen);
    EXPECT_FALSE(page->masterView()->sidePanel()->isVisible()) << "no header beside the orbit alone";
    // The picture is taken after the fade, or it would catch the route half drawn.
    ASSERT_TRUE(QTest::qWaitFor([route] { return !route->fading(); }, 15000));
    shot(QStringLiteral("rb6_full_orbit_alone.png"));

    // Pressed again while full screen is up, it closes the route.
    alone->state().params.onFullScreen();
    // Both the route and the page's flag have to be gone; either one alone could be seen halfway
    // through closing.
    ASSERT_TRUE(QTest::qWaitFor([] { return !rsFullRoute() && !rsPage().full; }, 15000));
    RsOrbitView* back = orbitOf(page);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->state().params.fullScreen);
    EXPECT_EQ(rsView().mode, "orbit");
}

TEST_F(PfFace, AChosenYearOrEraShowsTheMindMapWithItsEventsAndANewYearMakesItAgain) {
    // An era equal to this label stands for the picked years, not for a span read from its text.
    rsMindSubject().yearSet = QSet<int>{1850, 1870};
    rsMindSubject().yearSetLabel = QStringLiteral("picked");
    const QString era2 = QStringLiteral("영웅 2기 · 솔바르 (1853–1892)");
    struct Case {
        const char* name;
        std::optional<int> year;
        std::optional<QString> era;
        QSet<QString> kinds;
        int mapYear;
        QStringList ids;
    };
    // The year 1863 takes in c as well, whose year is stored with spaces around it, once photos
    // are on. The picked years 1850 and 1870 give d and f, and since "picked" has no digits the
    // map falls back to 1844. The span 1853–1892 keeps 1863 and 1870 but not 1850.
    const Case cases[] = {
        {"a year", 1863, std::nullopt, {"event", "story", "insight"}, 1863, {"a", "b"}},
        {"a year and every kind", 1863, std::nullopt, {"event", "insight", "photo", "rumour"}, 1863, {"a", "b", "c", "e"}},
        {"picked years", std::nullopt, QStringLiteral("picked"), {"event", "insight"}, 1844, {"d", "f"}},
        {"an era", std::nullopt, era2, {"event", "insight"}, 1853, {"a", "b", "f"}},
    };
    TavirResearchPage* page = openPage();
    ASSERT_TRUE(page);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page->state()->rebuild([&c] {
            rsView().mindYear = c.year;
            rsView().mindEra = c.era;
            rsView().kindOn = c.kinds;
        });
        RsMindMap* map = mindOf(page);
        ASSERT_TRUE(map);
        EXPECT_EQ(map->state().p.year, c.mapYear);
        EXPECT_EQ(map->state().p.era, c.era);
        EXPECT_EQ(pfFaceIds(*map->state().p.events), c.ids);
        // Just the front of the list is compared, so further columns may follow the fixed ones.
        EXPECT_EQ(map->state().p.trackList.mid(0, kRsTracks().size()), kRsTracks());
    }

    // The same map follows a kind switched off; another year is a new map.
    page->state()->rebuild([] {
        // The last case left its era set, and an era goes before the year in naming the map, so it
        // is cleared to get a plain year map.
        rsView().mindEra.reset();
        rsView().mindYear = 1863;
        rsView().kindOn = {"event", "insight"};
    });
    // Held in a QPointer so that the test can see the widget being deleted later.
    QPointer<RsMindMap> map = mindOf(page);
    ASSERT_TRUE(map);
    page->state()->rebuild([] { rsView().kindOn = {"event"}; });
    EXPECT_EQ(mindOf(page), map.data());
    EXPECT_EQ(pfFaceIds(*map->state().p.events), QStringList({"a"}));
    // No card has the year 1864; the map is shown all the same.
    map->state().p.onYear(1864);
    QTRY_COMPARE_WITH_TIMEOUT(rsView().mindYear, std::optional<int>(1864), 15000);
    pageShellDrain();
    EXPECT_FALSE(map) << "a new year makes the map from scratch";
    ASSERT_TRUE(mindOf(page));
    EXPECT_EQ(mindOf(page)->state().p.year, 1864);
    mindOf(page)->state().p.onClose();
    QTRY_VERIFY_WITH_TIMEOUT(!rsView().mindYear && !rsView().mindEra, 15000);
    pageShellDrain();
    // With no year or era left, the body follows the mode again, which is still the board.
    EXPECT_EQ(page->masterView()->bodyKind(), "board");
}

TEST(PfMindYear, AnEraAloneTakesItsFirstFourDigitsElse1844AndTheMapIsKnownByTheEraFirst) {
    struct Case {
        std::optional<int> year;
        std::optional<QString> era;
        int mapYear;
        const char* id;
    };
    // The 6 in "형성 6기 (2021–)" is passed over, as four digits in a row are needed; 123 and 45 are
    // not joined, so that text gives 1844. From 20215 the first four, 2021, are taken. A set year
    // is used as it is, even -40, but the id still comes from the era, so changing the year under
    // an era keeps the same id.
    const Case cases[] = {
        {1863, std::nullopt, 1863, "mm_1863"},
        {std::nullopt, QStringLiteral("형성 6기 (2021–)"), 2021, "mm_형성 6기 (2021–)"},
        {std::nullopt, QStringLiteral("연도 미상"), 1844, "mm_연도 미상"},
        {std::nullopt, QStringLiteral("year 123 and 45"), 1844, "mm_year 123 and 45"},
        {std::nullopt, QStringLiteral("from 20215"), 2021, "mm_from 20215"},
        {-40, QStringLiteral("영웅 1기 · 오케브 (1844–1853)"), -40, "mm_영웅 1기 · 오케브 (1844–1853)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(rsMvMindYearOf(c.year, c.era), c.mapYear);
        EXPECT_EQ(rsMvMindId(c.year, c.era), QString::fromUtf8(c.id));
    }
}

TEST_F(PfFace, TheMindMapButtonOpensThePickerBelowItAndAPickedYearShowsTheMap) {
    rsView().myResearch = true;
    TavirResearchPage* page = openPage();
    ASSERT_TRUE(page);
    auto* button = visibleIn<QPushButton>(QStringLiteral("rsMvMindBtn"));
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    DropPicker* picker = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The search runs again on each poll, and the last picker among the window's children is
        // taken.
        const auto all = window->findChildren<DropPicker*>();
        picker = all.isEmpty() ? nullptr : all.last();
        return picker && picker->isVisible();
    }, 15000));
    // Both points are turned into window coordinates, since button and panel sit in different
    // parents. With the button's lower edge at 100, a panel top from 102 to 106 passes.
    const QPoint under = button->mapTo(window.get(), QPoint(0, button->height()));
    const QPoint at = picker->panel()->mapTo(window.get(), QPoint(0, 0));
    EXPECT_NEAR(at.y(), under.y() + 4, 2) << "anchored below the button";
    // Closing the picker with a value stands for choosing that year in its panel.
    picker->close(QVariant(1850));
    QTRY_COMPARE_WITH_TIMEOUT(rsView().mindYear, std::optional<int>(1850), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(mindOf(page) && page->masterView()->bodyKind() == QLatin1String("mind"), 15000);
    EXPECT_EQ(mindOf(page)->state().p.year, 1850);
}

TEST_F(PfFace, ThePresetFaceInKoreanAndEnglish) {
    MyResearchStore& store = MyResearchStore::instance();
    store.loaded = true;
    store.roots = {std::make_shared<MrNode>(QStringLiteral("r1"), QStringLiteral("Pilgrims")),
                   std::make_shared<MrNode>(QStringLiteral("r2"), QStringLiteral("순례"))};
    // The second of two collections is selected, so the picture shows a chosen chip beside a plain
    // one.
    store.selectedRootId = QStringLiteral("r2");
    rsView().myResearch = true;
    // A year has to be set, or the close button checked below would not be there.
    rsView().mindYear = 1863;
    for (const char* lang : {"ko", "en"}) {
        SCOPED_TRACE(lang);
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        TavirResearchPage* page = openPage(std::nullopt, {}, QSize(1300, 720));
        ASSERT_TRUE(page);
        QWidget* face = page->masterView()->presetFace();
        ASSERT_TRUE(face && face->isVisible());
        for (const char* name : {"rsMvMindBtn", "rsMvMindClose", "rsMvOrbitBtn", "mrChip-r1", "mrChip-r2"})
            EXPECT_TRUE(visibleIn<QAbstractButton>(QString::fromLatin1(name))) << name;
        const QString label = visibleIn<QPushButton>(QStringLiteral("rsMvOrbitBtn"))->text();
        EXPECT_EQ(label, QString::fromUtf8(std::string(lang) == "ko" ? "1844 궤도" : "Orbit 1844"));
        shot(QStringLiteral("rb6_preset_face_%1.png").arg(QString::fromLatin1(lang)));
        // The page lives in this window, so it is dropped and cleared up before the next language
        // opens a new one.
        window.reset();
        pageShellDrain();
    }
}

} // namespace
} // namespace zelvora::test
