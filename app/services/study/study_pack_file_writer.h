#pragma once

#include "util/crypto/crypto.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QSaveFile;

namespace zelvora {

class GzipStream;

// One pack file written while its body arrives. The pieces go in order to a worker that hashes
// them, inflates them when the file is gzip and writes them into a new copy beside the target,
// starting the disk write as it goes; the copy replaces the target only at commit(), after
// finish() found the digest it was given, so a writer discarded, failed or killed before that
// leaves the target as it was.
// Every step runs on the thread pool, one at a time, in the order it was asked for.
class StudyPackFileWriter : public std::enable_shared_from_this<StudyPackFileWriter> {
  public:
    // `path` below `dir`, where the file goes; `name` the file's name on the site; `sha256` the
    // lower-case hex digest the pieces must have. `inflateCap` above zero: the pieces are a gzip
    // stream of at most as many inflated bytes.
    static std::shared_ptr<StudyPackFileWriter> create(QString dir, QString path, QString name, QString sha256,
                                                       qint64 inflateCap);
    ~StudyPackFileWriter();

    void append(const QByteArray& piece);
    // After the last piece: the digest matched and every byte is written and on the disk. Empty on
    // success, else the download's code ("sha256 <name>", "gzip <name>", "mkdir <path>",
    // "path <path>") or the system's text.
    QFuture<QString> finish();
    // After a finish without error: the copy takes the target's place. Empty, or the error.
    QFuture<QString> commit();
    // Drops the copy; pieces still waiting are not written.
    QFuture<void> discard();

    // Bytes after which the written part is handed to the disk while the rest still comes.
    static constexpr qint64 kWriteBackBytes = 4LL * 1024 * 1024;


  private:
    StudyPackFileWriter(QString dir, QString path, QString name, QString sha256, qint64 inflateCap);
    void _post(std::function<void()> step);
    void _run();
    bool _open();
    void _write(const char* bytes, qsizetype size);
    void _take(const QByteArray& piece);
    QString _complete();
    QString _commit();

    const QString _dir;
    const QString _path;
    const QString _name;
    const QString _target;
    const QString _sha256;

    std::mutex _lock;
    std::deque<std::function<void()>> _steps;
    bool _running = false;
    std::atomic<bool> _dropped{false};

    // The worker's own, touched by one step at a time.
    std::unique_ptr<QSaveFile> _file;
    std::unique_ptr<GzipStream> _gzip;
    crypto::Sha256Stream _digest;
    QString _error;
    // The first folder this file's write made, or empty.
    QString _madeFolder;
    bool _opened = false;
    qint64 _written = 0;
    qint64 _writeBackFrom = 0;
};

} // namespace zelvora
