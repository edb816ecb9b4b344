#pragma once

#include "services/research/board/rs_card_link_store.h"

#include <QHash>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <memory>
#include <utility>

class QPainter;

namespace zelvora {

using RsLinkRects = QHash<QString, QRectF>;

// Draws each link whose two cards were measured as one curve between them with a dot at each end.
// It holds the very list and map it was given: a change always brings new objects.
class RsLinkPainter {
  public:
    RsLinkPainter(std::shared_ptr<const RsCardLinkList> links, std::shared_ptr<const RsLinkRects> rects);

    // Where a link from the card at `ra` to the card at `rb` starts and ends: facing side edges
    // when the cards are apart sideways, else the lower card's top and the upper card's bottom.
    static std::pair<QPointF, QPointF> ends(const QRectF& ra, const QRectF& rb);
    // The curve from `ra` to `rb`: an S lying sideways between side edges that are far enough
    // apart, otherwise standing upright.
    static QPainterPath curve(const QRectF& ra, const QRectF& rb);
    static bool sideways(const QRectF& ra, const QRectF& rb);

    void paint(QPainter& p) const;
    // Only new objects repaint: their contents are never compared.
    bool shouldRepaint(const RsLinkPainter& old) const { return old._links != _links || old._rects != _rects; }

    const std::shared_ptr<const RsCardLinkList>& links() const { return _links; }
    const std::shared_ptr<const RsLinkRects>& rects() const { return _rects; }

  private:
    void _paintCovered(QPainter& p, QSize size) const;

    std::shared_ptr<const RsCardLinkList> _links;
    std::shared_ptr<const RsLinkRects> _rects;
};

} // namespace zelvora
