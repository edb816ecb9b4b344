#pragma once

#include <QObject>
#include <functional>
#include <optional>

class QWidget;

namespace zelvora {

class PinchTextScale {
  public:
    static constexpr double kMinFontSize = 10;
    static constexpr double kMaxFontSize = 32;
    static constexpr qint64 kSuppressMs = 300;

    // The moment (milliseconds since 1970) until which other pinch handling should stand aside
    // while a reader runs its own pinch. It keeps no state: callers may drop it.
    static qint64 suppressBriefly();

    // The font size for a pinch that began at startFont with the fingers startDistance apart and
    // that are now distance apart, held to 10..32. Nothing when the ratio has no finite value
    // (both fingers on one spot): the font size then stays as it is.
    static std::optional<double> pinchedFontSize(double startFont, double startDistance, double distance);

    // The font size after a zoom by this factor, held to 10..32; nothing for a start that is not
    // finite or a factor that is negative or not finite.
    static std::optional<double> scaledFontSize(double startFont, double factor);
};

// The desktop's forms of the pinch on a reading widget: the touchpad's zoom gesture, and the wheel
// turned with Ctrl held (one point of size per notch). Both change the font size through the
// given callbacks, within 10..32, and are taken from the widget so it does not scroll as well.
class PinchTextScaler : public QObject {
    Q_OBJECT
  public:
    static constexpr double kWheelStep = 1.0;

    PinchTextScaler(QWidget* target, std::function<double()> fontSize,
                    std::function<void(double)> setFontSize);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _apply(double size);

    std::function<double()> _fontSize;
    std::function<void(double)> _setFontSize;
    std::optional<double> _gestureStartFont;
    double _gestureFactor = 1;
    double _wheelRemainder = 0;
};

} // namespace zelvora
