#pragma once

#include "models/biz_models.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zelvora {

class BizSplitPane;
class FinanceLedgerHost;

// The shown entries of the ledger, in display order.
class FinanceLedgerModel : public QAbstractListModel {
    Q_OBJECT
  public:
    using QAbstractListModel::QAbstractListModel;
    void setEntries(QList<FinanceEntry> entries);
    const QList<FinanceEntry>& entries() const { return _entries; }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(_entries.size()); }
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    QList<FinanceEntry> _entries;
};

// Paints one ledger row of either layout: dot, date, title and second line, markers, badges, amount.
class FinanceLedgerDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    explicit FinanceLedgerDelegate(FinanceLedgerHost* page, QObject* parent = nullptr);
    void setPhone(bool phone) { _phone = phone; }
    bool phone() const { return _phone; }
    int rowHeight() const { return _phone ? 64 : 48; }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The texts a row shows, as painted.
    struct RowTexts {
        QString date, title, second, amount, badge, repeat;
        int receipts = 0;
    };
    RowTexts textsOf(const FinanceEntry& entry) const;
    // Where a row's receipts badge takes taps, in the row's rectangle; empty without receipts.
    QRect receiptsRect(const FinanceEntry& entry, const QRect& row) const;

  private:
    FinanceLedgerHost* _page;
    bool _phone = false;
};

// The list of ledger rows, as tall as its rows: only the rows in view are painted.
class FinanceLedgerView : public QListView {
    Q_OBJECT
  public:
    FinanceLedgerView(FinanceLedgerHost* page, FinanceLedgerModel* model, FinanceLedgerDelegate* delegate, QWidget* parent = nullptr);
    FinanceLedgerDelegate* delegate() const { return _delegate; }
    void fitRows();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    FinanceLedgerHost* _page;
    FinanceLedgerDelegate* _delegate;
};

// The ledger tab: at 860 px and more the entry form in a left pane beside the filter bar and the
// sections; narrower, the phone filter bar over one scrolling column and a floating new-entry button.
class FinanceLedger : public QWidget {
    Q_OBJECT
  public:
    explicit FinanceLedger(FinanceLedgerHost* page, QWidget* parent = nullptr);

    // Builds the sections again from the page's state and the store.
    void rebuild();
    bool phone() const { return _phone; }
    FinanceLedgerModel* model() const { return _model; }
    FinanceLedgerView* list() const { return _list; }
    QWidget* sections() const { return _sections; }
    BizSplitPane* split() const;
    QPushButton* newButton() const { return _fab; }

    struct Sums {
        qint64 income = 0, expense = 0, forecast = 0;
        qint64 monthIncome[19] = {}, monthExpense[19] = {}, monthForecast[19] = {};
        QHash<QString, qint64> incomeByCat, expenseByCat;
        int real = 0;
    };
    static Sums _sums(const QList<FinanceEntry>& shown);

    void _rowTap(const FinanceEntry& entry);
    void _showReceipts(const FinanceEntry& entry);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _ledgerBody(bool phone);
    void _arrange(bool phone);
    void _placeForm();
    // The width the sections are laid out in.
    int _sectionsWidth() const;

    FinanceLedgerHost* _page;
    bool _phone = false;
    bool _sideBySide = false;
    int _mode = -1;
    FinanceLedgerModel* _model;
    FinanceLedgerDelegate* _delegate;
    FinanceLedgerView* _list;
    QWidget* _sections;
    QVBoxLayout* _sectionRows;
    QWidget* _formHolder;
    QPointer<BizSplitPane> _split;
    QPointer<QWidget> _phoneBox;
    QPushButton* _fab;
};

} // namespace zelvora
