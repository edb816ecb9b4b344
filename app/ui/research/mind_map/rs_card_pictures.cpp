#include "ui/research/mind_map/rs_card_pictures.h"

#include <QPaintDevice>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {
// Pictures made in one go on a worker: few enough that the frame's own come in soon.
constexpr int kPictureBatch = 8;
// Batches made at once: the pictures ahead of a pan are in before the pan reaches them.
constexpr int kPictureWorkers = 3;
// A card larger than this on the device is painted as it is.
constexpr double kLargestPicture = 4096;

bool samePictureScale(double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(a, b); }
} // namespace

RsCardPictures::RsCardPictures(QObject* parent) : QObject(parent) {}

// A worker still painting when the application's painting goes down with it crashes.
RsCardPictures::~RsCardPictures() {
    for (QFuture<void>& job : _jobs) job.waitForFinished();
}

QImage RsCardPictures::_render(const Card& card, double scale) {
    const QSize px(int(std::ceil(card.size.width() * scale)), int(std::ceil(card.size.height() * scale)));
    QImage image(px.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return image;
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.scale(scale, scale);
    if (card.paint) card.paint(p);
    p.end();
    return image;
}

const RsCardPictures::Picture* RsCardPictures::_exact(size_t key, double scale) const {
    const auto it = _entries.constFind(key);
    if (it == _entries.cend()) return nullptr;
    for (const Picture& pic : it->pictures)
        if (samePictureScale(pic.scale, scale)) return &pic;
    return nullptr;
}

const RsCardPictures::Picture* RsCardPictures::_nearest(size_t key, double scale) const {
    const auto it = _entries.constFind(key);
    if (it == _entries.cend()) return nullptr;
    const Picture* best = nullptr;
    for (const Picture& pic : it->pictures)
        if (!best || std::abs(std::log(pic.scale / scale)) < std::abs(std::log(best->scale / scale))) best = &pic;
    return best;
}

bool RsCardPictures::has(size_t key, double scale) const { return _exact(key, scale) != nullptr; }

bool RsCardPictures::pending() const { return _inFlight > 0 || !_urgent.isEmpty() || !_ahead.isEmpty(); }

void RsCardPictures::_keep(size_t key, double scale, QImage image) {
    if (image.isNull()) return;
    Entry& e = _entries[key];
    for (qsizetype i = e.pictures.size() - 1; i >= 0; --i)
        if (samePictureScale(e.pictures[i].scale, scale)) {
            _bytes -= e.pictures[i].image.sizeInBytes();
            e.pictures.removeAt(i);
        }
    _bytes += image.sizeInBytes();
    e.pictures.prepend({scale, std::move(image)});
    while (e.pictures.size() > kScalesKept) {
        _bytes -= e.pictures.last().image.sizeInBytes();
        e.pictures.removeLast();
    }
    e.used = ++_clock;
    _trim();
}

void RsCardPictures::_trim() {
    if (_bytes <= kBudget) return;
    // Down to three quarters at once, so that a full cache is not sorted at every picture.
    QList<std::pair<quint64, size_t>> byUse;
    byUse.reserve(_entries.size());
    for (auto it = _entries.cbegin(); it != _entries.cend(); ++it) byUse.append({it->used, it.key()});
    std::sort(byUse.begin(), byUse.end());
    for (const auto& [used, key] : std::as_const(byUse)) {
        if (_bytes <= kBudget / 4 * 3) break;
        const auto it = _entries.find(key);
        for (const Picture& pic : std::as_const(it->pictures)) _bytes -= pic.image.sizeInBytes();
        _entries.erase(it);
    }
}

void RsCardPictures::draw(QPainter& p, const CardPtr& card) {
    if (!card) return;
    const QTransform t = p.worldTransform();
    const double dpr = p.device() ? p.device()->devicePixelRatio() : 1.0;
    const double s = t.m11();
    const double scale = s * dpr;
    const QSizeF onDevice = card->size * scale;
    if (t.type() > QTransform::TxScale || !(s > 0) || !samePictureScale(s, t.m22()) || !std::isfinite(scale) ||
        onDevice.width() > kLargestPicture || onDevice.height() > kLargestPicture) {
        // Turned, mirrored or huge: no picture serves it.
        ++_paintedHere;
        if (card->paint) card->paint(p);
        return;
    }
    if (const auto it = _entries.find(card->key); it != _entries.end()) it->used = ++_clock;
    const Picture* pic = _exact(card->key, scale);
    if (!pic) {
        if (const Picture* near = _nearest(card->key, scale)) {
            // A stand-in until the worker's picture at this scale is in.
            p.save();
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(0, 0, near->image.width() / near->scale, near->image.height() / near->scale), near->image,
                        QRectF(near->image.rect()));
            p.restore();
            _waiting.insert(card->key);
            _wish(card, scale, true);
            return;
        }
        if (_gesture && card->ground) {
            card->ground(p);
            _waiting.insert(card->key);
            _wish(card, scale, true);
            return;
        }
        // The card's first frame: its picture is made here and serves the frames to come.
        ++_paintedHere;
        _keep(card->key, scale, _render(*card, scale));
        pic = _exact(card->key, scale);
        if (!pic) {
            if (card->paint) card->paint(p);
            return;
        }
    }
    // Pixel for pixel on whole device pixels.
    const QPointF at = t.map(QPointF(0, 0)) * dpr;
    p.save();
    p.setWorldTransform(QTransform());
    p.drawImage(QRectF(QPointF(std::round(at.x()), std::round(at.y())) / dpr, QSizeF(pic->image.size()) / dpr), pic->image,
                QRectF(pic->image.rect()));
    p.restore();
}

