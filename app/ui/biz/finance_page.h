#pragma once

#include "models/biz_models.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

#include <QCoro/QCoroTask>
#include <QPointer>

class QTabWidget;
class QScrollArea;

namespace zelvora {

class BizKpi;
class RfTable;
class _FinanceSettings;

// The table by fund account; `onTap` gets the row's fund-account id (empty for none).
RfTable* finFundAccountTable(const QList<FinanceEntry>& entries, std::function<void(const QString&)> onTap = {});

// The finance book's screen: the header with the faith-year stepper over its tabs.
class FinancePage : public QWidget {
    Q_OBJECT
  public:
    struct Filters {
        int month = 0; // 0 for all, else faith month 1 to 19
        QString kind;  // empty, "income" or "expense"
        QString category;
        QString fundAccount;
        QString search;
    };

    FinancePage(std::function<void()> onBack, int initialTab = 0, QWidget* parent = nullptr);

    int year() const { return _year; }
    void setYear(int year);
    Filters& filters() { return _filters; }
    // Counts the page's rebuilds, so sheets opened from it can follow.
    int rebuildCount() const { return _rebuilds; }
    QTabWidget* tabs() const { return _tabs; }
    QWidget* dashboardView() const;
    QWidget* header() const { return _header; }
    _FinanceSettings* settingsView() const;

    // The goal card of the shown year: `done` against its goal; a tap opens the goal dialog.
    BizKpi* _goalKpi(qint64 done, const std::function<QString(qint64)>& money);
    QCoro::Task<> _editGoal(qint64 current);

    static QList<FinanceEntry> _inYear(int year);
    static qint64 _sum(const QList<FinanceEntry>& entries, const QString& kind);
    static qint64 _openingOf(int year);
    QString _filterDesc() const;

  signals:
    void rebuilt(int count);

  private:
    QWidget* _dashboard();
    void _rebuild();

    std::function<void()> _onBack;
    int _year;
    Filters _filters;
    int _rebuilds = 0;
    QWidget* _header = nullptr;
    QTabWidget* _tabs = nullptr;
    QScrollArea* _dashScroll = nullptr;
    QScrollArea* _settingsScroll = nullptr;
    QPointer<_FinanceSettings> _settings;
    QString _settingsKey;
};

} // namespace zelvora
