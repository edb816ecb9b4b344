#pragma once

#include <QColor>
#include <QPixmap>
#include <optional>

namespace zelvora {

// Icons of the sync buttons, drawn at `px` logical pixels for the screen's pixel ratio.
// `mark`: a round status dot with a white rim at the lower right corner.
QPixmap syncGlyph(const QColor& color, int px, bool disabled, const std::optional<QColor>& mark = std::nullopt);
// One step of a spinner: an arc turned by `angle` degrees.
QPixmap spinnerGlyph(const QColor& color, int px, int angle, const std::optional<QColor>& mark = std::nullopt);
// The Bluetooth rune with the two searching arcs.
QPixmap bluetoothGlyph(const QColor& color, int px);

} // namespace zelvora
