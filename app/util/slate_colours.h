#pragma once

// The slate colours of the printed library guide, which is drawn by a service; the screens that
// share one of them take it from ui/theme/palette.h, which re-uses these.

#include <QColor>

namespace zelvora::slate_colours {

inline const QColor kInk(0x1F, 0x29, 0x37);
inline const QColor kMuted(0x64, 0x74, 0x8B);
// Cards, accents and the cover band.
inline const QColor kNavy(0x1E, 0x3A, 0x5F);
inline const QColor kBand(0xEE, 0xF2, 0xF7);
inline const QColor kRule(0xE2, 0xE8, 0xF0);
inline const QColor kShade(0xF5, 0xF7, 0xFA);
inline const QColor kChipFill(0xF1, 0xF5, 0xF9);
inline const QColor kChipLine(0xCB, 0xD5, 0xE1);

} // namespace zelvora::slate_colours
