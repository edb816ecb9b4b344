#pragma once

// The drawings behind IconPainter, one family per source file. Each draws on the 24-unit grid of
// the painter it gets and answers false when it has no drawing for the name.

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <initializer_list>

class QPainter;

namespace zelvora::icon_drawings {

bool line(QPainter& p, const QString& name);
bool lineKnows(const QString& name);
// The mail screen's line icons, asked by `line` for names it has no drawing of.
bool mailLine(QPainter& p, const QString& name);
bool mailLineKnows(const QString& name);
bool glyph(QPainter& p, const QString& name, const QColor& color);
// The book, folder or page a glyph name without a drawing belongs to, else a dot.
void glyphFamily(QPainter& p, const QString& name, const QColor& color);
bool compact(QPainter& p, const QString& name, const QColor& color);

// A folder with its tab on the left, rounded by 2 units; its body spans `left`..`right` and
// the tab's top (4.5) to `bottom`.
QPainterPath folderOutline(qreal left, qreal right, qreal bottom);
void fillRounded(QPainter& p, const QRectF& rect, qreal radius, const QColor& color);
// A page with its top right corner folded in by `fold`, drawn from its top left corner.
QPainterPath foldedPageOutline(const QRectF& page, qreal fold);
// The fold's edges and a line of text at each of `lineYs`, 3 units in from the sides.
void foldedPageMarks(QPainter& p, const QRectF& page, qreal fold, std::initializer_list<qreal> lineYs);

} // namespace zelvora::icon_drawings
