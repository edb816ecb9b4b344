/*
 * Paints data tables and arranges two panes side by side or stacked. BizTableGrid measures and
 * draws a range of columns; BizTable puts one grid over all columns in a sideways scroller, and
 * RfTable switches between that and a frozen first column beside a scrolling rest. BizSplitPane
 * keeps its views in two boxes that outlive each rearrangement and moves them between a split form
 * and a single column. Its left width lives in a static map keyed by pane id, which BizSplitHandle
 * changes through dragBy. Both switching widgets decide their form again on each resize.
 */
#include "ui/biz/biz_tables.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

namespace {

const QColor kTableGrey(0x6B, 0x72, 0x80);
const QColor kTableInk(0x11, 0x18, 0x27);
const QColor kTableRule(0xE5, 0xE7, 0xEB);
const QColor kTableHeaderFill(0xF9, 0xFA, 0xFB);
const QColor kTableTotalFill(0xEE, 0xF0, 0xF3);
const QColor kTableHandleLine(0xD1, 0xD5, 0xDB);
const QColor kTableHandleHover(0x6B, 0x72, 0x80);
// Space on each side of a cell's text, so a fitted column is its widest text plus 20.
constexpr int kTableCellPad = 10;

enum class TableRowStyle { header, body, total };

// Used for measuring and for painting alike. The two must agree, or fitted columns would elide
// their own text.
QFont tableFont(const QFont& base, TableRowStyle style) {
    QFont f = base;
    f.setPixelSize(style == TableRowStyle::header ? 11 : 13);
    f.setBold(style != TableRowStyle::body);
    return f;
}

// The content keeps its own size and there is no vertical bar, so the scroller has to be made as
// high as the content; fitScrollerHeight does that.
QScrollArea* tableSideScroller(QWidget* parent, Qt::ScrollBarPolicy bar) {
    auto* s = new QScrollArea(parent);
    s->setFrameShape(QFrame::NoFrame);
    s->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s->setHorizontalScrollBarPolicy(bar);
    s->setWidgetResizable(false);
    return s;
}

// A side scroller as high as its content plus the bar it shows.
void fitScrollerHeight(QScrollArea* s, int contentHeight) {
    // An always-on bar takes its height even when there is nothing to scroll; an as-needed bar
    // counts only once the content is wider than the viewport.
    const bool bar = s->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ||
                     (s->widget() && s->widget()->width() > s->viewport()->width());
    s->setFixedHeight(contentHeight + (bar ? s->horizontalScrollBar()->sizeHint().height() : 0));
}

} // namespace

// --- BizTableGrid ---------------------------------------------------------------------------

BizTableGrid::BizTableGrid(const BizTableData& data, int firstColumn, int lastColumn, QWidget* parent)
    : QWidget(parent), _data(data), _first(firstColumn), _last(lastColumn) {
    _measure();
}

// Fits each column to its widest cell, with the header, body and total texts measured in their own
// fonts. Columns run from _first up to but not including _last, and _widths is indexed from
// _first. For texts of 40, 62 and 55 px the column becomes 62 + 20 = 82.
void BizTableGrid::_measure() {
    _widths.clear();
    for (int c = _first; c < _last; ++c) {
        int w = QFontMetrics(tableFont(font(), TableRowStyle::header)).horizontalAdvance(_cell(_data.header, c));
        for (const QStringList& r : _data.rows)
            w = std::max(w, QFontMetrics(tableFont(font(), TableRowStyle::body)).horizontalAdvance(_cell(r, c)));
        if (_data.total)
            w = std::max(w, QFontMetrics(tableFont(font(), TableRowStyle::total)).horizontalAdvance(_cell(*_data.total, c)));
        _widths.append(w + 2 * kTableCellPad);
    }
    // sizeHint() adds up _widths, so the size can be set only after the loop has filled them.
    setFixedSize(sizeHint());
}

