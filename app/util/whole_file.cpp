#include "util/whole_file.h"

#include "util/kill_point.h"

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

} // namespace zelvora
