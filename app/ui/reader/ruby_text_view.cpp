/*
 * Lays out one paragraph with QTextLayout, paints it with its ruby terms beneath the names, and
 * turns mouse and key input into a selection. Measuring, hit testing and painting share _layout,
 * so a height given to the parent, a clicked position and a drawn glyph agree on where the lines
 * are. Setters drop what their change makes stale: _dropMeasures for what moves text, _dropPicture
 * for looks alone. Mouse gestures change the selection through _setSelection and end in _finish,
 * which reports where it lies on screen.
 */
#include "ui/reader/ruby_text_view.h"

#include <QClipboard>
#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextOption>
#include <cmath>

namespace zelvora {

RubyTextView::RubyTextView(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The raised count makes earlier PictureKeys unequal to the next one, so the next paint draws
// directly and a later one may make a new picture.
void RubyTextView::_dropPicture() {
    ++_looks;
    _kept.drop();
}

// Needed for whatever can move a glyph. Zeroing the counts is enough to forget the heights, since
// heightForWidth reads just the first _heightsKept entries.
void RubyTextView::_dropMeasures() {
    _dropPicture();
    _heightsKept = 0;
    _heightsNext = 0;
    _shown.reset();
    _shownWidth = -1;
    _rubyAdvances.clear();
}

void RubyTextView::setContent(const RubyTextContent& content) {
    _content = content;
    _dropMeasures();
    // The old offsets index the old text, so they are reset here directly; selectionChanged is not
    // emitted for this.
    _anchor = _selStart = _selEnd = 0;
    updateGeometry();
    update();
}

void RubyTextView::setContent(const StyledParagraph& content) {
    setContent(RubyTextContent{content.text, HighlightSpans::formatRanges(content.spans), content.ruby});
}

void RubyTextView::setTextColour(const QColor& colour) {
    _textColour = colour;
    _dropPicture();
    update();
}

void RubyTextView::setGround(const QColor& ground) {
    // A see-through or invalid colour is stored as an invalid one, which paintEvent takes as the
    // sign to keep no picture.
    _ground = ground.isValid() && ground.alpha() == 255 ? ground : QColor();
    _dropPicture();
    update();
}

void RubyTextView::setLineHeight(double factor) {
    _lineHeight = factor > 0 ? factor : 1.0;
    _dropMeasures();
    updateGeometry();
    update();
}

void RubyTextView::setSelectable(bool selectable) {
    _selectable = selectable;
    if (selectable) {
        setCursor(Qt::IBeamCursor);
        setFocusPolicy(Qt::ClickFocus);
    } else {
        unsetCursor();
        setFocusPolicy(Qt::NoFocus);
        _dragging = false;
        // Collapses the selection to the anchor, so listeners get selectionChanged with an empty
        // text if something was selected.
        clearSelection();
    }
}

QFont RubyTextView::rubyFont() const {
    QFont f = font();
    // In the unit the base font is given in; 15 of it when the base has no size.
    if (f.pixelSize() > 0) {
        // An 18 px base gives 11.16, rounded to 11; the floor of 1 is there because Qt accepts no
        // pixel size of zero.
        f.setPixelSize(std::max(1, int(std::lround(f.pixelSize() * kRubyScale))));
    } else {
        const qreal base = f.pointSizeF() > 0 ? f.pointSizeF() : 15;
        f.setPointSizeF(base * kRubyScale);
    }
    f.setWeight(QFont::Bold);
    return f;
}

// With ruby present the band is added under each line, also those without a term, so the line
// spacing stays even.
qreal RubyTextView::_rubyBand() const {
    return _content.ruby.isEmpty() ? 0 : QFontMetricsF(rubyFont()).height();
}

qreal RubyTextView::_layout(QTextLayout& layout, qreal width) const {
    layout.setText(_content.text);
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFormats(_content.formats);
    const qreal fontHeight = QFontMetricsF(font()).height();
    // With a font height of 20, a factor of 1.5 and a ruby band of 12, the step is 42 and the lead
    // 5: lines start at 5 and 47, and the first one's ruby fills 25 to 37. A factor below 1 gives
    // no negative lead.
    const qreal lineStep = fontHeight * _lineHeight + _rubyBand();
    const qreal lead = std::max<qreal>(0, fontHeight * (_lineHeight - 1) / 2);
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max<qreal>(1, width));
        line.setPosition(QPointF(0, y + lead));
        // A line made taller than the font, by fallback glyphs for instance, pushes the next one
        // down by its own height plus the band when that exceeds the step.
        y += std::max(lineStep, line.height() + _rubyBand());
    }
    layout.endLayout();
    return y;
}

