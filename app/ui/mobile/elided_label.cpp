/*
 * Shows a text in at most a given number of lines, cutting it with an ellipsis. The whole text is
 * kept apart from the shown one, so each resize or new text is fitted from the full string and a
 * wider label gets its words back.
 */
#include "ui/mobile/elided_label.h"

#include <QFontMetrics>
#include <QResizeEvent>

namespace zelvora {

ElidedLabel::ElidedLabel(const QString& text, int lines, QWidget* parent)
    : QLabel(parent), _full(text), _lines(std::max(1, lines)) {
    setWordWrap(true);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The text's width is ignored, so a long one cannot widen the layout.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setText(text);
    setProperty("fullText", text);
}

void ElidedLabel::setFullText(const QString& text) {
    _full = text;
    setProperty("fullText", text);
    _fit();
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    _fit();
}

void ElidedLabel::_fit() {
    const QFontMetrics fm(font());
    const int w = std::max(1, width());
    // Some fonts lead negatively: a line is as tall as the font, the rest come a line spacing apart.
    const int maxH = fm.height() + fm.lineSpacing() * (_lines - 1) + 1;
    const auto fits = [&](const QString& t) {
        return fm.boundingRect(QRect(0, 0, w, 100000), Qt::TextWordWrap, t).height() <= maxH;
    };
    QString shown = _full;
    if (!fits(shown)) {
        // Binary search for the longest prefix that fits with its ellipsis; rounding mid up makes
        // lo = mid advance: lo 4, hi 5 tries 5.
        int lo = 0, hi = int(_full.size());
        while (lo < hi) {
            const int mid = (lo + hi + 1) / 2;
            if (fits(_full.left(mid) + QChar(0x2026)))
                lo = mid;
            else
                hi = mid - 1;
        }
        shown = _full.left(lo) + QChar(0x2026);
    }
    if (shown != text()) setText(shown);
    setMaximumHeight(maxH + 2);
}

} // namespace zelvora
