#pragma once

#include <QByteArray>
#include <QJsonObject>

namespace zelvora::test {

// What python's email package reads in `message` (tests/mail/mail_python_read.py): "subject",
// "messageId", "inReplyTo", "references", "parts" (type, filename, disposition, base64 "bytes",
// "text" of text parts). Empty when python fails; the test's failure then says why.
QJsonObject pythonReadsMail(const QByteArray& message);

} // namespace zelvora::test
