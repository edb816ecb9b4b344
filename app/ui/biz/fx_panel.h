#pragma once

#include "services/finance/fx_decimal.h"
#include "services/finance/fx_service.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zelvora {

// The settings' exchange-rate panel: up to six currencies with manual rates per US dollar beside
// the fetched live ones, a converter across all of them on either basis, and the save. The
// converter's arithmetic is decimal throughout (fx_decimal); nothing is stored until Save, except
// the live rates of a successful fetch.
class FxPanel : public QWidget {
    Q_OBJECT
  public:
    explicit FxPanel(QWidget* parent = nullptr);

    static constexpr int kMaxCodes = 6;

    // A rate as its field shows it: 2 decimals from 100 up, else 4, trailing zeros dropped.
    static QString _plain(double rate);

    const QStringList& _codes() const { return _list; }
    QString _base() const { return _home; }
    bool liveBasis() const { return _liveBasis; }
    QString source() const { return _source; }
    bool unsaved() const { return _unsaved; }
    bool fetching() const { return _fetching; }
    QString lastError() const { return _error; }
    const std::optional<FxLive>& live() const { return _live; }
    QLineEdit* rateField(const QString& code) const;
    QLineEdit* amountField(const QString& code) const;
    bool cards() const { return _cards; }

    // The rate of a code on the basis, as a decimal; none when it has none.
    std::optional<FxDecimal> _rate(const QString& code, bool live) const;
    void _recompute();
    void setLiveBasis(bool live);
    void _add();
    void _remove(const QString& code);
    // Puts `code` in the row of `old`; "__custom" asks for a code first.
    QCoro::Task<> _pickCode(QString old, QString code);
    void _typed(const QString& code, const QString& text);
    void _save();
    QCoro::Task<> _fetch(bool silent = false);
    QCoro::Task<> _copyLive();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Fields {
        QPointer<QLineEdit> rate;
        QPointer<QLineEdit> amount;
    };
    void _ensureFields(const QString& code, bool fromLive);
    void _markUnsaved();
    void _build();
    QWidget* _row(const QString& code);
    QWidget* _liveBody();

    QStringList _list;
    QHash<QString, Fields> _fields;
    QString _home;
    bool _liveBasis = false;
    QString _source = QStringLiteral("USD");
    FxDecimal _sourceAmount{1, 0};
    bool _unsaved = false;
    bool _fetching = false;
    QString _error;
    std::optional<FxLive> _live;
    bool _cards = false;
    bool _narrow = false;
    bool _built = false;
    bool _shownOnce = false;
    QPointer<QPushButton> _fetchButton;
    QVBoxLayout* _column = nullptr;
    QLabel* _unsavedNote = nullptr;
};

} // namespace zelvora
