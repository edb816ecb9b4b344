#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

class QWidget;

namespace zelvora {

struct MailComposeRequest {
    QVariantMap account; // a row of EmailAccountRepository
    QString initialTo;   // the recipient the compose starts with, when any
    QString subject;
    QString body;
    QStringList attachments;
    bool fullScreen = false;
};

// The mail compose window. For now a plain page naming it and what it was given; sending is its
// own work.
class MailComposeDialog {
  public:
    // Completes when the window closes.
    static QCoro::Task<> show(QWidget* parent, MailComposeRequest request);

    // Tests watch the calls in place of the window; an empty function restores it.
    using Presenter = std::function<QCoro::Task<>(QWidget* parent, MailComposeRequest request)>;
    static void setPresenterForTests(Presenter presenter);
};

} // namespace zelvora