int RubyTextView::heightForWidth(int width) const {
    if (_content.text.isEmpty()) return 0;
    for (int i = 0; i < _heightsKept; ++i)
        if (_heights[size_t(i)].first == width) return _heights[size_t(i)].second;
    QTextLayout layout;
    // Measured in a temporary layout, so asking about other widths leaves the shown one alone.
    // Rounding up keeps the last line from losing a fraction of a pixel.
    const int h = int(std::ceil(_layout(layout, width)));
    _heights[size_t(_heightsNext)] = {width, h};
    // The slots are reused in a ring: a fifth width overwrites the first one kept.
    _heightsNext = (_heightsNext + 1) % kKeptHeights;
    _heightsKept = std::min(_heightsKept + 1, kKeptHeights);
    return h;
}

const QTextLayout& RubyTextView::_shownLayout() const {
    // Comparing widths here means a resize needs no handler of its own. The returned reference
    // lasts until the layout is next rebuilt or dropped.
    if (!_shown || _shownWidth != width()) {
        _shown = std::make_unique<QTextLayout>();
        // Kept shaped: drawing and hit tests would otherwise shape every line again.
        _shown->setCacheEnabled(true);
        _shownWidth = width();
        _layout(*_shown, _shownWidth);
    }
    return *_shown;
}

QSize RubyTextView::sizeHint() const {
    const int w = width() > 0 ? width() : 320;
    return {w, heightForWidth(w)};
}

void RubyTextView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        _dropMeasures();
        updateGeometry();
    } else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        _dropPicture();
    }
    QWidget::changeEvent(event);
}

void RubyTextView::hideEvent(QHideEvent* event) {
    // Only shown views hold a picture.
    _kept.drop();
    // Without a remembered key, the first paint after showing again draws directly instead of
    // making a picture at once.
    _drawnKey = {};
    QWidget::hideEvent(event);
}

qsizetype RubyTextView::_cursorAt(const QPointF& pos) const {
    const QTextLayout& layout = _shownLayout();
    if (layout.lineCount() == 0) return 0;
    QTextLine hit = layout.lineAt(0);
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // The last line starting at or above the point wins, so a click in the ruby band or gap
        // counts for the line above it. Points above the first line fall to the first, those below
        // the text to the last.
        if (pos.y() >= line.y()) hit = line;
    }
    return std::clamp<qsizetype>(hit.xToCursor(pos.x()), 0, _content.text.size());
}

void RubyTextView::_setSelection(qsizetype anchor, qsizetype cursor) {
    const qsizetype a = std::min(anchor, cursor), b = std::max(anchor, cursor);
    // Mouse moves within one character end here, without a repaint or a signal. The ends may come
    // in either order: anchor 8 and cursor 3 are stored as 3 to 8.
    if (a == _selStart && b == _selEnd) return;
    _selStart = a;
    _selEnd = b;
    update();
    emit selectionChanged(selectedText());
}

void RubyTextView::select(qsizetype start, qsizetype end) {
    start = std::clamp<qsizetype>(start, 0, _content.text.size());
    end = std::clamp<qsizetype>(end, 0, _content.text.size());
    _anchor = start;
    _setSelection(start, end);
}

// Unlike select, leaves _anchor alone, so selAnchorPos still tells where the gesture began.
void RubyTextView::selShow(qsizetype start, qsizetype end) {
    const qsizetype size = _content.text.size();
    _setSelection(std::clamp<qsizetype>(start, 0, size), std::clamp<qsizetype>(end, 0, size));
}

QPoint RubyTextView::selEdge(qsizetype pos, bool below) const {
    const QTextLayout& layout = _shownLayout();
    const QTextLine line = layout.lineForTextPosition(int(pos));
    if (!line.isValid()) return {0, below ? height() : 0};
    return QPointF(line.cursorToX(int(pos)), below ? line.y() + line.height() : line.y()).toPoint();
}

void RubyTextView::clearSelection() {
    _setSelection(_anchor, _anchor);
}

QString RubyTextView::selectedText() const {
    return _content.text.mid(_selStart, _selEnd - _selStart);
}

