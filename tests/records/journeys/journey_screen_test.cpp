#include "records/journeys/journey_screen_fixture.h"
#include "records/journeys/journey_data_fixture.h"

#include "platform/preferences.h"
#include "services/records/pilgrimage_store.h"
#include "services/research/tavir_i18n.h"
#include "support/fake_openers.h"
#include "support/qtry.h"
#include "ui/common/still_shown_guard.h"
#include "ui/desk/desk_navigator.h"
#include "ui/home/edge_swipe_back.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/pilgrimage/holy_place_screen.h"
#include "ui/pilgrimage/journey_cards.h"
#include "ui/records/journeys/journey_screen.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace zelvora::test {
namespace {

TEST_F(JourneyScreenTest, AJourneyWithoutStopsShowsNoCardAndGoDoesNothing) {
    JsWindow w;
    JourneyScreen* s = open(w, journey(0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->findChild<QWidget*>(QStringLiteral("journeyStopCard")), nullptr);
    EXPECT_NE(s->mapView(), nullptr);
    EXPECT_EQ(s->stopList()->model()->rowCount(), 0);
    QSignalSpy rebuilt(s, &JourneyScreen::rebuilt);
    s->_go(3, true);
    EXPECT_EQ(rebuilt.count(), 0);
    EXPECT_EQ(s->sel(), 0);
}

TEST_F(JourneyScreenTest, GoClampsTheIndexIntoTheStops) {
    JsWindow w;
    JourneyScreen* s = open(w, journey(6));
    ASSERT_NE(s, nullptr);
    struct Case {
        int asked;
        int selected;
    } cases[] = {{99, 5}, {-3, 0}, {2, 2}, {6, 5}};
    for (const Case& c : cases) {
        s->_go(c.asked);
        EXPECT_EQ(s->sel(), c.selected) << c.asked;
    }
}

TEST_F(JourneyScreenTest, AMoveBetweenTwoPlacedStopsAnimatesALegAndTheSameStopClearsIt) {
    JsWindow w;
    JourneyScreen* s = open(w, journey(6));
    ASSERT_NE(s, nullptr);
    s->_go(1);
    const int key = s->segKey();
    s->_go(4);
    EXPECT_EQ(s->segKey(), key + 1);
    ASSERT_TRUE(s->segFrom() && s->segTo());
    EXPECT_DOUBLE_EQ(s->segFrom()->lat, 31.0);
    EXPECT_DOUBLE_EQ(s->segTo()->lat, 32.5);
    EXPECT_EQ(s->segFromLabel(), s->journey().stops()[1].place());
    EXPECT_EQ(s->segToLabel(), s->journey().stops()[4].place());
    EXPECT_FALSE(s->segFromLabel().isEmpty());
    ASSERT_NE(s->mapView()->layer<SegmentLayer>(), nullptr);
    EXPECT_TRUE(s->mapView()->layer<SegmentLayer>()->active());

    s->_go(4);
    EXPECT_FALSE(s->segFrom());
    EXPECT_FALSE(s->segTo());
    EXPECT_EQ(s->segKey(), key + 1);
    EXPECT_EQ(s->segToLabel(), s->journey().stops()[4].place()) << "the labels stay";
    EXPECT_FALSE(s->mapView()->layer<SegmentLayer>()->active());
}

TEST_F(JourneyScreenTest, FromAStopWithoutCoordinatesNothingIsAnimatedAndTheTargetIsCentred) {
    JsWindow w;
    JourneyScreen* s = open(w, journey(4, [](JrnJson& j) { j["stops"][0].erase("lat"); }));
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->mapView()->ready());
    s->_go(0);
    s->_go(2);
    EXPECT_FALSE(s->segFrom());
    EXPECT_NEAR(s->mapView()->centerLat(), 31.5, 1e-6);
    EXPECT_NEAR(s->mapView()->centerLng(), 37.1, 1e-6);
    EXPECT_DOUBLE_EQ(s->mapView()->zoom(), 15);
}

TEST_F(JourneyScreenTest, AnEmptyFirstPeriodHasNoListHeadingButAnEmptyDrawerBar) {
    JsWindow w;
    JourneyScreen* s = open(w, journey(3, [](JrnJson& j) {
        j["stops"][1]["period"] = "early";
        j["stops"][2]["period"] = "early";
        j["periods"] = JrnJson::array({{{"id", "early"}, {"title_ko", "초기"}, {"title_en", "Early years"}}});
    }));
    ASSERT_NE(s, nullptr);
    QAbstractItemModel* m = s->stopList()->model();
    EXPECT_TRUE(m->index(0, 0).data(JourneyStopModel::HeadingRole).toString().isEmpty());
    EXPECT_EQ(m->index(1, 0).data(JourneyStopModel::HeadingRole).toString(), QStringLiteral("Early years"));
    EXPECT_TRUE(m->index(2, 0).data(JourneyStopModel::HeadingRole).toString().isEmpty()) << "same period as the row before";
    s->_openDrawer();
    auto* drawer = s->findChild<QListWidget*>(QStringLiteral("journeyDrawerList"));
    ASSERT_NE(drawer, nullptr);
    EXPECT_EQ(drawer->item(0)->data(Qt::UserRole).toInt(), -1) << "a bar before the first row";
    EXPECT_EQ(drawer->item(1)->data(Qt::UserRole).toInt(), 0);
    EXPECT_EQ(drawer->item(2)->data(Qt::UserRole).toInt(), -1);
}

TEST_F(JourneyScreenTest, TheInitialStopIsSelectedAfterTheFitWithTheHeaderUnfolded) {
    JsWindow w;
    (void)w.nav->push(JourneyScreen::page(journey(6), 3));
    JourneyScreen* s = w.top();
    ASSERT_NE(s, nullptr);
    QSignalSpy started(s, &JourneyScreen::started);
    EXPECT_EQ(s->sel(), 0) << "not before the wait";
    ASSERT_TRUE(started.wait(20000));
    EXPECT_EQ(s->sel(), 3);
    EXPECT_EQ(s->hdrUsed(), 0);
    EXPECT_FALSE(s->hasPendingMap());
}

TEST_F(JourneyScreenTest, AClosedScreenTakesNoDelayedSelection) {
    const JourneyData j = journey(6);
    JsWindow w;
    JourneyScreen closed(j, 4);
    closed.resize(400, 800);
    closed.show();
    // Closed while it waits to select its initial stop.
    QObject::connect(&closed, &JourneyScreen::fitted, &closed, [&closed] {
        QTimer::singleShot(0, &closed, [&closed] { StillShownGuard::markClosed(&closed); });
    });
    // A second screen, opened after the first, ends its own wait later than the first one's.
    (void)w.nav->push(JourneyScreen::page(j, 2));
    JourneyScreen* open = w.top();
    QSignalSpy started(open, &JourneyScreen::started);
    ASSERT_TRUE(started.wait(20000));
    EXPECT_EQ(open->sel(), 2);
    EXPECT_EQ(closed.sel(), 0);
}

TEST_F(JourneyScreenTest, DraggingTheListFoldsTheHeaderFirstThenScrollsTheList) {
    JsWindow w;
    JourneyScreen* s = open(w, journey(40));
    ASSERT_NE(s, nullptr);
    QWidget* header = s->findChild<QWidget*>(QStringLiteral("journeyHeader"));
    ASSERT_NE(header, nullptr);
    const double h = header->height();
    ASSERT_GT(h, 100);
    QScrollBar* bar = s->stopList()->verticalScrollBar();
    QWidget* vp = s->stopList()->viewport();

    // Up by less than the header: only the header moves.
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(200, 300));
    QTest::mouseMove(vp, QPoint(200, 260));
    EXPECT_DOUBLE_EQ(s->hdrUsed(), 40);
    EXPECT_EQ(bar->value(), 0);
    // On past the header: the rest scrolls the list.
    QTest::mouseMove(vp, QPoint(200, 260 - int(h)));
    EXPECT_DOUBLE_EQ(s->hdrUsed(), h);
    EXPECT_EQ(bar->value(), 40);
    // Down while the list is not at its top: the list scrolls back, the header stays folded.
    QTest::mouseMove(vp, QPoint(200, 280 - int(h)));
    EXPECT_EQ(bar->value(), 20);
    EXPECT_DOUBLE_EQ(s->hdrUsed(), h);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(200, 280 - int(h)));

    struct Case {
        double offset;
        double delta;
        double used;
        double rest;
        double usedAfter;
    } cases[] = {
        {0, 30, h, 0, h - 30},   // down at the top: unfolds
        {0, 500, 50, 450, 0},    // unfolds what there is, the rest to the list
        {10, 30, 50, 30, 50},    // down away from the top: the list's
        {0, -30, h, -30, h},     // up with the header gone: the list's
    };
    for (const Case& c : cases) {
        s->_consumeHdr(0, 0, 1000); // unfold whole
        s->_consumeHdr(0, 0, -c.used);
        ASSERT_DOUBLE_EQ(s->hdrUsed(), c.used);
        EXPECT_DOUBLE_EQ(s->_consumeHdr(c.offset, 0, c.delta), c.rest) << c.offset << " " << c.delta;
        EXPECT_DOUBLE_EQ(s->hdrUsed(), c.usedAfter);
    }
    s->_go(5, true);
    EXPECT_EQ(s->hdrUsed(), 0) << "reveal unfolds the header";
}

