#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace zelvora::test {

// Runs this test executable again as a helper process that does one job, chosen by
// ZELVORA_SHELL_CHILD ("hold-lock" or "start"); ZELVORA_SHELL_CHILD_ARG carries its folder.
struct ChildResult {
    int exitCode = -1;
    bool finished = false;
    QByteArray out;
    QByteArray err;
};
ChildResult runChild(const QString& job, const QString& arg, int timeoutMs,
                     const QProcessEnvironment& extra = QProcessEnvironment());

} // namespace zelvora::test
