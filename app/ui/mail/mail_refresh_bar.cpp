#include "ui/mail/mail_refresh_bar.h"

#include <QAbstractAnimation>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <algorithm>

namespace zelvora {

MailRefreshBar::MailRefreshBar(QWidget* parent) : QProgressBar(parent) {
    setRange(0, 0);
    setTextVisible(false);
}

bool MailRefreshBar::event(QEvent* event) {
    // The style's animation tells its bar of each new step of the stripes.
    if (event->type() == QEvent::StyleAnimationUpdate) ++_steps;
    return QProgressBar::event(event);
}

QAbstractAnimation* MailRefreshBar::_animation() const {
    // The style parents the animation it runs for a bar to the bar; a stopped one is on its way out.
    for (QAbstractAnimation* a : findChildren<QAbstractAnimation*>(QString(), Qt::FindDirectChildrenOnly))
        if (a->state() == QAbstractAnimation::Running) return a;
    return nullptr;
}

QPixmap MailRefreshBar::_drawn(const QStyleOptionProgressBar& option, const Look& look) {
    ++_drawings;
    QPixmap picture(look.size * look.ratio);
    picture.setDevicePixelRatio(look.ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    // Each strip is its own image: the style sets clips of its own, which would undo a clip of ours.
    for (int x = 0; x < look.size.width(); x += kStripWidth) {
        const QRect strip(x, 0, std::min(kStripWidth, look.size.width() - x), look.size.height());
        QImage image(strip.size() * look.ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(look.ratio);
        image.fill(Qt::transparent);
        QPainter p(&image);
        // What a painter begun on the widget starts with.
        p.setPen(QPen(palette().brush(foregroundRole()), 1));
        p.setBackground(palette().brush(backgroundRole()));
        p.setFont(font());
        p.translate(-strip.topLeft());
        style()->drawControl(QStyle::CE_ProgressBar, &option, &p, this);
        p.end();
        painter.drawImage(strip.topLeft(), image);
    }
    return picture;
}

void MailRefreshBar::showEvent(QShowEvent* event) {
    QProgressBar::showEvent(event);
    // The stripes start again with the bar. The style stops its busy animation at its first step
    // after the bar was hidden; shown again before that, the bar would go on from a later step,
    // drawn anew, instead of from the first. An animation of Qt's styles is deleted, which is how
    // such a style lets go of one it stops itself, at no cost; another style's is stopped by a
    // drawing of the bar as not busy.
    QAbstractAnimation* running = _animation();
    if (!running) return;
    if (running->inherits("QStyleAnimation")) {
        delete running;
        return;
    }
    QStyleOptionProgressBar done;
    initStyleOption(&done);
    done.rect = QRect(0, 0, 1, 1);
    done.minimum = 0;
    done.maximum = done.progress = 1;
    QImage dot(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&dot);
    style()->drawControl(QStyle::CE_ProgressBar, &done, &p, this);
}

void MailRefreshBar::paintEvent(QPaintEvent*) {
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    const Look look{size(), devicePixelRatioF(), option.palette.cacheKey(), style(), int(option.state),
                    option.minimum, option.maximum, option.progress, int(option.direction), option.invertedAppearance};
    QAbstractAnimation* running = _animation();
    // No animation yet: the style draws the first step and starts one. An animation that has not
    // stepped since it started is at its first step still.
    const bool first = !running || (running == _started && _steps == _startedAt);
    QPixmap picture;
    if (first) {
        if (!_first || !(_first->look == look)) _first = Kept{look, _drawn(option, look)};
        else if (!running) {
            // The kept picture is shown; the style still starts its stripes' animation, from a
            // drawing of a bar too small to paint: of its contents only, where the stripes are,
            // without the groove's shaded shapes around them.
            QImage dot(1, 1, QImage::Format_ARGB32_Premultiplied);
            QPainter p(&dot);
            QStyleOptionProgressBar tiny = option;
            tiny.rect = QRect(0, 0, 1, 1);
            style()->drawControl(QStyle::CE_ProgressBarContents, &tiny, &p, this);
        }
        picture = _first->picture;
        if (!running) {
            _started = _animation();
            _startedAt = _steps;
        }
    } else {
        if (!_later || !(_later->look == look) || _stepOf != running || _stepsSeen != _steps) {
            _later = Kept{look, _drawn(option, look)};
            _stepOf = running;
            _stepsSeen = _steps;
        }
        picture = _later->picture;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture);
}

} // namespace zelvora
