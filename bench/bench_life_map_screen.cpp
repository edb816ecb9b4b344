// The life map's frames: every layer on (2,000 centres, holy and own places, nine routes) over
// cached tiles against a bare QPainter loop drawing the same, and the first frame of the page
// against the first frame of a bare tile map with the same tiles and markers.
#include "bench_support.h"

#include "research/board/tile_map_fixture.h"
#include "platform/asset_bundle.h"
#include "services/journeys/journeys.h"
#include "services/records/pilgrimage_store.h"
#include "support/await_task.h"
#include "support/fake_openers.h"
#include "ui/icons/icon_painter.h"
#include "ui/records/journeys/life_map_mobile_screen.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

using LmsJson = nlohmann::ordered_json;

constexpr double kLmsLat = 37.5;
constexpr double kLmsLng = 127.0;
constexpr double kLmsZoom = 6;
const QSize kLmsSize(420, 800);

struct LmsData {
    QTemporaryDir assets;
    std::unique_ptr<test::FakeShellOpener> shell;
    std::unique_ptr<test::PyTileServer> tiles;
    QString tileTemplate;
    std::unique_ptr<LifeMapMobileScreen> screen;
};

LmsData& lmsData() {
    static auto* d = new LmsData();
    return *d;
}

void prepareLifeMapScreen() {
    LmsData& d = lmsData();
    const QString docs = test::TempHome::current()->documents();
    QDir().mkpath(docs);
    d.shell = std::make_unique<test::FakeShellOpener>();
    d.shell->onDocumentsFolder = [docs]() -> std::optional<QString> { return docs; };
    test::awaitTask(PilgrimageStore::instance().load(), 30000);
    QRandomGenerator rng(110);
    // Everything within the view, so every marker is drawn.
    auto lat = [&] { return kLmsLat + rng.bounded(16.0) - 8; };
    auto lng = [&] { return kLmsLng + rng.bounded(8.0) - 4; };
    QList<HolyPlace> holy, mine;
    for (int i = 0; i < 40; ++i) {
        holy << HolyPlace(LmsJson{{"id", "h" + std::to_string(i)}, {"name_en", "Holy"}, {"lat", lat()}, {"lng", lng()}});
        mine << HolyPlace(LmsJson{{"id", "m" + std::to_string(i)}, {"name_en", "Mine"}, {"custom", true}, {"lat", lat()}, {"lng", lng()}});
    }
    PilgrimageStore::instance().builtIn = holy;
    PilgrimageStore::instance().custom = mine;
    const QString folder = d.assets.path() + QStringLiteral("/assets/data/journeys");
    QDir().mkpath(folder);
    for (const QString& id : journeyIds()) {
        LmsJson stops = LmsJson::array();
        for (int i = 0; i < 30; ++i) stops.push_back({{"id", "s" + std::to_string(i)}, {"name_en", "Stop"}, {"lat", lat()}, {"lng", lng()}});
        QFile f(folder + u'/' + id + QStringLiteral(".json"));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray::fromStdString(LmsJson{{"id", id.toStdString()}, {"stops", stops}}.dump()));
    }
    static const char* types[] = {"world_centre", "house_of_worship", "national_centre", "national_office_contact", "local"};
    LmsJson centres = LmsJson::array();
    for (int i = 0; i < 2000; ++i) centres.push_back({{"name", "Centre " + std::to_string(i)}, {"type", types[i % 5]}, {"lat", lat()}, {"lng", lng()}});
    QFile c(d.assets.path() + QStringLiteral("/assets/data/tavir_centers.json"));
    c.open(QIODevice::WriteOnly);
    c.write(QByteArray::fromStdString(centres.dump()));
    c.close();
    AssetBundle::setRootFolderForTests(d.assets.path());
    TavirCentersService::instance().forgetForTests();

    d.tiles = std::make_unique<test::PyTileServer>();
    for (int z = 5; z <= 7; ++z) d.tiles->drawAround(TileMapView::tileFor(kLmsLat, kLmsLng, z), 4);
    d.tileTemplate = d.tiles->start() + QStringLiteral("/{z}/{x}/{y}.png");
    lifeMapTileSettings().street.tileTemplate = d.tileTemplate;
    QStringList all;
    for (const LifeMapLayer& l : lifeMapLayers()) all << QString::fromLatin1(l.key);
    Preferences::instance().setStringList(QString::fromLatin1(LifeMapLayers::kLayersKey), all);
}

