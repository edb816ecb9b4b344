#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <optional>

struct sqlite3_stmt;

namespace zelvora {

// What SQLite's own conversion of stored UTF-8 does, so readers can skip it where it changes
// nothing.
class SqliteText {
  public:
    // Valid UTF-8 that SQLite's conversion to UTF-16 keeps as it is: no overlong forms, no
    // surrogates, nothing past U+10FFFF, and neither U+FFFE nor U+FFFF (SQLite makes them U+FFFD).
    static bool keptThroughUtf16(const unsigned char* bytes, qsizetype size);
    static bool ascii(const unsigned char* bytes, qsizetype size);
    // Column `i` of the current row as every reader of the database gets it: SQLite's UTF-16
    // conversion, done by Qt's far quicker decoder wherever the two give the same text.
    static QString column(sqlite3_stmt* st, int i);
    // The same from the column's bytes already fetched (`bytes` not null): a reader that has them
    // saves SQLite's locked calls of a second fetch.
    static QString column(sqlite3_stmt* st, int i, const unsigned char* bytes, int size);
    // Stored UTF-8 as column() gives it, decoded here, where SQLite's conversion keeps the bytes as
    // they are (a leading byte-order mark too, which QString::fromUtf8 drops); nothing where it
    // would change them, which only SQLite's own conversion then gives.
    static std::optional<QString> keptText(const unsigned char* bytes, qsizetype size);
    // Whether column() of these bytes gives `text`; a short text is compared without being made.
    static bool gives(sqlite3_stmt* st, int i, const unsigned char* bytes, int size, QStringView text);
    // Binds `text` to parameter `i` as SQLite's own conversion from UTF-16 would store it, through
    // Qt's far quicker encoder wherever the two store the same bytes. Returns SQLite's code.
    static int bind(sqlite3_stmt* st, int i, const QString& text);
    // The same, encoded into `room` (roomFor(text) bytes, not null) and bound where it lies, not
    // copied: the caller keeps `room` until the binding is cleared or the statement finalized.
    static int bindIn(sqlite3_stmt* st, int i, const QString& text, unsigned char* room);
    static qsizetype roomFor(const QString& text) { return 3 * text.size(); }
    // Whether a binding's bytes are copied by SQLite, or kept by the caller, unchanged, until the
    // binding is cleared or the statement finalized.
    enum class Bytes { copied, keptByCaller };
    // Binds UTF-8 bytes as bind() binds QString::fromUtf8(utf8): the bytes themselves where that
    // stores them unchanged, else the text they decode to (always copied).
    static int bindUtf8(sqlite3_stmt* st, int i, const QByteArray& utf8, Bytes bytes = Bytes::copied);
};

} // namespace zelvora
