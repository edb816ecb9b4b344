#include "util/whole_file.h"

#include "util/kill_point.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <unistd.h>

namespace zelvora {

QString writeWholeFile(const QString& path, const QByteArray& bytes, const char* killPointName) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error.isEmpty() ? QStringLiteral("write failed") : error;
    }
    if (file.handle() >= 0) ::fsync(file.handle());
    killPoint(killPointName);
    if (!file.commit()) {
        const QString error = file.errorString();
        return error.isEmpty() ? QStringLiteral("rename failed") : error;
    }
    return {};
}

void removeKilledWriteCopies(const QString& path) {
    const QFileInfo file(path);
    static const QRegularExpression copy(QStringLiteral("^.+\\.[A-Za-z0-9]{6}$"));
    for (const QFileInfo& entry : file.absoluteDir().entryInfoList({file.fileName() + QStringLiteral(".??????")},
                                                                   QDir::Files | QDir::Hidden | QDir::System)) {
        const QString suffix = entry.fileName().right(6);
        if (entry.isSymLink() || !copy.match(entry.fileName()).hasMatch() || suffix == suffix.toLower()) continue;
        QFile::remove(entry.absoluteFilePath());
    }
}

} // namespace zelvora
