#include "ui/research/mind_map/mind_plane.h"
#include "util/when_finished.h"

#include <QGraphicsItem>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QScrollBar>
#include <QtConcurrent/QtConcurrentRun>
#include <QStyleOptionGraphicsItem>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {
// The underlay as drawn under one device transform, over one rectangle of the device.
struct UnderlayPicture {
    size_t key = 0;
    QTransform transform;
    QRect device;
    QImage image;
};

UnderlayPicture renderUnderlay(const std::function<void(QPainter&)>& draw, size_t key, const QTransform& t, QRect device) {
    UnderlayPicture pic{key, t, device, QImage(device.size(), QImage::Format_ARGB32_Premultiplied)};
    pic.image.fill(Qt::transparent);
    QPainter p(&pic.image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    p.setClipRect(QRect(QPoint(0, 0), device.size()));
    p.setWorldTransform(t * QTransform::fromTranslate(-device.left(), -device.top()));
    if (draw) draw(p);
    return pic;
}

bool whole(double v) { return std::abs(v - std::round(v)) < 1e-6; }

// Where a picture lies under transform `t`, when its pixels fall on whole device pixels there.
std::optional<QRect> sharpAt(const UnderlayPicture& pic, const QTransform& t) {
    if (t.m11() != pic.transform.m11() || t.m22() != pic.transform.m22() || t.m12() != 0 || t.m21() != 0 ||
        pic.transform.m12() != 0 || pic.transform.m21() != 0 || t.type() > QTransform::TxScale)
        return std::nullopt;
    const double dx = t.dx() - pic.transform.dx(), dy = t.dy() - pic.transform.dy();
    if (!whole(dx) || !whole(dy)) return std::nullopt;
    return pic.device.translated(int(std::round(dx)), int(std::round(dy)));
}
} // namespace

