/*
 * Turns the first page of a PDF into a small PNG, keeps it in a process-wide cache and paints it
 * cropped to fill the widget. A new view asks the cache first: a stored picture or a remembered
 * failure is applied during construction, while a miss starts a spinner and a pool job. The job
 * stores its result in the cache before the view hears of it, so other views of the same path can
 * use it. Cache methods lock for themselves; the widget's own state is touched only by the widget.
 */
#include "ui/pdf/pdf_first_page_thumb.h"

#include "services/pdf/pdf_document.h"
#include "util/when_finished.h"

#include <QBuffer>
#include <QMutexLocker>
#include <QPainter>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

namespace zelvora {

namespace {

// Relaxed order is enough, as no other data is published through this counter.
std::atomic<int> gThumbRenders{0};

// On the pool: the picture is decoded there too, so the view only draws it.
QImage thumbRenderAndStore(const QString& path) {
    const std::optional<QByteArray> png = PdfFirstPageThumb::renderFirstPage(path);
    QImage decoded;
    if (png && decoded.loadFromData(*png, "PNG")) {
        decoded = std::move(decoded).convertToFormat(QImage::Format_RGB32);
        PdfThumbCache::instance().storePicture(path, *png, decoded);
    } else {
        // A picture that fails to decode counts as a failure too, and the null image returned
        // makes apply() show the fallback.
        PdfThumbCache::instance().storeFailure(path);
    }
    return decoded;
}

} // namespace

PdfThumbCache& PdfThumbCache::instance() {
    static PdfThumbCache cache;
    return cache;
}

PdfThumbCache::Hit PdfThumbCache::find(const QString& path, QByteArray* png, QImage* decoded) {
    QMutexLocker hold(&_lock);
    // A path is in at most one of the two tables, because each store method removes it from the
    // other.
    if (_failures.contains(path)) return Hit::failure;
    const auto it = _pictures.constFind(path);
    if (it == _pictures.cend()) return Hit::none;
    // Splicing relinks the node without copying it, so the iterator kept in _pictures stays valid.
    _order.splice(_order.begin(), _order, it.value());
    if (png) *png = it.value()->png;
    if (decoded) *decoded = it.value()->decoded;
    return Hit::picture;
}

void PdfThumbCache::storePicture(const QString& path, const QByteArray& png, const QImage& decoded) {
    QMutexLocker hold(&_lock);
    _failures.remove(path);
    if (const auto it = _pictures.constFind(path); it != _pictures.cend()) {
        // Take the old size off while the list node still exists; without this, storing a path
        // twice would count it twice.
        _bytes -= it.value()->bytes();
        _order.erase(it.value());
        _pictures.erase(it);
    }
    _order.push_front(Entry{path, png, decoded});
    _pictures.insert(path, _order.begin());
    _bytes += _order.front().bytes();
    dropOverLimit();
}

void PdfThumbCache::storeFailure(const QString& path) {
    QMutexLocker hold(&_lock);
    if (const auto it = _pictures.constFind(path); it != _pictures.cend()) {
        _bytes -= it.value()->bytes();
        _order.erase(it.value());
        _pictures.erase(it);
    }
    _failures.insert(path, true);
}

// The caller must already hold _lock. Locking again here would deadlock, since QMutex is not
// recursive.
void PdfThumbCache::dropOverLimit() {
    // The newest picture stays even when it alone is over the limit: its view is about to show it.
    while (_bytes > _limit && _order.size() > 1) {
        // This refers into the list node, so its path must be used for the removal before
        // pop_back() destroys it.
        const Entry& last = _order.back();
        _bytes -= last.bytes();
        _pictures.remove(last.path);
        _order.pop_back();
    }
}

qint64 PdfThumbCache::bytes() const {
    QMutexLocker hold(&_lock);
    return _bytes;
}

qint64 PdfThumbCache::limit() const {
    QMutexLocker hold(&_lock);
    return _limit;
}

void PdfThumbCache::setLimit(qint64 bytes) {
    QMutexLocker hold(&_lock);
    _limit = bytes;
    dropOverLimit();
}

void PdfThumbCache::clear() {
    QMutexLocker hold(&_lock);
    _order.clear();
    _pictures.clear();
    _failures.clear();
    _bytes = 0;
}

// Written as negated comparisons so that NaN is refused as well. A page of 595 by 842 gives 842 *
// 240 / 595 = 339.6, so 240 by 339; 100 by 1000 gives 2400, cut to 960; 1000 by 4 gives 0.96,
// which is no size at all.
QSize PdfFirstPageThumb::thumbSizeFor(const QSizeF& page) {
    if (!(page.width() > 0) || !(page.height() > 0) || !std::isfinite(page.width()) || !std::isfinite(page.height()))
        return {};
    const double h = std::trunc(page.height() * kWidth / page.width());
    if (h < 1) return {};
    return QSize(kWidth, int(std::min<double>(h, kWidth * kMaxAspect)));
}

std::optional<QByteArray> PdfFirstPageThumb::renderFirstPage(const QString& path) {
    // Counted before the file is opened, so failed attempts are included.
    gThumbRenders.fetch_add(1, std::memory_order_relaxed);
    std::unique_ptr<PdfDocument> doc = PdfDocument::open(path);
    if (!doc || doc->pageCount() < 1) return std::nullopt;
    const QSizeF page = doc->pageSize(0);
    const QSize size = thumbSizeFor(page);
    if (size.isEmpty()) return std::nullopt;
    // Pixels per page unit. The scale follows the width alone, so on a very tall page the
    // rectangle below cuts off the bottom instead of shrinking the page.
    const double scale = kWidth / page.width();
    QImage drawn = doc->render(0, scale, QRect(QPoint(0, 0), size));
    doc.reset();
    if (drawn.isNull()) return std::nullopt;
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::white);
    {
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // A page so narrow that the engine lowered the scale comes back smaller: stretch it.
        if (drawn.size() == size)
            p.drawImage(QPoint(0, 0), drawn);
        else
            p.drawImage(QRect(QPoint(0, 0), size), drawn);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!out.save(&buffer, "PNG")) return std::nullopt;
    return png;
}