TEST_F(JourneyScreenTest, TheCardChevronsStopAtTheEndsAndRevealTheRow) {
    JsWindow w;
    JourneyScreen* s = open(w, journey(30));
    ASSERT_NE(s, nullptr);
    auto* prev = s->findChild<QAbstractButton*>(QStringLiteral("journeyPrev"));
    auto* next = s->findChild<QAbstractButton*>(QStringLiteral("journeyNext"));
    EXPECT_FALSE(prev->isEnabled());
    EXPECT_TRUE(next->isEnabled());
    next->click();
    EXPECT_EQ(s->sel(), 1);
    EXPECT_EQ(s->findChild<QLabel*>(QStringLiteral("journeyChip"))->text(), QStringLiteral("2 / 30"));
    s->_goReveal(29);
    EXPECT_FALSE(next->isEnabled());
    EXPECT_TRUE(prev->isEnabled());
    QListView* list = s->stopList();
    QTRY_VERIFY_WITH_TIMEOUT(list->viewport()->rect().intersects(list->visualRect(list->model()->index(29, 0))), 10000);
}

TEST_F(JourneyScreenTest, ThePathStartsAtTheSelectedStopsPathIndex) {
    JsWindow w;
    JourneyScreen* s = open(w, journey(5, [](JrnJson& j) {
        j["stops"][0].erase("lat");
        j["stops"][3].erase("lng");
    }));
    ASSERT_NE(s, nullptr);
    struct Case {
        int sel;
        int start;
    } cases[] = {{2, 1}, {4, 2}, {3, 0}, {0, 0}};
    for (const Case& c : cases) {
        s->_go(c.sel);
        const auto [stops, start] = s->_pathStops();
        ASSERT_EQ(stops.size(), 3);
        EXPECT_EQ(start, c.start) << c.sel;
        EXPECT_EQ(stops[2].num, 5) << "numbers keep the gaps";
        EXPECT_EQ(stops[0].title, QStringLiteral("Stop 2"));
    }
}

