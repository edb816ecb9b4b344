/*
 * Scrolls a column of rows of differing heights, or shows one row as a page, with widgets only for
 * rows near the viewport. Scrolling, resizing and model changes end in _relayout, which picks the
 * rows in range, has the factory make their cells, measures and places them, then sets the scroll
 * bar. Row positions come from _heights (-1 if unmeasured), with estimates or the mean filling in,
 * summed lazily by _ensureTops. Code that changes a height must call _markTopsDirty and keep
 * _measuredSum and _measuredCount in step. As real heights replace guesses, the offset moves so
 * that visible rows stay put.
 */
#include "ui/common/paragraph_list_view.h"

#include "ui/common/paragraph_cell_factory.h"

#include <QApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QScroller>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>
#include <utility>
#include <cmath>

namespace zelvora {

namespace {

// Enough for every cell of a screen to be measured after a jump; each pass measures what the
// previous pass brought into view.
constexpr int kMaxLayoutPasses = 16;
constexpr int kWheelAnimationMs = 140;
constexpr int kSettleMs = 150;
constexpr int kWheelLinePixels = 20;

} // namespace

ParagraphListView::ParagraphListView(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("paragraphListView"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(kWheelLinePixels * 2);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ParagraphListView::_userScrolled);
    QScroller::grabGesture(viewport(), QScroller::TouchGesture);

    _wheelAnimation = new QVariantAnimation(this);
    _wheelAnimation->setDuration(kWheelAnimationMs);
    _wheelAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(_wheelAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setScrollOffset(v.toInt()); });

    _settleTimer.setSingleShot(true);
    _settleTimer.setInterval(kSettleMs);
    connect(&_settleTimer, &QTimer::timeout, this, &ParagraphListView::scrollSettled);
}

// The base class cuts connections only after this class's members are gone, so the model's are cut
// here; a signal in between would run _reset on destroyed members.
ParagraphListView::~ParagraphListView() {
    for (auto& c : _modelConnections)
        disconnect(c);
}

void ParagraphListView::setModel(QAbstractItemModel* model) {
    if (_model == model) return;
    for (auto& c : _modelConnections)
        disconnect(c);
    _modelConnections.clear();
    _model = model;
    _connectModel();
    _reset(false);
}

void ParagraphListView::_connectModel() {
    if (!_model) return;
    // Structural changes keep the pixel offset, whereas a model reset starts again at the top.
    // Either way the cells and measured heights go, as they are stored by row number and those
    // numbers may now mean other rows.
    auto resetKeeping = [this] { _reset(true); };
    _modelConnections = {
        connect(_model, &QAbstractItemModel::modelReset, this, [this] { _reset(false); }),
        connect(_model, &QAbstractItemModel::rowsInserted, this, resetKeeping),
        connect(_model, &QAbstractItemModel::rowsRemoved, this, resetKeeping),
        connect(_model, &QAbstractItemModel::rowsMoved, this, resetKeeping),
        connect(_model, &QAbstractItemModel::layoutChanged, this, resetKeeping),
        connect(_model, &QAbstractItemModel::destroyed, this, [this] { _reset(false); }),
        connect(_model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& tl, const QModelIndex& br) {
                    if (!tl.parent().isValid()) _rowsChanged(tl.row(), br.row());
                }),
    };
}

void ParagraphListView::setCellFactory(ParagraphCellFactory* factory) {
    if (_factory == factory) return;
    _factory = factory;
    _reset(true);
}

void ParagraphListView::setContentPadding(const QMargins& padding) {
    if (_padding == padding) return;
    _padding = padding;
    _relayout();
}

void ParagraphListView::setFlow(Flow flow) {
    if (_flow == flow) return;
    // Read before the cells go, because topmostVisibleRow looks through them. The row found
    // becomes the page, or is brought to the top of the list, so the reader stays at the same
    // paragraph.
    const int top = topmostVisibleRow();
    _flow = flow;
    for (auto it = _cells.begin(); it != _cells.end();) {
        const int row = it->first;
        ++it;
        _dropCell(row);
    }
    _offset = 0;
    _pendingAlign.reset();
    if (_flow == Flow::page) {
        _page = std::clamp(top, 0, std::max(0, _rowCount - 1));
        _relayout();
    } else if (top >= 0) {
        scrollToRow(top, 0.0);
    } else {
        _relayout();
    }
}

