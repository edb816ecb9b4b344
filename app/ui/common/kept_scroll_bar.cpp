#include "ui/common/kept_scroll_bar.h"

#include <QStyle>
#include <QStyleOptionSlider>

namespace zelvora {

KeptScrollBar::KeptScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

void KeptScrollBar::paintEvent(QPaintEvent*) {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const Look look{opt.minimum,      opt.maximum, opt.sliderPosition, opt.pageStep, int(opt.state), int(opt.activeSubControls),
                    int(opt.orientation), opt.palette.cacheKey()};
    QPainter p(this);
    _kept.draw(p, opt.rect.size(), devicePixelRatioF(), look,
               [&](QPainter& kp) { style()->drawComplexControl(QStyle::CC_ScrollBar, &opt, &kp, this); });
}

} // namespace zelvora