QString BizTableGrid::_cell(const QStringList& row, int column) const {
    // value() gives an empty string past the end, so a row shorter than the header paints blank
    // cells.
    return row.value(column);
}

void BizTableGrid::changeEvent(QEvent* event) {
    // A new parent can bring another font: the fitted widths follow it.
    if (event->type() == QEvent::FontChange && !_fixedWidths) _measure();
    QWidget::changeEvent(event);
}

// Replaces the fitted widths and stops the refit on a font change. The list needs one entry for
// each column of this grid, because paintEvent reads them by index.
void BizTableGrid::setFixedColumnWidths(const QList<int>& widths) {
    _fixedWidths = true;
    _widths = widths;
    setFixedSize(sizeHint());
    update();
}

QSize BizTableGrid::sizeHint() const {
    int w = 0;
    for (int x : _widths) w += x;
    const int h = headerHeight() + int(_data.rows.size()) * bodyHeight() + (_data.total ? totalHeight() : 0);
    return QSize(w, h);
}

// Turns a point into a body row, or -1 for the header, the total row and anything outside. The
// header is checked through y < 0 before dividing, as integer division would round a small
// negative value up to row 0.
int BizTableGrid::bodyRowAt(const QPoint& pos) const {
    const int y = pos.y() - headerHeight();
    if (y < 0 || pos.x() < 0 || pos.x() >= width()) return -1;
    const int i = y / bodyHeight();
    return i < _data.rows.size() ? i : -1;
}

// Row -1 is the header and a row at or past the body count is the total, so such a row may be
// asked for only when the data has a total. `column` counts in the whole table, not in this grid:
// in a grid starting at column 1, column 3 uses _widths[2].
QString BizTableGrid::shownText(int row, int column) const {
    const QStringList& cells = row < 0 ? _data.header : row < _data.rows.size() ? _data.rows.at(row) : *_data.total;
    const TableRowStyle style = row < 0 ? TableRowStyle::header
                                : row < _data.rows.size() ? TableRowStyle::body
                                                          : TableRowStyle::total;
    const int c = column - _first;
    if (c < 0 || c >= _widths.size()) return {};
    const QFontMetrics fm(tableFont(font(), style));
    const QString text = _cell(cells, column);
    const int room = std::max(0, _widths.at(c) - 2 * kTableCellPad);
    // Eliding measures a little wider than advancing: a cell that was fitted to its text stays whole.
    return fm.horizontalAdvance(text) <= room ? text : fm.elidedText(text, Qt::ElideRight, room);
}

// Draws the rows from top to bottom, with y carried along by the lambda; the row order and heights
// must match sizeHint() and bodyRowAt().
void BizTableGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    int y = 0;
    auto paintRow = [&](int rowIndex, int h, TableRowStyle style) {
        if (style == TableRowStyle::header) p.fillRect(QRect(0, y, width(), h), kTableHeaderFill);
        if (style == TableRowStyle::total) p.fillRect(QRect(0, y, width(), h), kTableTotalFill);
        p.setFont(tableFont(font(), style));
        p.setPen(style == TableRowStyle::header ? kTableGrey : kTableInk);
        int x = 0;
        for (int c = _first; c < _last; ++c) {
            const int w = _widths.at(c - _first);
            const QRect cell(x + kTableCellPad, y, std::max(0, w - 2 * kTableCellPad), h);
            // Tests the table's column, not the grid's first one, so in a grid starting at column
            // 1 the cells are all right-aligned.
            p.drawText(cell, (c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, shownText(rowIndex, c));
            x += w;
        }
        y += h;
        // The last row ends at the widget's height and gets no rule below it.
        if (y < height()) {
            p.setPen(kTableRule);
            p.drawLine(0, y - 1, width(), y - 1);
        }
    };
    paintRow(-1, headerHeight(), TableRowStyle::header);
    for (int i = 0; i < _data.rows.size(); ++i) paintRow(i, bodyHeight(), TableRowStyle::body);
    if (_data.total) paintRow(int(_data.rows.size()), totalHeight(), TableRowStyle::total);
    if (_rightBorder) {
        p.setPen(kTableRule);
        p.drawLine(width() - 1, 0, width() - 1, height());
    }
}

