#pragma once

#include "ui/common/plain_label.h"

namespace zelvora {

// A plain-text label of the chronology's screens: a pixel size, a colour and a weight.
inline QLabel* chronoLabel(const QString& text, const QString& name, int px, const QColor& colour, int weight,
                           QWidget* parent) {
    QLabel* l = plainTintedLabel(parent, name, px, colour);
    l->setText(text);
    QFont f = l->font();
    f.setWeight(QFont::Weight(weight));
    l->setFont(f);
    return l;
}

} // namespace zelvora
