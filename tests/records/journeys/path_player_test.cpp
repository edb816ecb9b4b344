/*
 * Drives PathPlayerScreen through its public calls, its named child widgets and real mouse and key
 * events, and checks the index, legs, markers, event card, dwell, play loop and details that
 * result. PathPlayer shows the screen as a window of its own and owns it, while PathPlayerWindow
 * pushes it onto a navigator inside a host window to cover full screen and closing. Both shorten
 * the player's timing and reset the stored dwell and the language first, since these are shared by
 * the whole process. Steps the player takes later are polled for with a timeout, while direct
 * effects of a call are checked at once.
 */
#include "platform/preferences.h"
#include "services/settings/l10n_service.h"
#include "support/qtry.h"
#include "ui/desk/desk_navigator.h"
#include "ui/pdf/external_link_opener.h"
#include "ui/records/journeys/path_player_screen.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

// The .invalid domain is reserved and never resolves, so no tile arrives and the map stays bare
// behind the markers. The pixel checks below rely on that.
const QString kPpNoTiles = QStringLiteral("http://example.invalid/{z}/{x}/{y}.png");

// Builds stops on a diagonal, so no two share a position and each text names its stop. Index 1
// gives position 30.6, 35.8, number 2, title "Stop 2" and a subtitle starting with 1841. Numbers
// and titles count from 1, while the player's index counts from 0.
QList<PathStop> ppStops(int count) {
    QList<PathStop> out;
    for (int i = 0; i < count; ++i) {
        PathStop s;
        s.pos = {30.0 + i * 0.6, 35.0 + i * 0.8};
        s.num = i + 1;
        s.title = QStringLiteral("Stop %1").arg(i + 1);
        s.sub = QStringLiteral("18%1 · Place %2").arg(40 + i).arg(i + 1);
        s.event = QStringLiteral("Event %1").arg(i + 1);
        s.place = QStringLiteral("Place %1").arg(i + 1);
        out << s;
    }
    return out;
}

void ppClickIn(QWidget* in, const char* name) {
    auto* b = in->findChild<QAbstractButton*>(QString::fromLatin1(name));
    ASSERT_TRUE(b) << name;
    // isVisibleTo asks whether the button would show if its ancestor were shown, so a button
    // hidden by the player fails here even when click() would still work on it. A failed assertion
    // leaves only this helper; the calling test runs on.
    ASSERT_TRUE(b->isVisibleTo(in) && b->isEnabled()) << name;
    b->click();
}

class PathPlayer : public ::testing::Test {
  protected:
    void SetUp() override {
        // The time scale is static and must be set before a screen is opened. The dwell key is
        // removed so that a value stored by one test does not become the starting dwell of the
        // next.
        PathPlayerScreen::setTimeScaleForTests(0.05);
        Preferences::instance().remove(QString::fromLatin1(PathPlayerScreen::kDwellKey));
        l10n().ensureLocaleCodes({QStringLiteral("ko"), QStringLiteral("en")});
        l10n().setLocaleByCode(QStringLiteral("en"));
    }
    void TearDown() override {
        // The screen goes first, so it never runs at the restored full time scale or sees the
        // language change.
        _screen.reset();
        PathPlayerScreen::setTimeScaleForTests(1);
        l10n().setLocaleByCode(QStringLiteral("ko"));
    }
    static PathPlayerScreen::Params params(QList<PathStop> stops, int start = 0) {
        PathPlayerScreen::Params p;
        p.title = QStringLiteral("Test journey");
        p.stops = std::move(stops);
        p.startIndex = start;
        p.streetTileUrl = kPpNoTiles;
        p.satelliteTileUrl = kPpNoTiles;
        p.tilePackageId = QStringLiteral("com.vantrel.zelvora");
        return p;
    }
    // Replaces the screen and returns once its map is ready. The new screen is built before the
    // assignment destroys the old one, so tests that open several call _screen.reset() between
    // them. The reference returned is valid until the next open or reset.
    PathPlayerScreen& open(PathPlayerScreen::Params p, QSize size = QSize(1000, 700)) {
        _screen = std::make_unique<PathPlayerScreen>(std::move(p));
        _screen->resize(size);
        // The spy is made before show(), because mapReady may be emitted while the window is being
        // shown. The count is tested first for that case, as wait() only notices a later emission.
        QSignalSpy ready(_screen->mapView(), &TileMapView::mapReady);
        _screen->show();
        EXPECT_TRUE(ready.count() > 0 || ready.wait(10000));
        // The dwell read and the ready steps run on the turns after the first frame.
        QTest::qWait(0);
        return *_screen;
    }
    template <typename W> W* find(const char* name) const { return _screen->findChild<W*>(QString::fromLatin1(name)); }
    void click(const char* name) {
        auto* b = find<QAbstractButton>(name);
        ASSERT_TRUE(b) << name;
        ASSERT_TRUE(b->isVisibleTo(_screen.get()) && b->isEnabled()) << name;
        b->click();
    }
    void tapMap(const QPointF& at) {
        QTest::mouseClick(_screen->mapView(), Qt::LeftButton, {}, at.toPoint());
    }
    // Gives the place of a stop on the map at this moment. The map moves with each step, so the
    // value must be fetched anew after a move and not kept.
    QPointF screenOf(int i) const {
        const GeoPoint p = _screen->stops()[i].pos;
        return _screen->mapView()->toScreen(p.lat, p.lng);
    }

