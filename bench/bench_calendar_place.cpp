// The calendar's screens: a keystroke in the place sheet's city search, the compass dial beside a
// bare painter drawing its circle, 36 ticks and four letters, and a drag frame of the life map's
// pick page beside bare widgets drawing the same tiles, markers and cards with plain QPainter calls.
#include "bench_support.h"
#include "drawn_items.h"
#include "paint_count.h"

#include "research/board/tile_map_fixture.h"
#include "services/calendar/fast_location.h"
#include "platform/preferences.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "ui/calendar/fast_place_sheet.h"
#include "ui/calendar/qiblih_compass_screen.h"
#include "ui/common/map/tile_map_view.h"
#include "ui/records/journeys/life_map_mobile_screen.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <memory>

using namespace zelvora;

namespace {

constexpr double kSeoulLat = 37.5665;
constexpr double kSeoulLng = 126.978;
constexpr int kDialSide = 340;

test::PyTileServer& placeTiles() {
    static auto* server = new test::PyTileServer();
    return *server;
}
QString& placeTileBase() {
    static QString base;
    return base;
}

void BM_PlaceSheetKeystroke(benchmark::State& state) {
    FastPlaceSheet sheet(false, nullptr);
    sheet.resize(420, 620);
    sheet.show();
    if (!QTest::qWaitForWindowExposed(&sheet)) state.SkipWithError("the sheet did not show");
    // A user typing two searches and clearing each: every step is one keystroke.
    const QStringList steps{QStringLiteral("s"),  QStringLiteral("se"),  QStringLiteral("seo"),  QString(),
                            QStringLiteral("c"),  QStringLiteral("ci"),  QStringLiteral("cit"),  QStringLiteral("city"),
                            QString(),            QStringLiteral("서"), QStringLiteral("서울"), QString()};
    qsizetype i = 0;
    QCoreApplication::processEvents();
    bench::PaintCount listPainted(*sheet.cityList()->viewport());
    // A gesture: the script's twelve keystrokes, each the field's new text and the event loop
    // turned (the list's deferred layout of the rows left shown) until the list has painted.
    for (auto _ : bench::frames(state, 12)) {
        listPainted.frameBegins();
        sheet.searchField()->setText(steps[i++ % steps.size()]);
        listPainted.turnUntilPainted();
        listPainted.frameEnds();
    }
    if (!listPainted.everyFramePainted()) state.SkipWithError("a keystroke did not paint the list");
    sheet.searchField()->setText(QStringLiteral("city"));
    if (sheet.shownCities().size() != 3) state.SkipWithError("the search did not filter");
    bench::setTimeTarget(state, 16);
}
// A gesture's rows run whole gestures, three or more and sixty frames at least: the worst frame
// is the median of their slowest, so neither a cold first frame nor one hiccup of the machine
// stands for the gesture, and no run is too short for one.
BENCHMARK(BM_PlaceSheetKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5 * 12);

void BM_CompassDial(benchmark::State& state) {
    QImage image(kDialSide, kDialSide, QImage::Format_ARGB32_Premultiplied);
    const QiblihCompassScreen::DialPainter dial(false);
    // A gesture is a second of the dial's frames as the needle turns.
    for (auto _ : bench::frames(state)) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        dial.paint(p, kDialSide);
    }
    bench::setTarget(state, "BM_CompassDialBarePainter", 1.5);
}
// Fifteen gestures, as the drag's below: the median of three slowest frames of a fifth of a
// millisecond was set by the machine's hiccups (one run read 1.09x, another 1.69x).
BENCHMARK(BM_CompassDial)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(15 * 60);

