/*
 * Shows a map of raster tiles and turns mouse, wheel and gesture input into camera moves. The
 * camera is a centre in Web Mercator units from 0 to 1, a zoom and a rotation; after a change,
 * _changed repaints and posts one request for the tiles in view. Requests wait in a queue shared
 * by the views, are fetched on a tile thread, decoded in a pool and posted back to the view, which
 * keeps the picture and repaints. Each view's asked, decoded and failed sets decide what is
 * requested, so a key must leave the asked set before it can be requested again.
 */
#include "ui/common/map/tile_map_view.h"

#include "platform/app_network.h"
#include "services/ai/ai_http.h"
#include "services/ai/provider_endpoint.h"
#include "services/settings/app_settings.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPointer>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <QUrl>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>
#include <utility>

namespace zelvora {

namespace {

// At this latitude the Web Mercator square ends: mercatorY gives 0 at the northern limit and 1 at
// the southern one.
constexpr double kMaxLat = 85.0511287798066;
constexpr double kMaxFlingSpeed = 3.0; // pixels per millisecond
constexpr QRgb kLoadingGround = 0xFFE5E5E5;
const QString kTilePackageId = QStringLiteral("com.vantrel.zelvora");

// Maps -180 to 0, 0 to 0.5 and 180 to 1. Nothing is wrapped here, so callers that store a centre
// pass the result through wrapUnit.
double mercatorX(double lng) {
    return (lng + 180.0) / 360.0;
}
// The result grows southwards, with the equator at 0.5. The clamp keeps the tangent away from the
// poles, where it runs off to infinity.
double mercatorY(double lat) {
    const double phi = std::clamp(lat, -kMaxLat, kMaxLat) * std::numbers::pi / 180.0;
    return (1.0 - std::asinh(std::tan(phi)) / std::numbers::pi) / 2.0;
}
// fmod keeps the sign of its input, so negative remainders are lifted: -0.25 becomes 0.75.
double wrapUnit(double v) {
    v = std::fmod(v, 1.0);
    return v < 0 ? v + 1.0 : v;
}
// Brings a column from a repeated copy of the world back to the real one: with n = 8, column -1 is
// 7 and column 8 is 0.
int wrapTile(long long x, int n) {
    const long long m = x % n;
    return int(m < 0 ? m + n : m);
}

QString tileDiskFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/map_tiles");
}

// Decodes only what a tile may be: a PNG or JPEG by its first bytes, within the side limit.
QImage decodeTile(const QByteArray& bytes) {
    QByteArray format;
    if (bytes.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n"))) format = "png";
    else if (bytes.startsWith(QByteArrayLiteral("\xFF\xD8\xFF"))) format = "jpeg";
    else return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    // The size comes from the image header, so a picture with too many pixels is refused before
    // its pixels are decoded.
    if (!size.isValid() || size.width() > TileMapView::kMaxTileSide || size.height() > TileMapView::kMaxTileSide) return {};
    QImage image = reader.read();
    if (image.isNull()) return {};
    // Opaque tiles are copied, not blended, on every frame.
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

// The decoders of the tiles that came, as many as there may be requests on the wire.
QThreadPool& tileDecoders() {
    // The pool is never deleted, so no static destructor has to wait for its threads at exit;
    // _stopIo waits for its work instead.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setObjectName(QStringLiteral("tileDecode"));
        p->setMaxThreadCount(TileMapView::kMaxRequests);
        return p;
    }();
    return *pool;
}

} // namespace

// The tile thread: the requests' network and the disk cache they read and fill; what comes is
// decoded on the decoders, so that the UI thread only draws decoded tiles. Its objects are made in
// the thread.
class TileIo : public QObject {
  public:
    struct Answer {
        QImage image;
        bool ok = false;
    };
    using Done = std::function<void(quint64 id, Answer answer)>;

    // The callback runs on the tile thread for a failed request and on a decoder thread for the
    // others, so it must be callable from both.
    explicit TileIo(Done done) : _done(std::move(done)) {}

