#pragma once

#include "services/calendar/fast_location.h"

#include <QCoro/QCoroTask>
#include <QPointF>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;

namespace zelvora {

class LifeMapCard;
class TileMapView;

// The life map in the mode the place sheet opens: the street tiles, the saved sunrise and sunset
// place, and a point the user taps; confirming it saves it as the place and closes the page with
// it. Leaving the page otherwise gives nothing. The map's layers, centres and journeys are not
// shown in this mode.
class LifeMapMobileScreen : public QWidget {
    Q_OBJECT
  public:
    // A press that moves less than this is a tap, not a drag.
    static constexpr int kTapSlop = 6;
    // The Web Mercator map's edge of latitude.
    static constexpr double kMaxPickLat = 85.0511287798066;

    explicit LifeMapMobileScreen(QWidget* parent = nullptr);

    TileMapView* mapView() const { return _map; }
    // The bottom card's two lines, empty while it is hidden.
    QString cardTitle() const;
    QString cardLine() const;
    // Latitude and longitude of the tapped point.
    std::optional<std::pair<double, double>> picked() const { return _picked; }
    // What a tap on the map does.
    void pickAt(double lat, double lon);
    // The place a confirmed point becomes: named after the nearest city, in that city's zone.
    static FastPlace placeFor(double lat, double lon, bool isKo);
    // Today's sunrise and sunset at a position, or the polar day or night.
    static QString sunLine(double lat, double lon, const std::optional<QString>& tz);

    // Saves the picked point as the place and closes the page with it.
    QCoro::Task<> _usePicked();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _rebuild();
    void _placeOverlays();
    void _back();
    void _close(const QVariant& result);

    bool _isKo = false;
    std::optional<std::pair<double, double>> _picked;
    std::optional<QPointF> _pressAt;

    QWidget* _area = nullptr;
    TileMapView* _map = nullptr;
    LifeMapCard* _card = nullptr;
    QPushButton* _use = nullptr;
};

} // namespace zelvora