void BizTableGrid::mouseReleaseEvent(QMouseEvent* event) {
    // Without a row callback the base class ignores the event, so it goes on to the parent widget.
    if (event->button() != Qt::LeftButton || !_data.onRow) return QWidget::mouseReleaseEvent(event);
    const int i = bodyRowAt(event->position().toPoint());
    if (i >= 0) _data.onRow(i);
}

// --- BizTable -------------------------------------------------------------------------------

BizTable::BizTable(const BizTableData& data, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    QScrollArea* scroll = tableSideScroller(this, Qt::ScrollBarAsNeeded);
    _grid = new BizTableGrid(data, 0, int(data.header.size()), scroll);
    scroll->setWidget(_grid);
    column->addWidget(scroll);
    // A starting height without the bar; the range is not known until the scroller has been laid
    // out.
    scroll->setFixedHeight(_grid->height());
    // The range changes when the table starts or stops fitting its width, which is when the bar's
    // height has to be added or taken away.
    connect(scroll->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            [scroll, this] { fitScrollerHeight(scroll, _grid->height()); });
}

// --- RfTable --------------------------------------------------------------------------------

RfTable::RfTable(const BizTableData& data, QWidget* parent) : QWidget(parent), _data(data) {
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Builds a form at once, so sizeHint() has content to report before the first resize.
    _arrange(width());
}

// Natural widths of all columns, used to decide whether the table fits and how wide the frozen
// column may be. The margin of 22 is 2 px more than a grid's own padding.
QList<int> RfTable::_colWidths() const {
    const QFontMetrics head(tableFont(font(), TableRowStyle::header));
    const QFontMetrics body(tableFont(font(), TableRowStyle::body));
    const QFontMetrics total(tableFont(font(), TableRowStyle::total));
    QList<int> out;
    for (int c = 0; c < _data.header.size(); ++c) {
        int w = head.horizontalAdvance(_data.header.at(c));
        for (const QStringList& r : _data.rows) w = std::max(w, body.horizontalAdvance(r.value(c)));
        if (_data.total) w = std::max(w, total.horizontalAdvance(_data.total->value(c)));
        out.append(w + 22);
    }
    return out;
}

QSize RfTable::sizeHint() const {
    return _shown ? _shown->sizeHint() : QSize();
}

// Any width will do (the table scrolls or freezes); the height is the rows'.
QSize RfTable::minimumSizeHint() const {
    return QSize(0, sizeHint().height());
}

// Deletes the current form. The grids and the scroller are descendants of _shown and go with it,
// so their pointers are only reset.
void RfTable::_clear() {
    if (_shown) {
        _column->removeWidget(_shown);
        delete _shown;
    }
    _shown = nullptr;
    _plain = nullptr;
    _left = _right = nullptr;
    _scroll = nullptr;
}

// Picks the form for a width. The first column is frozen below 700 px if the columns do not fit
// and there is more than one. At 360 px with columns of 180, 160 and 160, the sum of 500 is too
// wide: the left grid gets min(180, int(0.42 * 360)) = 151, and the scroller the other 209.
void RfTable::_arrange(int width) {
    bool frozen = false;
    QList<int> widths;
    if (width > 0 && width < 700) {
        widths = _colWidths();
        int sum = 0;
        for (int w : widths) sum += w;
        frozen = sum > width && _data.header.size() > 1;
    }
    // The plain form scrolls by itself and can stay at any width. The frozen one is rebuilt for a
    // new width because its left column depends on it.
    if (_shown && frozen == _frozen && (!frozen || width == _arrangedFor)) return;
    _clear();
    _frozen = frozen;
    _arrangedFor = width;
    if (!frozen) {
        _plain = new BizTable(_data, this);
        _shown = _plain;
    } else {
        auto* box = new QWidget(this);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        _left = new BizTableGrid(_data, 0, 1, box);
        _left->setFixedColumnWidths({std::min(widths.first(), int(0.42 * width))});
        _left->setRightBorder(true);
        row->addWidget(_left, 0, Qt::AlignTop);
        _scroll = tableSideScroller(box, Qt::ScrollBarAlwaysOn);
        _right = new BizTableGrid(_data, 1, int(_data.header.size()), _scroll);
        _scroll->setWidget(_right);
        fitScrollerHeight(_scroll, _right->height());
        row->addWidget(_scroll, 1, Qt::AlignTop);
        _shown = box;
    }
    _column->addWidget(_shown);
    // A child created after its parent became visible starts hidden.
    _shown->show();
    // The height policy is Fixed, so the surrounding layout has to ask for the new sizeHint().
    updateGeometry();
}

