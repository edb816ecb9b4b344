/*
 * Cuts the text to the longest prefix that, with an ellipsis, wraps into the allowed lines at the
 * current width, then caps the height to match. The full text is kept apart from the shown one, so
 * a resize, a font change or a new text starts again from the whole.
 */
#include "ui/common/text/elided_label.h"

#include <QFontMetrics>
#include <QResizeEvent>
#include <QTextLayout>
#include <cmath>

namespace zelvora {

ElidedLabel::ElidedLabel(const QString& text, int lines, QWidget* parent)
    : QLabel(parent), _full(text), _lines(std::max(1, lines)) {
    setWordWrap(true);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Shows the whole text for now; the first resize makes the first cut.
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
    // Counts the lines the text takes at this width; glyphs from fallback fonts (Hangul under a
    // Latin face) make lines taller than the face's own metrics, so heights are not compared.
    const auto lineCount = [&](const QString& t) {
        QTextLayout layout(t, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int lines = 0;
        qreal height = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(w);
            height += line.height();
            ++lines;
        }
        layout.endLayout();
        return std::pair<int, qreal>(lines, height);
    };
    const auto fits = [&](const QString& t) { return lineCount(t).first <= _lines; };
    QString shown = _full;
    if (!fits(shown)) {
        // Binary search over the prefix length. Rounding the middle up makes lo = mid advance:
        // with lo 4 and hi 5, mid is 5, where rounding down would give 4 forever. If no character
        // fits, lo stays 0 and the ellipsis stands alone.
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
    const qreal shownHeight = lineCount(shown).second;
    // The cap is never below one line of the label's own font plus 2 pixels.
    setMaximumHeight(std::max(int(std::ceil(shownHeight)), fm.height()) + 2);
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) _fit();
}

} // namespace zelvora
