#include "ui/research/board/cards/rs_link_painter.h"

#include <QPainter>
#include <cmath>

namespace zelvora {

namespace {

constexpr QRgb kLinkStroke = 0xCC6A1B9A;
constexpr QRgb kLinkDot = 0xFF6A1B9A;

bool apartSideways(const QRectF& ra, const QRectF& rb) {
    return rb.left() >= ra.right() || ra.left() >= rb.right();
}

} // namespace

RsLinkPainter::RsLinkPainter(std::shared_ptr<const RsCardLinkList> links, std::shared_ptr<const RsLinkRects> rects)
    : _links(links ? std::move(links) : std::make_shared<const RsCardLinkList>()),
      _rects(rects ? std::move(rects) : std::make_shared<const RsLinkRects>()) {}

std::pair<QPointF, QPointF> RsLinkPainter::ends(const QRectF& ra, const QRectF& rb) {
    const auto midY = [](const QRectF& r) { return r.top() + r.height() / 2; };
    const auto midX = [](const QRectF& r) { return r.left() + r.width() / 2; };
    if (rb.left() >= ra.right()) return {{ra.right(), midY(ra)}, {rb.left(), midY(rb)}};
    if (ra.left() >= rb.right()) return {{ra.left(), midY(ra)}, {rb.right(), midY(rb)}};
    if (midY(ra) > midY(rb)) return {{midX(ra), ra.top()}, {midX(rb), rb.bottom()}};
    return {{midX(ra), ra.bottom()}, {midX(rb), rb.top()}};
}

bool RsLinkPainter::sideways(const QRectF& ra, const QRectF& rb) {
    const auto [p, q] = ends(ra, rb);
    return apartSideways(ra, rb) && std::abs(q.x() - p.x()) >= 0.3 * std::abs(q.y() - p.y());
}

QPainterPath RsLinkPainter::curve(const QRectF& ra, const QRectF& rb) {
    const auto [p, q] = ends(ra, rb);
    QPainterPath path(p);
    if (sideways(ra, rb)) {
        const double mx = (p.x() + q.x()) / 2;
        path.cubicTo(QPointF(mx, p.y()), QPointF(mx, q.y()), q);
    } else {
        const double my = (p.y() + q.y()) / 2;
        path.cubicTo(QPointF(p.x(), my), QPointF(q.x(), my), q);
    }
    return path;
}

void RsLinkPainter::paint(QPainter& p) const {
    // One stroke and one fill for all links: the rasteriser's set-up is paid once, not per link.
    QPainterPath curves;
    QPainterPath dots;
    for (const RsCardLink& link : *_links) {
        const auto ra = _rects->constFind(link.a);
        if (ra == _rects->cend()) continue;
        const auto rb = _rects->constFind(link.b);
        if (rb == _rects->cend()) continue;
        const auto [from, to] = ends(*ra, *rb);
        curves.addPath(curve(*ra, *rb));
        dots.addEllipse(from, 3.5, 3.5);
        dots.addEllipse(to, 3.5, 3.5);
    }
    if (curves.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.strokePath(curves, QPen(QColor::fromRgba(kLinkStroke), 2));
    dots.setFillRule(Qt::WindingFill);
    p.fillPath(dots, QColor::fromRgba(kLinkDot));
    p.restore();
}

} // namespace zelvora
