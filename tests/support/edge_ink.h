#pragma once

#include <QHash>
#include <QImage>
#include <QWidget>
#include <utility>

namespace zelvora::test {

// Whether a picture of `w` has ink on its first and on its last row of pixels: a line of text
// cut at the widget's edge. Ink is a pixel far in grey from the picture's most common colour.
inline std::pair<bool, bool> inkOnEdgeRows(QWidget* w) {
    const QImage shown = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (shown.isNull()) return {false, false};
    QHash<QRgb, int> counts;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) ++counts[shown.pixel(x, y)];
    QRgb ground = shown.pixel(0, 0);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(ground)) ground = it.key();
    const auto inked = [&](int y) {
        for (int x = 0; x < shown.width(); ++x)
            if (qAbs(qGray(shown.pixel(x, y)) - qGray(ground)) > 60) return true;
        return false;
    };
    return {inked(0), inked(shown.height() - 1)};
}

} // namespace zelvora::test
