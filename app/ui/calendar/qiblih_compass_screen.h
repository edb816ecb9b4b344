#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QPainter;
class QScrollArea;

namespace zelvora {

// The point of adoration the compass points at.
constexpr double kQiblihLat = 32.9434643;
constexpr double kQiblihLon = 35.0918862;

// The initial great-circle bearing from a position to the Qiblih, in [0, 360) clockwise from north.
double qiblihBearing(double lat, double lon);

class QiblihDialView;

// The direction and distance to the Qiblih from the saved place or the current position; the dial
// turns with the device's heading where there is one (the desktop has none: north stays up).
class QiblihCompassScreen : public QWidget {
    Q_OBJECT
  public:
    static constexpr double kAlignedDegrees = 5;
    static constexpr double kInaccurateDegrees = 25;

    // The dial's circle, ticks and letters.
    class DialPainter {
      public:
        explicit DialPainter(bool isKo) : _isKo(isKo) {}
        void paint(QPainter& painter, double side) const;
        bool shouldRepaint(const DialPainter& previous) const { return previous._isKo != _isKo; }

      private:
        bool _isKo;
    };

    explicit QiblihCompassScreen(QWidget* parent = nullptr);

    static int dialSize(int screenWidth);
    // The smallest angle between the two under five degrees.
    static bool aligned(double bearing, double heading);

    // Fills the position: the saved place at once, then a fix when one comes. Runs when the
    // screen opens and from the refresh button.
    QCoro::Task<> _locate();
    // A heading event of the platform's compass; no heading means the device has no sensor.
    void _onHeading(std::optional<double> heading, std::optional<double> accuracy);

    std::optional<double> bearing() const;
    std::optional<double> distanceKm() const;
    std::optional<double> relativeAngle() const;
    bool isAligned() const;
    bool fromGps() const { return _fromGps; }
    QString statusText() const { return _status; }
    // A locate run in progress (the refresh button's and the opening one).
    bool locating() const { return _locating > 0; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void _rebuild();
    void _back();

    std::optional<double> _lat;
    std::optional<double> _lon;
    QString _status;
    bool _fromGps = false;
    std::optional<double> _heading;
    std::optional<double> _accuracy;
    bool _noSensor = false;
    bool _started = false;
    int _locating = 0;

    QLabel* _statusLabel = nullptr;
    QiblihDialView* _dial = nullptr;
    QLabel* _alignedLabel = nullptr;
    QLabel* _bearingLabel = nullptr;
    QLabel* _warningLabel = nullptr;
    QLabel* _calendarNote = nullptr;
};

} // namespace zelvora