void ParagraphListView::setCurrentPage(int page) {
    // Clamping before the comparison makes a turn past either end do nothing: from page 0 a step
    // of -1 gives 0 again, with no layout and no signal.
    page = std::clamp(page, 0, std::max(0, _rowCount - 1));
    if (page == _page) return;
    _dropCell(_page);
    _page = page;
    _offset = 0;
    _relayout();
    Q_EMIT pageChanged(_page);
}

void ParagraphListView::_turnPage(int delta) {
    if (_rowCount > 0) setCurrentPage(_page + delta);
}

void ParagraphListView::_reset(bool keepOffset) {
    _wheelAnimation->stop();
    for (auto& [row, cell] : _cells) {
        cell->hide();
        cell->deleteLater();
    }
    _cells.clear();
    _rowCount = (_model && _factory) ? _model->rowCount() : 0;
    _heights.assign(size_t(_rowCount), -1);
    _otherWidths.clear();
    _otherWidthOrder.clear();
    _measuredSum = 0;
    _measuredCount = 0;
    _width = _cellWidth();
    _computeEstimates();
    _markTopsDirty(0);
    _pendingAlign.reset();
    _page = std::clamp(_page, 0, std::max(0, _rowCount - 1));
    if (!keepOffset) {
        _offset = 0;
        _page = 0;
    }
    _first = _last = -1;
    // The request is used up by this reset even if it cannot be met: a row past the new end, or
    // page flow, drops it.
    if (const auto at = std::exchange(_resetAlign, std::nullopt); at && at->first < _rowCount && _flow == Flow::list)
        _pendingAlign = at;
    _relayout();
    _pendingAlign.reset();
}

void ParagraphListView::alignAtNextReset(int row, double alignment) {
    _resetAlign = std::make_pair(std::max(0, row), std::clamp(alignment, 0.0, 1.0));
}

void ParagraphListView::_rowsChanged(int first, int last) {
    first = std::max(0, first);
    last = std::min(last, _rowCount - 1);
    if (first > last) return;
    // Heights dropped here move the mean that unmeasured rows follow, above the view as well: the
    // row under the reader keeps its place.
    const int anchor = _flow == Flow::list && !_pendingAlign && _first >= 0 && _first < _rowCount ? _first : -1;
    const int anchorY = anchor >= 0 ? _rowTop(anchor) - _offset : 0;
    for (int row = first; row <= last; ++row) {
        if (_heights[size_t(row)] >= 0) {
            _measuredSum -= _heights[size_t(row)];
            --_measuredCount;
            _heights[size_t(row)] = -1;
        }
        for (auto& heights : _otherWidths)
            heights[size_t(row)] = -1;
        if (_factory && _model) _estimates[size_t(row)] = _factory->estimateHeight(_model->index(row, 0), _width);
        auto it = _cells.find(row);
        if (it == _cells.end()) continue;
        if (!_factory->updateCell(it->second, _model->index(row, 0))) _dropCell(row);
    }
    _markTopsDirty(first);
    // If the anchor's top was 950 at offset 1000, anchorY is -50; should the new mean move that
    // top to 900, the offset becomes 950 and the row stays where it was on screen. At offset 0 the
    // list stays at its very top instead.
    if (anchor >= 0 && _offset > 0) _offset = _rowTop(anchor) - anchorY;
    _relayout();
}

