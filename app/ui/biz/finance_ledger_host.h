#pragma once

#include "models/biz_models.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>

namespace zelvora {

class BizKpi;
class FinanceEntryForm;
class FinanceLedger;
class FinanceLedgerFilters;
class RfTable;

// The table by fund account; `onTap` gets the row's fund-account id (empty for none).
RfTable* finFundAccountTable(const QList<FinanceEntry>& entries, std::function<void(const QString&)> onTap = {});

// What the ledger, its filters and the entry form read and change of the finance page: the
// selected year, the filters and the parts of the ledger tab. The page is the one host.
class FinanceLedgerHost : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;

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

    virtual int year() const = 0;
    virtual Filters& filters() = 0;
    virtual FinanceEntryForm* form() const = 0;
    virtual FinanceLedger* ledgerView() const = 0;
    virtual FinanceLedgerFilters* ledgerFilters() const = 0;
    virtual bool phoneLayout() const = 0;
    // The stored entries of the year newest first, then the plans, all through the filters.
    virtual QList<FinanceEntry> _ledgerList() const = 0;
    virtual bool _hasFilters() const = 0;
    virtual int _activeFilterCount() const = 0;
    virtual void _clearFilters() = 0;
    // After every change of the page's state: the ledger follows and sheets opened from the
    // page rebuild on the counter.
    virtual void _changed() = 0;
    // While held, a store notification leaves the ledger for the holder's own _changed().
    virtual void _holdLedger(bool hold) = 0;
    // The goal card of the shown year: `done` against its goal; a tap opens the goal dialog.
    virtual BizKpi* _goalKpi(qint64 done, const std::function<QString(qint64)>& money) = 0;

    // The faith year and month of a day key, 0 and 0 when it does not parse; remembered, as a
    // book of years has only some thousands of days.
    static std::pair<int, int> _yearMonthOf(const QString& dayKey);

  signals:
    void rebuilt(int count);
};

} // namespace zelvora
