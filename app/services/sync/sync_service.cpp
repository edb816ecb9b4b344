#include "services/sync/sync_service.h"

#include "models/app_database.h"
#include "platform/credential_store.h"
#include "platform/preferences.h"
#include "platform/standard_folders.h"
#include "services/settings/app_settings.h"
#include "services/packages/book_package_service.h"
#include "services/sync/net_policy.h"
#include "services/sync/sync_crypto.h"
#include "services/sync/xid.h"
#include "util/private_temp.h"
#include "util/state_error.h"
#include "util/debug_log.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHostInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTimer>
#include <QtConcurrent/QtConcurrent>
#include <QCoro/QCoroFuture>

namespace zelvora {

namespace {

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

QString madeDeviceName(const QString& deviceId) {
    const QString host = QHostInfo::localHostName().section(u'.', 0, 0).trimmed();
    if (!host.isEmpty() && host.compare(u"localhost", Qt::CaseInsensitive) != 0) return host;
    return QStringLiteral("Windows ") + deviceId.mid(1, 4);
}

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
    static SyncService* service = new SyncService();
    return *service;
}

SyncService& syncService() {
    return SyncService::instance();
}

SyncService::SyncService() {
    // The scan runs on a worker inside its own transaction, so its packages are written there,
    // from its database, into this process's private folder; the scan moves them into its
    // packages folder.
    _dbExporter = &exportIntoPrivateFolder;
    // A new profile ID has a key of its own (or none): whether sync is set up is read again.
    connect(&appSettings(), &AppSettings::changed, this, [this] {
        if (_loaded && _boundUserId != userId()) _bindDb();
    });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { _onApplicationState(int(state)); });
}

QString SyncService::userId() const {
    return SyncCrypto::normalizeId(appSettings().userId());
}

QString SyncService::groupId() const {
    return SyncCrypto::groupTag(userId());
}

void SyncService::_load() {
    if (_loaded) return;
    Preferences& prefs = Preferences::instance();
    _deviceId = prefs.getString(kDeviceIdKey).value_or(QString());
    if (_deviceId.isEmpty()) {
        _deviceId = newDeviceId();
        prefs.setString(kDeviceIdKey, _deviceId);
    }
    _deviceName = prefs.getString(kDeviceNameKey).value_or(QString());
    if (_deviceName.isEmpty()) _deviceName = madeDeviceName(_deviceId);
    _requireApproval = prefs.getBool(kApprovalKey).value_or(true);
    _paused = prefs.getBool(kPausedKey).value_or(false);
    _useBluetooth = prefs.getBool(kBluetoothKey).value_or(true);
    _editSyncOn = prefs.getBool(kEditKey).value_or(false);
    _allSyncOn = prefs.getBool(kAllKey).value_or(true);
    _readDeveloperEmptyRequest();
    _loaded = true;
}

