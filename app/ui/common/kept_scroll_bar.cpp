/*
 * Replays a stored picture of the bar while its look is unchanged, and leaves painting to the base
 * class while the pointer is over it or a button is held.
 */
#include "ui/common/kept_scroll_bar.h"

#include "ui/common/strip_scroll_bar.h"

#include <QStyle>
#include <QStyleOptionSlider>

namespace zelvora {

KeptScrollBar::KeptScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

void KeptScrollBar::paintEvent(QPaintEvent* event) {
    // Under the pointer or pressed, the bar shows the part it is over: drawn as it comes.
    if (underMouse() || _pressed) return QScrollBar::paintEvent(event);
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    opt.subControls = QStyle::SC_All;
    // Fixed to no active part, so the picture depends only on the values gathered in the look
    // below.
    opt.activeSubControls = QStyle::SC_None;
    const Look look{opt.minimum,      opt.maximum, opt.sliderPosition, opt.pageStep, int(opt.state),
                    int(opt.orientation), opt.palette.cacheKey()};
    QPainter p(this);
    _kept.draw(p, opt.rect.size(), devicePixelRatioF(), look,
               [&](QPainter& kp) { StripScrollBar::drawInStrips(kp, opt, this); });
}

void KeptScrollBar::mousePressEvent(QMouseEvent* event) {
    // Set before the base handler, so a repaint made during it already bypasses the kept picture.
    _pressed = true;
    QScrollBar::mousePressEvent(event);
}

void KeptScrollBar::mouseReleaseEvent(QMouseEvent* event) {
    _pressed = false;
    QScrollBar::mouseReleaseEvent(event);
}

} // namespace zelvora
