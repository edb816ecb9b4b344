#pragma once

#include "ui/common/map/tile_map_view.h"
#include "ui/records/journeys/journey_screen.h"

#include <QPixmap>
#include <QPointer>

class QPainter;

namespace zelvora {

// The route, the legs and arrows around the selected stop, the stop markers and the hover card.
class JourneyMarkersLayer : public TileMapLayer {
  public:
    explicit JourneyMarkersLayer(JourneyScreen* screen);
    void paint(QPainter& p, const TileMapView& view) override;

  private:
    // Drawn once per look and copied after: a frame of a long journey shows hundreds of markers,
    // and the painter's own fill of each disc costs more than the copy. The looks are kept for
    // every journey screen of the run, so a journey opened again draws none anew.
    static const QPixmap& _look(const JourneyScreen::Marker& m, qreal dpr);

    QPointer<JourneyScreen> _screen;
};

} // namespace zelvora
