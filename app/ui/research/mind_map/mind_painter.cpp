#include "ui/research/mind_map/mind_painter.h"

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
} // namespace

QPainterPath _MindPainter::curve(QPointF a, QPointF b) {
    QPainterPath path(a);
    path.quadTo(QPointF((a.x() + b.x()) / 2, a.y()), b);
    return path;
}

void _MindPainter::paint(QPainter& p, QSizeF) const {
    if (curves.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (const _MindCurve& c : curves) {
        // A point that is not a number would leave the stroker nothing sound to draw.
        if (!mindCurveFinite(c.from) || !mindCurveFinite(c.to) || !(c.width > 0)) continue;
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

QPainterPath _RsMindEdges::curve(QPointF a, QPointF b) {
    const QPointF ctrl((a.x() + b.x()) / 2 - (b.y() - a.y()) * 0.12, (a.y() + b.y()) / 2 + (b.x() - a.x()) * 0.12);
    QPainterPath path(a);
    path.quadTo(ctrl, b);
    return path;
}

void _RsMindEdges::paint(QPainter& p, QSizeF) const {
    if (branches.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (const _RsMindBranch& b : branches) {
        if (!mindCurveFinite(b.from) || !mindCurveFinite(b.to)) continue;
        QColor colour = b.colour;
        // A dimmed branch keeps its lower alpha.
        colour.setAlphaF(std::min(colour.alphaF(), 0.55f));
        strokeMindPath(p, curve(b.from, b.to), colour, 2.2);
    }
    p.restore();
}

} // namespace zelvora
