/*
 * Decodes a picture file on a worker and paints it scaled into a widget, and stacks two such views
 * to show a picture whole over a blurred copy. Setting a file, or a change signal from the picture
 * cache, starts a decode; its watcher reports back to the view, which then swaps in the new
 * picture or brings up the error view and emits settled. A ticket counter ties each finish to the
 * latest start, so a slow older decode can't replace a newer one.
 */
#include "ui/research/board/cards/card_picture_view.h"

#include "services/research/board/card_pictures.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QResizeEvent>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

namespace zelvora {

namespace {

// A decode this narrow, stretched over the whole box with smooth scaling, is what makes the blur;
// no filter runs.
constexpr int kBlurWidth = 12;
// Alpha comes first: 0x33 is 51 of 255, so a white film of 20 percent.
constexpr QRgb kVeil = 0x33FFFFFF;

// The task holds its own copies of path and width, so the view may go away while it runs.
QFuture<QImage> startDecode(const QString& path, std::optional<int> width) {
    return QtConcurrent::run(rsDecodePicture, path, width);
}

// A 400 by 200 image in a 100 by 100 box has ratios 0.25 and 0.5: contain takes 0.25 and gives 100
// by 50, cover takes 0.5 and gives 200 by 100, whose overhang the widget clips.
QRectF placed(const QSizeF& image, const QRectF& box, RsImageFit fit) {
    if (image.isEmpty() || box.isEmpty()) return {};
    const qreal sx = box.width() / image.width();
    const qreal sy = box.height() / image.height();
    const qreal s = fit == RsImageFit::contain ? std::min(sx, sy) : std::max(sx, sy);
    const QSizeF size = image * s;
    return QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

} // namespace

QImage rsDecodePicture(const QString& path, std::optional<int> width) {
    // A FIFO or a device would block the reader for ever.
    if (path.isEmpty() || !QFileInfo(path).isFile()) return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (width && *width > 0) {
        const QSize full = reader.size();
        // Some formats can't tell their size before decoding; the picture is then read at full
        // size, so the result may be wider than asked.
        if (full.isValid() && full.width() > 0) {
            // Keeps the proportions: 4000 by 3000 at width 640 gives 480. The floor of 1 stops a
            // very flat picture, such as 1000 by 3 at width 12, from rounding to no height.
            const int h = std::max(1, int(std::lround(double(full.height()) * *width / full.width())));
            reader.setScaledSize(QSize(*width, h));
        }
    }
    return reader.read();
}

RsImageView::RsImageView(QString file, RsErrorBuilder errorBuilder, RsImageFit fit, std::optional<int> cacheWidth,
                         QWidget* parent)
    : QWidget(parent), _errorBuilder(std::move(errorBuilder)), _fit(fit), _cacheWidth(cacheWidth) {
    setObjectName(QStringLiteral("rsImage"));
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // Restarts directly, since setFile would ignore an unchanged path. An empty path in the signal
    // restarts every view.
    connect(&RsPictureCache::instance(), &RsPictureCache::changed, this, [this](const QString& path) {
        if (path == _file || path.isEmpty()) _start();
    });
    setFile(file);
}

RsImageView::~RsImageView() {
    // The worker's result is dropped; the future holds what it needs.
    if (_watcher) _watcher->disconnect(this);
}

void RsImageView::setFile(const QString& file) {
    // The empty state lets the first call through even for an empty path, which then ends as
    // failed.
    if (file == _file && _state != State::empty) return;
    _file = file;
    _zoom = 1.0;
    _offset = {};
    _start();
}

void RsImageView::_start() {
    const quint64 ticket = ++_ticket;
    _state = State::decoding;
    // The old worker can't be stopped and runs to its end; only its result is ignored.
    if (_watcher) {
        _watcher->disconnect(this);
        _watcher->deleteLater();
    }
    _watcher = new QFutureWatcher<QImage>(this);
    connect(_watcher, &QFutureWatcherBase::finished, this, [this, ticket] {
        if (ticket == _ticket) _done();
    });
    // Set after the connect, so that a decode that ends at once is still reported.
    _watcher->setFuture(startDecode(_file, _cacheWidth));
}

void RsImageView::_done() {
    QImage decoded = _watcher->result();
    if (decoded.isNull()) {
        _state = State::failed;
        _image = QImage();
        _showError(true);
    } else {
        _state = State::shown;
        _image = std::move(decoded);
        _showError(false);
    }
    update();
    Q_EMIT settled();
}

void RsImageView::_showError(bool on) {
    if (!on) {
        if (_error) _error->hide();
        return;
    }
    // Built at the first failure and then reused; if the child was deleted meanwhile, the guarded
    // pointer is null and a new one is made.
    if (!_error && _errorBuilder) _error = _errorBuilder(this);
    if (_error) {
        _error->setGeometry(rect());
        _error->show();
    }
}

void RsImageView::setZoom(qreal zoom, QPointF offset) {
    _zoom = zoom;
    _offset = offset;
    update();
}

QSize RsImageView::sizeHint() const {
    return _image.isNull() ? QSize(64, 64) : _image.size() / std::max<qreal>(1.0, devicePixelRatioF());
}

void RsImageView::paintEvent(QPaintEvent*) {
    if (_image.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QRectF target = placed(_image.size(), rect(), _fit);
    // Scales about the shifted centre: a 100 by 50 target centred at (50, 50), with zoom 2 and
    // offset (10, 0), becomes 200 by 100 centred at (60, 50).
    if (_zoom != 1.0 || !_offset.isNull()) {
        const QPointF c = target.center() + _offset;
        target = QRectF(c - QPointF(target.width() * _zoom / 2, target.height() * _zoom / 2), target.size() * _zoom);
    }
    p.drawImage(target, _image);
}

void RsImageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (_error) _error->setGeometry(rect());
}

RsImageView* rsImageOf(const QString& file, RsErrorBuilder errorBuilder, RsImageFit fit, std::optional<int> cacheWidth,
                       bool gaplessPlayback, std::optional<int> height, std::optional<int> width, QWidget* parent) {
    // Every view keeps the previous picture while the next decodes; gapless playback asks nothing more.
    (void)gaplessPlayback;
    auto* view = new RsImageView(file, std::move(errorBuilder), fit, cacheWidth, parent);
    if (height) view->setFixedHeight(*height);
    if (width) view->setFixedWidth(*width);
    return view;
}

int RsFitImage::decodeWidth(std::optional<qreal> width) {
    // Without a usable width the box may grow freely, so a fixed middle size is decoded. Otherwise
    // 100 gives 200, 20 is raised to 64 and 900 is cut to 1200.
    if (!width || !std::isfinite(*width) || *width <= 0) return 640;
    return std::clamp(int(std::lround(*width * 2)), 64, 1200);
}

RsFitImage::RsFitImage(const QString& file, int height, std::optional<qreal> width, RsErrorBuilder errorBuilder,
                       QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("rsFitImage"));
    setFixedHeight(height);
    if (width && std::isfinite(*width) && *width > 0) setFixedWidth(int(std::lround(*width)));
    // Siblings stack in the order they are made, so the order here must stay backdrop, veil,
    // picture.
    _back = new RsImageView(file, errorBuilder, RsImageFit::cover, kBlurWidth, this);
    _veil = new QWidget(this);
    _veil->setAutoFillBackground(true);
    QPalette veil = _veil->palette();
    veil.setColor(QPalette::Window, QColor::fromRgba(kVeil));
    _veil->setPalette(veil);
    _front = new RsImageView(file, errorBuilder, RsImageFit::contain, decodeWidth(width), this);
}

void RsFitImage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (QWidget* layer : {static_cast<QWidget*>(_back), _veil, static_cast<QWidget*>(_front)}) layer->setGeometry(rect());
}

RsFitImage* rsFitImage(const QString& file, int height, std::optional<qreal> width, RsErrorBuilder errorBuilder,
                       QWidget* parent) {
    return new RsFitImage(file, height, width, std::move(errorBuilder), parent);
}

} // namespace zelvora
