#pragma once

#include "models/email_account.h"
#include "services/mail/email_service.h"
#include "services/mail/mail_autoconfig.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace zelvora {

// Adds or edits one mail account: the fields, the server presets, auto-detect by address, a
// connection test that can be stopped, and Save into the accounts repository.
class EmailAccountDialog : public QDialog {
    Q_OBJECT
  public:
    explicit EmailAccountDialog(std::optional<EmailAccount> existing, QWidget* parent = nullptr);
    ~EmailAccountDialog() override;
    // Modal; true when the account was saved.
    static QCoro::Task<bool> show(QWidget* parent, std::optional<EmailAccount> existing = std::nullopt);
    using QDialog::show;

    void _discover();
    void _onTest();
    void _stopTest();
    void _onSave();
    std::optional<QString> _validate() const;
    EmailAccount _buildAccount() const;

    // State, read by tests.
    bool testing() const { return _testing; }
    bool discovering() const { return _discovering; }
    const std::optional<MailAutoConfig>& found() const { return _found; }
    bool notFound() const { return _notFound; }
    const std::optional<QString>& error() const { return _error; }
    const std::optional<EmailTestResult>& testResult() const { return _testResult; }
    bool testStopped() const { return _testStopped; }
    QString incomingType() const { return _incomingType; }
    bool incomingSsl() const { return _incomingSsl; }
    QString outgoingSecurity() const { return _outgoingSecurity; }
    void setIncomingType(const QString& type);
    void setOutgoingSecurity(const QString& security);
    // The account as saved, when Save succeeded.
    const std::optional<EmailAccount>& saved() const { return _saved; }

    QLineEdit* _displayName = nullptr;
    QLineEdit* _email = nullptr;
    QLineEdit* _username = nullptr;
    QLineEdit* _password = nullptr;
    QLineEdit* _incomingHost = nullptr;
    QLineEdit* _incomingPort = nullptr;
    QLineEdit* _outgoingHost = nullptr;
    QLineEdit* _outgoingPort = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QCoro::Task<> _runDiscovery(QString address);
    QCoro::Task<> _runTest(EmailAccount account, int run);
    void _discoverStatus();
    QWidget* _statusLine(const QString& label, bool ok, const std::optional<QString>& error);
    void _refresh();
    void _setError(std::optional<QString> error);
    // The user name follows the address (and a found configuration) until the user changes it:
    // while it is blank or still holds what the dialog itself put there.
    bool _usernameFollows() const;
    void _setAutoUsername(const QString& name);

    std::optional<EmailAccount> _existing;
    QString _incomingType;
    bool _incomingSsl = true;
    QString _outgoingSecurity;
    bool _showPassword = false;
    bool _testing = false;
    int _testRun = 0;
    bool _testStopped = false;
    std::optional<EmailTestResult> _testResult;
    std::optional<QString> _error;
    bool _discovering = false;
    QString _discoverStep;
    std::optional<MailAutoConfig> _found;
    bool _notFound = false;
    QString _lastDiscovered;
    std::optional<QString> _autoUsername;
    std::optional<EmailAccount> _saved;

    QRadioButton* _imap = nullptr;
    QRadioButton* _pop3 = nullptr;
    QCheckBox* _ssl = nullptr;
    QLabel* _sslHint = nullptr;
    QComboBox* _security = nullptr;
    QPushButton* _discoverButton = nullptr;
    QPushButton* _eye = nullptr;
    QWidget* _discoverBox = nullptr;
    QVBoxLayout* _discoverLayout = nullptr;
    QWidget* _results = nullptr;
    QVBoxLayout* _resultsLayout = nullptr;
    QPushButton* _testButton = nullptr;
    QPushButton* _cancelButton = nullptr;
    QPushButton* _saveButton = nullptr;
};

} // namespace zelvora
