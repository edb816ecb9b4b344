#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

namespace zelvora {

// Changes made since the preferences file was last written whole, one flushed line per change,
// so a change costs its own size instead of the whole file's. The first line names the file the
// changes apply to by its digest: after the file is rewritten, a journal that could not be removed
// names the older file and is not replayed over the newer one.
//
//   ZPJ1 <SHA-256 of the file's bytes, hex>\n
//   <first 16 hex digits of the SHA-256 of the payload> <payload>\n
//
// A payload is {"k": key, "v": value} for a value set and {"k": key} for one removed.
class PreferencesJournal {
public:
    // A journal is folded long before this; more is not read.
    static constexpr qint64 maxBytes = 48 * 1024 * 1024;

    struct Change {
        QString key;
        std::optional<nlohmann::json> value; // none: removed
    };
    struct Replay {
        // The journal was written against these file bytes; otherwise nothing in it applies.
        bool matchesFile = false;
        std::vector<Change> changes;
        // Bytes up to the end of the last whole change; anything after it was torn or damaged.
        qint64 wholeBytes = 0;
    };

    // The journal's changes, up to the first one that is torn or damaged.
    static Replay parse(const QByteArray& journal, const QByteArray& fileDigest);
    static QByteArray digestOf(const QByteArray& fileBytes);
    // One change as its journal line.
    static QByteArray line(const Change& change);
    // The same line for a value set, from the value's compact JSON text.
    static QByteArray line(const QString& key, std::string_view compactValue);

    explicit PreferencesJournal(QString path);
    QString path() const { return _path; }

    // What the journal file holds now, up to the cap (empty when there is none).
    QByteArray readAll() const;
    // Appends one change and flushes it to the disk; a journal not yet begun starts with the
    // file's digest. On failure the journal is left as it was and false is returned.
    bool append(const QByteArray& fileDigest, const QByteArray& changeLine);
    // Cuts the journal back to its whole changes, after a torn tail was found.
    bool truncate(qint64 bytes);
    // The journal's size on the disk as last written or read (0 when there is none).
    qint64 size() const { return _size; }
    void setKnownSize(qint64 bytes) { _size = bytes; }
    // True also for a link or anything else at the path: whatever is there, no journal is begun over it.
    bool exists() const;
    // A link, a folder, a pipe or a device at the journal's path is moved to "<path>.bad" unread:
    // a link would replay and then grow a file elsewhere, a pipe would block the start. True when
    // the path now holds a plain file or nothing.
    bool setAsideUnlessPlain();
    // After its changes are in the file: the journal is gone.
    bool remove();
    void close() { _file.close(); }

private:
    bool _openForAppend();
    QString _path;
    QFile _file;
    qint64 _size = 0;
};

} // namespace zelvora
