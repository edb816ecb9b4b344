#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

class QVariantAnimation;

namespace zelvora {

// The vertical strip between two side-by-side panels. It reports each drag step's horizontal
// distance and keeps no size: the panel's owner adds the distance to its width and bounds it.
class ResizeHandle : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 10;
    static constexpr double kRestLine = 1.5;
    static constexpr double kActiveLine = 3.0;
    static constexpr int kAnimationMs = 120;

    explicit ResizeHandle(std::function<void(double dx)> onDrag, QWidget* parent = nullptr);

    bool isHovered() const { return _hover; }
    bool isDragging() const { return _dragging; }
    // Where the line is animating to, and where it is now.
    double targetLineWidth() const;
    QColor targetLineColor() const;
    double lineWidth() const { return _lineWidth; }
    QColor lineColor() const { return _lineColor; }

    // Ends a drag without a further distance (Escape, lost grab, hidden).
    void cancelDrag();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void _setHover(bool hover);
    void _setDragging(bool dragging);
    void _finishDrag();
    void _animateToTarget();

    std::function<void(double)> _onDrag;
    bool _hover = false;
    bool _dragging = false;
    double _lastX = 0;
    double _lineWidth = kRestLine;
    QColor _lineColor;
    QVariantAnimation* _widthAnim = nullptr;
    QVariantAnimation* _colorAnim = nullptr;
};

} // namespace zelvora
