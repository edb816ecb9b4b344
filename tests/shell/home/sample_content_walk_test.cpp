#include "home_fixture.h"

#include "services/records/chronology_lookups.h"
#include "services/research/board/research_store.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/records/journeys/life_map_centres.h"
#include "ui/research/mind_map/mind_map_year_pick.h"
#include "ui/research/mind_map/rs_mind_map.h"
#include "ui/research/replay/replay_bar_panel.h"
#include "ui/research/mind_map/mind_plane.h"
#include "ui/research/orbit/orbit_mind_view.h"
#include "ui/research/orbit/rs_orbit_view.h"
#include "ui/records/journeys/life_map_mobile_screen.h"
#include "services/shell/share_in_service.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// A new user's first start on a fresh home: no seed has run and no outside file exists. The walk
// goes from the home screen to each screen that reads shipped content, the way a user goes, and
// checks that the screen shows the sample content rather than its empty state.
class SampleContentWalk : public HomeFixture {
  protected:
    void SetUp() override {
        HomeFixture::SetUp();
        for (const char* seeded : {"wqm_seed_installed_v3", "wqm_settings_seed_v3", "pubseed_en_v1"})
            Preferences::instance().remove(QString::fromLatin1(seeded));
        ASSERT_TRUE(QDir().mkpath(TempHome::current()->documents()));
        // The library and the board keep their place for the process: a first start opens the
        // library at its top and the board on its master view.
        BookBrowser::stack().clear();
        chronoMemo().clear();
        rsView() = RsViewState{};
        rsPage() = RsPageVars{};
        // No map tile leaves the machine.
        _tiles = lifeMapTileSettings();
        lifeMapTileSettings().street.tileTemplate = QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png");
        lifeMapTileSettings().satellite.tileTemplate = QStringLiteral("http://127.0.0.1:9/sat/{z}/{y}/{x}");
        showHome(QSize(1300, 860));
        ASSERT_TRUE(QTest::qWaitFor([] { return shareInService().workspaceReady(); }, 120000));
        drainEvents();
    }
    void TearDown() override {
        HomeFixture::TearDown();
        lifeMapTileSettings() = _tiles;
    }

    // Every text that a visible widget under `root` shows.
    static QStringList shownTexts(QWidget* root) {
        QStringList out;
        if (!root) return out;
        for (QWidget* w : root->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(root)) continue;
            if (auto* l = qobject_cast<QLabel*>(w)) out << l->text();
            else if (auto* b = qobject_cast<QAbstractButton*>(w)) out << b->text();
            else if (auto* e = qobject_cast<QLineEdit*>(w)) out << e->text();
            else if (auto* t = qobject_cast<QTextEdit*>(w)) out << t->toPlainText();
            else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) out << p->toPlainText();
            else if (auto* v = qobject_cast<QAbstractItemView*>(w); v && v->model())
                for (int r = 0; r < v->model()->rowCount(v->rootIndex()); ++r)
                    out << v->model()->index(r, 0, v->rootIndex()).data().toString();
        }
        return out;
    }
    static bool shows(QWidget* root, const QString& part) {
        for (const QString& t : shownTexts(root))
            if (t.contains(part)) return true;
        return false;
    }

    template <class T = QWidget> T* visible(QWidget* root, const QString& name) const {
        if (!root) return nullptr;
        if (auto* self = qobject_cast<T*>(root); self && self->objectName() == name && self->isVisible()) return self;
        for (T* w : root->findChildren<T*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    template <class T = QWidget> T* onTop(const QString& name) const {
        drainEvents();
        return visible<T>(nav->top(), name);
    }

    void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton);
        drainEvents();
    }

    // Waits for a page above the one that was on top.
    QWidget* waitNewTop(QWidget* before) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return nav->top() && nav->top() != before; }, 30000));
        drainEvents();
        return nav->top();
    }

    void back() {
        QWidget* top = nav->top();
        QTest::keyClick(top->focusWidget() ? top->focusWidget() : top, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return nav->top() != top; }, 15000));
        drainEvents();
    }

    BookBrowser* library() {
        if (!home->scriptureFace() && home->lifeFace()) goScripture();
        EXPECT_NE(face(), nullptr);
        return face() ? face()->browser() : nullptr;
    }

    // The library's button of that name, once the first start has attached the samples.
    QWidget* libraryButton(const char* name) {
        BookBrowser* browser = library();
        QWidget* button = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return browser && (button = visible(browser, QString::fromLatin1(name))); }, 30000))
            << name;
        return button;
    }

    // The research board, from the library's Deep Research button, once its store has loaded;
    // null when it does not open.
    QWidget* openResearchBoard() {
        QWidget* button = libraryButton("libDb-research");
        if (!button) return nullptr;
        QWidget* before = nav->top();
        click(button);
        QWidget* page = waitNewTop(before);
        if (!QTest::qWaitFor([] { return researchStore().loaded; }, 30000)) return nullptr;
        return page;
    }

    // The board's header turned to its other face, where "My research" and the master views sit.
    QWidget* openResearchBoardsViews() {
        QWidget* page = openResearchBoard();
        QAbstractButton* my = nullptr;
        if (!page || !QTest::qWaitFor([&] { return (my = visible<QAbstractButton>(page, QStringLiteral("rsMyResearch"))); }, 30000))
            return nullptr;
        click(my);
        return page;
    }

  private:
    LifeMapTileSettings _tiles;
};

