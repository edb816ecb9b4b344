#include "ui/research/board/views/rs_zoom.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

namespace zelvora {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kCacheSide = 4096;
constexpr qint64 kCacheArea = 6'000'000;

double unitsOf(double pixels, double zoom) {
    if (!std::isfinite(pixels)) return kInf;
    return pixels / zoom;
}

// Qt keeps sizes in ints: an unbounded side is the largest widget size.
int widgetSide(double v) {
    if (!std::isfinite(v) || v >= QWIDGETSIZE_MAX) return QWIDGETSIZE_MAX;
    return std::max(0, int(std::ceil(v - 1e-9)));
}

} // namespace

RsZoom::RsZoom(double zoom, QWidget* child, QWidget* parent) : QGraphicsView(parent) {
    setObjectName(QStringLiteral("rsZoom"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    setRenderHint(QPainter::Antialiasing, true);
    setRenderHint(QPainter::TextAntialiasing, true);
    setRenderHint(QPainter::SmoothPixmapTransform, true);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QGraphicsView#rsZoom{background:transparent}"));
    _scene = new QGraphicsScene(this);
    setScene(_scene);
    _zoom = std::isfinite(zoom) && zoom > 0 ? zoom : 1;
    setTransform(_m());
    setChild(child);
}

RsZoom::~RsZoom() {
    // The proxy owns a scaled child and the viewport an unscaled one; the scene goes with the view.
    if (_scene) _scene->clear();
}

void RsZoom::setZoom(double zoom) {
    const bool nan = std::isnan(zoom);
    if (!nan && zoom == _zoom) return;
    _zoom = (!nan && zoom > 0 && std::isfinite(zoom)) ? zoom : 1;
    setTransform(_m());
    _placeChild();
    _layoutChild();
    updateGeometry();
    viewport()->update();
}

void RsZoom::setChild(QWidget* child) {
    _dropProxy();
    if (_child && _child->parentWidget() == viewport()) delete _child.data();
    _child = child;
    if (!child) {
        updateGeometry();
        return;
    }
    _placeChild();
    _layoutChild();
    updateGeometry();
}

QWidget* RsZoom::takeChild() {
    QWidget* child = _child;
    if (!child) return nullptr;
    // Hidden first: once out of the box it would otherwise stand as a window of its own.
    child->hide();
    if (_proxy) {
        _proxy->setWidget(nullptr);
        _dropProxy();
    }
    child->setParent(nullptr);
    _child = nullptr;
    updateGeometry();
    return child;
}

void RsZoom::setPlainAtOne(bool plain) {
    if (plain == _plainAtOne) return;
    _plainAtOne = plain;
    // A style sheet on the box would style every widget of a plain child, each paint through the
    // style sheet's rules; the viewport fills nothing without it.
    setStyleSheet(plain ? QString() : QStringLiteral("QGraphicsView#rsZoom{background:transparent}"));
    if (!_child) return;
    _placeChild();
    _layoutChild();
}

void RsZoom::_dropProxy() {
    if (!_proxy) return;
    _scene->removeItem(_proxy);
    delete _proxy;
    _proxy = nullptr;
}

void RsZoom::_placeChild() {
    if (!_child) return;
    // Unscaled, the child is a plain widget on the viewport: drawing it through a proxy would
    // render the whole child into the proxy's cache before the first frame reaches the screen.
    const bool direct = _plainAtOne && _zoom == 1;
    if (direct) {
        if (_child->parentWidget() == viewport()) return;
        const bool shown = !_child->isHidden();
        if (_proxy) {
            _child->hide();
            _proxy->setWidget(nullptr);
            _dropProxy();
        }
        _child->setParent(viewport());
        _child->move(0, 0);
        if (shown || !_child->testAttribute(Qt::WA_WState_ExplicitShowHide)) _child->show();
        return;
    }
    if (_proxy) return;
    // Unparented, the child is as a new one: the proxy shows it as it takes it.
    if (_child->parentWidget()) _child->setParent(nullptr);
    _proxy = _scene->addWidget(_child);
    _proxy->setPos(0, 0);
}

QSizeF RsZoom::childMax(const QSizeF& boxMax, double zoom) {
    return {unitsOf(boxMax.width(), zoom), unitsOf(boxMax.height(), zoom)};
}

QSizeF RsZoom::boxSize(const QSizeF& childSize, double zoom, const QSizeF& boxMin, const QSizeF& boxMax) {
    const double w = std::clamp(childSize.width() * zoom, boxMin.width(), std::max(boxMin.width(), boxMax.width()));
    const double h = std::clamp(childSize.height() * zoom, boxMin.height(), std::max(boxMin.height(), boxMax.height()));
    return {w, h};
}

QSize RsZoom::sizeHint() const {
    if (!_child) return {0, 0};
    const QSize c = _child->sizeHint().expandedTo(_child->minimumSizeHint()).expandedTo(_child->minimumSize());
    return {widgetSide(std::max(0, c.width()) * _zoom), widgetSide(std::max(0, c.height()) * _zoom)};
}

QSize RsZoom::minimumSizeHint() const {
    if (!_child) return {0, 0};
    const QSize c = _child->minimumSizeHint().expandedTo(_child->minimumSize());
    return {widgetSide(std::max(0, c.width()) * _zoom), widgetSide(std::max(0, c.height()) * _zoom)};
}

void RsZoom::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    _layoutChild();
}

void RsZoom::_layoutChild() {
    if (!_child) return;
    // The child fills the box in units, never beyond what it allows itself.
    const QSizeF room = childMax(QSizeF(size()), _zoom);
    const QSize limit = _child->maximumSize();
    const QSize min = _child->minimumSize();
    const QSizeF units(std::clamp(room.width(), double(min.width()), double(limit.width())),
                       std::clamp(room.height(), double(min.height()), double(limit.height())));
    _scene->setSceneRect(QRectF(QPointF(0, 0), units));
    if (!_proxy) {
        _child->setGeometry(QRect(QPoint(0, 0), units.toSize()));
        return;
    }
    _proxy->resize(units);
    // A box of about a screen keeps its drawing as pixels: zoomed far out, painting every child
    // again each frame costs far more than the cache. A larger box would need a cache as large.
    const bool cached = width() <= kCacheSide && qint64(width()) * height() <= kCacheArea;
    const auto mode = cached ? QGraphicsItem::DeviceCoordinateCache : QGraphicsItem::NoCache;
    if (_proxy->cacheMode() != mode) _proxy->setCacheMode(mode);
    resetCachedContent();
    // The view's own scroll bars stay at 0: the box shows the child from its top-left corner.
    horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
}

// ---------------------------------------------------------------------------------------------

namespace {

std::function<Qt::KeyboardModifiers()>& modifierSource() {
    static std::function<Qt::KeyboardModifiers()> source;
    return source;
}

bool holdsModKey(Qt::KeyboardModifiers m) {
    return (m & (Qt::MetaModifier | Qt::ControlModifier)) != 0;
}

// Swallows user wheels and drags on one scroll area while Meta or Control is held.
class RsModKeyFilter : public QObject {
  public:
    RsModKeyFilter(QAbstractScrollArea* area, std::shared_ptr<const RsModKeyPhysics> physics)
        : QObject(area), _area(area), _physics(std::move(physics)) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Wheel: {
            auto* wheel = static_cast<QWheelEvent*>(event);
            if (holdsModKey(wheel->modifiers()) || !_physics->shouldAcceptUserOffset(_position(wheel->angleDelta()))) {
                // Not ours to use: the event goes on to the parents (the board, the zoom).
                wheel->ignore();
                return _passUp(wheel);
            }
            return false;
        }
        case QEvent::MouseMove: {
            auto* move = static_cast<QMouseEvent*>(event);
            // Drag scrolling (a kinetic scroller or a list's own drag) stands still too.
            return (move->buttons() != Qt::NoButton) && holdsModKey(move->modifiers() | RsModKeyPhysics::heldModifiers());
        }
        default:
            return false;
        }
    }

  private:
    RsModKeyPhysics::Position _position(QPoint angle) const {
        const QScrollBar* bar = (angle.y() == 0 && angle.x() != 0) ? _area->horizontalScrollBar() : _area->verticalScrollBar();
        return {double(bar->value()), double(bar->minimum()), double(bar->maximum())};
    }
    // Handing the wheel to the area's parent keeps zoom and sideways scroll working over the list.
    bool _passUp(QWheelEvent* wheel) {
        QWidget* up = _area->parentWidget();
        if (!up) return true;
        const QPointF at = up->mapFromGlobal(wheel->globalPosition());
        QWheelEvent copy(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                         wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
        QCoreApplication::sendEvent(up, &copy);
        return true;
    }

    QAbstractScrollArea* _area;
    std::shared_ptr<const RsModKeyPhysics> _physics;
};

} // namespace

