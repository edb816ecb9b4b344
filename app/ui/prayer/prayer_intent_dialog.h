#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>
#include <QWidget>
#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zelvora {

// The prayer intention editor's content. Closes its overlay with a map of "action" ("ok" or
// "del"), "who", "note", "date" and "repeat"; Cancel closes it with nothing.
class PrayerIntentDialog : public QWidget {
    Q_OBJECT
  public:
    struct Values {
        QString who;
        QString note;
        QDate date;
        QString repeat = QStringLiteral("none");
    };
    PrayerIntentDialog(bool existing, Values start, QWidget* parent = nullptr);

    // The four repeat rules in their order, and the label of one ("" for "none" and unknown ones
    // when `forList`).
    static const QStringList& repeats();
    static QString repeatLabel(const QString& repeat, bool forList);

    QLineEdit* whoField() const { return _who; }
    QPlainTextEdit* noteField() const { return _note; }
    QPushButton* dateButton() const { return _dateButton; }
    QComboBox* repeatChoice() const { return _repeat; }
    QDate date() const { return _date; }
    void setDate(QDate date);

  private:
    QCoro::Task<> _pickDate();
    void _finish(const QString& action);

    QLineEdit* _who = nullptr;
    QPlainTextEdit* _note = nullptr;
    QPushButton* _dateButton = nullptr;
    QComboBox* _repeat = nullptr;
    QDate _date;
};

} // namespace zelvora
