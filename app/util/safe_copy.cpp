#include "util/safe_copy.h"

#include "util/kill_point.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <unistd.h>

namespace zelvora {

QString copyFileSafely(const QString& source, const QString& target) {
    const QFileInfo from(source);
    const QFileInfo to(target);
    if (!from.isFile()) return QStringLiteral("no such file: ") + source;
    // Opening the target for writing would empty the source when both are one file.
    if (to.exists() && from.canonicalFilePath() == to.canonicalFilePath()) return {};
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return in.errorString();
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) return out.errorString();
    constexpr qint64 kChunk = 1 << 20;
    QByteArray buffer(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(buffer.data(), kChunk);
        if (got < 0) {
            const QString error = in.errorString();
            out.cancelWriting();
            return error;
        }
        if (got == 0) break;
        if (out.write(buffer.constData(), got) != got) {
            const QString error = out.errorString();
            out.cancelWriting();
            return error.isEmpty() ? QStringLiteral("write failed") : error;
        }
        killPoint("copy.chunk");
    }
    if (!out.flush()) {
        const QString error = out.errorString();
        out.cancelWriting();
        return error.isEmpty() ? QStringLiteral("write failed") : error;
    }
    if (out.handle() >= 0) ::fsync(out.handle());
    killPoint("copy.rename");
    if (!out.commit()) {
        const QString error = out.errorString();
        return error.isEmpty() ? QStringLiteral("rename failed") : error;
    }
    return {};
}

} // namespace zelvora