void RfTable::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _arrange(width());
}

// --- BizSplitPane ---------------------------------------------------------------------------

QHash<QString, int>& BizSplitPane::_widths() {
    static QHash<QString, int> widths;
    return widths;
}

// Keeps the left side between 300 px and half the pane. At width 1000 a stored 700 becomes 500 and
// a stored 200 becomes 300. The inner max stops the upper bound from falling below 300 in a narrow
// pane, where std::clamp would be undefined.
int BizSplitPane::clampedLeft(int stored, int width) {
    return std::clamp(stored, 300, std::max(300, width / 2));
}

namespace {
QWidget* splitStackBox(const QList<QWidget*>& views, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    for (QWidget* v : views) column->addWidget(v);
    // Takes up the spare height, so the views stay at the top at their own heights.
    column->addStretch(1);
    return box;
}

QScrollArea* splitVerticalScroller(QWidget* parent) {
    auto* s = new QScrollArea(parent);
    s->setFrameShape(QFrame::NoFrame);
    s->setWidgetResizable(true);
    s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return s;
}

// The bordered card that holds the left views in the one-column form.
class SplitPaneCard : public QWidget {
  public:
    explicit SplitPaneCard(QWidget* parent) : QWidget(parent) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kTableRule, 1));
        p.setBrush(Qt::white);
        // The half-pixel inset puts the 1 px pen on whole pixels and keeps the outline inside the
        // widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};
} // namespace

BizSplitPane::BizSplitPane(const QString& paneId, const QList<QWidget*>& left, QWidget* header,
                           const QList<QWidget*>& right, int defaultLeftWidth, QWidget* parent)
    : QWidget(parent), _id(paneId), _default(defaultLeftWidth), _header(header) {
    _leftBox = splitStackBox(left, this);
    _rightBox = splitStackBox(right, this);
    if (_header) _header->setParent(this);
    // Starts as one column; the first resize to 860 px or more changes to the split form.
    _arrange(false);
}

int BizSplitPane::leftWidth() const {
    return clampedLeft(_widths().value(_id, _default), width());
}

// Adds to the clamped width, not the stored one, so after a drag past the limit a move back takes
// effect at once. At width 1000 and a left side of 495, dx 20 stores 515 but shows 500, and a
// following dx of -5 gives 495.
void BizSplitPane::dragBy(int dx) {
    _widths().insert(_id, leftWidth() + dx);
    if (_split && _leftScroll) _leftScroll->setFixedWidth(leftWidth());
}

