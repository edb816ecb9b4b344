#pragma once

#include "services/glossary/lexicon/lex_sync_row.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/lan/sync_node.h"
#include "services/sync/lan/sync_peer.h"
#include "services/sync/store/sync_store.h"
#include "services/sync/xid/xid_engine.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace zelvora {

class AppDatabase;
class SyncCloud;
class SyncDiscovery;
class SyncSnapshot;
class SyncTrace;

// A device of a cross-ID partner found on the local network.
// One exchange with a partner device that keeps the engine alive while it runs, even when the node
// stops first.
QCoro::Task<XidResult> xidExchange(std::shared_ptr<XidEngine> engine, XidPost post, QString pid, XidSyncOptions options);

struct XidPeer {
    QString pid;
    QString deviceId;
    QString name;
    QString host;
    int port = 0;
};

// Device sync: this device's identity and settings, the group (create, join, leave, approve,
// revoke), the binding to the session database with its journal and LAN node, discovery and the
// peer table, the one-second tick with its rounds, the exchanges with back-off and their log, the
// relay rounds, the library jobs of the sync bridge, the refresh of every store after incoming
// changes, the snapshot for joining devices and the sync trace. Notifies `changed()` after every
// change of its state. Everything runs on the UI thread.
class SyncService : public QObject {
    Q_OBJECT
  public:
    static SyncService& instance();
    // Developer builds hand the tick a poll of their command harness; without one the tick skips it.
    static void setHarnessPoll(std::function<void()> poll);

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
    // This device had joined a group, but its key was kept for the last session only (no
    // keyring), so it forgot the group at this start.
    bool groupForgotten() const { return _groupForgotten; }
    // Set up and not paused.
    bool ready() const { return _configured && !_paused; }
    QString role() const { return _role; }
    QString status() const { return _status; }
    const QList<SyncMember>& members() const { return _members; }
    // Last exchange per device, from the journal's cursors.
    const QMap<QString, qint64>& lastSync() const { return _lastSync; }

    // Each stores its preference before it acts.
    void setRequireApproval(bool on);
    void setUseBluetooth(bool on);
    void setPaused(bool on);
    void setEditSync(bool on);
    void setAllSync(bool on);
    // Trimmed; blank or unchanged names are ignored.
    void setDeviceName(const QString& name);

    // --- the group ---
    // Makes this device the first of the group. Raises StateError for an ID that is not valid, and
    // whatever keeps the key or the journal from being stored.
    QCoro::Task<> createGroup(QString password);
    // Joins the group of the current ID; the device waits as "pending" until a member approves it.
    QCoro::Task<> joinGroup(QString password);
    // Leaves the group: tells the others, stops the node, forgets the key. Never fails.
    QCoro::Task<> leave();
    QCoro::Task<> approve(QString deviceId);
    void reject(const QString& deviceId);
    // A revoked member is refused by every device until it is re-allowed ("left", may join again).
    QCoro::Task<> revoke(SyncMember member);
    QCoro::Task<> reallow(SyncMember member);
    // The join request waiting for the user's answer.
    std::optional<SyncPending> pendingJoin() const { return _pendingJoin; }
    bool joining() const { return _joining; }

    // --- what the sync buttons and the sync screen read ---
    bool nodeRunning() const { return _running; }
    bool syncing() const { return _syncing; }
    // "edit", "all", "cloud" or empty.
    QString roundKind() const { return _round; }
    // Transport of the exchange now running: "wifi", "cloud" or empty.
    QString via() const { return _via; }
    const QHash<QString, SyncPeer>& peers() const;
    QList<SyncPending> pending() const;
    const QList<SyncLogEntry>& log() const { return _log; }
    const QHash<QString, QString>& lastVia() const { return _lastVia; }
    // The node's port, 0 without a node; this machine's addresses with that port.
    int port() const;
    QStringList localAddresses() const;
    // The relay setting is on and the network policy allows it now.
    bool relayEnabled() const;
    // Some device of the group (or of a partner) cannot be reached on the local network.
    bool someoneOffLan() const;

