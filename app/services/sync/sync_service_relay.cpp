// The sync service's relay rounds, the requests served through the relay, and the snapshot that
// joining devices fetch.
#include "services/sync/sync_service.h"

#include "models/app_database.h"
#include "platform/standard_folders.h"
#include "services/shell/signal_wait.h"
#include "services/sync/net_policy.h"
#include "services/sync/relay/sync_cloud.h"
#include "services/sync/sync_crypto.h"
#include "services/sync/lan/sync_discovery.h"
#include "services/sync/store/sync_snapshot.h"
#include "services/sync/sync_time_limit.h"
#include "services/sync/sync_trace.h"
#include "util/debug_log.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace zelvora {

namespace {

constexpr qint64 kOwnBudgetMs = 600000;
constexpr qint64 kOwnForcedBudgetMs = 900000;
// Serves twice: as the normal pause between rounds, and as the least time between two unforced
// exchanges with the same device.
constexpr qint64 kRelayGapMs = 60000;
// After a failed exchange, unforced rounds that honour the backoff leave the device alone for this
// long.
constexpr qint64 kRelayBackoffMs = 120000;
// Measured from the start of the round, so time spent waiting for the own devices counts too. It
// is checked before each partner exchange and does not cut off one that is running.
constexpr qint64 kXidBudgetMs = 120000;
constexpr qint64 kXidForcedBudgetMs = 300000;

} // namespace

// Brings the relay client in line with the current state: stopped when the relay is off or no node
// runs, given fresh partner channels when it exists, otherwise created and started.
QCoro::Task<> SyncService::_ensureCloud() {
    if (!SyncCloud::enabled() || !_node) {
        _stopCloud();
        co_return;
    }
    if (_cloud) {
        _cloudXidChannels();
        co_return;
    }
    // The new client stays in a local pointer until it has started, so the rest of the service
    // never sees a half-started one. It is a child of this service and is deleted with it.
    QPointer<SyncCloud> cloud = new SyncCloud(_deviceId, groupId(), _node->key,
                                              [this](QString path, nlohmann::ordered_json body) {
                                                  return _cloudServe(std::move(path), std::move(body));
                                              },
                                              this);
    if (_cloudSetup) _cloudSetup(*cloud);
    const bool started = co_await cloud->start();
    // A null pointer means the client was deleted during the wait, perhaps along with this
    // service, so no member may be touched after it.
    if (!cloud) co_return;
    if (started) {
        debugLog("LSY", QStringLiteral("cloud start on ") + cloud->relayId.value_or(QString()));
        // The node may have stopped, or another client started, while this one registered.
        if (!_node || _cloud) {
            cloud->stop();
            cloud->deleteLater();
        } else {
            _cloud = cloud;
            // Makes the first round due at once instead of after a full gap.
            _cloudNext = _now();
            _cloudXidChannels();
        }
    } else {
        debugLog("LSY", QStringLiteral("cloud start failed ") + cloud->lastError.value_or(QString()));
        cloud->deleteLater();
    }
    emit changed();
}

// One channel per partnership, under the pair key both partners hold: the stored one, since the
// private key that made it is gone once the partnership stands.
void SyncService::_cloudXidChannels() {
    if (!_cloud || !_db || !_xid) return;
    // Rebuilt together with the channels, so the tag of an ended partnership disappears.
    // _cloudRound0 uses this map to find which partner a tag belongs to.
    _cloudXidPids.clear();
    QMap<QString, QByteArray> channels;
    try {
        for (const XidPartner& p : Xid::partners(*_db)) {
            if (p.status != u"ok" || p.key.isEmpty()) continue;
            const QByteArray key = QByteArray::fromBase64(p.key.toLatin1());
            // Only keys that decode to exactly 32 bytes get a channel; other partners are passed
            // over.
            if (key.size() != 32) continue;
            const QString tag = SyncCloud::xidTag(key, _xid->myId(), p.pid);
            channels.insert(tag, key);
            _cloudXidPids.insert(tag, p.pid);
        }
    } catch (const std::exception& e) {
        debugLog("LSY", QStringLiteral("cloud xid channels: ") + QString::fromUtf8(e.what()));
    }
    // Also reached after an exception, with whatever channels were gathered until then.
    _cloud->setExtraChannels(channels);
}

