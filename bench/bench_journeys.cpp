// Journeys: loading the nine journeys with the user's edits against parsing the same texts with
// the JSON library; the cache; saving an edit against a raw write of the same JSON into
// app_lists; a path player frame mid-leg over 200 stops against a bare QPainter loop drawing the
// same tiles, trail, leg, arrow, rings and tags.
#include "bench_support.h"

#include "research/board/tile_map_fixture.h"
#include "platform/asset_bundle.h"
#include "services/journeys/journeys.h"
#include "services/records/journey_data.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "support/await_task.h"
#include "ui/records/journeys/path_player_screen.h"
#include "util/json_text.h"

#include <QAnimationDriver>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace zelvora;

namespace {

using Json = nlohmann::ordered_json;

struct JrnBenchData {
    QTemporaryDir assets;
    QTemporaryDir ws;
    QList<QByteArray> texts;
    QString editsText;
    std::unique_ptr<test::PyTileServer> tiles;
    QString tileBase;
};

JrnBenchData& jrnData() {
    static auto* d = new JrnBenchData();
    return *d;
}

void prepareJourneys() {
    JrnBenchData& d = jrnData();
    QRandomGenerator rng(121);
    const QString folder = d.assets.path() + QStringLiteral("/assets/data/journeys");
    QDir().mkpath(folder);
    Json edits = Json::object();
    // 2,000 stops in all, a tenth of them edited.
    for (int j = 0; j < journeyIds().size(); ++j) {
        const std::string id = journeyIds()[j].toStdString();
        const int count = j < 2 ? 223 : 222;
        Json stops = Json::array();
        for (int i = 0; i < count; ++i) {
            const std::string sid = "s" + std::to_string(i);
            stops.push_back({{"id", sid}, {"name_ko", bench::hangulSyllables(rng, 4).toStdString()}, {"name_en", "Stop " + sid},
                             {"event_en", "What happened at the stop, told in a sentence or two of plain words."},
                             {"city", "City"}, {"country", "Land"}, {"date_from", "1863-04-22"},
                             {"lat", rng.bounded(120.0) - 60}, {"lng", rng.bounded(300.0) - 150},
                             {"source_urls", Json::array({"https://tavir.org/history/Stop_" + sid + ".html"})}});
            if (i % 10 == 0) edits[id][sid] = {{"name_en", "Edited " + sid}};
        }
        const QByteArray text = QByteArray::fromStdString(Json{{"id", id}, {"title_en", "Journey"}, {"stops", stops}}.dump());
        QFile f(folder + u'/' + journeyIds()[j] + QStringLiteral(".json"));
        f.open(QIODevice::WriteOnly);
        f.write(text);
        d.texts << text;
    }
    d.editsText = JsonText::dump(edits);
    AssetBundle::setRootFolderForTests(d.assets.path());
    bench::openEmptyWorkspace(d.ws);
    listDbSyncService().put(QString::fromLatin1(JourneyEdits::kKey), d.editsText);

    d.tiles = std::make_unique<test::PyTileServer>();
    for (int z = 3; z <= 8; ++z) d.tiles->drawAround(TileMapView::tileFor(33, 40, z), 4);
    d.tileBase = d.tiles->start();
}

void BM_JourneyParseFloor(benchmark::State& state) {
    for (auto _ : state)
        for (const QByteArray& t : jrnData().texts) benchmark::DoNotOptimize(Json::parse(t.constData(), t.constData() + t.size()));
}
BENCHMARK(BM_JourneyParseFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JourneyLoadAll(benchmark::State& state) {
    for (auto _ : state) {
        JourneyDataList all = test::awaitTask(JourneyData::loadAll(), 30000);
        if (all->size() != 9 || !all->first().stops().first().edited()) state.SkipWithError("journeys did not load");
    }
    bench::setTarget(state, "BM_JourneyParseFloor", 2);
}
BENCHMARK(BM_JourneyLoadAll)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JourneysCached(benchmark::State& state) {
    test::awaitTask(JourneyData::cached(), 30000);
    for (auto _ : state) benchmark::DoNotOptimize(test::awaitTask(JourneyData::cached(), 30000));
    bench::setTimeTarget(state, 0.001);
}
BENCHMARK(BM_JourneysCached)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Each write commits to the WAL, and the commit that fills it copies it back into the database
// file. Where the WAL stood when a benchmark began decided whether that copy fell into its few
// iterations of a short run: the save and its floor each start writing it from its beginning, over
// the file as it is (a truncated one would make each commit grow the file, which no save in use does).
void jrnEmptyWal() {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(bench::workspaceDatabasePath(jrnData().ws)).constData(), &db);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(RESTART)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The floor: the same JSON text written into app_lists by one prepared statement. Two texts take
// turns, as the save's values do: SQLite leaves a page it would rewrite with the same bytes alone,
// so a put of the same text would commit nothing and sync nothing.
class RawEditsPut {
  public:
    RawEditsPut() {
        sqlite3_open(QFile::encodeName(bench::workspaceDatabasePath(jrnData().ws)).constData(), &_db);
        sqlite3_busy_timeout(_db, 5000);
        sqlite3_prepare_v2(_db, "INSERT INTO app_lists (k, v, d) VALUES (?, ?, datetime('now')) ON CONFLICT(k) DO UPDATE SET v = excluded.v, d = excluded.d",
                           -1, &_put, nullptr);
    }
    ~RawEditsPut() {
        sqlite3_finalize(_put);
        sqlite3_close(_db);
    }
    RawEditsPut(const RawEditsPut&) = delete;
    RawEditsPut& operator=(const RawEditsPut&) = delete;
    // One put; false with the error in `error`.
    bool put(QString* error) {
        const QByteArray& text = _texts[++_n % 2];
        sqlite3_bind_text(_put, 1, "journey_edits_bench", -1, SQLITE_STATIC);
        sqlite3_bind_text(_put, 2, text.constData(), int(text.size()), SQLITE_STATIC);
        const bool done = sqlite3_step(_put) == SQLITE_DONE;
        if (!done) *error = QString::fromUtf8(sqlite3_errmsg(_db));
        sqlite3_reset(_put);
        return done;
    }

  private:
    sqlite3* _db = nullptr;
    sqlite3_stmt* _put = nullptr;
    const QByteArray _texts[2] = {jrnData().editsText.toUtf8(), jrnData().editsText.toUtf8().replace("Edited s0", "Edited s1")};
    int _n = 0;
};

void BM_RawEditsPutFloor(benchmark::State& state) {
    RawEditsPut raw;
    QString error;
    jrnEmptyWal();
    for (auto _ : state)
        if (!raw.put(&error)) state.SkipWithError(qPrintable(error));
}
BENCHMARK(BM_RawEditsPutFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each save timed in turn with a put of the floor (which goes first changing each iteration): a
// commit of a fraction of a millisecond timed minutes apart from its floor measured whichever
// neighbour's disk writes met it.
void BM_JourneyEditsSave(benchmark::State& state) {
    JourneyDataList all = test::awaitTask(JourneyData::loadAll(), 30000);
    const JourneyStop stop = all->at(3).stops()[5];
    const QString id = all->at(3).id();
    RawEditsPut raw;
    QString error;
    int n = 0;
    qint64 saveNs = 0, floorNs = 0;
    bool floorFirst = false;
    const auto timedFloor = [&] {
        QElapsedTimer clock;
        clock.start();
        if (!raw.put(&error)) state.SkipWithError(qPrintable(error));
        return clock.nsecsElapsed();
    };
    jrnEmptyWal();
    for (auto _ : state) {
        if (floorFirst) floorNs += timedFloor();
        QElapsedTimer clock;
        clock.start();
        JourneyEdits::instance().save(id, stop, Json{{"name_en", (++n % 2) ? "One" : "Two"}});
        const qint64 ns = clock.nsecsElapsed();
        saveNs += ns;
        state.SetIterationTime(double(ns) / 1e9);
        if (!floorFirst) floorNs += timedFloor();
        floorFirst = !floorFirst;
    }
    JourneyEdits::instance().reset(id, stop);
    bench::setPairedCounters(state, saveNs, floorNs);
    bench::setTarget(state, "BM_RawEditsPutFloor", 2, 0, "paired=BM_RawEditsPutFloor");
}
BENCHMARK(BM_JourneyEditsSave)->Unit(benchmark::kMillisecond)->UseManualTime();

QList<PathStop> jrnBenchStops() {
    QList<PathStop> out;
    for (int i = 0; i < 200; ++i) {
        PathStop s;
        s.pos = {30 + 6 * std::sin(i * 0.37), 38 + 8 * std::cos(i * 0.23)};
        s.num = i + 1;
        s.title = QStringLiteral("Stop %1").arg(i + 1);
        s.place = QStringLiteral("Place %1").arg(i + 1);
        s.event = QStringLiteral("What happened there.");
        out << s;
    }
    return out;
}

std::unique_ptr<PathPlayerScreen>& jrnPlayer() {
    static std::unique_ptr<PathPlayerScreen> p;
    return p;
}

PathPlayerScreen* readyPlayer(benchmark::State& state) {
    if (jrnPlayer()) return jrnPlayer().get();
    PathPlayerScreen::Params p;
    p.title = QStringLiteral("Bench");
    p.stops = jrnBenchStops();
    p.startIndex = 150;
    p.streetTileUrl = jrnData().tileBase + QStringLiteral("/{z}/{x}/{y}.png");
    p.satelliteTileUrl = p.streetTileUrl;
    jrnPlayer() = std::make_unique<PathPlayerScreen>(p);
    PathPlayerScreen* player = jrnPlayer().get();
    player->resize(1100, 760);
    player->show();
    if (!QTest::qWaitFor([&] { return player->mapView()->ready(); }, 20000)) state.SkipWithError("map not drawn");
    // The player's opening moves its map to the current stop and reloads the tiles twice; the
    // view over all the stops is set after them, or the first of them would take it away.
    if (!QTest::qWaitFor([&] { return player->tileKey() >= 2; }, 20000)) state.SkipWithError("player did not open");
    player->mapView()->moveTo({33, 40}, 5);
    if (!QTest::qWaitFor([&] { return player->mapView()->settled() && TileMapView::requestsInFlight() == 0; }, 30000))
        state.SkipWithError("no tiles");
    return player;
}

// The clock of the animations while frames are drawn: each frame is one display refresh later
// than the one before, as the event loop's animation timer would make it, however long the
// frame took to draw.
class FrameClock : public QAnimationDriver {
  public:
    void tick() {
        _ms += 1000 / 60;
        advance();
    }
    qint64 elapsed() const override { return _ms; }

  private:
    qint64 _ms = 0;
};

void BM_PathPlayerFrame(benchmark::State& state) {
    PathPlayerScreen* player = readyPlayer(state);
    QImage frame(player->size(), QImage::Format_ARGB32_Premultiplied);
    SegmentLayer* seg = player->mapView()->layer<SegmentLayer>();
    const GeoPoint a = player->stops()[149].pos, b = player->stops()[150].pos;
    int key = 1000;
    FrameClock clock;
    clock.install();
    double travelled = 0;
    // A gesture is a second of the leg's animation.
    for (auto _ : bench::frames(state)) {
        // The leg animating: each frame at its own time, restarted so it never ends.
        if (!seg->running()) seg->show(++key, {a, b, QColor::fromRgb(kPathViolet), 900, QStringLiteral("Place 150"), QStringLiteral("Place 151")});
        // Queued calls run as a turn of the event loop would run them: a new animation joins the
        // timer through one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        clock.tick();
        travelled = std::max(travelled, seg->progress());
        QPainter painter(&frame);
        player->render(&painter);
    }
    clock.uninstall();
    if (travelled < 0.5) state.SkipWithError("the leg did not move");
    bench::setTarget(state, "BM_PathFrameFloor", 1.5, 16);
}
// A gesture's rows run whole gestures, three or more and sixty frames at least: the worst frame
// is the median of their slowest, so neither a cold first frame nor one hiccup of the machine
// stands for the gesture, and no run is too short for one.
BENCHMARK(BM_PathPlayerFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);

// The floor: the same tiles, the trail through 150 stops, the leg, an arrow, rings, 151 numbered
// markers and two tags, drawn straight with QPainter.
void BM_PathFrameFloor(benchmark::State& state) {
    PathPlayerScreen* player = readyPlayer(state);
    TileMapView* map = player->mapView();
    const QList<TileKey> keys = map->visibleTiles();
    QList<QImage> tileImages;
    for (const TileKey& k : keys) {
        QImage img(256, 256, QImage::Format_RGB32);
        img.fill(test::tileColour(k));
        tileImages << img;
    }
    QList<QPointF> points;
    for (const PathStop& s : player->stops()) points << map->toScreen(s.pos.lat, s.pos.lng);
    QImage frame(player->size(), QImage::Format_ARGB32_Premultiplied);
    QFont font;
    font.setPixelSize(13);
    for (auto _ : bench::frames(state)) {
        QPainter p(&frame);
        p.fillRect(frame.rect(), Qt::black);
        for (int i = 0; i < tileImages.size(); ++i) p.drawImage(QPointF((i % 6) * 200.0, (i / 6) * 200.0), tileImages[i]);
        p.setRenderHint(QPainter::Antialiasing);
        QPen dotted(QColor(47, 111, 126, 166), 3.5, Qt::CustomDashLine, Qt::RoundCap);
        dotted.setDashPattern({0.01, 2.4});
        p.setPen(dotted);
        p.drawPolyline(points.mid(0, 150).toVector().constData(), 150);
        p.setPen(QPen(Qt::white, 9.5));
        p.drawLine(points[149], points[150]);
        p.setPen(QPen(QColor(0x7C4DFF), 5.5));
        p.drawLine(points[149], points[150]);
        p.setFont(font);
        for (int i = 0; i <= 150; ++i) {
            p.setPen(QPen(Qt::white, 2));
            p.setBrush(QColor(0x2F6F7E));
            p.drawEllipse(points[i], 13, 13);
            p.drawText(QRectF(points[i].x() - 14, points[i].y() - 14, 28, 28), Qt::AlignCenter, QString::number(i + 1));
        }
        p.setBrush(QColor(124, 77, 255, 30));
        p.setPen(QPen(QColor(0x7C4DFF), 3));
        p.drawEllipse(points[150], 25, 25);
        p.drawEllipse(points[149], 21, 21);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(points[150] - QPointF(50, 60), QSizeF(100, 28)), 14, 14);
        p.drawText(QRectF(points[150] - QPointF(50, 60), QSizeF(100, 28)), Qt::AlignCenter, QStringLiteral("Place 151"));
        p.drawRoundedRect(QRectF(points[149] - QPointF(50, 60), QSizeF(100, 28)), 14, 14);
        p.drawText(QRectF(points[149] - QPointF(50, 60), QSizeF(100, 28)), Qt::AlignCenter, QStringLiteral("Place 150"));
    }
}
BENCHMARK(BM_PathFrameFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);

} // namespace

int main(int argc, char** argv) {
    zelvora::bench::atFinish([] { jrnPlayer().reset(); });
    return zelvora::bench::runBenchmarks(argc, argv, prepareJourneys);
}
