#pragma once

#include "models/biz_models.h"
#include "ui/biz/finance_ledger_host.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

#include <QCoro/QCoroTask>
#include <QPointer>

class QTabWidget;
class QScrollArea;

namespace zelvora {

class _FinanceSettings;

// The finance book's screen: the header with the faith-year stepper over its tabs.
class FinancePage : public FinanceLedgerHost {
    Q_OBJECT
  public:

    FinancePage(std::function<void()> onBack, int initialTab = 0, QWidget* parent = nullptr);

    int year() const override { return _year; }
    void setYear(int year);
    Filters& filters() override { return _filters; }
    // Counts the page's rebuilds, so sheets opened from it can follow.
    int rebuildCount() const { return _rebuilds; }
    QTabWidget* tabs() const { return _tabs; }
    QWidget* dashboardView() const;
    QWidget* header() const { return _header; }
    _FinanceSettings* settingsView() const;

    // The goal card of the shown year: `done` against its goal; a tap opens the goal dialog.
    BizKpi* _goalKpi(qint64 done, const std::function<QString(qint64)>& money) override;
    QCoro::Task<> _editGoal(qint64 current);

    static QList<FinanceEntry> _inYear(int year);
    static qint64 _sum(const QList<FinanceEntry>& entries, const QString& kind);
    static qint64 _openingOf(int year);
    QString _filterDesc() const;

    // --- ledger ---
    FinanceEntryForm* form() const override { return _form; }
    FinanceLedger* ledgerView() const override { return _ledger; }
    FinanceLedgerFilters* ledgerFilters() const override { return _ledgerFilters; }
    bool phoneLayout() const override;
    QList<FinanceEntry> _ledgerList() const override;
    bool _hasFilters() const override;
    int _activeFilterCount() const override;
    void _clearFilters() override;
    void _changed() override;
    void _holdLedger(bool hold) override { _ledgerHeld += hold ? 1 : -1; }
    // What a tap on the entry's ledger row does; the report page opens entries through it.
    void _rowTap(const FinanceEntry& entry);
    // The report screen; an entry tapped there comes back to the ledger's form.
    void _openReport();

  private:
    QWidget* _dashboard();
    void _rebuild();
    void _refreshSettings();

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
    bool _settingsDirty = false;
    QString _settingsKey;
};

} // namespace zelvora