// Runs a forced round for at most 900 seconds. A relay that is off, a client that did not start
// and a timeout all give the same empty list.
QCoro::Task<QList<SyncPeerResult>> SyncService::cloudSyncNow() {
    if (!SyncCloud::enabled()) co_return {};
    co_await _ensureCloud();
    if (!_cloud) co_return {};
    auto round = _cloudRound(true);
    const std::optional<QList<SyncPeerResult>> results = co_await awaitWithin(std::move(round), std::chrono::seconds(900));
    co_return results.value_or(QList<SyncPeerResult>());
}

// Lets only one round run at a time. The marker object stands for the running round, and its
// deletion wakes the callers that joined. A forced call that joins an unforced round gets that
// round's results.
QCoro::Task<QList<SyncPeerResult>> SyncService::_cloudRound(bool force) {
    if (_cloudMarker) {
        // Every caller shares the round in flight.
        const std::shared_ptr<QList<SyncPeerResult>> shared = _cloudResult;
        SignalWait wait;
        wait.endWhenGone(_cloudMarker);
        co_await wait;
        co_return shared ? *shared : QList<SyncPeerResult>();
    }
    auto shared = std::make_shared<QList<SyncPeerResult>>();
    _cloudResult = shared;
    // As a child of the service the marker is also deleted when the service goes, which releases
    // the waiters; they then read only their local pointer.
    auto* marker = new QObject(this);
    _cloudMarker = marker;
    // The exception must end here: if it passed, the marker would never be deleted and later
    // callers would wait on a round that is over.
    try {
        *shared = co_await _cloudRound0(force);
    } catch (const std::exception& e) {
        debugLog("LSY", QStringLiteral("cloud round: ") + QString::fromUtf8(e.what()));
    }
    _setVia(QString());
    // Cleared before the deletion, so a waiter woken by it that asks for a new round does not find
    // the old marker.
    _cloudMarker = nullptr;
    delete marker;
    // A copy: co_return would move out of the shared result that joined waiters still read.
    QList<SyncPeerResult> results = *shared;
    co_return results;
}

// The exchanges of one relay round with the devices of the own channel, asked all at once.
struct SyncService::CloudAsked {
    // Exchanges started and not yet ended.
    int left = 0;
    // Set when the bell is started, so later endings cannot ring it again.
    bool done = false;
    QList<SyncPeerResult> results;
    // Rings once: when the first exchange that answers the round has ended, or the last.
    QTimer bell;
    CloudAsked() { bell.setSingleShot(true); }
};

// Runs one exchange and files its outcome in the shared record. The record is held by shared
// pointer because a forced round may return while this is still running. Such a late result misses
// the round's list, but _cloudExchange has already logged it.
QCoro::Task<> SyncService::_cloudAsk(QPointer<SyncCloud> cloud, QString rid, std::shared_ptr<CloudAsked> asked,
                                     bool firstAnswers) {
    _cloudAsking.insert(rid);
    SyncPeerResult result;
    try {
        auto exchanging = _cloudExchange(cloud, rid);
        result = co_await exchanging;
    } catch (const std::exception& e) {
        result.status = QStringLiteral("error");
        result.note = QString::fromUtf8(e.what());
    }
    _cloudAsking.remove(rid);
    asked->results.append(result);
    asked->left -= 1;
    // Say three devices are asked in a forced round. The first fails, leaving 2, and nothing
    // rings; the second succeeds, leaving 1, and the bell rings; the third finds done set.
    // Unforced, the bell waits until left reaches 0.
    if (!asked->done && (asked->left == 0 || (firstAnswers && result.status == u"ok"))) {
        asked->done = true;
        // A zero timer fires from the event loop, so the waiting round resumes there and not
        // inside this coroutine.
        asked->bell.start(0);
    }
}

