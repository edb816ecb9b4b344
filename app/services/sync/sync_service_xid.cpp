// The sync service's cross-ID side: the partner and share operations for the screens, the picture
// of partners and shares, the prompts for the sync host, and the LAN exchanges with partner devices.
#include "services/sync/sync_service.h"

#include "models/app_database.h"
#include "services/settings/app_settings.h"
#include "services/sync/lan/sync_discovery.h"
#include "services/sync/sync_crypto.h"
#include "services/sync/sync_time_limit.h"
#include "services/sync/sync_trace.h"
#include "util/debug_log.h"

#include <QElapsedTimer>
#include <QPointer>

namespace zelvora {

namespace {

// Keeps the service's picture of partners, shares and partner devices on the LAN, and runs the
// exchanges with those devices. Most user operations take one path: call the engine, let _xRefresh
// read partners and shares back from the database, emit changed and start an exchange without
// waiting for it. _xRefresh also derives the tags that discovery looks for, and _xOnDevice turns a
// matching device into a peer and contacts it. Shared state ties this together: _syncing admits
// one exchange at a time, _xBackoff holds back failing devices, and _xSeen keeps a prompt from
// being repeated.
constexpr qint64 kXidLanLimitMs = 180'000;
constexpr qint64 kXidBluetoothMs = 180'000;

// Builds an error result locally, for refusals and failures where the engine delivered none.
XidResult xidOff(const QString& note) {
    XidResult r;
    r.status = QStringLiteral("error");
    r.detail = note;
    return r;
}

XidResult xidOff(const char* note) {
    return xidOff(QString::fromLatin1(note));
}

// The shared pointer is taken by value, so the coroutine frame keeps the engine alive while a
// request is being answered, even if the service replaces _xid meanwhile.
QCoro::Task<std::optional<nlohmann::ordered_json>> xidServe(std::shared_ptr<XidEngine> engine, QString path,
                                                           nlohmann::ordered_json body, QString address) {
    auto handling = engine->handle(std::move(path), std::move(body), std::move(address));
    co_return co_await handling;
}

} // namespace

// Holds its own share of the engine for the length of the exchange, as xidServe does for incoming
// requests.
QCoro::Task<XidResult> xidExchange(std::shared_ptr<XidEngine> engine, XidPost post, QString pid,
                                   XidSyncOptions options) {
    auto running = engine->syncVia(std::move(post), std::move(pid), options);
    co_return co_await running;
}

// Writes one trace line per exchange. A timed-out one with id k7 and device Tablet reads "@k7
// Tablet 180000ms error ↓0·↑0 timeout". Files and note appear only when there are any.
void SyncService::_xTraceLine(const QString& pid, const QString& name, bool cloud, qint64 ms, const XidResult& result) {
    const QString note = result.detail.value_or(QString());
    QString line = u'@' + pid + u' ' + name + (cloud ? QStringLiteral(" cloud ") : QStringLiteral(" ")) +
                   QString::number(ms) + QStringLiteral("ms ") + result.status + QStringLiteral(" ↓") +
                   QString::number(result.pulled) + QStringLiteral("·↑") + QString::number(result.pushed);
    if (result.files >= 1) line += QStringLiteral(" · files ") + QString::number(result.files);
    if (!note.isEmpty()) line += u' ' + note;
    _trace->event(QStringLiteral("XID"), line);
}

// The engine is built over the current database and store, so a new binding needs a new engine.
// Its callbacks capture the service itself, whereas the node's handler captures the engine.
void SyncService::_xMakeEngine() {
    QString name = appSettings().userName().trimmed();
    // A name of blanks only counts as unset, and the user id stands in for it.
    if (name.isEmpty()) name = userId();
    _xid = std::make_shared<XidEngine>(_db, _store, userId(), name, _deviceId, _deviceName);
    _xid->onRequest = [this](const QString& pid) {
        _xSeen.insert(QStringLiteral("req|") + pid + u'|');
        // _xRefresh has no await inside, so it is complete when this call returns, and changed()
        // announces the new picture although the task is not awaited.
        auto refresh = _xRefresh();
        Q_UNUSED(refresh);
        emit changed();
        _xSignal(true, pid);
    };
    _xid->onOffer = [this](const QString& pid) {
        auto refresh = _xRefresh();
        Q_UNUSED(refresh);
        emit changed();
        _xSignal(false, pid);
    };
    _xid->onApplied = [this](const QSet<QString>& tables) { afterApplied(tables); };
    _xid->onChanged = [this] { _xChanged(); };
    if (_node)
        _node->xidHandler = [engine = _xid](QString path, nlohmann::ordered_json body, QString address) {
            return xidServe(engine, std::move(path), std::move(body), std::move(address));
        };
}

void SyncService::_xSignal(bool request, const QString& partner) {
    std::optional<QString>& slot = request ? _xRequestSignal : _xOfferSignal;
    const auto tell = [&] {
        if (request)
            emit xidRequestSignalChanged();
        else
            emit xidOfferSignalChanged();
    };
    // A prompt still in the slot is cleared and announced first. Listeners then see empty followed
    // by the new value, even when the same partner signals twice.
    if (slot) {
        slot.reset();
        tell();
    }
    slot = partner;
    tell();
}

void SyncService::_xOnDevice(const QString& tag, const QString& deviceId, const QString& name, const QString& host,
                             int port) {
    // A tag that belongs to no current partner gives an empty id, and the device is ignored.
    const QString pid = _xTags.value(tag);
    if (pid.isEmpty()) return;
    const auto known = _xPeers.constFind(deviceId);
    // Repeated announcements of an unchanged address stop here; otherwise each one would start an
    // exchange.
    if (known != _xPeers.cend() && known->host == host && known->port == port) return;
    const XidPeer peer{pid, deviceId, name, host, port};
    _xPeers.insert(deviceId, peer);
    // A new address deserves a fresh try, so the waiting time earned at the old one is dropped.
    _xBackoff.remove(deviceId);
    emit changed();
    auto exchange = _xSyncPeer(peer);
    Q_UNUSED(exchange);
}

void SyncService::_xChanged() {
    auto refresh = _xRefresh();
    Q_UNUSED(refresh);
    emit changed();
}

// Rebuilds partners, shares and tags from the database and removes peers that no longer fit. An
// exception is logged and not passed on, so callers continue with whatever was read up to then.
QCoro::Task<> SyncService::_xRefresh(bool restart) {
    try {
        // Without a database or engine the whole picture is emptied, including the tags given to
        // discovery, so no device of an earlier binding lingers.
        if (!_db || !_xid) {
            _xPartners.clear();
            _xShares.clear();
            _xTags.clear();
            _xPeers.clear();
            _discovery->partnerTags.clear();
            co_return;
        }
        _xPartners = Xid::partners(*_db);
        _xShares = Xid::shares(*_db);
        // Only partners in state requested or ok get a tag. Someone whose request is still
        // incoming is not looked for on the LAN.
        QHash<QString, QString> tags;
        for (const XidPartner& p : _xPartners)
            if (p.status == u"requested" || p.status == u"ok") tags.insert(SyncCrypto::groupTag(p.pid), p.pid);
        // Compared with the old tags before they are replaced: going from {A} to {A, B} counts as
        // new, from {A, B} to {A} does not.
        bool newPartner = false;
        for (auto it = tags.cbegin(); it != tags.cend(); ++it)
            if (!_xTags.contains(it.key())) newPartner = true;
        _xTags = tags;
        _discovery->partnerTags = QSet<QString>(tags.keyBegin(), tags.keyEnd());
        const QSet<QString> pids(tags.cbegin(), tags.cend());
        // Erasing returns the next iterator, so the loop must not advance a second time after a
        // removal.
        for (auto it = _xPeers.begin(); it != _xPeers.end();)
            it = pids.contains(it->pid) ? std::next(it) : _xPeers.erase(it);
        // Browsing starts over only when a tag was added, so that devices already announced can be
        // matched against it.
        if (newPartner && restart && _running && _discovery->browsing()) _discovery->restartBrowsing();
    } catch (const std::exception& e) {
        debugLog("LSY", QStringLiteral("xid refresh: ") + QString::fromUtf8(e.what()));
    }
    co_return;
}

void SyncService::_xStartSync() {
    // Not awaited: the screen operation returns while the exchange may still be running.
    auto sync = xidSyncNow(true);
    Q_UNUSED(sync);
}

// An empty optional means success. Otherwise the word says why nothing was requested, and neither
// refresh nor exchange follows.
QCoro::Task<std::optional<QString>> SyncService::xidRequest(QString partner) {
    const QString off = QStringLiteral("off");
    if (!_xid) co_return off;
    const std::optional<QString> word = _xid->request(partner);
    if (word) co_return word;
    co_await _xRefresh();
    emit changed();
    _xStartSync();
    co_return std::nullopt;
}

QCoro::Task<> SyncService::xidAccept(QString partner) {
    if (_xid) _xid->accept(partner);
    co_await _xRefresh();
    emit changed();
    _xStartSync();
}

QCoro::Task<> SyncService::xidDecline(QString partner) {
    if (_xid) _xid->decline(partner);
    co_await _xRefresh();
    emit changed();
}

QCoro::Task<> SyncService::xidAnswer(QString partner, QString uid, bool accept) {
    if (_xid) _xid->answer(partner, uid, accept);
    co_await _xRefresh();
    emit changed();
    _xStartSync();
}

QCoro::Task<std::optional<QString>> SyncService::xidOfferFolder(QString folderId, QString title, QString partner) {
    const QString off = QStringLiteral("off");
    // The local shared pointer keeps this database alive across the await below, and is later
    // compared with _db to notice a rebinding.
    std::shared_ptr<AppDatabase> db = _currentDb();
    if (!db || !_xid) co_return off;
    const QString inbox = QStringLiteral("inbox");
    if (KqzBridge::isNeverXid(folderId)) co_return inbox;
    KqzBridge::install(*db);
    // A folder outside sync has to be designated first, as the offer needs the uid looked up
    // further down.
    if (!KqzBridge::isSyncFolder(*db, folderId)) {
        if (!kqzPkgDir()) co_return off;
        QStringList folders;
        folders.append(folderId);
        auto designation = folderDesignate(folders);
        co_await designation;
        bumpLibrarySync();
    }
    // The designation ran on a worker: the binding or the engine may have changed meanwhile.
    if (_db != db || !_xid) co_return off;
    const std::optional<QString> uid = KqzBridge::uidOf(*db, QStringLiteral("folder"), folderId);
    if (!uid) co_return off;
    KqzBridge::touchShare(*db, *uid);
    // The offer names the uid and not the local folder id.
    _xid->offer(partner, *uid, title);
    co_await _xRefresh();
    emit changed();
    _xStartSync();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> SyncService::xidOfferItem(QString kind, QString id, QString title, QString partner) {
    const QString off = QStringLiteral("off");
    std::shared_ptr<AppDatabase> db = _currentDb();
    if (!db || !_xid) co_return off;
    QString uid;
    // These two kinds need no designation: their uid is simply kind and id, such as "ce:42".
    // xidItemUid must build the same text, or the offers of such an item would not be found again.
    if (kind == u"ce" || kind == u"ad") {
        // Touched so that the journal carries the row again.
        db->sql().exec(kind == u"ce" ? QStringLiteral("UPDATE community_events SET title = title WHERE id = ?")
                                     : QStringLiteral("UPDATE agenda_docs SET title = title WHERE id = ?"),
                       {id});
        uid = kind + u':' + id;
    } else {
        if (!itemSyncState(kind, id)) {
            const std::optional<QString> word = co_await itemDesignate(kind, id);
            if (word) co_return word;
        }
        // itemDesignate may have suspended, so the database and engine are checked again before
        // either is used.
        if (_db != db || !_xid) co_return off;
        const std::optional<QString> found = KqzBridge::uidOf(*db, kind, id);
        if (!found) co_return off;
        uid = *found;
        KqzBridge::touchShare(*db, uid);
    }
    _xid->offer(partner, uid, title);
    co_await _xRefresh();
    emit changed();
    _xStartSync();
    co_return std::nullopt;
}

QCoro::Task<> SyncService::xidStopOffer(QString partner, QString uid) {
    if (_xid) _xid->stopOffer(partner, uid);
    co_await _xRefresh();
    emit changed();
    _xStartSync();
}

QCoro::Task<> SyncService::xidRemove(QString partner) {
    if (_xid) _xid->remove(partner);
    // Started before the refresh, unlike in the other operations. The exchange copies the peer
    // list at its start, while _xRefresh drops the devices of a partner no longer listed, so the
    // other order could leave them out.
    _xStartSync();
    co_await _xRefresh();
    emit changed();
}

QCoro::Task<QList<XidResult>> SyncService::xidSyncNow(bool user) {
    QList<XidResult> results;
    // A copy, because discovery and _xRefresh can change _xPeers during the awaits. The peers are
    // taken one after another, since _xSyncPeer refuses a second exchange as busy.
    const QList<XidPeer> peers = _xPeers.values();
    QPointer<SyncService> self(this);
    for (const XidPeer& peer : peers) {
        results.append(co_await _xSyncPeer(peer));
        // The service may have been destroyed during the await. From there on only the coroutine's
        // own locals may be touched.
        if (!self) co_return results;
    }
    if (user && _useBluetooth) {
        bool someoneAway = false;
        for (const QString& pid : std::as_const(_xTags))
            if (!xidOnline(pid)) someoneAway = true;
        // Makes the all round due at once, so with all-sync on the next free tick can start it
        // instead of waiting out the minute.
        if (someoneAway) _lastAllRound = 0;
    }
    co_return results;
}

// Runs one exchange with one device. The three refusals at the top return before the flag, trace
// and backoff are touched, so being busy or held back does not lengthen a device's waiting time.
QCoro::Task<XidResult> SyncService::_xSyncPeer(XidPeer peer) {
    if (!_node || !_xid) co_return xidOff("off");
    if (_xBackoff.value(peer.deviceId) > _now()) co_return xidOff("backoff");
    if (_syncing) co_return xidOff("busy");
    // No await lies between the check above and this line, so two exchanges cannot both get past
    // it.
    _syncing = true;
    _setVia(QStringLiteral("wifi"));
    QElapsedTimer watch;
    watch.start();
    QPointer<SyncService> self(this);
    XidResult result;
    try {
        XidSyncOptions options;
        options.lan = XidLanAddress{peer.host, quint16(peer.port), _node->timing};
        auto exchange = xidExchange(_xid, _node->httpPost(peer.host, quint16(peer.port)), peer.pid, options);
        const std::optional<XidResult> done =
            co_await awaitWithin(std::move(exchange), std::chrono::milliseconds(kXidLanLimitMs));
        // An empty optional means the three minutes ran out. The word used here also selects the
        // longer wait below.
        result = done ? *done : xidOff(QStringLiteral("timeout"));
    } catch (const std::exception& e) {
        result = xidOff(QString::fromUtf8(e.what()));
    }
    // Must precede every member access after the await, including the release of _syncing.
    if (!self) co_return result;
    _syncing = false;
    _setVia(QString());
    const qint64 ms = watch.elapsed();
    const QString note = result.detail.value_or(QString());
    debugLog("LSY", QStringLiteral("xid @%1 %2 %3:%4 → %5 in=%6 out=%7 files=%8 %9")
                        .arg(peer.pid, peer.name, peer.host)
                        .arg(peer.port)
                        .arg(result.status)
                        .arg(result.pulled)
                        .arg(result.pushed)
                        .arg(result.files)
                        .arg(note));
    // A successful exchange that moved nothing leaves no trace line.
    if (result.pulled + result.pushed + result.files > 0 || !result.ok())
        _xTraceLine(peer.pid, peer.name, false, ms, result);
    if (result.status == u"error")
        _xBackoff.insert(peer.deviceId, _now() + (note.contains(u"time") ? 30'000 : 10'000));
    else
        _xBackoff.remove(peer.deviceId);
    co_await _xRefresh();
    co_return result;
}

QCoro::Task<> SyncService::_xAfterGroupSync() {
    co_await _xRefresh();
    for (const XidPartner& p : std::as_const(_xPartners)) {
        if (p.status != u"incoming") continue;
        // The partner's key is part of the mark, so a request that comes with a different key
        // prompts again.
        const QString key = QStringLiteral("req|") + p.pid + u'|' + p.theirPub;
        if (_xSeen.contains(key)) continue;
        _xSeen.insert(key);
        _xSignal(true, p.pid);
    }
    for (const XidShare& s : std::as_const(_xShares)) {
        // Leaves only shares that others offer and that are still undecided here.
        if (s.mine || s.ownerState != u"offered" || s.recvState != u"pending") continue;
        const QString key = QStringLiteral("off|") + s.id;
        if (_xSeen.contains(key)) continue;
        _xSeen.insert(key);
        _xSignal(false, s.partner);
    }
    emit changed();
}

bool SyncService::xidOnline(const QString& partner) const {
    // Peers carry the normalized id, so the argument needs the same form before it is compared.
    const QString pid = SyncCrypto::normalizeId(partner);
    for (const XidPeer& p : _xPeers)
        if (p.pid == pid) return true;
    return false;
}

bool SyncService::xidViaBluetooth(const QString& partner) const {
    // The LAN takes precedence: a partner found there is not reported as reached by Bluetooth,
    // however recent that sighting is.
    if (xidOnline(partner)) return false;
    const auto seen = _xBtSeen.constFind(SyncCrypto::normalizeId(partner));
    return seen != _xBtSeen.cend() && _now() - *seen < kXidBluetoothMs;
}

QList<XidShare> SyncService::xidPendingOffers(const QString& partner) {
    if (!_xid) return {};
    return _xid->pendingOffers(partner);
}

QCoro::Task<> SyncService::xidReload() {
    // Passing false keeps browsing as it is, even if a new partner appears.
    co_await _xRefresh(false);
}

std::optional<QString> SyncService::xidFolderUid(const QString& folderId) {
    const std::shared_ptr<AppDatabase> db = _currentDb();
    if (!db) return std::nullopt;
    return KqzBridge::uidOf(*db, QStringLiteral("folder"), folderId);
}

std::optional<QString> SyncService::xidItemUid(const QString& kind, const QString& id) {
    const std::shared_ptr<AppDatabase> db = _currentDb();
    if (!db) return std::nullopt;
    if (kind == u"ce" || kind == u"ad") return kind + u':' + id;
    return KqzBridge::uidOf(*db, kind, id);
}

// Each query returns its text as a and b, so one piece of code reads them all. Only books have a
// second title, used when the first is empty. Kinds not named here are looked up in library_files,
// and a missing row gives an empty text.
QString SyncService::xidItemTitle(const QString& kind, const QString& id) {
    const std::shared_ptr<AppDatabase> db = _currentDb();
    if (!db) return {};
    QList<QVariantMap> rows;
    if (kind == u"book")
        rows = db->sql().query(QStringLiteral("SELECT title_ko AS a, title_en AS b FROM books WHERE id = ?"),
                               {id.toLongLong()});
    else if (kind == u"ce")
        rows = db->sql().query(QStringLiteral("SELECT title AS a, '' AS b FROM community_events WHERE id = ?"), {id});
    else if (kind == u"ad")
        rows = db->sql().query(QStringLiteral("SELECT title AS a, '' AS b FROM agenda_docs WHERE id = ?"), {id});
    else
        rows = db->sql().query(QStringLiteral("SELECT name AS a, '' AS b FROM library_files WHERE id = ?"), {id});
    if (rows.isEmpty()) return {};
    const QString a = rows.first().value(QStringLiteral("a")).toString();
    return a.isEmpty() ? rows.first().value(QStringLiteral("b")).toString() : a;
}

// Works on the shares read by the last _xRefresh, not on the database. The folderUid field is
// compared with item uids as well, and a missing uid yields an empty set.
QSet<QString> SyncService::_xOfferedToUid(const std::optional<QString>& uid) const {
    QSet<QString> out;
    if (!uid) return out;
    for (const XidShare& s : _xShares)
        if (s.folderUid == *uid && s.mine && s.ownerState == u"offered") out.insert(s.partner);
    return out;
}

QSet<QString> SyncService::xidOfferedTo(const QString& folderId) {
    return _xOfferedToUid(xidFolderUid(folderId));
}

QSet<QString> SyncService::xidItemOfferedTo(const QString& kind, const QString& id) {
    return _xOfferedToUid(xidItemUid(kind, id));
}

} // namespace zelvora
