#include "ui/mail/mail_list_scroll_bar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

namespace zelvora {

MailListScrollBar::MailListScrollBar(QWidget* parent) : StripScrollBar(parent) {}

void MailListScrollBar::paintEvent(QPaintEvent* event) {
    // Under the pointer or pressed, the bar shows the part it is over; a bar of a style sheet of
    // its own paints whole in any case.
    if (underMouse() || _pressed || !styleSheet().isEmpty() || orientation() != Qt::Vertical)
        return StripScrollBar::paintEvent(event);
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const Look look{opt.minimum,    opt.maximum,    opt.sliderPosition, opt.sliderValue,     opt.pageStep,
                    opt.singleStep, int(opt.state), opt.upsideDown,     opt.palette.cacheKey(), style()};
    QPainter painter(this);
    _kept.draw(painter, size(), devicePixelRatioF(), look, [this](QPainter& kept) { paintStrips(kept, rect()); });
}

void MailListScrollBar::mousePressEvent(QMouseEvent* event) {
    _pressed = true;
    StripScrollBar::mousePressEvent(event);
}

void MailListScrollBar::mouseReleaseEvent(QMouseEvent* event) {
    _pressed = false;
    StripScrollBar::mouseReleaseEvent(event);
}

} // namespace zelvora
