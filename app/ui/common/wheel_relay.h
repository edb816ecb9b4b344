#pragma once

#include <QPoint>
#include <QPointF>
#include <Qt>

class QWheelEvent;
class QWidget;

namespace zelvora {

// Sends a copy of the turn `src`, with these deltas and modifiers, to `from` and then to its
// parents in turn, as Qt does with a turn nobody took, until one accepts it or a window is
// reached. `pos` is in `from`'s coordinates.
void relayWheel(QWidget* from, QPointF pos, const QWheelEvent& src, QPoint pixelDelta, QPoint angleDelta,
                Qt::KeyboardModifiers modifiers);

} // namespace zelvora