void BizSplitPane::_arrange(bool split) {
    if (_arranged && split == _split) {
        // The upper limit moves with the pane: a left side of 480 in a pane of 1000 shrinks to 450
        // when the pane goes to 900.
        if (_split) _leftScroll->setFixedWidth(leftWidth());
        return;
    }
    _arranged = true;
    _split = split;
    // Take the views out of the old form before it goes.
    QWidget* oldList = _singleScroll ? _singleScroll->takeWidget() : nullptr;
    // A QScrollArea owns its widget and would delete the box along with itself; takeWidget() hands
    // it back.
    if (_leftScroll) _leftScroll->takeWidget();
    if (_rightScroll) _rightScroll->takeWidget();
    // In the one-column form the boxes sit inside oldList, so they must be moved out before it is
    // deleted.
    _leftBox->setParent(this);
    _rightBox->setParent(this);
    if (_header) _header->setParent(this);
    // A widget holds one layout at a time, so the old one goes before a new one is created.
    // Deleting a layout leaves its widgets alive.
    delete layout();
    for (QWidget* old : {static_cast<QWidget*>(_leftScroll), static_cast<QWidget*>(_rightScroll),
                         static_cast<QWidget*>(_singleScroll), static_cast<QWidget*>(_handle), oldList})
        delete old;
    _leftScroll = _rightScroll = _singleScroll = nullptr;
    _handle = nullptr;
    // The card is a child of oldList and was deleted with it.
    _card = nullptr;
    if (split) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        _leftScroll = splitVerticalScroller(this);
        _leftScroll->setWidget(_leftBox);
        _leftScroll->setFixedWidth(leftWidth());
        row->addWidget(_leftScroll);
        _handle = new BizSplitHandle(this);
        row->addWidget(_handle);
        auto* rightColumn = new QVBoxLayout;
        rightColumn->setContentsMargins(0, 0, 0, 0);
        // The header stays outside the scrollers in both forms: above the right views here, above
        // everything in the single column.
        if (_header) rightColumn->addWidget(_header);
        _rightScroll = splitVerticalScroller(this);
        _rightScroll->setWidget(_rightBox);
        rightColumn->addWidget(_rightScroll, 1);
        row->addLayout(rightColumn, 1);
    } else {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        if (_header) column->addWidget(_header);
        _singleScroll = splitVerticalScroller(this);
        auto* list = new QWidget;
        auto* listColumn = new QVBoxLayout(list);
        listColumn->setContentsMargins(0, 0, 0, 0);
        listColumn->setSpacing(12);
        _card = new SplitPaneCard(list);
        _card->layout()->addWidget(_leftBox);
        listColumn->addWidget(_card);
        listColumn->addWidget(_rightBox);
        listColumn->addStretch(1);
        _singleScroll->setWidget(list);
        column->addWidget(_singleScroll, 1);
    }
    // setParent() hides a widget, so the kept boxes and the header have to be shown again after
    // each change of form.
    _leftBox->show();
    _rightBox->show();
    if (_header) _header->show();
}

void BizSplitPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _arrange(width() >= 860);
}

BizSplitHandle::BizSplitHandle(BizSplitPane* pane) : QWidget(pane), _pane(pane) {
    setObjectName(QStringLiteral("biz-split-handle"));
    // The width stays the same under the mouse while the painted line grows from 1 to 3 px, so
    // hovering does not shift the panes.
    setFixedWidth(7);
    setCursor(Qt::SplitHCursor);
}

void BizSplitHandle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = _hover ? 3 : 1;
    p.fillRect(QRect((width() - w) / 2, 0, w, height()), _hover ? kTableHandleHover : kTableHandleLine);
}

void BizSplitHandle::enterEvent(QEnterEvent* event) {
    _hover = true;
    update();
    QWidget::enterEvent(event);
}

void BizSplitHandle::leaveEvent(QEvent* event) {
    _hover = false;
    update();
    QWidget::leaveEvent(event);
}

void BizSplitHandle::mousePressEvent(QMouseEvent* event) {
    // Global coordinates are needed because the handle itself moves during a drag; a local x would
    // shift along with it.
    _lastX = int(event->globalPosition().x());
}

void BizSplitHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const int x = int(event->globalPosition().x());
    _pane->dragBy(x - _lastX);
    // Each move passes on only the step since the last one: a press at 500 followed by moves to
    // 512 and 509 gives 12 and then -3.
    _lastX = x;
}

} // namespace zelvora