TEST_F(SampleContentWalk, ScriptureResearchListsTheSampleCards) {
    QWidget* button = libraryButton("libDb-scripture");
    ASSERT_NE(button, nullptr);
    QWidget* before = nav->top();
    click(button);
    QWidget* scripture = waitNewTop(before);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows(scripture, QStringLiteral("샘플 연구 카드")); }, 30000))
        << shownTexts(scripture).join(QLatin1Char('\n')).toStdString();
}

TEST_F(SampleContentWalk, DeepResearchShowsTheSampleEvents) {
    QWidget* board = openResearchBoard();
    ASSERT_NE(board, nullptr);
    EXPECT_TRUE(researchStore().fromDb);
    // Research-database cards start with their columns off; the counts say what the board holds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows(board, QStringLiteral("사건 0/24")) && shows(board, QStringLiteral("글 4/4")); }, 30000))
        << shownTexts(board).join(QLatin1Char('\n')).toStdString();
}

TEST_F(SampleContentWalk, TheChronologyTellsTheSampleStory) {
    QWidget* before = nav->top();
    auto opening = static_cast<Navigator*>(home)->openChronology();
    QWidget* chronology = waitNewTop(before);
    QAbstractButton* banner = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (banner = visible<QAbstractButton>(chronology, QStringLiteral("chronoStoryBanner"))); },
                                30000));
    click(banner);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows(root.get(), QStringLiteral("샘플 이야기")); }, 30000));
}

TEST_F(SampleContentWalk, TheStudyPageShowsDatasetsAndBookWords) {
    BookBrowser* browser = library();
    ASSERT_NE(browser, nullptr);
    QWidget* before = nav->top();
    click(visible(browser, QStringLiteral("libStudy")));
    QWidget* study = waitNewTop(before);
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible(study, QStringLiteral("studyTab4")) != nullptr; }, 30000));
    click(visible(study, QStringLiteral("studyTab4")));
    QListView* rows = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (rows = visible<QListView>(study, QStringLiteral("dsRows"))) != nullptr; }, 30000))
        << "the first dataset shows its table, not the pending message";
    if (rows) {
        EXPECT_EQ(rows->model()->rowCount(), 5) << "the sample term list";
    }

    click(visible(study, QStringLiteral("studyTab1")));
    QWidget* book = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (book = visible(study, QStringLiteral("studyBwBook"))) != nullptr; }, 30000))
        << "the book-words tab lists the seeded books";
    EXPECT_TRUE(shows(study, QStringLiteral("오케브의 책")));
    click(book);
    EXPECT_TRUE(QTest::qWaitFor([&] { return visible(study, QStringLiteral("studyBwRow")) != nullptr; }, 30000))
        << "a book's words are listed";
}

