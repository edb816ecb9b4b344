#include "ui/research/mind_map/mind_painter.h"

#include <QHashFunctions>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {
bool mindCurveFinite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

void strokeMindPath(QPainter& p, const QPainterPath& path, QColor c, double width) {
    QPen pen(c, width);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// The part of the map the painter can still reach; null when it is not clipped. The stroker
// builds every path it is given, whether or not a pixel of it shows.
QRectF mindReach(const QPainter& p) { return p.hasClipping() ? p.clipBoundingRect() : QRectF(); }

// Whether a quadratic curve stroked `width` wide can touch `reach`: the curve lies within the
// triangle of its three points.
bool mindCurveMeets(QPointF a, QPointF ctrl, QPointF b, double width, const QRectF& reach) {
    if (reach.isNull()) return true;
    const double pad = width / 2 + 1;
    const QRectF hull = QRectF(QPointF(std::min({a.x(), ctrl.x(), b.x()}), std::min({a.y(), ctrl.y(), b.y()})),
                               QPointF(std::max({a.x(), ctrl.x(), b.x()}), std::max({a.y(), ctrl.y(), b.y()})))
                            .adjusted(-pad, -pad, pad, pad);
    return hull.intersects(reach);
}

// A colour to its full precision, alpha included.
quint64 c64(const QColor& c) { return quint64(c.rgba64()); }

QPointF mindCtrl(QPointF a, QPointF b) { return QPointF((a.x() + b.x()) / 2, a.y()); }

QPointF branchCtrl(QPointF a, QPointF b) {
    return QPointF((a.x() + b.x()) / 2 - (b.y() - a.y()) * 0.12, (a.y() + b.y()) / 2 + (b.x() - a.x()) * 0.12);
}
} // namespace

QPainterPath _MindPainter::curve(QPointF a, QPointF b) {
    QPainterPath path(a);
    path.quadTo(mindCtrl(a, b), b);
    return path;
}

void _MindPainter::paint(QPainter& p, QSizeF) const {
    if (curves.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF reach = mindReach(p);
    for (const _MindCurve& c : curves) {
        // A point that is not a number would leave the stroker nothing sound to draw.
        if (!mindCurveFinite(c.from) || !mindCurveFinite(c.to) || !(c.width > 0)) continue;
        if (!mindCurveMeets(c.from, mindCtrl(c.from, c.to), c.to, c.width, reach)) continue;
        QColor colour = c.colour;
        if (backdrop) {
            const QColor& b = *backdrop;
            colour = QColor::fromRgbF(c.colour.redF() * 0.75f + b.redF() * 0.25f,
                                      c.colour.greenF() * 0.75f + b.greenF() * 0.25f,
                                      c.colour.blueF() * 0.75f + b.blueF() * 0.25f);
        } else {
            colour.setAlphaF(0.75f);
        }
        strokeMindPath(p, curve(c.from, c.to), colour, c.width);
    }
    p.restore();
}

size_t _MindPainter::key() const {
    size_t h = qHashMulti(0, backdrop.has_value(), backdrop ? backdrop->rgba() : 0u);
    for (const _MindCurve& c : curves)
        h = qHashMulti(h, c.from.x(), c.from.y(), c.to.x(), c.to.y(), c64(c.colour), c.width);
    return h;
}

size_t _RsMindEdges::key() const {
    size_t h = 0;
    for (const _RsMindBranch& b : branches)
        h = qHashMulti(h, b.from.x(), b.from.y(), b.to.x(), b.to.y(), c64(b.colour));
    return h;
}

QPainterPath _RsMindEdges::curve(QPointF a, QPointF b) {
    QPainterPath path(a);
    path.quadTo(branchCtrl(a, b), b);
    return path;
}

void _RsMindEdges::paint(QPainter& p, QSizeF) const {
    if (branches.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF reach = mindReach(p);
    for (const _RsMindBranch& b : branches) {
        if (!mindCurveFinite(b.from) || !mindCurveFinite(b.to)) continue;
        if (!mindCurveMeets(b.from, branchCtrl(b.from, b.to), b.to, 2.2, reach)) continue;
        QColor colour = b.colour;
        // A dimmed branch keeps its lower alpha.
        colour.setAlphaF(std::min(colour.alphaF(), 0.55f));
        strokeMindPath(p, curve(b.from, b.to), colour, 2.2);
    }
    p.restore();
}

} // namespace zelvora
