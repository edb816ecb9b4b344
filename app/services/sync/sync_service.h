#pragma once

#include "services/sync/kqz_bridge.h"
#include "services/sync/sync_node.h"
#include "services/sync/sync_store.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace zelvora {

class AppDatabase;

// A device of the own group seen on the local network.
struct SyncPeer {
    QString deviceId;
    QString name;
    QString platform;
    QString host;
    int port = 0;
};

// Device sync as the rest of the application sees it: this device's identity and sync settings,
// whether it is set up (a group key is stored for the profile's ID), the bound workspace database,
// the library jobs of the sync bridge and the library change counter. Notifies `changed()` after
// every change of its state.
//
// The LAN node, discovery, pairing and the relay are not part of this object yet: no node runs,
// no peer is known and no join request can arrive, so the operations that need them do only
// what can be done without them (see each one).
class SyncService : public QObject {
    Q_OBJECT
  public:
    static SyncService& instance();

    // Loads identity and settings once, starts the one-second tick and binds the session
    // database. Every call binds again. Never fails; a binding failure is printed and retried.
    QCoro::Task<> init();

    // --- identity and settings ---
    QString deviceId() const { return _deviceId; }
    QString deviceName() const { return _deviceName; }
    bool requireApproval() const { return _requireApproval; }
    bool paused() const { return _paused; }
    bool useBluetooth() const { return _useBluetooth; }
    bool editSyncOn() const { return _editSyncOn; }
    bool allSyncOn() const { return _allSyncOn; }
    // The profile's ID, normalised, and its group tag.
    QString userId() const;
    QString groupId() const;
    // A group key is stored for the current ID (read at each binding).
    bool configured() const { return _configured; }
    // Set up and not paused.
    bool ready() const { return _configured && !_paused; }
    QString role() const { return _role; }
    QString status() const { return _status; }
    const QList<SyncMember>& members() const { return _members; }

    // Each stores its preference before it acts.
    void setRequireApproval(bool on);
    void setUseBluetooth(bool on);
    void setPaused(bool on);
    void setEditSync(bool on);
    void setAllSync(bool on);
    // Trimmed; blank or unchanged names are ignored.
    void setDeviceName(const QString& name);

    // --- what the sync buttons read ---
    bool nodeRunning() const { return _running; }
    bool syncing() const { return _syncing; }
    // "edit", "all", "cloud" or empty.
    QString roundKind() const { return _round; }
    // Transport of the exchange now running: "wifi", "cloud" or empty.
    QString via() const { return _via; }
    const QHash<QString, SyncPeer>& peers() const { return _peers; }
    QList<SyncPending> pending() const { return {}; }
    // The relay setting is on and the network policy allows it now.
    bool relayEnabled() const;
    // Some device of the group (or of a partner) cannot be reached on the local network.
    bool someoneOffLan() const;

    // Turn the mode on; a round of that kind starts only while a node runs.
    QCoro::Task<> runEditSync();
    QCoro::Task<> runAllSync();
    // The home screen's sync now: false when not set up, paused or no node runs; true only when
    // a relay round was started. Errors are swallowed.
    QCoro::Task<bool> pullSyncNow();

    // Bluetooth sync now. There is no Bluetooth transport: it completes with no result.
    QCoro::Task<> bleSyncNow();

    // --- library ---
    // Rescans the folders designated for sync into the synced library tables; one job at a time,
    // a request during a job is served by exactly one further run. Returns the rows changed, 0 when
    // it did not run or failed. Never raises.
    QCoro::Task<int> kqzRescan();
    // "KqzPackages" and "KqzFiles" in the documents folder, created when missing; none when they
    // cannot be made.
    std::optional<QString> kqzPkgDir() const;
    std::optional<QString> kqzFilesDir() const;
    // The book-package exporter the scan uses for books that came into synced folders; without
    // one those books wait for a later scan. It starts as the book package service's own.
    void setPackageExporter(KqzBridge::PackageExporter exporter);
    // The same for an exporter that reads the scan's own database, so a workspace switch during
    // a scan cannot make it read another library. Each setter replaces what the other set.
    using DbPackageExporter = std::function<QString(AppDatabase& db, qint64 bookId)>;
    void setDbPackageExporter(DbPackageExporter exporter);
    bool hasPackageExporter() const { return bool(_exporter) || bool(_dbExporter); }
    // The exporter a designation passes to the bridge for `db`: the one installed, else the book
    // package service's own, written into this process's private folder.
    KqzBridge::PackageExporter designationExporter(const std::shared_ptr<AppDatabase>& db) const;

