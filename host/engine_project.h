#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace zelvora::host {

// Where the application lives, all beneath the "data" folder next to the program, and the
// arguments handed to it. Text comes from the system's own ICU, so there is no ICU data file.
struct EngineProject {
    QString dataFolder;
    QString assetsFolder;
    QString appLibraryPath;
    QList<QByteArray> entrypointArguments; // UTF-8

    static EngineProject forProgramFolder(const QString& programFolder, QList<QByteArray> arguments = {});
};

} // namespace zelvora::host
