#include "ui/reader/ruby_text_view.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <cmath>

namespace zelvora {

RubyTextView::RubyTextView(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void RubyTextView::setContent(const StyledParagraph& content) {
    _content = content;
    updateGeometry();
    update();
}

void RubyTextView::setTextColour(const QColor& colour) {
    _textColour = colour;
    update();
}

void RubyTextView::setLineHeight(double factor) {
    _lineHeight = factor > 0 ? factor : 1.0;
    updateGeometry();
    update();
}

QFont RubyTextView::rubyFont() const {
    QFont f = font();
    const qreal base = f.pointSizeF() > 0 ? f.pointSizeF() : 15;
    f.setPointSizeF(base * kRubyScale);
    f.setWeight(QFont::Bold);
    return f;
}

qreal RubyTextView::_rubyBand() const {
    return _content.ruby.isEmpty() ? 0 : QFontMetricsF(rubyFont()).height();
}

qreal RubyTextView::_layout(QTextLayout& layout, qreal width) const {
    layout.setText(_content.text);
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const qreal lineStep = QFontMetricsF(font()).height() * _lineHeight + _rubyBand();
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max<qreal>(1, width));
        line.setPosition(QPointF(0, y));
        y += std::max(lineStep, line.height() + _rubyBand());
    }
    layout.endLayout();
    return y;
}

int RubyTextView::heightForWidth(int width) const {
    if (_content.text.isEmpty()) return 0;
    QTextLayout layout;
    return int(std::ceil(_layout(layout, width)));
}

QSize RubyTextView::sizeHint() const {
    const int w = width() > 0 ? width() : 320;
    return {w, heightForWidth(w)};
}

void RubyTextView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) updateGeometry();
    QWidget::changeEvent(event);
}

void RubyTextView::paintEvent(QPaintEvent*) {
    if (_content.text.isEmpty()) return;
    QPainter painter(this);
    painter.setPen(_textColour.isValid() ? _textColour : palette().color(QPalette::WindowText));
    QTextLayout layout;
    _layout(layout, width());
    layout.draw(&painter, QPointF(0, 0), HighlightSpans::formatRanges(_content.spans));

    if (_content.ruby.isEmpty()) return;
    const QFont small = rubyFont();
    const QFontMetricsF metrics(small);
    painter.setFont(small);
    painter.setPen(QColor::fromRgba(kRubyColour));
    for (const RubyMatch& m : _content.ruby) {
        const QTextLine line = layout.lineForTextPosition(int(m.start));
        if (!line.isValid()) continue;
        const qreal x1 = line.cursorToX(int(m.start));
        // A name wrapped onto the next line keeps its ruby under the part on the first line.
        const qsizetype lineEnd = line.textStart() + line.textLength();
        const qreal x2 = line.cursorToX(int(std::min(m.end, lineEnd)));
        const qreal textWidth = metrics.horizontalAdvance(m.term);
        const qreal x = std::max<qreal>(0, (x1 + x2 - textWidth) / 2);
        const qreal baseline = line.y() + line.height() + metrics.ascent();
        painter.drawText(QPointF(x, baseline), m.term);
    }
}

} // namespace zelvora
