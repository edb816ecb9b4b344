#pragma once

#include <QWidget>
#include <functional>

class QMouseEvent;

namespace zelvora {

// A divider between two panes: a 6-pixel strip with a line that takes horizontal drags anywhere on
// it. Each move reports its delta; the drag's end lets the owner keep the width.
class PaneResizer : public QWidget {
  public:
    PaneResizer(std::function<void(double)> onDelta, std::function<void()> onEnd, QWidget* parent);

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    std::function<void(double)> _onDelta;
    std::function<void()> _onEnd;
    bool _dragging = false;
    double _lastX = 0;
};

} // namespace zelvora
