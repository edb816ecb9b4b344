#pragma once

#include "models/email_account.h"

#include <QCoro/QCoroTask>
#include <QDialog>

class QVBoxLayout;

namespace zelvora {

// The mail accounts with their colours, edit and delete buttons, and an add button.
class EmailAccountsListDialog : public QDialog {
    Q_OBJECT
  public:
    explicit EmailAccountsListDialog(QWidget* parent = nullptr);
    // Modal; completes when it closes.
    static QCoro::Task<> show(QWidget* parent);
    using QDialog::show;

    QCoro::Task<> _ensureLoaded();
    QCoro::Task<> _add();
    QCoro::Task<> _edit(EmailAccount account);
    QCoro::Task<> _confirmDelete(EmailAccount account);
    void rebuild();

  private:
    QVBoxLayout* _rows = nullptr;
};

} // namespace zelvora
