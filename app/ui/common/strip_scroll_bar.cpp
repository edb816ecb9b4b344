#include "ui/common/strip_scroll_bar.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>
#include <utility>
#include <vector>

namespace zelvora {

StripScrollBar::StripScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {}

QPaintDevice* StripScrollBar::redirected(QPoint* offset) const {
    if (!_strip) return QScrollBar::redirected(offset);
    if (offset) *offset = _stripAt;
    return _strip;
}

void StripScrollBar::paintEvent(QPaintEvent* event) {
    // Across, a bar is never more rows than its thickness.
    if (orientation() != Qt::Vertical) return QScrollBar::paintEvent(event);
    // The strips first: while a painter of the bar's own is open, no other may begin on it.
    const std::vector<std::pair<QPoint, QImage>> strips = _paintedStrips(event->rect() & rect());
    QPainter painter(this);
    for (const auto& [at, image] : strips) painter.drawImage(at, image);
}

void StripScrollBar::paintStrips(QPainter& painter, const QRect& area) {
    for (const auto& [at, image] : _paintedStrips(area & rect())) painter.drawImage(at, image);
}

void StripScrollBar::drawInStrips(QPainter& painter, const QStyleOptionSlider& option, const QWidget* bar) {
    const QRect area = option.rect;
    if (option.orientation != Qt::Vertical || !bar->styleSheet().isEmpty()) {
        bar->style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, bar);
        return;
    }
    const qreal ratio = painter.device()->devicePixelRatioF();
    for (int at = 0; at < area.height(); at += kStripLength) {
        const QRect strip(area.left(), area.top() + at, area.width(), std::min(kStripLength, area.height() - at));
        QImage image(strip.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter part(&image);
        part.translate(-strip.topLeft());
        bar->style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &part, bar);
        part.end();
        painter.drawImage(strip.topLeft(), image);
    }
}

std::vector<std::pair<QPoint, QImage>> StripScrollBar::_paintedStrips(const QRect& area) {
    const qreal ratio = devicePixelRatioF();
    // The scroll bar's own paint, with its hover and pressed parts, once into each strip: the
    // style sets clips of its own, which would undo a clip of ours, but not the strip's edges.
    // A style sheet of the bar's own draws its slider's edges whole, past a strip's end: such a bar
    // is painted in one piece.
    const int length = styleSheet().isEmpty() ? kStripLength : std::max(1, area.height());
    std::vector<std::pair<QPoint, QImage>> strips;
    for (int at = 0; at < area.height(); at += length) {
        const QRect strip(area.left(), area.top() + at, area.width(), std::min(length, area.height() - at));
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
    return strips;
}

} // namespace zelvora
