#pragma once

// The JavaScript oracle: a script run by node, its standard output read as a JSON array.

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

namespace zelvora::test {

// A failed or missing node fails the test and gives the empty array.
inline QJsonArray nodeJsonArray(const QString& script, const QStringList& args) {
    QProcess node;
    node.start(QStringLiteral("node"), QStringList{QStringLiteral("-e"), script} + args);
    if (!node.waitForFinished(60000)) {
        ADD_FAILURE() << "node is needed";
        return {};
    }
    if (node.exitCode() != 0) {
        ADD_FAILURE() << node.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(node.readAllStandardOutput()).array();
}

} // namespace zelvora::test
