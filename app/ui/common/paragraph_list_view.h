#pragma once

#include <QAbstractItemModel>
#include <QAbstractScrollArea>
#include <QHash>
#include <QMargins>
#include <QPointer>
#include <QTimer>
#include <map>
#include <optional>
#include <vector>

class QVariantAnimation;

class QScrollBar;

namespace zelvora {

class ParagraphCellFactory;

// A vertical list over the rows of a model in which only the rows that meet the viewport have a
// cell widget. Row heights are measured when a cell is made, kept per cell width (a few widths,
// so a panel opened and closed again costs nothing) and estimated for rows never measured.
// Scrolling is in pixels. When measured heights replace estimates, the row at the top of the
// viewport keeps its place (or, after scrollToRow, the target keeps its alignment), so content
// never jumps under the reader.
//
// Page flow shows one row at a time over the whole viewport, scrolling vertically inside it;
// Left and Right, or a horizontal wheel, turn the pages.
class ParagraphListView : public QAbstractScrollArea {
    Q_OBJECT
  public:
    enum class Flow { list, page };
    static constexpr int kDefaultEstimate = 80;
    static constexpr int kCachedWidths = 4;

    explicit ParagraphListView(QWidget* parent = nullptr);
    ~ParagraphListView() override;
    // Puts `bar` (taken over) in the place of the vertical scroll bar, stepping and followed as the
    // bar it replaces.
    void replaceVerticalScrollBar(QScrollBar* bar);

    // Not owned; rows are the root rows of column 0.
    void setModel(QAbstractItemModel* model);
    QAbstractItemModel* model() const { return _model; }
    // Not owned; must outlive the view or be replaced first.
    void setCellFactory(ParagraphCellFactory* factory);
    // Space around the cells: the sides narrow them, top and bottom scroll with them.
    void setContentPadding(const QMargins& padding);
    QMargins contentPadding() const { return _padding; }

    void setFlow(Flow flow);
    // Rows this many pixels above and below the viewport get cells too (list flow), so their
    // widgets exist before they scroll in. The visible-row calls then cover that range.
    void setCacheExtent(int pixels);
    Flow flow() const { return _flow; }
    int currentPage() const { return _page; }
    void setCurrentPage(int page);

    // Scrolls so that `row` lies at `alignment` of the free space: 0 puts its top at the
    // viewport's top, 0.5 its centre at the centre, 1 its bottom at the bottom. Rows measured on
    // the way keep the row at that alignment. In page flow, shows the row's page.
    void scrollToRow(int row, double alignment);
    void centerOn(int row) { scrollToRow(row, 0.5); }
    // The next model reset opens the list with `row` at `alignment`, as scrollToRow would, instead
    // of at the top: the rows above it are not made first. Once; a reset without the row forgets it.
    void alignAtNextReset(int row, double alignment);

    int rowCount() const { return _rowCount; }
    // First and last rows that meet the viewport; -1 when none.
    int firstVisibleRow() const { return _first; }
    int lastVisibleRow() const { return _last; }
    // The row with the smallest top among those whose bottom lies below `skipAbove` (viewport
    // pixels, for bars drawn over the list) and whose top lies above the viewport's bottom.
    int topmostVisibleRow(int skipAbove = 0) const;
    // Row at a viewport y, or -1.
    int rowAt(int y) const;
    // In viewport coordinates; estimated for rows never measured.
    QRect rowRect(int row) const;
    int rowHeight(int row) const;
    bool isRowMeasured(int row) const;
    QWidget* cellWidget(int row) const;
    int liveCellCount() const { return int(_cells.size()); }
    // Measures a row again, for a cell whose content changed without a model change.
    void invalidateRow(int row);

    int scrollOffset() const { return _offset; }
    int maxScrollOffset() const;
    void setScrollOffset(int offset);
    // Off while a pinch runs: no wheel, drag or key scrolling.
    void setScrollEnabled(bool enabled);
    bool scrollEnabled() const { return _scrollEnabled; }

  Q_SIGNALS:
    void visibleRangeChanged(int first, int last);
    void scrollOffsetChanged(int offset);
    // No scroll for a short while after the last one.
    void scrollSettled();
    void pageChanged(int page);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    void _connectModel();
    void _reset(bool keepOffset);
    void _rowsChanged(int first, int last);
    void _relayout();
    void _switchWidth(int width);
    void _computeEstimates();
    void _ensureTops() const;
    int _meanHeight() const;
    // The top of `row` (0..rowCount) in the stacked rows, before padding.
    int _stackedTop(int row) const;
    void _markTopsDirty(int from);
    bool _measureRow(int row);
    bool _remeasureLiveCells();
    void _dropCell(int row);
    int _cellWidth() const;
    int _rowTop(int row) const;
    int _contentHeight() const;
    int _alignedOffset(int row, double alignment) const;
    int _rowAtContentY(int y) const;
    void _userScrolled(int value);
    void _turnPage(int delta);
    void _animateTo(int target);

    QPointer<QAbstractItemModel> _model;
    std::vector<QMetaObject::Connection> _modelConnections;
    ParagraphCellFactory* _factory = nullptr;
    QMargins _padding;
    Flow _flow = Flow::list;
    int _page = 0;

    int _rowCount = 0;
    int _width = -1;
    std::vector<int> _heights; // measured at _width, -1 when not
    std::vector<int> _estimates;
    QHash<int, std::vector<int>> _otherWidths;
    QList<int> _otherWidthOrder;
    long long _measuredSum = 0;
    int _measuredCount = 0;
    // Per row (rowCount + 1 entries): the heights above it that are measured or estimated, and
    // the count of rows above it that follow the mean, so a move of the mean restacks nothing.
    mutable std::vector<int> _tops;
    mutable std::vector<int> _meanRowsAbove;
    mutable int _topsDirtyFrom = 0;

    std::map<int, QWidget*> _cells;
    int _first = -1;
    int _last = -1;
    int _offset = 0;
    int _lastEmittedOffset = 0;
    std::optional<std::pair<int, double>> _pendingAlign;
    std::optional<std::pair<int, double>> _resetAlign;
    bool _inLayout = false;
    bool _settingScrollBar = false;
    bool _scrollEnabled = true;
    int _cacheExtent = 0;

    QVariantAnimation* _wheelAnimation = nullptr;
    int _wheelTarget = 0;
    QTimer _settleTimer;
};

} // namespace zelvora
