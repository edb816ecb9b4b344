#pragma once

#include "models/contact.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

namespace zelvora {

// The contacts CSV: eight columns out, the same and their Korean and short names back in, in any
// order. Written so that it reads back whole here and in spreadsheets and runs nowhere: values
// with a comma, tab, quote, LF or CR are quoted, and a value that a spreadsheet would take for a
// formula ("=", "+", "-", "@") gets a leading "'", which the reader takes off again.
class ContactsCsv {
  public:
    static constexpr qint64 kMaxFileBytes = qint64(64) * 1024 * 1024;
    static inline const QString kHeader = QStringLiteral("Name,English Name,Organization,Country,KakaoTalk,Email,Phone,Note");

    static QString _buildCsv(const QList<Contact>& contacts);
    // One value as it is written: guarded against formulas, quoted where it must be.
    static QString escape(const QString& value);
    // Rows of cells; blank rows dropped. Commas and tabs both separate; never fails.
    static QList<QStringList> _parseCsv(const QString& text);
    // The same fed in pieces of any size, each row handed on as soon as it ends, so a large file
    // is never held whole.
    class RowReader {
      public:
        explicit RowReader(std::function<void(QStringList&&)> row) : _row(std::move(row)) {}
        void feed(QStringView text);
        void finish();
        // The longest cell met so far, in UTF-16 units.
        qsizetype longestCell() const { return _longest; }

      private:
        void _endCell();
        void _endRow();
        std::function<void(QStringList&&)> _row;
        QStringList _cells;
        QString _cell;
        bool _quoted = false;
        bool _quoteEnding = false; // a quote that ended a chunk: closing, or the first of a pair
        bool _crEnding = false;    // a CR that ended a chunk, whose LF may open the next
        qsizetype _longest = 0;
    };
    // Which cell of a row holds each field, from the header row; -1 where none does.
    using Columns = std::array<qsizetype, 8>;
    static Columns columnsOf(const QStringList& header);
    // The contact of one row below the header, without an id; nothing for a row with no name,
    // English name, e-mail or phone.
    static std::optional<Contact> contactOf(const QStringList& row, const Columns& columns);
    // The contacts of the rows below the header, without ids; rows with no name, English name,
    // e-mail or phone are skipped.
    static QList<Contact> contactsFromRows(const QList<QStringList>& rows);
    // Strict UTF-8 of at most 64 MiB; raises a localised StateError (the reason alone).
    static QString readFile(const QString& path);
    // UTF-8 without a byte-order mark through QSaveFile: a failed write keeps the earlier file.
    // Raises a StateError with the reason.
    static void writeFile(const QString& path, const QString& text);
};

} // namespace zelvora
