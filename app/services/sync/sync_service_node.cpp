// The sync service's LAN side: the node and its callbacks, the peer table's entries, and the
// exchanges with each peer with their back-off and log.
#include "services/sync/sync_service.h"

#include "models/app_database.h"
#include "platform/dns_sd_plugin.h"
#include "platform/plugin_registry.h"
#include "platform/plugin_registry.h"
#include "services/shell/signal_wait.h"
#include "services/sync/relay/sync_cloud.h"
#include "services/sync/lan/sync_discovery.h"
#include "services/sync/store/sync_snapshot.h"
#include "services/sync/sync_trace.h"
#include "util/debug_log.h"

#include <QElapsedTimer>
#include <QScopeGuard>

namespace zelvora {

namespace {

// The answer for an exchange that was not run. _syncPeer returns it before reaching _backoff and
// _addLog, so "off", "backoff" and "busy" neither count as failures nor lengthen a wait.
SyncPeerResult offResult(const QString& note) {
    SyncPeerResult r;
    r.status = QStringLiteral("error");
    r.note = note;
    return r;
}

} // namespace

const QHash<QString, SyncPeer>& SyncService::peers() const {
    return _discovery->peerMap();
}

int SyncService::port() const {
    return _node ? int(_node->port()) : 0;
}

QStringList SyncService::localAddresses() const {
    QStringList out;
    if (port() == 0) return out;
    try {
        for (const QString& a : SyncDiscovery::systemAddresses())
            out.append(a + u':' + QString::number(port()));
    } catch (const std::exception&) {
        // A failure gives an empty list, even if some addresses had been gathered.
        return {};
    }
    return out;
}

void SyncService::_setVia(const QString& via) {
    if (_via == via) return;
    _via = via;
    emit changed();
}

QCoro::Task<> SyncService::_startNode(QByteArray key) {
    // One start at a time; overlapping bindings only ever start one node.
    if (_running || _starting) co_return;
    _starting = true;
    // The guard clears the flag on every way out, exceptions included; without it one early return
    // would block all later starts.
    const auto release = qScopeGuard([this] { _starting = false; });
    std::shared_ptr<SyncStore> store;
    // The binding may move on while the tables are made: the node is for the database bound last.
    do {
        // If the service moves from store A to store B during the await, the comparison fails and
        // a second pass makes the tables with B bound. The loop ends only when the store was the
        // same before and after.
        store = _store;
        if (!store) co_return;
        co_await ensureAllTables();
    } while (_store != store);
    // Checked after the await, because the service may have been paused or unconfigured while it
    // was suspended.
    if (!_configured || _paused) co_return;
    try {
        store->install(_deviceId);
        // An empty role means this device has not completed a join, so member entries left from
        // before are dropped. A failure here is only logged and the start goes on, while a failure
        // of install or seedExisting ends it with a "server: " status.
        if (store->meta(QStringLiteral("role")).isEmpty()) {
            try {
                store->resetMembership();
                debugLog("LSY", QStringLiteral("joining: stale member list cleared"));
            } catch (const std::exception& e) {
                debugLog("LSY", QStringLiteral("reset members: ") + QString::fromUtf8(e.what()));
            }
        }
        store->seedExisting();
    } catch (const std::exception& e) {
        _status = QStringLiteral("server: ") + QString::fromUtf8(e.what());
        emit changed();
        co_return;
    }
    auto* node = new SyncNode(_deviceId, _deviceName, groupId(), key, _requireApproval, store, this);
    // All callbacks are set before start(), so the node has them from its first contact on.
    node->clock = [this] { return _now(); };
    node->onPending = [this](const SyncPending& p) {
        SyncPending clean = p;
        // The name comes from the other device, so it passes through plainText before it is kept
        // for display.
        clean.name = SyncDiscovery::plainText(p.name);
        _pendingJoin = clean;
        emit changed();
    };
    node->onApplied = [this](const QSet<QString>& tables) { afterApplied(tables); };
    node->onPeerContact = [this](const QString& id, const QString& address, quint16 port, const QString& name,
                                 const QString& platform) { _onPeerContact(id, address, port, name, platform); };
    node->snapshotManifest = [this]() { return snapshotManifest(); };
    node->snapshotFile = [this](const QString& area, const QString& path) { return snapshotFile(area, path); };
    try {
        node->start();
    } catch (const std::exception& e) {
        // The node can be deleted directly here, since _node has not been set to it yet.
        delete node;
        _status = QStringLiteral("server: ") + QString::fromUtf8(e.what());
        emit changed();
        co_return;
    }
    _node = node;
    _running = true;
    debugLog("LSY", QStringLiteral("node on port ") + QString::number(node->port()));
    _xMakeEngine();
    co_await _xRefresh(false);
    // The service may have been stopped or restarted during the await. The pointer is only
    // compared, not followed, so a deleted node does no harm, and discovery is not started for a
    // node that is gone.
    if (_node != node) co_return;
    _discovery->deviceId = _deviceId;
    _discovery->groupTag = groupId();
    if (auto* dnsSd = PluginRegistry::instance().get<DnsSdPlugin>(PluginId::DnsSd))
        _discovery->start(dnsSd, _deviceName, int(node->port()));
    else
        debugLog("LSY", QStringLiteral("no DNS-SD on this system: peers come by contact or typed address"));
    emit changed();
}

void SyncService::_stopCloud() {
    if (!_cloud) return;
    try {
        _cloud->stop();
    } catch (const std::exception&) {
    }
    // deleteLater puts the deletion off until the event loop runs, so code of the object that is
    // still on the call stack can finish.
    _cloud->deleteLater();
    _cloud = nullptr;
}

void SyncService::_stopNode() {
    _running = false;
    _stopCloud();
    _discovery->stop();
    if (_node) {
        SyncNode* node = _node;
        // Cleared before the node is stopped, so that whatever runs during the stop already finds
        // the service without a node and starts no new exchange.
        _node = nullptr;
        try {
            node->stop();
            node->close();
        } catch (const std::exception&) {
        }
        node->deleteLater();
    }
    _snapshot->discard();
    // These marks go with the node, while _lanOkAt, _failures and _backoffUntil outlast a stop.
    _unreachable.clear();
    if (_xid) _xid->cancelLanFetches();
    _xid.reset();
    _xPeers.clear();
}

void SyncService::_onPeerStored(const SyncPeer& peer, bool resetFailures) {
    // The wait must go first, or the exchange started below would be refused with "backoff". If
    // the failures are kept, the next error still takes its longer step: with three counted, it
    // waits 80 s.
    _backoffUntil.remove(peer.deviceId);
    if (resetFailures) _failures.remove(peer.deviceId);
    auto exchange = _syncPeer(peer);
    Q_UNUSED(exchange);
}

void SyncService::_onPeerContact(const QString& id, const QString& address, quint16 port, const QString& name,
                                 const QString& platform) {
    // When contact() returns false, nothing is reset. Otherwise the peer has just shown that it is
    // there, so its wait and failures go. Unlike _onPeerStored, this starts no exchange itself but
    // sets _kickPending.
    if (!_discovery->contact(id, address, int(port), name, platform)) return;
    _backoffUntil.remove(id);
    _failures.remove(id);
    _kickPending = true;
    try {
        if (_store) _store->resetFileTries();
    } catch (const std::exception&) {
    }
    emit changed();
}

bool SyncService::_onWifi(const QString& deviceId) const {
    return _discovery->peerMap().contains(deviceId) && !_unreachable.contains(deviceId);
}

void SyncService::_backoff(const QString& id, const QString& status) {
    if (status == u"ok" || status == u"pending") {
        _backoffUntil.remove(id);
        _failures.remove(id);
        return;
    }
    // The count is read before it is raised: the first error waits 10 s, the second 20 s, the
    // sixth and later ones 300 s. Other statuses wait a flat 60 s but still count, so an error
    // after two of them waits 40 s.
    const int n = _failures.value(id);
    qint64 waitMs = 60000;
    if (status == u"error") {
        static const qint64 steps[] = {10000, 20000, 40000, 80000, 160000, 300000};
        waitMs = steps[std::min(n, 5)];
    }
    _backoffUntil.insert(id, _now() + waitMs);
    _failures.insert(id, n + 1);
}

QCoro::Task<QList<SyncPeerResult>> SyncService::syncNow(bool force) {
    // Only the waits are cleared; the failure counts stay, so a peer that fails again goes on to
    // its next step.
    if (force || _forceNext) _backoffUntil.clear();
    _forceNext = false;
    QList<SyncPeerResult> results;
    for (const SyncPeer& peer : _discovery->peers())
        results.append(co_await _syncPeer(peer));
    try {
        if (_store) _lastSeq = _store->maxSeq();
    } catch (const std::exception&) {
    }
    co_return results;
}

QCoro::Task<SyncPeerResult> SyncService::_syncPeer(SyncPeer peer) {
    // The peer is taken by value because its table entry may change or go during the await. No
    // await lies between these checks and the setting of _syncing, so two calls cannot both get
    // through.
    if (!_node) co_return offResult(QStringLiteral("off"));
    if (_backoffUntil.value(peer.deviceId) > _now()) co_return offResult(QStringLiteral("backoff"));
    if (_syncing) co_return offResult(QStringLiteral("busy"));
    // A revoked device gets no exchange from here; its own server refuses this one too.
    try {
        if (_store) {
            const std::optional<SyncMember> member = _store->member(peer.deviceId);
            if (member && member->status == u"revoked") {
                SyncPeerResult refused = offResult(QStringLiteral("revoked"));
                refused.status = QStringLiteral("revoked");
                refused.deviceId = peer.deviceId;
                co_return refused;
            }
        }
    } catch (const std::exception&) {
    }
    _syncing = true;
    _setVia(QStringLiteral("wifi"));
    emit changed();
    QElapsedTimer watch;
    watch.start();
    // The node may be stopped and deleted during the exchange; the QPointer then turns null, which
    // is tested before filesLeft is read.
    QPointer<SyncNode> node = _node;
    SyncPeerResult result;
    // Lets connectManual see which address is being served, so it can wait instead of repeating
    // the work.
    _lanPeer = peer;
    try {
        result = co_await node->syncWith(peer.host, quint16(peer.port));
    } catch (...) {
        // Without this release, later exchanges would all answer "busy" and connectManual would go
        // on waiting. A thrown exchange skips the log and the back-off, and the caller gets the
        // exception.
        _syncing = false;
        _lanPeer.reset();
        _setVia(QString());
        emit lanExchangeEnded();
        throw;
    }
    _syncing = false;
    // Cleared before the signal is sent, because connectManual tests _lanPeer again when the
    // signal wakes it.
    _lanPeer.reset();
    _setVia(QString());
    emit lanExchangeEnded();
    result.peerName = SyncDiscovery::plainText(result.peerName);
    if (result.note) result.note = SyncDiscovery::plainText(*result.note, 200);
    const QString answered = result.deviceId;
    if (!answered.isEmpty() && answered != peer.deviceId) {
        const std::optional<SyncPeer> old = _discovery->peer(peer.deviceId);
        // Another device answered at this address. If A was stored there and B answers, A's entry
        // goes and B is stored with the same host and port. If A has moved to another address
        // meanwhile, its entry stays.
        if (old && old->host == peer.host && old->port == peer.port) _discovery->removePeer(peer.deviceId);
        _discovery->storePeer(SyncPeer{answered, result.peerName.isEmpty() ? peer.name : result.peerName, peer.platform,
                                       peer.host, peer.port});
        debugLog("LSY", QStringLiteral("fixed address %1:%2 → %3 (%4)").arg(peer.host).arg(peer.port).arg(answered, result.peerName));
    }
    _peerMs = watch.elapsed();
    if (node && node->filesLeft) {
        // The flag is used up here, so files left over ask for one further round, not for one
        // after each later exchange.
        node->filesLeft = false;
        _kickPending = true;
    }
    const QString name = result.peerName.isEmpty() ? peer.name : result.peerName;
    debugLog("LSY", QStringLiteral("sync %1 %2:%3 → %4 pulled=%5 pushed=%6 %7")
            .arg(name, peer.host)
            .arg(peer.port)
            .arg(result.status)
            .arg(result.pulled)
            .arg(result.pushed)
            .arg(result.note.value_or(QString())));
    _trace->peer(peer, result, _peerMs);
    _addLog(result, name, QStringLiteral("wifi"));
    if (result.status == u"error" && answered.isEmpty()) {
        const auto okAt = _lanOkAt.constFind(peer.deviceId);
        // An error without a device id means that nobody identified themselves. The peer is marked
        // only if its last success is under 180 s old: after a success at 0 s, an error at 100 s
        // marks it and a first error at 200 s does not. A marked peer no longer counts for
        // _onWifi.
        if (okAt != _lanOkAt.cend() && _now() - *okAt < 180000) _unreachable.insert(peer.deviceId);
    } else {
        _unreachable.remove(peer.deviceId);
        if (!answered.isEmpty()) _unreachable.remove(answered);
        if (result.status == u"ok") _lanOkAt.insert(answered.isEmpty() ? peer.deviceId : answered, _now());
    }
    // Charged to the id that was tried, even when another device answered.
    _backoff(peer.deviceId, result.status);
    _afterRound({result});
    co_return result;
}

void SyncService::_afterRound(const QList<SyncPeerResult>& results) {
    for (const SyncPeerResult& r : results) {
        _status = r.status;
        // The role may first appear in the store through a successful exchange, so it is read
        // again until it is known. With several results, the last one's status is kept.
        if (r.status == u"ok" && _role.isEmpty() && _store) {
            try {
                _role = _store->meta(QStringLiteral("role"));
            } catch (const std::exception&) {
            }
        }
    }
    _refreshLists();
    emit changed();
}

void SyncService::_addLog(const SyncPeerResult& result, const QString& name, const QString& via) {
    // These two notes mean that no exchange took place, so they would only fill the log.
    if (result.note == u"busy" || result.note == u"backoff") return;
    if (result.status == u"ok" && !result.deviceId.isEmpty() && via == u"wifi") _lastVia.insert(result.deviceId, via);
    _log.prepend(SyncLogEntry{QDateTime::fromMSecsSinceEpoch(_now()), SyncDiscovery::plainText(name), via, result.status,
                              result.pulled, result.pushed, result.files, result.note.value_or(QString())});
    // New entries go in front, so the oldest is removed once there are more than 50.
    while (_log.size() > 50)
        _log.removeLast();
    if (result.status == u"ok" && result.files > 0) {
        auto reconcile = kqzReconcile();
        Q_UNUSED(reconcile);
    }
}

bool SyncService::_samePeer(const SyncPeer& running, const QString& host, int port) const {
    // Host names do not depend on case. The loop below also accepts an address the peer table now
    // holds for the same device, as the running exchange works with an older copy of the entry.
    if (running.host.compare(host, Qt::CaseInsensitive) == 0 && running.port == port) return true;
    for (const SyncPeer& p : _discovery->peers())
        if (p.deviceId == running.deviceId && p.host.compare(host, Qt::CaseInsensitive) == 0 && p.port == port) return true;
    return false;
}

QCoro::Task<std::optional<SyncPeerResult>> SyncService::connectManual(QString text) {
    const std::optional<QPair<QString, int>> address = SyncDiscovery::parseManual(text);
    if (!address || !_node) co_return std::nullopt;
    const auto [host, port] = *address;
    // A second exchange with the same peer would only repeat the first one's work.
    QPointer<SyncService> self(this);
    // Tested again after each wake-up, since another exchange with the same peer may have begun by
    // then.
    while (self && _lanPeer && _samePeer(*_lanPeer, host, port)) {
        _manualWaits += 1;
        SignalWait ended;
        ended.endOn(this, &SyncService::lanExchangeEnded);
        co_await ended;
        if (self) _manualWaits -= 1;
    }
    // The wait may have outlived the service or its node, so both are checked before use.
    if (!self || !_node) co_return std::nullopt;
    QPointer<SyncNode> node = _node;
    // This goes straight to the node: a typed address is not held up by a back-off, and the
    // exchange gets no log entry.
    SyncPeerResult result = co_await node->syncWith(host, quint16(port));
    result.peerName = SyncDiscovery::plainText(result.peerName);
    // Pinned only when a device identified itself without an error; a "pending" answer is enough,
    // so the address is kept while approval is awaited.
    if (!result.deviceId.isEmpty() && result.status != u"error") _discovery->pin(result.deviceId, host, port, result.peerName);
    _afterRound({result});
    co_return result;
}

} // namespace zelvora