    void fetch(quint64 id, const QString& url, const QByteArray& agent, const QSslConfiguration& tls, bool freshConnections) {
        QNetworkAccessManager& net = _network();
        // Kept connections were set up under earlier TLS settings; dropping them makes this
        // request connect with the ones passed in.
        if (freshConnections) net.clearConnectionCache();
        QNetworkRequest request{QUrl(url)};
        request.setRawHeader("User-Agent", agent);
        // A redirect is not followed; its status is not 200, so it ends as a failed tile.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // A stored copy is served even when it is stale, which is why a copy that does not decode
        // has to be removed from the cache.
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
        request.setSslConfiguration(tls);
        request.setTransferTimeout(15000);
        QNetworkReply* reply = net.get(request);
        // Both handlers below need the bytes and the flag, and these must outlive this call, hence
        // the shared pointers.
        auto received = std::make_shared<QByteArray>();
        auto tooLarge = std::make_shared<bool>(false);
        connect(reply, &QNetworkReply::readyRead, reply, [reply, received, tooLarge] {
            if (*tooLarge) return;
            *received += reply->read(TileMapView::kMaxTileBytes + 1 - received->size());
            // At most one byte beyond the limit is ever read, which is enough to tell that an
            // answer is too large without holding all of it.
            if (received->size() > TileMapView::kMaxTileBytes) {
                *tooLarge = true;
                // abort may emit finished before it returns, so the flag is set first for that
                // handler to see.
                reply->abort();
            }
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply, received, tooLarge, id] {
            // Takes what arrived since the last readyRead, under the same limit.
            if (!*tooLarge) *received += reply->read(TileMapView::kMaxTileBytes + 1 - received->size());
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const bool ok = !*tooLarge && reply->error() == QNetworkReply::NoError && status == 200 &&
                            received->size() <= TileMapView::kMaxTileBytes;
            const QUrl url = reply->url();
            reply->deleteLater();
            if (!ok) {
                _done(id, Answer{});
                return;
            }
            // Tiles are decoded side by side, off this thread, which goes on with the network.
            tileDecoders().start([this, id, url, bytes = std::move(*received)] {
                Answer answer;
                answer.image = decodeTile(bytes);
                answer.ok = !answer.image.isNull();
                // Bytes that are no tile are not kept (the cache stored them as they came) nor
                // served again from a stored copy: the next ask goes to the network. The copy goes
                // before the answer, so that an ask that follows the answer finds it gone.
                if (!answer.ok) QMetaObject::invokeMethod(this, [this, url] { _forget(url); }, Qt::QueuedConnection);
                _done(id, std::move(answer));
            });
        });
    }
    // The call to _network makes the cache object if there is none yet, so tiles that an earlier
    // run left on disk are cleared too.
    void clearDisk() {
        _network();
        _disk->clear();
    }
    // Ends the network on its own thread, before the thread stops.
    void close() {
        // The cache is a child of the manager and is deleted with it, so both pointers are
        // cleared; a _forget still queued then finds null and does nothing.
        delete _net;
        _net = nullptr;
        _disk = nullptr;
    }

  private:
    void _forget(const QUrl& url) {
        if (_disk) _disk->remove(url);
    }
    // Made on first use rather than in the constructor, because the constructor runs before this
    // object is moved to the tile thread, and the manager must belong to the thread that uses it.
    QNetworkAccessManager& _network() {
        if (!_net) {
            _net = new QNetworkAccessManager(this);
            _disk = new QNetworkDiskCache(_net);
            _disk->setCacheDirectory(tileDiskFolder());
            _disk->setMaximumCacheSize(TileMapView::kDiskCacheBytes);
            _net->setCache(_disk);
        }
        return *_net;
    }

    Done _done;
    QNetworkAccessManager* _net = nullptr;
    QNetworkDiskCache* _disk = nullptr;
};

// The program's tile requests: one queue, at most six on the wire, answered to views still there.
class TileFetcher : public QObject {
  public:
    static TileFetcher& instance() {
        static auto* fetcher = new TileFetcher();
        return *fetcher;
    }
    void ask(TileMapView* view, const TileKey& key, const QString& url) {
        // The user agent is copied when the tile is asked for, so a later setPackageId changes
        // only requests made after it.
        _queue.push_back({view, key, url, view->userAgent()});
        _pump();
    }
    int running() const { return _running; }
    void clearDisk() {
        TileIo* io = _ioObject();
        // Returns only once the cache is cleared. A blocking call to the tile thread from the tile
        // thread itself would deadlock, so this must come from another one.
        QMetaObject::invokeMethod(io, [io] { io->clearDisk(); }, Qt::BlockingQueuedConnection);
    }

  private:
    struct Job {
        // Becomes null when the view is destroyed, which lets _pump and _answered drop the job.
        QPointer<TileMapView> view;
        TileKey key;
        QString url;
        QByteArray agent;
    };

    TileFetcher() {
        // The thread ends with each application object, its network first.
        AppNetwork::atApplicationEnd([] { instance()._stopIo(); });
    }

    // Builds the thread on first need, and again after _stopIo, so requests made under a later
    // application object find a running thread.
    TileIo* _ioObject() {
        if (!_io) {
            _thread = new QThread;
            _thread->setObjectName(QStringLiteral("tileIo"));
            _io = new TileIo([this](quint64 id, TileIo::Answer answer) {
                // The callback arrives on another thread. Posting it to the fetcher's own thread
                // lets _jobs, _queue and _running do without a lock.
                QMetaObject::invokeMethod(this, [this, id, answer = std::move(answer)] { _answered(id, answer); }, Qt::QueuedConnection);
            });
            _io->moveToThread(_thread);
            _thread->start();
        }
        return _io;
    }