void ParagraphListView::invalidateRow(int row) {
    if (row < 0 || row >= _rowCount) return;
    if (_cells.count(row)) {
        if (_measureRow(row)) _relayout();
        return;
    }
    if (_heights[size_t(row)] >= 0) {
        const int anchor = _flow == Flow::list && !_pendingAlign && _first >= 0 && _first < _rowCount ? _first : -1;
        const int anchorY = anchor >= 0 ? _rowTop(anchor) - _offset : 0;
        _measuredSum -= _heights[size_t(row)];
        --_measuredCount;
        _heights[size_t(row)] = -1;
        _markTopsDirty(row);
        if (anchor >= 0 && _offset > 0) _offset = _rowTop(anchor) - anchorY;
        _relayout();
    }
}

int ParagraphListView::_cellWidth() const {
    return std::max(1, viewport()->width() - _padding.left() - _padding.right());
}

void ParagraphListView::_computeEstimates() {
    _estimates.assign(size_t(_rowCount), 0);
    if (!_factory || !_model) return;
    for (int row = 0; row < _rowCount; ++row)
        _estimates[size_t(row)] = _factory->estimateHeight(_model->index(row, 0), _width);
}

void ParagraphListView::_switchWidth(int width) {
    if (width == _width) return;
    if (_width > 0 && _rowCount > 0) {
        // The heights of the width being left are kept, the oldest width going first once more
        // than kCachedWidths are stored, so returning to a width spares measuring the rows off
        // screen again. The current width never sits in the cache: its entry is taken out below.
        _otherWidths.insert(_width, std::move(_heights));
        _otherWidthOrder.removeAll(_width);
        _otherWidthOrder.append(_width);
        while (_otherWidthOrder.size() > kCachedWidths)
            _otherWidths.remove(_otherWidthOrder.takeFirst());
    }
    _width = width;
    if (auto it = _otherWidths.find(width); it != _otherWidths.end()) {
        _heights = std::move(*it);
        _otherWidths.erase(it);
        _otherWidthOrder.removeAll(width);
    } else {
        _heights.assign(size_t(_rowCount), -1);
    }
    _measuredSum = 0;
    _measuredCount = 0;
    for (int h : _heights)
        if (h >= 0) {
            _measuredSum += h;
            ++_measuredCount;
        }
    // A factory whose guesses ignore the width keeps them: asking again for every row cost more
    // than the rest of a column drag's step.
    if (_estimates.size() != size_t(_rowCount) || !_factory || _factory->estimatesFollowWidth()) _computeEstimates();
    _markTopsDirty(0);
    // Live cells are measured again at the new width by the layout that follows.
    for (auto& [row, cell] : _cells) {
        if (_heights[size_t(row)] < 0) continue;
        _measuredSum -= _heights[size_t(row)];
        --_measuredCount;
        _heights[size_t(row)] = -1;
    }
}

// Only the lowest changed row matters, since a row's top depends on the rows above it alone;
// _rowCount + 1 stands for nothing to do.
void ParagraphListView::_markTopsDirty(int from) {
    _topsDirtyFrom = std::min(_topsDirtyFrom, std::max(0, from));
}

// Keeps two running totals per row: the pixels of rows with a height or estimate, and the number
// of rows that follow the mean. Rows of 40, unknown, 60, unknown give _tops 0, 40, 40, 100, 100
// and _meanRowsAbove 0, 0, 1, 1, 2. With the mean applied later, a measurement that shifts it
// needs no new walk over the rows above.
void ParagraphListView::_ensureTops() const {
    const size_t n = size_t(_rowCount) + 1;
    if (_tops.size() != n || _meanRowsAbove.size() != n) {
        _tops.assign(n, 0);
        _meanRowsAbove.assign(n, 0);
        _topsDirtyFrom = 0;
    }
    if (_topsDirtyFrom > _rowCount) return;
    const size_t from = size_t(_topsDirtyFrom);
    int y = _tops[from];
    int meanRows = _meanRowsAbove[from];
    for (size_t row = from; row < size_t(_rowCount); ++row) {
        _tops[row] = y;
        _meanRowsAbove[row] = meanRows;
        const int fixed = _heights[row] >= 0 ? _heights[row] : _estimates[row];
        if (fixed > 0) y += fixed;
        else ++meanRows;
    }
    _tops[size_t(_rowCount)] = y;
    _meanRowsAbove[size_t(_rowCount)] = meanRows;
    _topsDirtyFrom = _rowCount + 1;
}

