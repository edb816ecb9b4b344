/*
 * Runs sync for the open workspace: creates, joins and leaves a group, keeps the LAN node in step
 * with the settings, and moves library items into and out of the synced tables. `_bindDb` is the
 * hub: it reads store, role and key again from the open database, the profile ID and the keyring,
 * then stops or starts the node to match. Set-up passes through `_prepare`, which must finish
 * before a role is written or a node started. Scanning and reconciling the library share
 * `_kqzBusy`, so one runs at a time and a refused call is remembered for `_kqzNext`.
 */
#include "services/sync/sync_service.h"

#include "models/app_database.h"
#include "platform/app_network.h"
#include "platform/credential_store.h"
#include "platform/preferences.h"
#include "platform/standard_folders.h"
#include "services/settings/app_settings.h"
#include "services/packages/book_package_service.h"
#include "repositories/library_tree_repository.h"
#include "services/library/media_file_kinds.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/database_workspace_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "services/sync/net_policy.h"
#include "services/sync/relay/sync_cloud.h"
#include "services/sync/sync_crypto.h"
#include "services/sync/lan/sync_discovery.h"
#include "services/sync/store/sync_snapshot.h"
#include "services/sync/sync_time_limit.h"
#include "services/sync/sync_trace.h"
#include "services/sync/win_tier.h"
#include "services/sync/xid/xid.h"
#include "util/private_temp.h"
#include "util/state_error.h"
#include "util/debug_log.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHostInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QtConcurrent/QtConcurrent>
#include <QCoro/QCoroFuture>