// Translucent strokes cost Qt's raster engine a hand-off to its thread pool each, so drawing every
// link at every frame of a zoom costs several frames; pictures of them, made once per scale and
// drawn scaled while a worker makes the sharp one, cost a copy.
class RsMindPlane::Underlay : public QGraphicsItem {
  public:
    explicit Underlay(RsMindPlane* plane) : _plane(plane) {}
    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), size); }
    void paint(QPainter* p, const QStyleOptionGraphicsItem* option, QWidget* widget) override {
        if (!make) return;
        const RsUnderlay now = make();
        if (!now.draw) return;
        p->save();
        // Clipped to what the frame shows, so that the painting can leave the rest of the map out.
        p->setClipRect(option->exposedRect, Qt::IntersectClip);
        _paint(*p, now, widget);
        p->restore();
    }
    void resize(QSizeF s) {
        prepareGeometryChange();
        size = s;
    }
    QSizeF size{1, 1};
    std::function<RsUnderlay()> make;
    bool pending() const { return _busy || !_wishes.isEmpty(); }
    // A worker still painting when the application's painting goes down with it crashes.
    void finish() { _job.waitForFinished(); }

  private:
    static constexpr int kKept = 6;

    void _paint(QPainter& p, const RsUnderlay& now, QWidget* widget) {
        const QTransform t = p.worldTransform();
        const bool scaled = _lastScale && *_lastScale != t.m11();
        _lastScale = t.m11();
        _lastKey = now.key;
        _lastStill = now.split ? std::optional<size_t>(now.split->stillKey) : std::nullopt;
        _lastRigid = now.split && now.split->rigid ? std::optional<size_t>(now.split->rigidKey) : std::nullopt;
        if (!widget || p.device()->devicePixelRatio() != 1 || t.type() > QTransform::TxScale) {
            now.draw(p);
            return;
        }
        // Pictures of links that are gone are of no use; the one of the map before a drag stands
        // in until the picture of its still links is in.
        _pictures.removeIf([&](const UnderlayPicture& pic) {
            return pic.key != now.key && pic.key != _restKey && pic.key != _lastStill && pic.key != _lastRigid;
        });
        _wishes.removeIf([&](const Wish& w) { return w.paint.key != now.key && w.paint.key != _lastStill && w.paint.key != _lastRigid; });
        const QRect view = widget->rect();
        const QRect shown = p.clipBoundingRect().isNull() ? view : t.mapRect(p.clipBoundingRect()).toAlignedRect() & view;
        const int mx = view.width() / 4, my = view.height() / 4;
        const QRect near = view.adjusted(-mx, -my, mx, my);
        const QRect wide = view.adjusted(-view.width(), -view.height(), view.width(), view.height());
        QRect at;
        if (const UnderlayPicture* pic = _sharpest(now.key, t, shown, &at); pic && at.contains(shown)) {
            _restKey = now.key;
            _copy(p, *pic, at);
            // A press before a drag: workers make the pictures of its parts while the map stands.
            if (now.split && !now.split->settled) _ready(now, t, shown, near, wide);
            return;
        }
        if (now.split) {
            _dragged(p, now, t, shown, near, wide);
            return;
        }
        if (!_nearest(now.key, t)) {
            // The first frame of these links: a picture of the view, made here, serves the frames
            // to come (a zoom's first step scales it), and a worker makes a wider one.
            _restKey = now.key;
            _keep(renderUnderlay(now.draw, now.key, t, view));
            _copy(p, _pictures.first(), view);
            _askOnce(now, t, wide, false);
            return;
        }
        if (!scaled && _sharpest(now.key, t, view, &at)) {
            _restKey = now.key;
            _panned(p, now, t, shown, wide);
            return;
        }
        // A zoom step (or a frame at a scale whose picture is not in yet): the nearest scale ready
        // stands in, and a worker makes this one.
        _scaledCopy(p, *_nearest(now.key, t), t);
        _askOnce(now, t, near, true);
    }

    // A picture moved by whole pixels is exact. A pan copies the kept picture that covers most of
    // the frame and asks a worker for one reaching a view beyond each edge; the edge the pan has
    // run past stays bare until that one is in, as a zoom shows its stand-in: stroking any part of
    // the frame costs about as much as stroking all of it.
    void _panned(QPainter& p, const RsUnderlay& now, const QTransform& t, QRect shown, QRect wide) {
        QRect at;
        const UnderlayPicture* best = _sharpest(now.key, t, shown, &at);
        if (best) _copy(p, *best, at);
        // A frame again at a place a pan showed bare waits for the same picture.
        _askOnce(now, t, wide, true);
    }

    // A drag: the still links and the ones that move whole from their pictures, or from the
    // picture of the map before the drag until theirs are in, and the bending ones stroked over them.
    void _dragged(QPainter& p, const RsUnderlay& now, const QTransform& t, QRect shown, QRect near, QRect wide) {
        const RsUnderlay::Split& split = *now.split;
        const RsUnderlay rigid{split.rigid, split.rigidKey, {}};
        const QTransform rt = QTransform::fromTranslate(split.rigidAt.x(), split.rigidAt.y()) * t;
        QRect at, rigidAt;
        const UnderlayPicture* still = _sharpest(split.stillKey, t, shown, &at);
        const UnderlayPicture* moved = split.rigid ? _sharpest(split.rigidKey, rt, shown, &rigidAt) : nullptr;
        const QRect reach = rt.mapRect(split.rigidBounds).toAlignedRect() & shown;
        const bool rigidCovered = !split.rigid || reach.isEmpty() || (moved && rigidAt.contains(reach));
        // The links that move whole are pictured as far as a view beyond each edge; one being made
        // at this scale serves wherever the drag has taken them since.
        if (!rigidCovered && !_making(rigid.key, t.m11())) _ask(rigid, rt, rt.mapRect(split.rigidBounds).toAlignedRect() & wide, true);
        if (!still || !at.contains(shown)) _askOnce(_stillOf(now), t, near, true);
        if (still && at.intersects(shown)) {
            _copy(p, *still, at);
        } else if (const UnderlayPicture* rest = _sharpest(_restKey, t, shown, &at); rest && at.intersects(shown)) {
            _copy(p, *rest, at);
        } else if (const UnderlayPicture* other = _nearest(split.stillKey, t) ? _nearest(split.stillKey, t) : _nearest(_restKey, t)) {
            _scaledCopy(p, *other, t);
        }
        if (moved) {
            _copy(p, *moved, rigidAt);
        } else if (const UnderlayPicture* other = split.rigid ? _nearest(split.rigidKey, rt) : nullptr) {
            _scaledCopy(p, *other, rt);
        }
        p.save();
        if (split.bending) split.bending(p);
        p.restore();
        // The drag is over: a worker makes the whole picture, which ends the split.
        if (split.settled) _askOnce(now, t, wide, true);
    }

    void _ready(const RsUnderlay& now, const QTransform& t, QRect shown, QRect near, QRect wide) {
        const RsUnderlay::Split& split = *now.split;
        const QTransform rt = QTransform::fromTranslate(split.rigidAt.x(), split.rigidAt.y()) * t;
        QRect at;
        if (split.rigid && !_sharpest(split.rigidKey, rt, shown, &at))
            _askOnce(RsUnderlay{split.rigid, split.rigidKey, {}}, rt, rt.mapRect(split.rigidBounds).toAlignedRect() & wide, false);
        if (!_sharpest(split.stillKey, t, shown, &at)) _askOnce(_stillOf(now), t, near, false);
    }

    static RsUnderlay _stillOf(const RsUnderlay& now) { return RsUnderlay{now.split->still, now.split->stillKey, {}}; }

    // The picture of `key` at this scale, on whole pixels, that covers most of `shown`, and where it lies.
    const UnderlayPicture* _sharpest(size_t key, const QTransform& t, QRect shown, QRect* where) const {
        const UnderlayPicture* best = nullptr;
        qint64 bestArea = -1;
        for (const UnderlayPicture& pic : std::as_const(_pictures))
            if (pic.key != key) {
                continue;
            } else if (const std::optional<QRect> at = sharpAt(pic, t)) {
                const QRect common = *at & shown;
                const qint64 area = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
                if (area > bestArea) best = &pic, *where = *at, bestArea = area;
            }
        return best;
    }

    // The picture of `key` at the scale nearest this one.
    const UnderlayPicture* _nearest(size_t key, const QTransform& t) const {
        const UnderlayPicture* best = nullptr;
        for (const UnderlayPicture& pic : std::as_const(_pictures))
            if (pic.key == key &&
                (!best || std::abs(std::log(pic.transform.m11() / t.m11())) < std::abs(std::log(best->transform.m11() / t.m11()))))
                best = &pic;
        return best;
    }

    static void _copy(QPainter& p, const UnderlayPicture& pic, QRect at) {
        p.save();
        p.setWorldTransform(QTransform());
        p.drawImage(at.topLeft(), pic.image);
        p.restore();
    }

    static void _scaledCopy(QPainter& p, const UnderlayPicture& pic, const QTransform& t) {
        p.save();
        p.setWorldTransform(QTransform::fromTranslate(pic.device.left(), pic.device.top()) * pic.transform.inverted() * t);
        p.drawImage(QPointF(0, 0), pic.image);
        p.restore();
    }

    // Whether the picture a worker is making, or is to make next, is this one (and one that
    // repaints the frame when it is in).
    bool _asked(size_t key, const QTransform& t, QRect device, bool standIn = false) const {
        const auto same = [&](const Wish& w) {
            return w.paint.key == key && w.transform == t && w.device == device && (w.standIn || !standIn);
        };
        return std::any_of(_wishes.cbegin(), _wishes.cend(), same) || (_busy && same(_running));
    }

    bool _making(size_t key, double scale) const {
        const auto same = [&](const Wish& w) { return w.paint.key == key && w.transform.m11() == scale; };
        return std::any_of(_wishes.cbegin(), _wishes.cend(), same) || (_busy && same(_running));
    }

    void _askOnce(const RsUnderlay& now, const QTransform& t, QRect device, bool standIn) {
        if (!_asked(now.key, t, device, standIn)) _ask(now, t, device, standIn);
    }

    void _keep(UnderlayPicture pic) {
        // One picture a scale: a newer one of the same links at a scale kept replaces the older.
        _pictures.removeIf([&](const UnderlayPicture& old) { return old.key == pic.key && old.transform.m11() == pic.transform.m11(); });
        _pictures.prepend(std::move(pic));
        while (_pictures.size() > kKept) _pictures.removeLast();
    }

    // Wishes wait while a worker runs, the latest of each painting only, and are made in turn.
    // A frame that shows a stand-in is drawn again when its picture is in; one drawn exact is not.
    void _ask(const RsUnderlay& now, const QTransform& t, QRect device, bool standIn) {
        if (device.isEmpty()) return;
        Wish wish{RsUnderlay{now.draw, now.key, {}}, t, device, standIn};
        const auto same = std::find_if(_wishes.begin(), _wishes.end(), [&](const Wish& w) { return w.paint.key == now.key; });
        if (same != _wishes.end()) *same = std::move(wish);
        else _wishes.append(std::move(wish));
        if (_busy) return;
        _busy = true;
        const Wish w = _wishes.takeFirst();
        _running = w;
        QPointer<RsMindPlane> plane(_plane);
        _job = QtConcurrent::run([w] { return renderUnderlay(w.paint.draw, w.paint.key, w.transform, w.device); });
        whenFinished(_job, _plane, [this, plane, standIn = w.standIn](UnderlayPicture pic) {
                if (!plane) return;
                _busy = false;
                // A picture of links that have changed since is of no use.
                const size_t key = pic.key;
                const bool fresh = !_lastKey || *_lastKey == key || _lastStill == key || _lastRigid == key;
                if (fresh) _keep(std::move(pic));
                if (!_wishes.isEmpty()) {
                    const Wish next = _wishes.takeFirst();
                    _ask(next.paint, next.transform, next.device, next.standIn);
                }
                if (!fresh) return;
                // The parts of a drag are shown by stand-ins until theirs are in.
                if (standIn || _lastStill == key || _lastRigid == key) update();
                emit _plane->underlayPictureReady();
            });
    }

    struct Wish {
        RsUnderlay paint;
        QTransform transform;
        QRect device;
        bool standIn = false;
    };
    RsMindPlane* _plane;
    QList<UnderlayPicture> _pictures;
    std::optional<double> _lastScale;
    std::optional<size_t> _lastKey;
    std::optional<size_t> _lastStill;
    std::optional<size_t> _lastRigid;
    // The links of the last frame drawn whole from a picture.
    size_t _restKey = 0;
    QList<Wish> _wishes;
    Wish _running;
    QFuture<UnderlayPicture> _job;
    bool _busy = false;
};

