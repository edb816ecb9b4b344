#pragma once

#include "ui/common/map/tile_map_view.h"

#include <QFont>
#include <QList>
#include <QString>

namespace zelvora {

// Pins standing on their places: a red pin whose tip marks the point and, when the pin has a
// label, a white framed box with the label (one line, elided) above it.
class TileMapPins : public TileMapLayer {
  public:
    struct Pin {
        double lat = 0;
        double lng = 0;
        QString label;
    };
    static constexpr int kBoxWidth = 200;
    static constexpr int kBoxHeight = 66;
    static constexpr int kPinSize = 30;

    void add(Pin pin) { _pins.append(std::move(pin)); }
    void clear() { _pins.clear(); }
    const QList<Pin>& pins() const { return _pins; }
    void setLabelFont(const QFont& font) { _font = font; }

    void paint(QPainter& painter, const TileMapView& view) override;

  private:
    QList<Pin> _pins;
    QFont _font;
};

} // namespace zelvora
