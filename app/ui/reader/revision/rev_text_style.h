#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QTextBlockFormat>
#include <QTextCharFormat>

class QWidget;

namespace zelvora {

// A text style of the revision views: colour, size in logical pixels, line height as a multiple
// of the size, and font families in fallback order.
struct RevTextStyle {
    QColor color;
    double size = 14;
    double lineHeight = 1;
    QStringList families;

    QFont font() const;
    QTextCharFormat charFormat() const;
    // The line pitch is size × lineHeight; a taller fallback glyph may still push its line down.
    QTextBlockFormat blockFormat() const;
    // Rich text in this style for a label or browser; `innerHtml` must already be escaped.
    QString html(const QString& innerHtml) const;
    // Font and colour of any widget; a text edit or browser also gets the line height on the
    // text it holds now (set its text first).
    void applyTo(QWidget* widget) const;

    bool operator==(const RevTextStyle&) const = default;
};

// The style of a proposal text in the revision box.
RevTextStyle revBlueStyle(double size);

} // namespace zelvora
