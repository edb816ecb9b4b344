/*
 * Replaces files so that the target name holds either the old content or the complete new one.
 * Content is first built in a ".part" file beside the target, by SQLite's backup or as plain
 * bytes, and then renamed over it by moveOver. copyDatabase chooses between the two ways,
 * depending on whether the source opens as a database. Failures travel as error texts, where an
 * empty string means success; gunzip stands apart and works in memory only.
 */
#include "services/glossary/lex_file_ops.h"

#include "util/kill_point.h"

#include <QFile>
#include <filesystem>
#include <sqlite3.h>
#include <system_error>
#include <zlib.h>

namespace zelvora::lexfile {

namespace {

// Goes through UTF-16 because a narrow string would be read in the local code page on Windows and
// could spoil non-ASCII names.
std::filesystem::path nativePath(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

// The part lies in the target's folder, so the rename stays within one file system.
// std::filesystem::rename replaces an existing target, which QFile::rename refuses to do.
QString moveOver(const QString& part, const QString& target) {
    removeSidecars(target);
    std::error_code ec;
    std::filesystem::rename(nativePath(part), nativePath(target), ec);
    if (ec) {
        QFile::remove(part);
        return QStringLiteral("cannot move ") + part + QStringLiteral(": ") + QString::fromStdString(ec.message());
    }
    return {};
}

// The whole source through the backup API; the read-only source connection sees a live WAL's
// committed pages and rolls a hot journal back in memory, so the copy is always consistent.
QString backupInto(const QString& source, const QString& part) {
    sqlite3* src = nullptr;
    sqlite3* dst = nullptr;
    QString error;
    int rc = sqlite3_open_v2(source.toUtf8().constData(), &src, SQLITE_OPEN_READONLY, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_db_config(src, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        // Waits up to five seconds for a lock held by another connection before a statement
        // reports busy.
        sqlite3_busy_timeout(src, 5000);
        // Opening is lazy: the header is read by the first statement.
        rc = sqlite3_exec(src, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    // "NOTADB" is a signal that copyDatabase compares with, not a message for display. At this
    // point the part has not been touched and only the source needs closing.
    if (rc == SQLITE_NOTADB) {
        sqlite3_close_v2(src);
        return QStringLiteral("NOTADB");
    }
    if (rc != SQLITE_OK) error = QString::fromUtf8(src ? sqlite3_errmsg(src) : "cannot open");
    if (error.isEmpty()) {
        QFile::remove(part);
        removeSidecars(part);
        rc = sqlite3_open_v2(part.toUtf8().constData(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) error = QString::fromUtf8(dst ? sqlite3_errmsg(dst) : "cannot create");
    }
    if (error.isEmpty()) {
        sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
        if (!b) {
            error = QString::fromUtf8(sqlite3_errmsg(dst));
        } else {
            // Page by page, so a kill can land in the middle of the copy.
            do {
                // Copies up to 64 pages a step: a database of 200 pages takes three full steps and
                // a fourth of 8 pages, which returns SQLITE_DONE.
                rc = sqlite3_backup_step(b, 64);
                killPoint("lexcopy.step");
            } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
            sqlite3_backup_finish(b);
            if (rc != SQLITE_DONE) error = QString::fromUtf8(sqlite3_errstr(rc));
        }
    }
    if (dst && sqlite3_close_v2(dst) != SQLITE_OK && error.isEmpty()) error = QStringLiteral("cannot close copy");
    sqlite3_close_v2(src);
    // Deletes only after both connections are closed, since Windows refuses to delete a file that
    // SQLite still holds open.
    if (!error.isEmpty()) {
        QFile::remove(part);
        removeSidecars(part);
    }
    return error;
}

} // namespace

// symlink_status looks at the link itself, so a link to a regular file gives false, as does a
// missing path.
bool isRegularFile(const QString& path) {
    std::error_code ec;
    const auto st = std::filesystem::symlink_status(nativePath(path), ec);
    return !ec && st.type() == std::filesystem::file_type::regular;
}

void removeSidecars(const QString& path) {
    for (const char* suffix : {"-wal", "-shm", "-journal"}) QFile::remove(path + QLatin1String(suffix));
}

std::optional<QByteArray> gunzip(const QByteArray& packed, qint64 cap) {
    z_stream zs{};
    // Adding 16 to the window bits makes zlib accept a gzip header only, not a zlib one.
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    zs.avail_in = uInt(packed.size());
    QByteArray out;
    char buffer[64 * 1024];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        out.append(buffer, qsizetype(sizeof buffer - zs.avail_out));
        // Checked after each chunk, so the output exceeds `cap` by at most 64 KiB before the loop
        // stops.
        if (out.size() > cap) break;
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) break;
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END || out.size() > cap) return std::nullopt;
    return out;
}

QString writeThroughPart(const QByteArray& data, const QString& target) {
    const QString part = target + QStringLiteral(".part");
    {
        QFile f(part);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return QStringLiteral("cannot write ") + part;
        // QFile buffers writes, so a full disk may show up only at the flush; both results must be
        // checked.
        if (f.write(data) != data.size() || !f.flush()) {
            f.close();
            QFile::remove(part);
            return QStringLiteral("cannot write ") + part;
        }
        f.close();
    }
    return moveOver(part, target);
}

QString copyDatabase(const QString& source, const QString& target) {
    if (!isRegularFile(source)) return QStringLiteral("not a file: ") + source;
    const QString part = target + QStringLiteral(".part");
    const QString error = backupInto(source, part);
    // A source that is not a database is read whole into memory and takes the plain route to the
    // same part name.
    if (error == QLatin1String("NOTADB")) {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly)) return QStringLiteral("cannot read ") + source;
        return writeThroughPart(in.readAll(), target);
    }
    if (!error.isEmpty()) return error;
    killPoint("lexcopy.part");
    return moveOver(part, target);
}

} // namespace zelvora::lexfile
