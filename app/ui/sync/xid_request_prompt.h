#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

namespace zelvora {

// The text of the prompt for the incoming request of `pid`: who asks and the confirmation code
// of the key it sent.
QString xidRequestBody(const QString& pid, const QString& name, const QString& theirPub);

// Asks whether the user takes up the incoming partner request of `pid`: "xid_accept" accepts it,
// "xid_decline" declines it, "xid_later" leaves it incoming. Shows nothing when the request is no
// longer incoming or `context` is gone. Completes when the prompt is closed.
QCoro::Task<> showXidRequestPrompt(QWidget* context, QString pid);

} // namespace zelvora
