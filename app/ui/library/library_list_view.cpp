#include "ui/library/library_list_view.h"

#include "ui/library/library_row_delegate.h"
#include "ui/library/library_row_model.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

namespace zelvora {

namespace {
// The corner radius of a folder row, which its drop feedback follows.
constexpr qreal kFolderRadius = 10.0;
} // namespace

struct LibraryListView::Drag {
    QString folderId;
    std::unique_ptr<QMimeData> mime;
    QPointer<QWidget> label;
    QPointer<QAbstractScrollArea> body;
    QRect bodyBox; // global
    std::optional<DropAt> at;
};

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
    connect(model, &QAbstractItemModel::modelReset, this, &LibraryListView::_checkUniform);
    // The dragged row or its target may be gone.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &LibraryListView::cancelDrag);
    connect(model, &LibraryRowModel::lookChanged, this, [this](int row) {
        if (row >= 0 && row < _model->rowCount()) viewport()->update(visualRect(_model->index(row)));
    });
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
    if (_tiles) {
        // The view's box of a tile reaches a pixel past it on the right and below.
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        return {r.topLeft(), _delegate->sizeHint(option, _model->index(row))};
    }
    const QSize gap = _delegate->gap();
    return r.adjusted(0, 0, -gap.width(), -gap.height());
}

LibraryListView::~LibraryListView() {
    if (_drag) delete _drag->label.data();
}

QRect LibraryListView::iconRect(int row) const {
    const QRect r = rowRect(row);
    if (r.isNull() || _model->row(row).kind == LibraryRow::Kind::file) return {};
    const QRect icon = _delegate->parts(_model->row(row), font(), r.width()).iconArea;
    return icon.isNull() ? QRect() : icon.translated(r.topLeft());
}

void LibraryListView::setRowWidget(int row, QWidget* panel) {
    // A new height of the panel lays the rows out again.
    panel->installEventFilter(this);
    // On the page's ground as the rows around it, not the list's: its labels keep their colours.
    panel->setBackgroundRole(QPalette::Window);
    setIndexWidget(_model->index(row), panel);
    setUniformItemSizes(false);
}

void LibraryListView::layOutAsTiles(int spacing) {
    _tiles = true;
    setObjectName(QStringLiteral("libTileView"));
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setSpacing(spacing);
    setUniformItemSizes(true);
}

bool LibraryListView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::LayoutRequest && watched->isWidgetType()) scheduleDelayedItemsLayout();
    return QListView::eventFilter(watched, event);
}

