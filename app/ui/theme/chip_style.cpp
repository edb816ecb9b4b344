/*
 * Turns palette colours into a chip's style sheet, correcting text colours that would not read on
 * their ground. The sheet builder passes its text colours through the ink correction, which blends
 * towards black or white and measures each blend by relative luminance. Nothing is kept between
 * calls.
 */
#include "ui/theme/chip_style.h"

#include <cmath>

namespace zelvora {

namespace {

// Undoes the sRGB curve per channel before weighting, giving 0 for black and 1 for white; alpha is
// ignored.
double luminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

QColor mix(const QColor& from, const QColor& to, double t) {
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t), float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t));
}

} // namespace

// Argument order does not matter: white and black give 1.05 / 0.05 = 21 either way.
double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableInk(const QColor& ink, const QColor& ground, double ratio) {
    if (contrastRatio(ink, ground) >= ratio) return ink;
    // Away from the ground's side: a dark ground takes lighter ink, a light one darker ink.
    const QColor target = luminance(ground) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
    // Bisects for the smallest passing blend. `hi` has passed or is still 1, so an unreachable
    // ratio yields pure black or white.
    double lo = 0, hi = 1;
    for (int i = 0; i < 20; ++i) {
        const double mid = (lo + hi) / 2;
        if (contrastRatio(mix(ink, target, mid), ground) >= ratio) hi = mid;
        else lo = mid;
    }
    return mix(ink, target, hi);
}

QString chipStyleSheet(const QPalette& palette, const QColor& accent, bool bold, const QString& selector) {
    const QColor ground = palette.color(QPalette::Window);
    // A little over the 4.5:1 line, so rounding to whole colour steps never drops below it.
    const QColor text = readableInk(accent.isValid() ? accent : palette.color(QPalette::WindowText), ground, 4.8);
    // Takes the corrected text colour, not the raw accent, so border and text match.
    const QColor border = accent.isValid() ? text : palette.color(QPalette::Mid);
    const QColor chosen = palette.color(QPalette::Highlight);
    const QColor chosenText = readableInk(palette.color(QPalette::HighlightedText), chosen, 4.8);
    // `:checked` is appended to `selector`, so in a comma-separated list it would bind to the last
    // entry only.
    return QStringLiteral("%7 { color: %1; background: %2; border: 1px solid %3; border-radius: 12px; padding: 3px 10px;%6 }"
                          "%7:checked { color: %4; background: %5; border-color: %5; }")
        .arg(text.name(), ground.name(), border.name(), chosenText.name(), chosen.name(),
             bold ? QStringLiteral(" font-weight: bold;") : QString(), selector);
}

} // namespace zelvora