// The pilgrimage journal lists the sample journeys; one opens on its screen, and its path plays.
TEST_F(SampleContentWalk, AJourneyOpensAndItsPathPlays) {
    QWidget* before = nav->top();
    auto opening = static_cast<Navigator*>(home)->openPilgrimage(std::nullopt);
    QWidget* journal = waitNewTop(before);
    QAbstractButton* card = nullptr;
    const auto europe = [&] {
        for (QAbstractButton* b : journal->findChildren<QAbstractButton*>(QStringLiteral("pilJourneyCard")))
            if (b->isVisible() && b->property("journey").toString() == QLatin1String("meronel_europe")) return b;
        return static_cast<QAbstractButton*>(nullptr);
    };
    if (!QTest::qWaitFor([&] { return (card = europe()) != nullptr; }, 15000)) {
        // Folded: the header opens the cards.
        click(visible(journal, QStringLiteral("pilJourneysHeader")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return (card = europe()) != nullptr; }, 30000)) << "the sample journeys are listed";
    }
    EXPECT_TRUE(shows(journal, QStringLiteral("샘플 여정")));
    before = nav->top();
    click(card);
    QWidget* screen = waitNewTop(before);
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible(screen, QStringLiteral("journeyScreen")) != nullptr; }, 30000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows(screen, QStringLiteral("샘플 정류지")); }, 30000))
        << shownTexts(screen).join(QLatin1Char('\n')).toStdString();

    QAbstractButton* path = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (path = visible<QAbstractButton>(screen, QStringLiteral("journeyPath"))) && path->isEnabled(); },
                                30000));
    before = nav->top();
    click(path);
    QWidget* player = waitNewTop(before);
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible(player, QStringLiteral("pathPlayer")) != nullptr; }, 30000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows(player, QStringLiteral("샘플")); }, 30000))
        << shownTexts(player).join(QLatin1Char('\n')).toStdString();
}

// The life map's centres layer holds the sample centres; a tap on one opens its card with its picture.
TEST_F(SampleContentWalk, TheLifeMapShowsTheSampleCentres) {
    QWidget* before = nav->top();
    auto opening = static_cast<Navigator*>(home)->openMap();
    QWidget* top = waitNewTop(before);
    LifeMapMobileScreen* map = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (map = top->findChild<LifeMapMobileScreen*>()) || (map = qobject_cast<LifeMapMobileScreen*>(top)); },
                                30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return map->mapView()->ready() && !map->data().centres.isEmpty(); }, 30000))
        << "the centres come in";

    click(visible(map, QStringLiteral("lifeMapLayers")));
    QWidget* row = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (row = visible(map, QStringLiteral("lifeMapLayer_centres"))) != nullptr; }, 30000));
    auto* count = row->findChild<QLabel*>(QStringLiteral("lifeMapLayerCount"));
    ASSERT_NE(count, nullptr);
    EXPECT_TRUE(count->text().contains(QStringLiteral("12"))) << count->text().toStdString();
    QTest::keyClick(row, Qt::Key_Escape);
    drainEvents();

    // A tap on the marker of a centre opens its card.
    const TavirCenter centre = map->data().centres.first();
    map->mapView()->moveTo({centre.lat, centre.lng}, 14);
    drainEvents();
    const QPoint at = map->mapView()->toScreen(centre.lat, centre.lng).toPoint();
    QTest::mouseClick(map->mapView(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return map->centreCard() != nullptr; }, 30000));
    EXPECT_TRUE(map->centreCard()->centre().name.startsWith(QStringLiteral("Sample centre")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return map->centreCard() && map->centreCard()->hasPhoto(); }, 30000));
}