RsMindPlane::RsMindPlane(QWidget* parent) : QGraphicsView(parent) {
    setObjectName(QStringLiteral("rsMindPlane"));
    setScene(new QGraphicsScene(this));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setDragMode(QGraphicsView::ScrollHandDrag);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    // Items come and go with every rebuild; an index would be remade each time.
    scene()->setItemIndexMethod(QGraphicsScene::NoIndex);
    _under = new Underlay(this);
    _under->setZValue(-1e6);
    _under->setAcceptedMouseButtons(Qt::NoButton);
    _under->setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
    scene()->addItem(_under);
    setCanvas(QSizeF(1, 1), 0);
}

RsMindPlane::~RsMindPlane() { _under->finish(); }

void RsMindPlane::setCanvas(QSizeF size, double margin) {
    const double w = std::isfinite(size.width()) ? std::max(1.0, size.width()) : 1.0;
    const double h = std::isfinite(size.height()) ? std::max(1.0, size.height()) : 1.0;
    const double m = std::isfinite(margin) ? std::max(0.0, margin) : 0.0;
    if (QSizeF(w, h) == _canvas && m == _margin) return;
    _canvas = QSizeF(w, h);
    _margin = m;
    _under->resize(_canvas);
    scene()->setSceneRect(-m, -m, w + 2 * m, h + 2 * m);
    setSceneRect(scene()->sceneRect());
}

