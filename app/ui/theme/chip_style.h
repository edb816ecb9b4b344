#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

namespace zelvora {

// Contrast ratio of two opaque colours as the accessibility guidelines define it (1 to 21).
double contrastRatio(const QColor& a, const QColor& b);
// `ink` moved towards black or white just as far as needed to read at `ratio` on `ground`.
QColor readableInk(const QColor& ink, const QColor& ground, double ratio = 4.5);

// A rounded chip's style sheet in the colours of `palette` (the theme's): a plain chip shows the
// palette's text on its window colour, a checked one the highlighted text on the highlight.
// `accent`, when valid, tints the plain text and the border, kept readable on the ground.
// `selector` names the button class the sheet is for.
QString chipStyleSheet(const QPalette& palette, const QColor& accent = QColor(), bool bold = false,
                       const QString& selector = QStringLiteral("QPushButton"));

} // namespace zelvora
