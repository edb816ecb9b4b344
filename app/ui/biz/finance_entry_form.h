#pragma once

#include "models/biz_models.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zelvora {

class BizField;
class FinanceLedgerHost;
class ModalOverlay;

// A receipt in the form: the picture cropped into its box, or the icon of its kind; a tap opens it,
// the close mark removes it.
class ReceiptThumb : public QWidget {
    Q_OBJECT
  public:
    ReceiptThumb(const QString& path, std::function<void()> onOpen, std::function<void()> onRemove, QWidget* parent = nullptr);

    // "picture", "broken", "pdf" or "file": what the box shows once decoding is done.
    QString face() const { return _face; }
    bool isDecoded() const { return _decoded; }
    QWidget* box() const { return _box; }
    QWidget* removeMark() const { return _remove; }

  signals:
    void decoded();

  private:
    QString _face;
    bool _decoded = false;
    QWidget* _box = nullptr;
    QWidget* _remove = nullptr;
};

// The entry form of the ledger: a new entry or a stored one, with its repeat rule, campaign and
// receipts. One form serves the desktop's left pane and the phone's bottom sheet; the page's state
// (year and month filter) gives its default date.
class FinanceEntryForm : public QWidget {
    Q_OBJECT
  public:
    explicit FinanceEntryForm(FinanceLedgerHost* page, QWidget* parent = nullptr);

    struct State {
        std::optional<QString> editingId;
        QString source = QStringLiteral("manual");
        QString channelId;
        QString date;
        QString kind = QStringLiteral("expense");
        QString category = QStringLiteral("feast_contribution");
        QString accountId;
        QString campaignId;
        QString fundAccount;
        QStringList receipts;
        QString repeat;
        QString repeatUntil;
        QString seriesId;
        QHash<QString, QString> categoryPerKind;
        QString loadedKind;
        QString message;
        bool messageIsError = false;
        int revision = 0;
    };
    const State& state() const { return _s; }
    BizField* amountField() const { return _amount; }
    BizField* memoField() const { return _memo; }
    bool sheetOpen() const { return _sheetOpen; }
    bool inSheet() const { return _inSheet; }
    bool dragHover() const { return _dragHover; }
    QWidget* receiptsSection() const { return _receiptsBox; }

    QString _defaultDate() const;
    void _newForm();
    void _loadForm(const FinanceEntry& entry);
    QCoro::Task<> _saveForm();
    QCoro::Task<> _delete();
    void _openSeries(const QString& seriesId);
    QCoro::Task<> _openFormSheet();
    void _closeSheet(bool automatic = false);
    void _newInSheet();
    // Sets the date when no entry is loaded (the month filter moved).
    void _resetDateIfNew();

    // Receipts.
    QCoro::Task<> _pickReceipts();
    QCoro::Task<> _addReceiptPaths(QStringList paths);
    QCoro::Task<> _persistReceiptsIfEditing();
    void _removeReceipt(int index);
    void _openReceipt(int index);

    // Builds the rows again from the state; the amount and memo fields are kept.
    void _rebuild();
    // The kind segment was chosen.
    void _switchKind(const QString& kind);
    void _setDate(const QString& date) {
        _s.date = date;
        _changed();
    }

  signals:
    void receiptsAdded();

  private:
    void _changed();
    void _resetState();
    void _setInSheet(bool inSheet);
    QWidget* _header();
    QList<QWidget*> _repeatFields();
    QWidget* _receiptsSection();
    void _setDragHover(bool on);

    FinanceLedgerHost* _page;
    State _s;
    BizField* _amount = nullptr;
    BizField* _memo = nullptr;
    QWidget* _headerBox = nullptr;
    QWidget* _divider = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _body = nullptr;
    QVBoxLayout* _rows = nullptr;
    QWidget* _receiptsBox = nullptr;
    QPointer<ModalOverlay> _sheet;
    bool _sheetOpen = false;
    bool _closedAutomatically = false;
    bool _inSheet = false;
    bool _dragHover = false;
    bool _quiet = false;
};

} // namespace zelvora
