#pragma once

#include "db/database.h"

#include <QString>

namespace zelvora {

// The flag tables that silence the sync journal ("sync_applying") and the library sync bridge
// ("kqz_quiet"), and the bridge text columns that the hyphen repair touches. Their owners create
// them at their install; these creators give only the shape the repair relies on, so they are
// for the owners' installs and for tests, never for a workspace switch.
class SyncQuietTables {
  public:
    static void ensureApplyingTable(Database& db);
    // kqz_quiet (created and emptied), kqz_paras and kqz_suggestions with their text columns,
    // and para_extras when it is missing.
    static void ensureBridgeRepairTables(Database& db);

    // While alive, a flag table holds a row; on leaving, all its rows go, also after an error.
    // Does nothing when the table does not exist.
    class Scope {
      public:
        Scope(Database& db, const QString& table);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        Database& _db;
        QString _table;
        bool _active = false;
    };
};

} // namespace zelvora