TEST_F(JourneyScreenTest, PathSourcesWithoutEnglishLinesTurnTheKoreanOnesIntoEnglish) {
    JsWindow w;
    JourneyScreen* s = open(w, journey(4));
    ASSERT_NE(s, nullptr);
    const JourneyStop& second = s->journey().stops()[1];
    const QStringList lines = s->_pathSources(second);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], tavirSource(QStringLiteral("따라가기 · 단노르 3번")));
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Follow · "))) << lines[0].toStdString();
    EXPECT_EQ(s->_pathSources(s->journey().stops()[2]), QStringList{QStringLiteral("English line")});
    EXPECT_TRUE(s->_pathSources(s->journey().stops()[0]).isEmpty());
    l10n().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(s->_pathSources(second), (QStringList{QStringLiteral("따라가기 · 단노르 3번"), QStringLiteral("솔바르 저작 12쪽")}));
}

TEST_F(JourneyScreenTest, TheSatelliteSwitchIsKeptForTheNextScreen) {
    JsWindow w;
    JourneyScreen* s = open(w, journey(3));
    ASSERT_NE(s, nullptr);
    auto* sat = s->findChild<QAbstractButton*>(QStringLiteral("journeySat"));
    EXPECT_EQ(sat->toolTip(), QStringLiteral("Satellite view"));
    sat->click();
    EXPECT_TRUE(s->sat());
    EXPECT_EQ(sat->toolTip(), QStringLiteral("Map view"));
    EXPECT_EQ(Preferences::instance().getBool(QStringLiteral("map_sat")), std::optional<bool>(true));
    JourneyScreen again(s->journey());
    QTRY_VERIFY_WITH_TIMEOUT(again.sat(), 10000);
}

