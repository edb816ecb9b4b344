/*
 * Copies one SQLite database into another file through the online backup API, then checks the
 * copy. The steps share one answer string: while it is empty the next step runs, and the first
 * text put into it skips the rest. Both connections are closed at the end on every path.
 */
#include "services/backup/device_backup_snapshot.h"

#include <QFile>
#include <sqlite3.h>

namespace zelvora {

namespace {

// A failed open usually still leaves a handle that holds the message; with no handle, the result
// code alone gives the text.
QString errorOf(sqlite3* db, int rc) {
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
}

} // namespace

QString snapshotDatabase(const QString& sourcePath, const QString& destinationPath) {
    sqlite3* src = nullptr;
    sqlite3* dst = nullptr;
    QString answer;
    int rc = sqlite3_open_v2(QFile::encodeName(sourcePath).constData(), &src, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK) answer = errorOf(src, rc);
    if (answer.isEmpty()) {
        rc = sqlite3_open_v2(QFile::encodeName(destinationPath).constData(), &dst,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) answer = errorOf(dst, rc);
    }
    if (answer.isEmpty()) {
        char* err = nullptr;
        // Waits up to ten seconds for a lock on the source before a step answers busy.
        rc = sqlite3_exec(src, "PRAGMA busy_timeout = 10000;", nullptr, nullptr, &err);
        if (rc != SQLITE_OK) answer = err ? QString::fromUtf8(err) : errorOf(src, rc);
        sqlite3_free(err);
    }
    if (answer.isEmpty()) {
        sqlite3_backup* backup = sqlite3_backup_init(dst, "main", src, "main");
        if (!backup) {
            // SQLite records a failed start of the backup on the destination connection, so the
            // text is read there.
            answer = errorOf(dst, SQLITE_ERROR);
        } else {
            do {
                // With 4096-byte pages one step copies up to 16 MiB; between steps the source lock
                // is released, so other connections can write.
                rc = sqlite3_backup_step(backup, 4096);
            } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
            const int finish = sqlite3_backup_finish(backup);
            if (rc != SQLITE_DONE || finish != SQLITE_OK) answer = errorOf(dst, finish != SQLITE_OK ? finish : rc);
        }
    }
    if (answer.isEmpty()) {
        // The copy's own schema is not trusted to run functions while it is checked.
        sqlite3_exec(dst, "PRAGMA trusted_schema = OFF;", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(dst, "PRAGMA quick_check;", -1, &st, nullptr);
        if (rc != SQLITE_OK) {
            answer = errorOf(dst, rc);
        } else {
            rc = sqlite3_step(st);
            // A sound database gives the single row "ok"; otherwise the first row names the first
            // problem.
            if (rc == SQLITE_ROW) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                answer = text ? QString::fromUtf8(text) : QString();
            } else if (rc == SQLITE_DONE) {
                answer = QStringLiteral("ok");
            } else {
                answer = errorOf(dst, rc);
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(src);
    sqlite3_close_v2(dst);
    return answer;
}

} // namespace zelvora
