#include "ui/research/scripture/sr_label.h"

#include <QPalette>

namespace zelvora {

void SrLabel::setInk(const QColor& ink) {
    // Set on the label, the colour stays when a theme sets the palette of the screen around it.
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, ink);
    pal.setColor(QPalette::Text, ink);
    setPalette(pal);
}

} // namespace zelvora
