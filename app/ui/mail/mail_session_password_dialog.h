#pragma once

#include "models/email_account.h"
#include "ui/mail/keyboard_actions_dialog.h"

#include <QCoro/QCoroTask>
#include <optional>

class QLineEdit;

namespace zelvora {

// Asks for a mail account's password when no keyring could give it back: what the user types is
// kept for this session only, never written to disk.
class MailSessionPasswordDialog : public KeyboardActionsDialog {
    Q_OBJECT
  public:
    MailSessionPasswordDialog(const EmailAccount& account, QWidget* parent);
    QLineEdit* field() const { return _field; }

    // Window-modal; the password typed, or none when the user declined.
    static QCoro::Task<std::optional<QString>> ask(QWidget* parent, EmailAccount account);

  private:
    QLineEdit* _field = nullptr;
};

} // namespace zelvora
