/*
 * Pipes a raw message through a python3 script and returns the JSON object it prints; when python
 * does not start or fails, records a test failure and returns an empty object.
 */
#include "mail/mail_python_read.h"

#include "support/temp_home.h"

#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

namespace zelvora::test {

QJsonObject pythonReadsMail(const QByteArray& message) {
    QProcess python;
    python.start(QStringLiteral("python3"), {sourceDir() + QStringLiteral("/tests/mail/mail_python_read.py")});
    if (!python.waitForStarted(30000)) {
        ADD_FAILURE() << "python3 did not start";
        return {};
    }
    python.write(message);
    // Gives the script its end of input; one that reads stdin to the end would otherwise wait out
    // the limit.
    python.closeWriteChannel();
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        ADD_FAILURE() << "python's email failed: " << python.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

} // namespace zelvora::test
