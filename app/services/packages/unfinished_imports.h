#pragma once

#include <QString>
#include <optional>

namespace zelvora {

class AppDatabase;
class Database;

// A book package import spans several commits and a file; a process killed between them would
// leave part of a book. Each import is recorded before its first write and forgotten after its
// last, and what a record still names at the next switch (the book, the attached file) goes.
class UnfinishedImports {
  public:
    // Before the attachment is written; returns the record's id.
    static qint64 begin(Database& db, const std::optional<QString>& attachmentPath);
    // Inside the transaction that writes the book's rows.
    static void setBook(Database& db, qint64 record, qint64 bookId);
    // After the import's last write, or after it failed and took its book away.
    static void finish(Database& db, qint64 record);
    // Takes away what the imports that never finished left; returns how many there were.
    static int dropLeftovers(AppDatabase& db);
};

} // namespace zelvora
