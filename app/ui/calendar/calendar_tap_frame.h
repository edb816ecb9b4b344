#pragma once

#include <QFrame>
#include <QMouseEvent>
#include <functional>

namespace zelvora {

// A frame that runs its action on a left click inside it; without an action it ignores the mouse.
class CalendarTapFrame : public QFrame {
  public:
    explicit CalendarTapFrame(QWidget* parent, std::function<void()> onTap = {}) : QFrame(parent), _onTap(std::move(onTap)) {
        if (_onTap) setCursor(Qt::PointingHandCursor);
    }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            const auto tap = _onTap; // the action may rebuild the screen and delete this frame
            tap();
            return;
        }
        QFrame::mouseReleaseEvent(event);
    }

  private:
    std::function<void()> _onTap;
};

} // namespace zelvora
