#pragma once

#include <QColor>
#include <QLabel>
#include <QPalette>

namespace zelvora {

// A wrapping label for texts that come from the user's data or another device: never read as
// markup.
inline QLabel* plainWrappedLabel(const QString& text, const QString& name, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

// A wrapping plain label of a pixel size and colour. The colour is the label's palette, not a
// style sheet, so labels over a moving map cost little to draw again.
inline QLabel* plainTintedLabel(QLabel* l, const QString& name, int pixelSize, const QColor& colour, bool bold = false) {
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    l->setFont(f);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, colour);
    l->setPalette(palette);
    return l;
}
inline QLabel* plainTintedLabel(QWidget* parent, const QString& name, int pixelSize, const QColor& colour, bool bold = false) {
    return plainTintedLabel(new QLabel(parent), name, pixelSize, colour, bold);
}

inline QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    return l;
}

// A dialog's title line: plain text, 16 pixels unless said otherwise, bold.
inline QLabel* plainHeading(const QString& text, QWidget* parent, int pixelSize = 16) {
    QLabel* l = plainLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    f.setBold(true);
    l->setFont(f);
    return l;
}

} // namespace zelvora