    // The order matters: the network is closed first so that no new reply starts a decode, then
    // running decoders finish while the objects they call still exist, and only then does the
    // thread stop and its objects go.
    void _stopIo() {
        if (!_io) return;
        TileIo* io = _io;
        QMetaObject::invokeMethod(io, [io] { io->close(); }, Qt::BlockingQueuedConnection);
        // No decoder may still tell the thread's objects of a copy to forget.
        tileDecoders().waitForDone();
        _thread->quit();
        _thread->wait();
        delete _io;
        delete _thread;
        _io = nullptr;
        _thread = nullptr;
        // Answers already posted may still arrive. Ids go on counting after a stop, so those find
        // no job and are ignored by _answered.
        _jobs.clear();
        _running = 0;
    }

    // Fills free request slots from the front of the queue. With six running and twenty waiting,
    // one answer frees one slot and so starts one more job.
    void _pump() {
        while (_running < TileMapView::kMaxRequests && !_queue.empty()) {
            Job job = _queue.front();
            _queue.pop_front();
            if (!job.view) continue;
            // A tile may have left the view while it waited. It is dropped without a request, and
            // its key leaves the asked set so that it is requested again if it comes back into
            // view.
            if (!job.view->_wants(job.key)) {
                job.view->_asked.remove(job.key);
                continue;
            }
            _start(job);
        }
    }

    void _start(const Job& job) {
        // True for the first request after the trust generation changed. The flag travels with
        // that request, so the old connections are dropped just before it goes out.
        const bool fresh = _trust != AiHttp::trustGeneration();
        _trust = AiHttp::trustGeneration();
        const quint64 id = ++_lastId;
        _jobs.insert(id, job);
        ++_running;
        TileIo* io = _ioObject();
        QMetaObject::invokeMethod(io, [io, id, url = job.url, agent = job.agent, tls = AiHttp::tlsConfiguration(), fresh] {
            io->fetch(id, url, agent, tls, fresh);
        }, Qt::QueuedConnection);
    }

    void _answered(quint64 id, const TileIo::Answer& answer) {
        const auto it = _jobs.constFind(id);
        // No job under this id means that the answer belongs to a thread stopped in the meantime.
        if (it == _jobs.cend()) return;
        const Job job = *it;
        _jobs.erase(it);
        // The slot is given back before the view is told, because handlers of tileDone may lead to
        // new requests that need it.
        --_running;
        if (job.view) job.view->_deliver(job.key, answer.image, answer.ok);
        _pump();
    }