    // Turn the mode on and run a round of it at once while a node runs.
    QCoro::Task<> runEditSync();
    QCoro::Task<> runAllSync();
    // An all round with every back-off forgotten, when nothing else runs.
    QCoro::Task<> refreshOnce();
    // The home screen's sync now: false when not set up, paused or no node runs; true only when
    // a relay round was started. Errors are swallowed.
    QCoro::Task<bool> pullSyncNow();
    // One pass over every LAN peer, one after another.
    QCoro::Task<QList<SyncPeerResult>> syncNow(bool force = false);
    // "host:port" typed by the user: one exchange there; none when the text does not parse or no
    // node runs. A device that answers is pinned to that address.
    QCoro::Task<std::optional<SyncPeerResult>> connectManual(QString text);
    // A forced relay round; empty when the relay is off or cannot start.
    QCoro::Task<QList<SyncPeerResult>> cloudSyncNow();

    // Bluetooth sync now. There is no Bluetooth transport: it completes with no result.
    QCoro::Task<> bleSyncNow();

    // --- library ---
    // Rescans the folders designated for sync into the synced library tables; one job at a time,
    // a request during a job is served by exactly one further run. Returns the rows changed, 0 when
    // it did not run or failed. Never raises.
    QCoro::Task<int> kqzRescan();
    // Applies other devices' library rows to the local library, importing book packages that
    // arrived; same coalescing as the rescan. The library changes applied; never raises.
    QCoro::Task<int> kqzReconcile();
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
    // How a package that arrived becomes a book: (path, library folder) to the book id. It starts
    // as the book package service's adopt-or-import; tests replace it.
    using PackageImporter = std::function<QCoro::Task<std::optional<qint64>>(QString path, QString folderId)>;
    void setPackageImporter(PackageImporter importer) { _importer = std::move(importer); }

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
    // The calendar counter: grows by one when community events, holy-day notes or agenda
    // documents arrived.
    int calendarSyncSignal() const { return _calendarSyncSignal; }
    void bumpCalendarSync();

    // --- glossary and lexicon sync (opt-in) ---
    bool glossarySyncOn() const;
    // Stores the preference; switching on schedules a glossary push and starts a lexicon pull.
    // Switching off stops both at once; the rows already synced go at the next table installation.
    void setGlossarySyncOn(bool on);

    // --- writings folder ---
    // Two-way sync of the writings folder with the writing documents: (rows, files) changed,
    // (0, 0) when nothing ran. Unforced, an unchanged folder is skipped.
    QCoro::Task<std::pair<int, int>> mwSync(bool force = false);

    // --- cross-ID sharing ---
    // The picture of the last refresh: partners with a status, and every share.
    const QList<XidPartner>& xidPartners() const { return _xPartners; }
    const QList<XidShare>& xidShares() const { return _xShares; }
    // Discovered partner devices by device id.
    const QHash<QString, XidPeer>& xidPeers() const { return _xPeers; }
    // The partner whose incoming request, or pending offer, the sync host is to prompt; none in
    // between, so the same partner is signalled again.
    std::optional<QString> xidRequestSignal() const { return _xRequestSignal; }
    std::optional<QString> xidOfferSignal() const { return _xOfferSignal; }
    // The running engine, none without a node.
    XidEngine* xidEngine() const { return _xid.get(); }

