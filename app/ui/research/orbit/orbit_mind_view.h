#pragma once

#include "ui/research/mind_map/mind_painter.h"
#include "ui/research/mind_map/mind_plane.h"
#include "ui/research/orbit/orbit_state.h"

#include <QGraphicsObject>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;

namespace zelvora {

struct _O3Data;

// The size of a card of one level (0 the centre, 1 the first ring, 2 the second).
struct _MindCardSize {
    double width;
    double top;   // above its point
    double below; // extent below its point
    double radius;
    double margin;
    double border;
    double elevation;
};
_MindCardSize _mindCardSize(int level);

// The neighbourhood map of one centre event over the orbit's relation graph.
struct _MindLayout {
    // -1 when there are no nodes.
    int centre = -1;
    QList<int> ring1;
    // The children of each first-ring node, in order.
    QHash<int, QList<int>> children;
    // Every placed node's point on the canvas and its level.
    QHash<int, QPointF> at;
    QHash<int, int> level;
    QPointF c;
    QSizeF canvas;
    QList<_MindCurve> edges;
    // The second ring in first-ring order, then child order.
    QList<int> ring2() const;
};

inline constexpr int kMindRing1Max = 18;
inline constexpr int kMindChildMax = 3;
inline constexpr double kMindPlaneMargin = 600;
inline constexpr double kMindScaleMin = 0.25;
inline constexpr double kMindScaleMax = 3.0;

// The layout of the graph for a picture of the given size around `sel3` (else the best-connected
// node), before any drag; edges from the layout's points.
_MindLayout _mindLayout(const _O3Data& data, int sel3, QSizeF picture);
// Adds each card's dragged offset to its point and lays the edges anew; the first ring's edges
// keep starting at the layout's centre point.
void _mindApplyDrags(_MindLayout& layout, const _O3Data& data, const QHash<QString, QPointF>& drags);

// The mind-map mode's operations on one view's state.
struct _MindUi {
    _RsOrbitViewState& s;

    // The layout of the present graph with the user's drags; a new centre clears the drags.
    _MindLayout layout(QSizeF picture);
    // Earlier date first.
    bool ord(int a, int b);
    // Moves a card and, for a first-ring card, its children, in one state change. Each card stays
    // within the plane's reach.
    void dragBy(int index, QPointF delta, QSizeF picture);
    // Makes the node the centre.
    void recentre(int index);
};

class _OrbMindView;

// What one card shows, as a value that a worker can paint from.
struct _MindCardLook {
    struct Line {
        QString text;
        QFont font;
        QColor colour;
        double y;
    };
    int level = 2;
    QColor colour;
    QSize size;
    QList<Line> lines;
    // The whole card drawn at a scale, made at its first use there; the last two scales are kept.
    QImage picture(double scale) const;

  private:
    mutable QMutex _lock;
    mutable QList<std::pair<double, QImage>> _pictures;
};
// Paints a card's shadow, box and lines with its top-left corner at the painter's origin.
void _mindPaintCard(QPainter& p, const _MindCardLook& look);

// One card of the map: date line, title, and the note (centre) or the reason of the link (first
// ring), laid out once. Its picture is drawn in the plane's layer under the items with every other
// card; the item answers the pointer, the keys and assistive tools. A tap opens the event, a double tap
// makes it the centre, a drag moves it; resting on it shows its board card. With the keyboard
// focus, Enter or Space opens it, as does an assistive press.
class _MindCard : public QGraphicsObject {
    Q_OBJECT
  public:
    _MindCard(_OrbMindView& view, int index, int level, const std::shared_ptr<ResearchEvent>& event, QColor colour,
              const QString& why, std::function<QWidget*()> peek);
    ~_MindCard() override;
    int index() const { return _index; }
    int level() const { return _level; }
    const std::shared_ptr<ResearchEvent>& event() const { return _event; }
    // The laid-out lines of the card, top to bottom.
    QStringList lines() const;
    // The shadow's room around the card box.
    static constexpr int kPad = 6;
    static constexpr int kDwellMs = 280;
    QSize size() const { return _look->size; }
    const std::shared_ptr<const _MindCardLook>& look() const { return _look; }
    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), size()); }
    void paint(QPainter* p, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    // The board card shown while the pointer rests here, else null.
    QWidget* preview() const { return _preview; }
    // What a tap does, at once: opens the event.
    void open();
    // The card's box on screen.
    QRect onScreen() const;

  protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* e) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* e) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* e) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* e) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* e) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

  private:
    void _openPreview();
    void _closePreview();

    _OrbMindView& _view;
    int _index;
    int _level;
    std::shared_ptr<ResearchEvent> _event;
    std::shared_ptr<const _MindCardLook> _look;
    std::function<QWidget*()> _peek;
    QPointer<QWidget> _preview;
    QTimer _dwell;
    QTimer _tap;
    QPointF _pressMap;
    QPointF _lastMap;
    bool _pressed = false;
    bool _dragging = false;
    bool _afterDouble = false;
};

// The mind-map mode's picture: the plane with the edge painter and the cards, or "No events".
// Assistive tools read each card as a child of the view, the centre first, then the rings.
class _OrbMindView : public QWidget {
    Q_OBJECT
  public:
    _OrbMindView(_RsOrbitViewState& s, QWidget* parent);
    ~_OrbMindView() override;
    // Lays the map out for the present size from the state; the cards stay while the same nodes
    // stand at the same levels, and only move.
    void build();
    // A card of a node at a level, placed at its point on the plane.
    _MindCard* node(int index, int level);
    RsMindPlane* plane() const { return _plane; }
    const _MindLayout& layout() const { return _layout; }
    // The card of a node, or none.
    _MindCard* card(int index) const;
    _MindCard* cardOf(const QString& eventId) const;
    // The cards as assistive tools list them: the centre, the first ring, the second.
    QList<_MindCard*> cardsInOrder() const;
    QAccessibleInterface* accessibleCard(_MindCard* card) const;
    // The "No events" text; shown only when there is no node.
    QLabel* emptyText() const { return _empty; }
    // The text under a lone centre, or empty.
    QString loneText() const { return _loneText; }
    // How many times the cards were made.
    int cardBuilds() const { return _cardBuilds; }
    _RsOrbitViewState& state() { return _s; }

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    void _makeCards();
    void _placeCards();
    // The links and every card's picture, as the plane's one painted layer.
    void _remakeLayer();

    _RsOrbitViewState& _s;
    RsMindPlane* _plane = nullptr;
    QLabel* _empty = nullptr;
    _MindLayout _layout;
    QString _cardKey;
    std::optional<QString> _shownCentre;
    QHash<int, QPointer<_MindCard>> _cards;
    QString _loneText;
    int _cardBuilds = 0;
    RsUnderlay _layer;
    mutable RsPaintedAccessCache _accessible;
};

// The mode's view for a picture of the view's size.
_OrbMindView* _viewMind(_RsOrbitViewState& s, QWidget* parent);

} // namespace zelvora
