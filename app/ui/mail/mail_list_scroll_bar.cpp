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
    const Look look{size(),      devicePixelRatioF(), opt.minimum,      opt.maximum,   opt.sliderPosition,
                    opt.sliderValue, opt.pageStep,    opt.singleStep,   int(opt.state), opt.upsideDown,
                    opt.palette.cacheKey(), style()};
    qsizetype at = 0;
    while (at < _kept.size() && !(_kept[at].look == look)) ++at;
    if (at == _kept.size()) {
        ++_drawings;
        QPixmap picture(look.size * look.ratio);
        picture.setDevicePixelRatio(look.ratio);
        picture.fill(Qt::transparent);
        QPainter kept(&picture);
        paintStrips(kept, rect());
        kept.end();
        _kept.prepend(Kept{look, std::move(picture)});
        if (_kept.size() > kKeptLooks) _kept.removeLast();
        at = 0;
    } else if (at > 0) {
        _kept.move(at, 0);
        at = 0;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, _kept.first().picture);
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
