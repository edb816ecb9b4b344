#pragma once

#include <QPointF>
#include <QWidget>
#include <functional>
#include <optional>

class QPainter;

namespace zelvora {

// The drag handle of the orbit's floating panels: reports a drag as movements since the previous
// report, its end, and a double tap. The whole child takes hits, transparent parts too.
class _BbPan : public QWidget {
    Q_OBJECT
  public:
    using Move = std::function<void(QPointF)>;
    _BbPan(Move move, std::function<void()> release, std::function<void()> doubleTap, Qt::CursorShape cursor,
           QWidget* child, QWidget* parent = nullptr);

    QWidget* child() const { return _child; }

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

  private:
    Move _move;
    std::function<void()> _release;
    std::function<void()> _doubleTap;
    QWidget* _child = nullptr;
    std::optional<QPointF> _last;
};

// The three diagonal strokes of a resize grip.
struct _BbGripPainter {
    static void paint(QPainter& p, QSizeF size);
};

// A box painted by _BbGripPainter.
class _BbGripBox : public QWidget {
  public:
    explicit _BbGripBox(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace zelvora
