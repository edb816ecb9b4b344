#pragma once

#include "db/sql_rows.h"
#include "db/sqlite_text.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace zelvora {

// A text cell kept as its stored UTF-8 in a buffer that the rows of one read share, made a string
// where it is shown: a read of thousands of rows then makes none. A cell that SQLite's own
// conversion reads otherwise than Qt's decoder (odd or invalid UTF-8, and a leading byte-order
// mark, which Qt's decoder drops) is read at once, as every other reader of the database gets it.
// NULL is kept as an empty text.
struct StoredUtf8 {
    qsizetype at = 0;
    qsizetype size = 0;
    std::optional<QString> decoded;

    static StoredUtf8 keep(const SqlRows& rows, int column, QByteArray& buffer) {
        StoredUtf8 cell;
        const QByteArrayView bytes = rows.bytes(column);
        if (!bytes.startsWith("\xEF\xBB\xBF") &&
            SqliteText::keptThroughUtf16(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())) {
            cell.at = buffer.size();
            cell.size = bytes.size();
            buffer.append(bytes);
        } else {
            cell.decoded = rows.storedText(column).value_or(QString());
        }
        return cell;
    }
    QString text(const QByteArray& buffer) const {
        return decoded ? *decoded : QString::fromUtf8(buffer.constData() + at, size);
    }
    // The kept bytes; none for a cell read at once.
    std::optional<QByteArrayView> bytes(const QByteArray& buffer) const {
        if (decoded) return std::nullopt;
        return QByteArrayView(buffer.constData() + at, size);
    }
    bool isEmpty() const { return decoded ? decoded->isEmpty() : size == 0; }
};

} // namespace zelvora