int ParagraphListView::_meanHeight() const {
    return _measuredCount > 0 ? int(_measuredSum / _measuredCount) : kDefaultEstimate;
}

// Needs _ensureTops to have run. In the example there, a mean of 50 puts row 3 at 100 + 1 * 50 =
// 150; row _rowCount gives the height of the whole stack.
int ParagraphListView::_stackedTop(int row) const {
    return _tops[size_t(row)] + _meanRowsAbove[size_t(row)] * _meanHeight();
}

// Uses the same order as _ensureTops (measured, estimated, mean); if the two differed, cells would
// overlap or leave gaps.
int ParagraphListView::rowHeight(int row) const {
    if (row < 0 || row >= _rowCount) return 0;
    if (_heights[size_t(row)] >= 0) return _heights[size_t(row)];
    if (_estimates[size_t(row)] > 0) return _estimates[size_t(row)];
    return _meanHeight();
}

bool ParagraphListView::isRowMeasured(int row) const {
    return row >= 0 && row < _rowCount && _heights[size_t(row)] >= 0;
}

int ParagraphListView::_rowTop(int row) const {
    _ensureTops();
    return _padding.top() + _stackedTop(std::clamp(row, 0, _rowCount));
}

int ParagraphListView::_contentHeight() const {
    if (_flow == Flow::page)
        return _rowCount == 0 ? 0 : _padding.top() + rowHeight(_page) + _padding.bottom();
    _ensureTops();
    return _padding.top() + _stackedTop(_rowCount) + _padding.bottom();
}

int ParagraphListView::maxScrollOffset() const {
    return std::max(0, _contentHeight() - viewport()->height());
}

int ParagraphListView::_rowAtContentY(int y) const {
    if (_rowCount == 0) return -1;
    _ensureTops();
    const int local = y - _padding.top();
    // The first row whose top lies below `local`, less one.
    int lo = 0;
    int hi = _rowCount;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (_stackedTop(mid) <= local) lo = mid + 1;
        else hi = mid;
    }
    // With tops 0, 40, 90 and 150, a local y of 100 ends the search at row 3, so row 2 is the
    // answer. A y above the first row or below the last is clamped to that row.
    return std::clamp(lo - 1, 0, _rowCount - 1);
}

int ParagraphListView::_alignedOffset(int row, double alignment) const {
    // Room left beside the row: a row of 100 with its top at 2000, centred (0.5) in a viewport of
    // 600, gives 2000 - 250 = 1750. For a row taller than the viewport it is negative, and an
    // alignment of 1 still brings the bottom edges together. The caller clamps the result.
    const int free = viewport()->height() - rowHeight(row);
    return _rowTop(row) - int(std::lround(free * alignment));
}

bool ParagraphListView::_measureRow(int row) {
    QWidget* cell = _cells.at(row);
    int h = cell->hasHeightForWidth() ? cell->heightForWidth(_width) : -1;
    if (h < 0) h = cell->sizeHint().height();
    // At least 1, because -1 marks an unmeasured row and _ensureTops counts a height of 0 as
    // unknown too.
    h = std::max({1, h, cell->minimumHeight()});
    int& stored = _heights[size_t(row)];
    if (stored == h) return false;
    if (stored >= 0) {
        _measuredSum -= stored;
        --_measuredCount;
    }
    stored = h;
    _measuredSum += h;
    ++_measuredCount;
    // Rows without an estimate of their own follow the mean, which is applied as the tops are read.
    _markTopsDirty(row);
    return true;
}

bool ParagraphListView::_remeasureLiveCells() {
    bool changed = false;
    for (auto& [row, cell] : _cells)
        changed |= _measureRow(row);
    return changed;
}

void ParagraphListView::_dropCell(int row) {
    auto it = _cells.find(row);
    if (it == _cells.end()) return;
    QWidget* cell = it->second;
    _cells.erase(it);
    cell->hide();
    // Later: the cell may be the sender of whatever made it leave.
    cell->deleteLater();
}

