#pragma once

#include "services/contacts/contact_file_import.h"

#include <QFuture>
#include <QWidget>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zelvora {

// How far an import is, with a way to stop it: a title, a bar (busy while the count is not known)
// with "n of total", and Cancel. Cancel, Esc and the back button all ask the worker to stop.
class ContactImportProgress : public QWidget {
    Q_OBJECT
  public:
    // Work that ends within this time shows nothing.
    static constexpr int kShowAfterMs = 1000;

    ContactImportProgress(const QString& title, QFuture<void> work, std::shared_ptr<ContactImportControl> control,
                          QWidget* parent = nullptr);

    // Shows the panel over `context`'s surface once the work has run for kShowAfterMs, and
    // closes it when the work ends. The timer is the context's child "ct-import-progress-wait".
    static void follow(QWidget* context, const QString& title, QFuture<void> work, std::shared_ptr<ContactImportControl> control);

  private:
    void _progress(int done, int total);

    std::shared_ptr<ContactImportControl> _control;
    QProgressBar* _bar = nullptr;
    QLabel* _count = nullptr;
    QPushButton* _cancel = nullptr;
};

} // namespace zelvora
