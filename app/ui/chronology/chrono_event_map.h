#pragma once

#include "ui/chronology/chrono_map_points.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class QPainter;

namespace zelvora {

class ChronoPanelHost;
class TileMapView;

// What the event maps keep across rebuilds of the detail: the place index, the selected place of
// a multi-place map and the cameras of the map views by their keys.
struct ChronoMapState {
    struct Camera {
        double lat = 0;
        double lng = 0;
        double zoom = 7;
    };
    ChronoMapPoints points;
    int mapSel = 0;
    std::optional<QString> mapEvId;
    QStringList mapPlaces;
    // The multi-place map block last built: where a place chip scrolls to.
    QPointer<QWidget> mapKey;
    // Shared with the views: a full page may stay on the page stack after the screen went.
    std::shared_ptr<QHash<QString, Camera>> cameras = std::make_shared<QHash<QString, Camera>>();
};

// A change-notifying count: bumped after every change of the place selection, so that a detail
// sheet, which the screen does not rebuild, rebuilds itself.
class ChronoMapTick : public QObject {
    Q_OBJECT
  public:
    int value() const { return _value; }
    void bump() {
        ++_value;
        Q_EMIT changed();
    }

  Q_SIGNALS:
    void changed();

  private:
    int _value = 0;
};

// The sources of points the screen holds.
struct ChronoMapSources {
    const QHash<QString, QPointF>* docPlaces = nullptr;
    QList<EvPtr> journeyStops;
    QList<EvPtr> events;
};

// The map block of an event's detail: a single map (with a journey stop's neighbours and route),
// or one map per place with a side list to choose the place; each opens full screen.
class ChronoEventMap {
  public:
    static constexpr double kFitMargin = 48;
    static constexpr double kMaxFitZoom = 9;
    static constexpr QRgb kMainPlace = 0xFF7C4DFF;

    using Camera = ChronoMapState::Camera;
    // The camera that shows every point with the margin on each side, zoom within 0..9; none for
    // fewer than two points.
    static std::optional<Camera> fitPoints(const QList<QPointF>& points, const QSizeF& size, double margin = kFitMargin);

    // The block, or none when the event gives no point at all.
    static QWidget* _eventMap(ChronoPanelHost* host, const EvPtr& ev, ChronoMapState& state, const ChronoMapSources& sources,
                              QWidget* parent);
    // A journey's route through the stops' screen points: round dots 2.5 px wide, a dot every two
    // widths and a bit, in the journey's colour at 0.35 opacity, as a dashed pen {0.01, 2} draws.
    static void _paintRoute(QPainter& p, const QPolygonF& route, QColor colour, const QRectF& clip);
    // One place's map view; `fullPage` keeps its own camera.
    static TileMapView* _placeMapView(ChronoMapState& state, const QString& name, const QPointF& ll, bool fullPage, double zoom);
};

} // namespace zelvora
