#pragma once

#include <QColor>
#include <QRect>
#include <QRectF>

class QPainter;

namespace zelvora {

// A rounded box in the painter's solid pen and brush over a ground of one opaque colour, drawn
// from pieces of the same box painted once by the painter itself: its two ends and a stretch of
// its straight middle, repeated. Along its straight middle every row of a box is the
// same, so the pixels are those of the box painted whole, where painting it rasterised the whole
// outline again for every band of a tall card. `box` lies in `bounds`, which it must not leave;
// `exposed` (when valid) limits the rows or columns drawn. False, having drawn nothing, where the
// pieces do not apply: a scale or a fraction of a pixel in the painter's place, a ground that is
// not opaque, a gradient, a box too short to have a middle; the caller then paints the box.
bool rsDrawBoxPieces(QPainter& p, const QRectF& box, qreal radius, const QRect& bounds, const QColor& behind,
                     const QRect& exposed = {});
// Off, rsDrawBoxPieces declines every box, so callers paint each one whole (a check of the pieces
// against that painting).
void rsSetBoxPieces(bool on);

} // namespace zelvora
