#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QHBoxLayout;

namespace zelvora {

class FinanceLedgerHost;
class FlowLayout;

// The ledger's filter controls over the page's filter state: the desktop bar, the phone bar with
// its chips and the phone's filter sheet. The search fields live as long as the bars, so typing
// survives the ledger's rebuilds; the other controls are made again from the state each time.
class FinanceLedgerFilters : public QObject {
    Q_OBJECT
  public:
    explicit FinanceLedgerFilters(FinanceLedgerHost* page);

    // Dropdowns and chips of one build; each reads and sets the page's filters.
    QWidget* _fltMonth();
    QWidget* _fltKind();
    QWidget* _fltCat(const QStringList& categories);
    QWidget* _fltFund();
    QWidget* _fltForecast();
    QWidget* _fltClear();

    // The bars, made once and filled again by refresh().
    QWidget* _ledgerFilters();
    QWidget* _mobileFilterBar();
    void refresh(const QStringList& categories);
    QCoro::Task<> _openFilterSheet();

    QLineEdit* desktopSearch() const;
    QLineEdit* phoneSearch() const;
    QPushButton* filterButton() const;
    QWidget* chipStrip() const;
    bool sheetOpen() const { return _sheetOpen; }

  private:
    void _setSearch(const QString& text);
    void _setCategoryFilter(const QString& id);
    void _setFundFilter(const QString& id);
    QCoro::Task<> _promptCategory();
    QCoro::Task<> _promptFund();
    QWidget* _chip(const QString& text, const char* key, std::function<void()> onDelete);

    FinanceLedgerHost* _page;
    QStringList _categories;
    QPointer<QWidget> _desktopBar;
    FlowLayout* _desktopFlow = nullptr;
    QPointer<QLineEdit> _search;
    QPointer<QWidget> _phoneBar;
    QPointer<QLineEdit> _phoneSearch;
    QPointer<QPushButton> _filterButton;
    QPointer<QWidget> _chips;
    QHBoxLayout* _chipRow = nullptr;
    bool _sheetOpen = false;
    QString _builtFor;
    bool _builtClear = false;
};

} // namespace zelvora
