#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <stdexcept>

struct zip;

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
    void close();     // throws ZipError
    void discard();   // never throws

  private:
    ::zip* _za = nullptr;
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
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    qint64 count() const { return _count; }
    ZipEntryInfo info(qint64 index) const;                 // throws ZipError
    std::optional<qint64> indexOf(const QString& name) const;
    // Throws ZipError when the entry is refused, damaged or longer than `maxBytes`.
    QByteArray read(qint64 index, qint64 maxBytes) const;

  private:
    ::zip* _za = nullptr;
    qint64 _count = 0;
};

} // namespace zelvora