namespace zelvora {

namespace {

// These names are what installed copies have stored. Renaming one sends its setting back to the
// default, and for the device ID that means a new identity in the group.
const QString kDeviceIdKey = QStringLiteral("sync_device_id");
const QString kDeviceNameKey = QStringLiteral("sync_device_name");
const QString kApprovalKey = QStringLiteral("sync_require_approval");
const QString kPausedKey = QStringLiteral("sync_paused");
const QString kBluetoothKey = QStringLiteral("sync_bluetooth");
const QString kEditKey = QStringLiteral("lsy_edit_sync_on");
const QString kAllKey = QStringLiteral("lsy_all_sync_on");
const QString kBoundDbKey = QStringLiteral("lsy_bound_db");

void lsy(const QString& text) {
    debugLog(QStringLiteral("[LSY] ") + text);
}

// "d" and the URL-safe base64 of 9 secure random bytes: 13 characters.
QString newDeviceId() {
    QByteArray bytes(9, Qt::Uninitialized);
    QRandomGenerator* random = QRandomGenerator::system();
    for (char& b : bytes)
        b = char(random->bounded(256));
    return QStringLiteral("d") +
           QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Host "desk.local" and an ID whose first two bytes are 3f a2 give "desk 3fa2", with the tier tag
// behind it when there is one. mid(1) skips the leading "d", which is not part of the base64.
QString madeDeviceName(const QString& deviceId) {
    QString name = QHostInfo::localHostName().section(u'.', 0, 0).trimmed();
    if (name.isEmpty() || name.compare(u"localhost", Qt::CaseInsensitive) == 0) name = QString::fromLatin1(kSyncPlatform);
    // Two copies on one machine share the host's name; the id's first digits tell them apart.
    const QByteArray idBytes = QByteArray::fromBase64(deviceId.mid(1).toLatin1(), QByteArray::Base64UrlEncoding);
    name += u' ' + QString::fromLatin1(idBytes.left(2).toHex());
    const QString tag = winTierTag();
    if (!tag.isEmpty()) name += QStringLiteral(" · ") + tag;
    return name;
}

// What a worker hands back: a count, or the error's text, since ordinary exceptions do not cross a
// QFuture. itemDesignate also uses a total of -1 for a file the bridge did not take.
struct ScanOutcome {
    int total = 0;
    QString error;
};

// The open workspace for a folder's designation; none open is the missing folder of the message.
std::shared_ptr<AppDatabase> folderSyncDatabase() {
    std::shared_ptr<AppDatabase> db = sessionDatabase();
    if (!db) throw StateError(QStringLiteral("no folder"));
    return db;
}

QString exportIntoPrivateFolder(AppDatabase& db, qint64 bookId) {
    return BookPackageService::exportBookBlocking(db, bookId, privateTempFolder());
}

} // namespace

SyncService& SyncService::instance() {
    // Made at first use and never deleted, so the reference stays good until the process ends.
    static SyncService* service = new SyncService();
    return *service;
}

SyncService& syncService() {
    return SyncService::instance();
}

// Only wires the parts together: preferences are not read here, and neither timer nor node starts
// before init or a later binding. The callbacks hold a bare `this`, so they must not be called
// after the service is gone.
SyncService::SyncService()
    : _clock([] { return QDateTime::currentMSecsSinceEpoch(); }), _discovery(std::make_unique<SyncDiscovery>(this)),
      _snapshot(std::make_unique<SyncSnapshot>()), _trace(std::make_unique<SyncTrace>()) {
    _roundStart = _now();
    _lastFileReset = _now();
    _discovery->onPeerStored = [this](const SyncPeer& peer, bool resetFailures) { _onPeerStored(peer, resetFailures); };
    _discovery->onPartnerDevice = [this](const QString& tag, const QString& id, const QString& name, const QString& host,
                                         int port) { _xOnDevice(tag, id, name, host, port); };
    _discovery->onChanged = [this] { emit changed(); };
    _discovery->onStatus = [this](const QString& status) {
        _status = status;
        emit changed();
    };
    _trace->servedPart = [this] { return _servedPart(); };
    _trace->paraLabel = [this](const QString& uid) { return _paraLabel(uid); };
    _trace->dirFor = [this](const QString& kind) { return _dirFor(kind); };
    _snapshot->clock = [this] { return _now(); };
    // Adopting is tried first; the package is imported only when that yields no ID.
    _importer = [](QString path, QString folderId) -> QCoro::Task<std::optional<qint64>> {
        std::optional<qint64> id = co_await BookPackageService::instance().adoptIntoExisting(path, folderId);
        if (!id) id = co_await BookPackageService::instance().importPackage(path, folderId);
        co_return id;
    };
    // The scan runs on a worker inside its own transaction, so its packages are written there,
    // from its database, into this process's private folder; the scan moves them into its
    // packages folder.
    _dbExporter = &exportIntoPrivateFolder;
    // A new profile ID has a key of its own (or none): whether sync is set up is read again.
    connect(&appSettings(), &AppSettings::changed, this, [this] {
        // Both sides of the comparison are normalised, so changing "Ann" to "@ann" does not
        // rebind. Before the first load there is no binding to renew.
        if (_loaded && _boundUserId != userId()) _bindDb();
    });
    // Without a GUI application the cast gives null, and the foreground flag is then not driven by
    // application states.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { _onApplicationState(int(state)); });
    // The service outlives the application object, but its network must not: no event loop runs
    // after it, and a network thread still starting a connection as the process's statics go
    // down reaches Qt's freed socket tables. The node and the relay client are stopped and
    // deleted with the application, which ends their threads.
    AppNetwork::atApplicationEnd([] {
        SyncService& service = SyncService::instance();
        // The QPointer turns null if stopping the node already deleted the relay client, and
        // deleting null does nothing.
        const QPointer<SyncCloud> cloud = service._cloud;
        service._stopNode();
        delete cloud.data();
        qDeleteAll(service.findChildren<SyncNode*>(Qt::FindDirectChildrenOnly));
    });
}

SyncService::~SyncService() = default;

// The trace takes its time from here as well, so tests see one clock in both.
void SyncService::setClockForTests(std::function<qint64()> clock) {
    _clock = std::move(clock);
    _trace->now = [this] { return QDateTime::fromMSecsSinceEpoch(_now()); };
}

QString SyncService::userId() const {
    return SyncCrypto::normalizeId(appSettings().userId());
}

// A tag comes out for an invalid ID too, so having one does not prove that an ID is set. Code that
// names a keyring entry by it tests validId first.
QString SyncService::groupId() const {
    return SyncCrypto::groupTag(userId());
}

// Reads the settings once and returns at once afterwards, so a setter can call it first even when
// init has not run.
void SyncService::_load() {
    if (_loaded) return;
    Preferences& prefs = Preferences::instance();
    _deviceId = prefs.getString(kDeviceIdKey).value_or(QString());
    // The new ID is saved at once, because the group's member rows and the journal refer to this
    // device by it.
    if (_deviceId.isEmpty()) {
        _deviceId = newDeviceId();
        prefs.setString(kDeviceIdKey, _deviceId);
    }
    _deviceName = prefs.getString(kDeviceNameKey).value_or(QString());
    // A made name is not saved, so it follows the host name from start to start until the user
    // sets one.
    if (_deviceName.isEmpty()) _deviceName = madeDeviceName(_deviceId);
    _requireApproval = prefs.getBool(kApprovalKey).value_or(true);
    _paused = prefs.getBool(kPausedKey).value_or(false);
    _useBluetooth = prefs.getBool(kBluetoothKey).value_or(true);
    _editSyncOn = prefs.getBool(kEditKey).value_or(false);
    _allSyncOn = prefs.getBool(kAllKey).value_or(true);
    _readDeveloperEmptyRequest();
    // Set last, so a load that was broken off by an exception is done again by the next call.
    _loaded = true;
}

// A developer's request for an empty library: only read, removed and logged.
void SyncService::_readDeveloperEmptyRequest() {
    try {
        // The environment variable wins; the file in the documents folder is looked at only when
        // the variable is empty.
        QString request = qEnvironmentVariable("QRV_EMPTY_LIBRARY");
        if (request.isEmpty()) {
            const QString docs = StandardFolders::documents();
            QFile file(QDir(docs).filePath(QStringLiteral("QRV_EMPTY_LIBRARY.txt")));
            if (!docs.isEmpty() && file.exists() && file.open(QIODevice::ReadOnly)) {
                request = QString::fromUtf8(file.readAll()).trimmed();
                // An empty file is a request too and is logged as "file". The file is removed
                // after reading, so one file makes one request.
                if (request.isEmpty()) request = QStringLiteral("file");
                file.close();
                file.remove();
            }
        }
        if (request.isEmpty()) return;
        const QString done = Preferences::instance().getString(QStringLiteral("lsy_dev_empty_done")).value_or(QString());
        lsy(QStringLiteral("DEVEMPTY01 request \"%1\" (done before: %2)").arg(request, done));
    } catch (const std::exception&) {
    }
}

// May be called again: the timer is made once, the binding is repeated. The timer starts before
// the binding, so a failure there does not stop the ticks; it is logged and leaves no database
// bound.
QCoro::Task<> SyncService::init() {
    try {
        _load();
        if (!_timer) {
            _timer = new QTimer(this);
            _timer->setInterval(int(_tickMs()));
            connect(_timer, &QTimer::timeout, this, [this] { _onTimer(); });
            _timer->start();
        }
        _bindDb();
    } catch (const std::exception& e) {
        lsy(QStringLiteral("bind: ") + QString::fromUtf8(e.what()));
        _db.reset();
    }
    co_return;
}

// An invalid ID, an entry that cannot be read and text that does not decode to 32 bytes all give
// nullopt, which callers take as not set up. `_bindDb` asks the keyring again where the reason
// matters.
std::optional<QByteArray> SyncService::_savedKey() const {
    const QString id = userId();
    if (!SyncCrypto::validId(id)) return std::nullopt;
    const CredentialResult stored = CredentialStore::instance().read(QStringLiteral("sync_key_") + groupId());
    if (!stored.hasValue()) return std::nullopt;
    const QByteArray key = QByteArray::fromBase64(stored.value.toLatin1());
    if (key.size() != 32) return std::nullopt;
    return key;
}

// Brings the service in line with what is open now: database, store and role first, then the key,
// then the node, since each step depends on the ones before. Most failures are logged and the
// binding goes on, so a broken journal or library bridge does not keep the settings and lists from
// being refreshed.
void SyncService::_bindDb() {
    if (_binding) return; // overlapping ticks: one binding at a time
    _binding = true;
    // Released on every way out, exceptions included; a flag left standing would turn all later
    // bindings away.
    const auto release = qScopeGuard([this] { _binding = false; });
    _db = sessionDatabase();
    _boundUserId = userId();
    _role.clear();
    _store.reset();
    if (_db) {
        _store = std::make_shared<SyncStore>(_db->connection(), [this](const QString& kind) { return _dirFor(kind); });
        MediaSync::setStore(_store);
        try {
            // Also when sync is off here: writes made before it is set up travel at the first round.
            _load();
            _store->followDevice(_deviceId);
        } catch (const std::exception& e) {
            lsy(QStringLiteral("bind: journal not moved to this device: ") + QString::fromUtf8(e.what()));
        }
        try {
            Database& sql = _db->sql();
            // Without the table there is no role to read, and asking first spares a database that
            // has none an SQL error. The role then stays empty.
            if (sql.tableExists(QStringLiteral("sync_meta")))
                _role = sql.scalar(QStringLiteral("SELECT v FROM sync_meta WHERE k = 'role'")).toString();
        } catch (const std::exception&) {
            _role.clear();
        }
    }
    const std::optional<QByteArray> key = _savedKey();
    // Configured means that a usable key was found for this ID, not that a node is running.
    _configured = key.has_value();
    const bool wasForgotten = _groupForgotten;
    _groupForgotten = false;
    // A role without a key needs a second look: only an unavailable keyring counts as a forgotten
    // group, while a missing entry is simply not set up. The earlier flag keeps the message from
    // being logged at every binding.
    if (!_configured && !_role.isEmpty() && SyncCrypto::validId(userId())) {
        const CredentialStatus keyring = CredentialStore::instance().read(QStringLiteral("sync_key_") + groupId()).status;
        _groupForgotten = keyring == CredentialStatus::Unavailable;
        if (_groupForgotten && !wasForgotten)
            lsy(QStringLiteral("no keyring: this device forgot its group at restart; join again with the password"));
    }
    if (_configured && _db) {
        try {
            KqzBridge::install(*_db);
            Xid::install(*_db);
            const QString uid = KqzBridge::dbUid(*_db);
            Preferences& prefs = Preferences::instance();
            const QString previous = prefs.getString(kBoundDbKey).value_or(QString());
            // The remembered database serves only to log a switch; the first binding has no
            // previous one and logs nothing.
            if (previous != uid) {
                prefs.setString(kBoundDbKey, uid);
                if (!previous.isEmpty()) lsy(QStringLiteral("sync DB switched to the open DB (") + uid + u')');
            }
        } catch (const std::exception& e) {
            lsy(QStringLiteral("library bridge: ") + QString::fromUtf8(e.what()));
        }
    }
    // A node serves one database and one group: another database or profile ID gets a new node.
    const bool otherDatabase = _node && (!_db || _node->store->database() != _db->connection());
    const bool otherGroup = _node && _node->gid != groupId();
    // The old node goes down before a new one is started below, so the two do not serve side by
    // side. The test also covers a running flag without a node.
    if (_running && (!_configured || _paused || !_node || otherDatabase || otherGroup)) _stopNode();
    if (_configured && !_paused && _db && key) {
        // The task starts at once and goes on after its handle is dropped, so binding does not
        // wait for the node. The unawaited syncNow calls below work in the same way.
        auto start = _startNode(*key);
        Q_UNUSED(start);
    }
    _refreshLists();
    emit changed();
}

// Rebinds first when another workspace has been opened since the last binding, so the caller works
// on the one that is open now. Null when none is open.
std::shared_ptr<AppDatabase> SyncService::_currentDb() {
    if (_db != sessionDatabase()) _bindDb();
    return _db;
}

// ---------------------------------------------------------------- the group

void SyncService::_joinTrace(const QString& text) {
    _trace->event(QStringLiteral("JOIN"), text);
}

// Without a store this does nothing. Errors of the store pass through: leave and setDeviceName
// catch them, while in createGroup they end the transaction.
void SyncService::_putOwnMember(const QString& status) {
    if (_store) _store->putMember(_deviceId, _deviceName, QString::fromLatin1(kSyncPlatform), QString(), status);
}

// The shared part of creating and joining. The ID is read once at the start, so the key and the
// keyring name it is saved under belong together even if the profile changes during one of the
// waits.
QCoro::Task<> SyncService::_prepare(QString password) {
    QElapsedTimer watch;
    watch.start();
    const QString id = userId();
    const auto ms = [&watch] { return QString::number(watch.elapsed()) + QStringLiteral("ms"); };
    _joinTrace(QStringLiteral("prepare start · id ") + (id.isEmpty() ? QStringLiteral("(없음)") : id) +
               QStringLiteral(" · device ") + SyncDiscovery::plainText(_deviceName));
    try {
        _load();
        _joinTrace(QStringLiteral("load ") + ms());
        co_await ensureAllTables();
        _joinTrace(QStringLiteral("tables ") + ms());
        // Refused here, before the 150,000 iterations of the key derivation are spent on an ID
        // that cannot be used.
        if (!SyncCrypto::validId(id)) {
            L10nService& l10n = L10nService::instance();
            const QString none = id.isEmpty()
                                     ? (l10n.uiLanguage() == u"ko" ? QStringLiteral("(없음)") : l10n.tE(QStringLiteral("(none)")))
                                     : id;
            throw StateError(QStringLiteral("ID ") + none + QStringLiteral(" — ") + l10n.tr(QStringLiteral("lsy_idInvalid")));
        }
        const QByteArray key = co_await SyncCrypto::deriveKey(password, id);
        _joinTrace(QStringLiteral("key ") + ms());
        // Checked before the key is kept: a set-up that fails leaves no group key behind.
        _db = sessionDatabase();
        if (!_db) throw StateError(QStringLiteral("no workspace"));
        // Stored as base64 text, which `_savedKey` turns back into the 32 bytes.
        CredentialStore::instance().write(QStringLiteral("sync_key_") + SyncCrypto::groupTag(id),
                                          QString::fromLatin1(key.toBase64()));
        _store = std::make_shared<SyncStore>(_db->connection(), [this](const QString& kind) { return _dirFor(kind); });
        MediaSync::setStore(_store);
        _store->install(_deviceId);
        _joinTrace(QStringLiteral("store ") + ms());
        // The worker holds its own reference, so a binding that replaces `_store` during the
        // seeding does not destroy the store under it. Installing comes first, on this thread.
        std::shared_ptr<SyncStore> store = _store;
        auto seeding = QtConcurrent::run([store] { store->seedExisting(); });
        co_await seeding;
        _joinTrace(QStringLiteral("seed ") + ms() + QStringLiteral(" · ready"));
    } catch (const StateError& e) {
        // StateError has a branch of its own because its text is taken from message(). Both
        // branches only trace the time and the text, then pass the error on.
        _joinTrace(QStringLiteral("ERROR ") + ms() + QStringLiteral(" · ") + e.message());
        throw;
    } catch (const std::exception& e) {
        _joinTrace(QStringLiteral("ERROR ") + ms() + QStringLiteral(" · ") + QString::fromUtf8(e.what()));
        throw;
    }
}

QCoro::Task<> SyncService::createGroup(QString password) {
    _joinTrace(QStringLiteral("create (첫 기기로 시작)"));
    co_await _prepare(password);
    // The role and the own member row go together: a device is never owner of a group without
    // being its member.
    _store->database()->transaction([this] {
        _store->setMeta(QStringLiteral("role"), QStringLiteral("owner"));
        _putOwnMember(QStringLiteral("ok"));
    });
    // Creating a group also ends a pause: `_bindDb` starts no node while paused.
    _paused = false;
    Preferences::instance().setBool(kPausedKey, false);
    // Comes after the role and the key are stored, because it reads both back before it starts the
    // node.
    _bindDb();
}

// Unlike createGroup this writes neither a role nor an own member row; it takes over whatever role
// the store already has. It also waits for the node's start before it reports the join.
QCoro::Task<> SyncService::joinGroup(QString password) {
    _joinTrace(QStringLiteral("join (다른 기기에 참가)"));
    _joining = true;
    try {
        co_await _prepare(password);
    } catch (...) {
        // Cleared on the failing way too, or the service would go on as if a join were still being
        // prepared.
        _joining = false;
        throw;
    }
    _joining = false;
    _paused = false;
    Preferences::instance().setBool(kPausedKey, false);
    const std::optional<QByteArray> key = _savedKey();
    _configured = key.has_value();
    try {
        _role = _store->meta(QStringLiteral("role"));
    } catch (const std::exception&) {
        _role.clear();
    }
    if (key) co_await _startNode(*key);
    _status = QStringLiteral("join");
    emit changed();
}

namespace {
std::chrono::milliseconds& leavePushLimit() {
    // Bounds how long leave waits for the others to hear of it. Being a function's static, the
    // value can be changed by tests and then holds for the rest of the process.
    static std::chrono::milliseconds limit = std::chrono::seconds(8);
    return limit;
}
} // namespace

void SyncService::setLeavePushLimitForTests(std::chrono::milliseconds limit) {
    leavePushLimit() = limit;
}

// A forced round is refused as busy while another exchange runs, and that one may have read the
// journal before the "left" row was written: the push waits for it to end, so the others hear it.
QCoro::Task<QList<SyncPeerResult>> SyncService::_pushLeaving() {
    // The service may go away during a wait, so it is looked at through this pointer after each
    // one before a member is touched.
    QPointer<SyncService> self(this);
    while (self && _syncing) {
        // Either signal ends the wait, and so do 100 ms; the loop then tests `_syncing` again. The
        // time limit covers an exchange that ends without a signal reaching this wait.
        SignalWait ended(std::chrono::milliseconds(100));
        ended.endOn(this, &SyncService::lanExchangeEnded);
        ended.endOn(this, &SyncService::changed);
        co_await ended;
    }
    if (!self) co_return {};
    co_return co_await syncNow(true);
}

// Tells the group first, while the node can still send, and only then stops it and removes key and
// role. Each step catches its own errors, so one that fails does not keep the device in the group.
QCoro::Task<> SyncService::leave() {
    try {
        if (_store && _running && !_role.isEmpty()) {
            _putOwnMember(QStringLiteral("left"));
            co_await awaitWithin(_pushLeaving(), leavePushLimit());
        }
    } catch (const std::exception&) {
    }
    _stopNode();
    try {
        const QString id = userId();
        if (SyncCrypto::validId(id)) CredentialStore::instance().remove(QStringLiteral("sync_key_") + groupId());
    } catch (const std::exception&) {
    }
    try {
        // The emptied role matters at the next binding: a role left behind without a key is what
        // `_bindDb` checks for a forgotten group.
        if (_store) _store->setMeta(QStringLiteral("role"), QString());
    } catch (const std::exception&) {
    }
    _configured = false;
    _role.clear();
    _discovery->clearPeers();
    _unreachable.clear();
    _refreshLists();
    emit changed();
}

QCoro::Task<> SyncService::approve(QString deviceId) {
    if (_node) _node->approve(deviceId);
    // Only the request of this same device is dropped; one from another device stays waiting.
    if (_pendingJoin && _pendingJoin->deviceId == deviceId) _pendingJoin.reset();
    _refreshLists();
    emit changed();
    co_return;
}

void SyncService::reject(const QString& deviceId) {
    if (_node) _node->reject(deviceId);
    if (_pendingJoin && _pendingJoin->deviceId == deviceId) _pendingJoin.reset();
    emit changed();
}

// The revocation is a status in the member row, which a sync round is then asked to carry. That
// round is not awaited, so the other devices may learn of it after this has returned.
QCoro::Task<> SyncService::revoke(SyncMember member) {
    if (_store) _store->putMember(member.deviceId, member.name, member.platform, QString(), QStringLiteral("revoked"));
    _refreshLists();
    emit changed();
    auto pass = syncNow();
    Q_UNUSED(pass);
    co_return;
}

QCoro::Task<> SyncService::reallow(SyncMember member) {
    // Writes "left" and not "ok": the revocation is lifted without marking the device as a current
    // member.
    if (_store) _store->putMember(member.deviceId, member.name, member.platform, QString(), QStringLiteral("left"));
    _refreshLists();
    emit changed();
    auto pass = syncNow();
    Q_UNUSED(pass);
    co_return;
}

QList<SyncPending> SyncService::pending() const {
    if (!_node) return {};
    return _node->pending.values();
}

void SyncService::_onApplicationState(int state) {
    if (state == Qt::ApplicationActive) {
        _foreground = true;
        // Back in front, a node that should run but does not is started again through the binding.
        if (_loaded && _configured && !_paused && !_running) _bindDb();
    } else if (state == Qt::ApplicationSuspended || state == Qt::ApplicationHidden) {
        // An inactive application, such as a window that has only lost the focus, matches neither
        // branch and keeps its foreground flag.
        _foreground = false;
    }
}

// ---------------------------------------------------------------- settings

void SyncService::setRequireApproval(bool on) {
    _load();
    _requireApproval = on;
    Preferences::instance().setBool(kApprovalKey, on);
    // A running node has its own copy of the setting, so it is told as well and needs no restart.
    if (_node) _node->requireApproval = on;
    emit changed();
}

void SyncService::setUseBluetooth(bool on) {
    _load();
    _useBluetooth = on;
    Preferences::instance().setBool(kBluetoothKey, on);
    emit changed();
}

// The binding does the work: it stops the node at a pause, starts it again afterwards and emits
// `changed`.
void SyncService::setPaused(bool on) {
    _load();
    _paused = on;
    Preferences::instance().setBool(kPausedKey, on);
    _bindDb();
}

void SyncService::setEditSync(bool on) {
    _load();
    _editSyncOn = on;
    Preferences::instance().setBool(kEditKey, on);
    emit changed();
}

void SyncService::setAllSync(bool on) {
    _load();
    _allSyncOn = on;
    Preferences::instance().setBool(kAllKey, on);
    emit changed();
}

void SyncService::setDeviceName(const QString& name) {
    _load();
    const QString trimmed = name.trimmed();
    // A blank or unchanged name ends here, so it causes neither a new advertisement nor a sync
    // round.
    if (trimmed.isEmpty() || trimmed == _deviceName) return;
    _deviceName = trimmed;
    Preferences::instance().setString(kDeviceNameKey, trimmed);
    try {
        // Without a role there is no own row to rename. A failure here is only logged, since the
        // name itself is already saved.
        if (!_role.isEmpty()) _putOwnMember(QStringLiteral("ok"));
    } catch (const std::exception& e) {
        lsy(QStringLiteral("rename: ") + QString::fromUtf8(e.what()));
    }
    if (_node) {
        _node->name = trimmed;
        _discovery->readvertise(trimmed);
    }
    _refreshLists();
    emit changed();
    // With no peers known a round would have nobody to reach; the new name then waits in the
    // member row.
    if (_node && !_discovery->peerMap().isEmpty()) {
        auto pass = syncNow();
        Q_UNUSED(pass);
    }
}

// ---------------------------------------------------------------- library

QString SyncService::_workspaceFolder() const {
    try {
        const std::optional<DatabaseWorkspace> ws = DatabaseWorkspaceService::instance().activeWorkspace();
        if (ws) return ws->rootPath();
    } catch (const std::exception&) {
    }
    return {};
}

// Media kinds are answered by MediaSync, receipts lie in the workspace, and the three other kinds
// lie under the documents folder. An unknown kind, a missing base folder and an error all give
// nullopt, so the store and the trace that call this back see no exception from it.
std::optional<QString> SyncService::_dirFor(const QString& kind) const {
    try {
        if (MediaSync::handles(kind)) return MediaSync::dirFor(kind);
        QString path;
        if (kind == u"receipts") {
            const QString ws = _workspaceFolder();
            if (ws.isEmpty()) return std::nullopt;
            path = QDir(ws).filePath(QStringLiteral("receipts"));
        } else {
            QString name;
            if (kind == u"kqz_pkgs")
                name = QStringLiteral("KqzPackages");
            else if (kind == u"kqz_files")
                name = QStringLiteral("KqzFiles");
            else if (kind == u"contact_photos")
                name = QStringLiteral("ContactPhotos");
            else
                return std::nullopt;
            const QString docs = StandardFolders::documents();
            if (docs.isEmpty()) return std::nullopt;
            path = QDir(docs).filePath(name);
        }
        // Makes the folder on demand; mkpath also succeeds when it already exists.
        if (!QDir().mkpath(path)) return std::nullopt;
        return path;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QString> SyncService::kqzPkgDir() const {
    return _dirFor(QStringLiteral("kqz_pkgs"));
}

std::optional<QString> SyncService::kqzFilesDir() const {
    return _dirFor(QStringLiteral("kqz_files"));
}

// Setting one kind of exporter clears the other, so at most one is filled and the last call
// decides.
void SyncService::setPackageExporter(KqzBridge::PackageExporter exporter) {
    _exporter = std::move(exporter);
    _dbExporter = {};
}

void SyncService::setDbPackageExporter(DbPackageExporter exporter) {
    _dbExporter = std::move(exporter);
    _exporter = {};
}

// Takes the plain exporter if set, then the database one, then the built-in export. The closures
// made here share ownership of `db`, so the database stays alive while a worker still exports,
// even if another workspace is opened.
KqzBridge::PackageExporter SyncService::designationExporter(const std::shared_ptr<AppDatabase>& db) const {
    if (_exporter) return _exporter;
    if (const DbPackageExporter dbExporter = _dbExporter)
        return [db, dbExporter](qint64 bookId) { return dbExporter(*db, bookId); };
    return [db](qint64 bookId) { return exportIntoPrivateFolder(*db, bookId); };
}

// nullopt means success. "off" means it could not be done: no open workspace, a book ID that is
// not a number, no folder, or a file the bridge did not take. An error on the worker is thrown as
// StateError.
QCoro::Task<std::optional<QString>> SyncService::itemDesignate(QString kind, QString localId) {
    const QString off = QStringLiteral("off");
    const std::shared_ptr<AppDatabase> db = _currentDb();
    if (!db) co_return off;
    const bool book = kind == u"book";
    bool ok = true;
    // Book IDs are numbers written as text: "42" gives 42, while "x" clears `ok` and ends as
    // "off". File IDs stay text.
    const qint64 bookId = book ? localId.toLongLong(&ok) : 0;
    if (!ok) co_return off;
    const std::optional<QString> dir = book ? kqzPkgDir() : kqzFilesDir();
    if (!dir) co_return off;
    const KqzBridge::PackageExporter exporter = book ? designationExporter(db) : KqzBridge::PackageExporter();
    // Exporting and copying are file work: off the UI thread.
    auto future = QtConcurrent::run([db, book, bookId, localId, exporter, folder = *dir] {
        ScanOutcome out;
        try {
            if (book)
                KqzBridge::designateBook(*db, bookId, exporter, folder);
            else if (!KqzBridge::designateFile(*db, localId, folder))
                out.total = -1;
        } catch (const std::exception& e) {
            out.error = QString::fromUtf8(e.what());
        }
        return out;
    });
    const ScanOutcome outcome = co_await future;
    if (!outcome.error.isEmpty()) throw StateError(outcome.error);
    if (outcome.total < 0) co_return off;
    bumpLibrarySync();
    auto pass = syncNow();
    Q_UNUSED(pass);
    co_return std::nullopt;
}

QCoro::Task<> SyncService::itemUndesignate(QString kind, QString localId) {
    const std::shared_ptr<AppDatabase> db = _currentDb();
    if (!db) co_return;
    KqzBridge::undesignateItem(*db, kind, localId);
    bumpLibrarySync();
    auto pass = syncNow();
    Q_UNUSED(pass);
}

std::optional<QString> SyncService::itemSyncState(const QString& kind, const QString& localId) {
    const std::shared_ptr<AppDatabase> db = _currentDb();
    if (!db) return std::nullopt;
    return KqzBridge::itemSyncState(*db, kind, localId);
}

SyncService::SyncedFolders SyncService::syncedFolders() {
    AppDatabase& db = database();
    KqzBridge::install(db);
    SyncedFolders out;
    out.folders = KqzBridge::syncedFolderLocals(db);
    // Partners, on their own: a failure keeps what was gathered.
    try {
        Xid::install(db);
        QHash<QString, QString> names;
        for (const XidPartner& p : Xid::partners(db))
            names.insert(p.pid, p.name);
        const QHash<QString, QString> localOfUid = KqzBridge::folderLocalsByUid(db);
        for (const XidShare& s : Xid::shares(db)) {
            // Both sides must agree: a share that is offered but not yet accepted, or accepted but
            // no longer offered, does not count.
            if (s.ownerState != u"offered" || s.recvState != u"accepted") continue;
            const auto local = localOfUid.constFind(s.folderUid);
            // Shares name a folder by its UID; one without a local folder is passed over.
            if (local == localOfUid.cend()) continue;
            // A folder can be shared with several partners, so entries are appended. A partner
            // without a known name gets an empty one.
            out.partners[*local].append(FolderPartner{s.partner, names.value(s.partner)});
        }
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("[LIB] folder partners: ") + QString::fromUtf8(e.what()));
    }
    return out;
}

KqzBridge::LooseLocals SyncService::looseLocals() {
    return KqzBridge::looseLocals(database());
}

void SyncService::prepareFolderSync() {
    KqzBridge::install(*folderSyncDatabase());
}

void SyncService::folderUndesignate(const QString& folderId) {
    const std::shared_ptr<AppDatabase> db = folderSyncDatabase();
    KqzBridge::install(*db);
    KqzBridge::undesignateFolder(*db, folderId);
}

// Raises no library signal and starts no sync round, unlike itemDesignate; a caller that wants
// them must ask for them.
QCoro::Task<KqzBridge::DesignateCounts> SyncService::folderDesignate(QStringList folderIds) {
    // One database for the whole set, held by the workers while they export.
    const std::shared_ptr<AppDatabase> db = folderSyncDatabase();
    KqzBridge::install(*db);
    QString author = appSettings().userId().trimmed();
    // The author falls back to the device name, and the display name falls back to the author:
    // with neither ID nor name set on "desk 3fa2", both are "desk 3fa2".
    if (author.isEmpty()) author = deviceName();
    QString name = appSettings().userName().trimmed();
    if (name.isEmpty()) name = author;
    KqzBridge::setIdentity(*db, author, name, deviceId());
    const std::optional<QString> pkgDir = kqzPkgDir();
    if (!pkgDir) throw StateError(QStringLiteral("no folder"));
    KqzBridge::DesignateCounts total;
    for (const QString& folderId : folderIds) {
        const KqzBridge::PackageExporter exporter = designationExporter(db);
        const std::optional<QString> filesDir = kqzFilesDir();
        const QString master = deviceName();
        // The counts, or the error's text.
        auto designation = QtConcurrent::run([db, folderId, pkgDir = *pkgDir, exporter, filesDir, master] {
            std::pair<KqzBridge::DesignateCounts, QString> out;
            try {
                out.first = KqzBridge::designateFolder(*db, folderId, exporter, filesDir, master, pkgDir);
            } catch (const StateError& e) {
                out.second = e.message();
            } catch (const std::exception& e) {
                out.second = QString::fromUtf8(e.what());
            }
            return out;
        });
        const auto [counts, error] = co_await designation;
        // The first error ends the loop. What the earlier folders got is not undone here, and
        // their counts are lost with the exception.
        if (!error.isEmpty()) throw StateError(error);
        total.folders += counts.folders;
        total.books += counts.books;
        total.newParaUids += counts.newParaUids;
    }
    co_return total;
}

void SyncService::bumpLibrarySync() {
    // Each call gives a new number, so listeners that compare values notice every change.
    ++_librarySyncSignal;
    emit librarySyncSignalChanged(_librarySyncSignal);
}

// Runs the bridge's purge and rescan on a worker and returns how much they changed. While another
// library job runs, the call returns 0 and only leaves a flag, so several calls in that time
// become one later scan.
QCoro::Task<int> SyncService::kqzRescan() {
    // Held for the whole scan: the worker stays with this database even if another one is bound
    // meanwhile.
    const std::shared_ptr<AppDatabase> db = _db;
    if (!db || !_configured) co_return 0;
    if (_kqzBusy) {
        _kqzRescanAgain = true;
        co_return 0;
    }
    _kqzBusy = true;
    _bgPhase = QStringLiteral("library-scan");
    int total = 0;
    try {
        const std::optional<QString> pkgDir = kqzPkgDir();
        if (pkgDir) {
            const std::optional<QString> filesDir = kqzFilesDir();
            KqzBridge::PackageExporter exporter = _exporter;
            if (const DbPackageExporter dbExporter = _dbExporter)
                exporter = [db, dbExporter](qint64 bookId) { return dbExporter(*db, bookId); };
            const QString master = _deviceName;
            const qint64 started = _now();
            // One transaction: a scan that fails leaves the synced tables as they were.
            auto future = QtConcurrent::run([db, exporter, pkgDir, filesDir, master] {
                ScanOutcome out;
                try {
                    KqzBridge::install(*db);
                    out.total = db->sql().transaction([&] {
                        const int purged = KqzBridge::purgeDeletedLocally(*db);
                        const int first = KqzBridge::rescanMaster(*db, exporter, filesDir, master, *pkgDir);
                        // The named values fix the order of purge, first scan and second scan.
                        // With 1 purged, 4 from the first scan and 0 from the second the total is
                        // 5.
                        return purged + first + KqzBridge::rescanMaster(*db, exporter, filesDir, master, *pkgDir);
                    });
                } catch (const std::exception& e) {
                    out.error = QString::fromUtf8(e.what());
                }
                return out;
            });
            const ScanOutcome outcome = co_await future;
            if (!outcome.error.isEmpty()) {
                lsy(QStringLiteral("kqz rescan: ") + outcome.error);
            } else {
                total = outcome.total;
                const qint64 elapsed = _now() - started;
                if (elapsed > 3000) _trace->event(QStringLiteral("SCAN"), QStringLiteral("%1 in %2ms").arg(total).arg(elapsed));
                // Only a scan that changed something signals and syncs; without this test every
                // idle scan would start a round.
                if (total > 0) {
                    lsy(QStringLiteral("kqz rescan %1").arg(total));
                    bumpLibrarySync();
                    auto pass = syncNow();
                    Q_UNUSED(pass);
                }
            }
        }
    } catch (const std::exception& e) {
        lsy(QStringLiteral("kqz rescan: ") + QString::fromUtf8(e.what()));
        total = 0;
    }
    // Reached after a failure too, since the errors are caught above. It must be cleared before
    // `_kqzNext`, or the next job would find it set and only mark itself as wanted again.
    _kqzBusy = false;
    _bgPhase.clear();
    emit kqzJobDone(QStringLiteral("scan"), total);
    _kqzNext();
    co_return total;
}

// Starts at most one waiting job, a scan before a reconcile. When that job has run it comes back
// here, and the other one gets its turn. The flag is cleared before the start, so a request made
// during the job is kept.
void SyncService::_kqzNext() {
    if (_kqzRescanAgain) {
        _kqzRescanAgain = false;
        auto next = kqzRescan();
        Q_UNUSED(next);
    } else if (_kqzReconcileAgain) {
        _kqzReconcileAgain = false;
        auto next = kqzReconcile();
        Q_UNUSED(next);
    }
}

void SyncService::bumpCalendarSync() {
    ++_calendarSyncSignal;
    emit calendarSyncSignalChanged(_calendarSyncSignal);
}

// One package of a reconcile pass: the phase names it while it runs, a slow one is traced, and a
// failure goes back to the bridge, which asks for the package again.
QCoro::Task<std::optional<qint64>> SyncService::_importOne(PackageImporter importer, QString path, QString folderId) {
    // Splits at both kinds of slash, so "a/b.pkg" and the same path written with backslashes both
    // give "b.pkg".
    const QString name = path.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1);
    _bgPhase = QStringLiteral("library-import ") + name;
    QElapsedTimer watch;
    watch.start();
    std::optional<qint64> id;
    // The failure is kept and thrown at the end, so the trace of a slow import and the reset of
    // the phase happen either way.
    std::exception_ptr failure;
    try {
        id = co_await importer(path, folderId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (watch.elapsed() > 1500)
        _trace->event(QStringLiteral("IMPORT"), name + u' ' + QString::number(watch.elapsed()) + QStringLiteral("ms"));
    _bgPhase = QStringLiteral("library-import");
    if (failure) std::rethrow_exception(failure);
    co_return id;
}

QCoro::Task<int> SyncService::_reconcilePass(std::shared_ptr<AppDatabase> db) {
    // A copy, so that an importer replaced during the pass does not change the one in use.
    const PackageImporter importer = _importer;
    KqzBridge::ReconcileOptions options;
    // A missing folder goes to the bridge as an empty path, and the pass still runs.
    options.pkgDir = kqzPkgDir().value_or(QString());
    options.filesDir = kqzFilesDir().value_or(QString());
    // Callbacks and task are named first: g++ 12 destroys a temporary inside co_await twice, and
    // this importer owns a std::function, so its second destruction was a double free.
    KqzBridge::NoteReader noteOf = [](qint64 id) { return ParagraphExtrasService::instance().userNoteOf(id); };
    KqzBridge::PackageImporter importOne = [this, importer](QString path, QString folderId) {
        return _importOne(importer, std::move(path), std::move(folderId));
    };
    KqzBridge::NoteWriter setNote = [](qint64 id, const QString& text) {
        ParagraphExtrasService::instance().setUserNote(id, text);
    };
    auto pass = KqzBridge::reconcile(db, std::move(noteOf), std::move(importOne), std::move(setNote), options);
    const int applied = co_await std::move(pass);
    // Received shares whose copy here was deleted: the partner learns it at the next exchange.
    try {
        // Another database may have been bound during the pass; the refresh is meant for the
        // current one only. An error here is dropped, so the number of applied items still stands.
        if (Xid::markGoneReceived(*db) >= 1 && _db == db) {
            co_await _xRefresh();
            emit changed();
        }
    } catch (const std::exception&) {
    }
    // More packages than one pass imports: the rest follow a little later, one pass at a time.
    if (KqzBridge::takeImportsDeferred())
        QTimer::singleShot(3000, this, [this] {
            // Three seconds later this pass has usually ended. If a library job is running then,
            // the call is remembered like any other. The timer is tied to the service and does not
            // fire after its end.
            auto next = kqzReconcile();
            Q_UNUSED(next);
        });
    co_return applied;
}

// The opposite direction to kqzRescan: what the synced tables hold is applied to the local
// library. It needs an open database but, unlike the scan, no group key, and it shares the scan's
// busy flag.
QCoro::Task<int> SyncService::kqzReconcile() {
    const std::shared_ptr<AppDatabase> db = _db;
    if (!db) co_return 0;
    if (_kqzBusy) {
        _kqzReconcileAgain = true;
        co_return 0;
    }
    _kqzBusy = true;
    _bgPhase = QStringLiteral("library-import");
    int applied = 0;
    try {
        applied = co_await _reconcilePass(db);
        if (applied > 0) {
            lsy(QStringLiteral("kqz applied ") + QString::number(applied));
            // The tree is reloaded before the signal, so listeners that read it find the applied
            // items.
            LibraryTreeRepository::instance().reload();
            bumpLibrarySync();
        }
    } catch (const std::exception& e) {
        lsy(QStringLiteral("kqz: ") + QString::fromUtf8(e.what()));
        _trace->event(QStringLiteral("KQZERR"), QString::fromUtf8(e.what()));
        applied = 0;
    }
    _kqzBusy = false;
    _bgPhase.clear();
    // Sent after a failure as well, then with 0, and before the next job starts, so a listener
    // waiting for this job is told in each case.
    emit kqzJobDone(QStringLiteral("reconcile"), applied);
    _kqzNext();
    co_return applied;
}

} // namespace zelvora
