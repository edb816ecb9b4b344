#pragma once

#include <QString>
#include <memory>

namespace zelvora {

class AppDatabase;
class Database;

// Keeps the quotation tables of the workspace database.
class QuoteXrefService {
  public:
    static QuoteXrefService& instance();

    // Binds to the database and creates quote_master, quote_occurrence and quote_scan_log when
    // missing. Database errors reach the caller; the binding stays.
    void ensureTables(AppDatabase& db);

    bool isBound() const { return _db != nullptr; }

    // Remembers the Korean rendering of a quotation (trimmed, 15 to 600 characters) that a
    // translation found already translated. Never fails: nothing happens before `ensureTables`.
    void recordLive(const QString& source, const QString& korean);

  private:
    QuoteXrefService() = default;
    std::shared_ptr<Database> _db;
};

} // namespace zelvora
