#pragma once

#include "repositories/tavir_calendar_repository.h"

#include <QDate>
#include <QDialog>
#include <QTime>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace zelvora {

// The full-screen dialog in which the user adds, edits or deletes one of their own events.
// Nothing is written while it is open except a delete, which writes at once.
class CommunityEventEditor : public QDialog {
    Q_OBJECT
  public:
    enum Outcome { closed = 0, saved = 1, deleted = 2 };
    static constexpr int kAlarmMinutes = 300;
    static inline const QList<std::optional<int>> kAgainChoices{std::nullopt, 60, 30, 10, 0};

    struct Values {
        QDate date;
        QString title, location, note;
        std::optional<QTime> time;
        bool alarm = true;
        std::optional<int> second;
    };

    // The opening values for `edited`, or for a new event on `day`.
    static Values initialValues(const std::optional<CommunityEvent>& edited, const QDate& day);
    // The record a save writes; none for a blank title.
    static std::optional<CommunityEvent> toEvent(const Values& values, const std::optional<CommunityEvent>& edited);
    static QString againLabel(std::optional<int> minutes);

    CommunityEventEditor(std::optional<CommunityEvent> edited, const QDate& day, QWidget* parent);

    Values values() const;
    void setDate(const QDate& date);
    void setTime(std::optional<QTime> time);
    void setAlarm(bool on);
    void _delete();

  private:
    void _refresh();
    void _pickDate();
    void _pickTime();

    std::optional<CommunityEvent> _edited;
    Values _v;
    QPushButton* _dateButton = nullptr;
    QPushButton* _timeChip = nullptr;
    QToolButton* _clearTime = nullptr;
    QWidget* _alarmBox = nullptr;
    QCheckBox* _alarmSwitch = nullptr;
    QWidget* _againLine = nullptr;
    QComboBox* _again = nullptr;
    QLineEdit* _title = nullptr;
    QLineEdit* _location = nullptr;
    QPlainTextEdit* _note = nullptr;
};

} // namespace zelvora