// The same shapes with one pen for each kind of tick and one font for the letters.
void BM_CompassDialBarePainter(benchmark::State& state) {
    QImage image(kDialSide, kDialSide, QImage::Format_ARGB32_Premultiplied);
    const double r = kDialSide / 2.0 - 2;
    const QPointF c(kDialSide / 2.0, kDialSide / 2.0);
    QFont font;
    font.setPixelSize(int(std::lround(0.13 * r)));
    font.setBold(true);
    for (auto _ : bench::frames(state)) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(Qt::darkGray, 2));
        p.setBrush(Qt::white);
        p.drawEllipse(c, r, r);
        // The 32 short ticks with one pen, then the four long ones of the quarters with another.
        for (const bool major : {false, true}) {
            p.setPen(QPen(Qt::darkGray, major ? 2.5 : 1.2));
            for (int t = 0; t < 36; ++t) {
                if ((t % 9 == 0) != major) continue;
                const double a = (t * 10 - 90) * M_PI / 180;
                const double inner = major ? r - 18 : r - 9;
                p.drawLine(QPointF(c.x() + inner * std::cos(a), c.y() + inner * std::sin(a)),
                           QPointF(c.x() + (r - 2) * std::cos(a), c.y() + (r - 2) * std::sin(a)));
            }
        }
        p.setFont(font);
        const char* letters[] = {"N", "E", "S", "W"};
        for (int l = 0; l < 4; ++l) {
            const double a = (l * 90 - 90) * M_PI / 180;
            const double box = 0.3 * r;
            p.drawText(QRectF(c.x() + 0.76 * r * std::cos(a) - box / 2, c.y() + 0.76 * r * std::sin(a) - box / 2, box, box),
                       Qt::AlignCenter, QString::fromLatin1(letters[l]));
        }
    }
    bench::setFloor(state, "");
}
BENCHMARK(BM_CompassDialBarePainter)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(15 * 60);

// A drag across the map: the button pressed at the middle, then a move of 3 px a frame, twenty
// to the right and twenty back. Each frame is a user's: the move delivered to `map` as the window
// system would deliver it, the event loop turned (what the move posted, the tile requests, until
// the paint it asked for), and a frame that did not paint the map is counted. The button is never
// let go: back where it was pressed, a release is a tap.
class PanGesture {
  public:
    explicit PanGesture(QWidget& map) : _map(map), _at(map.width() / 2.0, map.height() / 2.0), _painted(map) {
        send(QEvent::MouseButtonPress, Qt::LeftButton);
    }
    void step() {
        _painted.frameBegins();
        _at.rx() += (_steps++ / 20) % 2 == 0 ? 3 : -3;
        send(QEvent::MouseMove, Qt::NoButton);
        _painted.turnUntilPainted();
        _painted.frameEnds();
    }
    bool everyFramePainted() const { return _painted.everyFramePainted(); }

  private:
    void send(QEvent::Type type, Qt::MouseButton button) {
        QMouseEvent e(type, _at, _map.mapToGlobal(_at), button, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&_map, &e);
    }
    QWidget& _map;
    QPointF _at;
    int _steps = 0;
    bench::PaintCount _painted;
};

// The pick page as the calendar opens it on a picked point, its tiles in.
std::unique_ptr<LifeMapMobileScreen> shownPickPage(benchmark::State& state) {
    appSettings().setMapTileBase(placeTileBase());
    auto page = std::make_unique<LifeMapMobileScreen>();
    page->resize(420, 800);
    page->show();
    if (!QTest::qWaitForWindowExposed(page.get())) state.SkipWithError("the page did not show");
    TileMapView* view = page->mapView();
    page->pickAt(kSeoulLat + 0.01, kSeoulLng + 0.01);
    if (!QTest::qWaitFor([&] { return view->settled() && view->decodedTileCount() > 0; }, 20000)) state.SkipWithError("no tiles");
    QCoreApplication::processEvents();
    return page;
}

// What the map and everything over it draw of themselves in one frame.
std::size_t drawnItemCount(QWidget& widget) {
    std::size_t n = bench::recordOwnPaint(widget).size();
    for (QObject* child : widget.children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow() && w->isVisibleTo(&widget)) n += drawnItemCount(*w);
    return n;
}