std::shared_ptr<const RsModKeyPhysics> RsModKeyPhysics::plain(Test test) {
    auto p = std::make_shared<RsModKeyPhysics>();
    p->_test = std::move(test);
    return p;
}

Qt::KeyboardModifiers RsModKeyPhysics::heldModifiers() {
    if (modifierSource()) return modifierSource()();
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return Qt::NoModifier;
    return QGuiApplication::queryKeyboardModifiers();
}

void RsModKeyPhysics::setModifierSource(std::function<Qt::KeyboardModifiers()> source) {
    modifierSource() = std::move(source);
}

bool RsModKeyPhysics::shouldAcceptUserOffset(const Position& position) const {
    if (_test) return _test(position);
    if (holdsModKey(heldModifiers())) return false;
    if (_parent) return _parent->shouldAcceptUserOffset(position);
    return !(position.pixels == 0 && position.minExtent == position.maxExtent);
}

std::shared_ptr<const RsModKeyPhysics> RsModKeyPhysics::applyTo(std::shared_ptr<const RsModKeyPhysics> ancestor) const {
    std::shared_ptr<const RsModKeyPhysics> built;
    if (!_parent) {
        built = std::move(ancestor);
    } else if (!ancestor) {
        built = _parent;
    } else {
        built = _parent->applyTo(std::move(ancestor));
    }
    if (_test) {
        // A plain behaviour combined keeps its own test on top of what it was combined with.
        auto p = std::make_shared<RsModKeyPhysics>(built);
        p->_test = _test;
        return p;
    }
    return std::make_shared<RsModKeyPhysics>(std::move(built));
}

void RsModKeyPhysics::install(QAbstractScrollArea* area, std::shared_ptr<const RsModKeyPhysics> physics) {
    if (!area) return;
    if (!physics) physics = std::make_shared<RsModKeyPhysics>();
    auto* filter = new RsModKeyFilter(area, std::move(physics));
    area->installEventFilter(filter);
    if (area->viewport()) area->viewport()->installEventFilter(filter);
}

} // namespace zelvora
