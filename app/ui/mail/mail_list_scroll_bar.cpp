#include "ui/mail/mail_list_scroll_bar.h"

#include <QEnterEvent>
#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

namespace zelvora {

MailListScrollBar::MailListScrollBar(QWidget* parent) : StripScrollBar(parent) {}

bool MailListScrollBar::_showsKept() const {
    return !underMouse() && !_pressed && styleSheet().isEmpty() && orientation() == Qt::Vertical;
}

void MailListScrollBar::_coverAll(bool on) {
    if (testAttribute(Qt::WA_OpaquePaintEvent) != on) setAttribute(Qt::WA_OpaquePaintEvent, on);
}

void MailListScrollBar::paintEvent(QPaintEvent* event) {
    // Under the pointer or pressed, the bar shows the part it is over; a bar of a style sheet of
    // its own paints whole in any case.
    if (!_showsKept()) {
        _coverAll(false);
        return StripScrollBar::paintEvent(event);
    }
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const Look look{opt.minimum,    opt.maximum,    opt.sliderPosition, opt.sliderValue,     opt.pageStep,
                    opt.singleStep, int(opt.state), opt.upsideDown,     opt.palette.cacheKey(), style()};
    {
        QPainter painter(this);
        _kept.draw(painter, size(), devicePixelRatioF(), look, [this](QPainter& kept) { paintStrips(kept, rect()); });
    }
    // A picture that covers every pixel needs nothing painted under it: the next change of the
    // list's length repaints the bar alone, not the panes behind it, whose tall fills the raster
    // engine would hand to its thread pool.
    _coverAll(_kept.showsOpaque());
}

void MailListScrollBar::enterEvent(QEnterEvent* event) {
    // Painted as it comes from now on, which may leave pixels to what is behind it.
    _coverAll(false);
    StripScrollBar::enterEvent(event);
}

void MailListScrollBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) _coverAll(false);
    StripScrollBar::changeEvent(event);
}

void MailListScrollBar::mousePressEvent(QMouseEvent* event) {
    _coverAll(false);
    _pressed = true;
    StripScrollBar::mousePressEvent(event);
}

void MailListScrollBar::mouseReleaseEvent(QMouseEvent* event) {
    _pressed = false;
    StripScrollBar::mouseReleaseEvent(event);
}

} // namespace zelvora
