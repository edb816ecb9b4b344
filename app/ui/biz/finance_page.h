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
class FinanceEntryForm;
class FinanceLedger;
class FinanceLedgerFilters;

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
        bool showForecast = true;
        // Raised when the category or fund dropdown must show the filter again.
        int revision = 0;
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

    // --- ledger ---
    FinanceEntryForm* form() const { return _form; }
    FinanceLedger* ledgerView() const { return _ledger; }
    FinanceLedgerFilters* ledgerFilters() const { return _ledgerFilters; }
    bool phoneLayout() const;
    // The stored entries of the year newest first, then the plans, all through the filters.
    QList<FinanceEntry> _ledgerList() const;
    bool _hasFilters() const;
    int _activeFilterCount() const;
    void _clearFilters();
    // After every change of the page's state: the ledger follows and sheets opened from the
    // page rebuild on the counter.
    void _changed();
    // What a tap on the entry's ledger row does; the report page opens entries through it.
    void _rowTap(const FinanceEntry& entry);
    // While held, a store notification leaves the ledger for the holder's own _changed().
    void _holdLedger(bool hold) { _ledgerHeld += hold ? 1 : -1; }
    // The faith year and month of a day key, 0 and 0 when it does not parse; remembered, as a
    // book of years has only some thousands of days.
    static std::pair<int, int> _yearMonthOf(const QString& dayKey);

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
    FinanceEntryForm* _form = nullptr;
    FinanceLedger* _ledger = nullptr;
    FinanceLedgerFilters* _ledgerFilters = nullptr;
    int _ledgerHeld = 0;
    bool _dashDirty = false;
    bool _ledgerDirty = false;
    QString _settingsKey;
};

} // namespace zelvora
