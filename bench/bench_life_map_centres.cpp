// The life map's nearest centres and journey stops: a keystroke of the centre search over 2,000
// centres, the nearest list against a bare loop of the same great-circle distances and one sort,
// the first frame of a stop's leg with every layer on, and a frame of the stop panel's drag.
#include "bench_support.h"
#include "paint_count.h"

#include "research/board/tile_map_fixture.h"
#include "platform/asset_bundle.h"
#include "services/journeys/journeys.h"
#include "services/records/pilgrimage_store.h"
#include "support/await_task.h"
#include "support/fake_openers.h"
#include "ui/records/journeys/life_map_mobile_screen.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

using namespace zelvora;

namespace {

using LmcbJson = nlohmann::ordered_json;

constexpr double kLmcbLat = 37.5;
constexpr double kLmcbLng = 127.0;
constexpr int kLmcbCentres = 2000;
const QSize kLmcbSize(1000, 760);

struct LmcbData {
    QTemporaryDir assets;
    std::unique_ptr<test::FakeShellOpener> shell;
    std::unique_ptr<test::PyTileServer> tiles;
    std::unique_ptr<LifeMapMobileScreen> screen;
};

LmcbData& lmcbData() {
    static auto* d = new LmcbData();
    return *d;
}

void prepareLifeMapCentres() {
    LmcbData& d = lmcbData();
    const QString docs = test::TempHome::current()->documents();
    QDir().mkpath(docs);
    d.shell = std::make_unique<test::FakeShellOpener>();
    d.shell->onDocumentsFolder = [docs]() -> std::optional<QString> { return docs; };
    test::awaitTask(PilgrimageStore::instance().load(), 30000);
    QRandomGenerator rng(108);
    // Centres over the whole world; journeys around the view.
    static const char* types[] = {"world_centre", "house_of_worship", "national_centre", "national_office_contact", "local"};
    LmcbJson centres = LmcbJson::array();
    for (int i = 0; i < kLmcbCentres; ++i)
        centres.push_back({{"name", "Centre " + std::to_string(i)},
                           {"type", types[i % 5]},
                           {"city", "City " + std::to_string(i % 97)},
                           {"country", "Country " + std::to_string(i % 31)},
                           {"address", std::to_string(i) + " Long Street"},
                           {"lat", rng.bounded(160.0) - 80},
                           {"lng", rng.bounded(360.0) - 180}});
    const QString folder = d.assets.path() + QStringLiteral("/assets/data/journeys");
    QDir().mkpath(folder);
    for (const QString& id : journeyIds()) {
        LmcbJson stops = LmcbJson::array();
        for (int i = 0; i < 30; ++i)
            stops.push_back({{"id", "s" + std::to_string(i)},
                             {"name_en", "Stop"},
                             {"place", "Town"},
                             {"lat", kLmcbLat + rng.bounded(4.0) - 2},
                             {"lng", kLmcbLng + rng.bounded(4.0) - 2}});
        QFile f(folder + u'/' + id + QStringLiteral(".json"));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray::fromStdString(LmcbJson{{"id", id.toStdString()}, {"stops", stops}}.dump()));
    }
    QFile c(d.assets.path() + QStringLiteral("/assets/data/tavir_centers.json"));
    c.open(QIODevice::WriteOnly);
    c.write(QByteArray::fromStdString(centres.dump()));
    c.close();
    AssetBundle::setRootFolderForTests(d.assets.path());
    TavirCentersService::instance().forgetForTests();
    // Tiles of a local server around the view, so the frames draw real tiles and wait for none.
    d.tiles = std::make_unique<test::PyTileServer>();
    for (int z = 6; z <= 8; ++z) d.tiles->drawAround(TileMapView::tileFor(kLmcbLat, kLmcbLng, z), 4);
    lifeMapTileSettings().street.tileTemplate = d.tiles->start() + QStringLiteral("/{z}/{x}/{y}.png");
    QStringList all;
    for (const LifeMapLayer& l : lifeMapLayers()) all << QString::fromLatin1(l.key);
    Preferences::instance().setStringList(QString::fromLatin1(LifeMapLayers::kLayersKey), all);
    lifeMapLastCenter = GeoPoint{kLmcbLat, kLmcbLng};
    lifeMapLastZoom = 7;
}

LifeMapMobileScreen* lmcbScreen(benchmark::State& state) {
    LmcbData& d = lmcbData();
    if (d.screen) return d.screen.get();
    d.screen = std::make_unique<LifeMapMobileScreen>(false, false);
    LifeMapMobileScreen* s = d.screen.get();
    s->resize(kLmcbSize);
    s->show();
    if (!QTest::qWaitFor([&] { return s->mapReady() && s->data()._countOf(QStringLiteral("centres")) == kLmcbCentres &&
                                      s->data()._countOf(QStringLiteral("dannor")) == 30 && !s->locating(); },
                         30000))
        state.SkipWithError("map or layers not loaded");
    // The nearest list from a saved origin, as the nearby button opens it on a wide screen.
    test::awaitTask(fastLocationService().set(FastCity::all().first().toPlace(false)), 15000);
    test::awaitTask(s->_showNearestList(), 15000);
    if (!s->nearOpen()) state.SkipWithError("no panel");
    s->mapView()->moveTo({kLmcbLat, kLmcbLng}, 7);
    if (!QTest::qWaitFor([&] { return s->mapView()->settled() && TileMapView::requestsInFlight() == 0; }, 30000))
        state.SkipWithError("no tiles");
    return s;
}

