#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <nlohmann/json.hpp>

namespace zelvora {

class AppDatabase;
class Database;

// What a merge did: glossaries created or filled whole, entry lines added to existing ones, and
// incoming entry lines left out as duplicates.
struct GlossaryMergeResult {
    int gloss = 0;
    int lines = 0;
    int dup = 0;

    bool operator==(const GlossaryMergeResult&) const = default;
};

// Keeps a copy of the user's glossaries in the open workspace database, where it travels with the
// file, and merges such copies back without removing anything. Bound to every workspace database
// the switch opens; listens to the glossary revision from the first bind on.
class GlossaryDbSyncService : public QObject {
    Q_OBJECT
  public:
    static GlossaryDbSyncService& instance();

    // Larger snapshot texts (a file or another device's row) are refused before they are parsed.
    static constexpr qsizetype kMaxSnapshotBytes = 64 * 1024 * 1024;

    // Remembers the database, replacing the one before; the first call also starts listening.
    void bind(AppDatabase& db);

    bool isBound() const { return _db != nullptr; }
    bool isListening() const { return _listening; }
    std::shared_ptr<Database> boundDatabase() const { return _db; }
    // The one save waiting for the 3 s after the last glossary change.
    bool hasPendingSave() const { return _pendingSave.isActive(); }

    // Writes the snapshot row; the number of domain glossaries written, -1 without a database.
    // Database failures are raised.
    int saveToDb();
    nlohmann::ordered_json _snapshot() const;
    // The snapshot built now, indented with two spaces, for a file.
    QString exportJson() const;
    // Merges the stored row; gloss -1 when no database is bound or no row exists.
    GlossaryMergeResult importMergeFromDb();
    // Raises StateError on a malformed snapshot; what was merged before the fault stays.
    GlossaryMergeResult mergeSnapshotJson(const QString& text);

    struct MergedLines {
        int added = 0;
        int dup = 0;
        QString text;
    };
    static MergedLines _mergeLines(const QString& existing, const QString& incoming);

  private:
    GlossaryDbSyncService();
    void _onChanged();
    void _saveOnTimer();

    std::shared_ptr<Database> _db;
    bool _listening = false;
    QTimer _pendingSave;
};

} // namespace zelvora