void RsMindPlane::setScaleBounds(double lo, double hi) {
    if (!(lo > 0) || !(hi >= lo) || !std::isfinite(hi)) return;
    _lo = lo;
    _hi = hi;
    setScale(scale());
}

double RsMindPlane::scale() const { return transform().m11(); }

void RsMindPlane::zoomAt(QPointF at, double factor) {
    if (!(factor > 0) || !std::isfinite(factor) || !std::isfinite(at.x()) || !std::isfinite(at.y())) return;
    const double now = scale();
    const double next = std::clamp(now * factor, _lo, _hi);
    if (std::abs(next - now) < 1e-12) return;
    const QPointF mapAt = mapToScene(at.toPoint());
    const QPointF mid = QPointF(viewport()->width(), viewport()->height()) / 2.0;
    glide();
    setTransform(QTransform::fromScale(next, next));
    centerOn(mapAt + (mid - at) / next);
}

void RsMindPlane::glide() {
    // While a zoom glides, every frame is a scale not drawn before, and a card drawn anew for each
    // costs the frame: the cards show pictures made at a little over the scale the zoom starts
    // from (up to twice their size), scaled, until the zoom rests, and are drawn sharp then. A
    // larger picture costs the first step more: every card in sight is drawn into it.
    if (!_settle) {
        _settle = new QTimer(this);
        _settle->setSingleShot(true);
        _settle->setInterval(kGlideRestMs);
        connect(_settle, &QTimer::timeout, this, [this] {
            qint64 bytes = 0;
            const double s = scale();
            for (QGraphicsItem* item : scene()->items())
                if (item->cacheMode() == QGraphicsItem::ItemCoordinateCache && item->data(kGlideKey).toBool()) {
                    item->setData(kGlideKey, QVariant());
                    item->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
                    const QSizeF shown = item->boundingRect().size() * s;
                    bytes += qint64(std::ceil(shown.width()) * std::ceil(shown.height()) * 4);
                }
            _fitPixmapCache(bytes);
            emit rested();
        });
    }
    if (!_settle->isActive()) {
        qint64 bytes = 0;
        const double k = std::clamp(scale() * 1.2, 0.25, 2.0);
        for (QGraphicsItem* item : scene()->items())
            if (item->cacheMode() == QGraphicsItem::DeviceCoordinateCache) {
                item->setData(kGlideKey, true);
                const QSize picture = (item->boundingRect().size() * k).toSize().expandedTo(QSize(1, 1));
                item->setCacheMode(QGraphicsItem::ItemCoordinateCache, picture);
                bytes += qint64(picture.width()) * picture.height() * 4;
            }
        _fitPixmapCache(bytes);
    }
    _settle->start();
}

