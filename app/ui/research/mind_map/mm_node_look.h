#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace zelvora {

class _RsMindMapState;

// What one node of the year mind map shows, as a value: the hub, an event card or a pill
// (category, person, place). A worker can paint it, since it holds no widget and no font.
struct MmNodeLook {
    enum class Kind { Hub, Event, Pill };
    Kind kind = Kind::Pill;
    QSizeF size;
    // The hub: its year or era, the count line and, with a focus, the hint to show all.
    QString big;
    bool era = false;
    QString count;
    QString hint;
    // An event: its date, title and grade (0 for none), framed in its colour on the theme's ground.
    QColor colour;
    QColor base;
    QColor text;
    // An event node whose event is gone draws nothing.
    bool blank = false;
    QString date;
    QString title;
    int grade = 0;
    QRectF badge;
    QString gradeText;
    QColor gradeFill;
    // A pill: its fill, its text (with the icon) and whether it is outlined heavily.
    QColor fill;
    QString label;
    bool high = false;

    // Equal for looks that draw the same.
    size_t key() const;
};

// The map's font at a point size and weight; a fresh one, so that a worker may paint with it.
QFont mmUiFont(double pt, int weight);

// The look of node `key` as the map state has it now, on the theme of `palette`.
MmNodeLook mmNodeLook(const _RsMindMapState& s, const QString& key, const QPalette& palette);

// Paints a node with its top-left corner at the painter's origin. The grade badge is a widget of
// its own on a node shown as a widget, and is left out then.
void mmPaintNode(QPainter& p, const MmNodeLook& look, bool withBadge);
// The node's shape and colours without its texts.
void mmPaintNodeGround(QPainter& p, const MmNodeLook& look);

} // namespace zelvora
