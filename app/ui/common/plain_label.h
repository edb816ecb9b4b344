#pragma once

#include <QColor>
#include <QLabel>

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

// A wrapping plain label of a pixel size and colour, on no background of its own.
inline QLabel* plainTintedLabel(QWidget* parent, const QString& name, int pixelSize, const QColor& colour, bool bold = false) {
    QLabel* l = plainWrappedLabel(QString(), name, parent);
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
    return l;
}

inline QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    return l;
}

// A dialog's title line: plain text, 16 pixels, bold.
inline QLabel* plainHeading(const QString& text, QWidget* parent) {
    QLabel* l = plainLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(16);
    f.setBold(true);
    l->setFont(f);
    return l;
}

} // namespace zelvora