    std::unique_ptr<PathPlayerScreen> _screen;
};

// With an empty list the index stays 0 although no stop 0 exists, so stepping and opening the
// details have to return without reading the list.
TEST_F(PathPlayer, NoStopsOpenOnTheDefaultPlaceWithNothingToPlay) {
    PathPlayerScreen& s = open(params({}));
    EXPECT_NEAR(s.mapView()->centerLat(), 32.9, 1e-9);
    EXPECT_NEAR(s.mapView()->centerLng(), 35.1, 1e-9);
    EXPECT_DOUBLE_EQ(s.mapView()->zoom(), 5);
    EXPECT_TRUE(s.markerOrder().isEmpty());
    EXPECT_FALSE(find<QToolButton>("pathPlay")->isEnabled());
    EXPECT_FALSE(find<QWidget>("pathEventCard")->isVisible());
    s._step(1);
    s._openDetail();
    EXPECT_EQ(s.idx(), 0);
}

TEST_F(PathPlayer, OneStopCannotPlayAndShowsNeitherStopNorResume) {
    PathPlayerScreen& s = open(params(ppStops(1)));
    EXPECT_FALSE(find<QToolButton>("pathPlay")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("pathStop")->isVisibleTo(&s));
    EXPECT_FALSE(find<QPushButton>("pathResume")->isVisibleTo(&s));
    // The view is noted before the fit, since a single stop spans no area to fit and _fitAll has
    // to leave both centre and zoom as they were.
    const double lat = s.mapView()->centerLat(), zoom = s.mapView()->zoom();
    s._fitAll();
    EXPECT_DOUBLE_EQ(s.mapView()->centerLat(), lat);
    EXPECT_DOUBLE_EQ(s.mapView()->zoom(), zoom);
}

// The index is read from a screen that was never shown, so the limit is applied during
// construction. With five stops the range is 0 to 4: -3 becomes 0, 99 becomes 4 and 2 stays.
TEST_F(PathPlayer, TheStartIndexIsHeldToTheStops) {
    struct Case {
        int start, want;
    };
    for (const Case c : {Case{-3, 0}, Case{99, 4}, Case{2, 2}}) {
        PathPlayerScreen s(params(ppStops(5), c.start));
        EXPECT_EQ(s.idx(), c.want) << c.start;
    }
}