    // Error words: "off", "bad", "self" (request), "inbox" (offering the inbox or the trash);
    // none is success. Every operation refreshes the picture; those that change what the
    // partner should learn start an exchange without waiting for it.
    QCoro::Task<std::optional<QString>> xidRequest(QString partner);
    QCoro::Task<> xidAccept(QString partner);
    QCoro::Task<> xidDecline(QString partner);
    QCoro::Task<> xidAnswer(QString partner, QString uid, bool accept);
    QCoro::Task<std::optional<QString>> xidOfferFolder(QString folderId, QString title, QString partner);
    // Kind "book" (local id), "ce" (community event), "ad" (agenda document) or a library file's kind.
    QCoro::Task<std::optional<QString>> xidOfferItem(QString kind, QString id, QString title, QString partner);
    QCoro::Task<> xidStopOffer(QString partner, QString uid);
    QCoro::Task<> xidRemove(QString partner);
    // One exchange with each discovered partner device in turn.
    QCoro::Task<QList<XidResult>> xidSyncNow(bool user = false);
    bool xidOnline(const QString& partner) const;
    // There is no Bluetooth transport on this system: always false while nothing records sightings.
    bool xidViaBluetooth(const QString& partner) const;
    QList<XidShare> xidPendingOffers(const QString& partner);
    // Where a received share is placed in the library; nothing without a bound database.
    void xidSetPlace(const QString& uid, const QString& nodeId);
    QCoro::Task<> xidReload();
    std::optional<QString> xidFolderUid(const QString& folderId);
    std::optional<QString> xidItemUid(const QString& kind, const QString& id);
    // The empty text when the item has no title or does not exist.
    QString xidItemTitle(const QString& kind, const QString& id);
    // Partners to whom the folder or item is offered now, from the last refresh.
    QSet<QString> xidOfferedTo(const QString& folderId);
    QSet<QString> xidItemOfferedTo(const QString& kind, const QString& id);

    // --- after incoming changes ---
    // Tells the owner of every touched table to reload, or runs the bridge that turns synced rows
    // back into feature data; returns at once.
    void afterApplied(const QSet<QString>& tables);
    // Creates every synced and bridge table in a fixed order; a failing step is printed and the
    // next one runs.
    QCoro::Task<> ensureAllTables();

    // --- snapshot for joining devices ---
    QCoro::Task<nlohmann::ordered_json> snapshotManifest();
    std::optional<QString> snapshotFile(const QString& area, const QString& path) const;

    // --- the sync trace ---
    SyncTrace& trace() { return *_trace; }

    // Called on every relay client before it starts (a test trusts its stand-in's certificate).
    void setCloudSetup(std::function<void(SyncCloud&)> setup) { _cloudSetup = std::move(setup); }

    // Time (ms since 1970) of every timer decision; tests move it.
    void setClockForTests(std::function<qint64()> clock);
    // Drives one tick as the timer does (the stall check first).
    void tickForTests() { _onTimer(); }
    // The timer's tick (1 s) and the least time between two polls of the command harness (3 s):
    // a program driven by a test shortens both before init(), so that a round or a batch starts
    // soon after it may rather than on the next slow tick.
    static void setTickForTests(qint64 tickMs, qint64 harnessGapMs);
    // The least time between two kick rounds (2 s) and two edit rounds (3 s): a program whose test
    // waits for what the rounds carry, not for their spacing, shortens both before init().
    static void setRoundGapsForTests(qint64 kickGapMs, qint64 editGapMs);
    // How long leave() waits for its push of the "left" row (8 s): a test whose peer must hear it
    // on a busy machine gives it longer.
    static void setLeavePushLimitForTests(std::chrono::milliseconds limit);
    SyncNode* nodeForTests() const { return _node; }
    // A typed-in address waits for the exchange that runs with the same peer.
    bool manualWaitsForTests() const { return _manualWaits > 0; }
    SyncDiscovery& discoveryForTests() { return *_discovery; }

  Q_SIGNALS:
    void changed();
    void librarySyncSignalChanged(int value);
    void calendarSyncSignalChanged(int value);
    // A library job ("scan" or "reconcile") ended with the number of rows it changed.
    void kqzJobDone(const QString& job, int count);
    // A LAN exchange of a round ended.
    void lanExchangeEnded();
    void xidRequestSignalChanged();
    void xidOfferSignalChanged();

