/*
 * Opens a database, installs the tables and the store on it, and last makes the engine that takes
 * both. Later calls return the same side with the rows the previous input left, so a target must
 * rewrite the rows it relies on before each run.
 */
#pragma once

// One scratch workspace with the library and cross-ID tables, a journal and alice's engine, made
// once per process for the cross-ID targets.
#include "support/fuzz_support.h"

#include "models/app_database.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/xid/xid_engine.h"

#include <QDir>
#include <memory>

namespace zelvora::fuzz {

struct XidFuzzSide {
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<SyncStore> store;
    std::unique_ptr<XidEngine> engine;
};

inline XidFuzzSide& xidFuzzSide() {
    // Neither static is deleted, so the folder stays in place for as long as the database in it is
    // open.
    static InputFolder* folder = new InputFolder(InputFolder::Storage::memory);
    static XidFuzzSide* side = [] {
        auto* s = new XidFuzzSide;
        s->db = AppDatabase::openForPath(
            QDir(folder->path()).filePath(QStringLiteral("db/tavir_scripture.sqlite")));
        s->db->sql().exec(QStringLiteral("PRAGMA synchronous = OFF"));
        KqzBridge::install(*s->db);
        Xid::install(*s->db);
        // No kind has a folder here, so this store is given no place for files.
        s->store =
            std::make_shared<SyncStore>(s->db->connection(), [](const QString&) { return std::nullopt; });
        s->store->install(QStringLiteral("dFUZZ00000001"));
        s->engine =
            std::make_unique<XidEngine>(s->db, s->store, QStringLiteral("alice"), QStringLiteral("Alice"),
                                        QStringLiteral("dFUZZ00000001"), QStringLiteral("Fuzz"));
        return s;
    }();
    return *side;
}

} // namespace zelvora::fuzz