    QThread* _thread = nullptr;
    TileIo* _io = nullptr;
    QHash<quint64, Job> _jobs;
    quint64 _lastId = 0;
    std::deque<Job> _queue;
    int _running = 0;
    int _trust = AiHttp::trustGeneration();
};

TileMapView::TileMapView(QWidget* parent) : QWidget(parent) {
    // Qt does not clear the widget before a paint, so paintEvent has to cover every pixel itself,
    // with the ground or with tiles.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    setCursor(Qt::OpenHandCursor);
    // An empty template selects the default source built from the settings.
    setTileTemplate(QString());
    setPackageId(kTilePackageId);
    // About sixty steps a second; _flingStep measures the real time between them, so a late tick
    // changes no distance.
    _fling.setInterval(16);
    connect(&_fling, &QTimer::timeout, this, &TileMapView::_flingStep);
}

TileMapView::~TileMapView() = default;

// An empty template means the source from the settings. One that lacks a placeholder or fails the
// endpoint check leaves _template empty, and the view then requests nothing.
void TileMapView::setTileTemplate(const QString& tileTemplate) {
    QString t = tileTemplate.trimmed();
    if (t.isEmpty()) {
        QString base = appSettings().mapTileBase();
        while (base.endsWith(QLatin1Char('/'))) base.chop(1);
        t = base + QStringLiteral("/{z}/{x}/{y}.png");
    }
    // Zeros take the place of the placeholders so that the text parses as a URL. The endpoint
    // check then gets the scheme and authority only, without the path.
    const QUrl probe(QString(t).replace(QStringLiteral("{z}"), QStringLiteral("0")).replace(QStringLiteral("{x}"), QStringLiteral("0")).replace(QStringLiteral("{y}"), QStringLiteral("0")));
    const QString origin = probe.scheme() + QStringLiteral("://") + probe.authority();
    const bool usable = probe.isValid() && t.contains(QStringLiteral("{z}")) && t.contains(QStringLiteral("{x}")) &&
                        t.contains(QStringLiteral("{y}")) && isAllowedProviderEndpoint(origin);
    const QString next = usable ? t : QString();
    // Setting the same source again keeps the tiles already decoded.
    if (next == _template) return;
    _template = next;
    // Tiles of another source are other pictures.
    _decoded.clear();
    _recent.clear();
    _asked.clear();
    _failed.clear();
    update();
}

// A failed tile is not requested again by moving or painting alone. Forgetting the failures lets
// the next paint ask for them, while decoded tiles stay.
void TileMapView::reloadTiles() {
    _failed.clear();
    update();
}

void TileMapView::setPackageId(const QString& packageId) {
    // Only what a header may hold: a package id is letters, digits, dots, dashes and underscores.
    QString id;
    // The text is cut to 100 characters before it is filtered: "my app(2)" becomes "myapp2".
    for (const QChar c : packageId.left(100))
        if (c.isLetterOrNumber() && c.unicode() < 128) id += c;
        else if (c == u'.' || c == u'-' || c == u'_') id += c;
    if (id.isEmpty()) id = kTilePackageId;
    _userAgent = QStringLiteral("Zelvora/1.0 (%1)").arg(id).toLatin1();
}

void TileMapView::moveTo(const GeoPoint& center, double zoom) {
    // Without this, the next step of a running flight would overwrite the new camera.
    if (_flight) _flight->stop();
    _mx = wrapUnit(mercatorX(center.lng));
    _my = mercatorY(center.lat);
    _zoom = std::clamp(zoom, 0.0, double(kMaxZoom));
    _changed();
}

// Starts from the camera as it is now, so a flight that replaces another goes on from where that
// one had got to.
void TileMapView::animateTo(const GeoPoint& center, double zoom, int ms) {
    if (!_flight) {
        _flight = std::make_unique<QVariantAnimation>();
        _flight->setEasingCurve(QEasingCurve::InOutCubic);
    }
    _flight->stop();
    // The handler of the previous flight is still connected and holds its old target; left in
    // place, it would write the camera as well.
    _flight->disconnect();
    const double mx0 = _mx, my0 = _my, z0 = _zoom;
    double mx1 = mercatorX(center.lng);
    // From longitude 170 (0.972) to -170 (0.028) the difference rounds to 1, so the target becomes
    // 1.028 and the map moves 20 degrees east instead of 340 west.
    mx1 += std::round(mx0 - mx1); // the short way round
    const double my1 = mercatorY(center.lat);
    const double z1 = std::clamp(zoom, 0.0, double(kMaxZoom));
    _flight->setDuration(std::max(1, ms));
    _flight->setStartValue(0.0);
    _flight->setEndValue(1.0);
    connect(_flight.get(), &QVariantAnimation::valueChanged, this, [this, mx0, my0, z0, mx1, my1, z1](const QVariant& v) {
        const double f = v.toDouble();
        _mx = wrapUnit(mx0 + (mx1 - mx0) * f);
        _my = my0 + (my1 - my0) * f;
        _zoom = z0 + (z1 - z0) * f;
        _changed();
    });
    _flight->start();
}

bool TileMapView::animating() const {
    return _flight && _flight->state() == QAbstractAnimation::Running;
}

// Returns false and leaves the camera alone before the first paint, without places or a size, or
// when any coordinate is not finite.
bool TileMapView::fitBounds(const QList<GeoPoint>& places, const QMarginsF& margins, double minZoom, double maxZoom) {
    if (!_ready || places.isEmpty() || width() <= 0 || height() <= 0) return false;
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (const GeoPoint& p : places) {
        if (!std::isfinite(p.lat) || !std::isfinite(p.lng)) return false;
        x0 = std::min(x0, mercatorX(p.lng));
        x1 = std::max(x1, mercatorX(p.lng));
        y0 = std::min(y0, mercatorY(p.lat));
        y1 = std::max(y1, mercatorY(p.lat));
    }
    const double availW = std::max(1.0, width() - margins.left() - margins.right());
    const double availH = std::max(1.0, height() - margins.top() - margins.bottom());
    double zoom = maxZoom;
    // Spans are in pixels at zoom 0 and double with each level, so the logarithm gives the level
    // at which they just fit: 800 free pixels for a span of 50 give 4. A single place has no span
    // and takes maxZoom.
    const double spanX = (x1 - x0) * kTileSize;
    const double spanY = (y1 - y0) * kTileSize;
    if (spanX > 0) zoom = std::min(zoom, std::log2(availW / spanX));
    if (spanY > 0) zoom = std::min(zoom, std::log2(availH / spanY));
    zoom = std::clamp(zoom, std::max(0.0, minZoom), std::min(double(kMaxZoom), maxZoom));
    const double scale = kTileSize * std::exp2(zoom);
    // The middle of the places stands at the middle of the free band.
    const double px = margins.left() + availW / 2.0 - width() / 2.0;
    // With a left margin of 100 and none on the right, px is 50: the places stand 50 pixels right
    // of the middle, so the centre lies 50 pixels left of them.
    const double py = margins.top() + availH / 2.0 - height() / 2.0;
    if (_flight) _flight->stop();
    _zoom = zoom;
    _mx = wrapUnit((x0 + x1) / 2.0 - px / scale);
    _my = std::clamp((y0 + y1) / 2.0 - py / scale, 0.0, 1.0);
    _changed();
    return true;
}

// Keeps the zoom. A running flight is not stopped here, and its next step writes its own centre.
void TileMapView::setCenter(double lat, double lng) {
    _mx = wrapUnit(mercatorX(lng));
    _my = mercatorY(lat);
    _changed();
}

void TileMapView::setGround(const QColor& colour) {
    _ground = colour;
    update();
}

void TileMapView::setZoom(double zoom) {
    _zoom = std::clamp(zoom, 0.0, double(kMaxZoom));
    _changed();
}

// The inverse of mercatorY: 0.5 gives 0 degrees and 0 gives about 85.05.
double TileMapView::centerLat() const {
    return std::atan(std::sinh(std::numbers::pi * (1.0 - 2.0 * _my))) * 180.0 / std::numbers::pi;
}

double TileMapView::centerLng() const {
    return _mx * 360.0 - 180.0;
}

// The right and bottom edges belong to the last tile: at z = 1, longitude 180 gives column 2,
// which is clamped to 1. Longitudes beyond the range are clamped too, not wrapped.
TileKey TileMapView::tileFor(double lat, double lng, int z) {
    z = std::clamp(z, 0, kMaxZoom);
    const int n = 1 << z;
    const int x = std::clamp(int(std::floor(mercatorX(lng) * n)), 0, n - 1);
    const int y = std::clamp(int(std::floor(mercatorY(lat) * n)), 0, n - 1);
    return {z, x, y};
}

QPointF TileMapView::toScreen(double lat, double lng) const {
    const double scale = kTileSize * std::exp2(_zoom);
    double dx = mercatorX(lng) - _mx;
    // With the centre at 0.97 and the place at 0.03, dx is -0.94 and becomes 0.06, so the place
    // appears just east of the centre.
    dx -= std::floor(dx + 0.5); // the copy of the world nearest the centre
    return _turned({dx * scale, (mercatorY(lat) - _my) * scale});
}

// Stores the angle from 0 upwards, so -90 becomes 270 and 360 becomes 0. The exact comparisons
// with 0 elsewhere rely on this to recognise an unturned view.
void TileMapView::setRotation(double degrees) {
    if (!std::isfinite(degrees)) return;
    degrees = std::fmod(degrees, 360.0);
    if (degrees < 0) degrees += 360.0;
    _rotation = degrees;
    _changed();
}

// Gives the offset from the middle of the view on the unturned plane, not a screen point; _turned
// goes the other way and adds the middle back.
QPointF TileMapView::_unturned(const QPointF& screen) const {
    const QPointF d = screen - QPointF(width() / 2.0, height() / 2.0);
    if (_rotation == 0) return d;
    const double a = -_rotation * std::numbers::pi / 180.0;
    return {d.x() * std::cos(a) - d.y() * std::sin(a), d.x() * std::sin(a) + d.y() * std::cos(a)};
}

QPointF TileMapView::_turned(const QPointF& offset) const {
    const QPointF c(width() / 2.0, height() / 2.0);
    if (_rotation == 0) return c + offset;
    const double a = _rotation * std::numbers::pi / 180.0;
    return c + QPointF(offset.x() * std::cos(a) - offset.y() * std::sin(a), offset.x() * std::sin(a) + offset.y() * std::cos(a));
}

// The longitude comes back as x and the latitude as y, the reverse of the argument order of
// toScreen.
QPointF TileMapView::toPosition(const QPointF& screen) const {
    const QPointF world = _worldAt(screen);
    const double my = std::clamp(world.y(), 0.0, 1.0);
    const double lat = std::atan(std::sinh(std::numbers::pi * (1.0 - 2.0 * my))) * 180.0 / std::numbers::pi;
    return {wrapUnit(world.x()) * 360.0 - 180.0, lat};
}

// Layers are painted in the order they were added, so a later one lies on top.
void TileMapView::addLayer(std::unique_ptr<TileMapLayer> layer) {
    _layers.push_back(std::move(layer));
    update();
}

// Counts started requests still without an answer, over all views; those waiting in the queue are
// not included.
int TileMapView::requestsInFlight() {
    return TileFetcher::instance().running();
}

void TileMapView::clearDiskCacheForTests() {
    TileFetcher::instance().clearDisk();
}

int TileMapView::_tileZoom() const {
    // The small addition keeps a zoom that arithmetic left just under a whole number, such as
    // 4.9999999999, on the tiles of level 5.
    return std::clamp(int(std::floor(_zoom + 1e-9)), 0, kMaxZoom);
}

// Works out the tile range and its screen geometry. At zoom 5.5 the tiles of level 5 are drawn
// about 1.41 times their size; ox and oy are where the corner of tile 0, 0 falls.
TileMapView::TileGrid TileMapView::_grid() const {
    TileGrid g;
    g.z = _tileZoom();
    g.n = 1 << g.z;
    g.tilePx = kTileSize * std::exp2(_zoom - g.z);
    g.ox = width() / 2.0 - _mx * g.n * g.tilePx;
    g.oy = height() / 2.0 - _my * g.n * g.tilePx;
    // A turned view shows the unturned plane within the circle round its corners.
    const double half = std::hypot(width(), height()) / 2.0;
    const double left = _rotation == 0 ? 0 : width() / 2.0 - half;
    const double right = _rotation == 0 ? width() : width() / 2.0 + half;
    const double top = _rotation == 0 ? 0 : height() / 2.0 - half;
    const double bottom = _rotation == 0 ? height() : height() / 2.0 + half;
    // Columns may be negative or exceed n - 1, because the world repeats sideways and wrapTile
    // resolves them later. Rows are limited, as nothing lies beyond the northern and southern
    // edges.
    g.x0 = (long long)std::floor((left - g.ox) / g.tilePx);
    g.x1 = (long long)std::floor((right - g.ox) / g.tilePx);
    g.y0 = std::max<long long>(0, (long long)std::floor((top - g.oy) / g.tilePx));
    g.y1 = std::min<long long>(g.n - 1, (long long)std::floor((bottom - g.oy) / g.tilePx));
    return g;
}

// The x may fall outside 0 to 1 when the point lies on a neighbouring copy of the world, so
// callers wrap it.
QPointF TileMapView::_worldAt(const QPointF& screen) const {
    const double scale = kTileSize * std::exp2(_zoom);
    const QPointF d = _unturned(screen);
    return {_mx + d.x() / scale, _my + d.y() / scale};
}

QList<TileKey> TileMapView::visibleTiles() const {
    QList<TileKey> keys;
    if (width() <= 0 || height() <= 0) return keys;
    const TileGrid g = _grid();
    const int z = g.z;
    const int n = g.n;
    const double tilePx = g.tilePx;
    const double ox = g.ox;
    const double oy = g.oy;
    struct Near {
        double distance;
        TileKey key;
    };
    QList<Near> near;
    QSet<TileKey> seen;
    for (long long ty = g.y0; ty <= g.y1; ++ty)
        for (long long tx = g.x0; tx <= g.x1; ++tx) {
            const TileKey key{z, wrapTile(tx, n), int(ty)};
            // At a low zoom a wide view shows the same tile several times, but it needs only one
            // request.
            if (seen.contains(key)) continue;
            seen.insert(key);
            const double cx = ox + (tx + 0.5) * tilePx - width() / 2.0;
            const double cy = oy + (ty + 0.5) * tilePx - height() / 2.0;
            near.append({cx * cx + cy * cy, key});
        }
    // The middle of the view first: it is what the user looks at.
    std::stable_sort(near.begin(), near.end(), [](const Near& a, const Near& b) { return a.distance < b.distance; });
    for (const Near& each : near) keys.append(each.key);
    return keys;
}

// Failed tiles count as done. A view without a size has no visible tiles and counts as settled
// too.
bool TileMapView::settled() const {
    const QList<TileKey> keys = visibleTiles();
    return std::all_of(keys.begin(), keys.end(), [this](const TileKey& k) { return _decoded.contains(k) || _failed.contains(k); });
}

bool TileMapView::_wants(const TileKey& key) const {
    return visibleTiles().contains(key);
}

void TileMapView::_requestVisible() {
    if (_template.isEmpty()) return;
    for (const TileKey& key : visibleTiles()) {
        if (_decoded.contains(key) || _asked.contains(key) || _failed.contains(key)) continue;
        // The key is marked before the call because ask may run the queue at once, and _pump may
        // take the mark off again for a tile no longer wanted.
        _asked.insert(key);
        QString url = _template;
        url.replace(QStringLiteral("{z}"), QString::number(key.z))
            .replace(QStringLiteral("{x}"), QString::number(key.x))
            .replace(QStringLiteral("{y}"), QString::number(key.y));
        TileFetcher::instance().ask(this, key, url);
    }
}

void TileMapView::_deliver(const TileKey& key, const QImage& image, bool ok) {
    _asked.remove(key);
    if (!ok || image.isNull()) {
        // The key stays here until reloadTiles or a new source clears the set, so a broken tile is
        // not requested with every paint.
        _failed.insert(key);
    } else {
        _decoded.insert(key, image);
        // Moves the key to the end, so the front is the tile that arrived longest ago. Drawing a
        // tile does not renew its place.
        _recent.removeOne(key);
        _recent.append(key);
        while (_decoded.size() > kMaxDecoded && !_recent.isEmpty()) _decoded.remove(_recent.takeFirst());
    }
    update();
    emit tileDone();
}

void TileMapView::_changed() {
    update();
    // The tiles of the new camera are asked once the present event is handled, so that the moves
    // of one handler ask for the last view only, and before the paint, so that the network starts
    // while the window paints.
    if (!_askPosted) {
        _askPosted = true;
        QMetaObject::invokeMethod(this, [this] {
            // Cleared before the request, so a change made from then on can post the next one.
            _askPosted = false;
            // A hidden or wholly covered view asks for nothing here; its next paint does so.
            if (isVisible() && !visibleRegion().isEmpty()) _requestVisible();
        }, Qt::QueuedConnection);
    }
    emit viewChanged();
}

bool TileMapView::_tilesCover(const TileGrid& g) const {
    // Tiles drawn unscaled and unturned lie edge to edge on whole pixels; opaque ones hide the
    // ground wholly, so a pan frame need not fill the view first.
    if (_rotation != 0 || g.tilePx != kTileSize) return false;
    // There are no rows beyond the top and bottom of the world, so the grid can end inside the
    // view and leave ground showing.
    if (g.oy + g.y0 * g.tilePx > 0 || g.oy + (g.y1 + 1) * g.tilePx < height()) return false;
    if (g.ox + g.x0 * g.tilePx > 0 || g.ox + (g.x1 + 1) * g.tilePx < width()) return false;
    for (long long ty = g.y0; ty <= g.y1; ++ty)
        for (long long tx = g.x0; tx <= g.x1; ++tx) {
            const auto found = _decoded.constFind(TileKey{g.z, wrapTile(tx, g.n), int(ty)});
            if (found == _decoded.constEnd() || found->format() != QImage::Format_RGB32 || found->size() != QSize(kTileSize, kTileSize))
                return false;
        }
    return true;
}

void TileMapView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!_tilesCover(_grid())) painter.fillRect(rect(), _ground.isValid() ? _ground : QColor::fromRgba(kLoadingGround));
    // At a whole zoom without rotation the tiles are not scaled by the camera, so smoothing is
    // left off and they stay sharp.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, std::abs(_zoom - std::round(_zoom)) > 1e-6 || _rotation != 0);
    // Tiles are drawn on the turned plane; layers place themselves through toScreen, which turns.
    painter.save();
    if (_rotation != 0) {
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(_rotation);
        painter.translate(-width() / 2.0, -height() / 2.0);
    }
    const TileGrid g = _grid();
    const int z = g.z;
    const int n = g.n;
    const double tilePx = g.tilePx;
    const double ox = g.ox;
    const double oy = g.oy;
    for (long long ty = g.y0; ty <= g.y1; ++ty) {
        for (long long tx = g.x0; tx <= g.x1; ++tx) {
            const QRectF target(ox + tx * tilePx, oy + ty * tilePx, tilePx, tilePx);
            const int wx = wrapTile(tx, n);
            const TileKey key{z, wx, int(ty)};
            const auto found = _decoded.constFind(key);
            if (found != _decoded.constEnd()) {
                painter.drawImage(target, *found);
                continue;
            }
            // Until the tile comes, a coarser one already decoded stands in, enlarged.
            for (int up = 1; up <= 4 && z - up >= 0; ++up) {
                // For tile 13, 6 of level 5 and up = 2, the parent is 3, 1 of level 3. Its picture
                // is split into 4 by 4 parts and part 1, 2 is drawn, which for a width of 256
                // begins at 64, 128. The nearest decoded level wins.
                const TileKey parent{z - up, wx >> up, int(ty) >> up};
                const auto coarse = _decoded.constFind(parent);
                if (coarse == _decoded.constEnd()) continue;
                const int parts = 1 << up;
                const double side = double(coarse->width()) / parts;
                const QRectF source((wx % parts) * side, (int(ty) % parts) * side, side, side * coarse->height() / coarse->width());
                painter.drawImage(target, *coarse, source);
                break;
            }
        }
    }
    painter.restore();
    for (const auto& layer : _layers) {
        // Each layer gets its own saved state, so its pens, fonts and hints do not reach the next
        // one.
        painter.save();
        layer->paint(painter, *this);
        painter.restore();
    }
    // Asking here as well covers repaints that do not come through _changed, such as the one after
    // reloadTiles or when the view is shown again.
    _requestVisible();
    if (!_ready && width() > 0 && height() > 0) {
        _ready = true;
        // Told after the paint, so handlers may move the camera.
        QMetaObject::invokeMethod(this, &TileMapView::mapReady, Qt::QueuedConnection);
    }
}

