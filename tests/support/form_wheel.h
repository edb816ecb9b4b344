#pragma once

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

namespace zelvora::test {

// Turns a mouse wheel over the middle of `over`, as the window would deliver it there; a positive
// number of notches turns it towards the user (down the form).
inline void turnWheelOver(QWidget* over, int notches) {
    const QPointF local = QRectF(over->rect()).center();
    QWheelEvent wheel(local, over->mapToGlobal(local), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(over, &wheel);
    QApplication::processEvents();
}

// The scrolling area a form's control sits in.
inline QAbstractScrollArea* scrollingFormOf(QWidget* control) {
    for (QWidget* p = control->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(p)) return area;
    return nullptr;
}

} // namespace zelvora::test
