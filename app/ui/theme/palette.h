#pragma once

// Colours that several screens paint with, named once.

#include <QColor>
#include <QString>

namespace zelvora::palette {

// Body text of the reading screens (bookmarks, daily reading).
inline const QColor kInk(0x2B, 0x2B, 0x2B);
// The daily reading's accent.
inline const QColor kGold(0xB0, 0x8D, 0x3C);
// Days missed on the daily reading schedule.
inline const QColor kMutedRed(0xC0, 0x5A, 0x50);

// The colour at the given opacity, as "#AARRGGBB" for a style sheet.
inline QString tint(const QColor& c, double alpha) {
    QColor t = c;
    t.setAlphaF(float(alpha));
    return t.name(QColor::HexArgb);
}

} // namespace zelvora::palette
