#pragma once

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

  private:
    QuoteXrefService() = default;
    std::shared_ptr<Database> _db;
};

} // namespace zelvora
