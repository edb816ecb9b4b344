#include "ui/research/orbit/orbit_painter3d.h"

namespace zelvora {

void _Orbit3DPainter::paint(QPainter& p, QSizeF size) const {
    (void)p;
    (void)size;
}

void _Orbit3DPainter::_text(QPainter& p, const QString& text, QPointF at, QRgb colour, double size, bool center,
                            double maxW, int weight) {
    (void)p, (void)text, (void)at, (void)colour, (void)size, (void)center, (void)maxW, (void)weight;
}

} // namespace zelvora