// The movement is turned back onto the map plane, and the centre goes against it, so the map
// follows the pointer at any rotation. Sideways it wraps; up and down it stops at the edge of the
// world.
void TileMapView::_panBy(const QPointF& screenDelta) {
    const double scale = kTileSize * std::exp2(_zoom);
    const QPointF delta = _unturned(QPointF(width() / 2.0, height() / 2.0) + screenDelta);
    _mx = wrapUnit(_mx - delta.x() / scale);
    _my = std::clamp(_my - delta.y() / scale, 0.0, 1.0);
    _changed();
}

void TileMapView::_zoomAround(const QPointF& screen, double zoom) {
    // Read before the zoom changes, as this is the place that must stay under the pointer. One
    // level in at a point 100 pixels right of the middle moves the centre 50 old pixels towards
    // it.
    const QPointF before = _worldAt(screen);
    _zoom = std::clamp(zoom, 0.0, double(kMaxZoom));
    const double scale = kTileSize * std::exp2(_zoom);
    const QPointF d = _unturned(screen);
    _mx = wrapUnit(before.x() - d.x() / scale);
    _my = std::clamp(before.y() - d.y() / scale, 0.0, 1.0);
    _changed();
}

void TileMapView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    _fling.stop();
    if (_flight) _flight->stop();
    _dragging = true;
    // Decided at the press for the whole drag; letting go of Control midway does not turn it into
    // a pan.
    _turning = _rotationEnabled && event->modifiers().testFlag(Qt::ControlModifier);
    _lastPos = event->position();
    _velocity = {};
    _moveClock.start();
    setCursor(Qt::ClosedHandCursor);
}

