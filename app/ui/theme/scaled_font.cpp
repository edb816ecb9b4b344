#include "ui/theme/scaled_font.h"

#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {

// Points to pixels at the logical 96 dots per inch the style's sizes assume.
constexpr double kPixelsPerPoint = 96.0 / 72.0;
// A font that states neither unit is taken at 9 points, the usual desktop default.
constexpr double kDefaultPoints = 9.0;

} // namespace

void scaleFontSize(QFont& font, const QFont& base, double factor, double addPoints) {
    if (base.pixelSize() > 0) {
        const double pixels = base.pixelSize() * factor + addPoints * kPixelsPerPoint;
        font.setPixelSize(std::max(kMinReadablePixels, int(std::lround(pixels))));
        return;
    }
    const double points = (base.pointSizeF() > 0 ? base.pointSizeF() : kDefaultPoints) * factor + addPoints;
    font.setPointSizeF(std::max(kMinReadablePixels / kPixelsPerPoint, points));
}

QFont scaledFont(QFont font, double factor, double addPoints) {
    const QFont base = font;
    scaleFontSize(font, base, factor, addPoints);
    return font;
}

} // namespace zelvora
