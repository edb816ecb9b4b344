#pragma once

#include "models/library_tables.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>
#include <QWidget>

class QCalendarWidget;

namespace zelvora {

// Adds, moves or cancels the paragraph's daily reading from the reader: a day picker for a new
// reading, else a sheet for the earliest existing one. `finalText` is the Korean-side text the
// reader shows. Every failure is shown in a message bar of `context`.
QCoro::Task<> scheduleDailyReading(QWidget* context, Book book, Paragraph paragraph, QString finalText);

// The day picker the schedule opens: a month calendar limited to [first, last] with cancel and
// OK; closes its overlay with the picked QDate, or dismissed.
class DrDayPicker : public QWidget {
    Q_OBJECT
  public:
    DrDayPicker(const QDate& first, const QDate& initial, const QDate& last, const QString& helpText,
                QWidget* parent = nullptr);
    QCalendarWidget* calendar() const { return _calendar; }

    static QCoro::Task<std::optional<QDate>> pick(QWidget* context, const QDate& first, const QDate& initial,
                                                  const QDate& last, const QString& helpText = {});

  private:
    QCalendarWidget* _calendar = nullptr;
};

} // namespace zelvora