void TileMapView::mouseMoveEvent(QMouseEvent* event) {
    if (!_dragging) return QWidget::mouseMoveEvent(event);
    if (_turning) {
        // The map turns with the pointer about the centre.
        const QPointF c(width() / 2.0, height() / 2.0);
        const QPointF a = _lastPos - c;
        const QPointF b = event->position() - c;
        _lastPos = event->position();
        // Close to the centre a tiny movement swings the angle widely, so such moves are skipped.
        if (std::hypot(a.x(), a.y()) < 4 || std::hypot(b.x(), b.y()) < 4) return;
        // Passing from 179 to -179 degrees gives -358 instead of 2; setRotation reduces both to
        // the same angle.
        const double turn = std::atan2(b.y(), b.x()) - std::atan2(a.y(), a.x());
        setRotation(_rotation + turn * 180.0 / std::numbers::pi);
        return;
    }
    const QPointF delta = event->position() - _lastPos;
    // Moves within the same millisecond count as one, which keeps the division below defined.
    const double dt = std::max<qint64>(1, _moveClock.restart());
    // The speed of the last move only, so a drag that stood still before the release stays put.
    QPointF velocity = delta / dt;
    const double speed = std::hypot(velocity.x(), velocity.y());
    // Limits the speed to three pixels per millisecond and keeps its direction.
    if (speed > kMaxFlingSpeed) velocity *= kMaxFlingSpeed / speed;
    _velocity = velocity;
    _lastPos = event->position();
    _panBy(delta);
}

