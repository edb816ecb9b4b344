#pragma once

#include "util/insertion_ordered_map.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>
#include <utility>
#include <vector>

namespace zelvora {

// Keeps the "Documents" and "Pilgrim" folders of the documents folder the same on the user's
// devices: each device publishes its file list with sizes as the item map "syncmap:docs"; the
// others queue new or changed files for the file transfer and delete what was deleted elsewhere.
// The walk of the folders runs on a worker; everything else on the UI thread.
class DocsSync : public QObject {
    Q_OBJECT
  public:
    struct Timing {
        int debounceMs = 800;
        int periodMs = 30000;
    };
    struct FileStat {
        qint64 size = 0;
        qint64 modifiedMs = 0;
        // SHA-256 of the content in hex; taken only for files whose signature changed.
        QString sha256 = {};
    };
    // Item id ("docs:Sub|a.pdf") -> size and modification time, in listing order.
    using Listing = std::vector<std::pair<QString, FileStat>>;

    static constexpr qint64 maxFileBytes = 314572800;
    static inline const QString mapKey = QStringLiteral("syncmap:docs");
    static inline const QString stateFileName = QStringLiteral(".docsync.json");

    static DocsSync& instance();
    // Once per process: reads the state file, registers the "docs" applier, listens to media
    // arrivals, kicks every 30 s and once now. Later calls do nothing.
    static void start();
    // Timers used from the next start on; tests shorten them.
    static void setTiming(Timing timing);

    // A scan after the debounce; each call restarts it.
    void kick();
    // Publishes what changed in the folders since the last scan.
    QCoro::Task<> scan();
    // The item-sync applier: takes over other devices' items.
    QCoro::Task<> apply();

    bool started() const { return _started; }
    bool busy() const { return _busy; }
    // Milliseconds until the debounced scan, or -1 when none waits.
    int scanDueInMs() const { return _debounce.isActive() ? _debounce.remainingTime() : -1; }
    std::optional<QString> documentsFolder() const { return _docs; }
    const InsertionOrderedMap<QString>& published() const { return _pub; }
    const InsertionOrderedMap<qint64>& appliedStamps() const { return _applied; }
    const InsertionOrderedMap<qint64>& pendingSizes() const { return _pending; }

    // "size:mtimeMs", what tells a changed file from an unchanged one.
    static QString signatureOf(const FileStat& stat);

  private:
    DocsSync();
    // `published`: item id -> signature as last published; other files are hashed.
    static Listing _list(const QString& documentsFolder, const QHash<QString, QString>& published);
    void _takeListing(const Listing& listing);
    // `hashes`: path -> SHA-256 of local files that have an announced item's size.
    void _applyItems(const QHash<QString, QString>& hashes);
    std::optional<QString> _pathOf(const QString& id) const;
    QString _stateFile() const;
    void _load();
    void _save();

    bool _started = false;
    bool _busy = false;
    // Moves with every apply, so a scan whose listing was taken before one can tell it is stale.
    quint64 _applyGeneration = 0;
    std::optional<QString> _docs;
    InsertionOrderedMap<QString> _pub;
    InsertionOrderedMap<qint64> _applied;
    InsertionOrderedMap<qint64> _pending;
    // The announced content hash of a pending fetch, when the item carried one.
    InsertionOrderedMap<QString> _pendingHash;
    Timing _timing;
    QTimer _debounce;
    QTimer _period;
};

} // namespace zelvora
