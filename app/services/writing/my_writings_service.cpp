#include "services/writing/my_writings_service.h"

#include "platform/standard_folders.h"
#include "util/debug_log.h"

#include <QDir>
#include <QFileInfo>

namespace zelvora {

namespace {

// The application's folder inside the support folder (the same one the start-up uses).
const char* const kAppFolder = "Morwen_Desktop";
const char* const kWritings = "MyWritings";

} // namespace

MyWritingsService& MyWritingsService::instance() {
    static MyWritingsService* service = new MyWritingsService();
    return *service;
}

QString MyWritingsService::root() {
    const QDir support(StandardFolders::applicationSupport());
    const QString scoped = QDir(support.filePath(QLatin1String(kAppFolder))).filePath(QLatin1String(kWritings));
    const QString unscoped = support.filePath(QLatin1String(kWritings));
    const QFileInfo old(unscoped);
    if (!QFileInfo::exists(scoped) && old.isDir() && !old.isSymLink()) {
        QDir().mkpath(QFileInfo(scoped).absolutePath());
        if (!QDir().rename(unscoped, scoped))
            debugLog("MWR", QStringLiteral("writings folder not moved: from=%1").arg(unscoped));
    }
    QDir().mkpath(scoped);
    return scoped;
}

void MyWritingsService::bump() {
    ++_revision;
    Q_EMIT changed();
}

void bumpMyWritingsRevision() {
    MyWritingsService::instance().bump();
}

} // namespace zelvora
