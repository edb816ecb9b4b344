#include "support/kill_harness.h"
#include "services/settings/app_settings.h"
#include "support/local_ai_server.h"
#include "ui/common/map/tile_map_view.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTest>
#include <QUrl>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <numbers>

namespace zelvora::test::kill {
namespace {

// Two places whose views share no tile, each shown with the corner of a tile at its middle so
// that tiles stand on whole pixels.
struct TilePlace {
    const char* step;
    TileKey corner;
};
const TilePlace kTilePlaces[] = {{"tehran", {8, 164, 102}}, {"baghdad", {8, 159, 103}}};

// Noise that does not compress: each tile some hundred kilobytes, its numbers its seed.
QImage killTileImage(const TileKey& key) {
    QImage img(TileMapView::kTileSize, TileMapView::kTileSize, QImage::Format_RGB32);
    QRandomGenerator rng(quint32(key.z * 1000003 + key.x * 1009 + key.y));
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(img.scanLine(y));
        rng.fillRange(row, img.width());
        for (int x = 0; x < img.width(); ++x) row[x] |= 0xFF000000u;
    }
    return img;
}

QByteArray killTileBytes(const TileKey& key) {
    static QHash<TileKey, QByteArray> made;
    if (const auto it = made.constFind(key); it != made.cend()) return *it;
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // Stored without deflating (quality 100): noise does not shrink, and deflating it took most of
    // each killed write's time, at every start.
    killTileImage(key).save(&buffer, "PNG", 100);
    made.insert(key, out);
    return out;
}

// Pixels of the tile that the shot shows otherwise, where the shot reaches; `at` is where the
// tile's corner lies in the shot. Rows are compared whole first: nearly every row is the same.
int killWrongPixels(const QImage& shot, const QImage& want, const QPoint& at) {
    const QRect inside = shot.rect() & QRect(at, want.size());
    int wrong = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const auto* seen = reinterpret_cast<const quint32*>(shot.constScanLine(y)) + inside.left();
        const auto* served = reinterpret_cast<const quint32*>(want.constScanLine(y - at.y())) + (inside.left() - at.x());
        if (std::memcmp(seen, served, std::size_t(inside.width()) * sizeof(quint32)) == 0) continue;
        for (int x = 0; x < inside.width(); ++x)
            if (seen[x] != served[x]) ++wrong;
    }
    return wrong;
}

// Where the write's tile server was: the cache keeps tiles by their address.
QString tileBaseNote() { return QDir(home()).filePath(QStringLiteral("tile_base.txt")); }

std::unique_ptr<TileMapView> placeView(const TilePlace& place) {
    const int n = 1 << place.corner.z;
    const double lng = place.corner.x * 360.0 / n - 180.0;
    const double lat = std::atan(std::sinh(std::numbers::pi * (1 - 2.0 * place.corner.y / n))) * 180.0 / std::numbers::pi;
    auto view = std::make_unique<TileMapView>();
    view->resize(1024, 768);
    view->setCenter(lat, lng);
    view->setZoom(place.corner.z);
    view->show();
    return view;
}

// Tiles come to views as the disk cache stores them; a kill in the middle of a store leaves the
// tile stored whole or not at all, so that a later view from the cache alone shows each tile as
// served or the ground, never part of one.
TEST(KilledWrite, MapTileCache) {
    Scenario s;
    s.name = QStringLiteral("map-tile-cache");
    s.prepare = [] { startApp(); };
    s.write = [] {
        startApp();
        LocalAiServer server;
        server.fallback = [](const LocalAiServer::Request& r) {
            const QStringList parts = QString::fromLatin1(r.path).remove(QStringLiteral(".png")).split(QLatin1Char('/'), Qt::SkipEmptyParts);
            if (parts.size() != 3) return LocalAiServer::status(404, "");
            LocalAiServer::Reply reply =
                LocalAiServer::status(200, killTileBytes({parts[0].toInt(), parts[1].toInt(), parts[2].toInt()}), "image/png");
            reply.headers.push_back({QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("max-age=86400")});
            return reply;
        };
        const QUrl url(server.url(QStringLiteral("/")));
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(url.port());
        QSaveFile note(tileBaseNote());
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write(base.toUtf8());
        ASSERT_TRUE(note.commit());
        appSettings().setMapTileBase(base);
        for (const TilePlace& place : kTilePlaces) {
            const auto view = placeView(place);
            ASSERT_TRUE(QTest::qWaitFor([&] { return view->settled(); }, 60000));
            for (const TileKey& key : view->visibleTiles()) ASSERT_TRUE(view->hasTile(key)) << key.x << "/" << key.y;
            reportStep(QString::fromLatin1(place.step));
        }
    };
    s.verify = [](const Outcome& o) {
        startApp();
        QFile note(tileBaseNote());
        if (!note.open(QIODevice::ReadOnly)) return; // killed before the first tile was asked
        // The server is gone: what shows comes from the disk cache.
        appSettings().setMapTileBase(QString::fromUtf8(note.readAll()));
        for (const TilePlace& place : kTilePlaces) {
            SCOPED_TRACE(place.step);
            const auto view = placeView(place);
            ASSERT_TRUE(QTest::qWaitFor([&] { return view->settled(); }, 60000));
            const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QPoint middle(view->width() / 2, view->height() / 2);
            for (const TileKey& key : view->visibleTiles()) {
                if (!view->hasTile(key)) {
                    EXPECT_FALSE(o.reported(QString::fromLatin1(place.step))) << "a stored tile is gone: " << key.x << "/" << key.y;
                    continue;
                }
                const QImage want = killTileImage(key);
                const QPoint at = middle + QPoint((key.x - place.corner.x) * TileMapView::kTileSize,
                                                  (key.y - place.corner.y) * TileMapView::kTileSize);
                const int wrong = killWrongPixels(shot, want, at);
                EXPECT_EQ(wrong, 0) << "tile " << key.x << "/" << key.y << " shows other pixels than were served";
            }
        }
    };
    s.hookedKills = 0;
    s.randomKills = 12;
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