// Syncs with one device through the relay and records the outcome for later rounds: time, backoff,
// device id, name, log and trace.
QCoro::Task<SyncPeerResult> SyncService::_cloudExchange(QPointer<SyncCloud> cloud, QString rid) {
    SyncPeerResult stopped;
    stopped.status = QStringLiteral("error");
    stopped.note = QStringLiteral("cloud stopped");
    if (!cloud || !_node) co_return stopped;
    _setVia(QStringLiteral("cloud"));
    SyncViaOptions options;
    options.pageSize = 400;
    options.fileBudgetMs = 90000;
    options.skipFiles = !NetPolicy::filesAllowedOnCloud();
    QPointer<SyncNode> node = _node;
    auto exchange = node->syncVia(cloud->postTo(rid), options);
    // No value means 600 seconds passed. That is reported as cloud_slow and earns the same backoff
    // as other errors.
    const std::optional<SyncPeerResult> done = co_await awaitWithin(std::move(exchange), std::chrono::seconds(600));
    SyncPeerResult result;
    if (done) {
        result = *done;
    } else {
        result.status = QStringLiteral("error");
        result.note = QStringLiteral("cloud_slow");
    }
    // Name and note are reduced to plain text before they reach the debug log, the name map, the
    // sync log and the trace.
    result.peerName = SyncDiscovery::plainText(result.peerName);
    if (result.note) result.note = SyncDiscovery::plainText(*result.note, 200);
    // The time is recorded for failures too. A failure at 1000000 ms sets the backoff to end at
    // 1120000; a success removes it.
    _cloudLast.insert(rid, _now());
    if (result.status == u"ok")
        _cloudBackoff.remove(rid);
    else
        _cloudBackoff.insert(rid, _now() + kRelayBackoffMs);
    // A relay id is tied to a device id only here, after an exchange. Until then _cloudRound0
    // cannot apply its Wi-Fi and revoked checks to it.
    if (!result.deviceId.isEmpty()) {
        _cloudDev.insert(rid, result.deviceId);
        if (result.status == u"ok") _lastVia.insert(result.deviceId, QStringLiteral("cloud"));
    }
    debugLog("LSY", QStringLiteral("cloud sync %1 %2 → %3 pulled=%4 pushed=%5 files=%6 %7")
            .arg(rid, result.peerName, result.status)
            .arg(result.pulled)
            .arg(result.pushed)
            .arg(result.files)
            .arg(result.note.value_or(QString())));
    if (!result.peerName.isEmpty()) _cloudNames.insert(rid, result.peerName);
    // Files moved, so the next round is planned early to carry on.
    if (result.status == u"ok" && result.files > 0) _cloudSoon = true;
    QString name = result.peerName;
    // If this exchange gave no name, the one remembered from an earlier exchange is used, and
    // "Cloud" only when there is none.
    if (name.isEmpty()) name = _cloudNames.value(rid);
    if (name.isEmpty()) name = QStringLiteral("Cloud");
    _addLog(result, name, QStringLiteral("cloud"));
    QString segment = QStringLiteral("CLOUD ") + (result.peerName.isEmpty() ? rid : result.peerName) + u' ' + result.status;
    if (result.status == u"ok")
        segment += QStringLiteral(" ↓") + QString::number(result.pulled) + QStringLiteral("·↑") + QString::number(result.pushed);
    else
        segment += u' ' + result.note.value_or(QString());
    _trace->add(segment);
    if (result.status == u"ok") _afterRound({result});
    co_return result;
}