void ParagraphListView::setCacheExtent(int pixels) {
    pixels = std::max(0, pixels);
    if (pixels == _cacheExtent) return;
    _cacheExtent = pixels;
    _relayout();
}

void ParagraphListView::_relayout() {
    // Making, measuring and placing cells can bring resize or layout events back here; a nested
    // call would change _cells while this one walks it.
    if (_inLayout) return;
    _inLayout = true;
    const int vh = viewport()->height();
    const int oldFirst = _first;
    const int oldLast = _last;

    // The anchor is a row of the previous layout (measured, under the reader's eyes) at the
    // viewport position the new offset gives it; rows measured above it then move the offset,
    // not the content. A jump far away anchors at its own row instead.
    int anchorRow = -1;
    int anchorY = 0;
    if (_flow == Flow::list && !_pendingAlign && _rowCount > 0) {
        anchorRow = _first >= 0 && _first < _rowCount ? _first : _rowAtContentY(_offset);
        // Taken with the old width's heights, hence before _switchWidth: this is the place on
        // screen the row must keep. If rows above it then turn out 30 pixels taller, its top and
        // the offset both grow by 30.
        anchorY = _rowTop(anchorRow) - _offset;
        if (anchorY < -2 * std::max(1, vh) || anchorY > 2 * std::max(1, vh)) {
            anchorRow = _rowAtContentY(_offset);
            anchorY = _rowTop(anchorRow) - _offset;
        }
    }
    _switchWidth(_cellWidth());

    int first = -1;
    int last = -1;
    // Measured heights shift the rows below and so alter which rows are in range. A pass that
    // changes no height ends the loop; the limit bounds the work of one layout.
    for (int pass = 0; pass < kMaxLayoutPasses; ++pass) {
        if (_rowCount == 0) break;
        if (_flow == Flow::page) {
            first = last = _page;
        } else {
            // An asked-for alignment wins over the anchor and is worked out afresh in each pass,
            // as heights measured in the previous one move its row.
            if (_pendingAlign)
                _offset = _alignedOffset(_pendingAlign->first, _pendingAlign->second);
            else if (anchorRow >= 0 && _offset > 0)
                _offset = _rowTop(anchorRow) - anchorY;
            _offset = std::clamp(_offset, 0, maxScrollOffset());
            first = _rowAtContentY(std::max(_offset - _cacheExtent, _padding.top()));
            last = _rowAtContentY(_offset + std::max(1, vh) - 1 + _cacheExtent);
            // Padding alone in view: no row meets the viewport.
            if (_rowTop(first) >= _offset + vh + _cacheExtent || _rowTop(last + 1) <= _offset - _cacheExtent)
                first = last = -1;
        }
        bool changed = false;
        if (first >= 0 && _factory && _model) {
            for (int row = first; row <= last; ++row) {
                // The rows measured above pushed this one out of view: no cell to make and drop.
                if (_flow == Flow::list && row > first && _rowTop(row) >= _offset + vh + _cacheExtent) {
                    last = row - 1;
                    break;
                }
                if (_cells.count(row)) {
                    if (_heights[size_t(row)] < 0) changed |= _measureRow(row);
                    continue;
                }
                QWidget* cell = _factory->createCell(_model->index(row, 0), viewport());
                if (!cell) continue;
                if (cell->parentWidget() != viewport()) cell->setParent(viewport());
                // Style and font reach a widget when it is polished; measured earlier, it could
                // report a height it will not have on screen.
                cell->ensurePolished();
                _cells.emplace(row, cell);
                changed |= _measureRow(row);
            }
        }
        if (!changed) break;
    }
    if (_flow == Flow::page) _offset = std::clamp(_offset, 0, maxScrollOffset());

    // The cells on screen move as one picture: the viewport shifts what it shows by the move of a
    // cell that stays, and paints only the strip brought in, where moving each cell repainted the
    // whole viewport. A cell whose place changed otherwise is put right below.
    if (_flow == Flow::list) {
        // One cell that is shown and stays is enough to tell the move. QWidget::scroll carries the
        // child widgets along, so those that moved by the same amount are already in place when
        // the geometry is set below.
        for (const auto& [row, cell] : _cells) {
            if (cell->isHidden() || row < first || row > last) continue;
            const int shift = _rowTop(row) - _offset - cell->y();
            if (shift != 0 && std::abs(shift) < vh && cell->width() == _width) viewport()->scroll(0, shift);
            break;
        }
    }

    for (auto it = _cells.begin(); it != _cells.end();) {
        const int row = it->first;
        ++it;
        if (first < 0 || row < first || row > last) _dropCell(row);
    }
    const int x = _padding.left();
    for (auto& [row, cell] : _cells) {
        const int top = _flow == Flow::page ? _padding.top() : _rowTop(row);
        cell->setGeometry(x, top - _offset, _width, rowHeight(row));
        if (cell->isHidden()) cell->show();
    }

    QScrollBar* bar = verticalScrollBar();
    // setRange and setValue can emit valueChanged; the flag keeps _userScrolled from taking that
    // for the user's scrolling and stopping the wheel animation.
    _settingScrollBar = true;
    bar->setRange(0, maxScrollOffset());
    bar->setPageStep(std::max(1, vh));
    bar->setValue(_offset);
    _settingScrollBar = false;

    // State is stored and the guard lifted before any signal goes out, so a slot may read the
    // range or scroll again and get a full layout.
    _first = first;
    _last = last;
    _inLayout = false;
    if (_first != oldFirst || _last != oldLast) Q_EMIT visibleRangeChanged(_first, _last);
    if (_offset != _lastEmittedOffset) {
        _lastEmittedOffset = _offset;
        Q_EMIT scrollOffsetChanged(_offset);
        _settleTimer.start();
    }
}