  private:
    SyncService();
    ~SyncService() override;
    static qint64 _tickMs();
    qint64 _now() const { return _clock(); }
    bool _samePeer(const SyncPeer& running, const QString& host, int port) const;
    void _load();
    void _bindDb();
    QCoro::Task<> _startNode(QByteArray key);
    void _stopNode();
    void _stopCloud();
    std::shared_ptr<AppDatabase> _currentDb();
    void _onTimer();
    void _stallCheck();
    void _tick();
    QCoro::Task<> _kickRound();
    QCoro::Task<> _allRound();
    QCoro::Task<> _editRound();
    QCoro::Task<> _cloudTickRound();
    QCoro::Task<QString> _step(QString name, std::function<QCoro::Task<QString>()> operation);
    void _refreshLists();
    std::optional<QByteArray> _savedKey() const;
    std::optional<QString> _dirFor(const QString& kind) const;
    void _kqzNext();
    QCoro::Task<int> _reconcilePass(std::shared_ptr<AppDatabase> db);
    QCoro::Task<std::optional<qint64>> _importOne(PackageImporter importer, QString path, QString folderId);
    QCoro::Task<> _prefsPull(std::shared_ptr<AppDatabase> db);
    QCoro::Task<> _marksReconcile(std::shared_ptr<AppDatabase> db);
    void _lxLocal(const QList<LexSyncRow>& rows);
    QCoro::Task<> _lxFlush();
    QCoro::Task<> _lxPull();
    void _glChanged();
    QCoro::Task<> _glPush();
    QCoro::Task<> _glPull();
    QCoro::Task<> _pullLoop(bool& busy, bool& again, const char* what, std::function<QCoro::Task<int>()> pull,
                            std::function<void(int n, qint64 ms)> report);
    QCoro::Task<> _glossaryOptOutPurge(std::shared_ptr<AppDatabase> db);
    void _inboxDesignation(const std::shared_ptr<AppDatabase>& db);
    QCoro::Task<> _glossarySeed(std::shared_ptr<AppDatabase> db);
    void _onApplicationState(int state);
    void _readDeveloperEmptyRequest();
    void _onLibChanged();
    QCoro::Task<> _prepare(QString password);
    void _joinTrace(const QString& text);
    void _setVia(const QString& via);
    QCoro::Task<QList<SyncPeerResult>> _pushLeaving();
    void _putOwnMember(const QString& status);

    // Exchanges.
    QCoro::Task<SyncPeerResult> _syncPeer(SyncPeer peer);
    void _afterRound(const QList<SyncPeerResult>& results);
    void _addLog(const SyncPeerResult& result, const QString& name, const QString& via);
    void _backoff(const QString& deviceId, const QString& status);
    bool _onWifi(const QString& deviceId) const;
    void _onPeerStored(const SyncPeer& peer, bool resetFailures);
    void _onPeerContact(const QString& deviceId, const QString& address, quint16 port, const QString& name,
                        const QString& platform);

    // Relay.
    QCoro::Task<> _ensureCloud();
    QCoro::Task<QList<SyncPeerResult>> _cloudRound(bool force);
    QCoro::Task<QList<SyncPeerResult>> _cloudRound0(bool force);
    struct CloudAsked;
    // One exchange of a relay round; ends the round's wait when it is the first to succeed and
    // `firstAnswers`, or the last.
    QCoro::Task<> _cloudAsk(QPointer<SyncCloud> cloud, QString rid, std::shared_ptr<CloudAsked> asked, bool firstAnswers);
    // One exchange through the relay with its log, trace and backoff.
    QCoro::Task<SyncPeerResult> _cloudExchange(QPointer<SyncCloud> cloud, QString rid);
    QCoro::Task<std::optional<nlohmann::ordered_json>> _cloudServe(QString path, nlohmann::ordered_json body);
    void _cloudXidChannels();

    // Cross-ID.
    QCoro::Task<XidResult> _xSyncPeer(XidPeer peer);
    QCoro::Task<> _xRefresh(bool restart = true);
    QCoro::Task<> _xAfterGroupSync();
    void _xChanged();
    // Sets the slot to none and then to the partner, telling listeners at each change.
    void _xSignal(bool request, const QString& partner);
    void _xMakeEngine();
    void _xOnDevice(const QString& tag, const QString& deviceId, const QString& name, const QString& host, int port);
    void _xStartSync();
    // The "XID " line of one partner exchange.
    void _xTraceLine(const QString& pid, const QString& name, bool cloud, qint64 ms, const XidResult& result);
    QSet<QString> _xOfferedToUid(const std::optional<QString>& uid) const;

