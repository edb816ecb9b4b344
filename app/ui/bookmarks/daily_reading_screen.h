#pragma once

#include "services/reading/daily_reading_service.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QSet>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace zelvora {

// Today's daily readings as large cards and every reading in month groups (the current month
// open at first). A tap opens the reading in the reader; a long press moves or deletes it at once.
class DailyReadingScreen : public QWidget {
    Q_OBJECT
  public:
    explicit DailyReadingScreen(QWidget* parent = nullptr);

    // "2026-3": year, "-", month without a leading zero.
    static QString monthKey(const QDate& day);
    // The group header's label of a key; a key that is not two integers shows as it is.
    static QString monthLabel(const QString& key);

    const QList<DailyReading>& readings() const { return _readings; }
    bool loading() const { return _loading; }
    const QSet<QString>& expandedMonths() const { return _expanded; }
    // The last load, for tests that wait for it.
    QCoro::Task<> reload() { return _load(); }

  Q_SIGNALS:
    void loaded();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QCoro::Task<> _load();
    void _rebuild();
    void _setContent(QWidget* content);
    QWidget* _header(const QDate& today);
    QWidget* _monthHeader(const QString& key, int count);
    QWidget* _dayRow(const DailyReading& reading, const QDate& today);
    QCoro::Task<> _menu(DailyReading reading);
    QCoro::Task<> _back();

    QList<DailyReading> _readings;
    bool _loading = true;
    QSet<QString> _expanded;
    QScrollArea* _scroll = nullptr;
    QString _animateKey;
};

} // namespace zelvora
