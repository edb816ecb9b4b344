#pragma once

#include "services/records/journey_data.h"
#include "services/records/tavir_centers_service.h"
#include "ui/common/map/tile_map_view.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace zelvora {

// One row of the life map's fixed layer table.
struct LifeMapLayer {
    const char* key;
    const char* ko;
    const char* en;
    const char* icon;
    QRgb color;
    bool route;
    // The label in the UI language.
    QString label() const;
};
// The eleven layers, in the order of the panel, of drawing and of the route search.
const std::array<LifeMapLayer, 11>& lifeMapLayers();
const LifeMapLayer* lifeMapLayer(const QString& key);

// The drawing used for an icon name the painter has none of: the names stand as the data give
// them, the look is the nearest the painter has.
QString lifeMapDrawable(const QString& name);

// One point of a layer: a holy or own place, or a journey stop (num ≥ 1, with its stop).
struct LifeMapPoi {
    QString kind;
    QString title;
    QString sub;
    QString desc;
    GeoPoint pos;
    int num = 0;
    std::optional<JourneyStop> stop;
    std::shared_ptr<const JourneyData> journey;
};

// What the life map shows: the layer map, the enabled layers (kept in "map_layers") and the
// centres, loaded when the map opens.
class LifeMapLayers : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* kLayersKey = "map_layers";
    static constexpr double kFocusMargin = 48;

    QHash<QString, QList<LifeMapPoi>> layers;
    QStringList enabled{QStringLiteral("centres"), QStringLiteral("holy"), QStringLiteral("mine")};
    QList<TavirCenter> centres;

    // Fills `enabled` from the preference and `layers` from the pilgrimage store and the journeys.
    QCoro::Task<> _loadLayers();
    // Sets each journey's layer to its stops with a position.
    void _putJourneys(const QList<JourneyData>& journeys);
    // Fills `centres` from the centres service.
    QCoro::Task<> loadCentres();
    int _countOf(const QString& key) const;
    bool isOn(const QString& key) const { return enabled.contains(key); }
    void _toggleLayer(const QString& key);
    // Moves the camera to the layer's points: one at zoom 14, more fitted with a margin inside
    // what `coveredEdges` says the screen's cards and buttons leave free of the map.
    void _focusLayer(const QString& key, TileMapView& map);
    // How far the screen's own pieces reach in from each edge of the map; none without it.
    std::function<QMarginsF()> coveredEdges;
    // The map whose first frame the fresh read of held journeys waits for; without one it reads
    // at once.
    QPointer<TileMapView> firstFrameOf;
    // The layer panel over `over`, sliding in from the right; completes when it closes.
    QCoro::Task<> _layerPanel(QWidget* over, TileMapView* map);

  Q_SIGNALS:
    void changed();
};

} // namespace zelvora
