#pragma once

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <functional>

class QWidget;
class QWindow;
class QPointerEvent;

namespace zelvora {

// Watches the raw pointers (mouse and touch points) of one widget without taking any event from
// it: it listens on the widget's window, before the widgets see the events, so the page keeps its
// own gestures. A pointer counts when it goes down on the widget or one of its children (what the
// window's hit test would pick: a widget transparent for mouse events lets the pointer through);
// its moves and its release are reported wherever they happen. Positions are in the widget's
// coordinates. The mouse is one pointer with id kMouseId; touch points keep their own ids.
class PointerWatch : public QObject {
    Q_OBJECT
  public:
    static constexpr int kMouseId = -1;
    using Handler = std::function<void(int id, QPointF pos)>;

    explicit PointerWatch(QWidget* watched);

    Handler onDown;
    Handler onMove;
    Handler onUp;
    Handler onCancel;
    // A mouse moving with no button held, wherever it is in the window: its position, and whether
    // it is over the widget itself rather than something laid over it.
    std::function<void(QPointF pos, bool overWidget)> onHover;
    // The mouse left the window.
    std::function<void()> onHoverLeave;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _attach();
    void _pointerEvent(QPointerEvent* event);
    bool _hits(const QPointF& windowPos) const;
    QPointF _local(const QPointF& windowPos) const;
    void _emit(const Handler& handler, int id, const QPointF& windowPos);

    QWidget* _widget;
    QPointer<QWindow> _window;
    QHash<int, bool> _down; // pointers that went down on the widget
};

} // namespace zelvora
