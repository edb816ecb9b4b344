#pragma once

// Colours that several screens paint with, named once. Material colours keep their tone names;
// the others are named after what they paint.

#include "util/slate_colours.h"

#include <QColor>
#include <QString>

namespace zelvora::palette {

// Body text of the reading screens (bookmarks, daily reading).
inline const QColor kInk(0x2B, 0x2B, 0x2B);
// The daily reading's accent.
inline const QColor kGold(0xB0, 0x8D, 0x3C);
// Days missed on the daily reading schedule.
inline const QColor kMutedRed(0xC0, 0x5A, 0x50);

// The application's teal: filled and outlined buttons, focus rings, links, settings icons.
inline const QColor kBrand(0x1D, 0x60, 0x73);
// Text on a checked teal chip.
inline const QColor kBrandDeep(0x0B, 0x3A, 0x47);
// Ground of a teal-outlined button under the pointer.
inline const QColor kBrandHover(0xEE, 0xF5, 0xF7);
// A paler teal ground: the about page's dedication, the life face's items under the pointer.
inline const QColor kBrandWash(0xF3, 0xF8, 0xF9);

// Text of the lock screen, password dialogs and settings sheet.
inline const QColor kSheetInk(0x1B, 0x1B, 0x1B);
// Outline of their text fields.
inline const QColor kFieldOutline(0x70, 0x78, 0x7C);
// Their error lines.
inline const QColor kFieldError(0xB3, 0x26, 0x1E);

// Text of the reader and the analysis views, light and dark.
inline const QColor kReaderInk(0x1F, 0x23, 0x28);
inline const QColor kReaderInkDark(0xE8, 0xEA, 0xED);

// Text of the library's rows and tiles, their quieter second lines and marks, and card borders.
inline const QColor kLibraryInk(0x37, 0x47, 0x4F);
inline const QColor kLibraryMuted(0x78, 0x90, 0x9C);
inline const QColor kLibraryBorder(0xE7, 0xEB, 0xED);

// The suggestion screens' amber marks, rules and grey notes.
inline const QColor kSuggestionAmber(0x8A, 0x5A, 0x00);
inline const QColor kCoolGrey200(0xE5, 0xE7, 0xEB);
inline const QColor kCoolGrey500(0x6B, 0x72, 0x80);
inline const QColor kCoolGrey600(0x4B, 0x55, 0x63);
inline const QColor kSlate100 = slate_colours::kChipFill;
// The slate of the settings cards and panels (they keep their colours in every theme): their
// secondary text, the rule between sections, a card's outline at rest, a small control's outline
// (a field, an outlined button).
inline const QColor& kSlateMuted = slate_colours::kMuted;
inline const QColor& kSlateRule = slate_colours::kRule;
inline const QColor& kSlateCardLine = slate_colours::kChipLine;
inline const QColor kSlateControlLine(0x94, 0xA3, 0xB8);
// A warning's text, and the amber of a warning's badge and a favourite's star.
inline const QColor kWarnText(0xB4, 0x53, 0x09);
inline const QColor kAmberAccent(0xF5, 0x9E, 0x0B);

// A pressed card's shade.
inline const QColor kPressShade(0, 0, 0, 14);

inline const QColor kRed600(0xE5, 0x39, 0x35);
inline const QColor kRed700(0xD3, 0x2F, 0x2F);
inline const QColor kRed800(0xC6, 0x28, 0x28);
inline const QColor kGreen600(0x43, 0xA0, 0x47);
inline const QColor kGreen700(0x38, 0x8E, 0x3C);
inline const QColor kGreen800(0x2E, 0x7D, 0x32);
inline const QColor kGreen900(0x1B, 0x5E, 0x20);
inline const QColor kBlue600(0x1E, 0x88, 0xE5);
inline const QColor kBlue700(0x19, 0x76, 0xD2);
inline const QColor kBlue800(0x15, 0x65, 0xC0);
inline const QColor kBlue50(0xE3, 0xF2, 0xFD);
inline const QColor kBlue100(0xBB, 0xDE, 0xFB);
inline const QColor kBlue200(0x90, 0xCA, 0xF9);
inline const QColor kPurple700(0x7B, 0x1F, 0xA2);
inline const QColor kPurple800(0x6A, 0x1B, 0x9A);
inline const QColor kOrange800(0xEF, 0x6C, 0x00);
inline const QColor kAmber700(0xFF, 0xA0, 0x00);
inline const QColor kTeal600(0x00, 0x89, 0x7B);
inline const QColor kTeal800(0x00, 0x69, 0x5C);
inline const QColor kYellow200(0xFF, 0xF5, 0x9D);
inline const QColor kGrey300(0xE0, 0xE0, 0xE0);
inline const QColor kGrey500(0x9E, 0x9E, 0x9E);
inline const QColor kGrey600(0x75, 0x75, 0x75);
inline const QColor kBlueGrey200(0xB0, 0xBE, 0xC5);
inline const QColor kBlueGrey700(0x45, 0x5A, 0x64);

// The library browser's own shades: the trash band, the research badge, the suggestion dots and
// button lines, the gems and bookmarks row.
inline const QColor kTrashBand(0xFD, 0xEC, 0xEC);
inline const QColor kResearchTeal(0x0F, 0x4C, 0x5C);
inline const QColor kOrange600(0xFB, 0x8C, 0x00);
inline const QColor kLibraryButtonLine(0xDD, 0xE3, 0xE6);
inline const QColor kGemBlue(0x3B, 0x6F, 0xD8);
inline const QColor kGemOrange(0xE0, 0x7B, 0x00);
inline const QColor kUnmatchedGrey(0x9A, 0xA5, 0xAB);
inline const QColor kMissingRed(0xB0, 0x41, 0x3E);
inline const QColor kGemPale(0xF3, 0xF7, 0xFF);
inline const QColor kBookmarkPale(0xFF, 0xF6, 0xEC);
// The white behind a tile's pencil, a little see-through.
inline const QColor kPencilGround(255, 255, 255, 220);

// "#RRGGBB" for a style sheet or rich text.
inline QString hex(const QColor& c) {
    return c.name(QColor::HexRgb).toUpper();
}

// The colour at the given opacity, as "#AARRGGBB" for a style sheet.
inline QString tint(const QColor& c, double alpha) {
    QColor t = c;
    t.setAlphaF(float(alpha));
    return t.name(QColor::HexArgb);
}

} // namespace zelvora::palette