void RubyTextView::mousePressEvent(QMouseEvent* event) {
    if (!_selectable || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    _dragging = true;
    _anchor = _cursorAt(event->position());
    _setSelection(_anchor, _anchor);
    event->accept();
}

void RubyTextView::mouseMoveEvent(QMouseEvent* event) {
    if (!_dragging) return QWidget::mouseMoveEvent(event);
    _setSelection(_anchor, _cursorAt(event->position()));
    event->accept();
}

void RubyTextView::mouseReleaseEvent(QMouseEvent* event) {
    if (!_dragging) return QWidget::mouseReleaseEvent(event);
    _dragging = false;
    event->accept();
    _finish();
}

void RubyTextView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!_selectable) return QWidget::mouseDoubleClickEvent(event);
    const qsizetype at = _cursorAt(event->position());
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, _content.text);
    // In "red fox" a hit at 5 goes back to 4 and on to 7. A hit at 4 is already a word start and
    // is kept, since stepping back from there would reach 3 and take in the space.
    words.setPosition(at);
    qsizetype start = words.isAtBoundary() && (words.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
                          ? at
                          : words.toPreviousBoundary();
    // Stepping back moved the finder, so it is set to the hit again before looking forward. Either
    // step returns -1 when there is no further boundary, which the checks below turn into the
    // text's start or end.
    words.setPosition(at);
    qsizetype end = words.toNextBoundary();
    if (start < 0) start = 0;
    if (end < 0) end = _content.text.size();
    _anchor = start;
    _setSelection(start, end);
    // The release that follows a double click then goes to the base class, so the selection is not
    // reported twice.
    _dragging = false;
    event->accept();
    _finish();
}

void RubyTextView::keyPressEvent(QKeyEvent* event) {
    if (_selectable && event->matches(QKeySequence::Copy) && hasSelection()) {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(selectedText());
        return;
    }
    if (_selectable && event->matches(QKeySequence::SelectAll)) {
        select(0, _content.text.size());
        _finish();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RubyTextView::_finish() {
    // A plain click leaves an empty selection and is not reported.
    if (!hasSelection()) return;
    // Both points at the start's x, the lower one under the selection's last line.
    const QPoint above = selEdge(_selStart, false);
    const QPoint below(above.x(), selEdge(_selEnd, true).y());
    emit selectionFinished(mapToGlobal(above), mapToGlobal(below));
}

void RubyTextView::paintEvent(QPaintEvent*) {
    if (_content.text.isEmpty()) return;
    QPainter painter(this);
    if (!_ground.isValid() || hasSelection() || _dragging) {
        _kept.drop();
        _drawnKey = {};
        _draw(painter);
        return;
    }
    const PictureKey key{_looks, size(), devicePixelRatioF()};
    if (!_kept.holds(key.size, key.dpr, key.looks)) {
        _kept.drop();
        // The first paint with a new key only remembers it and draws directly; a second with the
        // same key falls through and makes the picture, which later ones reuse.
        if (_drawnKey != key) {
            _drawnKey = key;
            _draw(painter);
            return;
        }
    }
    _kept.draw(painter, key.size, key.dpr, key.looks, [this](QPainter& into) {
        into.setFont(font());
        _draw(into);
    }, _ground);
}

void RubyTextView::_draw(QPainter& painter) const {
    painter.setPen(_textColour.isValid() ? _textColour : palette().color(QPalette::WindowText));
    const QTextLayout& layout = _shownLayout();
    QList<QTextLayout::FormatRange> selections;
    if (hasSelection()) {
        QTextLayout::FormatRange sel;
        sel.start = int(_selStart);
        sel.length = int(_selEnd - _selStart);
        sel.format.setBackground(palette().color(QPalette::Highlight));
        sel.format.setForeground(palette().color(QPalette::HighlightedText));
        selections << sel;
    }
    layout.draw(&painter, QPointF(0, 0), selections);

    if (_content.ruby.isEmpty()) return;
    const QFont small = rubyFont();
    const QFontMetricsF metrics(small);
    painter.setFont(small);
    painter.setPen(kRubyColour);
    // Equal counts mean the widths still fit, because _dropMeasures empties the list whenever the
    // text or font changes.
    if (_rubyAdvances.size() != _content.ruby.size()) {
        _rubyAdvances.clear();
        for (const RubyMatch& m : _content.ruby) _rubyAdvances << metrics.horizontalAdvance(m.term);
    }
    for (qsizetype i = 0; i < _content.ruby.size(); ++i) {
        const RubyMatch& m = _content.ruby[i];
        const QTextLine line = layout.lineForTextPosition(int(m.start));
        if (!line.isValid()) continue;
        const qreal x1 = line.cursorToX(int(m.start));
        // A name wrapped onto the next line keeps its ruby under the part on the first line.
        const qsizetype lineEnd = line.textStart() + line.textLength();
        const qreal x2 = line.cursorToX(int(std::min(m.end, lineEnd)));
        const qreal textWidth = _rubyAdvances[i];
        // Centred under the name: from 40 to 100 with a term 30 wide, x is 55. A term wider than a
        // name at the left edge would start below 0 and is held at 0.
        const qreal x = std::max<qreal>(0, (x1 + x2 - textWidth) / 2);
        // drawText takes a baseline, so the ascent is added to put the top of the term right under
        // the line.
        const qreal baseline = line.y() + line.height() + metrics.ascent();
        painter.drawText(QPointF(x, baseline), m.term);
    }
}

} // namespace zelvora