void ParagraphListView::scrollToRow(int row, double alignment) {
    if (_rowCount == 0) return;
    row = std::clamp(row, 0, _rowCount - 1);
    _wheelAnimation->stop();
    if (_flow == Flow::page) {
        setCurrentPage(row);
        return;
    }
    _pendingAlign = std::make_pair(row, std::clamp(alignment, 0.0, 1.0));
    _relayout();
    // Once its neighbourhood is measured the place holds by itself; a later scroll is the user's.
    _pendingAlign.reset();
}

void ParagraphListView::setScrollOffset(int offset) {
    offset = std::clamp(offset, 0, maxScrollOffset());
    if (offset == _offset) return;
    _pendingAlign.reset();
    _offset = offset;
    _relayout();
}

void ParagraphListView::_userScrolled(int value) {
    if (_settingScrollBar || !_scrollEnabled) return;
    _wheelAnimation->stop();
    setScrollOffset(value);
}

void ParagraphListView::scrollContentsBy(int, int) {
    // Cells are placed by _relayout from the offset; nothing to blit.
}

void ParagraphListView::replaceVerticalScrollBar(QScrollBar* bar) {
    // The old bar's settings are read first because setVerticalScrollBar deletes it. The
    // connection comes last, so values set during the swap do not count as the user's scrolling.
    const QScrollBar* old = verticalScrollBar();
    bar->setSingleStep(old->singleStep());
    bar->setEnabled(old->isEnabled());
    setVerticalScrollBar(bar);
    connect(bar, &QScrollBar::valueChanged, this, &ParagraphListView::_userScrolled);
}

void ParagraphListView::setScrollEnabled(bool enabled) {
    _scrollEnabled = enabled;
    verticalScrollBar()->setEnabled(enabled);
    if (!enabled) _wheelAnimation->stop();
}

void ParagraphListView::_animateTo(int target) {
    target = std::clamp(target, 0, maxScrollOffset());
    _wheelTarget = target;
    _wheelAnimation->stop();
    _wheelAnimation->setStartValue(_offset);
    _wheelAnimation->setEndValue(target);
    _wheelAnimation->start();
}