    // Trace helpers that need the service.
    QString _servedPart();
    QString _paraLabel(const QString& uid) const;
    QString _workspaceFolder() const;

    std::function<qint64()> _clock;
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
    bool _groupForgotten = false;
    QString _role;
    QString _status;
    QString _boundUserId;
    QList<SyncMember> _members;
    QMap<QString, qint64> _lastSync;
    std::optional<SyncPending> _pendingJoin;
    bool _joining = false;
    std::shared_ptr<AppDatabase> _db;
    std::shared_ptr<SyncStore> _store;
    SyncNode* _node = nullptr;
    bool _running = false;
    bool _starting = false;
    bool _syncing = false;
    // The peer of the round's LAN exchange while it runs.
    std::optional<SyncPeer> _lanPeer;
    int _manualWaits = 0;
    QString _round;
    qint64 _roundStart = 0;
    QString _via;
    QTimer* _timer = nullptr;
    bool _binding = false;
    std::unique_ptr<SyncDiscovery> _discovery;

    // Rounds.
    qint64 _lastEditRound = 0;
    qint64 _lastAllRound = 0;
    qint64 _lastKick = 0;
    qint64 _lastFileReset = 0;
    qint64 _lastHarnessPoll = 0;
    std::optional<qint64> _lastTickAt;
    QString _stepLabel;
    bool _libDirty = false;
    bool _libHooked = false;
    bool _kickPending = false;
    bool _forceNext = false;

    // Exchanges.
    QHash<QString, qint64> _backoffUntil;
    QHash<QString, int> _failures;
    QHash<QString, qint64> _lanOkAt;
    QSet<QString> _unreachable;
    qint64 _lastSeq = -1;
    QList<SyncLogEntry> _log;
    QHash<QString, QString> _lastVia;
    qint64 _peerMs = 0;

    // Relay.
    SyncCloud* _cloud = nullptr;
    qint64 _cloudNext = 0;
    bool _cloudSoon = false;
    std::shared_ptr<QList<SyncPeerResult>> _cloudResult;
    QObject* _cloudMarker = nullptr; // deleted when the round in flight ends
    std::function<void(SyncCloud&)> _cloudSetup;
    QHash<QString, QString> _cloudDev;
    QHash<QString, qint64> _cloudLast;
    QHash<QString, qint64> _cloudBackoff;
    // Relay ids whose exchange still runs, perhaps past the round that started it.
    QSet<QString> _cloudAsking;
    QHash<QString, QString> _cloudNames;
    // Partner channel tag -> partner ID.
    QHash<QString, QString> _cloudXidPids;

    int _librarySyncSignal = 0;
    int _calendarSyncSignal = 0;
    bool _kqzBusy = false;
    bool _kqzRescanAgain = false;
    bool _kqzReconcileAgain = false;
    QString _bgPhase;
    KqzBridge::PackageExporter _exporter;
    DbPackageExporter _dbExporter;
    PackageImporter _importer;

    QHash<QString, LexSyncRow> _lxPending;
    QTimer* _lxTimer = nullptr;
    bool _lxBusy = false;
    bool _lxAgain = false;
    QTimer* _glTimer = nullptr;
    bool _glHooked = false;
    bool _glBusy = false;
    bool _glAgain = false;
    bool _mwBusy = false;
    QString _mwSig;

    // Cross-ID.
    // Shared with the exchanges and requests in flight, which outlive a node's stop.
    std::shared_ptr<XidEngine> _xid;
    QList<XidPartner> _xPartners;
    QList<XidShare> _xShares;
    QHash<QString, QString> _xTags;
    QHash<QString, XidPeer> _xPeers;
    QHash<QString, qint64> _xBackoff;
    QSet<QString> _xSeen;
    std::optional<QString> _xRequestSignal;
    std::optional<QString> _xOfferSignal;
    QHash<QString, qint64> _xBtSeen;

    std::unique_ptr<SyncSnapshot> _snapshot;
    std::unique_ptr<SyncTrace> _trace;
};

SyncService& syncService();

} // namespace zelvora
