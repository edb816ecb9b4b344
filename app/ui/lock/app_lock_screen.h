#pragma once

#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace zelvora {

// The lock screen the home page shows while the app lock holds: the logo, a title and the
// reason, the password field with its error text and the unlock button, centred on white.
// It checks nothing itself: submitting the field or pressing the button asks for an unlock.
class AppLockScreen : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kFieldWidth = 280;

    explicit AppLockScreen(QWidget* parent = nullptr);

    QLineEdit* passwordField() const { return _field; }
    QPushButton* unlockButton() const { return _button; }
    // The error under the field, empty when there is none.
    QString errorText() const;

    void setError(std::optional<QString> error);
    // While a check runs the field and the button take no input.
    void setBusy(bool busy);
    bool busy() const { return _busy; }
    // Shows the wait after wrong tries under the error, counting down in whole seconds, and keeps
    // the button off until it has passed.
    void startWait(qint64 ms);
    bool waiting() const;

  Q_SIGNALS:
    void unlockRequested();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void _retranslate();
    void _showError();
    void _updateEnabled();

    QLabel* _title = nullptr;
    QLabel* _reason = nullptr;
    QLabel* _fieldLabel = nullptr;
    QLineEdit* _field = nullptr;
    QLabel* _error = nullptr;
    QPushButton* _button = nullptr;
    QTimer* _waitTimer = nullptr;
    std::optional<QString> _errorText;
    qint64 _waitUntil = 0;
    bool _busy = false;
};

// The wait text for `seconds` left: "Try again in {n} s" in the UI language.
QString appLockWaitText(qint64 seconds);

} // namespace zelvora
