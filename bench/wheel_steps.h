#pragma once

// A user's scroll, one step a frame: the wheel event goes where the window system's would (the
// widget under the pointer, then its parents until one handles and accepts it), the event loop turns (the
// layout, deletions and queued updates the step posted, until the paint it asked for), and a step
// after which the scrolled view did not paint is counted.

#include <QApplication>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

#include "paint_count.h"

namespace zelvora::bench {

class WheelSteps {
  public:
    // The pointer rests over the middle of `view`; a step ends with a paint of `painted` (the view
    // itself unless its content is a widget of its own that moves in it).
    explicit WheelSteps(QWidget& view, QWidget* painted = nullptr) : _view(&view), _painted(painted ? *painted : view) {}

    // A step down by a touchpad's `pixels` (a smooth scroll, which moves the view at once); with
    // `notches`, by so many notches of a mouse wheel instead.
    void pixelsDown(int pixels) { step(QPoint(0, -pixels), QPoint(0, -pixels)); }
    void notchesDown(int notches) { step(QPoint(), QPoint(0, -120 * notches)); }

    // Every step so far painted the view.
    bool everyStepPainted() const { return _painted.everyFramePainted(); }

  private:
    void step(QPoint pixelDelta, QPoint angleDelta) {
        _painted.frameBegins();
        if (_view) deliver(pixelDelta, angleDelta);
        _painted.turnUntilPainted();
        _painted.frameEnds();
    }
    void deliver(QPoint pixelDelta, QPoint angleDelta) {
        QWidget* window = _view->window();
        const QPoint at = _view->mapTo(window, _view->rect().center());
        QWidget* under = window->childAt(at);
        for (QWidget* w = under ? under : window; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
            const QPointF local = w->mapFrom(window, at);
            QWheelEvent e(local, w->mapToGlobal(local), pixelDelta, angleDelta, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
            // Taken only where a widget both handles it and accepts it, as the application's own
            // delivery reads it: a text cell's scroll area declines the wheel yet leaves it accepted.
            const bool handled = QApplication::sendEvent(w, &e);
            if (handled && e.isAccepted()) return;
        }
    }

    QPointer<QWidget> _view;
    PaintCount _painted;
};

} // namespace zelvora::bench