TEST_F(PathPlayer, LegsStartWhereTheMoveCameFrom) {
    PathPlayerScreen& s = open(params(ppStops(5), 3));
    const QList<PathStop> stops = s.stops();
    struct Case {
        const char* what;
        std::function<void()> act;
        int idx;
        int from; // -1: no leg
    };
    // The cases run in order on one screen, each starting where the one before ended: 3, 2, 3, 1,
    // 1, 0. A step's leg starts at the stop just left, but a marker tap's leg starts at the stop
    // before the one tapped. Tapping stop 1 from stop 3 therefore draws 0 to 1, not 3 to 1.
    const Case cases[] = {
        {"step back by one", [&] { s._step(-1); }, 2, 3},
        {"step forward by one", [&] { s._step(1); }, 3, 2},
        {"marker tap jumps back", [&] { tapMap(screenOf(1)); }, 1, 0},
        {"tap on the current marker", [&] { tapMap(screenOf(1)); }, 1, 0},
        {"to the first stop", [&] { s._step(-1); }, 0, -1},
    };
    for (const Case& c : cases) {
        // The key has to grow by one for each new leg, even when its ends are unchanged. Tapping
        // the current marker gives the same leg 0 to 1 again, and only the key tells the two
        // apart.
        const int key = s.segKey();
        c.act();
        EXPECT_EQ(s.idx(), c.idx) << c.what;
        // The first stop has none before it, so arriving there clears the leg and there are no
        // ends or labels to compare.
        if (c.from < 0) {
            EXPECT_FALSE(s.segFrom()) << c.what;
            continue;
        }
        ASSERT_TRUE(s.segFrom() && s.segTo()) << c.what;
        EXPECT_EQ(*s.segFrom(), stops[c.from].pos) << c.what;
        EXPECT_EQ(s.segFromLabel(), stops[c.from].place) << c.what;
        EXPECT_EQ(*s.segTo(), stops[c.idx].pos) << c.what;
        EXPECT_EQ(s.segToLabel(), stops[c.idx].place) << c.what;
        EXPECT_EQ(s.segKey(), key + 1) << c.what;
    }
}

TEST_F(PathPlayer, MarkersStandForTheStopsReachedTheCurrentOneOnTop) {
    PathPlayerScreen& s = open(params(ppStops(6), 4));
    // Pairs of stop index and opacity in painting order, the last one on top. At index 4 the stops
    // 0 to 2 are faded to 0.2, the previous and the current stop have full strength, and stop 5 is
    // absent because it has not been reached.
    const QList<std::pair<int, double>> want{{0, 0.2}, {1, 0.2}, {2, 0.2}, {3, 1.0}, {4, 1.0}};
    EXPECT_EQ(s.markerOrder(), want);
    // The trail and the current marker show on the map; a later stop's place has none.
    const QImage shot = s.mapView()->grab().toImage();
    // Inside the current marker, clear of its number and border.
    EXPECT_EQ(shot.pixelColor((screenOf(4) + QPointF(12, 8)).toPoint()).rgb(), QColor::fromRgb(kPathViolet).rgb());
    // Black is the bare map, so this pixel shows that nothing was drawn where stop 5 will be.
    EXPECT_EQ(shot.pixelColor(screenOf(5).toPoint()).rgb(), QColor(Qt::black).rgb());
}

// Grabs the map before and after steps in both directions, so markers already painted once have to
// change size and colour. It tests pixels rather than markerOrder(), which would be right even if
// the picture were stale.
TEST_F(PathPlayer, EachStepRedrawsTheMarkersItChanges) {
    PathPlayerScreen& s = open(params(ppStops(6), 4));
    (void)s.mapView()->grab();
    const QRgb violet = QColor::fromRgb(kPathViolet).rgb();
    // Back by one: stop 4 is the large violet marker now and stop 3 a small one at full strength.
    s._step(-1);
    // The notes here count stops from 1 and screenOf from 0, so "stop 4" is screenOf(3). The
    // offset of 12, 8 falls inside the large current marker but outside a small one, which is why
    // the last check expects a colour other than violet.
    QImage shot = s.mapView()->grab().toImage();
    EXPECT_EQ(shot.pixelColor((screenOf(3) + QPointF(12, 8)).toPoint()).rgb(), violet);
    EXPECT_EQ(shot.pixelColor((screenOf(2) + QPointF(9, 4)).toPoint()).rgb(), QColor::fromRgb(kPathTeal).rgb());
    // On again: stop 4 shrinks back to the size of an earlier stop's marker.
    s._step(1);
    shot = s.mapView()->grab().toImage();
    EXPECT_EQ(shot.pixelColor((screenOf(4) + QPointF(12, 8)).toPoint()).rgb(), violet);
    EXPECT_NE(shot.pixelColor((screenOf(3) + QPointF(12, 8)).toPoint()).rgb(), violet);
}

