/*
 * Turns mouse events on a folder row into a drag and the drag into a change of the library tree.
 * FolderDragSource filters the row's events: a press arms it, a long enough move starts the drag,
 * further moves scroll the list and pick the FolderReorderTarget under the pointer, and a left
 * release or Escape ends it. The target turns the pointer's height into a zone, shows it, and on a
 * drop has dropFolder write the change. That write can destroy the widgets involved, so QPointers
 * guard them and the drag state is cleared before the drop.
 */
#include "ui/common/gestures/folder_reorder_drag.h"

#include "repositories/library_tree_repository.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/icons/icon_painter.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

namespace {

constexpr qreal kLineWidth = 3.0;
constexpr qreal kLineOutside = 1.5;
constexpr qreal kDotRadius = 4.0;
// Room around the row for the line and its dot, which lie partly outside it.
constexpr int kIndicatorSpill = 6;

// The zone feedback drawn over a target row; it never takes the pointer.
class DropZoneIndicator : public QWidget {
  public:
    DropZoneIndicator(qreal radius, QWidget* parent) : QWidget(parent), _radius(radius) {
        setObjectName(QStringLiteral("folderDropZoneIndicator"));
        // childAt skips widgets with this attribute, so FolderDragSource::_targetAt still finds
        // the row beneath the indicator.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    void setZone(FolderDropZone zone) {
        _zone = zone;
        update();
    }
    FolderDropZone zone() const { return _zone; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The widget is taller than the row by the spill at both ends; taking it off again gives
        // back the row's own box.
        paintFolderDropZone(p, QRectF(rect()).adjusted(0, kIndicatorSpill, 0, -kIndicatorSpill), _zone, _radius);
    }

  private:
    qreal _radius;
    FolderDropZone _zone = FolderDropZone::into;
};

} // namespace

void paintFolderDropZone(QPainter& p, const QRectF& row, FolderDropZone zone, qreal radius) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (zone == FolderDropZone::into) {
        QColor wash = FolderReorderTarget::kIntoColor;
        wash.setAlphaF(0.10f);
        QPainterPath path;
        // The inset of 1 keeps the 2 px outline, which is centred on the path, within the row's
        // box.
        path.addRoundedRect(row.adjusted(1, 1, -1, -1), radius, radius);
        p.fillPath(path, wash);
        p.setPen(QPen(FolderReorderTarget::kIntoColor, 2.0));
        p.drawPath(path);
        p.restore();
        return;
    }
    // A 3 px pen centred 1.5 px beyond the edge covers 0 to 3 px outside the row, so the line does
    // not run over the row's content.
    const qreal y = zone == FolderDropZone::before ? row.top() - kLineOutside : row.bottom() + kLineOutside;
    p.setPen(QPen(FolderReorderTarget::kLineColor, kLineWidth, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(row.left() + kDotRadius, y), QPointF(row.right(), y));
    p.setPen(QPen(FolderReorderTarget::kLineColor, 2.0));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(row.left() + kDotRadius + 1, y), kDotRadius, kDotRadius);
    p.restore();
}

QWidget* folderDragLabel(const QString& title, QWidget* parent) {
    auto* label = new QFrame(parent);
    label->setObjectName(QStringLiteral("folderDragFeedback"));
    // The label lies at the pointer during a drag, so it must be left out of the childAt lookup or
    // it would hide the target under it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(QStringLiteral("QFrame#folderDragFeedback { background: %1; border-radius: 6px; }"
                                        "QLabel { color: white; background: transparent; }")
                             .arg(FolderDragSource::kLabelColor.name()));
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(10, 6, 12, 6);
    row->setSpacing(6);
    auto* icon = new QLabel(label);
    icon->setPixmap(IconPainter::icon(IconFamily::line, QStringLiteral("folder_open"), Qt::white, 16, 2.0)
                        .pixmap(16, 16));
    row->addWidget(icon);
    auto* text = new QLabel(label);
    text->setObjectName(QStringLiteral("folderDragFeedbackTitle"));
    text->setText(text->fontMetrics().elidedText(title, Qt::ElideRight, FolderDragSource::kLabelMaxWidth));
    text->setToolTip(title);
    row->addWidget(text);
    auto* shadow = new QGraphicsDropShadowEffect(label);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 70));
    label->setGraphicsEffect(shadow);
    // No layout is given the label here, so it takes its size from its contents.
    label->adjustSize();
    return label;
}


