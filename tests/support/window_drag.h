#pragma once

#include <QPoint>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace zelvora::test {

// A left-button drag as the window system delivers it: pressed on `from` at `fromPos`, moved in
// `steps` even steps to `toPos` on `over` (the pressed widget keeps the mouse meanwhile) and
// released there. Both widgets lie in one shown window.
inline void windowDrag(QWidget* from, QPoint fromPos, QWidget* over, QPoint toPos, int steps = 4) {
    QWidget* top = from->window();
    QWindow* window = top->windowHandle();
    const QPoint a = from->mapTo(top, fromPos);
    const QPoint b = over->mapTo(top, toPos);
    QTest::mousePress(window, Qt::LeftButton, {}, a);
    for (int i = 1; i <= steps; ++i) QTest::mouseMove(window, a + (b - a) * i / steps);
    QTest::mouseRelease(window, Qt::LeftButton, {}, b);
}

} // namespace zelvora::test
