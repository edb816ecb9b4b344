/*
 * Turns touchpad zooms and Ctrl+wheel turns into font sizes. PinchTextScaler filters its target's
 * events, reads the present size through one callback and writes the new one through the other;
 * the only size it stores is the one a zoom started from. PinchTextScale holds the arithmetic and
 * returns nothing where no finite size comes out.
 */
#include "ui/reader/pinch_text_scale.h"

#include <QDateTime>
#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace zelvora {

qint64 PinchTextScale::suppressBriefly() {
    return QDateTime::currentMSecsSinceEpoch() + kSuppressMs;
}

std::optional<double> PinchTextScale::scaledFontSize(double startFont, double factor) {
    if (!std::isfinite(startFont) || !std::isfinite(factor) || factor < 0) return std::nullopt;
    const double size = startFont * factor;
    // Two finite numbers can still overflow when multiplied.
    if (!std::isfinite(size)) return std::nullopt;
    return std::clamp(size, kMinFontSize, kMaxFontSize);
}

// Fingers that started 100 apart and are now 150 apart give a factor of 1.5, so a start size of 16
// becomes 24.
std::optional<double> PinchTextScale::pinchedFontSize(double startFont, double startDistance,
                                                      double distance) {
    if (!std::isfinite(startDistance) || !std::isfinite(distance) || startDistance <= 0) return std::nullopt;
    return scaledFontSize(startFont, distance / startDistance);
}

// The target is also the parent, so the filter goes when the widget does.
PinchTextScaler::PinchTextScaler(QWidget* target, std::function<double()> fontSize,
                                 std::function<void(double)> setFontSize)
    : QObject(target), _fontSize(std::move(fontSize)), _setFontSize(std::move(setFontSize)) {
    target->installEventFilter(this);
}

void PinchTextScaler::_apply(double size) {
    // With no callback to read from, the present size is taken to equal the new one and nothing is
    // written. The 0.01 threshold also drops repeated events once a limit is reached.
    const double current = _fontSize ? _fontSize() : size;
    if (std::abs(size - current) < 0.01 || !_setFontSize) return;
    _setFontSize(size);
}

bool PinchTextScaler::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
            _gestureStartFont.reset();
            _gestureFactor = 1;
            return false;
        case Qt::EndNativeGesture:
            _gestureStartFont.reset();
            _gestureFactor = 1;
            return false;
        case Qt::ZoomNativeGesture: {
            PinchTextScale::suppressBriefly();
            // The start size is read at the first zoom event and then held. Later sizes are
            // computed from it, so rounding done by the setter cannot pile up.
            if (!_gestureStartFont) {
                _gestureStartFont = _fontSize ? _fontSize() : PinchTextScale::kMinFontSize;
                _gestureFactor = 1;
            }
            // Each event carries the change of scale since the one before.
            const double next = _gestureFactor * (1 + gesture->value());
            if (std::isfinite(next) && next > 0 && *_gestureStartFont > 0) {
                // Held at the limits, so pinching back acts at once instead of first undoing the excess.
                _gestureFactor = std::clamp(next, PinchTextScale::kMinFontSize / *_gestureStartFont,
                                            PinchTextScale::kMaxFontSize / *_gestureStartFont);
            }
            if (auto size = PinchTextScale::scaledFontSize(*_gestureStartFont, _gestureFactor)) _apply(*size);
            return true;
        }
        default:
            return false;
        }
    }
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (!(wheel->modifiers() & Qt::ControlModifier)) return false;
        // A notch is 120 units, and finer devices send less. Three events of 50 add up to 1.25
        // notches: the third makes one step and 0.25 is carried over. trunc() rounds toward zero,
        // so both directions behave alike.
        _wheelRemainder += wheel->angleDelta().y() / 120.0;
        const double steps = std::trunc(_wheelRemainder);
        if (steps != 0) {
            _wheelRemainder -= steps;
            const double current = _fontSize ? _fontSize() : PinchTextScale::kMinFontSize;
            if (std::isfinite(current)) {
                _apply(std::clamp(current + steps * kWheelStep, PinchTextScale::kMinFontSize,
                                  PinchTextScale::kMaxFontSize));
            }
        }
        wheel->accept();
        return true;
    }
    return false;
}

} // namespace zelvora