// One keystroke: the query changes, every match is measured on the ellipsoid, the nearest 300
// are kept and the panel's rows are replaced.
void BM_NearSearchKeystroke(benchmark::State& state) {
    LifeMapMobileScreen* s = lmcbScreen(state);
    QLineEdit* search = s->nearPanel()->search();
    static const QString queries[] = {QStringLiteral("centre"), QStringLiteral("centre 1"), QStringLiteral("long street"),
                                      QStringLiteral("c")};
    int i = 0;
    // Four queries in turn have no length of their own: a gesture is sixty keystrokes.
    for (auto _ : bench::frames(state)) search->setText(queries[i++ % 4]);
    if (s->nearPanel()->list()->nearModel()->rowCount() == 0) state.SkipWithError("nothing found");
    search->clear();
    bench::setTimeTarget(state, 16, "2,000 centres, 300 kept");
}
// A gesture's rows run whole gestures, three or more and sixty frames at least: the worst frame
// is the median of their slowest, so neither a cold first frame nor one hiccup of the machine
// stands for the gesture, and no run is too short for one.
BENCHMARK(BM_NearSearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);

// The nearest list as the nearby button runs it, the panel's rows included.
void BM_ShowNearestList(benchmark::State& state) {
    LifeMapMobileScreen* s = lmcbScreen(state);
    for (auto _ : state) test::awaitTask(s->_showNearestList(), 15000);
    if (s->nearList().size() != LifeMapMobileScreen::kNearCount) state.SkipWithError("not 40");
    bench::setTarget(state, "BM_NearestHaversineFloor", 1.5);
}
BENCHMARK(BM_ShowNearestList)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same 2,000 great-circle distances in a bare loop and one sort of them.
void BM_NearestHaversineFloor(benchmark::State& state) {
    LifeMapMobileScreen* s = lmcbScreen(state);
    const QList<TavirCenter> centres = s->data().centres;
    const GeoPoint at = *s->nearOrigin();
    for (auto _ : state) {
        std::vector<std::pair<double, qsizetype>> d;
        d.reserve(size_t(centres.size()));
        for (qsizetype i = 0; i < centres.size(); ++i) d.emplace_back(TavirCentersService::km(at.lat, at.lng, centres[i].lat, centres[i].lng), i);
        std::sort(d.begin(), d.end());
        QList<std::pair<TavirCenter, double>> out;
        for (int k = 0; k < LifeMapMobileScreen::kNearCount; ++k) out.append({centres[d[size_t(k)].second], d[size_t(k)].first});
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_NearestHaversineFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// A step of the stop panel to a neighbouring stop, as its button's click runs it, and the event
// loop turned until the window has painted: the rebuild, the new panel laid out, the new leg, the
// camera and the frame that shows them. Rendered straight after the step, the panel was drawn
// before its layout had run, at a size with a scroll bar the user never sees.
void BM_StopFocusFirstFrame(benchmark::State& state) {
    LifeMapMobileScreen* s = lmcbScreen(state);
    const QList<LifeMapPoi> route = s->data().layers.value(QStringLiteral("okeb_life"));
    if (route.size() < 2) {
        state.SkipWithError("no route");
        return;
    }
    s->focusOn(route[1]);
    QCoreApplication::processEvents();
    bench::PaintCount painted(*s, bench::PaintCount::Of::window);
    // Back and forth between two stops: every step is a new leg, over tiles already fetched.
    int k = 2;
    // A step there and back has no length of its own: a gesture is sixty steps.
    for (auto _ : bench::frames(state)) {
        painted.frameBegins();
        s->go(k);
        painted.turnUntilPainted();
        // The frame's turn of the event loop deletes the panel the step replaced.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        painted.frameEnds();
        k = k == 2 ? 1 : 2;
    }
    if (!painted.everyFramePainted()) state.SkipWithError("a step did not paint");
    if (!s->segFrom()) state.SkipWithError("no leg");
    bench::setTimeTarget(state, 16, "every layer on");
}
// Three gestures of sixty steps; half a second (some seventy steps) already gave a spread of a few
// per cent between repetitions.
BENCHMARK(BM_StopFocusFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);

// One frame of the panel's drag: its width changes and the page is drawn again.
void BM_StopPanelDragFrame(benchmark::State& state) {
    LifeMapMobileScreen* s = lmcbScreen(state);
    if (!s->focusStop()) s->focusOn(s->data().layers.value(QStringLiteral("okeb_life")).value(0));
    // The view of the served tiles, whatever the steps before left.
    s->mapView()->moveTo({kLmcbLat, kLmcbLng}, 7);
    if (!QTest::qWaitFor([&] { return s->mapView()->settled() && TileMapView::requestsInFlight() == 0; }, 30000))
        state.SkipWithError("no tiles");
    QImage frame(s->size(), QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    // A gesture: ten steps narrower and ten back.
    for (auto _ : bench::frames(state, 20)) {
        s->dragPanel(step++ % 20 < 10 ? -8 : 8);
        QPainter painter(&frame);
        s->render(&painter);
    }
    bench::setTimeTarget(state, 16, "every layer on");
}
BENCHMARK(BM_StopPanelDragFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5 * 20);

} // namespace

int main(int argc, char** argv) {
    zelvora::bench::atFinish([] {
        lmcbData().screen.reset();
        lmcbData().tiles.reset();
        lmcbData().shell.reset();
    });
    // The nearest list and its floor are a tenth of a millisecond each: measured one after the
    // other, a neighbour's burst met one and not the other (1.02x in one run, 1.70x in another).
    // Their repetitions are shuffled in with each other.
    return zelvora::bench::runBenchmarksInterleaved(argc, argv, prepareLifeMapCentres);
}
