#pragma once

#include <QFrame>
#include <QMouseEvent>
#include <functional>

namespace zelvora {

// A frame of the journal's screens that answers a tap released inside it; content that should not
// take taps of its own is made transparent for the mouse by its maker.
class PilTapFrame : public QFrame {
  public:
    std::function<void()> onTap;
    using QFrame::QFrame;

  protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) {
            e->accept();
            onTap();
            return;
        }
        QFrame::mouseReleaseEvent(e);
    }
};

} // namespace zelvora
