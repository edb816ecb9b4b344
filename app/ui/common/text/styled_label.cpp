/*
 * Gives a label its font, text colour and mouse transparency, starting from the label's own font
 * and palette so that their other settings stay, and makes picture labels of a fixed size.
 */
#include "ui/common/text/styled_label.h"

#include <QLabel>
#include <QPixmap>

namespace zelvora {

QLabel* styleLabel(QLabel* l, int px, bool bold, const QColor& colour) {
    QFont f = l->font();
    f.setPixelSize(px);
    f.setBold(bold);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

QLabel* styledLabel(const QString& text, int px, bool bold, const QColor& colour, QWidget* parent) {
    return styleLabel(new QLabel(text, parent), px, bold, colour);
}

QLabel* pixmapLabel(const QPixmap& pm, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setPixmap(pm);
    // Logical size: a 40 by 40 pixmap with a device pixel ratio of 2 gives a 20 by 20 label.
    l->setFixedSize(pm.deviceIndependentSize().toSize());
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

} // namespace zelvora
