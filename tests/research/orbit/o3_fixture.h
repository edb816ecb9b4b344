/*
 * Builds ready-placed orbit nodes and runs the python oracle for the orbit tests. o3Node takes
 * radius and angle as given, so no layout has to run first, and o3Oracle passes its input on stdin
 * and parses stdout as JSON.
 */
#pragma once

#include "orbit_fixture.h"
#include "support/temp_home.h"
#include "ui/research/orbit/orbit_graph3d.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace zelvora::test {

inline std::shared_ptr<_RsOrbitNode> o3Node(const QString& id, double radius, double angle, QStringList people = {},
                                            QStringList places = {}, QRgb colour = 0xFFFF5252) {
    auto n = std::make_shared<_RsOrbitNode>();
    n->event = std::make_shared<ResearchEvent>(id, QString(), QStringLiteral("A"));
    n->event->title = id;
    n->event->year = QStringLiteral("1850");
    n->event->people = std::move(people);
    n->event->places = std::move(places);
    n->radius = radius;
    n->angle = angle;
    n->yearDelta = 33;
    // fromRgba keeps the alpha byte, which the plain QColor(QRgb) constructor ignores.
    n->nodeColor = QColor::fromRgba(colour);
    return n;
}

inline QString o3OracleScript() { return sourceDir() + QStringLiteral("/tests/research/orbit/o3_oracle.py"); }

// Runs the python oracle; a failed or missing python fails the test and gives an empty object.
inline QJsonDocument o3Oracle(const QStringList& args, const QByteArray& input) {
    QProcess py;
    py.start(QStringLiteral("python3"), QStringList{o3OracleScript()} + args);
    if (!py.waitForStarted(30000)) {
        ADD_FAILURE() << "python3 is needed";
        return {};
    }
    py.write(input);
    // End of input lets a script that reads stdin to its end go on; without it the wait below
    // could run to its limit.
    py.closeWriteChannel();
    if (!py.waitForFinished(240000) || py.exitCode() != 0) {
        ADD_FAILURE() << py.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(py.readAllStandardOutput());
}

} // namespace zelvora::test