// From the research board: the orbit over the sample events, its replay and its mind-map mode.
TEST_F(SampleContentWalk, TheOrbitReplaysAndMapsTheSampleEvents) {
    // The master views sit on the header's other face, behind "My research".
    QWidget* page = openResearchBoardsViews();
    ASSERT_NE(page, nullptr);
    QAbstractButton* orbitButton = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (orbitButton = visible<QAbstractButton>(page, QStringLiteral("rsMvOrbitBtn"))); }, 30000));
    click(orbitButton);
    RsOrbitView* orbit = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (orbit = page->findChild<RsOrbitView*>()) && orbit->isVisible(); },
                                30000));
    // Every era shown: the sample events before the pivot year stand on the rings.
    if (!visible(orbit, QStringLiteral("orbEraAll"))) click(visible(orbit, QStringLiteral("orbFiltExpand")));
    QAbstractButton* all = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (all = visible<QAbstractButton>(orbit, QStringLiteral("orbEraAll"))); }, 30000));
    click(all);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !orbit->summaryLine1().startsWith(QStringLiteral("사건 0 ")); }, 30000))
        << orbit->summaryLine1().toStdString();

    // The replay runs over the events.
    QAbstractButton* animate = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (animate = visible<QAbstractButton>(orbit, QStringLiteral("orbAnimate"))); }, 30000));
    click(animate);
    ASSERT_TRUE(QTest::qWaitFor([&] { return orbit->replayView() && orbit->replayBar() && orbit->replayBar()->isVisible(); }, 30000));
    auto* title = orbit->replayBar()->findChild<QLabel*>(QStringLiteral("bbBarTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return title->text().contains(QStringLiteral("샘플")); }, 30000)) << title->text().toStdString();
    QAbstractButton* stop = visible<QAbstractButton>(orbit, QStringLiteral("orbAnimStop"));
    if (stop) click(stop);

    // The mind-map mode draws the same events.
    QAbstractButton* mindChip = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QAbstractButton* b : orbit->findChildren<QAbstractButton*>(QStringLiteral("orbModeChip")))
            if (b->isVisible() && b->text().contains(QStringLiteral("마인드맵"))) mindChip = b;
        return mindChip != nullptr;
    }, 30000));
    click(mindChip);
    EXPECT_TRUE(QTest::qWaitFor([&] { return orbit->mindView() && orbit->mindView()->isVisible(); }, 30000));
}

// My Research from the research board: a new main title made there opens in the writing editor.
TEST_F(SampleContentWalk, MyResearchOpensTheWritingEditor) {
    // The master views sit on the header's other face, behind "My research".
    QWidget* page = openResearchBoardsViews();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible(page, QStringLiteral("myResearchTree")) != nullptr; }, 30000));

    QAbstractButton* add = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (add = visible<QAbstractButton>(page, QStringLiteral("mrAddMain"))); }, 30000));
    click(add);
    QLineEdit* field = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (field = visible<QLineEdit>(root.get(), QStringLiteral("mrAskField"))); }, 30000));
    field->setText(QStringLiteral("샘플 연구"));
    click(visible(root.get(), QStringLiteral("mrAskOk")));
    QAbstractItemView* outline = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        outline = visible<QAbstractItemView>(page, QStringLiteral("mrOutlineView"));
        return outline && outline->model()->rowCount() > 0;
    }, 30000));
    const QRect row = outline->visualRect(outline->model()->index(0, 0));
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return visible(page, QStringLiteral("mrEditor")) != nullptr; }, 30000))
        << "the title's note opens in the writing editor";
}

// The board's mind map: a year of the sample events picked from its list branches out on the plane.
TEST_F(SampleContentWalk, TheBoardsMindMapBranchesFromASampleYear) {
    // The master views sit on the header's other face, behind "My research".
    QWidget* page = openResearchBoardsViews();
    ASSERT_NE(page, nullptr);
    QAbstractButton* mind = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (mind = visible<QAbstractButton>(page, QStringLiteral("rsMvMindBtn"))); }, 30000));
    click(mind);
    MmYearList* years = nullptr;
    const MmYearItem* year = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        years = visible<MmYearList>(root.get(), QStringLiteral("mmYearList"));
        if (!years) return false;
        for (const MmYearItem& item : years->items())
            if (item.kind == MmYearItem::year && years->visibleRegion().contains(item.rect.center())) return (year = &item) != nullptr;
        return false;
    }, 30000)) << "the picker lists the sample events' years";
    const int picked = year->yearValue;
    EXPECT_GE(picked, 1780);
    EXPECT_LE(picked, 1964);
    QTest::mouseClick(years, Qt::LeftButton, {}, year->rect.center());
    RsMindMap* map = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (map = page->findChild<RsMindMap*>()) && map->isVisible(); }, 30000));
    // The hub and the year's event among its nodes.
    const auto nodes = [&] { return map->plane() && map->plane()->scene() ? map->plane()->scene()->items().size() : 0; };
    EXPECT_TRUE(QTest::qWaitFor([&] { return nodes() >= 2; }, 30000)) << nodes();
}

} // namespace
} // namespace zelvora::test
