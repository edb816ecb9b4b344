#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

namespace zelvora::pdftest {

// Drags from the middle of `w` by `delta` with the left button held, in one move, as a pointer would.
inline void pdfDragBy(QWidget* w, QPoint delta) {
    const QPoint from = w->rect().center();
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    const QPoint to = from + delta;
    QMouseEvent move(QEvent::MouseMove, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(w, &move);
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
}

} // namespace zelvora::pdftest
