/*
 * Shows a mind map node as a graphics item drawn through the shared card pictures, and swaps in a
 * live _MmNode widget while it is hovered. The hover events only tell the host; the swap itself
 * happens in setHovered(). Pointer presses go through the same MmNodePress logic as the widget's,
 * while the keyboard taps the node directly. Focus draws a ring and is announced to assistive
 * tools.
 */
#include "ui/research/mind_map/mm_node_item.h"

#include "ui/research/mind_map/mind_map_model.h"

#include <QAccessible>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QPainter>

namespace zelvora {

// `pictures` is held as a plain pointer and used at each paint, so it must outlive the item's
// painting. The two painters capture their own copies of the look, so they stay valid even if the
// card outlives this item.
MmNodeItem::MmNodeItem(std::shared_ptr<const MmNodeHost> host, RsCardPictures* pictures, QString key, MmNodeLook look)
    : _host(std::move(host)), _pictures(pictures), _key(std::move(key)), _look(std::move(look)) {
    setCursor(Qt::OpenHandCursor);
    setAcceptHoverEvents(_key != QLatin1String("y"));
    setAcceptedMouseButtons(Qt::LeftButton);
    setFlag(ItemIsFocusable);
    auto card = std::make_shared<RsCardPictures::Card>();
    card->key = _look.key();
    card->size = _look.size;
    card->paint = [look = _look](QPainter& p) { mmPaintNode(p, look, true); };
    card->ground = [look = _look](QPainter& p) { mmPaintNodeGround(p, look); };
    _card = std::move(card);
}

// The hub joins its two texts with a space, so "2024" and "12" read "2024 12"; a pill falls
// through to its label.
QString MmNodeItem::name() const {
    switch (_look.kind) {
    case MmNodeLook::Kind::Hub: return _look.big + QLatin1Char(' ') + _look.count;
    case MmNodeLook::Kind::Event: return _look.title;
    case MmNodeLook::Kind::Pill: break;
    }
    return _look.label;
}

void MmNodeItem::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) {
    // The node's widget draws it while the pointer is over it.
    if (_live) return;
    _pictures->draw(*p, _card);
    if (hasFocus() && _ring) {
        // Where the keyboard is; a press of the pointer shows none.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(QPen(kMindAccent, 2, Qt::DotLine));
        p->setBrush(Qt::NoBrush);
        // Inset by 1 because the pen is 2 wide and centred on its path, so the ring stays within
        // the bounding rectangle.
        p->drawRoundedRect(boundingRect().adjusted(1, 1, -1, -1), 10, 10);
        p->restore();
    }
}

void MmNodeItem::setHovered(bool on) {
    // Repeated calls with the same value do nothing, so there is never a second widget over the
    // node.
    if (on == bool(_live)) return;
    if (on) {
        auto* live = new _MmNode(_host, _key);
        // Hovered before it is placed: this may add the board card and change the widget's size,
        // and the position below depends on both.
        live->setHovered(true);
        auto* proxy = new QGraphicsProxyWidget(this);
        proxy->setWidget(live);
        // As the widget stood before it was painted: centred on the node, an event's board card
        // hanging from the node's top.
        const double dx = (_look.size.width() - live->width()) / 2.0;
        // With a board card, the top sits 38 above the node's middle, so a card of the least
        // height, 76, is centred and a taller one grows downward. For a node 40 high dy is -18,
        // and a 76 high card spans -18 to 58.
        const double dy = live->boardCard() ? _look.size.height() / 2.0 - 38 : (_look.size.height() - live->height()) / 2.0;
        proxy->setPos(dx, dy);
        proxy->setCacheMode(DeviceCoordinateCache);
        _live = live;
        _liveProxy = proxy;
    } else {
        // It may be handling the event that led here.
        if (_liveProxy) {
            // Hidden now because the deletion waits for the event loop; the pointers are cleared
            // below so that paint() draws the node again at once.
            _liveProxy->hide();
            _liveProxy->deleteLater();
        }
        _live = nullptr;
        _liveProxy = nullptr;
    }
    update();
}

// Uses the first view of the scene; without a scene or a view the rectangle is empty.
QRect MmNodeItem::onScreen() const {
    if (!scene()) return {};
    for (QGraphicsView* view : scene()->views()) {
        const QRect onView = view->mapFromScene(sceneBoundingRect()).boundingRect();
        return QRect(view->viewport()->mapToGlobal(onView.topLeft()), onView.size());
    }
    return {};
}

void MmNodeItem::hoverEnterEvent(QGraphicsSceneHoverEvent*) {
    if (_host->hover) _host->hover(_key, true);
}

void MmNodeItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
    if (_host->hover) _host->hover(_key, false);
}

void MmNodeItem::mousePressEvent(QGraphicsSceneMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    // Accepting makes the item the mouse grabber, so the moves and the release of this press come
    // here too.
    e->accept();
    setCursor(Qt::ClosedHandCursor);
    _press.begin(*_host, _key, e->screenPos());
}

void MmNodeItem::mouseMoveEvent(QGraphicsSceneMouseEvent* e) {
    if (_press.move(*_host, _key, e->screenPos())) e->accept();
}

void MmNodeItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !_press.active()) return;
    setCursor(Qt::OpenHandCursor);
    _press.end(*_host, _key);
    e->accept();
}

void MmNodeItem::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        e->accept();
        // No press or release goes with a key's tap, since no drag can start from it.
        if (_host->tap) _host->tap(_key);
        break;
    default: e->ignore();
    }
}

void MmNodeItem::focusInEvent(QFocusEvent* e) {
    QGraphicsObject::focusInEvent(e);
    // Set for every reason but the mouse, such as Tab. It is not reset on focus out, because
    // paint() also asks hasFocus().
    _ring = e->reason() != Qt::MouseFocusReason;
    update();
    // The interface is requested only while accessibility is active, and the host may answer null.
    if (!QAccessible::isActive() || !_host->accessible) return;
    if (QAccessibleInterface* a = _host->accessible(_key)) {
        QAccessibleEvent ev(a, QAccessible::Focus);
        QAccessible::updateAccessibility(&ev);
    }
}

void MmNodeItem::focusOutEvent(QFocusEvent* e) {
    QGraphicsObject::focusOutEvent(e);
    update();
}

} // namespace zelvora
