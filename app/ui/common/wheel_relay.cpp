/*
 * Walks up the parent chain, sending each widget a fresh copy of the wheel turn with the position
 * mapped to its coordinates.
 */
#include "ui/common/wheel_relay.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

namespace zelvora {

void relayWheel(QWidget* from, QPointF pos, const QWheelEvent& src, QPoint pixelDelta, QPoint angleDelta,
                Qt::KeyboardModifiers modifiers) {
    // Guarded, because a handler may delete the widget during the send.
    for (QPointer<QWidget> w = from; w;) {
        QWheelEvent copy(pos, src.globalPosition(), pixelDelta, angleDelta, src.buttons(), modifiers, src.phase(),
                         src.inverted(), src.source(), src.pointingDevice());
        copy.setTimestamp(src.timestamp());
        // A new event starts out accepted, which would read as already taken.
        copy.setAccepted(false);
        QCoreApplication::sendEvent(w, &copy);
        if (copy.isAccepted() || !w || w->isWindow()) return;
        pos = w->mapToParent(pos);
        w = w->parentWidget();
    }
}

} // namespace zelvora
