#pragma once

#include <QWidget>
#include <functional>
#include <optional>

namespace zelvora {

// An 8 px wide drag handle with a 2 px line; reports each horizontal drag step.
class RsResizeHandle : public QWidget {
    Q_OBJECT
  public:
    explicit RsResizeHandle(std::function<void(double dx)> onDrag, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    std::function<void(double)> _onDrag;
    std::optional<double> _lastX;
};
QWidget* rsResizeHandle(std::function<void(double dx)> onDrag, QWidget* parent = nullptr);

} // namespace zelvora
