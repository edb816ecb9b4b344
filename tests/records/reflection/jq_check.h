#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <gtest/gtest.h>

namespace zelvora::test {

// The outside tool reads the text as JSON; skips where the machine has no jq.
inline void jqAccepts(const QString& text) {
    if (QStandardPaths::findExecutable(QStringLiteral("jq")).isEmpty()) GTEST_SKIP() << "no jq on this machine";
    QProcess jq;
    jq.start(QStringLiteral("jq"), {QStringLiteral("-e"), QStringLiteral(".")});
    ASSERT_TRUE(jq.waitForStarted(10000));
    jq.write(text.toUtf8());
    jq.closeWriteChannel();
    ASSERT_TRUE(jq.waitForFinished(30000));
    EXPECT_EQ(jq.exitCode(), 0) << text.toStdString() << jq.readAllStandardError().toStdString();
}

} // namespace zelvora::test