    // Puts a book (kind "book", its row id as text) or a library file (any other kind) into sync
    // on its own. None when done; "off" without a bound database, without the packages or synced
    // files folder, or when the file has no row or its stored copy is missing. Bridge errors reach
    // the caller as a StateError.
    QCoro::Task<std::optional<QString>> itemDesignate(QString kind, QString localId);
    // Takes a loose book or file out of sync; nothing without a bound database.
    QCoro::Task<> itemUndesignate(QString kind, QString localId);
    // "item", "folder" or none (also without a bound database).
    std::optional<QString> itemSyncState(const QString& kind, const QString& localId);
    bool kqzBusy() const { return _kqzBusy; }

    // --- folders in sync, as the library browser shows and changes them ---
    // A partner who accepted a folder offered to another ID; the name is empty for a partner
    // missing from the partner list.
    struct FolderPartner {
        QString pid;
        QString name;
    };
    struct SyncedFolders {
        QSet<QString> folders;                         // local ids of the folders in sync
        QHash<QString, QList<FolderPartner>> partners; // by local folder id, in the order of the shares
    };
    // Of the open workspace. Raises without one or when the bridge's tables cannot be read; a
    // failure reading the partners is logged and keeps the partners gathered until then.
    SyncedFolders syncedFolders();
    // The loose books and files of the open workspace; raises without one.
    KqzBridge::LooseLocals looseLocals();
    // What a folder's designation needs before it is asked for: raises StateError("no folder")
    // without an open workspace, and whatever keeps the bridge's tables from being made.
    void prepareFolderSync();
    // Takes the folder, and every folder designated with it as root, out of sync; raises as
    // prepareFolderSync.
    void folderUndesignate(const QString& folderId);
    // Stores who designates (the profile's ID, else the device name), then puts each folder with
    // its sub-tree into sync in turn, exporting on a worker; answers the counts summed. Raises
    // StateError("no folder") without an open workspace or packages folder, and at the first
    // folder that fails.
    QCoro::Task<KqzBridge::DesignateCounts> folderDesignate(QStringList folderIds);

    // The library change counter: grows by one whenever the library changed through sync or its
    // sync designation changed.
    int librarySyncSignal() const { return _librarySyncSignal; }
    void bumpLibrarySync();

  Q_SIGNALS:
    void changed();
    void librarySyncSignalChanged(int value);
    // A library job ("scan") ended with the number of rows it changed.
    void kqzJobDone(const QString& job, int count);

  private:
    SyncService();
    void _load();
    void _bindDb();
    std::shared_ptr<AppDatabase> _currentDb();
    void _tick();
    void _refreshLists();
    std::optional<QByteArray> _savedKey() const;
    std::optional<QString> _dirFor(const QString& kind) const;
    void _kqzNext();
    void _onApplicationState(int state);
    void _readDeveloperEmptyRequest();

    bool _loaded = false;
    bool _foreground = true;
    QString _deviceId;
    QString _deviceName;
    bool _requireApproval = true;
    bool _paused = false;
    bool _useBluetooth = true;
    bool _editSyncOn = false;
    bool _allSyncOn = true;
    bool _configured = false;
    QString _role;
    QString _status;
    QString _boundUserId;
    QList<SyncMember> _members;
    std::shared_ptr<AppDatabase> _db;
    bool _running = false;
    bool _syncing = false;
    QString _round;
    QString _via;
    QHash<QString, SyncPeer> _peers;
    QTimer* _timer = nullptr;
    bool _binding = false;

    int _librarySyncSignal = 0;
    bool _kqzBusy = false;
    bool _kqzRescanAgain = false;
    QString _bgPhase;
    KqzBridge::PackageExporter _exporter;
    DbPackageExporter _dbExporter;
};

SyncService& syncService();

} // namespace zelvora
