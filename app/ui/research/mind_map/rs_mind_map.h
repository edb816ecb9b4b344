#pragma once

#include "ui/research/mind_map/mind_map_model.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <memory>

class QGraphicsProxyWidget;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zelvora {

class RsMindPlane;
class RsOrbitView;
class RsMindMap;

// One node of the map: a pill, an event card or the hub, framed alike. Hovering shows its copy and
// send bar; dragging moves its branch; a tap without a drag acts.
class _MmNode : public QWidget {
    Q_OBJECT
  public:
    _MmNode(RsMindMap& map, QString key);
    const QString& key() const { return _key; }
    QWidget* hoverBar() const { return _bar; }
    QWidget* boardCard() const { return _card; }
    void setHovered(bool on);

  protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    RsMindMap& _map;
    QString _key;
    QWidget* _bar = nullptr;
    QWidget* _card = nullptr;
    std::optional<QPointF> _press;
    QPointF _last;
    bool _moved = false;
};

// The year mind map: the side panel of categories and facets beside the plane of nodes or the
// orbit picture of the same events.
class RsMindMap : public QWidget {
    Q_OBJECT
  public:
    explicit RsMindMap(RsMindMapParams params, QWidget* parent = nullptr);
    ~RsMindMap() override;

    // Shared by every map for the life of the process; within 200 to 700.
    static double& rsMindPanelW();

    _RsMindMapState& state() { return _s; }
    void build();
    void zoomAt(QPointF viewportPos, double factor);
    void centre();
    // The topic the last build published (after its frame).
    QString topicLine() const;

    RsMindPlane* plane() const { return _plane; }
    QWidget* panel() const { return _panel; }
    RsOrbitView* orbitView() const { return _orbitView; }
    QString orbitKey() const { return _orbKey; }
    _MmNode* node(const QString& key) const { return _nodes.value(key); }
    QGraphicsProxyWidget* proxyOf(const QString& key) const { return _proxies.value(key); }

    // Node operations, each a state change followed by what it changes on screen.
    void _tap(const QString& key);
    void _hoverSet(const QString& key, bool on);
    // A press on a node readies a drag of its branch; the release ends it.
    void _dragStart(const QString& key);
    void _dragBy(const QString& key, QPointF screenDelta);
    void _dragEnd();
    void _capture(const QString& key, bool go);

  protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _buildPanel();
    void _buildMain();
    void _placeNodes();
    void _placeNode(const QString& key);
    void _applyTc();
    void _tcFromPlane();
    QSizeF _area() const;

    _RsMindMapState _s;
    QWidget* _panel = nullptr;
    QVBoxLayout* _panelCol = nullptr;
    QWidget* _panelBody = nullptr;
    QWidget* _main = nullptr;
    RsMindPlane* _plane = nullptr;
    QPushButton* _centreBtn = nullptr;
    RsOrbitView* _orbitView = nullptr;
    QString _orbKey;
    QHash<QString, _MmNode*> _nodes;
    QHash<QString, QGraphicsProxyWidget*> _proxies;
    QHash<QString, double> _z;
    // The branch of the node last dragged, whose links are stroked apart from the still ones
    // until the next build.
    QString _dragRoot;
    QSet<QString> _dragSet;
    bool _dragSettled = false;
    QString _topic;
    bool _applying = false;
    double _pinchLast = 1;
    double _pinch = 1;
};

} // namespace zelvora
