#include "ui/mail/mail_refresh_bar.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <algorithm>

namespace zelvora {

MailRefreshBar::MailRefreshBar(QWidget* parent) : QProgressBar(parent) {
    setRange(0, 0);
    setTextVisible(false);
}

void MailRefreshBar::paintEvent(QPaintEvent* event) {
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    const qreal ratio = devicePixelRatioF();
    const QRect area = event->rect() & rect();
    QPainter painter(this);
    // Each strip is its own image: the style sets clips of its own, which would undo a clip of ours.
    for (int x = area.left(); x <= area.right(); x += kStripWidth) {
        const QRect strip(x, 0, std::min(kStripWidth, area.right() + 1 - x), height());
        QImage image(strip.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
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
}

} // namespace zelvora
