/*
 * Lays out, scrolls, paints and selects text across a column of separate text documents. setPieces
 * resets everything and starts _layoutSome, which places documents in order until its time is up
 * and then continues from a zero-delay timer. The index _next parts the pieces with a known place
 * from the rest: painting, hit testing and the scroll range look only at those before it. A
 * selection is a pair of places, each a piece and a position, which _selectedIn turns into one
 * range per piece.
 */
#include "ui/preview/epub_chapter_view.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <cmath>

namespace zelvora {

EpubChapterView::EpubChapterView(QWidget* parent) : QAbstractScrollArea(parent) {
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::StrongFocus);
    _step.setSingleShot(true);
    _step.setInterval(0);
    connect(&_step, &QTimer::timeout, this, &EpubChapterView::_layoutSome);
}

// Layout of the first slice happens inside this call, so a short or empty chapter emits laidOut
// before it returns; connect to the signal first. The old selection and scroll position are
// dropped, as they belong to the old pieces.
void EpubChapterView::setPieces(const QList<QTextDocument*>& pieces, int width) {
    // The width stays at least 1, since QTextDocument takes a text width of -1 to mean no
    // wrapping.
    _width = std::max(1, width);
    _pieces.clear();
    for (QTextDocument* doc : pieces) _pieces.append({doc, 0, 0});
    _next = 0;
    _anchor = _position = {};
    verticalScrollBar()->setValue(0);
    _layoutSome();
    viewport()->update();
}

QList<QTextDocument*> EpubChapterView::pieces() const {
    QList<QTextDocument*> out;
    for (const Piece& p : _pieces) out.append(p.doc);
    return out;
}

void EpubChapterView::_layoutSome() {
    QElapsedTimer clock;
    clock.start();
    // At least one piece per turn, then more while the slice lasts.
    do {
        if (_next >= _pieces.size()) break;
        Piece& piece = _pieces[_next];
        // A piece begins where the one before it ends, so pieces must be placed strictly in order.
        // Heights of 300 and 200 give tops of 0, 300 and 500. A document already deleted counts
        // with height 0.
        piece.top = _next > 0 ? _pieces[_next - 1].top + _pieces[_next - 1].height : 0;
        if (piece.doc) {
            piece.doc->setTextWidth(_width);
            piece.height = piece.doc->documentLayout()->documentSize().height();
        }
        ++_next;
    } while (clock.elapsed() < kLayoutSliceMs);
    _updateRange();
    viewport()->update();
    // The timer has no delay but goes through the event loop, so input and painting get their turn
    // between slices.
    if (_next < _pieces.size()) {
        _step.start();
        return;
    }
    Q_EMIT laidOut();
}

QString EpubChapterView::toPlainText() const {
    QStringList parts;
    for (const Piece& p : _pieces)
        if (p.doc) parts << p.doc->toPlainText();
    return parts.join(QLatin1Char('\n'));
}

std::optional<std::pair<int, int>> EpubChapterView::_selectedIn(int piece) const {
    if (_anchor.piece < 0 || _position.piece < 0 || _anchor == _position) return std::nullopt;
    // Ordering the two ends makes a drag upwards select the same text as a drag downwards.
    const Place from = std::min(_anchor, _position);
    const Place to = std::max(_anchor, _position);
    if (piece < from.piece || piece > to.piece || !_pieces.at(piece).doc) return std::nullopt;
    const int start = piece == from.piece ? from.position : 0;
    // characterCount includes the final paragraph separator, so the last cursor position is one
    // less. A selection from piece 1 at 40 to piece 3 at 5 gives 40 to the end, then all of piece
    // 2, then 0 to 5.
    const int end = piece == to.piece ? to.position : _pieces.at(piece).doc->characterCount() - 1;
    if (end <= start) return std::nullopt;
    return std::pair{start, end};
}

