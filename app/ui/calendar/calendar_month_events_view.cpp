/*
 * Paints a month's events as a list of cards and turns left clicks on them into callbacks. setRows
 * passes the rows to the model, which resets, and then fixes the widget's height to match. The
 * delegate reads each row back through the model's roles, while the mouse handler takes the row
 * struct itself. A row holding a reading gets warm colours and an empty box, another row a
 * chevron. The delegate and boxRect work out the place of that box separately, so a change of
 * margins has to be made in both.
 */
#include "ui/calendar/calendar_month_events_view.h"

#include "ui/bookmarks/daily_reading_card.h"
#include "ui/icons/icon_painter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace zelvora {

namespace {

const QColor kMonthInk(0x22, 0x22, 0x22);
const QColor kMonthGrey(0x80, 0x80, 0x80);

class CalendarMonthDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The height is the same for every row: setUniformItemSizes and the height sum in setRows both
    // depend on it.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), CalendarMonthEventsView::kRowHeight};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const bool reading = index.data(CalendarMonthEventsModel::readingRole).toBool();
        // The 4.5 px inset above and below leaves a 65 px card in a 74 px row, and 9 px between
        // neighbouring cards.
        const QRectF card = QRectF(option.rect).adjusted(0.5, 4.5, -0.5, -4.5);
        p->setPen(QPen(QColor(0xE6, 0xE6, 0xE6), 1));
        p->setBrush(reading ? QColor(0xFD, 0xF8, 0xEE) : QColor(Qt::white));
        p->drawRoundedRect(card, 12, 12);
        const QRectF tile(card.left() + 10, card.top() + 10, 36, 36);
        p->setPen(Qt::NoPen);
        p->setBrush(reading ? QColor(0xFF, 0xF1, 0xDC) : QColor(0xD9, 0xEC, 0xF8));
        p->drawRoundedRect(tile, 8, 8);
        IconPainter::paint(*p, IconFamily::line, reading ? QStringLiteral("wb_sunny") : QStringLiteral("push_pin"),
                           reading ? QColor(0xE0, 0x8A, 0x00) : QColor(0x1D, 0x60, 0x73), tile.adjusted(8, 8, -8, -8));
        const qreal x = tile.right() + 10;
        // Text stops 40 px short of the card's right edge: 10 of margin, 22 of box and 8 of gap.
        // In a 400 px wide row the card runs from 0.5 to 399.5, so the title spans 56.5 to 359.5
        // and is elided at 303 px.
        const qreal right = card.right() - 10 - CalendarMonthEventsView::kBoxSide - 8;
        QFont f = option.font;
        f.setPixelSize(11);
        f.setBold(true);
        p->setFont(f);
        const QString badge = index.data(CalendarMonthEventsModel::badgeRole).toString();
        const QFontMetrics bm(f);
        const QRectF badgeBox(x, card.top() + 8, bm.horizontalAdvance(badge) + 12, bm.height() + 2);
        p->setBrush(QColor(0xFD, 0xF3, 0xE3));
        p->drawRoundedRect(badgeBox, 6, 6);
        p->setPen(QColor(0x9D, 0x6C, 0x1F));
        p->drawText(badgeBox, Qt::AlignCenter, badge);
        QFont df = f;
        df.setBold(false);
        p->setFont(df);
        p->setPen(kMonthGrey);
        p->drawText(QRectF(badgeBox.right() + 6, badgeBox.top(), right - badgeBox.right() - 6, badgeBox.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, index.data(CalendarMonthEventsModel::dateRole).toString());
        f.setPixelSize(14);
        p->setFont(f);
        p->setPen(kMonthInk);
        const QFontMetrics tm(f);
        const QRectF titleBox(x, badgeBox.bottom() + 3, right - x, tm.height());
        p->drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                    tm.elidedText(index.data(CalendarMonthEventsModel::titleRole).toString(), Qt::ElideRight, int(titleBox.width())));
        f.setPixelSize(12);
        f.setBold(false);
        p->setFont(f);
        p->setPen(kMonthGrey);
        const QFontMetrics sm(f);
        const QRectF subBox(x, titleBox.bottom() + 2, right - x, sm.height());
        p->drawText(subBox, Qt::AlignLeft | Qt::AlignVCenter,
                    sm.elidedText(index.data(CalendarMonthEventsModel::subtitleRole).toString(), Qt::ElideRight, int(subBox.width())));
        const QRectF box(card.right() - 10 - CalendarMonthEventsView::kBoxSide, card.center().y() - CalendarMonthEventsView::kBoxSide / 2.0,
                         CalendarMonthEventsView::kBoxSide, CalendarMonthEventsView::kBoxSide);
        // Shrunk by 3 px a side, the 22 px box shows as a 16 px square; the clickable area in
        // mouseReleaseEvent is larger than what is drawn.
        if (reading) {
            p->setPen(QPen(kMonthGrey, 1.4));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(box.adjusted(3, 3, -3, -3), 3, 3);
        } else {
            IconPainter::paint(*p, IconFamily::compact, QStringLiteral("chevron_right"), kMonthGrey, box);
        }
        p->restore();
    }
};

} // namespace

void CalendarMonthEventsModel::setRows(QList<CalendarMonthRow> rows) {
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
}

QVariant CalendarMonthEventsModel::data(const QModelIndex& index, int role) const {
    // An invalid index or a row past the end gives an empty QVariant, as does a role not listed
    // below.
    if (!index.isValid() || index.row() >= _rows.size()) return {};
    const CalendarMonthRow& r = _rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case titleRole: return r.title;
    case subtitleRole: return r.subtitle;
    case badgeRole: return r.badge;
    case readingRole: return r.reading.has_value();
    case idRole: return r.event.id;
    case dateRole: return r.date;
    }
    return {};
}

CalendarMonthEventsView::CalendarMonthEventsView(QWidget* parent) : QListView(parent), _model(new CalendarMonthEventsModel(this)) {
    setObjectName(QStringLiteral("monthEvents"));
    setModel(_model);
    setItemDelegate(new CalendarMonthDelegate(this));
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setMouseTracking(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

void CalendarMonthEventsView::setRows(QList<CalendarMonthRow> rows) {
    _model->setRows(std::move(rows));
    // With both scroll bars off the widget has to be as tall as its rows: three rows give 222 px,
    // an empty list gives 0.
    setFixedHeight(int(_model->rows().size()) * kRowHeight);
}

// Follows the delegate's sums in whole pixels, measured from the row instead of the card, and so
// lands within a pixel of the painted box.
QRect CalendarMonthEventsView::boxRect(int row) const {
    const QRect r = visualRect(_model->index(row));
    return QRect(r.right() - 10 - kBoxSide, r.center().y() - kBoxSide / 2, kBoxSide, kBoxSide);
}

void CalendarMonthEventsView::mouseReleaseEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    // Copied, since a callback may call setRows and replace the list while row.event is still in
    // use.
    const CalendarMonthRow row = _model->rows()[index.row()];
    if (row.reading) {
        // The 6 px margin widens the target from 22 to 34 px a side. A click elsewhere on the row
        // opens the reading, and onEdit is not called for such a row.
        if (boxRect(index.row()).adjusted(-6, -6, 6, 6).contains(event->position().toPoint())) {
            if (onMarkRead) onMarkRead(row.event);
        } else {
            (void)row.reading->open();
        }
        return;
    }
    if (onEdit) onEdit(row.event);
}

} // namespace zelvora
