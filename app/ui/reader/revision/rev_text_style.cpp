/*
 * Turns one RevTextStyle into the forms Qt takes: a font, character and block formats, inline HTML
 * and settings on a widget. The pixel size comes from font() in each of them and the line pitch is
 * size times lineHeight, so a text looks alike whichever form is used. revBlueStyle fills in one
 * such style for a given size.
 */
#include "ui/reader/revision/rev_text_style.h"

#include <QPalette>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace zelvora {

QFont RevTextStyle::font() const {
    QFont f;
    f.setFamilies(families);
    // Qt wants whole pixels of at least 1: a size of 13.5 becomes 14 and 0.3 becomes 1.
    f.setPixelSize(std::max(1, int(std::lround(size))));
    return f;
}

QTextCharFormat RevTextStyle::charFormat() const {
    QTextCharFormat format;
    // Only what font() sets goes into the format, so weight or italics of the text it is merged
    // into are kept.
    format.setFont(font(), QTextCharFormat::FontPropertiesSpecifiedOnly);
    format.setForeground(color);
    return format;
}

QTextBlockFormat RevTextStyle::blockFormat() const {
    QTextBlockFormat format;
    // With size 20 and lineHeight 1.6 a line is at least 32 pixels high.
    format.setLineHeight(size * lineHeight, QTextBlockFormat::MinimumHeight);
    return format;
}

QString RevTextStyle::html(const QString& innerHtml) const {
    QStringList quoted;
    for (const QString& family : families) {
        QString name = family;
        // The name goes between single quotes inside a double-quoted attribute, so either kind of
        // quote in it would end one of them early.
        name.remove(QLatin1Char('\'')).remove(QLatin1Char('"'));
        quoted << QLatin1Char('\'') + name + QLatin1Char('\'');
    }
    // A length in px is a minimum line height for Qt's rich text, as blockFormat() gives.
    return QStringLiteral(
               "<div style=\"color:%1; font-size:%2px; line-height:%3px; font-family:%4\">%5</div>")
        .arg(color.name(QColor::HexRgb))
        .arg(font().pixelSize())
        .arg(size * lineHeight)
        .arg(quoted.join(QLatin1Char(',')), innerHtml);
}

void RevTextStyle::applyTo(QWidget* widget) const {
    if (!widget) return;
    widget->setFont(font());
    QPalette pal = widget->palette();
    // Labels draw with WindowText and text edits with Text, so both roles get the colour.
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    widget->setPalette(pal);
    if (auto* edit = qobject_cast<QTextEdit*>(widget)) {
        QTextDocument* doc = edit->document();
        doc->setDefaultFont(font());
        QTextCursor all(doc);
        all.select(QTextCursor::Document);
        // Merging changes the line height alone and keeps alignment and margins of the blocks.
        all.mergeBlockFormat(blockFormat());
    }
}

RevTextStyle revBlueStyle(double size) {
    return RevTextStyle{
        .color = QColor(0x26, 0x32, 0x38),
        .size = size,
        .lineHeight = 1.6,
        .families = {QStringLiteral("KoPubWorldBatang"), QStringLiteral("NotoSerifKR"),
                     QStringLiteral("AppleMyungjo"), QStringLiteral("Batang"),
                     QStringLiteral("Noto Serif CJK KR")},
    };
}

} // namespace zelvora
