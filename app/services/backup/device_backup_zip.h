#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QList>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>

struct zip;
struct zip_file;
struct zip_stat;

namespace zelvora {

// A libzip failure; the text is libzip's own.
class ZipError : public std::runtime_error {
  public:
    explicit ZipError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Writes a new archive at `path`. libzip reads the added files only at `close`, so they must
// stay in place until then. Without `close` nothing is written.
class ZipWriter {
  public:
    explicit ZipWriter(const QString& path);   // throws ZipError
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Level 0 stores the file, 1..9 deflates it. The entry takes `timeAndModeFrom`'s modification
    // time and permissions (the source itself when empty).
    void addFile(const QString& entryName, const QString& sourcePath, int level,
                 const QString& timeAndModeFrom = {});
    // Bytes held by the writer until `close`; mode 0644 and the given time.
    void addBytes(const QString& entryName, const QByteArray& bytes, int level, const QDateTime& modified);
    void close();     // throws ZipError
    void discard();   // never throws

  private:
    void _setMethod(qint64 index, int level);
    ::zip* _za = nullptr;
    QList<QByteArray> _held;
};

struct ZipEntryInfo {
    QString name;
    qint64 size = 0;
    QDateTime modified;
    quint32 unixMode = 0;   // 0 when the entry carries no Unix mode
    bool stored = false;    // no compression
    bool directory = false;
};

// Reads an archive from outside: the entry count is capped, encrypted entries and methods other
// than store and deflate are refused, and an entry is read only up to a cap.
class ZipReader {
  public:
    static constexpr qint64 kMaxEntries = 200'000;

    explicit ZipReader(const QString& path);   // throws ZipError
    // Over an archive held in memory: the reader keeps its own reference to the bytes, so what it
    // reads stays the same whatever happens to the file they came from.
    explicit ZipReader(const QByteArray& bytes);   // throws ZipError
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    qint64 count() const { return _count; }
    ZipEntryInfo info(qint64 index) const;                 // throws ZipError
    std::optional<qint64> indexOf(const QString& name) const;
    // Throws ZipError when the entry is refused, damaged or longer than `maxBytes`.
    QByteArray read(qint64 index, qint64 maxBytes) const;
    // The entry's bytes handed to `sink` in pieces as they inflate, under the same refusals and cap
    // as `read`, so a large entry never sits in memory whole; a false from `sink` stops with a
    // ZipError. The checksum is known only at the end: after a throw, what `sink` took is to be
    // thrown away. Returns the number of bytes handed over, in pieces of at most `pieceBytes`.
    qint64 readInto(qint64 index, qint64 maxBytes, const std::function<bool(const char* data, qint64 size)>& sink,
                    qint64 pieceBytes = 256 * 1024) const;
    // The entry's bytes in one buffer of the size the archive states, under the same refusals and
    // cap as `read`. The stated sizes are checked against the cap and the compressed bytes before
    // the buffer is made, and the bytes that come out against the stated size and checksum, so a
    // lying header is refused, never trusted.
    QByteArray readWhole(qint64 index, qint64 maxBytes) const;
    // The same into `out`, which is sized first: `ready` hears how many of its first bytes are
    // final after each piece, so that they can be read while the rest inflates; a false from it
    // stops with a ZipError. After a throw, `out` is still allocated and its bytes to be thrown away.
    void readWhole(qint64 index, qint64 maxBytes, QByteArray& out, const std::function<bool(qint64 ready)>& ready) const;

  private:
    // The entry opened for reading once its method and encryption pass; `st` takes its header.
    ::zip_file* _openEntry(qint64 index, ::zip_stat* st) const;
    // The refusals of `_openEntry` without opening it.
    void _checkEntry(qint64 index, ::zip_stat* st) const;
    void _countEntries();
    QByteArray _bytes;
    qint64 _archiveSize = 0;
    ::zip* _za = nullptr;
    qint64 _count = 0;
};

// Bounds for reading a whole archive from outside. Sizes count the bytes that really come out
// of inflating, never what the headers claim.
struct ZipLimits {
    qint64 maxEntries = 10'000;
    qint64 maxEntryBytes = 256LL * 1024 * 1024;
    qint64 maxTotalBytes = 512LL * 1024 * 1024;

    // Book packages, bundles of them and the library feed's downloads: read whole into memory.
    static ZipLimits package() { return {.maxEntries = 20'000}; }
    // Boxes of files.
    static ZipLimits box() {
        return {.maxEntries = 20'000, .maxEntryBytes = 200LL * 1024 * 1024, .maxTotalBytes = 400LL * 1024 * 1024};
    }
    // Documents that are archives (EPUB): text and pictures, nothing the size of a book package.
    static ZipLimits document() {
        return {.maxEntries = 20'000, .maxEntryBytes = 64LL * 1024 * 1024, .maxTotalBytes = 256LL * 1024 * 1024};
    }
};

struct ZipFileEntry {
    QString name;     // as stored; never a path to write to (see safeEntryFileName)
    QByteArray bytes;
};

// Every file entry in archive order, inflated and CRC-checked; folder entries are left out, as
// are entries `wanted` turns down (they are not inflated). Throws ZipError when the file is no
// archive, holds more than `maxEntries` entries, an entry is encrypted, uses another method than
// store or deflate, is damaged, or a limit is passed.
QList<ZipFileEntry> readZipFileEntries(const QString& path, const ZipLimits& limits = {},
                                       const std::function<bool(const QString& name)>& wanted = {});
// The names of the file entries in archive order, nothing inflated. Throws ZipError as above.
QStringList zipFileEntryNames(const QString& path, qint64 maxEntries = ZipLimits{}.maxEntries);

// The last component of an entry name as stored: what follows the last "/" or "\\" (all of it when
// there is none, the empty text after a trailing separator). For comparing names, never for a path.
QString zipEntryLastComponent(const QString& entryName);
// The last component of an entry name (zipEntryLastComponent), without control characters;
// the empty text when nothing usable is left ("", ".", ".."), so it can only name a file directly
// inside the folder it is joined to.
QString safeEntryFileName(const QString& entryName);

} // namespace zelvora
