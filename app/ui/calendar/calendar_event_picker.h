#pragma once

#include "repositories/tavir_calendar_repository.h"

#include <QAbstractListModel>
#include <QSet>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QListView;
class QPushButton;

namespace zelvora {

// The user's events as check rows: a list model, so five thousand of them cost one view.
class CalendarEventPickModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { dateTextRole = Qt::UserRole + 1 };
    explicit CalendarEventPickModel(QList<CommunityEvent> events, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void toggle(int row);
    // Clears when every event is chosen, else chooses every event.
    void toggleAll();
    int chosenCount() const { return int(_chosen.size()); }
    bool allChosen() const { return !_events.isEmpty() && _chosen.size() == _events.size(); }
    // The chosen events in the order of the list.
    QList<CommunityEvent> chosen() const;
    static QString dateText(const QDate& date);

  Q_SIGNALS:
    void chosenChanged();

  private:
    QList<CommunityEvent> _events;
    QSet<QString> _chosen;
};

// The sheet's content: title, select all and close, the list, and the share button.
class CalendarEventPicker : public QWidget {
    Q_OBJECT
  public:
    explicit CalendarEventPicker(QList<CommunityEvent> events, QWidget* parent = nullptr);
    CalendarEventPickModel* model() const { return _model; }
    QListView* list() const { return _list; }

  private:
    void _updateShare();
    void _share();

    CalendarEventPickModel* _model = nullptr;
    QListView* _list = nullptr;
    QPushButton* _shareButton = nullptr;
};

// Opens the picker over `from`; the chosen events (never an empty list) or nothing when closed.
QCoro::Task<std::optional<QList<CommunityEvent>>> pickCalendarEvents(QWidget* from, QList<CommunityEvent> events);

} // namespace zelvora
