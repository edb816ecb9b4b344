/*
 * Wraps a label's plain text to its width and, where the height runs short, ends with the
 * remaining text elided. Measuring and painting share _layOut, so heightForWidth gives the height
 * that paintEvent then works with at the same width. QLabel supplies the text, font, margins and
 * palette, but its own drawing is replaced.
 */
#include "ui/mail/mail_fitted_text.h"

#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace zelvora {

MailFittedText::MailFittedText(QWidget* parent, Qt::Alignment alignment) : QLabel(parent), _alignment(alignment) {
    setTextFormat(Qt::PlainText);
    // Ignored across keeps a long text from widening the pane.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

int MailFittedText::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    QTextLayout layout;
    return int(std::ceil(_layOut(layout, width - m.left() - m.right()))) + m.top() + m.bottom();
}

QSize MailFittedText::sizeHint() const {
    const int w = width() > 0 ? width() : fontMetrics().averageCharWidth() * 40;
    return {w, heightForWidth(w)};
}

QSize MailFittedText::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    return {0, fontMetrics().lineSpacing() + m.top() + m.bottom()};
}

void MailFittedText::paintEvent(QPaintEvent*) {
    const QRect area = contentsRect();
    QTextLayout layout;
    const qreal whole = _layOut(layout, area.width());
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    const qreal spare = std::max(0.0, area.height() - whole);
    const qreal top = area.top() + (_alignment & Qt::AlignVCenter ? spare / 2 : _alignment & Qt::AlignBottom ? spare : 0);
    const Qt::Alignment across = _alignment & Qt::AlignHorizontal_Mask;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        if (i + 1 < layout.lineCount()) {
            const QTextLine next = layout.lineAt(i + 1);
            // QRect::bottom() is top + height - 1, so this allows half a pixel past the real edge.
            // With top 0, height 40 and lines of 16, the limit is 40.5: the third line would end
            // at 48, so the second takes the rest.
            if (top + next.y() + next.height() > area.bottom() + 1.5) {
                // The last line that fits takes the rest, cut.
                const QString rest = layout.text().mid(line.textStart()).replace(QChar::LineSeparator, u' ');
                p.drawText(QRectF(area.left(), top + line.y(), area.width(), line.height()), across | Qt::AlignTop,
                           fontMetrics().elidedText(rest, Qt::ElideRight, area.width()));
                return;
            }
        }
        line.draw(&p, QPointF(area.left(), top));
    }
}

qreal MailFittedText::_layOut(QTextLayout& layout, int width) const {
    // Each of several accounts' errors starts a line of its own.
    QString t = text();
    // QTextLayout handles one paragraph and breaks at a line separator, not at a newline.
    t.replace(u'\n', QChar::LineSeparator);
    layout.setText(t);
    layout.setFont(font());
    QTextOption option(_alignment & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Margins can leave no width, or a negative one.
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

} // namespace zelvora