void ParagraphListView::wheelEvent(QWheelEvent* event) {
    if (!_scrollEnabled) {
        // Accepted though nothing moves, so a parent that scrolls does not take the wheel instead.
        event->accept();
        return;
    }
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    // A sideways wheel turns pages. One notch is 120, so half a notch is enough; smaller steps are
    // swallowed rather than added up.
    if (_flow == Flow::page && std::abs(angle.x()) > std::abs(angle.y())) {
        if (std::abs(angle.x()) >= 60) _turnPage(angle.x() > 0 ? -1 : 1);
        event->accept();
        return;
    }
    if (!pixels.isNull()) {
        _wheelAnimation->stop();
        setScrollOffset(_offset - pixels.y());
    } else if (angle.y() != 0) {
        // A notch during the animation adds to its target, not to the offset reached so far. With
        // 3 lines per notch, each is 3 * 20 = 60 pixels, so two quick notches down from 0 end at
        // 120 even if the first has only got to 20.
        const int from = _wheelAnimation->state() == QAbstractAnimation::Running ? _wheelTarget : _offset;
        const double notches = angle.y() / 120.0;
        _animateTo(from - int(std::lround(notches * QApplication::wheelScrollLines() * kWheelLinePixels)));
    }
    event->accept();
}

void ParagraphListView::keyPressEvent(QKeyEvent* event) {
    if (!_scrollEnabled) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (_flow == Flow::page && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        const bool forward = (event->key() == Qt::Key_Right) == (layoutDirection() == Qt::LeftToRight);
        _turnPage(forward ? 1 : -1);
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Home:
        if (_flow == Flow::list && _rowCount > 0)
            scrollToRow(0, 0.0);
        else
            setScrollOffset(0);
        event->accept();
        return;
    case Qt::Key_End:
        // The end is reached by row, not by offset: rows near it may still have guessed heights,
        // and the alignment is corrected as they are measured. In page flow the key stays within
        // the page.
        if (_flow == Flow::list && _rowCount > 0)
            scrollToRow(_rowCount - 1, 1.0);
        else
            setScrollOffset(maxScrollOffset());
        event->accept();
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void ParagraphListView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    _relayout();
}

bool ParagraphListView::viewportEvent(QEvent* event) {
    // A cell whose size hint changed (new text, a highlight) asks its parent for a new layout.
    if (event->type() == QEvent::LayoutRequest && !_inLayout) {
        // Only a cell whose height really changed calls for a new layout. While _relayout runs,
        // these events pass to the base class, so its own placing of cells does not start another.
        if (_remeasureLiveCells()) _relayout();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

int ParagraphListView::topmostVisibleRow(int skipAbove) const {
    const int vh = viewport()->height();
    // Returns the first match, so _cells has to be walked in ascending row order. Rows kept in the
    // cache extent but off screen are passed over, as is a row that ends at or above skipAbove:
    // one filling 0 to 39 is skipped at 40.
    for (const auto& [row, cell] : _cells) {
        const QRect r = rowRect(row);
        if (r.bottom() + 1 <= skipAbove || r.top() >= vh) continue;
        return row;
    }
    return -1;
}

int ParagraphListView::rowAt(int y) const {
    if (_rowCount == 0) return -1;
    if (_flow == Flow::page) return _page;
    const int contentY = y + _offset;
    // The padding above the first row and below the last belongs to no row and gives -1.
    if (contentY < _padding.top() || contentY >= _rowTop(_rowCount)) return -1;
    return _rowAtContentY(contentY);
}

QRect ParagraphListView::rowRect(int row) const {
    if (row < 0 || row >= _rowCount) return {};
    if (_flow == Flow::page) {
        // In page flow only the current page has a place. In a list each row has one, worked out
        // from guesses if it was never measured.
        if (row != _page) return {};
        return {_padding.left(), _padding.top() - _offset, _width, rowHeight(row)};
    }
    return {_padding.left(), _rowTop(row) - _offset, _width, rowHeight(row)};
}

QWidget* ParagraphListView::cellWidget(int row) const {
    auto it = _cells.find(row);
    return it == _cells.end() ? nullptr : it->second;
}

} // namespace zelvora
