#include "util/safe_copy.h"

#include "util/kill_point.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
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
    // The kernel copies (or shares the blocks) without a trip through this process; a file
    // system that cannot falls back to reading and writing.
    bool kernelCopied = false;
    if (in.handle() >= 0 && out.handle() >= 0) {
        for (;;) {
            const ssize_t n = ::copy_file_range(in.handle(), nullptr, out.handle(), nullptr, 64 << 20, 0);
            if (n > 0) {
                kernelCopied = true;
                killPoint("copy.chunk");
                continue;
            }
            if (n == 0 && kernelCopied) break;
            if (n < 0 && kernelCopied) {
                out.cancelWriting();
                return QString::fromLocal8Bit(std::strerror(errno));
            }
            break;
        }
    }
    constexpr qint64 kChunk = 4 << 20;
    QByteArray buffer(kernelCopied ? 0 : kChunk, Qt::Uninitialized);
    while (!kernelCopied) {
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
