#pragma once

#include "ui/research/mind_map/mm_node.h"
#include "ui/research/mind_map/mm_node_look.h"
#include "ui/research/mind_map/rs_card_pictures.h"

#include <QGraphicsObject>
#include <QPointer>
#include <memory>

class QGraphicsProxyWidget;

namespace zelvora {

// One node of the year mind map as a painted item: its picture comes from the map's card
// pictures, so that a pan or a zoom copies pictures instead of drawing widgets. The node under the
// pointer shows a widget of its own above it (its board card, the copy and send bar), and only
// that one. The item answers the pointer as the widget does; with the keyboard focus, Enter or
// Space taps it.
class MmNodeItem : public QGraphicsObject {
    Q_OBJECT
  public:
    MmNodeItem(std::shared_ptr<const MmNodeHost> host, RsCardPictures* pictures, QString key, MmNodeLook look);
    const QString& key() const { return _key; }
    const MmNodeLook& look() const { return _look; }
    const RsCardPictures::CardPtr& card() const { return _card; }
    // The text assistive tools read for the node.
    QString name() const;
    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), _look.size); }
    void paint(QPainter* p, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // The pointer is over the node: its widget stands above the item, in the item's place.
    void setHovered(bool on);
    _MmNode* widget() const { return _live; }
    QWidget* hoverBar() const { return _live ? _live->hoverBar() : nullptr; }
    QWidget* boardCard() const { return _live ? _live->boardCard() : nullptr; }
    // Where the node stands on screen.
    QRect onScreen() const;

  protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* e) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* e) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* e) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* e) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

  private:
    std::shared_ptr<const MmNodeHost> _host;
    RsCardPictures* _pictures;
    QString _key;
    MmNodeLook _look;
    RsCardPictures::CardPtr _card;
    QPointer<_MmNode> _live;
    QPointer<QGraphicsProxyWidget> _liveProxy;
    MmNodePress _press;
    bool _ring = false;
};

} // namespace zelvora
