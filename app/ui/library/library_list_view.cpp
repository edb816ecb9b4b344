#include "ui/library/library_list_view.h"

#include "ui/library/library_row_delegate.h"
#include "ui/library/library_row_model.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTimer>

namespace zelvora {

LibraryListView::LibraryListView(LibraryRowModel* model, LibraryRowDelegate* delegate, QWidget* parent)
    : QListView(parent), _model(model), _delegate(delegate) {
    setObjectName(QStringLiteral("libList"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::PointingHandCursor);
    setItemDelegate(delegate);
    setModel(model);
    // Folders are rows of the same model, drawn above as cards that drag and take drops.
    const auto hideFolders = [this] {
        for (int i = 0; i < _model->rowCount(); ++i)
            setRowHidden(i, _model->row(i).kind == LibraryRow::Kind::folder);
    };
    connect(model, &QAbstractItemModel::modelReset, this, hideFolders);
    connect(model, &QAbstractItemModel::modelReset, this, &LibraryListView::_checkUniform);
    connect(model, &LibraryRowModel::lookChanged, this, [this](int row) {
        if (row >= 0 && row < _model->rowCount()) viewport()->update(visualRect(_model->index(row)));
    });
    hideFolders();
    _checkUniform();
    _longTimer = new QTimer(this);
    _longTimer->setSingleShot(true);
    _longTimer->setInterval(kLongPressMs);
    connect(_longTimer, &QTimer::timeout, this, [this] {
        if (_pressRow < 0) return;
        _longFired = true;
        Q_EMIT longPressed(_pressRow);
    });
}

QRect LibraryListView::rowRect(int row) const {
    if (row < 0 || row >= _model->rowCount() || isRowHidden(row)) return {};
    const QRect r = visualRect(_model->index(row));
    return r.adjusted(0, 0, 0, -LibraryRowDelegate::kGap);
}

QRect LibraryListView::iconRect(int row) const {
    const QRect r = rowRect(row);
    if (r.isNull() || _model->row(row).kind != LibraryRow::Kind::book) return {};
    return _delegate->parts(_model->row(row), font(), r.width()).iconArea.translated(r.topLeft());
}

int LibraryListView::_rowAt(QPoint at) const {
    const QModelIndex index = indexAt(at);
    if (!index.isValid()) return -1;
    // The gap below a row belongs to no row.
    return rowRect(index.row()).contains(at) ? index.row() : -1;
}

void LibraryListView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    _pressRow = _rowAt(event->position().toPoint());
    _pressAt = event->position().toPoint();
    _longFired = false;
    if (_pressRow < 0) return;
    if (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier)) {
        _longFired = true;
        Q_EMIT longPressed(_pressRow);
        return;
    }
    _longTimer->start();
}

void LibraryListView::mouseMoveEvent(QMouseEvent* event) {
    if (_pressRow >= 0 && (event->position().toPoint() - _pressAt).manhattanLength() >= QApplication::startDragDistance())
        _longTimer->stop();
}

void LibraryListView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || _pressRow < 0) return;
    const int row = std::exchange(_pressRow, -1);
    _longTimer->stop();
    const QPoint at = event->position().toPoint();
    const bool moved = (at - _pressAt).manhattanLength() >= QApplication::startDragDistance();
    if (_longFired || moved || _rowAt(at) != row) return;
    if (!_delegate->selecting() && iconRect(row).contains(at)) {
        Q_EMIT iconTapped(row);
        return;
    }
    // The tap may rebuild the browser and delete this view: it is the last thing done here.
    Q_EMIT tapped(row);
}

// A second click is a second tap, as on the cards.
void LibraryListView::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void LibraryListView::contextMenuEvent(QContextMenuEvent* event) {
    const int row = _rowAt(event->pos());
    if (row < 0 || _model->row(row).kind != LibraryRow::Kind::book) return;
    Q_EMIT menuRequested(row, event->pos());
}

// Titles wrap by the width: a new width lays the rows out again at once.
void LibraryListView::resizeEvent(QResizeEvent* event) {
    const bool wider = event->size().width() != event->oldSize().width();
    QListView::resizeEvent(event);
    if (!wider) return;
    _checkUniform();
    doItemsLayout();
}

// Rows of one height, as most folders have, are measured once by the view instead of one by one.
void LibraryListView::_checkUniform() {
    const int width = viewport()->width();
    int height = -1;
    bool same = true;
    for (int i = 0; i < _model->rowCount() && same; ++i) {
        const LibraryRow& row = _model->row(i);
        if (row.kind == LibraryRow::Kind::folder) continue;
        const int h = _delegate->rowHeight(row, font(), width);
        same = height < 0 || h == height;
        height = h;
    }
    setUniformItemSizes(same && height > 0);
}

void LibraryListView::updateGeometries() {
    QListView::updateGeometries();
    _fitHeight();
}

void LibraryListView::_fitHeight() {
    const int h = std::max(0, contentsSize().height());
    if (h == height()) return;
    setFixedHeight(h);
    // The scrolling body around this view takes a new height only from a layout request of its own.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            QCoreApplication::postEvent(area, new QEvent(QEvent::LayoutRequest));
            break;
        }
}

} // namespace zelvora