LifeMapMobileScreen* readyScreen(benchmark::State& state) {
    LmsData& d = lmsData();
    if (d.screen) return d.screen.get();
    d.screen = std::make_unique<LifeMapMobileScreen>(false, false);
    LifeMapMobileScreen* s = d.screen.get();
    s->resize(kLmsSize);
    s->show();
    if (!QTest::qWaitFor([&] { return s->mapReady() && s->data()._countOf(QStringLiteral("centres")) == 2000 &&
                                      s->data()._countOf(QStringLiteral("dannor")) == 30; },
                         30000))
        state.SkipWithError("map or layers not loaded");
    s->mapView()->moveTo({kLmsLat, kLmsLng}, kLmsZoom);
    if (!QTest::qWaitFor([&] { return s->mapView()->settled() && TileMapView::requestsInFlight() == 0; }, 30000))
        state.SkipWithError("no tiles");
    return s;
}

void BM_LifeMapFrame(benchmark::State& state) {
    LifeMapMobileScreen* s = readyScreen(state);
    QImage frame(s->mapView()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : bench::frames(state)) {
        QPainter painter(&frame);
        s->mapView()->render(&painter);
    }
    bench::setTarget(state, "BM_LifeMapFrameFloor", 1.5, 16);
}
// A gesture's rows run whole gestures, three or more and sixty frames at least: the worst frame
// is the median of their slowest, so neither a cold first frame nor one hiccup of the machine
// stands for the gesture, and no run is too short for one.
BENCHMARK(BM_LifeMapFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);

// The floor: the same tiles, the nine dashed routes and every marker, drawn straight.
void BM_LifeMapFrameFloor(benchmark::State& state) {
    LifeMapMobileScreen* s = readyScreen(state);
    TileMapView* map = s->mapView();
    QList<QImage> tileImages;
    for (const TileKey& k : map->visibleTiles()) {
        QImage img(256, 256, QImage::Format_RGB32);
        img.fill(test::tileColour(k));
        tileImages << img;
    }
    QList<QPolygonF> routes;
    QList<QPointF> places, centres;
    for (const LifeMapLayer& l : lifeMapLayers()) {
        const QList<LifeMapPoi> points = s->data().layers.value(QString::fromLatin1(l.key));
        QPolygonF line;
        for (const LifeMapPoi& p : points) line << map->toScreen(p.pos.lat, p.pos.lng);
        if (l.route) routes << line;
        places << line.toList();
    }
    // The same dashes, cut once outside the loop.
    QVector<QLineF> dashes;
    for (const QPolygonF& r : routes) lifeMapDashes(r, 6.5, 8.5, QRectF(map->rect()), dashes);
    for (const TavirCenter& c : s->data().centres) centres << map->toScreen(c.lat, c.lng);
    const QPixmap icon = IconPainter::pixmap(IconFamily::line, QStringLiteral("home_outlined"), QColor(0x1D6073), 24, 1.0);
    QImage frame(map->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : bench::frames(state)) {
        QPainter p(&frame);
        p.fillRect(frame.rect(), QColor(0xE0E0E0));
        for (int i = 0; i < tileImages.size(); ++i) p.drawImage(QPointF((i % 4) * 256.0, (i / 4) * 256.0), tileImages[i]);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(46, 125, 50, 166), 2.5, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
        p.drawLines(dashes);
        for (const QPointF& at : places) p.drawPixmap(at - QPointF(12, 12), icon);
        for (const QPointF& at : centres) p.drawPixmap(at - QPointF(12, 12), icon);
    }
}
BENCHMARK(BM_LifeMapFrameFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);

