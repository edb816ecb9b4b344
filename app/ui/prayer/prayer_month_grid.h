#pragma once

#include <QColor>
#include <QDate>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

namespace zelvora {

// One month of the prayer calendar painted in one widget: seven equal columns of 46-pixel cells,
// starting on Sunday, with the selected day, today and a dot under days that have intentions.
class PrayerMonthGrid : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kCellHeight = 46;

    struct Day {
        QDate date;
        bool selected = false;
        bool today = false;
        std::optional<QColor> dot;
    };

    PrayerMonthGrid(QDate month, QList<Day> days, std::function<void(QDate)> onTap, QWidget* parent = nullptr);

    // Empty cells before the first day: its weekday counted from Sunday.
    static int leadingCells(QDate month) { return QDate(month.year(), month.month(), 1).dayOfWeek() % 7; }
    const QList<Day>& days() const { return _days; }
    // Shows another month, or new marks of the same one, in place.
    void setMonth(QDate month, QList<Day> days);
    int leading() const { return _leading; }
    // The cell of a day of the month on show; empty for other dates.
    QRect cellOf(QDate date) const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    int _rows() const { return (_leading + int(_days.size()) + 6) / 7; }

    QDate _month;
    QList<Day> _days;
    int _leading = 0;
    std::function<void(QDate)> _onTap;
};

} // namespace zelvora