// A developer's request for an empty library: only read, removed and logged.
void SyncService::_readDeveloperEmptyRequest() {
    try {
        QString request = qEnvironmentVariable("QRV_EMPTY_LIBRARY");
        if (request.isEmpty()) {
            const QString docs = StandardFolders::documents();
            QFile file(QDir(docs).filePath(QStringLiteral("QRV_EMPTY_LIBRARY.txt")));
            if (!docs.isEmpty() && file.exists() && file.open(QIODevice::ReadOnly)) {
                request = QString::fromUtf8(file.readAll()).trimmed();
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

QCoro::Task<> SyncService::init() {
    try {
        _load();
        if (!_timer) {
            _timer = new QTimer(this);
            _timer->setInterval(1000);
            connect(_timer, &QTimer::timeout, this, [this] { _tick(); });
            _timer->start();
        }
        _bindDb();
    } catch (const std::exception& e) {
        lsy(QStringLiteral("bind: ") + QString::fromUtf8(e.what()));
        _db.reset();
    }
    co_return;
}

std::optional<QByteArray> SyncService::_savedKey() const {
    const QString id = userId();
    if (!SyncCrypto::validId(id)) return std::nullopt;
    const CredentialResult stored = CredentialStore::instance().read(QStringLiteral("sync_key_") + groupId());
    if (!stored.hasValue()) return std::nullopt;
    const QByteArray key = QByteArray::fromBase64(stored.value.toLatin1());
    if (key.size() != 32) return std::nullopt;
    return key;
}

void SyncService::_bindDb() {
    if (_binding) return; // overlapping ticks: one binding at a time
    _binding = true;
    const auto release = qScopeGuard([this] { _binding = false; });
    _db = sessionDatabase();
    _boundUserId = userId();
    _role.clear();
    if (_db) {
        try {
            Database& sql = _db->sql();
            if (sql.tableExists(QStringLiteral("sync_meta")))
                _role = sql.scalar(QStringLiteral("SELECT v FROM sync_meta WHERE k = 'role'")).toString();
        } catch (const std::exception&) {
            _role.clear();
        }
    }
    _configured = _savedKey().has_value();
    if (_configured && _db) {
        try {
            KqzBridge::install(*_db);
            Xid::install(*_db);
            const QString uid = KqzBridge::dbUid(*_db);
            Preferences& prefs = Preferences::instance();
            const QString previous = prefs.getString(kBoundDbKey).value_or(QString());
            if (previous != uid) {
                prefs.setString(kBoundDbKey, uid);
                if (!previous.isEmpty()) lsy(QStringLiteral("sync DB switched to the open DB (") + uid + u')');
            }
        } catch (const std::exception& e) {
            lsy(QStringLiteral("library bridge: ") + QString::fromUtf8(e.what()));
        }
    }
    // The LAN node starts here once it exists; until then nothing runs on the network.
    _running = false;
    _peers.clear();
    _refreshLists();
    emit changed();
}

void SyncService::_refreshLists() {
    _members.clear();
    if (!_db) return;
    try {
        Database& sql = _db->sql();
        if (!sql.tableExists(QStringLiteral("sync_members"))) return;
        for (const QVariantMap& row : sql.query(QStringLiteral("SELECT * FROM sync_members ORDER BY ts"))) {
            SyncMember m;
            m.deviceId = row.value(QStringLiteral("device_id")).toString();
            m.name = row.value(QStringLiteral("name")).toString();
            m.platform = row.value(QStringLiteral("platform")).toString();
            const QVariant status = row.value(QStringLiteral("status"));
            m.status = status.isNull() ? QStringLiteral("ok") : status.toString();
            _members.append(m);
        }
    } catch (const std::exception& e) {
        lsy(QStringLiteral("members: ") + QString::fromUtf8(e.what()));
    }
}

void SyncService::_tick() {
    if (!_loaded) return;
    if (_db == sessionDatabase()) return;
    try {
        _bindDb();
    } catch (const std::exception& e) {
        lsy(QStringLiteral("rebind: ") + QString::fromUtf8(e.what()));
        _db.reset();
    }
}

void SyncService::_onApplicationState(int state) {
    if (state == Qt::ApplicationActive) {
        _foreground = true;
        if (_loaded && _configured && !_paused && !_running) _bindDb();
    } else if (state == Qt::ApplicationSuspended || state == Qt::ApplicationHidden) {
        _foreground = false;
    }
}

// ---------------------------------------------------------------- settings

void SyncService::setRequireApproval(bool on) {
    _load();
    _requireApproval = on;
    Preferences::instance().setBool(kApprovalKey, on);
    emit changed();
}

void SyncService::setUseBluetooth(bool on) {
    _load();
    _useBluetooth = on;
    Preferences::instance().setBool(kBluetoothKey, on);
    emit changed();
}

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
    if (trimmed.isEmpty() || trimmed == _deviceName) return;
    _deviceName = trimmed;
    Preferences::instance().setString(kDeviceNameKey, trimmed);
    _refreshLists();
    emit changed();
}

// ---------------------------------------------------------------- rounds the home screen starts

bool SyncService::relayEnabled() const {
    return Preferences::instance().getBool(QStringLiteral("opt_cloud_relay")).value_or(false) &&
           NetPolicy::cloudAllowed();
}

bool SyncService::someoneOffLan() const {
    if (_peers.isEmpty()) return true;
    for (const SyncMember& m : _members)
        if (m.ok() && m.deviceId != _deviceId && !_peers.contains(m.deviceId)) return true;
    return false;
}

QCoro::Task<> SyncService::runEditSync() {
    _load();
    if (!_editSyncOn) setEditSync(true);
    co_return;
}

QCoro::Task<> SyncService::runAllSync() {
    _load();
    if (!_allSyncOn) setAllSync(true);
    co_return;
}

QCoro::Task<bool> SyncService::pullSyncNow() {
    _load();
    if (!_running || !_configured || _paused) co_return false;
    // With a node, the relay round (when someone is off the LAN) and one LAN refresh of at most
    // 25 s run here; neither exists without the node and the relay client.
    co_return false;
}

QCoro::Task<> SyncService::bleSyncNow() {
    co_return;
}

// ---------------------------------------------------------------- library

std::optional<QString> SyncService::_dirFor(const QString& kind) const {
    QString name;
    if (kind == u"kqz_pkgs")
        name = QStringLiteral("KqzPackages");
    else if (kind == u"kqz_files")
        name = QStringLiteral("KqzFiles");
    else if (kind == u"contact_photos")
        name = QStringLiteral("ContactPhotos");
    else
        return std::nullopt;
    try {
        const QString docs = StandardFolders::documents();
        if (docs.isEmpty()) return std::nullopt;
        const QString path = QDir(docs).filePath(name);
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

void SyncService::setPackageExporter(KqzBridge::PackageExporter exporter) {
    _exporter = std::move(exporter);
    _dbExporter = {};
}

void SyncService::setDbPackageExporter(DbPackageExporter exporter) {
    _dbExporter = std::move(exporter);
    _exporter = {};
}

KqzBridge::PackageExporter SyncService::designationExporter(const std::shared_ptr<AppDatabase>& db) const {
    if (_exporter) return _exporter;
    if (const DbPackageExporter dbExporter = _dbExporter)
        return [db, dbExporter](qint64 bookId) { return dbExporter(*db, bookId); };
    return [db](qint64 bookId) { return exportIntoPrivateFolder(*db, bookId); };
}

// The items the browser names belong to the open workspace, even before the next tick rebinds.
std::shared_ptr<AppDatabase> SyncService::_currentDb() {
    if (_db != sessionDatabase()) _bindDb();
    return _db;
}

QCoro::Task<std::optional<QString>> SyncService::itemDesignate(QString kind, QString localId) {
    const QString off = QStringLiteral("off");
    const std::shared_ptr<AppDatabase> db = _currentDb();
    if (!db) co_return off;
    const bool book = kind == u"book";
    bool ok = true;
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
    // The LAN round that carries the new rows starts here once the node exists.
    co_return std::nullopt;
}

QCoro::Task<> SyncService::itemUndesignate(QString kind, QString localId) {
    const std::shared_ptr<AppDatabase> db = _currentDb();
    if (!db) co_return;
    KqzBridge::undesignateItem(*db, kind, localId);
    bumpLibrarySync();
    // As for a designation, the round that carries the change starts here once the node exists.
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
            if (s.ownerState != u"offered" || s.recvState != u"accepted") continue;
            const auto local = localOfUid.constFind(s.folderUid);
            if (local == localOfUid.cend()) continue;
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

QCoro::Task<KqzBridge::DesignateCounts> SyncService::folderDesignate(QStringList folderIds) {
    // One database for the whole set, held by the workers while they export.
    const std::shared_ptr<AppDatabase> db = folderSyncDatabase();
    KqzBridge::install(*db);
    QString author = appSettings().userId().trimmed();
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
        if (!error.isEmpty()) throw StateError(error);
        total.folders += counts.folders;
        total.books += counts.books;
        total.newParaUids += counts.newParaUids;
    }
    co_return total;
}

void SyncService::bumpLibrarySync() {
    ++_librarySyncSignal;
    emit librarySyncSignalChanged(_librarySyncSignal);
}

QCoro::Task<int> SyncService::kqzRescan() {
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
            QElapsedTimer watch;
            watch.start();
            // One transaction: a scan that fails leaves the synced tables as they were.
            auto future = QtConcurrent::run([db, exporter, pkgDir, filesDir, master] {
                ScanOutcome out;
                try {
                    KqzBridge::install(*db);
                    out.total = db->sql().transaction([&] {
                        const int purged = KqzBridge::purgeDeletedLocally(*db);
                        const int first = KqzBridge::rescanMaster(*db, exporter, filesDir, master, *pkgDir);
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
                if (watch.elapsed() > 3000)
                    lsy(QStringLiteral("SCAN %1 rows in %2 ms").arg(total).arg(watch.elapsed()));
                if (total > 0) {
                    lsy(QStringLiteral("kqz rescan %1").arg(total));
                    bumpLibrarySync();
                    // The LAN exchange that would carry the rows starts here once the node exists.
                }
            }
        }
    } catch (const std::exception& e) {
        lsy(QStringLiteral("kqz rescan: ") + QString::fromUtf8(e.what()));
        total = 0;
    }
    _kqzBusy = false;
    _bgPhase.clear();
    emit kqzJobDone(QStringLiteral("scan"), total);
    _kqzNext();
    co_return total;
}

void SyncService::_kqzNext() {
    if (_kqzRescanAgain) {
        _kqzRescanAgain = false;
        auto next = kqzRescan();
        Q_UNUSED(next);
    }
}

} // namespace zelvora