QString folderDropZoneText(FolderDropZone zone) {
    switch (zone) {
    case FolderDropZone::before:
        return QStringLiteral("FolderDropZone.before");
    case FolderDropZone::into:
        return QStringLiteral("FolderDropZone.into");
    case FolderDropZone::after:
        return QStringLiteral("FolderDropZone.after");
    }
    return {};
}

// --- target ---------------------------------------------------------------------------------------

FolderReorderTarget::FolderReorderTarget(const QString& folderId, QWidget* row, qreal cornerRadius, QWidget* parent)
    : QWidget(parent), _folderId(folderId), _row(row), _radius(cornerRadius) {
    setObjectName(QStringLiteral("folderReorderTarget"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (row) layout->addWidget(row);
}

// A list that has already destroyed the indicator leaves the QPointer null, and the delete then
// does nothing.
FolderReorderTarget::~FolderReorderTarget() {
    // The indicator lives beside the row, in the list; it goes with the row.
    delete _indicator.data();
}

std::optional<FolderDropZone> folderDropZone(const QString& draggedId, const QString& targetId, qreal f) {
    const LibraryTreeRepository& repo = LibraryTreeRepository::instance();
    FolderDropZone zone = FolderDropZone::into;
    if (targetId != LibraryTreeRepository::trashId) {
        // In a row 40 px high, y 9 (0.225) is before, y 10 to 30 (0.25 to 0.75) is into, and y 31
        // (0.775) is after. The trash skips this and can only be dropped into.
        if (f < 0.25) zone = FolderDropZone::before;
        else if (f > 0.75) zone = FolderDropZone::after;
    }
    if (repo.canDropFolder(draggedId, targetId, zone == FolderDropZone::into)) return zone;
    // When the folder cannot go into the target, the middle of the row falls back to the nearer
    // edge: 0.4 gives before, 0.5 gives after. It does not work the other way round: a refused
    // edge is not tried as into.
    if (zone == FolderDropZone::into && targetId != LibraryTreeRepository::trashId) {
        const FolderDropZone edge = f >= 0.5 ? FolderDropZone::after : FolderDropZone::before;
        if (repo.canDropFolder(draggedId, targetId, false)) return edge;
    }
    return std::nullopt;
}

std::optional<bool> dropFolder(const QString& draggedId, const QString& targetId, FolderDropZone zone, QWidget* messageHost) {
    LibraryTreeRepository& repo = LibraryTreeRepository::instance();
    // The tree's reload rebuilds the list around the row; the host may go meanwhile.
    const QPointer<QWidget> host(messageHost);
    // Looked up before the move, because a host that is gone afterwards can no longer name its
    // window. An error is then still shown there.
    const QPointer<QWidget> window = messageHost ? messageHost->window() : nullptr;
    bool moved = false;
    try {
        moved = zone == FolderDropZone::into ? repo.moveFolder(draggedId, targetId)
                                             : repo.placeFolder(draggedId, targetId, zone == FolderDropZone::after);
    } catch (const std::exception& e) {
        if (host) SnackBarHost::showError(host, e);
        else if (window) SnackBarHost::showError(window, e);
        // None, unlike false, means the write failed, and it keeps _drop from emitting dropped.
        return std::nullopt;
    }
    // From here on only the message is left, so a vanished host loses the text but not the result.
    // A successful move before or after a row shows no message.
    if (!host) return moved;
    const auto& l10n = L10nService::instance();
    if (!moved) SnackBarHost::showMessage(host, l10n.tr(QStringLiteral("wqmMoveNotAllowed")));
    else if (zone == FolderDropZone::into) SnackBarHost::showMessage(host, l10n.tr(QStringLiteral("wqmFolderMoved")));
    return moved;
}

std::optional<FolderDropZone> FolderReorderTarget::zoneFor(const QString& draggedId, QPointF local) const {
    const qreal h = height();
    // A row without a height would make the division below meaningless.
    if (h <= 0 || width() <= 0) return std::nullopt;
    return folderDropZone(draggedId, _folderId, local.y() / h);
}

void FolderReorderTarget::dragMove(const FolderDragData& data, QPointF local) {
    if (!acceptsDrag(data)) return;
    _setZone(zoneFor(data.folderId, local));
}

void FolderReorderTarget::dragLeave() {
    _setZone(std::nullopt);
}

void FolderReorderTarget::drop(const FolderDragData& data, QPointF local) {
    if (!acceptsDrag(data)) return;
    std::optional<FolderDropZone> zone = zoneFor(data.folderId, local);
    // If the release point gives no zone, the one last shown is used. This has to read _zone
    // before the next line clears it.
    if (!zone) zone = _zone;
    _setZone(std::nullopt);
    if (zone) _drop(data.folderId, *zone);
}

void FolderReorderTarget::_drop(const QString& draggedId, FolderDropZone zone) {
    // The move can rebuild the list and destroy this target, so the signal is sent only if it
    // still exists.
    QPointer<FolderReorderTarget> self(this);
    const std::optional<bool> moved = dropFolder(draggedId, _folderId, zone, this);
    if (self && moved) Q_EMIT self->dropped(draggedId, zone, *moved);
}

void FolderReorderTarget::_setZone(std::optional<FolderDropZone> zone) {
    // Pointer moves within one zone end here, without a repaint or a new raise.
    if (zone == _zone) return;
    _zone = zone;
    if (!zone) {
        if (_indicator) _indicator->hide();
        return;
    }
    // Made on first use, as a sibling of the target, because a child would be clipped to the row
    // and lose the line drawn outside it. Only a target without a parent holds it as a child.
    if (!_indicator) _indicator = new DropZoneIndicator(_radius, parentWidget() ? parentWidget() : this);
    static_cast<DropZoneIndicator*>(_indicator.data())->setZone(*zone);
    _placeIndicator();
    _indicator->show();
    _indicator->raise();
}

void FolderReorderTarget::_placeIndicator() {
    if (!_indicator) return;
    // A sibling needs the target's box in the parent's coordinates, a child needs it in the
    // target's own. A row at y 100 and 40 high gives an indicator at y 94 and 52 high.
    const QRect box = _indicator->parentWidget() == this ? rect() : geometry();
    _indicator->setGeometry(box.adjusted(0, -kIndicatorSpill, 0, kIndicatorSpill));
}

bool FolderReorderTarget::event(QEvent* event) {
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) _placeIndicator();
    // As a sibling, the indicator would stay on screen when its row is hidden.
    if (event->type() == QEvent::Hide) _setZone(std::nullopt);
    return QWidget::event(event);
}

// --- source ---------------------------------------------------------------------------------------

FolderDragSource::FolderDragSource(const QString& folderId, const QString& title, QWidget* row, QWidget* parent)
    : QWidget(parent), _folderId(folderId), _title(title), _row(row) {
    setObjectName(QStringLiteral("folderDragSource"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (row) layout->addWidget(row);
    _watch(this);
}

FolderDragSource::~FolderDragSource() {
    // The label is a child of the window, not of this widget, so it would outlive a source
    // destroyed during a drag.
    delete _feedback.data();
    if (_over) _over->dragLeave();
}

void FolderDragSource::_watch(QWidget* widget) {
    // The press lands on the innermost widget of the row and its moves stay there.
    widget->installEventFilter(this);
    // Installing the same filter again on a widget only moves it to the front, so a widget watched
    // twice still reports an event once.
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->installEventFilter(this);
}

int FolderDragSource::autoScrollStep(int y, int top, int bottom) {
    if (bottom <= top) return 0;
    // The step grows with the depth into the band, within 4 to 24. For a list from 100 to 500, y
    // 147 gives -4 (1 raised to 4), y 140 gives -8, y 90 gives -24 and y 460 gives 8.
    if (y < top + kEdgeBand) return -std::clamp(top + kEdgeBand - y, kMinScrollStep, kMaxScrollStep);
    if (y > bottom - kEdgeBand) return std::clamp(y - (bottom - kEdgeBand), kMinScrollStep, kMaxScrollStep);
    return 0;
}

bool FolderDragSource::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ChildAdded: {
        auto* child = static_cast<QChildEvent*>(event)->child();
        // Widgets added to the row later are watched too, along with what they already contain.
        if (child->isWidgetType()) _watch(static_cast<QWidget*>(child));
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        // Kept in global coordinates, since the press and the later moves are measured from
        // whichever inner widget received them. The event goes on to the row, so a plain click
        // still works.
        if (e->button() == Qt::LeftButton) _pressGlobal = e->globalPosition().toPoint();
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint global = e->globalPosition().toPoint();
        if (_dragging) {
            _update(global);
            return true;
        }
        // Both axes are added up: with a start distance of 10, a move of 6 across and 4 down
        // starts the drag.
        if (_pressGlobal && (e->buttons() & Qt::LeftButton) &&
            (global - *_pressGlobal).manhattanLength() >= QApplication::startDragDistance()) {
            _start(global);
            _update(global);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        _pressGlobal.reset();
        // Releasing another button does not end the drag.
        if (_dragging && e->button() == Qt::LeftButton) {
            _finish(e->globalPosition().toPoint(), true);
            // The click that ends a drag is not a click on the row.
            return true;
        }
        break;
    }
    case QEvent::KeyPress:
        if (_dragging && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            cancelDrag();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void FolderDragSource::_start(QPoint global) {
    Q_UNUSED(global);
    _dragging = true;
    if (_row) {
        _fade = new QGraphicsOpacityEffect(_row);
        _fade->setOpacity(kDraggingOpacity);
        _row->setGraphicsEffect(_fade);
    }
    // Being a child of the window lets the label leave the list's viewport without being clipped.
    _feedback = folderDragLabel(_title, window());
    _feedback->show();
    _feedback->raise();
    _list = nullptr;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            _list = area;
            break;
        }
    }
    if (_list) {
        QWidget* port = _list->viewport();
        // Measured once when the drag starts; _autoScroll compares the pointer's global height
        // with this box until the drag ends.
        _listBox = QRect(port->mapToGlobal(QPoint(0, 0)), port->size());
    }
}

void FolderDragSource::_update(QPoint global) {
    if (_feedback) {
        QWidget* host = _feedback->parentWidget();
        _feedback->move(host->mapFromGlobal(global));
        _feedback->raise();
    }
    // Scrolling comes before the lookup because it moves the rows: the target must be the one
    // under the pointer afterwards.
    _autoScroll(global);
    FolderReorderTarget* target = _targetAt(global);
    const FolderDragData data{_folderId};
    // The dragged folder's own row counts as no target, so the previous one is still told to
    // leave.
    if (target && !target->acceptsDrag(data)) target = nullptr;
    if (_over && _over != target) _over->dragLeave();
    _over = target;
    // Called on every move, also within the same target, as the zone changes with the height in
    // the row.
    if (target) target->dragMove(data, target->mapFromGlobal(QPointF(global)));
}

void FolderDragSource::_autoScroll(QPoint global) {
    if (!_list) return;
    QScrollBar* bar = _list->verticalScrollBar();
    // QRect::bottom() is one less than top plus height, so the lower edge is worked out here.
    const int step = autoScrollStep(global.y(), _listBox.top(), _listBox.top() + _listBox.height());
    if (!bar || step == 0) return;
    const int next = std::clamp(bar->value() + step, bar->minimum(), bar->maximum());
    if (next != bar->value()) bar->setValue(next);
}

FolderReorderTarget* FolderDragSource::_targetAt(QPoint global) const {
    QWidget* top = window();
    if (!top) return nullptr;
    // The search covers this window only; over another window or outside, there is no target.
    QWidget* hit = top->childAt(top->mapFromGlobal(global));
    for (QWidget* w = hit; w; w = w->parentWidget())
        if (auto* target = qobject_cast<FolderReorderTarget*>(w)) return target;
    return nullptr;
}

void FolderDragSource::_finish(QPoint global, bool dropIt) {
    _dragging = false;
    _pressGlobal.reset();
    _list = nullptr;
    delete _feedback.data();
    // Removing the effect also deletes it. The comparison leaves alone an effect that something
    // else has put on the row since.
    if (_row && _fade && _row->graphicsEffect() == _fade) _row->setGraphicsEffect(nullptr);
    // Looked up afresh, since the release point can differ from that of the last move.
    QPointer<FolderReorderTarget> target = dropIt ? _targetAt(global) : nullptr;
    if (target && !target->acceptsDrag({_folderId})) target = nullptr;
    // A target about to receive the drop is not told to leave, because drop may need the zone it
    // still shows.
    if (_over && _over != target) _over->dragLeave();
    // Cleared before the drop: if the tree's reload destroys this source, its destructor must not
    // call dragLeave on a target that is in the middle of the drop.
    _over = nullptr;
    // Comes last because this object may be gone when it returns. The braces build data with its
    // own copy of the id, which stays valid even then.
    if (target) target->drop({_folderId}, target->mapFromGlobal(QPointF(global)));
}

void FolderDragSource::cancelDrag() {
    // The point is not used without a drop. The target under the pointer is then told to leave and
    // hides its zone.
    if (_dragging) _finish({}, false);
}

} // namespace zelvora