TEST_F(PathPlayer, TheEventCardComesAfterEachArrivalAndStaysOnScreen) {
    PathPlayerScreen& s = open(params(ppStops(4)));
    EXPECT_EQ(s.cardIdx(), -1);
    s._step(1);
    // Checked straight after the step: the card must wait for the arrival and not appear with the
    // change of index.
    EXPECT_EQ(s.cardIdx(), -1);
    QTRY_COMPARE_WITH_TIMEOUT(s.cardIdx(), 1, 10000);
    auto* card = find<QWidget>("pathEventCard");
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("pathCardTitle"))->text(), QStringLiteral("Stop 2"));
    // A stop moved to the screen's edges: the card shifts inside it.
    struct Case {
        double x;
        double shift;
    };
    const double half = s._boxW() / 2;
    // The map is 1000 wide and the card must keep 8 pixels from either side. If half the card were
    // 150, a stop at x 50 would put its left edge at -100 and need a shift of 108, and one at 980
    // would put its right edge at 1130 and need -138. At 500 it fits unshifted.
    for (const Case c : {Case{50, 8 - (50 - half)}, Case{500, 0}, Case{980, (1000 - 8) - (980 + half)}}) {
        // toPosition returns longitude as x and latitude as y, while a GeoPoint takes latitude
        // first, hence the swap.
        const QPointF ll = s.mapView()->toPosition({c.x, 300});
        EXPECT_NEAR(s._boxDx({ll.y(), ll.x()}), c.shift, 1e-6) << c.x;
    }
    // Moving on takes the card away until the next arrival's wait is over.
    s._step(1);
    EXPECT_FALSE(card->isVisible());
}

TEST_F(PathPlayer, AStoredDwellIsHeldToOneToThirtySeconds) {
    struct Case {
        double stored, want;
    };
    // Values outside 1 to 30 are moved to the nearer end. NaN has no nearer end, because every
    // comparison with it is false, so it must fall back to the default of 2 instead of passing
    // through a range check.
    for (const Case c : {Case{0.5, 1}, Case{45, 30}, Case{7, 7}, Case{std::nan(""), 2}}) {
        Preferences::instance().setDouble(QString::fromLatin1(PathPlayerScreen::kDwellKey), c.stored);
        PathPlayerScreen& s = open(params(ppStops(3)));
        QTRY_COMPARE_WITH_TIMEOUT(s.dwell(), c.want, 10000);
        _screen.reset();
    }
    // A value of the wrong type under the same key must also give the default of 2.
    Preferences::instance().setString(QString::fromLatin1(PathPlayerScreen::kDwellKey), QStringLiteral("soon"));
    PathPlayerScreen& s = open(params(ppStops(3)));
    EXPECT_DOUBLE_EQ(s.dwell(), 2);
    // The slider sets the dwell at once and stores it when let go.
    auto* slider = find<QSlider>("pathDwell");
    slider->setValue(12);
    EXPECT_DOUBLE_EQ(s.dwell(), 12);
    EXPECT_EQ(find<QLabel>("pathEach")->text(), QStringLiteral("12s each"));
    // Setting the value from code does not emit sliderReleased, so the signal is sent by hand to
    // trigger the store.
    emit slider->sliderReleased();
    EXPECT_EQ(Preferences::instance().getDouble(QString::fromLatin1(PathPlayerScreen::kDwellKey)), 12.0);
}

