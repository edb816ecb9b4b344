/*
 * Creates the overlay table on demand and reads it whole; reading runs the creation step first, so
 * a database without the table yields an empty list.
 */
#include "services/research/sr_overlay.h"

#include "models/app_database.h"

namespace zelvora {

void SrOverlay::ensure(AppDatabase& db) {
    db.sql().exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS sr_overlay (para_uid TEXT PRIMARY KEY, db_version TEXT, fields_json TEXT, "
        "base_ko_hash TEXT, model TEXT, at TEXT, run_id TEXT, prev_json TEXT)"));
}

QList<QVariantMap> SrOverlay::all(AppDatabase& db) {
    ensure(db);
    return db.sql().query(QStringLiteral("SELECT * FROM sr_overlay ORDER BY at"));
}

} // namespace zelvora
