#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

namespace zelvora {

// A new mail to one address: "mailToNeedAddress" without an "@"; else as composeMail.
QCoro::Task<> composeMailTo(QWidget* context, QString address);
// Accounts read when they are not; none: "contactsNoEmailAccount"; two or more: the user picks one.
QCoro::Task<> composeMail(QWidget* context, QString address);

} // namespace zelvora