// Checks how lines are told apart, then clicks each one in a real details body. A web address ends
// before a closing bracket such as ")" or "」", only http and https count, and the reference prefix
// is matched whole after leading spaces, so "Following" is no match.
TEST_F(PathPlayer, SourceLinesOpenOnlyWebAddressesThroughTheCaller) {
    struct Case {
        const char* line;
        std::optional<QString> url;
        bool ref;
    };
    const Case cases[] = {
        {"See https://tavir.org/a_b) for more", QStringLiteral("https://tavir.org/a_b"), false},
        // Both a web address and the reference prefix: a web line.
        {"Follow · Okeb #3 http://x.org/p」", QStringLiteral("http://x.org/p"), true},
        {"  Follow · Okeb #3", std::nullopt, true},
        {"따라가기 · 오케브 3번", std::nullopt, true},
        {"ftp://tavir.org/file", std::nullopt, false},
        {"javascript:alert(1)", std::nullopt, false},
        {"file:///etc/passwd", std::nullopt, false},
        {"Plain book, p. 12", std::nullopt, false},
        {"Following · x", std::nullopt, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathPlayerScreen::_urlIn(QString::fromUtf8(c.line)), c.url) << c.line;
        EXPECT_EQ(PathPlayerScreen::_isRefLine(QString::fromUtf8(c.line)), c.ref) << c.line;
    }
    QStringList opened, refs, launched;
    // This opener only records, so no browser starts. It should stay unused, because the stop
    // supplies its own onOpenUrl.
    ExternalLinkOpener::instance().setOpener([&](const QUrl& url) {
        launched << url.toString();
        return true;
    });
    QList<PathStop> stops = ppStops(3);
    stops[0].sources = [&] {
        QStringList out;
        for (const Case& c : cases) out << QString::fromUtf8(c.line);
        return out;
    };
    stops[0].onOpenUrl = [&](const QString& u) { opened << u; };
    stops[0].onOpenRef = [&](const QString& l) { refs << l; };
    PathPlayerScreen& s = open(params(stops));
    s._toggle();
    ASSERT_TRUE(s.playing());
    // The body is built without a parent, so the unique_ptr owns it and deletes it.
    std::unique_ptr<QWidget> body(s._detailBody(0, nullptr));
    int links = 0;
    for (auto* line : body->findChildren<QLabel*>()) {
        // Labels without the sourceLine property are headings and other text. Plain source lines
        // do carry it and are clicked as well, to show that they open nothing.
        if (line->property("sourceLine").isNull()) continue;
        const bool link = line->objectName() == QLatin1String("pathSourceLink");
        links += link;
        QTest::mouseClick(line, Qt::LeftButton);
    }
    // Of the nine lines two are web links and two are references. The line that is both counts
    // once and goes to onOpenUrl alone, so it is missing from refs.
    EXPECT_EQ(links, 4);
    EXPECT_EQ(opened, (QStringList{"https://tavir.org/a_b", "http://x.org/p"}));
    EXPECT_EQ(refs, (QStringList{"  Follow · Okeb #3", QString::fromUtf8("따라가기 · 오케브 3번")}));
    EXPECT_TRUE(launched.isEmpty());
    // A reference link pauses playing; a web link does not.
    EXPECT_FALSE(s.playing());
    // The opener is shared by the process and its lambda refers to a local list, so it has to be
    // cleared before this test returns.
    ExternalLinkOpener::instance().setOpener({});
    EXPECT_EQ(body->findChild<QLabel*>(QStringLiteral("pathSourcesHead"))->text(), QStringLiteral("Sources (9)"));
}

