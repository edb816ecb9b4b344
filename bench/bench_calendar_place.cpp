// The calendar's screens: a keystroke in the place sheet's city search, the compass dial beside a
// bare painter drawing its circle, 36 ticks and four letters, and a pan frame of the life map's
// pick page beside a bare drawPixmap of the tiles it shows.
#include "bench_support.h"

#include "research/board/tile_map_fixture.h"
#include "services/calendar/fast_location.h"
#include "platform/preferences.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "ui/calendar/fast_place_sheet.h"
#include "ui/calendar/qiblih_compass_screen.h"
#include "ui/common/map/tile_map_view.h"
#include "ui/records/journeys/life_map_mobile_screen.h"

#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <cmath>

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
    // A gesture: the script's twelve keystrokes.
    for (auto _ : bench::frames(state, 12)) {
        sheet.searchField()->setText(steps[i++ % steps.size()]);
        sheet.cityList()->viewport()->repaint();
    }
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
BENCHMARK(BM_CompassDial)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(3 * 60);

// The same shapes with one pen and one font, no turn of the letters' boxes.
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
        for (int t = 0; t < 36; ++t) {
            const double a = (t * 10 - 90) * M_PI / 180;
            p.drawLine(QPointF(c.x() + (r - 9) * std::cos(a), c.y() + (r - 9) * std::sin(a)),
                       QPointF(c.x() + (r - 2) * std::cos(a), c.y() + (r - 2) * std::sin(a)));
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
BENCHMARK(BM_CompassDialBarePainter)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(3 * 60);

// One frame of a drag: the map moves a little and paints what it shows, with its pin and sun marks.
void BM_LifeMapPanFrame(benchmark::State& state) {
    appSettings().setMapTileBase(placeTileBase());
    LifeMapMobileScreen page;
    page.resize(420, 800);
    page.show();
    if (!QTest::qWaitForWindowExposed(&page)) state.SkipWithError("the page did not show");
    TileMapView* view = page.mapView();
    page.pickAt(kSeoulLat + 0.01, kSeoulLng + 0.01);
    if (!QTest::qWaitFor([&] { return view->settled() && view->decodedTileCount() > 0; }, 20000)) state.SkipWithError("no tiles");
    int step = 0;
    // A gesture: twenty steps out and twenty back, as the floor's.
    for (auto _ : bench::frames(state, 40)) {
        const double dx = (step++ / 20) % 2 == 0 ? 0.002 : -0.002;
        view->setCenter(view->centerLat(), view->centerLng() + dx);
        view->repaint();
    }
    state.counters["tiles"] = double(view->visibleTiles().size());
    bench::setTarget(state, "BM_BareTilePixmaps", 1.5);
}
BENCHMARK(BM_LifeMapPanFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 40);

// A widget of the map's size drawing the same tiles, already decoded, with drawPixmap.
class BareTiles : public QWidget {
  public:
    QList<std::pair<QPointF, QPixmap>> tiles;
    QPointF offset;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        for (const auto& [at, pixmap] : tiles) p.drawPixmap(at + offset, pixmap);
    }
};

void BM_BareTilePixmaps(benchmark::State& state) {
    appSettings().setMapTileBase(placeTileBase());
    TileMapView probe;
    probe.resize(420, 800 - 44);
    probe.setCenter(kSeoulLat, kSeoulLng);
    probe.setZoom(11);
    BareTiles bare;
    bare.resize(probe.size());
    const double n = 1 << 11;
    for (const TileKey& key : probe.visibleTiles()) {
        const double lng = key.x / n * 360.0 - 180.0;
        const double lat = std::atan(std::sinh(M_PI * (1 - 2 * key.y / n))) * 180.0 / M_PI;
        bare.tiles.append({probe.toScreen(lat, lng), QPixmap::fromImage(QImage::fromData(test::drawnTile(key)))});
    }
    bare.show();
    if (!QTest::qWaitForWindowExposed(&bare)) state.SkipWithError("the tiles did not show");
    int step = 0;
    for (auto _ : bench::frames(state, 40)) {
        bare.offset.rx() += (step++ / 20) % 2 == 0 ? 1.0 : -1.0;
        bare.repaint();
    }
    state.counters["tiles"] = double(bare.tiles.size());
    bench::setFloor(state, "");
}
BENCHMARK(BM_BareTilePixmaps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 40);

} // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, [] {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        appSettings().load();
        l10n().setLocaleByCode(QStringLiteral("en"));
        placeTiles().drawAround(TileMapView::tileFor(kSeoulLat, kSeoulLng, 11), 4);
        placeTileBase() = placeTiles().start();
        if (placeTileBase().isEmpty()) qFatal("the tile server did not start");
        TileMapView::clearDiskCacheForTests();
    });
}