void RsMindPlane::_fitPixmapCache(qint64 bytes) {
    // Item pictures live in the application's pixmap cache: when a map's cards need more than it
    // holds, they push one another out and every card is drawn anew at every frame.
    static const int base = QPixmapCache::cacheLimit();
    const qint64 need = base + bytes / 1024 + 1;
    if (need > QPixmapCache::cacheLimit()) QPixmapCache::setCacheLimit(int(std::min<qint64>(need, 1 << 20)));
}

bool RsMindPlane::gliding() const { return _settle && _settle->isActive(); }

void RsMindPlane::setScale(double s) {
    if (!std::isfinite(s)) return;
    const double next = std::clamp(s, _lo, _hi);
    if (next == scale()) return;
    const QPointF c = centre();
    setTransform(QTransform::fromScale(next, next));
    centerOn(c);
}

QPointF RsMindPlane::centre() const { return mapToScene(viewport()->rect().center()); }

void RsMindPlane::centreOn(QPointF p) {
    if (std::isfinite(p.x()) && std::isfinite(p.y())) centerOn(p);
}

double RsMindPlane::wheelFactor(double dy) {
    if (!std::isfinite(dy)) return 1.0;
    return std::exp(-std::clamp(dy, -600.0, 600.0) / 200.0);
}