TEST_F(PathPlayer, ThePlayLoopEndsForEachOfItsCauses) {
    struct Case {
        const char* cause;
        std::function<void(PathPlayerScreen&)> end;
    };
    const Case cases[] = {
        {"pause", [](PathPlayerScreen& s) { s._toggle(); }},
        {"step", [](PathPlayerScreen& s) { s._step(1); }},
        {"detail", [](PathPlayerScreen& s) { s._openDetail(); }},
        {"resume twice starts one loop", [](PathPlayerScreen& s) {
             s._resume();
             s._toggle();
         }},
    };
    for (const Case& c : cases) {
        PathPlayerScreen& s = open(params(ppStops(4)));
        QSignalSpy ended(&s, &PathPlayerScreen::loopEnded);
        s._toggle();
        ASSERT_TRUE(s.playing()) << c.cause;
        // Waits for the first move, so the loop is ended while under way and not before it has
        // done anything.
        QTRY_VERIFY_WITH_TIMEOUT(s.idx() >= 1, 10000);
        // Taken before the loop is ended, because loopEnded reports the number of the loop that
        // ended and ending it may change the current one.
        const int gen = s.gen();
        c.end(s);
        EXPECT_FALSE(s.playing()) << c.cause;
        ASSERT_TRUE(ended.wait(10000)) << c.cause;
        EXPECT_EQ(ended.first().first().toInt(), gen) << c.cause;
        // Nothing moves on after the loop ended.
        const int at = s.idx();
        QSignalSpy more(&s, &PathPlayerScreen::loopEnded);
        EXPECT_FALSE(more.wait(300)) << c.cause;
        EXPECT_EQ(s.idx(), at) << c.cause;
        _screen.reset();
    }
}

TEST_F(PathPlayer, PlayingRunsToTheEndAndPlayThereStartsOverWithAnOverview) {
    PathPlayerScreen& s = open(params(ppStops(3)));
    QSignalSpy ended(&s, &PathPlayerScreen::loopEnded);
    s._toggle();
    EXPECT_TRUE(find<QPushButton>("pathStop")->isVisibleTo(&s));
    ASSERT_TRUE(ended.wait(20000));
    EXPECT_EQ(s.idx(), 2);
    EXPECT_FALSE(s.playing());
    EXPECT_FALSE(find<QPushButton>("pathResume")->isVisibleTo(&s));
    EXPECT_TRUE(find<QToolButton>("pathPlay")->isEnabled());
    // Play on the last stop: back to the first after a fit of the whole path.
    s.mapView()->moveTo({0, 0}, 12);
    s._toggle();
    EXPECT_EQ(s.idx(), 0);
    EXPECT_FALSE(s.segFrom());
    EXPECT_LT(s.mapView()->zoom(), 12);
    for (int i = 0; i < 3; ++i) {
        const QPointF p = screenOf(i);
        // In a window of 1000 by 700 every stop has to land with x from 59 to 941 and y from 135
        // to 321, which is the part of the map the fit leaves clear.
        EXPECT_TRUE(p.x() >= 59 && p.x() <= 941 && p.y() >= 76 + 59 && p.y() <= 700 - 340 - 39) << i;
    }
    QTRY_COMPARE_WITH_TIMEOUT(s.idx(), 1, 20000);
    s._toggle();
}

TEST_F(PathPlayer, ControlsFadeWhilePlayingAndATapBringsThemBack) {
    PathPlayerScreen& s = open(params(ppStops(4)));
    // The longest dwell keeps the player on its stop while the controls fade, return on a tap and
    // fade again.
    s.findChild<QSlider*>(QStringLiteral("pathDwell"))->setValue(30);
    s._toggle();
    QTRY_VERIFY_WITH_TIMEOUT(!s.ctrlsShown(), 10000);
    // Faded controls must let clicks through to the map, otherwise the tap that brings them back
    // could be swallowed by an invisible bar.
    EXPECT_TRUE(find<QWidget>("pathControls")->testAttribute(Qt::WA_TransparentForMouseEvents));
    tapMap({500, 150});
    EXPECT_TRUE(s.ctrlsShown());
    QTRY_VERIFY_WITH_TIMEOUT(!s.ctrlsShown(), 10000);
    s._toggle();
    EXPECT_TRUE(s.ctrlsShown());
    // The Controls button takes the bar away altogether.
    click("pathControlsToggle");
    EXPECT_FALSE(find<QWidget>("pathControls")->isVisibleTo(&s));
}