// One round: announce, ask the own devices together, then the partners one after another, and plan
// the next round. The early exits plan it too, one gap ahead. A forced round ignores backoff and
// gaps.
QCoro::Task<QList<SyncPeerResult>> SyncService::_cloudRound0(bool force) {
    QList<SyncPeerResult> results;
    if (!_cloud || !_node || !_cloud->running) {
        _cloudNext = _now() + kRelayGapMs;
        co_return results;
    }
    QPointer<SyncCloud> cloud = _cloud;
    RelayPeers peers;
    try {
        peers = co_await cloud->announceAll();
    } catch (const std::exception& e) {
        _trace->add(QStringLiteral("cloud error ") + QString::fromUtf8(e.what()));
        _cloudNext = _now() + kRelayGapMs;
        co_return results;
    }
    if (!cloud || !_node) {
        _cloudNext = _now() + kRelayGapMs;
        co_return results;
    }
    QStringList counts;
    // Two devices on one channel and one on another are traced as "cloud 2+1".
    for (const auto& [tag, ids] : peers)
        counts.append(QString::number(ids.size()));
    _trace->add(QStringLiteral("cloud ") + counts.join(u'+'));
    // If the store cannot be read, the sequence keeps its last value, which counts as no local
    // change.
    qint64 seq = _lastSeq;
    try {
        if (_store) seq = _store->maxSeq();
    } catch (const std::exception&) {
    }
    const qint64 start = _now();
    const QString ownTag = cloud->tag();
    QStringList own;
    for (const auto& [tag, ids] : peers)
        if (tag == ownTag) own = ids;
    // False only for a configured service without a role. In that state backoff and gap are not
    // applied to the own devices.
    const bool skipsApply = !_role.isEmpty() || !_configured;
    // The devices of the own channel are asked all at once: each unreachable one costs the hello
    // limit, which one after another kept the live ones waiting. A forced round answers the user
    // from the first exchange that succeeds; the others end on their own.
    auto asked = std::make_shared<CloudAsked>();
    for (const QString& rid : own) {
        const QString device = _cloudDev.value(rid);
        // A device already reached over Wi-Fi needs no relay exchange.
        if (!device.isEmpty() && _onWifi(device)) continue;
        // A revoked device is not served through the relay either.
        try {
            if (!device.isEmpty() && _store) {
                const std::optional<SyncMember> member = _store->member(device);
                if (member && member->status == u"revoked") continue;
            }
        } catch (const std::exception&) {
        }
        if (!force && skipsApply) {
            if (_cloudBackoff.value(rid) > _now()) continue;
            const auto last = _cloudLast.constFind(rid);
            // The gap gives way to local changes: a device synced 30 seconds ago is skipped while
            // the sequence is unchanged, but asked again once it has moved.
            if (last != _cloudLast.cend() && _now() - *last < kRelayGapMs && seq == _lastSeq) continue;
        }
        if (!cloud || !_node) break;
        // Still being asked since an earlier round.
        if (_cloudAsking.contains(rid)) continue;
        // Counted before the start, because the exchange may end before the call returns and
        // lowers the count itself.
        asked->left += 1;
        auto asking = _cloudAsk(cloud, rid, asked, force);
        Q_UNUSED(asking);
    }
    // done can already be set by an exchange that ended without suspending, and then there is
    // nothing to wait for.
    if (asked->left > 0 && !asked->done) {
        SignalWait answered;
        answered.endOn(&asked->bell, &QTimer::timeout);
        answered.endWhenGone(this);
        co_await answered;
    }
    // Copies only what has ended so far; in a forced round some exchanges may still be running.
    results.append(asked->results);
    if (_xid && cloud && _node) {
        bool outOfTime = false;
        for (const auto& [tag, ids] : peers) {
            const QString pid = _cloudXidPids.value(tag);
            // The own tag has no partner id, so this also keeps the own channel out of the loop.
            // Partners that are online directly are skipped.
            if (pid.isEmpty() || xidOnline(pid)) continue;
            for (const QString& rid : ids) {
                // If the own devices took 125 seconds in an unforced round, the limit of 120 is
                // already passed and no partner is asked.
                if (_now() - start > (force ? kXidForcedBudgetMs : kXidBudgetMs)) {
                    outOfTime = true;
                    break;
                }
                if (!force) {
                    if (_cloudBackoff.value(rid) > _now()) continue;
                    // Unlike the own devices, a partner is not asked sooner because of local
                    // changes.
                    const auto last = _cloudLast.constFind(rid);
                    if (last != _cloudLast.cend() && _now() - *last < kRelayGapMs) continue;
                }
                // Each exchange suspends, and the client, node or engine may be gone afterwards.
                if (!cloud || !_node || !_xid) break;
                QElapsedTimer watch;
                watch.start();
                _setVia(QStringLiteral("cloud"));
                XidSyncOptions options;
                options.pageSize = 400;
                options.fileChunk = XidEngine::kMaxChunk;
                options.fileBudgetMs = 90000;
                options.skipFiles = !NetPolicy::filesAllowedOnCloud();
                auto exchange = xidExchange(_xid, cloud->postTo(rid, tag), pid, options);
                const std::optional<XidResult> done =
                    co_await awaitWithin(std::move(exchange), std::chrono::seconds(600));
                XidResult x;
                if (done) {
                    x = *done;
                } else {
                    x.status = QStringLiteral("error");
                    x.detail = QStringLiteral("cloud_slow");
                }
                _cloudLast.insert(rid, _now());
                if (x.ok())
                    _cloudBackoff.remove(rid);
                else
                    _cloudBackoff.insert(rid, _now() + kRelayBackoffMs);
                SyncPeerResult result;
                // Every status other than ok becomes "error" in the returned result; the trace
                // below keeps the partner's exact status.
                result.status = x.ok() ? QStringLiteral("ok") : QStringLiteral("error");
                result.pulled = x.pulled;
                result.pushed = x.pushed;
                result.files = x.files;
                result.peerName = u'@' + pid;
                result.note = x.detail;
                results.append(result);
                _xTraceLine(pid, x.peerName, true, watch.elapsed(), x);
                QString segment = QStringLiteral("CLOUD @") + pid + u' ' + x.status;
                if (x.ok())
                    segment += QStringLiteral(" ↓") + QString::number(x.pulled) + QStringLiteral("·↑") + QString::number(x.pushed);
                else
                    segment += u' ' + x.detail.value_or(QString());
                _trace->add(segment);
            }
            if (outOfTime) break;
        }
        co_await _xRefresh();
    }
    try {
        // Remembered at the end of the round, so the next one can tell whether anything local
        // changed since.
        if (_store) _lastSeq = _store->maxSeq();
    } catch (const std::exception&) {
    }
    // The early flag is used up here: it shortens one gap to 5 seconds and the following one is 60
    // again unless it is set anew.
    _cloudNext = _now() + (_cloudSoon ? 5000 : kRelayGapMs);
    _cloudSoon = false;
    co_return results;
}

// Answers a request that came through the relay by passing it to the node; with no node there is
// no answer. After a push the reconcile is started but not awaited, so the reply does not wait for
// it to finish.
QCoro::Task<std::optional<nlohmann::ordered_json>> SyncService::_cloudServe(QString path, nlohmann::ordered_json body) {
    QPointer<SyncNode> node = _node;
    if (!node) co_return std::nullopt;
    std::optional<nlohmann::ordered_json> answer = co_await node->handleRequest(path, std::move(body), std::nullopt);
    if (path == u"/v1/push" && _store) {
        auto reconcile = kqzReconcile();
        Q_UNUSED(reconcile);
    }
    co_return answer;
}

// ---------------------------------------------------------------- snapshot

QCoro::Task<nlohmann::ordered_json> SyncService::snapshotManifest() {
    co_return co_await _snapshot->manifest(_db, _workspaceFolder(), StandardFolders::documents());
}

// Resolves against the same workspace and documents folders that the manifest was built with, so
// the two calls must keep matching arguments.
std::optional<QString> SyncService::snapshotFile(const QString& area, const QString& path) const {
    return _snapshot->file(area, path, _workspaceFolder(), StandardFolders::documents());
}

} // namespace zelvora
