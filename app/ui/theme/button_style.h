#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

namespace zelvora {

// What a button's own style sheet says besides its colours.
struct ButtonShape {
    int radius = 16;
    QString padding = QStringLiteral("4px 16px");
    // Further declarations of the button's rule ("font-weight: bold; min-height: 0;").
    QString extra = {};
    // Declarations of a toggle's checked state only ("font-weight: bold;").
    QString checkedExtra = {};
};

// The text colour of a control filled with `fill`: the theme's "on" colour of that fill where it
// is one of the palette's grounds (the highlight takes the highlighted text, a window, base or
// button ground their text), else whichever of the window text and the highlighted text reads
// better; either way made readable at 4.5:1 on the fill. A see-through fill counts as laid over
// `ground` (the palette's window when not given).
QColor onColourOf(const QColor& fill, const QPalette& palette, const QColor& ground = QColor());

// Every rule below states both the ground and the text of each state: the application's sheet
// fills every push button, and a button sheet that gave only one of the two would mix its own
// colour with the application's.

// A filled button: `fill` as its ground, the on colour of the fill as its text; bordered with
// `line` when given.
QString filledButtonSheet(const QColor& fill, const QPalette& palette, const ButtonShape& shape = {},
                          const QColor& line = QColor(), const QString& selector = QStringLiteral("QPushButton"));

// An outlined button: no ground of its own over `ground` (the palette's window when not given),
// a border of `line` and text of `accent`, made readable on the ground. `line` defaults to the
// accent.
QString outlinedButtonSheet(const QColor& accent, const QPalette& palette, const ButtonShape& shape = {},
                            const QColor& ground = QColor(), const QColor& line = QColor(),
                            const QString& selector = QStringLiteral("QPushButton"));

// A button that is checked or not (a tab, a switch's side, a chip): unchecked outlined with
// `line` over `ground` in the palette's text, checked filled with `checkedFill` (which may be
// see-through) in its on colour, bordered with `checkedLine` when given.
QString toggleButtonSheet(const QPalette& palette, const QColor& checkedFill, const QColor& line,
                          const ButtonShape& shape = {}, const QColor& ground = QColor(),
                          const QColor& checkedLine = QColor(),
                          const QString& selector = QStringLiteral("QPushButton"));

} // namespace zelvora
