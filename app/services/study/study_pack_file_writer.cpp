#include "services/study/study_pack_file_writer.h"

#include "services/study/gzip_stream.h"
#include "util/kill_point.h"
#include "util/path_util.h"
#include "util/whole_file.h"

#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QSaveFile>
#include <QThreadPool>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zelvora {

namespace {

// Runs `work` and settles `promise` with its result even when it throws, so no caller waits forever.
void settle(QPromise<QString>& promise, const std::function<QString()>& work) {
    QString result;
    try {
        result = work();
    } catch (const std::exception& e) {
        result = QString::fromUtf8(e.what());
    }
    promise.addResult(result);
    promise.finish();
}

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace


std::shared_ptr<StudyPackFileWriter> StudyPackFileWriter::create(QString dir, QString path, QString name, QString sha256,
                                                                 qint64 inflateCap) {
    return std::shared_ptr<StudyPackFileWriter>(
        new StudyPackFileWriter(std::move(dir), std::move(path), std::move(name), std::move(sha256), inflateCap));
}

StudyPackFileWriter::StudyPackFileWriter(QString dir, QString path, QString name, QString sha256, qint64 inflateCap)
    : _dir(std::move(dir)), _path(std::move(path)), _name(std::move(name)), _target(QDir(_dir).filePath(_path)),
      _sha256(std::move(sha256)) {
    if (inflateCap > 0) _gzip = std::make_unique<GzipStream>(inflateCap);
}

StudyPackFileWriter::~StudyPackFileWriter() = default;

void StudyPackFileWriter::append(const QByteArray& piece) {
    if (_dropped) return;
    _post([this, piece] { _take(piece); });
}

QFuture<QString> StudyPackFileWriter::finish() {
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> future = promise->future();
    _post([this, promise] { settle(*promise, [this] { return _complete(); }); });
    return future;
}

QFuture<QString> StudyPackFileWriter::commit() {
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> future = promise->future();
    _post([this, promise] { settle(*promise, [this] { return _commit(); }); });
    return future;
}

QFuture<void> StudyPackFileWriter::discard() {
    _dropped = true;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    _post([this, promise] {
        _file.reset();
        // A folder made for this file alone goes with it; one that holds anything stays.
        if (!_madeFolder.isEmpty())
            for (QString p = QFileInfo(_target).absolutePath(); p.startsWith(_madeFolder) && QDir().rmdir(p);
                 p = QFileInfo(p).absolutePath()) {
            }
        promise->finish();
    });
    return future;
}

void StudyPackFileWriter::_post(std::function<void()> step) {
    {
        std::lock_guard<std::mutex> hold(_lock);
        _steps.push_back(std::move(step));
        if (_running) return;
        _running = true;
    }
    QThreadPool::globalInstance()->start([self = shared_from_this()] { self->_run(); });
}

void StudyPackFileWriter::_run() {
    for (;;) {
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard<std::mutex> hold(_lock);
            if (_steps.empty()) {
                _running = false;
                return;
            }
            batch.swap(_steps);
        }
        for (const std::function<void()>& step : batch) {
            try {
                step();
            } catch (const std::exception& e) {
                if (_error.isEmpty()) _error = QString::fromUtf8(e.what());
            }
        }
    }
}

bool StudyPackFileWriter::_open() {
    _opened = true;
    const QString parent = QFileInfo(_target).absolutePath();
    // The first folder that is not there yet: discard() takes back what this file made.
    QString missing;
    for (QString p = parent; !QFileInfo::exists(p) && p.startsWith(_dir + QLatin1Char('/')); p = QFileInfo(p).absolutePath())
        missing = p;
    if (!QDir().mkpath(parent)) {
        _error = QStringLiteral("mkdir ") + _path;
        return false;
    }
    _madeFolder = missing;
    // The folder as the file system sees it: a link inside the pack cannot lead the file out.
    if ((QDir(parent) != QDir(_dir) && !isInsideFolder(parent, _dir)) || QFileInfo(_target).isSymLink() ||
        QFileInfo(_target).isDir()) {
        _error = QStringLiteral("path ") + _path;
        return false;
    }
    // The pack's folders hold only the program's own files: every copy a killed write left goes.
    removeKilledWriteCopies(_target, KilledCopies::All);
    auto file = std::make_unique<QSaveFile>(_target);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        _error = file->errorString();
        return false;
    }
    _file = std::move(file);
    return true;
}

void StudyPackFileWriter::_write(const char* bytes, qsizetype size) {
    if (_dropped || !_error.isEmpty() || (!_opened && !_open()) || !_file) return;
    if (_file->write(bytes, size) != size) {
        _error = _file->errorString();
        if (_error.isEmpty()) _error = QStringLiteral("write failed");
        return;
    }
    _written += size;
    // The disk starts on what is written while the rest arrives; the fsync at the end then waits
    // for the last few megabytes only.
    if (_written - _writeBackFrom >= kWriteBackBytes && _file->handle() >= 0) {
        ::sync_file_range(_file->handle(), _writeBackFrom, _written - _writeBackFrom, SYNC_FILE_RANGE_WRITE);
        _writeBackFrom = _written;
    }
}

void StudyPackFileWriter::_take(const QByteArray& piece) {
    if (_dropped) return;
    // Hashed as it comes, so that the digest is known when the last piece is written.
    _digest.add(piece.constData(), piece.size());
    if (_gzip)
        _gzip->feed(piece, [this](const char* bytes, qsizetype size) { _write(bytes, size); });
    else
        _write(piece.constData(), piece.size());
}

QString StudyPackFileWriter::_complete() {
    if (QString::fromLatin1(_digest.finish().toHex()) != _sha256) return QStringLiteral("sha256 ") + _name;
    if (_gzip && !_gzip->finish()) return QStringLiteral("gzip ") + _name;
    if (_error.isEmpty() && !_opened) _open();
    if (!_error.isEmpty()) return _error;
    if (!_file) return QStringLiteral("write failed");
    // A copy that may not be on the disk never takes the old file's place.
    if (const int error = _file->handle() >= 0 ? flushToDisk(_file->handle()) : 0) {
        _error = systemError(error);
        _file.reset();
        return _error;
    }
    return {};
}

QString StudyPackFileWriter::_commit() {
    if (!_file) return _error.isEmpty() ? QStringLiteral("write failed") : _error;
    std::unique_ptr<QSaveFile> file = std::move(_file);
    // Checked again at the swap: what stood at the target may have changed while the body came.
    if (QFileInfo(_target).isSymLink() || QFileInfo(_target).isDir()) return QStringLiteral("path ") + _path;
    killPoint("studypack.file");
    if (!file->commit()) {
        const QString error = file->errorString();
        return error.isEmpty() ? QStringLiteral("rename failed") : error;
    }
    // Until the folder is on the disk, a power cut may bring back the old file's entry.
    if (const int error = flushFolderOf(_target)) return systemError(error);
    return {};
}

} // namespace zelvora
