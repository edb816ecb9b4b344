/*
 * Shows a text with bold passages, wrapped to the widget's width and, for a quote, set on a
 * coloured ground with a bar at the left. The markers are parsed once at construction; wrapping
 * happens on demand. The last layout and a few recent heights are cached, because a parent layout
 * may ask for heights at several widths before the widget is painted at one of them.
 */
#include "ui/chronology/chrono_story_text.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTextLine>
#include <cmath>

namespace zelvora {

// Splitting at the markers puts bold pieces at odd positions: "a **b** c" gives "a b c" with one
// run at 2 of length 1. A marker left open makes the rest bold.
std::pair<QString, QList<ChronoStoryText::Run>> ChronoStoryText::boldRuns(const QString& marked) {
    const QStringList pieces = marked.split(QStringLiteral("**"));
    QString text;
    QList<Run> runs;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        QString piece = pieces[i];
        // Backticks go before the run is measured, so that starts and lengths fit the final text.
        piece.remove(QLatin1Char('`'));
        if (i % 2) runs.append({int(text.size()), int(piece.size())});
        text += piece;
    }
    return {text, runs};
}

ChronoStoryText::ChronoStoryText(const QString& marked, const Look& look, QWidget* parent)
    : QWidget(parent), _look(look), _font(font()) {
    std::tie(_text, _runs) = boldRuns(marked);
    _font.setPixelSize(look.px);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a parent layout would not call `heightForWidth`, and wrapped lines would
    // not get their room.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QMargins ChronoStoryText::_insets() const {
    // Measuring and painting both take the insets from here; if they differed, the text would wrap
    // differently from the height reserved for it.
    if (!quote()) return {};
    return {kBarWidth + kQuoteInset, kQuotePad, kQuoteInset, kQuotePad};
}

ChronoStoryText::~ChronoStoryText() = default;

int ChronoStoryText::_layOut(int width) const {
    width = std::max(width, 1);
    // Reused only for the same width; the text, font and look are not part of the check.
    if (_layout && _laidWidth == width) return _height;
    _layout = std::make_unique<QTextLayout>(_text, _font);
    QList<QTextLayout::FormatRange> formats;
    for (const Run& r : _runs) {
        QTextLayout::FormatRange range;
        range.start = r.start;
        range.length = r.length;
        range.format.setFontWeight(QFont::Bold);
        formats << range;
    }
    _layout->setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    _layout->setTextOption(option);
    // Each line takes the line height; its glyphs sit in the middle of it.
    const double step = std::max<double>(QFontMetricsF(_font).height(), _look.lineHeight * _look.px);
    double y = 0;
    _layout->beginLayout();
    for (QTextLine line = _layout->createLine(); line.isValid(); line = _layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y + (step - line.height()) / 2));
        y += step;
    }
    _layout->endLayout();
    _laidWidth = width;
    _height = int(std::ceil(y));
    // The width moves to the end of the list, and the oldest entry is dropped when the list is
    // full. Stepping `i` back after a removal keeps the next entry from being skipped.
    for (qsizetype i = 0; i < _heights.size(); ++i)
        if (_heights[i].first == width) _heights.remove(i--);
    if (_heights.size() == kKeptHeights) _heights.remove(0);
    _heights.append({width, _height});
    return _height;
}

int ChronoStoryText::_textHeight(int width) const {
    // The same lower bound as in `_layOut`, so that the lookup uses the widths stored there.
    width = std::max(width, 1);
    for (const auto& [w, h] : _heights)
        if (w == width) return h;
    return _layOut(width);
}

int ChronoStoryText::heightForWidth(int width) const {
    const QMargins m = _insets();
    return _textHeight(width - m.left() - m.right()) + m.top() + m.bottom();
}

QSize ChronoStoryText::sizeHint() const {
    // The height comes from heightForWidth at the width the column gives; a hint at a guessed
    // width would lay the text out once more for nothing.
    if (_layout) return {_laidWidth, heightForWidth(_laidWidth + _insets().left() + _insets().right())};
    // Before the first layout, one line's height stands in.
    return {200, int(std::ceil(_look.lineHeight * _look.px))};
}

QSize ChronoStoryText::minimumSizeHint() const { return {40, 0}; }

void ChronoStoryText::paintEvent(QPaintEvent* event) {
    const QMargins m = _insets();
    // The last layout may be for another width that was only being measured, so it is brought to
    // the painted width first.
    _layOut(width() - m.left() - m.right());
    QPainter p(this);
    if (quote()) {
        p.fillRect(rect(), _look.ground);
        p.fillRect(QRect(0, 0, kBarWidth, height()), _look.bar);
    }
    p.setPen(_look.colour);
    // The exposed rectangle lets the layout skip lines outside it.
    _layout->draw(&p, QPointF(m.left(), m.top()), {}, event->rect());
}

} // namespace zelvora