int LibraryListView::folderRowAt(QPoint global) const {
    const QPoint at = viewport()->mapFromGlobal(global);
    // Rows scrolled out of the body are not under the pointer even where their box is.
    if (!viewport()->isVisible() || !viewport()->visibleRegion().contains(at)) return -1;
    const int row = _rowAt(at);
    return row >= 0 && _model->row(row).kind == LibraryRow::Kind::folder ? row : -1;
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
    const QPoint global = event->globalPosition().toPoint();
    if (_drag) {
        _dragTo(global);
        return;
    }
    if (_pressRow < 0 || (event->position().toPoint() - _pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    _longTimer->stop();
    // While selecting, a press picks the folder; it never drags.
    if (_longFired || _delegate->selecting() || !(event->buttons() & Qt::LeftButton) ||
        !(_model->flags(_model->index(_pressRow)) & Qt::ItemIsDragEnabled))
        return;
    _startDrag(global);
    _dragTo(global);
}

void LibraryListView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (_drag) {
        _pressRow = -1;
        // The drop may rebuild the browser around this view: it is the last thing done here.
        _finishDrag(event->globalPosition().toPoint(), true);
        return;
    }
    if (_pressRow < 0) return;
    const int row = std::exchange(_pressRow, -1);
    _longTimer->stop();
    const QPoint at = event->position().toPoint();
    const bool moved = (at - _pressAt).manhattanLength() >= QApplication::startDragDistance();
    if (_longFired || moved || _rowAt(at) != row) return;
    if (!_delegate->selecting()) {
        if (iconRect(row).contains(at)) {
            Q_EMIT iconTapped(row);
            return;
        }
        const QRect r = rowRect(row);
        const LibraryRowDelegate::Parts parts = _delegate->parts(_model->row(row), font(), r.width());
        for (const auto& [box, button] : {std::pair{parts.sync, Button::sync}, std::pair{parts.people, Button::people},
                                          std::pair{parts.update, Button::update}, std::pair{parts.view, Button::view}})
            if (box.translated(r.topLeft()).contains(at)) {
                Q_EMIT buttonTapped(row, button);
                return;
            }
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

void LibraryListView::keyPressEvent(QKeyEvent* event) {
    if (_drag && event->key() == Qt::Key_Escape) {
        cancelDrag();
        return;
    }
    QListView::keyPressEvent(event);
}

// A list rebuilt away hides first: its drag ends there, and the delegate it shares forgets the fade.
void LibraryListView::hideEvent(QHideEvent* event) {
    cancelDrag();
    QListView::hideEvent(event);
}

void LibraryListView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    if (!_drag || !_drag->at) return;
    const QRect target = rowRect(_drag->at->row);
    if (target.isNull()) return;
    QPainter p(viewport());
    paintFolderDropZone(p, QRectF(target), _drag->at->zone, kFolderRadius);
}

// ---- a folder drag ----

std::optional<LibraryListView::DropAt> LibraryListView::dropAt() const {
    return _drag ? _drag->at : std::nullopt;
}

QWidget* LibraryListView::dragLabel() const { return _drag ? _drag->label.data() : nullptr; }

void LibraryListView::_startDrag(QPoint global) {
    Q_UNUSED(global);
    _drag = std::make_unique<Drag>();
    _drag->mime.reset(_model->mimeData({_model->index(_pressRow)}));
    _drag->folderId = LibraryRowModel::draggedFolders(_drag->mime.get()).value(0);
    _drag->label = folderDragLabel(_model->data(_model->index(_pressRow)).toString(), window());
    _drag->label->show();
    _drag->label->raise();
    // The body the view lies in scrolls, not the view.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            _drag->body = area;
            _drag->bodyBox = QRect(area->viewport()->mapToGlobal(QPoint(0, 0)), area->viewport()->size());
            break;
        }
    _delegate->setFaded(_drag->folderId);
    grabKeyboard();
    viewport()->update();
}

std::optional<LibraryListView::DropAt> LibraryListView::_dropFor(const QString& dragged, QPoint global) const {
    const int row = folderRowAt(global);
    if (row < 0 || !(_model->flags(_model->index(row)) & Qt::ItemIsDropEnabled)) return std::nullopt;
    const QString target = _model->row(row).node.id;
    // A folder is never offered to its own row.
    if (target == dragged) return std::nullopt;
    const QRect r = rowRect(row);
    if (r.height() <= 0 || r.width() <= 0) return std::nullopt;
    const qreal f = (viewport()->mapFromGlobal(QPointF(global)).y() - r.top()) / r.height();
    const std::optional<FolderDropZone> zone = folderDropZone(dragged, target, f);
    if (!zone) return std::nullopt;
    return DropAt{row, *zone};
}

void LibraryListView::_dragTo(QPoint global) {
    if (_drag->label) {
        _drag->label->move(_drag->label->parentWidget()->mapFromGlobal(global));
        _drag->label->raise();
    }
    if (QAbstractScrollArea* body = _drag->body) {
        QScrollBar* bar = body->verticalScrollBar();
        const QRect& box = _drag->bodyBox;
        const int step = FolderDragSource::autoScrollStep(global.y(), box.top(), box.top() + box.height());
        if (bar && step != 0) bar->setValue(std::clamp(bar->value() + step, bar->minimum(), bar->maximum()));
    }
    const std::optional<DropAt> at = _dropFor(_drag->folderId, global);
    const bool changed = at.has_value() != _drag->at.has_value() ||
                         (at && (at->row != _drag->at->row || at->zone != _drag->at->zone));
    _drag->at = at;
    if (changed) viewport()->update();
}

void LibraryListView::_finishDrag(QPoint global, bool dropIt) {
    const std::unique_ptr<Drag> drag = std::move(_drag);
    delete drag->label.data();
    _delegate->setFaded(QString());
    releaseKeyboard();
    viewport()->update();
    if (!dropIt) return;
    std::optional<DropAt> at = _dropFor(drag->folderId, global);
    // A drop where no zone shows lands where the last one showed, as long as it is over that row.
    if (!at && drag->at && folderRowAt(global) == drag->at->row) at = drag->at;
    if (!at) return;
    (void)dropFolder(drag->folderId, _model->row(at->row).node.id, at->zone, this);
}

void LibraryListView::cancelDrag() {
    if (_drag) _finishDrag({}, false);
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
    if (_tiles) return;
    const int width = viewport()->width();
    int height = -1;
    bool same = true;
    for (int i = 0; i < _model->rowCount() && same; ++i) {
        const LibraryRow& row = _model->row(i);
        if (indexWidget(_model->index(i))) {
            same = false;
            break;
        }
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
    int h = std::max(0, contentsSize().height());
    // Tiles end with the spacing below the last row, not the view's own margin as well.
    if (_tiles) h = _model->rowCount() > 0 ? rowRect(_model->rowCount() - 1).bottom() + 1 + verticalOffset() + spacing() : 0;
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