TEST_F(JourneyScreenTest, FullScreenMapKeepsTheCameraAndGoesBackToTheList) {
    JsWindow w;
    JourneyScreen* s = open(w, journey(5));
    ASSERT_NE(s, nullptr);
    s->_go(2);
    const double lat = s->mapView()->centerLat();
    const double zoom = s->mapView()->zoom();
    s->findChild<QAbstractButton*>(QStringLiteral("journeyFull"))->click();
    EXPECT_TRUE(s->full());
    EXPECT_EQ(s->stopList(), nullptr);
    EXPECT_NEAR(s->mapView()->centerLat(), lat, 1e-6);
    EXPECT_DOUBLE_EQ(s->mapView()->zoom(), zoom);
    auto* back = s->findChild<QPushButton*>(QStringLiteral("journeyBackToList"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->text(), QStringLiteral("Back to list"));
    QTRY_VERIFY_WITH_TIMEOUT(s->mapView()->ready(), 10000);
    s->grab().save(shotsDir() + QStringLiteral("/journey_full_en.png"));
    back->click();
    EXPECT_FALSE(s->full());
    ASSERT_NE(s->stopList(), nullptr);
}

TEST_F(JourneyScreenTest, ADrawerRowClosesTheDrawerAndSelectsItsStop) {
    JsWindow w;
    JourneyScreen* s = open(w, journey(8));
    ASSERT_NE(s, nullptr);
    s->findChild<QAbstractButton*>(QStringLiteral("journeyDrawerBtn"))->click();
    ASSERT_TRUE(s->drawer()->isVisible());
    EXPECT_LE(s->drawer()->width(), 400);
    EXPECT_EQ(s->findChild<QLabel*>(QStringLiteral("journeyDrawerTitle"))->text(),
              s->journey().title() + QStringLiteral("\n8 places by year"));
    s->grab().save(shotsDir() + QStringLiteral("/journey_drawer_en.png"));
    auto* list = s->findChild<QListWidget*>(QStringLiteral("journeyDrawerList"));
    // Row 0 is the bar of the stops' empty period.
    QListWidgetItem* item = list->item(7);
    ASSERT_EQ(item->data(Qt::UserRole).toInt(), 6);
    EXPECT_TRUE(item->text().startsWith(QStringLiteral("18")));
    Q_EMIT list->itemClicked(item);
    EXPECT_FALSE(s->drawer()->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(s->sel(), 6, 10000);
}

TEST_F(JourneyScreenTest, VisitedStopsAreGreenAndTheSelectedGold) {
    JsWindow w;
    const JourneyData j = journey(3);
    PilgrimageStore::instance().visited.insert(QStringLiteral("j:dannor:dannor-3"), 1);
    JourneyScreen* s = open(w, j);
    ASSERT_NE(s, nullptr);
    QAbstractItemModel* m = s->stopList()->model();
    s->_go(1);
    EXPECT_EQ(m->index(0, 0).data(JourneyStopModel::ColourRole).value<QColor>(), QColor::fromRgb(JourneyScreen::kTeal));
    EXPECT_EQ(m->index(1, 0).data(JourneyStopModel::ColourRole).value<QColor>(), QColor::fromRgb(JourneyScreen::kGold));
    EXPECT_EQ(m->index(2, 0).data(JourneyStopModel::ColourRole).value<QColor>(), QColor::fromRgb(JourneyScreen::kGreen));
    s->grab().save(shotsDir() + QStringLiteral("/journey_screen_en.png"));
    l10n().setLocaleByCode(QStringLiteral("ko"));
    JsWindow wk;
    JourneyScreen* k = open(wk, j);
    ASSERT_NE(k, nullptr);
    k->grab().save(shotsDir() + QStringLiteral("/journey_screen_ko.png"));
}

TEST_F(JourneyScreenTest, AReferenceOpensAPageOverAMountedCallerAndNothingOverAGoneOne) {
    writeNine(4);
    JsWindow w;
    QWidget* caller = new QWidget;
    (void)w.nav->push(caller);
    EXPECT_TRUE(awaitTask(openJourneyRef(caller, QStringLiteral("jrn_dannor_dannor-3"), QString()), 20000));
    QTRY_VERIFY_WITH_TIMEOUT(w.top() != nullptr, 20000);
    EXPECT_EQ(w.top()->journey().id(), QStringLiteral("dannor"));
    QSignalSpy started(w.top(), &JourneyScreen::started);
    ASSERT_TRUE(started.wait(20000));
    EXPECT_EQ(w.top()->sel(), 2);

    const int depth = w.nav->depth();
    EXPECT_TRUE(awaitTask(openJourneyRef(nullptr, QStringLiteral("jrn_dannor_dannor-1"), QString()), 20000));
    EXPECT_FALSE(awaitTask(openJourneyRef(caller, QStringLiteral("jrn_nobody_x"), QStringLiteral("plain text")), 20000));
    // The desk's tab takes the journey when it is offered.
    FakeDeskTabOpener desk;
    std::optional<std::pair<QString, int>> tab;
    desk.onJourneyTab = [&tab](const DeskJourney& j, int stop) { tab = std::make_pair(j.id, stop); };
    EXPECT_TRUE(awaitTask(openJourneyRef(caller, QStringLiteral("jrn_dannor_dannor-2"), QString()), 20000));
    EXPECT_EQ(tab, std::make_optional(std::make_pair(QStringLiteral("dannor"), 1)));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.nav->depth(), depth);
}

TEST_F(JourneyScreenTest, AJourneyCardOpensTheJourneyScreen) {
    writeNine(3);
    JsWindow w;
    auto* host = new QWidget;
    auto* col = new QVBoxLayout(host);
    auto* cards = new JourneyCards(false, [] {}, host);
    col->addWidget(cards);
    (void)w.nav->push(host);
    cards->setJourneys(std::make_shared<const QList<JourneyData>>(loadNow()));
    const QList<QPushButton*> buttons = cards->findChildren<QPushButton*>(QStringLiteral("pilJourneyCard"));
    ASSERT_FALSE(buttons.isEmpty());
    buttons.first()->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.top() != nullptr, 10000);
    EXPECT_EQ(w.top()->journey().id(), journeyIds().first());
    EXPECT_NE(qobject_cast<EdgeSwipeBack*>(w.nav->top()), nullptr);
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

TEST_F(JourneyScreenTest, TheVisitToggleMarksAndClearsTheStopInTheJournal) {
    JsWindow w;
    JourneyScreen* s = open(w, journey(3));
    ASSERT_NE(s, nullptr);
    PilgrimageStore& store = PilgrimageStore::instance();
    ASSERT_TRUE(store.dir);
    const QString path = QDir(*store.dir).filePath(QStringLiteral("journal.json"));
    // Whether the journal file on disk holds the stop's visit mark.
    auto storedMark = [&path] {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return false;
        const JrnJson j = JrnJson::parse(f.readAll().toStdString(), nullptr, false);
        return j.is_object() && j.contains("visited") && j["visited"].contains("j:dannor:dannor-2");
    };
    awaitTask(s->_toggleVisited(1), 20000);
    EXPECT_TRUE(store.visited.contains(QStringLiteral("j:dannor:dannor-2")));
    EXPECT_EQ(s->stopList()->model()->index(1, 0).data(JourneyStopModel::ColourRole).value<QColor>(), QColor::fromRgb(JourneyScreen::kGreen));
    EXPECT_TRUE(storedMark());
    awaitTask(s->_toggleVisited(1), 20000);
    EXPECT_FALSE(store.visited.contains(QStringLiteral("j:dannor:dannor-2")));
    EXPECT_FALSE(storedMark());
}

TEST_F(JourneyScreenTest, AJournalThatFailsToSaveKeepsTheMarkAsStoredAndSaysSo) {
    JsWindow w;
    JourneyScreen* s = open(w, journey(3));
    ASSERT_NE(s, nullptr);
    PilgrimageStore& store = PilgrimageStore::instance();
    const std::optional<QString> dirBefore = store.dir;
    QTemporaryDir broken;
    // A folder where the journal file should be: the atomic write cannot land.
    ASSERT_TRUE(QDir(broken.path()).mkpath(QStringLiteral("journal.json/x")));
    store.dir = broken.path();
    awaitTask(s->_toggleVisited(0), 20000);
    store.dir = dirBefore;
    EXPECT_FALSE(store.visited.contains(QStringLiteral("j:dannor:dannor-1")));
    EXPECT_EQ(s->stopList()->model()->index(0, 0).data(JourneyStopModel::VisitTextRole).toString(), QStringLiteral("○ Mark visited"));
    EXPECT_NE(w.window.findChild<TimedSnackBar*>(), nullptr);
}

TEST_F(JourneyScreenTest, AStopOpensAsAHolyPlaceWithItsJournal) {
    JsWindow w;
    JourneyScreen* s = open(w, journey(3, [](JrnJson& j) {
        j["stops"][0]["place"] = "Akka";
        j["stops"][1].erase("name_ko");
        j["stops"][1].erase("lat");
    }));
    ASSERT_NE(s, nullptr);
    const std::optional<HolyPlace> first = s->_stopPlace(s->journey().stops()[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id, QStringLiteral("j:dannor:dannor-1"));
    EXPECT_EQ(first->city, QStringLiteral("Akka")) << "the place before the city";
    EXPECT_EQ(first->region, QStringLiteral("dannor"));
    EXPECT_EQ(first->category, QStringLiteral("journey"));
    EXPECT_EQ(first->descriptionEn, QStringLiteral("Event 1"));
    const std::optional<HolyPlace> second = s->_stopPlace(s->journey().stops()[1]);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->city, QStringLiteral("City 2"));
    EXPECT_EQ(second->nameKo, QStringLiteral("Stop 2")) << "the stop's name when it has no Korean one";
    EXPECT_FALSE(second->lat);

    const int depth = w.nav->depth();
    s->findChild<QAbstractButton*>(QStringLiteral("journeyCardJournal"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.nav->depth(), depth + 1, 10000);
    auto* holy = w.nav->top()->findChild<HolyPlaceScreen*>();
    ASSERT_NE(holy, nullptr);
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

TEST_F(JourneyScreenTest, StopPhotosShowWithTheirCreditAndACreditWithoutAPhotoShowsNone) {
    QImage img(640, 400, QImage::Format_RGB32);
    img.fill(QColor(40, 120, 160));
    writeFile(QStringLiteral("assets/journeys/dannor/dannor-1.jpg"), [&img] {
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "JPG");
        return bytes;
    }());
    writeFile(QStringLiteral("assets/journeys/dannor/dannor-3.jpg"), "not a picture");
    const JrnJson credits = JrnJson::array({{{"id", "dannor-1"}, {"author", "A. Painter"}, {"license", "CC BY"}, {"ref", true}},
                                            {{"id", "dannor-2"}, {"author", "Nobody"}},
                                            {{"id", "dannor-3"}, {"author", "Broken"}}});
    writeFile(QStringLiteral("assets/journeys/dannor/credits.json"), QByteArray::fromStdString(credits.dump()));
    JsWindow w;
    JourneyScreen* s = open(w, journey(4));
    ASSERT_NE(s, nullptr);
    QAbstractItemModel* m = s->stopList()->model();
    EXPECT_TRUE(m->index(0, 0).data(JourneyStopModel::HasPhotoRole).toBool());
    EXPECT_FALSE(m->index(1, 0).data(JourneyStopModel::HasPhotoRole).toBool()) << "the credit names a missing photo";
    EXPECT_FALSE(m->index(2, 0).data(JourneyStopModel::HasPhotoRole).toBool()) << "the photo does not decode";
    EXPECT_EQ(m->index(0, 0).data(JourneyStopModel::CreditRole).toString(), QStringLiteral("Reference · 📷 A. Painter · CC BY"));
    const QPixmap photo = m->index(0, 0).data(JourneyStopModel::PhotoRole).value<QPixmap>();
    ASSERT_FALSE(photo.isNull());
    EXPECT_EQ(photo.height(), int(_photoH(s->width())));
    QListView* list = s->stopList();
    EXPECT_EQ(list->visualRect(m->index(0, 0)).height() - list->visualRect(m->index(1, 0)).height(), int(_photoH(s->width())));
    EXPECT_EQ(list->visualRect(m->index(1, 0)).height(), list->visualRect(m->index(2, 0)).height());
    s->grab().save(shotsDir() + QStringLiteral("/journey_photo_en.png"));
    EXPECT_TRUE(jrnSafeImage(QStringLiteral("assets/journeys/dannor/dannor-3.jpg"), 100, 100).isNull());
    struct Case {
        double width;
        double height;
    } cases[] = {{200, 170}, {460, 200}, {2000, 450}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(_photoH(c.width), c.height) << c.width;
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

TEST_F(JourneyScreenTest, EscClosesTheDrawerThenThePageAndTheBackButtonLeaves) {
    JsWindow w;
    const int home = w.nav->depth();
    JourneyScreen* s = open(w, journey(3));
    ASSERT_NE(s, nullptr);
    s->_openDrawer();
    QTest::keyClick(s, Qt::Key_Escape);
    EXPECT_FALSE(s->drawer()->isVisible());
    EXPECT_EQ(w.nav->depth(), home + 1);
    QTest::keyClick(s, Qt::Key_Escape);
    QTRY_COMPARE_WITH_TIMEOUT(w.nav->depth(), home, 10000);

    JourneyScreen* again = open(w, journey(3));
    ASSERT_NE(again, nullptr);
    again->findChild<QAbstractButton*>(QStringLiteral("journeyBack"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.nav->depth(), home, 10000);
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

TEST_F(JourneyScreenTest, TheKoreanUiShowsTheKoreanTexts) {
    l10n().setLocaleByCode(QStringLiteral("ko"));
    JsWindow w;
    JourneyScreen* s = open(w, journey(3, [](JrnJson& j) { j["stops"][1]["precision"] = "approx"; }));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->findChild<QAbstractButton*>(QStringLiteral("journeySat"))->toolTip(), QStringLiteral("위성으로 보기"));
    EXPECT_EQ(s->findChild<QAbstractButton*>(QStringLiteral("journeyFull"))->toolTip(), QStringLiteral("지도 크게"));
    EXPECT_EQ(s->findChild<QLabel*>(QStringLiteral("journeyDrawerTitle"))->text(), s->journey().title() + QStringLiteral("\n연도별 3곳"));
    s->_go(1);
    EXPECT_TRUE(s->findChild<QLabel*>(QStringLiteral("journeyCardPlace"))->text().endsWith(QStringLiteral("  · 위치는 대략")));
    s->_openDrawer();
    s->grab().save(shotsDir() + QStringLiteral("/journey_drawer_ko.png"));
    s->_closeDrawer();
    s->_toggleFull();
    EXPECT_EQ(s->findChild<QPushButton*>(QStringLiteral("journeyBackToList"))->text(), QStringLiteral("원래대로"));
    s->grab().save(shotsDir() + QStringLiteral("/journey_full_ko.png"));
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

TEST_F(JourneyScreenTest, TheMapMarksTheSelectedStopVioletItsNeighboursAndVisitedStopsGreen) {
    JsWindow w;
    PilgrimageStore::instance().visited.insert(QStringLiteral("j:dannor:dannor-3"), 1);
    JourneyScreen* s = open(w, journey(5, [](JrnJson& j) { j["stops"][1].erase("lat"); }));
    ASSERT_NE(s, nullptr);
    struct Case {
        int sel;
        std::optional<int> prev;
        std::optional<int> next;
    } cases[] = {{0, std::nullopt, 2}, {2, 0, 3}, {4, 3, std::nullopt}, {1, std::nullopt, std::nullopt}};
    for (const Case& c : cases) {
        s->_go(c.sel);
        EXPECT_EQ(s->_focusPrev(), c.prev) << c.sel;
        EXPECT_EQ(s->_focusNext(), c.next) << c.sel;
        const QList<JourneyScreen::Marker> m = s->markers();
        EXPECT_EQ(m.size(), 4) << "no marker for the stop without coordinates";
        if (s->journey().stops()[c.sel].mappable()) {
            EXPECT_EQ(m.last().index, c.sel);
            EXPECT_EQ(m.last().colour, QColor::fromRgb(kPathViolet));
            EXPECT_EQ(m.last().opacity, 1.0);
        } else {
            for (const auto& each : m) EXPECT_EQ(each.opacity, 0.2);
        }
    }
    s->_go(3);
    for (const auto& each : s->markers()) {
        if (each.index == 2) {
            EXPECT_EQ(each.colour, QColor::fromRgb(JourneyScreen::kGreen)) << "visited and not selected";
        }
    }
    s->_go(2);
    EXPECT_EQ(s->markers().last().colour, QColor::fromRgb(kPathViolet)) << "the selected stop is violet though visited";
    EXPECT_EQ(s->stopList()->model()->index(2, 0).data(JourneyStopModel::ColourRole).value<QColor>(), QColor::fromRgb(JourneyScreen::kGreen));
}

TEST_F(JourneyScreenTest, HoveringAndTappingAMarkerShowsItsCardAndSelectsIt) {
    JsWindow w;
    JourneyScreen* s = open(w, journey(4));
    ASSERT_NE(s, nullptr);
    TileMapView* map = s->mapView();
    QTRY_VERIFY_WITH_TIMEOUT(map->ready(), 10000);
    ASSERT_TRUE(s->_fitAllNow());
    const JourneyStop& third = s->journey().stops()[2];
    const QPoint at = map->toScreen(*third.lat(), *third.lng()).toPoint();
    QTest::mouseMove(map, at);
    QMouseEvent move(QEvent::MouseMove, QPointF(at), map->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(map, &move);
    EXPECT_EQ(s->hover(), std::optional<int>(2));
    s->grab().save(shotsDir() + QStringLiteral("/journey_hover_en.png"));
    QTest::mouseClick(map, Qt::LeftButton, {}, at);
    EXPECT_EQ(s->sel(), 2);
    QMouseEvent away(QEvent::MouseMove, QPointF(2, 2), map->mapToGlobal(QPointF(2, 2)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(map, &away);
    EXPECT_FALSE(s->hover());
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

TEST_F(JourneyScreenTest, ThePathButtonNeedsTwoPlacedStopsAndOpensThePlayer) {
    JsWindow w;
    JourneyScreen* one = open(w, journey(2, [](JrnJson& j) { j["stops"][1].erase("lng"); }));
    ASSERT_NE(one, nullptr);
    EXPECT_FALSE(one->findChild<QAbstractButton*>(QStringLiteral("journeyPath"))->isEnabled());
    EXPECT_EQ(one->markers().size(), 1);
    EXPECT_FALSE(one->_focusPrev() || one->_focusNext());

    JourneyScreen* s = open(w, journey(4));
    ASSERT_NE(s, nullptr);
    s->_go(2);
    const int depth = w.nav->depth();
    auto* path = s->findChild<QAbstractButton*>(QStringLiteral("journeyPath"));
    ASSERT_TRUE(path->isEnabled());
    path->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.nav->depth(), depth + 1, 10000);
    auto* player = qobject_cast<PathPlayerScreen*>(w.nav->top());
    if (!player) player = w.nav->top()->findChild<PathPlayerScreen*>();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->idx(), 2);
    EXPECT_EQ(player->stops().size(), 4);
    QTest::keyClick(player, Qt::Key_Escape);
    QTRY_COMPARE_WITH_TIMEOUT(w.nav->depth(), depth, 10000);
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

TEST_F(JourneyScreenTest, ARowsSourceOpensItsFirstAddressAndItsToggleMarksTheVisit) {
    JsWindow w;
    JourneyScreen* s = open(w, journey(3, [](JrnJson& j) {
        j["stops"][0]["source_urls"] = JrnJson::array({"https://tavir.org/history/one.html", "https://tavir.org/two.html"});
    }));
    ASSERT_NE(s, nullptr);
    FakeDeskTabOpener desk;
    QStringList opened;
    desk.onLink = [&opened](const QString& address, const QString&) { opened << address; };
    desk.onWebTab = [&opened](const QString& address, const QString&) { opened << address; };
    QWidget* vp = s->stopList()->viewport();
    QTest::mouseClick(vp, Qt::LeftButton, {}, s->sourceRectOf(0).center());
    QTRY_COMPARE_WITH_TIMEOUT(opened, QStringList{QStringLiteral("https://tavir.org/history/one.html")}, 10000);
    EXPECT_TRUE(s->stopList()->model()->index(1, 0).data(JourneyStopModel::SourceRole).toString().isEmpty());
    QTest::mouseClick(vp, Qt::LeftButton, {}, s->visitRectOf(1).center());
    QTRY_VERIFY_WITH_TIMEOUT(PilgrimageStore::instance().visited.contains(QStringLiteral("j:dannor:dannor-2")), 10000);
    // The circle selects with the header unfolded; the card body selects and opens the journal.
    s->_consumeHdr(0, 0, -50);
    const QRect third = s->stopList()->visualRect(s->stopList()->model()->index(2, 0));
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(third.left() + 25, third.top() + 23));
    EXPECT_EQ(s->sel(), 2);
    EXPECT_EQ(s->hdrUsed(), 0);
    const int depth = w.nav->depth();
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(third.left() + 120, third.top() + 20));
    QTRY_COMPARE_WITH_TIMEOUT(w.nav->depth(), depth + 1, 10000);
    EXPECT_NE(w.nav->top()->findChild<HolyPlaceScreen*>(), nullptr);
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

TEST_F(JourneyScreenTest, DrawerBadgesAreGreenWhenVisitedGoldWhenSelectedAndFollowChanges) {
    JsWindow w;
    JourneyScreen* s = open(w, journey(4));
    ASSERT_NE(s, nullptr);
    PilgrimageStore::instance().visited.insert(QStringLiteral("j:dannor:dannor-3"), 1);
    s->_go(1);
    s->_openDrawer();
    auto* list = s->findChild<QListWidget*>(QStringLiteral("journeyDrawerList"));
    ASSERT_NE(list, nullptr);
    const auto badges = [list] {
        QList<QRgb> out;
        for (int r = 0; r < list->count(); ++r)
            if (list->item(r)->data(Qt::UserRole).toInt() >= 0) out << QRgb(list->item(r)->data(Qt::UserRole + 2).toUInt());
        return out;
    };
    EXPECT_EQ(badges(), (QList<QRgb>{JourneyScreen::kTeal, JourneyScreen::kGold, JourneyScreen::kGreen, JourneyScreen::kTeal}));
    EXPECT_EQ(list->iconSize(), QSize(59, 59));
    EXPECT_FALSE(list->item(1)->icon().isNull());
    s->_go(2);
    EXPECT_EQ(badges(), (QList<QRgb>{JourneyScreen::kTeal, JourneyScreen::kTeal, JourneyScreen::kGreen, JourneyScreen::kTeal}))
        << "a visited stop stays green when selected";
}

} // namespace
} // namespace zelvora::test