void TileMapView::mouseReleaseEvent(QMouseEvent* event) {
    if (!_dragging || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    _dragging = false;
    setCursor(Qt::OpenHandCursor);
    if (std::exchange(_turning, false)) return;
    // A drag let go while still moving carries on and slows down.
    const double speed = std::hypot(_velocity.x(), _velocity.y());
    // A pause of 150 milliseconds or more before the release, or a speed of 0.2 or less, ends the
    // drag on the spot.
    if (_moveClock.elapsed() < 150 && speed > 0.2) {
        _flingClock.start();
        _fling.start();
    }
}

void TileMapView::_flingStep() {
    const double dt = std::max<qint64>(1, _flingClock.restart());
    _panBy(_velocity * dt);
    // The speed falls by half a percent per millisecond, to about 0.92 of itself in 16. Starting
    // at 1, it drops under 0.02 after roughly 780 milliseconds, and the timer stops.
    _velocity *= std::pow(0.995, dt);
    if (std::hypot(_velocity.x(), _velocity.y()) < 0.02) _fling.stop();
}

// Qt sends this in place of the second press, so no drag begins and the following release goes to
// the base class.
void TileMapView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    _fling.stop();
    _zoomAround(event->position(), _zoom + 1);
}

void TileMapView::wheelEvent(QWheelEvent* event) {
    // A usual wheel notch is 120 units and changes the zoom by half a level; finer devices give
    // fractions. A purely sideways scroll gives 0 and is left to the base class.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) return QWidget::wheelEvent(event);
    _zoomAround(event->position(), _zoom + steps * 0.5);
    event->accept();
}

void TileMapView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new size changes which tiles are visible, although the camera itself stays.
    _changed();
}

bool TileMapView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            _fling.stop();
            // The gesture gives the relative change of scale: 0.1 adds log2(1.1), about 0.14
            // levels. The lower limit of 0.01 keeps the logarithm finite.
            _zoomAround(gesture->position(), _zoom + std::log2(std::max(0.01, 1.0 + gesture->value())));
        }
        else if (gesture->gestureType() == Qt::RotateNativeGesture && _rotationEnabled)
            setRotation(_rotation + gesture->value());
        // The rest is taken and ignored.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

} // namespace zelvora
