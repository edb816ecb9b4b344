/*
 * Writes style sheets for filled, outlined and toggle buttons whose text stays legible on the
 * theme at hand. Each function first works out the opaque colour behind the text, mixing a
 * see-through fill with its ground, then passes a text colour through readableInk with the ratio
 * kReadable. The sheet itself keeps the fill as given, transparency included. Nothing is stored: a
 * sheet reflects the palette passed in, so it must be built again when the theme changes.
 */
#include "ui/theme/button_style.h"

#include "ui/theme/chip_style.h"

#include <array>
#include <utility>

namespace zelvora {

namespace {

// A little over the 4.5:1 line, so rounding to whole colour steps never drops below it.
constexpr double kReadable = 4.8;

// An invalid ground means the button sits on the window background.
QColor groundOr(const QColor& ground, const QPalette& palette) {
    return ground.isValid() ? ground : palette.color(QPalette::Window);
}

// The opaque colour `fill` shows over `ground`.
QColor laidOver(const QColor& fill, const QColor& ground) {
    // Contrast needs an opaque colour. Black at alpha 0.25 over white gives 0.75 in each channel.
    const double a = fill.alphaF();
    if (a >= 1.0) return fill;
    return QColor::fromRgbF(float(fill.redF() * a + ground.redF() * (1 - a)),
                            float(fill.greenF() * a + ground.greenF() * (1 - a)),
                            float(fill.blueF() * a + ground.blueF() * (1 - a)));
}

// ARGB where the colour is see-through, which style sheets read as well.
QString sheetColour(const QColor& c) {
    return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb);
}

QString shapeOf(const ButtonShape& shape) {
    // `extra` comes last, so its declarations win over the radius and padding before it.
    return QStringLiteral("border-radius: %1px; padding: %2; %3").arg(shape.radius).arg(shape.padding, shape.extra);
}

} // namespace

// Prefers the text colour the palette pairs with this fill, and otherwise picks the better of a
// dark and a light candidate.
QColor onColourOf(const QColor& fill, const QPalette& palette, const QColor& ground) {
    const QColor opaque = laidOver(fill, groundOr(ground, palette));
    static constexpr std::array<std::pair<QPalette::ColorRole, QPalette::ColorRole>, 6> pairs = {{
        {QPalette::Highlight, QPalette::HighlightedText},
        {QPalette::Button, QPalette::ButtonText},
        {QPalette::Window, QPalette::WindowText},
        {QPalette::Base, QPalette::Text},
        {QPalette::AlternateBase, QPalette::Text},
        {QPalette::ToolTipBase, QPalette::ToolTipText},
    }};
    // The first match wins, so the order of `pairs` decides when two roles share a colour.
    for (const auto& [groundRole, textRole] : pairs)
        if (palette.color(groundRole).rgb() == opaque.rgb()) return readableInk(palette.color(textRole), opaque, kReadable);
    const QColor dark = palette.color(QPalette::WindowText);
    const QColor light = palette.color(QPalette::HighlightedText);
    // A tie goes to WindowText.
    const QColor best = contrastRatio(dark, opaque) >= contrastRatio(light, opaque) ? dark : light;
    return readableInk(best, opaque, kReadable);
}

QString filledButtonSheet(const QColor& fill, const QPalette& palette, const ButtonShape& shape, const QColor& line,
                          const QString& selector) {
    const QString border = line.isValid() ? QStringLiteral("1px solid ") + sheetColour(line) : QStringLiteral("none");
    // One arg call with all values fills the markers in a single pass, so a percent sign inside an
    // inserted value is not taken for a marker.
    return QStringLiteral("%1 { background: %2; color: %3; border: %4; %5 }")
        .arg(selector, sheetColour(fill), onColourOf(fill, palette).name(), border, shapeOf(shape));
}

QString outlinedButtonSheet(const QColor& accent, const QPalette& palette, const ButtonShape& shape, const QColor& ground,
                            const QColor& line, const QString& selector) {
    // A see-through ground is itself laid over the window colour before contrast is measured.
    const QColor text = readableInk(accent, laidOver(groundOr(ground, palette), palette.color(QPalette::Window)), kReadable);
    // Only the text is adjusted for contrast; the border shows the accent as given unless `line`
    // is valid.
    return QStringLiteral("%1 { background: transparent; color: %2; border: 1px solid %3; %4 }")
        .arg(selector, text.name(), sheetColour(line.isValid() ? line : accent), shapeOf(shape));
}

QString toggleButtonSheet(const QPalette& palette, const QColor& checkedFill, const QColor& line, const ButtonShape& shape,
                          const QColor& ground, const QColor& checkedLine, const QString& selector) {
    const QColor under = groundOr(ground, palette);
    const QColor text = readableInk(palette.color(QPalette::WindowText), under, kReadable);
    // The checked fill is mixed over the same ground as the unchecked state, so each state gets
    // its own text colour.
    const QColor chosenText = onColourOf(checkedFill, palette, under);
    // The :checked rule names only what differs; radius and padding carry over from the first rule
    // unless checkedExtra replaces them.
    return QStringLiteral("%1 { background: transparent; color: %2; border: 1px solid %3; %4 }"
                          "%1:checked { background: %5; color: %6; border-color: %7; %8 }")
        .arg(selector, text.name(), sheetColour(line), shapeOf(shape), sheetColour(checkedFill), chosenText.name(),
             sheetColour(checkedLine.isValid() ? checkedLine : checkedFill), shape.checkedExtra);
}

} // namespace zelvora
