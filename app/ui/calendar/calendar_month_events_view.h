#pragma once

#include "repositories/tavir_calendar_repository.h"
#include "services/reading/daily_reading_service.h"

#include <QAbstractListModel>
#include <QListView>
#include <functional>
#include <optional>

namespace zelvora {

// One row of the month's own events: an event card, or a daily reading not yet read.
struct CalendarMonthRow {
    CommunityEvent event;
    std::optional<DailyReading> reading;
    QString badge, title, subtitle, date;
};

class CalendarMonthEventsModel : public QAbstractListModel {
  public:
    enum Role { titleRole = Qt::UserRole + 1, subtitleRole, badgeRole, readingRole, idRole, dateRole };
    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<CalendarMonthRow> rows);
    const QList<CalendarMonthRow>& rows() const { return _rows; }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    QList<CalendarMonthRow> _rows;
};

// The month's own events as painted rows: a month holds a hundred events on a busy calendar,
// and only the rows on screen are drawn. The view takes the height of all its rows, as it
// stands inside the page's scrolling list.
class CalendarMonthEventsView : public QListView {
    Q_OBJECT
  public:
    static constexpr int kRowHeight = 74;
    static constexpr int kBoxSide = 22;

    explicit CalendarMonthEventsView(QWidget* parent = nullptr);
    CalendarMonthEventsModel* rowsModel() const { return _model; }
    void setRows(QList<CalendarMonthRow> rows);
    // A click on the row's body, and on a reading row's mark-read box.
    std::function<void(const CommunityEvent&)> onEdit;
    std::function<void(const CommunityEvent&)> onMarkRead;
    // The mark-read box of a row, in the view's coordinates.
    QRect boxRect(int row) const;

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    CalendarMonthEventsModel* _model;
};

} // namespace zelvora
