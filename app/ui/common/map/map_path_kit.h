#pragma once

#include "ui/common/map/tile_map_view.h"

#include <QColor>
#include <QPolygonF>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <memory>
#include <optional>

class QPainter;
class QVariantAnimation;

namespace zelvora {

// Colours of the path pieces that carry a meaning: the leg being travelled and its end, and the
// place left behind.
inline constexpr QRgb kPathViolet = 0xFF7C4DFF;
inline constexpr QRgb kPathTeal = 0xFF2F6F7E;

// Strips of the map that panels cover, in logical pixels.
struct MapInsets {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

// A direction arrow on the line between two places, turned with the line as the camera shows it.
struct LineArrow {
    GeoPoint from;
    GeoPoint to;
    double t = 0.5;
    double size = 28;
    QColor color = QColor::fromRgb(kPathViolet);

    // Where the arrow stands (linear in degrees) and its angle on the screen in radians.
    GeoPoint place() const;
    double angle(const TileMapView& view) const;
    void paint(QPainter& painter, const TileMapView& view) const;
};

// The small label naming a place: its lower edge floats 26 px above the point.
struct PlaceTag {
    static constexpr double kBoxWidth = 170;
    static constexpr double kBoxHeight = 78;
    static constexpr double kLift = 26;
    QString text;
    QColor color;
    double opacity = 1;
    // The tag's box for a place at `at` on the screen.
    QRectF boxAt(const QPointF& at) const;
    void paint(QPainter& painter, const QPointF& at) const;
};
// The opacity is held to 0..1.
PlaceTag _placeTag(const QString& text, const QColor& color, double opacity);

// A ring marking a place: a 3 px border of the colour at the opacity, filled at a tenth of it.
void paintPathRing(QPainter& painter, const QPointF& at, double side, const QColor& color, double opacity);

// A dotted line as a round-capped pen `width` wide dashed {0.01, gap} draws it, in the painter's
// brush: a dot at the start and one every 0.01 + gap widths along the line, the spacing running on
// through the corners. Dots outside `clip` are left out.
void paintDottedLine(QPainter& painter, const QPolygonF& line, double width, double gap, const QRectF& clip);

// One leg of a path animated once, from the place left to the place gone to, over `ms`. A leg
// with a new key starts again at t = 0; the same key leaves the running animation alone.
class SegmentLayer : public TileMapLayer {
  public:
    struct Leg {
        GeoPoint from;
        GeoPoint to;
        QColor color = QColor::fromRgb(kPathViolet);
        int ms = 900;
        QString fromLabel;
        QString toLabel;
    };
    // What one frame draws at the eased time t.
    struct Frame {
        double t = 0;
        GeoPoint head;
        LineArrow arrow;
        double fromRing = 1;
        double toRing = 0;
        std::optional<PlaceTag> fromTag;
        std::optional<PlaceTag> toTag;
    };

    explicit SegmentLayer(TileMapView* view);
    ~SegmentLayer() override;

    void show(int key, const Leg& leg);
    void clear();
    bool active() const { return _leg.has_value(); }
    int key() const { return _key; }
    const std::optional<Leg>& leg() const { return _leg; }
    // The controller's raw value, 0..1, and the frame it gives.
    double progress() const;
    Frame frame() const;
    bool running() const;

    void paint(QPainter& painter, const TileMapView& view) override;

  private:
    QPointer<TileMapView> _view;
    std::unique_ptr<QVariantAnimation> _c;
    std::optional<Leg> _leg;
    int _key = -1;
};

// The free part of the view is inside the insets, 24 px clear of them.
bool _visibleIn(const TileMapView& view, const GeoPoint& place, const MapInsets& inset);
// Puts the target at the horizontal middle of the view and the vertical middle of the free band.
void centerInFree(TileMapView& view, const GeoPoint& to, double zoom, const MapInsets& inset);
// Brings the target into view and keeps the previous place in sight; every move is immediate.
// Before the view has been drawn it does nothing.
void mapMoveShowBoth(TileMapView& view, const std::optional<GeoPoint>& from, const GeoPoint& to, double zoom,
                     const MapInsets& inset = {}, double maxZoom = 15);

// The seconds-per-stop line: the Korean text as the caller filled it, else "{0}s each" filled.
QString _tF(const QString& korean, const QVariantList& args);

} // namespace zelvora
