#pragma once

#include "db/sql_rows.h"
#include "db/sqlite_text.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <algorithm>
#include <atomic>
#include <sqlite3.h>

namespace zelvora {

// A text cell kept as its stored UTF-8 in a buffer that the rows of one read share, and made a
// string where it is shown: a read of thousands of rows then makes none, nor looks at their bytes.
// The string is the one every other reader of the database gets: decoded here where SQLite's own
// conversion keeps the bytes, and SQLite's conversion of the same bytes where it does not (odd or
// invalid UTF-8). NULL is kept as an empty text.
struct StoredUtf8 {
    qsizetype at = 0;
    qsizetype size = 0;

    static StoredUtf8 keep(const SqlRows& rows, int column, QByteArray& buffer) {
        const QByteArrayView bytes = rows.bytes(column);
        StoredUtf8 cell{buffer.size(), bytes.size()};
        // Grown in place where the allocator can: an append past the capacity copies the whole
        // buffer into a new block, and a read's buffer is a megabyte.
        if (const qsizetype need = buffer.size() + bytes.size(); need > buffer.capacity())
            buffer.reserve(std::max(need, 2 * buffer.capacity()));
        buffer.append(bytes);
        return cell;
    }
    QByteArrayView bytes(const QByteArray& buffer) const { return QByteArrayView(buffer.constData() + at, size); }
    // Whether SQLite's conversion keeps these bytes as they are: the text is then theirs alone.
    bool plain(const QByteArray& buffer) const {
        const QByteArrayView b = bytes(buffer);
        return SqliteText::keptThroughUtf16(reinterpret_cast<const unsigned char*>(b.data()), b.size());
    }
    QString text(const QByteArray& buffer) const {
        const QByteArrayView b = bytes(buffer);
        if (std::optional<QString> kept = SqliteText::keptText(reinterpret_cast<const unsigned char*>(b.data()), b.size()))
            return std::move(*kept);
        return asStored(b);
    }
    bool isEmpty() const { return size == 0; }

    // What SQLite's conversion makes of these bytes as a stored text: the same bytes, bound as
    // text on a connection of this thread's own, read back as a column is read.
    static QString asStored(QByteArrayView utf8) {
        thread_local struct Converter {
            sqlite3* db = nullptr;
            sqlite3_stmt* st = nullptr;
            Converter() {
                if (sqlite3_open(":memory:", &db) == SQLITE_OK) sqlite3_prepare_v2(db, "SELECT ?1", -1, &st, nullptr);
            }
            ~Converter() {
                sqlite3_finalize(st);
                sqlite3_close(db);
            }
        } converter;
        if (!converter.st) return QString::fromUtf8(utf8);
        sqlite3_bind_text(converter.st, 1, utf8.data() ? utf8.data() : "", int(utf8.size()), SQLITE_STATIC);
        QString text;
        if (sqlite3_step(converter.st) == SQLITE_ROW) text = SqliteText::column(converter.st, 0);
        sqlite3_reset(converter.st);
        sqlite3_clear_bindings(converter.st);
        return text;
    }
};

// The bytes per row of a reader's last read, to size the next read's buffer once up front: a
// buffer grown cell by cell copied itself into a new block at each growth, a megabyte each read.
// A read larger than the last grows as before.
class StoredUtf8Sizing {
  public:
    void reserve(QByteArray& buffer, qsizetype rows) const {
        const qsizetype perRow = _perRow.load(std::memory_order_relaxed);
        if (rows > 0 && perRow > 0) buffer.reserve(std::min(rows * perRow, kMostBytes));
    }
    void learn(const QByteArray& buffer, qsizetype rows) {
        if (rows > 0) _perRow.store(buffer.size() / rows + 1, std::memory_order_relaxed);
    }

  private:
    // A read of a few huge rows does not make the next read of many rows take gigabytes.
    static constexpr qsizetype kMostBytes = qsizetype(256) << 20;
    std::atomic<qsizetype> _perRow{0};
};

} // namespace zelvora
