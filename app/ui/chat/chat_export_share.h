#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <exception>

class QWidget;

namespace zelvora {

// The user's text of an export failure.
QString exportErrorText(const std::exception& e);
// Writes the bytes to the private temporary folder and hands that one file to the share sheet.
QCoro::Task<> shareChatExport(QByteArray bytes, QString fileName, QString subject, QWidget* context);

} // namespace zelvora