TEST_F(PathPlayer, DetailsOpenBesideTheMapWhenWideAndAsASheetWhenNarrow) {
    {
        PathPlayerScreen& s = open(params(ppStops(4), 1));
        // A step of 0 keeps the index at 1; the card for that stop is then waited for, so there is
        // something to fade when the panel opens.
        s._step(0);
        QTRY_COMPARE_WITH_TIMEOUT(s.cardIdx(), 1, 10000);
        auto* card = find<QWidget>("pathEventCard");
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(card->graphicsEffect());
        ASSERT_TRUE(fade);
        QTRY_COMPARE_WITH_TIMEOUT(fade->opacity(), 1.0, 10000);
        s._openDetail();
        // The card gives way to the panel and takes no clicks.
        QTRY_COMPARE_WITH_TIMEOUT(fade->opacity(), 0.0, 10000);
        EXPECT_TRUE(card->testAttribute(Qt::WA_TransparentForMouseEvents));
        auto* panel = find<QWidget>("pathDetailPanel");
        ASSERT_TRUE(panel && panel->isVisible());
        // The panel takes 38 percent of the width up to 440. Here that is 380; the limit would
        // apply from a width of 1158.
        EXPECT_EQ(panel->width(), int(std::min(1000 * 0.38, 440.0)));
        EXPECT_DOUBLE_EQ(s._inset().right, s._detailW() + 16);
        QTRY_VERIFY_WITH_TIMEOUT(panel->findChild<QLabel*>(QStringLiteral("pathDetailTitle")) &&
                                     panel->findChild<QLabel*>(QStringLiteral("pathDetailTitle"))->text() == QStringLiteral("Stop 2"),
                                 10000);
        // The stop must be visible in the area left free by the inset, so the map has to move it
        // out from under the panel.
        QTRY_VERIFY_WITH_TIMEOUT(_visibleIn(*s.mapView(), s.stops()[1].pos, s._inset()), 10000);
        click("pathPanelClose");
        EXPECT_FALSE(s.detailOpen());
        EXPECT_FALSE(panel->isVisible());
        _screen.reset();
    }
    PathPlayerScreen& s = open(params(ppStops(4), 1), QSize(500, 800));
    s._openDetail();
    // On a narrow screen detailOpen() stays false, because it stands for the side panel only. The
    // sheet is a separate widget, looked up from the window.
    EXPECT_FALSE(s.detailOpen());
    QWidget* sheet = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((sheet = s.window()->findChild<QWidget*>(QStringLiteral("pathDetailSheet"))) != nullptr, 10000);
    EXPECT_EQ(sheet->height(), 600);
}

// The player pushed from a running main window: it plays, pauses, steps, opens the details,
// switches to satellite and closes back to a normal window, however it closes.
class PathPlayerWindow : public PathPlayer {
  protected:
    void SetUp() override {
        PathPlayer::SetUp();
        _window = std::make_unique<QWidget>();
        auto* col = new QVBoxLayout(_window.get());
        col->setContentsMargins(0, 0, 0, 0);
        // The navigator starts with a plain first page, and its depth of 0 means that only this
        // page is left. The layout gives the navigator to the window, so resetting the window
        // deletes it and a player still on it.
        _nav = new DeskNavigator(new QWidget);
        col->addWidget(_nav);
        _window->resize(1000, 700);
        _window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(_window.get()));
    }
    void TearDown() override {
        // The window and its player go before the base class restores the time scale and the
        // language.
        _window.reset();
        PathPlayer::TearDown();
    }
    PathPlayerScreen* push() {
        PathPlayerScreen::Params p = params(ppStops(4));
        // The two templates differ in path and in the order of x and y, so a test can tell from
        // the template which one the map is using.
        p.streetTileUrl = QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png");
        p.satelliteTileUrl = QStringLiteral("http://127.0.0.1:9/sat/{z}/{y}/{x}");
        auto* player = PathPlayerScreen::build(p);
        (void)_nav->push(player);
        EXPECT_TRUE(QTest::qWaitFor([&] { return player->mapView()->ready(); }, 10000));
        return player;
    }
    std::unique_ptr<QWidget> _window;
    DeskNavigator* _nav = nullptr;
};

