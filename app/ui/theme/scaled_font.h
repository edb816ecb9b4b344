#pragma once

#include <QFont>

namespace zelvora {

// The smallest text any screen draws, in pixels: below it a label is a smudge.
inline constexpr int kMinReadablePixels = 9;

// Gives `font` the size of `base` times `factor` plus `addPoints` points, never below the readable
// minimum. The theme sizes its font in pixels, where QFont::pointSizeF() answers -1: sizes are
// derived here from whichever unit `base` was given in, and kept in that unit.
void scaleFontSize(QFont& font, const QFont& base, double factor, double addPoints = 0);
// `font` with its own size scaled so.
QFont scaledFont(QFont font, double factor, double addPoints = 0);

} // namespace zelvora
