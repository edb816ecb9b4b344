/*
 * Lays out and paints the days of a month as a seven-column grid and turns a click on a day into a
 * callback. The constructor and setMonth store the days with the count of empty cells before them;
 * the row count, the size hints and cellOf follow from these two. Painting and clicking both go
 * through cellOf, so what is drawn and what reacts agree.
 */
#include "ui/prayer/prayer_month_grid.h"

#include "ui/prayer/prayer_ui.h"

#include <QMouseEvent>
#include <QPainter>

namespace zelvora {

PrayerMonthGrid::PrayerMonthGrid(QDate month, QList<Day> days, std::function<void(QDate)> onTap, QWidget* parent)
    : QWidget(parent), _month(month), _days(std::move(days)), _leading(leadingCells(month)), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("prayerMonthGrid"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setCursor(Qt::PointingHandCursor);
}

// The row count is taken before and after the change, so the layout is only asked again when the
// height differs. A 30-day month with 6 leading cells needs (6 + 30 + 6) / 7 = 6 rows, one with 1
// leading cell needs 5.
void PrayerMonthGrid::setMonth(QDate month, QList<Day> days) {
    const int rows = _rows();
    _month = month;
    _days = std::move(days);
    _leading = leadingCells(month);
    if (_rows() != rows) updateGeometry();
    update();
}

QSize PrayerMonthGrid::sizeHint() const { return {7 * 44, _rows() * kCellHeight}; }

int PrayerMonthGrid::heightForWidth(int) const { return _rows() * kCellHeight; }

// The place in the list, not the day number, decides the cell, so the days must be consecutive
// from the first. With 3 leading cells and a width of 350, the tenth day is at 12: column 5, row
// 1, so x is 250 and y is 46.
QRect PrayerMonthGrid::cellOf(QDate date) const {
    for (int i = 0; i < _days.size(); ++i) {
        if (_days[i].date != date) continue;
        const int at = _leading + i;
        const double w = width() / 7.0;
        return QRect(int((at % 7) * w), (at / 7) * kCellHeight, int(w), kCellHeight);
    }
    return {};
}

void PrayerMonthGrid::paintEvent(QPaintEvent*) {
    using namespace prayerui;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = font();
    f.setPixelSize(14);
    for (const Day& d : _days) {
        const QRectF cell = QRectF(cellOf(d.date)).adjusted(3, 3, -3, -3);
        if (d.selected) {
            QColor back = kPrayerAccent;
            back.setAlphaF(0.14);
            p.setPen(Qt::NoPen);
            p.setBrush(back);
            p.drawRoundedRect(cell, 10, 10);
        }
        if (d.today) {
            p.setPen(QPen(kPrayerAccent, 1.4));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(cell, 10, 10);
        }
        f.setBold(d.selected);
        p.setFont(f);
        p.setPen(kPrayerInk);
        // With a dot the text area ends 10 pixels higher, which lifts the number clear of it.
        p.drawText(cell.adjusted(0, 0, 0, d.dot ? -10 : 0), Qt::AlignCenter, QString::number(d.date.day()));
        if (d.dot) {
            p.setPen(Qt::NoPen);
            p.setBrush(*d.dot);
            p.drawEllipse(QPointF(cell.center().x(), cell.bottom() - 9), 3, 3);
        }
    }
}

void PrayerMonthGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    for (const Day& d : _days)
        if (cellOf(d.date).contains(event->position().toPoint())) {
            // The callback runs from a copy, since it may replace or destroy what the grid holds;
            // nothing of the grid is touched after it.
            const auto tap = _onTap;
            if (tap) tap(d.date);
            return;
        }
}

} // namespace zelvora
