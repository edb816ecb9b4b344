#include "ui/mail/mail_list_scroll_bar.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <utility>
#include <vector>

namespace zelvora {

MailListScrollBar::MailListScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {}

QPaintDevice* MailListScrollBar::redirected(QPoint* offset) const {
    if (!_strip) return QScrollBar::redirected(offset);
    if (offset) *offset = _stripAt;
    return _strip;
}

void MailListScrollBar::paintEvent(QPaintEvent* event) {
    // Across, a bar is never more rows than its thickness.
    if (orientation() != Qt::Vertical) return QScrollBar::paintEvent(event);
    const QRect area = event->rect() & rect();
    const qreal ratio = devicePixelRatioF();
    // The scroll bar's own paint, with its hover and pressed parts, once into each strip: the
    // style sets clips of its own, which would undo a clip of ours, but not the strip's edges.
    std::vector<std::pair<QPoint, QImage>> strips;
    for (int at = 0; at < area.height(); at += kStripLength) {
        const QRect strip(area.left(), area.top() + at, area.width(), std::min(kStripLength, area.height() - at));
        QImage image(strip.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        _strip = &image;
        _stripAt = strip.topLeft();
        QPaintEvent part(strip);
        QScrollBar::paintEvent(&part);
        _strip = nullptr;
        strips.emplace_back(strip.topLeft(), std::move(image));
    }
    QPainter painter(this);
    for (const auto& [at, image] : strips) painter.drawImage(at, image);
}

} // namespace zelvora
