#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QPointF>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

class QPainter;
class QVariantAnimation;

namespace zelvora {

class TileMapView;

// One tile of the Web Mercator pyramid.
struct TileKey {
    int z = 0;
    int x = 0;
    int y = 0;
    friend bool operator==(const TileKey&, const TileKey&) = default;
};
inline size_t qHash(const TileKey& key, size_t seed = 0) {
    return ::qHash((quint64(quint32(key.z)) << 48) ^ (quint64(quint32(key.x)) << 24) ^ quint64(quint32(key.y)), seed);
}

// A place in degrees.
struct GeoPoint {
    double lat = 0;
    double lng = 0;
    friend bool operator==(const GeoPoint&, const GeoPoint&) = default;
};

// Something drawn over the tiles (pins, routes, areas); maps add their own.
class TileMapLayer {
  public:
    virtual ~TileMapLayer() = default;
    virtual void paint(QPainter& painter, const TileMapView& view) = 0;
};

// The program's one map: raster tiles of the tile host setting ("{base}/{z}/{x}/{y}.png") fetched
// through a size-capped disk cache and decoded on a thread of their own, drawn with QPainter as
// they come; drag, fling, wheel, double-click and pinch
// zoom; a view may allow turning it (two-finger rotate, Ctrl+drag). Tiles are outside input: only PNG and JPEG up to 1 MiB and 512 x 512 are
// decoded, at most six requests run at once in the whole program, redirects are not followed and
// TLS errors are never ignored.
class TileMapView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kTileSize = 256;
    static constexpr int kMaxZoom = 19;
    static constexpr int kMaxRequests = 6;
    static constexpr int kMaxDecoded = 256;
    static constexpr qint64 kMaxTileBytes = 1024 * 1024;
    static constexpr int kMaxTileSide = 512;
    static constexpr qint64 kDiskCacheBytes = 64LL * 1024 * 1024;

    explicit TileMapView(QWidget* parent = nullptr);
    ~TileMapView() override;

    void setCenter(double lat, double lng);
    void setZoom(double zoom);
    // An immediate camera move.
    void moveTo(const GeoPoint& center, double zoom);
    // A camera move over `ms` milliseconds; an immediate move or a drag ends it.
    void animateTo(const GeoPoint& center, double zoom, int ms);
    bool animating() const;
    // Moves the camera so the places fill the view within the margins, the zoom within the bounds
    // (fractional). False, and no move, before the view has been drawn or without a place.
    bool fitBounds(const QList<GeoPoint>& places, const QMarginsF& margins, double minZoom, double maxZoom);
    // The tile address template, "{z}", "{x}" and "{y}" in any order (satellite imagery is
    // z/y/x); empty: the street tiles of the tile host setting. A template whose host the
    // endpoint rule refuses draws no tiles.
    void setTileTemplate(const QString& tileTemplate);
    QString tileTemplate() const { return _template; }
    // Drawn at least once with a size: camera moves that read the view's size may run.
    bool ready() const { return _ready; }
    // Asks again for the tiles that failed.
    void reloadTiles();
    // The application's package id, sent in the User-Agent of tile requests.
    void setPackageId(const QString& packageId);
    QByteArray userAgent() const { return _userAgent; }
    double zoom() const { return _zoom; }
    // What shows where no tile is drawn (yet, or ever).
    void setGround(const QColor& colour);
    QColor ground() const { return _ground; }
    double centerLat() const;
    double centerLng() const;
    // Turning is off unless a view asks for it; the angle (degrees, clockwise) stays settable.
    void setRotationEnabled(bool enabled) { _rotationEnabled = enabled; }
    bool rotationEnabled() const { return _rotationEnabled; }
    void setRotation(double degrees);
    double rotation() const { return _rotation; }

    // The published tile numbers of a position at a zoom.
    static TileKey tileFor(double lat, double lng, int z);
    // Where a position shows in the widget (the copy of the world nearest the centre).
    QPointF toScreen(double lat, double lng) const;
    // The position under a point of the widget: x is the longitude in [-180, 180), y the latitude.
    QPointF toPosition(const QPointF& screen) const;

    // The view keeps the layer and draws layers in the order they were added.
    void addLayer(std::unique_ptr<TileMapLayer> layer);
    template <typename Layer> Layer* layer() const {
        for (const auto& each : _layers)
            if (auto* found = dynamic_cast<Layer*>(each.get())) return found;
        return nullptr;
    }

    // The tiles the present view shows, and how many of them are decoded or failed.
    QList<TileKey> visibleTiles() const;
    bool hasTile(const TileKey& key) const { return _decoded.contains(key); }
    bool tileFailed(const TileKey& key) const { return _failed.contains(key); }
    bool settled() const;
    int decodedTileCount() const { return int(_decoded.size()); }
    // Requests on the wire in the whole program.
    static int requestsInFlight();
    // Forgets the disk cache's entries (tests start from an empty cache).
    static void clearDiskCacheForTests();

  Q_SIGNALS:
    // A tile was decoded or failed.
    void tileDone();
    void viewChanged();
    // The first paint with a size.
    void mapReady();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

  private:
    friend class TileFetcher;
    // The tiles of the present view: their zoom, size on screen, the world's origin and the range.
    struct TileGrid {
        int z = 0;
        int n = 1;
        double tilePx = kTileSize;
        double ox = 0;
        double oy = 0;
        long long x0 = 0, x1 = -1, y0 = 0, y1 = -1;
    };
    TileGrid _grid() const;
    // Whether decoded opaque tiles of the grid's zoom hide every pixel of the view.
    bool _tilesCover(const TileGrid& grid) const;
    int _tileZoom() const;
    QPointF _worldAt(const QPointF& screen) const; // normalised Mercator, 0..1 across the world
    // A widget point's offset from the centre with the turn undone, and the other way round.
    QPointF _unturned(const QPointF& screen) const;
    QPointF _turned(const QPointF& offset) const;
    void _zoomAround(const QPointF& screen, double zoom);
    void _panBy(const QPointF& delta);
    void _changed();
    void _requestVisible();
    bool _wants(const TileKey& key) const;
    // A tile decoded on the tile thread, or its failure.
    void _deliver(const TileKey& key, const QImage& image, bool ok);
    void _flingStep();

    double _mx = 0.5;
    double _my = 0.5;
    double _zoom = 2;
    double _rotation = 0;
    bool _rotationEnabled = false;
    bool _turning = false; // a Ctrl+drag turns instead of panning
    QString _template;
    QByteArray _userAgent;
    bool _ready = false;
    bool _askPosted = false;
    std::unique_ptr<QVariantAnimation> _flight;
    QColor _ground;
    QHash<TileKey, QImage> _decoded;
    QList<TileKey> _recent; // least recently drawn first
    QSet<TileKey> _asked;
    QSet<TileKey> _failed;
    std::vector<std::unique_ptr<TileMapLayer>> _layers;

    bool _dragging = false;
    QPointF _lastPos;
    QPointF _velocity; // pixels per millisecond
    QElapsedTimer _moveClock;
    QTimer _fling;
    QElapsedTimer _flingClock;
};

} // namespace zelvora