bool RsCardPictures::_wished(size_t key, double scale) const {
    if (samePictureScale(_queuedScale, scale) && _queued.contains(key)) return true;
    return std::any_of(_running.cbegin(), _running.cend(),
                       [&](const Wish& w) { return w.card->key == key && samePictureScale(w.scale, scale); });
}

void RsCardPictures::_queueAt(double scale) {
    // A frame at a new scale leaves the pictures of the ones before of no use.
    if (samePictureScale(_queuedScale, scale)) return;
    _urgent.clear();
    _ahead.clear();
    _queued.clear();
    _queuedScale = scale;
}

void RsCardPictures::_wish(const CardPtr& card, double scale, bool urgent) {
    _queueAt(scale);
    if (!_wished(card->key, scale)) {
        (urgent ? _urgent : _ahead).append({card, scale});
        _queued.insert(card->key);
    } else if (urgent) {
        // Asked for ahead of a pan, and now shown: it goes first.
        const auto it = std::find_if(_ahead.begin(), _ahead.end(), [&](const Wish& w) { return w.card->key == card->key; });
        if (it != _ahead.end()) {
            _urgent.append(*it);
            _ahead.erase(it);
        }
    }
    _start();
}

void RsCardPictures::prepare(const QList<CardPtr>& cards, double scale) {
    if (!(scale > 0) || !std::isfinite(scale)) return;
    _queueAt(scale);
    for (const CardPtr& card : cards)
        if (card && !_exact(card->key, scale) && !_wished(card->key, scale) &&
            card->size.width() * scale <= kLargestPicture && card->size.height() * scale <= kLargestPicture) {
            _ahead.append({card, scale});
            _queued.insert(card->key);
        }
    _start();
}

void RsCardPictures::_start() {
    while (_inFlight < kPictureWorkers && !(_urgent.isEmpty() && _ahead.isEmpty())) {
        QList<Wish> batch;
        while (batch.size() < kPictureBatch && !(_urgent.isEmpty() && _ahead.isEmpty())) {
            Wish w = !_urgent.isEmpty() ? _urgent.takeFirst() : _ahead.takeFirst();
            _queued.remove(w.card->key);
            if (!_exact(w.card->key, w.scale)) batch.append(std::move(w));
        }
        if (batch.isEmpty()) return;
        ++_inFlight;
        _running += batch;
        _jobs.removeIf([](const QFuture<void>& f) { return f.isFinished(); });
        // The answer comes as a queued call: the pictures outlive no worker (the destructor waits).
        _jobs.append(QtConcurrent::run([this, batch] {
            QList<Made> out;
            out.reserve(batch.size());
            for (const Wish& w : batch) out.append({w.card->key, w.scale, _render(*w.card, w.scale)});
            QMetaObject::invokeMethod(this, [this, out = std::move(out)]() mutable { _took(std::move(out)); }, Qt::QueuedConnection);
        }));
    }
}

void RsCardPictures::_took(QList<Made> made) {
    --_inFlight;
    QSet<size_t> shown;
    for (Made& m : made) {
        const size_t key = m.key;
        const double scale = m.scale;
        const auto running = std::find_if(_running.begin(), _running.end(), [&](const Wish& w) {
            return w.card->key == key && samePictureScale(w.scale, scale);
        });
        if (running != _running.end()) _running.erase(running);
        _keep(key, scale, std::move(m.image));
        if (_waiting.remove(key)) shown.insert(key);
    }
    _start();
    if (!shown.isEmpty()) emit ready(shown);
}

} // namespace zelvora