void RsMindPlane::wheelEvent(QWheelEvent* e) {
    e->accept();
    if (_wheel) {
        _wheel(e);
        return;
    }
    const double dy = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->pixelDelta().y();
    if (dy == 0) return;
    zoomAt(e->position(), wheelFactor(dy));
}

void RsMindPlane::setUnderlay(std::function<RsUnderlay()> make) {
    _under->make = std::move(make);
    _under->update();
}

void RsMindPlane::updateUnderlay() { _under->update(); }

bool RsMindPlane::underlayPicturePending() const { return _under->pending(); }

QGraphicsProxyWidget* RsMindPlane::addCard(QWidget* card, QPointF topLeft, double z) {
    auto* proxy = scene()->addWidget(card);
    addCardItem(proxy, topLeft, z);
    return proxy;
}

void RsMindPlane::addCardItem(QGraphicsItem* card, QPointF topLeft, double z) {
    if (!card->scene()) scene()->addItem(card);
    // A card is drawn once per scale: pans and drags move its picture (drawn live, the cards
    // cost a whole frame at every step).
    card->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    card->setPos(topLeft);
    card->setZValue(z);
}

void RsMindPlane::addMapItem(QGraphicsItem* item) { scene()->addItem(item); }

void RsMindPlane::clearItems() {
    const QList<QGraphicsItem*> all = scene()->items();
    for (QGraphicsItem* item : all) {
        if (item == _under || item->parentItem()) continue;
        scene()->removeItem(item);
        if (auto* object = dynamic_cast<QGraphicsObject*>(item)) {
            object->hide();
            object->deleteLater();
        } else {
            delete item;
        }
    }
}

RsPaintedAccessible::RsPaintedAccessible(QWidget* host, QString key, Look look, Press press)
    : _host(host), _key(std::move(key)), _look(std::move(look)), _press(std::move(press)) {}

std::optional<RsPaintedItem> RsPaintedAccessible::_item() const {
    if (!_host || !_look) return std::nullopt;
    return _look(_key);
}

bool RsPaintedAccessible::isValid() const { return _item().has_value(); }

QWindow* RsPaintedAccessible::window() const { return _host ? _host->window()->windowHandle() : nullptr; }

QAccessibleInterface* RsPaintedAccessible::parent() const {
    return _host ? QAccessible::queryAccessibleInterface(_host.data()) : nullptr;
}

QString RsPaintedAccessible::text(QAccessible::Text t) const {
    const auto item = _item();
    if (!item) return {};
    if (t == QAccessible::Name) return item->name;
    if (t == QAccessible::Description) return item->description;
    return {};
}

QRect RsPaintedAccessible::rect() const {
    const auto item = _item();
    return item ? item->rect : QRect();
}

QAccessible::Role RsPaintedAccessible::role() const {
    const auto item = _item();
    return item ? item->role : QAccessible::NoRole;
}

QAccessible::State RsPaintedAccessible::state() const {
    if (const auto item = _item()) return item->state;
    QAccessible::State st;
    st.invalid = true;
    return st;
}

void* RsPaintedAccessible::interface_cast(QAccessible::InterfaceType t) {
    return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

QStringList RsPaintedAccessible::actionNames() const {
    const auto item = _item();
    return item && item->pressable ? QStringList{pressAction()} : QStringList{};
}

void RsPaintedAccessible::doAction(const QString& name) {
    const auto item = _item();
    if (item && item->pressable && name == pressAction() && _press) _press(_key);
}

RsPaintedAccessCache::~RsPaintedAccessCache() {
    for (const QAccessible::Id id : std::as_const(_ids)) QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface* RsPaintedAccessCache::get(const QString& key, const std::function<QAccessibleInterface*()>& make) {
    if (const auto it = _ids.constFind(key); it != _ids.cend())
        if (QAccessibleInterface* known = QAccessible::accessibleInterface(*it)) return known;
    QAccessibleInterface* made = make();
    _ids.insert(key, QAccessible::registerAccessibleInterface(made));
    return made;
}

} // namespace zelvora