// One frame of a drag: the map moves with the pointer and paints what it shows, with the picked
// point's pin, the centres in view, the credit line and the notice, buttons and card over it.
void BM_LifeMapPanFrame(benchmark::State& state) {
    const std::unique_ptr<LifeMapMobileScreen> page = shownPickPage(state);
    TileMapView* view = page->mapView();
    {
        PanGesture pan(*view);
        // A gesture: twenty steps out and twenty back, as the floor's.
        for (auto _ : bench::frames(state, 40)) pan.step();
        if (!pan.everyFramePainted()) state.SkipWithError("a frame did not paint");
        state.counters["items"] = double(drawnItemCount(*view->parentWidget()));
    }
    state.counters["tiles"] = double(view->visibleTiles().size());
    bench::setTarget(state, "BM_LifeMapPanFrameBareQt", 1.5);
}
// Thirty gestures: a frame of a fraction of a millisecond has its worst set by the machine's
// hiccups, which the median of few gestures does not leave out; over fifteen, one run's worst frames
// read 0.65x and the next 1.43x their floor's, their mean frames the same.
BENCHMARK(BM_LifeMapPanFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30 * 40);

// Moves what a bare widget draws with a held pointer.
class BareDrag : public QObject {
  public:
    explicit BareDrag(bench::DrawnItemsWidget& widget) : _w(widget) { widget.installEventFilter(this); }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (event->type() == QEvent::MouseButtonPress) _last = mouse->position();
        if (event->type() != QEvent::MouseMove || !(mouse->buttons() & Qt::LeftButton)) return false;
        _w.shift += mouse->position() - _last;
        _last = mouse->position();
        _w.update();
        return true;
    }

  private:
    bench::DrawnItemsWidget& _w;
    QPointF _last;
};

// Bare widgets in the places of the map and of what lies over it, each drawing with plain QPainter
// calls the same items the page's counterpart draws in a frame (the decoded tiles, the marker
// pictures, the credit strip, the notice's ground and lines, the buttons' and the card's pictures),
// the map's moved by the same drag.
void BM_LifeMapPanFrameBareQt(benchmark::State& state) {
    std::unique_ptr<QWidget> bare;
    bench::DrawnItemsWidget* bareMap = nullptr;
    std::size_t items = 0;
    {
        const std::unique_ptr<LifeMapMobileScreen> page = shownPickPage(state);
        TileMapView* view = page->mapView();
        bare.reset(bench::mirrorDrawing(
            *view->parentWidget(), nullptr,
            [&](bench::DrawnItemsWidget& made, QWidget& source) {
                if (&source == view) bareMap = &made;
            },
            &items));
    }
    if (!bareMap) {
        state.SkipWithError("the map was not mirrored");
        return;
    }
    bare->show();
    if (!QTest::qWaitForWindowExposed(bare.get())) state.SkipWithError("the floor did not show");
    QCoreApplication::processEvents();
    BareDrag drag(*bareMap);
    {
        PanGesture pan(*bareMap);
        for (auto _ : bench::frames(state, 40)) pan.step();
        if (!pan.everyFramePainted()) state.SkipWithError("a frame did not paint");
    }
    state.counters["items"] = double(items);
    bench::setFloor(state, "");
}
BENCHMARK(BM_LifeMapPanFrameBareQt)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30 * 40);

} // namespace

int main(int argc, char** argv) {
    // The drag's frames are a fraction of a millisecond: measured one after the other, a load that
    // changed between them set their ratio (2.00x in one run, 0.97x in another). Repetitions of
    // figures and floors are shuffled in with each other.
    return bench::runBenchmarksInterleaved(argc, argv, [] {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        appSettings().load();
        l10n().setLocaleByCode(QStringLiteral("en"));
        placeTiles().drawAround(TileMapView::tileFor(kSeoulLat, kSeoulLng, 11), 4);
        placeTileBase() = placeTiles().start();
        if (placeTileBase().isEmpty()) qFatal("the tile server did not start");
        TileMapView::clearDiskCacheForTests();
    });
}
