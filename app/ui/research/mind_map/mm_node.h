#pragma once

#include <QPointF>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAccessibleInterface;

namespace zelvora {

class _RsMindMapState;

// What a node of the year mind map asks of its map.
struct MmNodeHost {
    const _RsMindMapState* state = nullptr;
    std::function<void(const QString& key, bool on)> hover;
    // A press readies a drag of the node's branch; the release ends it.
    std::function<void(const QString& key)> press;
    std::function<void(const QString& key, QPointF screenDelta)> drag;
    std::function<void()> release;
    // Acts on the node once the event that asks for it is over: the map is rebuilt.
    std::function<void(const QString& key)> tap;
    std::function<void(const QString& key, bool send)> capture;
    // What assistive tools read for the node.
    std::function<QAccessibleInterface*(const QString& key)> accessible;
};

// A press on a node: a drag of its branch once the pointer has moved four pixels, else a tap at
// the release. The hub is tapped, never dragged.
struct MmNodePress {
    void begin(const MmNodeHost& host, const QString& key, QPointF global);
    // Whether the move was the press's.
    bool move(const MmNodeHost& host, const QString& key, QPointF global);
    // Whether the release ended a press.
    bool end(const MmNodeHost& host, const QString& key);
    bool active() const { return _press.has_value(); }

  private:
    std::optional<QPointF> _press;
    QPointF _last;
    bool _moved = false;
};

// The node under the pointer, as a widget over its painted item: the node's own drawing (an event
// shows its board card instead, when there is one) and the bar that copies or sends its branch.
// Dragging moves its branch; a tap without a drag acts.
class _MmNode : public QWidget {
    Q_OBJECT
  public:
    _MmNode(std::shared_ptr<const MmNodeHost> host, QString key);
    const QString& key() const { return _key; }
    QWidget* hoverBar() const { return _bar; }
    QWidget* boardCard() const { return _card; }
    void setHovered(bool on);

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    std::shared_ptr<const MmNodeHost> _host;
    QString _key;
    QWidget* _bar = nullptr;
    QWidget* _card = nullptr;
    MmNodePress _press;
};

} // namespace zelvora
