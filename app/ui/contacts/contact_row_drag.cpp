/*
 * Turns a press held still on a contact row into a drag of contact ids. An event filter on the
 * list's viewport remembers the pressed row and arms a single-shot timer; moving too far,
 * releasing or pressing again stops it. When the timer runs out, _start collects the ids, paints
 * the chip and runs the drag, and the model knows the dragged ids only while that call lasts. The
 * filter passes every event on, so the list still handles its own clicks and scrolling.
 */
#include "ui/contacts/contact_row_drag.h"

#include "services/settings/l10n_service.h"
#include "ui/contacts/contact_list_model.h"
#include "ui/icons/icon_painter.h"

#include <QApplication>
#include <QDrag>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace zelvora {

namespace {

// Empty until setStarterForTests fills it, and while it is empty _start runs a real QDrag. It is
// one object for the whole process, so a starter once set applies to every list.
ContactRowDrag::Starter& rowDragStarter() {
    static ContactRowDrag::Starter starter;
    return starter;
}

} // namespace

ContactRowDrag::ContactRowDrag(QListView* list, ContactListModel* model, std::function<bool()> enabled,
                               std::function<QStringList()> ticked)
    : QObject(list), _list(list), _model(model), _enabled(std::move(enabled)), _ticked(std::move(ticked)) {
    _hold = new QTimer(this);
    _hold->setSingleShot(true);
    _hold->setInterval(kHoldMs);
    connect(_hold, &QTimer::timeout, this, [this] { _start(); });
    // An item view receives its mouse events on the viewport, so the filter sits there; the event
    // positions are then already in the coordinates that indexAt takes.
    list->viewport()->installEventFilter(this);
}

QStringList ContactRowDrag::dragIds(const QStringList& ticked, const QString& rowId) {
    return ticked.contains(rowId) ? ticked : QStringList{rowId};
}

QString ContactRowDrag::chipText(const QStringList& ids, const QString& name) {
    return ids.size() == 1 ? name : QString::number(ids.size());
}

QPixmap ContactRowDrag::chipPixmap(const QString& text) {
    QFont font = QApplication::font();
    font.setPixelSize(13);
    const QFontMetrics fm(font);
    const QString shown = fm.elidedText(text, Qt::ElideRight, 220);
    const QSize size(fm.horizontalAdvance(shown) + 44, 30);
    const qreal dpr = 2.0;
    QPixmap pm(size * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A raised chip: a soft shadow under a white pill.
    QPainterPath pill;
    pill.addRoundedRect(QRectF(1, 1, size.width() - 3, size.height() - 4), 13, 13);
    p.fillPath(pill.translated(0, 2), QColor(0, 0, 0, 40));
    p.fillPath(pill, Qt::white);
    p.drawPixmap(8, 6, IconPainter::pixmap(IconFamily::line, QStringLiteral("people"), QColor(0x1D, 0x60, 0x73), 16));
    p.setFont(font);
    p.setPen(QColor(0x22, 0x22, 0x22));
    p.drawText(QRectF(30, 0, size.width() - 36, size.height() - 3), Qt::AlignVCenter | Qt::AlignLeft, shown);
    return pm;
}

bool ContactRowDrag::holding() const {
    return _hold->isActive();
}

void ContactRowDrag::setStarterForTests(Starter starter) {
    rowDragStarter() = std::move(starter);
}

bool ContactRowDrag::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        // An earlier hold is dropped before any check, so a right click or a press on empty space
        // cannot leave the timer running for the former row.
        _hold->stop();
        if (e->button() != Qt::LeftButton || !_list || !_enabled()) break;
        const QModelIndex index = _list->indexAt(e->position().toPoint());
        if (!index.isValid()) break;
        _row = index.row();
        _pressAt = e->position().toPoint();
        _hold->start();
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        // Moving first is a scroll or a selection, not a hold.
        if (_hold->isActive() && (e->position().toPoint() - _pressAt).manhattanLength() > QApplication::startDragDistance())
            _hold->stop();
        break;
    }
    case QEvent::MouseButtonRelease:
        _hold->stop();
        break;
    default:
        break;
    }
    return false;
}

void ContactRowDrag::_start() {
    // The list, the mode and the model had time to change during the hold, so what the press
    // checked is checked again.
    if (!_list || !_enabled() || _row < 0 || _row >= _model->rowCount()) return;
    const QModelIndex index = _model->index(_row);
    const QStringList ids = dragIds(_ticked(), index.data(ContactListModel::IdRole).toString());
    auto* data = new QMimeData;
    data->setData(kMimeType, ids.join(QLatin1Char('\n')).toUtf8());
    const QPixmap chip = chipPixmap(chipText(ids, index.data(Qt::DisplayRole).toString()));
    _model->setDragging(QSet<QString>(ids.cbegin(), ids.cend()));
    if (rowDragStarter()) {
        rowDragStarter()(data, chip);
    } else {
        auto* drag = new QDrag(_list);
        drag->setMimeData(data);
        drag->setPixmap(chip);
        // The pixmap's height is in device pixels: 60 / 2 / 2 puts the pointer at 15, the middle
        // of the chip's 30 logical pixels.
        drag->setHotSpot(QPoint(12, chip.height() / int(chip.devicePixelRatio()) / 2));
        // exec runs its own event loop until the drop or the cancel, so the dragging mark below is
        // cleared only after that.
        drag->exec(Qt::CopyAction);
    }
    // The drag has ended (or was handed over): the rows are drawn whole again.
    _model->setDragging({});
}

} // namespace zelvora
