#pragma once

#include "services/research/board/research_store.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace zelvora {

// What the research page hands a year mind map; fixed for the map's life.
struct RsMindMapParams {
    int year = 1844;
    // An era label or the label of a set of picked years.
    std::optional<QString> era;
    std::shared_ptr<RsEventList> events = std::make_shared<RsEventList>();
    std::function<QColor(const QString& track)> colorOf;
    QStringList trackList;
    std::function<void(const std::shared_ptr<ResearchEvent>&)> onOpen;
    std::function<void(int year)> onYear;
    std::function<void()> onPickYear;
    std::function<void()> onClose;
    std::function<QWidget*(const std::shared_ptr<ResearchEvent>&)> cardOf;
};

inline constexpr double kMindMapW = 12000;
inline constexpr double kMindMapH = 9000;
inline const QPointF kMindHub{6000, 4500};
inline constexpr double kMindHubBox = 160;
inline constexpr double kMindScaleLo = 0.15;
inline constexpr double kMindScaleHi = 2.5;
inline constexpr double kMindPanMargin = 2000;
inline const QColor kMindPerson{0x6A, 0x1B, 0x9A};
inline const QColor kMindPlace{0x00, 0x69, 0x5C};
inline const QColor kMindAccent{0x00, 0x89, 0x7B};

struct RsMindEdge {
    QString from;
    QString to;
    QColor colour;
};

struct RsMindEvNode {
    std::shared_ptr<ResearchEvent> event;
    QColor colour;
};

// A map's layout as it stood when the map closed.
struct RsMindLayout {
    bool orbit = false;
    QHash<QString, QPointF> pos;
    QStringList tree;
    QStringList facet;
    QStringList xp;
    std::optional<QString> focus;
    QTransform tc;
};
// Remembered layouts by cache key, for the life of the process; never written to disk.
QHash<QString, RsMindLayout>& rsMindCache();

// The year mind map's nodes, edges and layout, free of widgets. Keys: "y" the hub, "c:" + track,
// "e:" + event id, "p:" + person, "l:" + place.
class _RsMindMapState {
  public:
    explicit _RsMindMapState(RsMindMapParams params);

    RsMindMapParams p;

    // Map to screen.
    QTransform _tc;
    QHash<QString, QPointF> _pos;
    QStringList _tree;   // ordered set of tracks
    QStringList _facets; // track + "|" + kind
    QStringList _xp;
    std::optional<QString> _focus;
    std::optional<QString> _hover;
    bool _orbit = false;
    bool _viewSet = false;
    std::optional<QSizeF> _lastSize;
    QStringList _cats;
    QHash<QString, RsEventList> _by;
    // The node keys of each track's events, in the order of _by: made once when the map opens.
    QHash<QString, QStringList> _evKeysBy;
    QHash<QString, QStringList> _kids;
    QList<RsMindEdge> _edges;
    // In derivation order.
    QStringList _evOrder;
    QHash<QString, RsMindEvNode> _evNodes;
    QStringList _people;
    QStringList _places;

    static QSizeF _sizeOf(const QString& key);
    // Split at the last "|": the track may hold one itself.
    static std::pair<QString, QString> splitFacet(const QString& facet);
    QString _ck() const;
    QColor colorOf(const QString& track) const;

    void initState();
    void dispose();
    void _layoutCats();
    QStringList _peopleOf(const QString& track) const;
    QStringList _placesOf(const QString& track) const;
    RsEventList _eventsWith(const QString& key) const;
    // Edges, children, event nodes, people and places, the focus set; places nodes that a stale
    // layout left without a position.
    void derive();
    bool dimmed(const QString& key) const;
    bool isFacetOpen(const QString& track, const QString& kind) const {
        return _facets.contains(track + QLatin1Char('|') + kind);
    }
    bool anyFacetOf(const QString& track) const;

    void _fan(QPointF parent, const QStringList& keys, double r0 = 240);
    bool _hits(QPointF at, QSizeF size, const QString& key) const;
    void _toggleFacet(const QString& track, const QString& kind);
    void _toggleXp(const QString& key);
    void _moveTree(const QString& key, QPointF delta);
    void openAll();
    void toggleTree(const QString& track);
    void clearMap();
    void resetLayout();

    double _scale() const;
    // The map point under `at` goes to the middle of the area at the new scale.
    void zoomAt(QPointF at, double factor, QSizeF area);
    void centre(QSizeF area);
    // The first layout puts the hub in the middle; later ones keep the middle map point there.
    void layoutArea(QSizeF area);

  private:
    void _fanChildren(const QString& facet);
    bool _hasFocusSet = false;
    QSet<QString> _focusSet;
};

} // namespace zelvora