int PdfFirstPageThumb::renderCount() {
    return gThumbRenders.load(std::memory_order_relaxed);
}

PdfFirstPageThumb::PdfFirstPageThumb(const QString& path, QWidget* fallback, QWidget* parent)
    : QWidget(parent), _path(path), _fallback(fallback) {
    setObjectName(QStringLiteral("pdfFirstPageThumb"));
    if (_fallback) {
        _fallback->setParent(this);
        _fallback->hide();
    }
    // On a cache hit this emits loaded() before a caller can connect to it, so callers must check
    // isLoaded() too.
    load();
}

PdfFirstPageThumb::~PdfFirstPageThumb() = default;

void PdfFirstPageThumb::load() {
    QByteArray png;
    QImage decoded;
    switch (PdfThumbCache::instance().find(_path, &png, &decoded)) {
    case PdfThumbCache::Hit::picture:
        // Stored by another screen as bytes only: decoded once here, then held decoded.
        if (decoded.isNull() && decoded.loadFromData(png, "PNG")) {
            decoded = std::move(decoded).convertToFormat(QImage::Format_RGB32);
            PdfThumbCache::instance().storePicture(_path, png, decoded);
        }
        apply(decoded);
        return;
    case PdfThumbCache::Hit::failure:
        apply(QImage());
        return;
    case PdfThumbCache::Hit::none:
        break;
    }
    _spin = new QTimer(this);
    _spin->setInterval(50);
    connect(_spin, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees at 50 ms each make one turn in 600 ms.
        _spinAngle = (_spinAngle + 30) % 360;
        update();
    });
    _spin->start();
    // The job gets the path and not the view, so it can outlive the view and still fill the cache.
    whenFinished(QtConcurrent::run(&thumbRenderAndStore, _path), this, [this](const QImage& result) { apply(result); });
}

void PdfFirstPageThumb::apply(const QImage& picture) {
    if (_spin) {
        _spin->stop();
        _spin->deleteLater();
        _spin = nullptr;
    }
    if (!picture.isNull()) _picture = picture;
    _loaded = true;
    if (_fallback) {
        _fallback->setVisible(_picture.isNull());
        _fallback->setGeometry(rect());
    }
    update();
    emit loaded();
}

void PdfFirstPageThumb::resizeEvent(QResizeEvent*) {
    if (_fallback) _fallback->setGeometry(rect());
}

void PdfFirstPageThumb::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!_loaded) {
        const QRectF box(width() / 2.0 - 9, height() / 2.0 - 9, 18, 18);
        p.setPen(QPen(palette().color(QPalette::Highlight), 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise; the negative start makes
        // the spinner turn clockwise.
        p.drawArc(box.adjusted(1, 1, -1, -1), -_spinAngle * 16, 270 * 16);
        return;
    }
    if (_picture.isNull()) return;
    const qreal dpr = devicePixelRatioF();
    // In device pixels, so a move to a screen with another pixel ratio also rebuilds _shown.
    const QSize target = (QSizeF(size()) * dpr).toSize();
    if (_shown.size() != target) {
        // Cover the box: scale to fill it and crop what stands over, centred. Made once per size,
        // so a scrolling grid only copies pixels. The painter's filtered scaling is a fraction of
        // QImage::scaled's, which made a screen of new views miss its frame.
        const QSizeF img = _picture.size();
        // The larger ratio fills both sides. A 240 by 339 picture in a 120 by 120 box gives k =
        // 0.5, so a part of 240 by 240 is taken, starting 49.5 down.
        const double k = std::max(target.width() / img.width(), target.height() / img.height());
        const QSizeF part(target.width() / k, target.height() / k);
        const QRectF source((img.width() - part.width()) / 2, (img.height() - part.height()) / 2, part.width(), part.height());
        _shown = QImage(target, QImage::Format_RGB32);
        QPainter scaler(&_shown);
        scaler.setRenderHint(QPainter::SmoothPixmapTransform);
        scaler.drawImage(QRectF(QPointF(0, 0), QSizeF(target)), _picture, source);
        scaler.end();
        // Set only after the scaling, which works in device pixels; from here on the image
        // measures the same as the widget.
        _shown.setDevicePixelRatio(dpr);
    }
    p.drawImage(0, 0, _shown);
}

} // namespace zelvora