QString EpubChapterView::selectedText() const {
    QStringList parts;
    for (int i = 0; i < _pieces.size(); ++i) {
        const auto range = _selectedIn(i);
        if (!range) continue;
        QTextCursor cursor(_pieces.at(i).doc);
        cursor.setPosition(range->first);
        cursor.setPosition(range->second, QTextCursor::KeepAnchor);
        parts << cursor.selection().toPlainText();
    }
    return parts.join(QLatin1Char('\n'));
}

void EpubChapterView::_updateRange() {
    QScrollBar* bar = verticalScrollBar();
    const qreal height = _next > 0 ? _pieces[_next - 1].top + _pieces[_next - 1].height : 0;
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(20);
    // The range covers what is laid out so far and grows with each slice. A height of 1000.2 in a
    // viewport of 600 gives 0 to 401, rounded up so that the last line can be reached.
    bar->setRange(0, std::max(0, int(std::ceil(height)) - viewport()->height()));
}

void EpubChapterView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Only the range follows a resize; the text keeps the width given to setPieces.
    _updateRange();
}

void EpubChapterView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const int scroll = verticalScrollBar()->value();
    const QRectF clip = QRectF(event->rect()).translated(0, scroll);
    for (int i = 0; i < _next && i < _pieces.size(); ++i) {
        const Piece& piece = _pieces.at(i);
        if (!piece.doc || piece.top + piece.height < clip.top() || piece.top > clip.bottom()) continue;
        painter.save();
        painter.translate(0, piece.top - scroll);
        QAbstractTextDocumentLayout::PaintContext context;
        // The painter's origin is now the top of the piece, so the clip moves from chapter to
        // document coordinates. With a scroll of 500 and a piece at 450, the piece is drawn from
        // -50 and its clip starts 50 down.
        context.clip = clip.translated(0, -piece.top);
        context.palette = palette();
        if (const auto range = _selectedIn(i)) {
            QAbstractTextDocumentLayout::Selection selection;
            selection.cursor = QTextCursor(piece.doc);
            selection.cursor.setPosition(range->first);
            selection.cursor.setPosition(range->second, QTextCursor::KeepAnchor);
            selection.format.setBackground(palette().brush(QPalette::Highlight));
            selection.format.setForeground(palette().brush(QPalette::HighlightedText));
            context.selections.append(selection);
        }
        piece.doc->documentLayout()->draw(&painter, context);
        painter.restore();
    }
}

EpubChapterView::Place EpubChapterView::_hit(const QPoint& viewportPoint) const {
    const qreal y = viewportPoint.y() + verticalScrollBar()->value();
    for (int i = 0; i < _next && i < _pieces.size(); ++i) {
        const Piece& piece = _pieces.at(i);
        // A point below a piece goes on to the next, except at the last one laid out, which takes
        // points beneath it too. With heights of 300 and 200, y = 420 falls in the second piece at
        // 120.
        if (!piece.doc || (y > piece.top + piece.height && i + 1 < _next)) continue;
        const int at = piece.doc->documentLayout()->hitTest(QPointF(viewportPoint.x(), y - piece.top), Qt::FuzzyHit);
        // hitTest answers -1 when it finds nothing, which would read as no place at all, so it
        // becomes the start of the piece.
        return {i, std::max(0, at)};
    }
    return {};
}

void EpubChapterView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Both ends start at the same place, which counts as no selection, so a plain click clears
        // the old one.
        _anchor = _position = _hit(event->position().toPoint());
        viewport()->update();
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void EpubChapterView::mouseMoveEvent(QMouseEvent* event) {
    if ((event->buttons() & Qt::LeftButton) && _anchor.piece >= 0) {
        _position = _hit(event->position().toPoint());
        viewport()->update();
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void EpubChapterView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        // An empty selection leaves the clipboard as it was.
        if (const QString text = selectedText(); !text.isEmpty()) QGuiApplication::clipboard()->setText(text);
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

} // namespace zelvora