TEST_F(PathPlayerWindow, FullScreenEndsHoweverThePlayerCloses) {
    struct Case {
        const char* how;
        std::function<void(PathPlayerScreen*)> close;
    };
    const Case cases[] = {
        {"button", [](PathPlayerScreen* p) { p->findChild<QToolButton*>(QStringLiteral("pathClose"))->click(); }},
        {"Escape", [](PathPlayerScreen* p) { QTest::keyClick(p, Qt::Key_Escape); }},
        {"deleted while playing", [](PathPlayerScreen* p) {
             p->_toggle();
             delete p;
         }},
    };
    for (const Case& c : cases) {
        // A QPointer turns null when the player is deleted, which lets the wait below cover both
        // an immediate and a later deletion. All cases share one window, so each has to leave it
        // normal and at depth 0 for the next push.
        QPointer<PathPlayerScreen> player = push();
        EXPECT_TRUE(_window->windowState().testFlag(Qt::WindowFullScreen)) << c.how;
        c.close(player);
        QTRY_VERIFY_WITH_TIMEOUT(!player, 10000);
        EXPECT_FALSE(_window->windowState().testFlag(Qt::WindowFullScreen)) << c.how;
        EXPECT_EQ(_nav->depth(), 0) << c.how;
    }
    // A narrow screen's details sheet goes with the player.
    {
        _window->resize(480, 800);
        QPointer<PathPlayerScreen> player = push();
        // The push made the window full screen, so the player is given its narrow size again to
        // make sure the details open as a sheet.
        player->resize(480, 800);
        player->_openDetail();
        QPointer<QWidget> sheet;
        QTRY_VERIFY_WITH_TIMEOUT((sheet = _window->findChild<QWidget*>(QStringLiteral("pathDetailSheet"))) != nullptr, 10000);
        player->_close();
        // The sheet may be hidden or already deleted by now; both mean that it went with the
        // player.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet || !sheet->isVisible(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!player, 10000);
        _window->resize(1000, 700);
    }
    // The window closing closes it too, and is not shown again.
    QPointer<PathPlayerScreen> player = push();
    player->_toggle();
    // Closes the window during play. Leaving full screen changes the window's state, which must
    // not bring the closed window back.
    _window->close();
    EXPECT_FALSE(_window->isVisible());
    EXPECT_FALSE(_window->windowState().testFlag(Qt::WindowFullScreen));
    _window.reset();
    EXPECT_FALSE(player);
}

// Walks through one session with the buttons a user would press: play moves 0 to 1, next goes to 2
// and previous back to 1, whose card then opens the details.
TEST_F(PathPlayerWindow, PlaysPausesStepsShowsDetailsAndSwitchesToSatellite) {
    PathPlayerScreen* player = push();
    ppClickIn(player, "pathPlay");
    EXPECT_TRUE(player->playing());
    QTRY_VERIFY_WITH_TIMEOUT(player->idx() == 1, 10000);
    ppClickIn(player, "pathStop");
    EXPECT_FALSE(player->playing());
    ppClickIn(player, "pathNext");
    EXPECT_EQ(player->idx(), 2);
    ppClickIn(player, "pathPrev");
    EXPECT_EQ(player->idx(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(player->cardIdx() == 1, 10000);
    QTest::mouseClick(player->findChild<QWidget*>(QStringLiteral("pathEventCard")), Qt::LeftButton);
    EXPECT_TRUE(player->detailOpen());
    EXPECT_EQ(player->mapView()->tileTemplate(), QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png"));
    ppClickIn(player, "pathSatellite");
    EXPECT_TRUE(player->sat());
    EXPECT_EQ(player->mapView()->tileTemplate(), QStringLiteral("http://127.0.0.1:9/sat/{z}/{y}/{x}"));
    // The tooltip names the view that the next press brings, so it reads "Map view" while
    // satellite is on.
    EXPECT_EQ(player->findChild<QToolButton*>(QStringLiteral("pathSatellite"))->toolTip(), QStringLiteral("Map view"));
    ppClickIn(player, "pathClose");
    QTRY_COMPARE_WITH_TIMEOUT(_nav->depth(), 0, 10000);
    EXPECT_FALSE(_window->windowState().testFlag(Qt::WindowFullScreen));
}

} // namespace
} // namespace zelvora::test