// Runs events until the map has been drawn; a sleeping wait would round every run up to its
// steps.
bool lmsUntilReady(const std::function<bool()>& ready) {
    QElapsedTimer clock;
    clock.start();
    while (!ready()) {
        if (clock.elapsed() > 30000) return false;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

// Back on the page where it was left: every layer's markers on the first frame.
void lmsAtTheLastView() {
    lifeMapLastCenter = GeoPoint{kLmsLat, kLmsLng};
    lifeMapLastZoom = kLmsZoom;
}

// The span ends where the floor's ends, when the map's first paint has been flushed: the page's
// own word of it comes a turn later, after whatever that turn brings. Closing the page is no part
// of its opening, here or in the floor.
void lmsFirstFrame(benchmark::State& state, bool picturesKept) {
    // The earlier page that made the pictures, whichever benchmark ran before.
    if (picturesKept) readyScreen(state);
    for (auto _ : state) {
        state.PauseTiming();
        if (!picturesKept) lifeMapForgetMarkerPicturesForTests();
        lmsAtTheLastView();
        state.ResumeTiming();
        auto s = std::make_unique<LifeMapMobileScreen>(false, false);
        s->resize(kLmsSize);
        s->show();
        if (!lmsUntilReady([&] { return s->mapView()->ready(); })) state.SkipWithError("map not drawn");
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
    bench::setTarget(state, "BM_BareMapFirstFrame", 1.5);
}

// From the key menu's push to the first drawn map, opening where the map was left, as the first
// opening after a start: no page has made the markers' pictures yet.
void BM_LifeMapFirstFrame(benchmark::State& state) { lmsFirstFrame(state, false); }
// Half a second a repetition, as the floor's: the runner's tenth of a second held ten openings, and
// a neighbour's burst over two of three repetitions read 16.5 ms beside a floor of 8.5 in the same
// run as 10.4 for the opening with kept pictures.
BENCHMARK(BM_LifeMapFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);

// The same for a later opening, with the markers' pictures an earlier page made.
void BM_LifeMapFirstFrameWithPicturesKept(benchmark::State& state) { lmsFirstFrame(state, true); }
BENCHMARK(BM_LifeMapFirstFrameWithPicturesKept)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);

// What the page's first frame draws over the tiles, drawn straight and made from nothing at its
// first paint: the dashes cut, the icon drawn, every marker copied and every stop's number written.
class LmsBareMarkers : public TileMapLayer {
  public:
    QList<QList<GeoPoint>> routes;
    QList<GeoPoint> places;
    QList<std::pair<GeoPoint, int>> numbered;
    void paint(QPainter& p, const TileMapView& view) override {
        const QPixmap icon = IconPainter::pixmap(IconFamily::line, QStringLiteral("home_outlined"), QColor(0x1D6073), 24, 1.0);
        QVector<QLineF> dashes;
        for (const QList<GeoPoint>& r : routes) {
            QPolygonF line;
            for (const GeoPoint& g : r) line << view.toScreen(g.lat, g.lng);
            lifeMapDashes(line, 6.5, 8.5, QRectF(view.rect()), dashes);
        }
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(46, 125, 50, 166), 2.5, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
        p.drawLines(dashes);
        for (const GeoPoint& g : places) p.drawPixmap(view.toScreen(g.lat, g.lng) - QPointF(12, 12), icon);
        QFont font;
        font.setPixelSize(11);
        p.setFont(font);
        p.setPen(Qt::white);
        for (const auto& [g, num] : numbered) {
            const QPointF at = view.toScreen(g.lat, g.lng);
            p.drawPixmap(at - QPointF(12, 12), icon);
            p.drawText(QRectF(at - QPointF(17, 17), QSizeF(34, 34)), Qt::AlignCenter, QString::number(num));
        }
    }
};

// The floor: a bare tile map at the same place with the same tiles, and the same markers drawn
// straight by one layer.
void BM_BareMapFirstFrame(benchmark::State& state) {
    LifeMapMobileScreen* s = readyScreen(state);
    QList<QList<GeoPoint>> routes;
    QList<GeoPoint> places;
    QList<std::pair<GeoPoint, int>> numbered;
    for (const LifeMapLayer& l : lifeMapLayers()) {
        QList<GeoPoint> line;
        for (const LifeMapPoi& p : s->data().layers.value(QString::fromLatin1(l.key))) {
            line << p.pos;
            if (p.num >= 1) numbered.push_back({p.pos, p.num});
            else places << p.pos;
        }
        if (l.route) routes << line;
    }
    for (const TavirCenter& c : s->data().centres) places << GeoPoint{c.lat, c.lng};
    for (auto _ : state) {
        auto view = std::make_unique<TileMapView>();
        view->setTileTemplate(lmsData().tileTemplate);
        view->moveTo({kLmsLat, kLmsLng}, kLmsZoom);
        auto layer = std::make_unique<LmsBareMarkers>();
        layer->routes = routes;
        layer->places = places;
        layer->numbered = numbered;
        view->addLayer(std::move(layer));
        view->resize(kLmsSize);
        view->show();
        if (!lmsUntilReady([&] { return view->ready(); })) state.SkipWithError("map not drawn");
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareMapFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);

} // namespace

int main(int argc, char** argv) {
    zelvora::bench::atFinish([] {
        lmsData().screen.reset();
        lmsData().tiles.reset();
        lmsData().shell.reset();
    });
    // Each repetition at a moment of its own, the first frame's beside the bare map's: one after
    // the other on a busy machine, their ratio read from 1.2x to 1.7x from one run to the next.
    return zelvora::bench::runBenchmarksInterleaved(argc, argv, prepareLifeMapScreen);
}
