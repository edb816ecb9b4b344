/*
 * Builds the application's paths from the program's folder by joining names only, without checking
 * the disk: /opt/x gives /opt/x/data/assets and /opt/x/data/libapp.so.
 */
#include "engine_project.h"

#include <QDir>

namespace zelvora::host {

EngineProject EngineProject::forProgramFolder(const QString& programFolder, QList<QByteArray> arguments) {
    const QDir data(QDir(programFolder).filePath(QStringLiteral("data")));
    EngineProject p;
    p.dataFolder = data.path();
    p.assetsFolder = data.filePath(QStringLiteral("assets"));
    p.appLibraryPath = data.filePath(QStringLiteral("libapp.so"));
    p.entrypointArguments = std::move(arguments);
    return p;
}

} // namespace zelvora::host
