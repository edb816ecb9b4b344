#include "ui/writing/memo_strip_list_view.h"

#include "ui/writing/memo_strip_row_delegate.h"

#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

namespace zelvora {

MemoStripListView::MemoStripListView(QWidget* parent) : QListView(parent) {
    setItemDelegate(new MemoStripRowDelegate(this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    setWordWrap(true);
    // Rows beyond the first screens are measured later, so a long list opens at once.
    setLayoutMode(QListView::Batched);
    setBatchSize(60);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
}

void MemoStripListView::mousePressEvent(QMouseEvent* e) {
    _pressAt = e->position().toPoint();
    QListView::mousePressEvent(e);
}

void MemoStripListView::mouseReleaseEvent(QMouseEvent* e) {
    QListView::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton) return;
    const QPoint at = e->position().toPoint();
    if ((at - _pressAt).manhattanLength() > 8) return;
    const QModelIndex index = indexAt(at);
    if (!index.isValid() || !onTap) return;
    const auto part = MemoStripRowDelegate::partAt(visualRect(index), at);
    if (part != MemoStripRowDelegate::Part::none) onTap(index.row(), int(part));
}

QPixmap MemoStripListView::dragPicture(const QModelIndex& index, const QPoint& grab, QPoint* hotSpot) const {
    const QString text = index.data().toString();
    QFont f = font();
    const QFontMetrics fm(f);
    const QString shown = fm.elidedText(text.simplified(), Qt::ElideRight, 220);
    const QSize size(fm.horizontalAdvance(shown) + 16, fm.height() + 10);
    const qreal dpr = devicePixelRatioF();
    QPixmap pix(size * dpr);
    pix.setDevicePixelRatio(dpr);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0xE0, 0xB8, 0x4A));
    p.setBrush(QColor(0xFF, 0xF3, 0xB0));
    p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 4, 4);
    p.setPen(Qt::black);
    p.setFont(f);
    p.drawText(QRect(8, 0, size.width() - 16, size.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    p.end();
    if (hotSpot)
        *hotSpot = QPoint(std::clamp(grab.x(), 0, size.width() - 1), std::clamp(grab.y(), 0, size.height() - 1));
    return pix;
}

void MemoStripListView::startDrag(Qt::DropActions) {
    const QModelIndex index = indexAt(_pressAt);
    if (!index.isValid()) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(model()->mimeData({index}));
    QPoint hot;
    drag->setPixmap(dragPicture(index, _pressAt - visualRect(index).topLeft(), &hot));
    drag->setHotSpot(hot);
    drag->exec(Qt::CopyAction);
}

} // namespace zelvora
