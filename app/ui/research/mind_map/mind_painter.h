#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <optional>

class QPainter;

namespace zelvora {

// One link of the orbit's mind-map mode, in canvas coordinates.
struct _MindCurve {
    QPointF from;
    QPointF to;
    QColor colour;
    double width = 1.4;
};

// The orbit mind map's links: each leaves its start horizontally and bends toward its end.
struct _MindPainter {
    QList<_MindCurve> curves;
    // The plain colour the curves lie on, when there is one: each is then drawn opaque in its
    // colour mixed with it, as its translucent stroke would show. Qt's raster engine hands
    // translucent strokes to its thread pool piece by piece, which costs a whole frame.
    std::optional<QColor> backdrop;

    // The quadratic curve from a to b with its control point at (mid x, a.y).
    static QPainterPath curve(QPointF a, QPointF b);
    // Every curve in list order, at 75 % opacity.
    void paint(QPainter& p, QSizeF size) const;
    // The list is made anew with the view.
    bool shouldRepaint(const _MindPainter&) const { return true; }
    // Equal for painters that draw the same.
    size_t key() const;
};

// One branch of the year mind map, between two box centres.
struct _RsMindBranch {
    QPointF from;
    QPointF to;
    // A dimmed branch comes with its alpha already at 0.12.
    QColor colour;
};

// The year mind map's branches: each bows to the same side of its direction.
struct _RsMindEdges {
    QList<_RsMindBranch> branches;

    // The quadratic curve from a to b whose control point is the midpoint moved sideways by 12 % of
    // the edge.
    static QPainterPath curve(QPointF a, QPointF b);
    // Every branch in list order, 2.2 wide, at alpha 0.55 or the colour's own when that is lower.
    void paint(QPainter& p, QSizeF size) const;
    bool shouldRepaint(const _RsMindEdges&) const { return true; }
    size_t key() const;
};

} // namespace zelvora
