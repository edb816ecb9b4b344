#pragma once

#include "services/research/grid/scripture_research_types.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

class AppDatabase;

// One overlay row as read; its para uid is the key of the map that holds it.
struct SrOverlayRow {
    QString dbVersion;
    QString model;
    QString at;
    // Always an object: stored text that is no JSON object reads as an empty one.
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
    // The fields this row's write replaced: one step of undo.
    std::optional<nlohmann::ordered_json> prev;
    QString baseKoHash;
};

// The card overlay: one row of AI-made card fields per paragraph uid in the workspace database
// (table sr_overlay, never synced), laid over the cards each time they are read.
class SrOverlay {
  public:
    // Creates the table when it is missing.
    static void ensure(AppDatabase& db);
    // Replaces the row of the para uid; `prev` should be the fields of the row it replaces.
    static void put(AppDatabase& db, const QString& paraUid, const QString& dbVersion,
                    const nlohmann::ordered_json& fields, const QString& baseKoHash, const QString& model,
                    const QString& runId, const std::optional<nlohmann::ordered_json>& prev);
    // The rows of these uids; never raises: a failure gives the rows read so far.
    static QHash<QString, SrOverlayRow> forUids(AppDatabase& db, const QStringList& uids);
    // Goes back one step: the row's fields become its `prev`, or the row goes when it has none.
    // False when there is no row.
    static bool restore(AppDatabase& db, const QString& paraUid);
    // The same for many uids with one read of their rows; the number restored. A failed read is raised.
    static int restore(AppDatabase& db, const QStringList& paraUids);
    // Every row, oldest "at" first; each a map of all eight columns, NULL as a null value.
    static QList<QVariantMap> all(AppDatabase& db);
};

// Lays the overlay rows over the cards; a row made for another version of the research
// database is deleted and leaves its card as read. The delete's failure is raised.
void applyOverlay(AppDatabase& db, QList<SrCell>& cells);
// Applies one fields object to one card: a refresh of its Korean sides, or a whole card for
// "mode" "build".
void srApplyFields(SrCell& cell, const nlohmann::ordered_json& fields);

} // namespace zelvora
