#pragma once

#include "ui/research/mind_map/mind_map_model.h"
#include "ui/research/mind_map/mind_plane.h"
#include "ui/research/mind_map/mm_node_item.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <memory>

class QPushButton;
class QTimer;
class QScrollArea;
class QVBoxLayout;

namespace zelvora {

class RsCardPictures;
class RsOrbitView;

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
    MmNodeItem* node(const QString& key) const { return _nodes.value(key); }
    // The nodes as assistive tools list them: the hub, the categories, people, places, events.
    QList<MmNodeItem*> nodesInOrder() const;
    QAccessibleInterface* accessibleNode(const QString& key) const;
    RsCardPictures* cardPictures() const { return _pictures; }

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
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _buildPanel();
    void _buildMain();
    void _placeNodes();
    void _placeNode(const QString& key);
    void _applyTc();
    void _tcFromPlane();
    // The plane panned or zoomed.
    void _moved();
    // Workers make the pictures of the nodes within a view of the one shown, at its scale.
    void _prepareNear();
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
    std::shared_ptr<MmNodeHost> _host;
    RsCardPictures* _pictures = nullptr;
    QHash<QString, MmNodeItem*> _nodes;
    QStringList _order;
    QRectF _preparedReach;
    QTimer* _still = nullptr;
    double _preparedScale = 0;
    mutable RsPaintedAccessCache _accessible;
    QHash<QString, double> _z;
    // The branch of the node last dragged, whose links are stroked apart from the still ones
    // until the next build.
    QString _dragRoot;
    QSet<QString> _dragSet;
    bool _dragSettled = false;
    QString _topic;
    bool _applying = false;
    bool _building = false;
    double _pinchLast = 1;
    double _pinch = 1;
};

} // namespace zelvora
