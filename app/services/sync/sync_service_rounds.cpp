// The sync service's one-second tick and the rounds it starts: kick, all, edit and the relay
// round of the tick, with the stall and watchdog lines.
#include "services/sync/sync_service.h"

#include "models/app_database.h"
#include "platform/preferences.h"
#include "repositories/library_tree_repository.h"
#include "services/sync/net_policy.h"
#include "services/sync/relay/sync_cloud.h"
#include "services/sync/lan/sync_discovery.h"
#include "services/sync/sync_time_limit.h"
#include "services/sync/sync_trace.h"
#include "util/debug_log.h"
#include "util/iso_time.h"

#include <QElapsedTimer>
#include <algorithm>

namespace zelvora {

namespace {

// Decides once per timer tick what sync work is due and runs it as coroutine rounds on the
// service. A tick reports lateness, follows a change of session database, releases a stuck round
// and then starts at most one new round. A round marks itself in _round and _roundStart, opens a
// trace, awaits its exchanges and clears _round again, and the tick reads that mark to avoid
// starting another. The user's entry points at the end call the same round functions directly,
// after their own checks of _running and _syncing.
QString roundOrDash(const QString& text) {
    return text.isEmpty() ? QStringLiteral("-") : text;
}

constexpr qint64 kWatchdogMs = 360000;
constexpr qint64 kFileResetMs = 300000;
constexpr qint64 kKickGapMs = 2000;
constexpr qint64 kAllGapMs = 60000;
constexpr qint64 kEditGapMs = 3000;
constexpr auto kRelayRoundLimit = std::chrono::seconds(720);
struct TickTiming {
    qint64 tickMs = 1000;
    // More than 3 s between two polls of the command harness.
    qint64 harnessGapMicros = 2999999;
    qint64 kickGapMs = kKickGapMs;
    qint64 editGapMs = kEditGapMs;
};

// Built on first use and shared by the whole process, so the test setters below affect every
// service instance.
TickTiming& tickTiming() {
    static TickTiming timing;
    return timing;
}

// Handed out by reference so the setter can replace it in place. An empty function means no
// polling.
std::function<void()>& harnessPollSlot() {
    static std::function<void()> poll;
    return poll;
}

} // namespace

void SyncService::setHarnessPoll(std::function<void()> poll) {
    harnessPollSlot() = std::move(poll);
}

void SyncService::setTickForTests(qint64 tickMs, qint64 harnessGapMs) {
    tickTiming().tickMs = std::max<qint64>(1, tickMs);
    // The tick compares microseconds with a strict greater-than, hence the minus one: 3000 ms
    // becomes 2999999, and a gap of exactly 3000000 passes.
    tickTiming().harnessGapMicros = std::max<qint64>(1, harnessGapMs) * 1000 - 1;
}

void SyncService::setRoundGapsForTests(qint64 kickGapMs, qint64 editGapMs) {
    // Zero is allowed and makes the gap check pass on every tick.
    tickTiming().kickGapMs = std::max<qint64>(0, kickGapMs);
    tickTiming().editGapMs = std::max<qint64>(0, editGapMs);
}

qint64 SyncService::_tickMs() {
    return tickTiming().tickMs;
}

void SyncService::_onTimer() {
    // The stall line quotes _round and _stepLabel, so it has to come before the tick, whose
    // watchdog may clear the round.
    _stallCheck();
    _tick();
}

void SyncService::_stallCheck() {
    const qint64 now = _now();
    const std::optional<qint64> previous = _lastTickAt;
    // Stored before any return, so each tick is measured against the one just before it.
    _lastTickAt = now;
    if (!previous) return;
    // Only the delay beyond the normal interval counts. With ticks at 10000 and 15200 and an
    // interval of 1000, late is 4200 and the line says 4.2s.
    const qint64 late = now - *previous - _tickMs();
    if (late < 3000) return;
    _trace->event(QStringLiteral("STALL"), QStringLiteral("UI blocked ") + QString::number(double(late) / 1000.0, 'f', 1) +
                                               QStringLiteral("s · step ") + roundOrDash(_stepLabel) + QStringLiteral(" · bg ") +
                                               roundOrDash(_bgPhase) + (_glBusy ? QStringLiteral(" + glossary") : QString()) +
                                               (_lxBusy ? QStringLiteral(" + lexicon") : QString()) + QStringLiteral(" · round ") + roundOrDash(_round));
}

void SyncService::_tick() {
    if (!_loaded) return;
    // The session moved to another database. The node is stopped before the new binding, and the
    // tick ends here, so rounds wait for a later tick.
    if (_db != sessionDatabase()) {
        try {
            _stopNode();
            _bindDb();
        } catch (const std::exception& e) {
            debugLog("LSY", QStringLiteral("rebind: ") + QString::fromUtf8(e.what()));
            // With no database held, the comparison above differs again on the next tick while a
            // session database exists, so the binding is retried.
            _db.reset();
        }
        return;
    }
    const qint64 now = _now();
    // A round that never reaches its end would keep _round set and block all later ones. After
    // more than six minutes the flags are released here; the coroutine itself is not cancelled.
    // The trace line comes first because it quotes the fields about to be cleared.
    if (!_round.isEmpty() && now - _roundStart > kWatchdogMs) {
        _trace->event(QStringLiteral("WATCHDOG"),
                      _round + QStringLiteral(" round stuck since ") + SyncTrace::hm(QDateTime::fromMSecsSinceEpoch(_roundStart)) +
                          QStringLiteral(" · step ") + roundOrDash(_stepLabel) + QStringLiteral(" · bg ") + roundOrDash(_bgPhase) +
                          QStringLiteral(" · released"));
        _round.clear();
        _syncing = false;
        _trace->abandon();
    }
    // Placed ahead of the running and foreground checks, so the harness is polled even while sync
    // is off or in the background.
    if (std::function<void()>& poll = harnessPollSlot(); poll) {
        const qint64 micros = nowMicros();
        if (micros - _lastHarnessPoll > tickTiming().harnessGapMicros) {
            _lastHarnessPoll = micros;
            poll();
        }
    }
    if (!_running || !_foreground || _syncing) return;
    // The time is stamped before the attempt, so a failing reset is also repeated only after five
    // minutes.
    if (now - _lastFileReset >= kFileResetMs) {
        _lastFileReset = now;
        try {
            if (_store) _store->resetFileTries();
        } catch (const std::exception& e) {
            debugLog("LSY", QStringLiteral("file tries: ") + QString::fromUtf8(e.what()));
        }
    }
    // Connected on the first active tick, and the flag keeps later ticks from adding a second
    // connection, which would call the handler twice per change.
    if (!_libHooked) {
        _libHooked = true;
        connect(&LibraryTreeRepository::instance(), &LibraryTreeRepository::changed, this, [this] { _onLibChanged(); });
    }
    if (!_round.isEmpty()) return;
    const bool anyPeer = !_discovery->peerMap().isEmpty() || !_xPeers.isEmpty();
    // The order of these checks is the priority of the rounds. Without a device in reach the dirty
    // and kick flags stay set and the tick falls through to the next kind.
    if ((_libDirty || _kickPending) && anyPeer && now - _lastKick >= tickTiming().kickGapMs) {
        // The coroutine starts running inside this call and goes on after the task object is
        // dropped, so _round is already set when the tick returns unless the round has finished.
        auto round = _kickRound();
        Q_UNUSED(round);
        return;
    }
    if (_allSyncOn && now - _lastAllRound >= kAllGapMs) {
        auto round = _allRound();
        Q_UNUSED(round);
        return;
    }
    // Only with all-sync off, because the all round has its own relay step and shares _cloudNext
    // with this one.
    if (!_allSyncOn && now >= _cloudNext && SyncCloud::enabled()) {
        auto round = _cloudTickRound();
        Q_UNUSED(round);
        return;
    }
    if (_editSyncOn && anyPeer && now - _lastEditRound >= tickTiming().editGapMs) {
        auto round = _editRound();
        Q_UNUSED(round);
    }
}

void SyncService::_onLibChanged() {
    // Changes signalled while _kqzBusy is set do not ask for a kick. Others wait in the flag until
    // a tick can start one.
    if (!_kqzBusy) _libDirty = true;
}

// Runs one named part of a round and times it. The label is put back on both exits, so a nested
// step returns to its outer name. A scan of 120 ms with result 4 is traced as "scan 120ms(4)"; a
// step that throws adds no line and leaves that to the round's catch.
QCoro::Task<QString> SyncService::_step(QString name, std::function<QCoro::Task<QString>()> operation) {
    const QString previous = _stepLabel;
    _stepLabel = name;
    QElapsedTimer watch;
    watch.start();
    QString result;
    try {
        result = co_await operation();
    } catch (...) {
        _stepLabel = previous;
        throw;
    }
    _trace->add(name + u' ' + QString::number(watch.elapsed()) + QStringLiteral("ms") +
                (result.isEmpty() ? QString() : u'(' + result + u')'));
    _stepLabel = previous;
    co_return result;
}

QCoro::Task<> SyncService::_kickRound() {
    _lastKick = _now();
    const bool dirty = _libDirty;
    // Cleared before the first await, so a library change arriving during the scan can set it
    // again and lead to another kick.
    _libDirty = false;
    _kickPending = false;
    _round = QStringLiteral("edit");
    _roundStart = _now();
    emit changed();
    _trace->begin(QStringLiteral("KICK"));
    try {
        if (dirty) {
            const int count = co_await kqzRescan();
            _trace->add(QStringLiteral("scan (") + QString::number(count) + u')');
        }
        // _syncing is read again before each exchange, since other work may have begun during the
        // awaits above.
        if (!_discovery->peerMap().isEmpty() && !_syncing) co_await syncNow();
        if (!_xPeers.isEmpty() && !_syncing) co_await xidSyncNow();
    } catch (const std::exception& e) {
        _trace->add(QStringLiteral("error ") + QString::fromUtf8(e.what()));
    }
    _trace->end();
    // Reached after an error too, because the catch swallows it. Otherwise ticks would be held up
    // until the watchdog acted.
    _round.clear();
    emit changed();
}

QCoro::Task<> SyncService::_allRound() {
    _lastAllRound = _now();
    _round = QStringLiteral("all");
    _roundStart = _now();
    emit changed();
    _trace->begin(QStringLiteral("ALL"));
    try {
        // Skips only the local steps. The relay part below still runs, as _cloud is looked at
        // again after _ensureCloud.
        if (_discovery->peerMap().isEmpty() && _xPeers.isEmpty() && !_cloud) {
            _trace->add(QStringLiteral("no peers"));
        } else {
            // Steps named first: g++ 12 destroys a temporary made inside a co_await twice.
            const std::function<QCoro::Task<QString>()> scan = [this]() -> QCoro::Task<QString> {
                co_return QString::number(co_await kqzRescan());
            };
            const std::function<QCoro::Task<QString>()> apply = [this]() -> QCoro::Task<QString> {
                co_return QString::number(co_await kqzReconcile());
            };
            const std::function<QCoro::Task<QString>()> writings = [this]() -> QCoro::Task<QString> {
                const auto [rows, files] = co_await mwSync(true);
                co_return QString::number(rows + files);
            };
            auto scanning = _step(QStringLiteral("scan"), scan);
            co_await scanning;
            auto applying = _step(QStringLiteral("apply"), apply);
            co_await applying;
            auto writing = _step(QStringLiteral("writings"), writings);
            co_await writing;
        }
        if (!_discovery->peerMap().isEmpty() && !_syncing) co_await syncNow();
        if (!_xPeers.isEmpty() && !_syncing) co_await xidSyncNow();
        _trace->add(QStringLiteral("bluetooth skipped"));
        co_await _ensureCloud();
        if (_cloud && _now() >= _cloudNext) {
            const std::function<QCoro::Task<QString>()> cloud = [this]() -> QCoro::Task<QString> {
                auto round = _cloudRound(false);
                const auto results = co_await awaitWithin(std::move(round), kRelayRoundLimit);
                // An empty result means the twelve-minute limit passed, so the relay is left alone
                // for 45 seconds.
                if (!results) _cloudNext = _now() + 45000;
                // The empty text keeps the parentheses out of the trace line.
                co_return QString();
            };
            auto clouding = _step(QStringLiteral("cloud"), cloud);
            co_await clouding;
        }
    } catch (const std::exception& e) {
        _trace->add(QStringLiteral("error ") + QString::fromUtf8(e.what()));
    }
    _trace->end();
    _round.clear();
    emit changed();
}

QCoro::Task<> SyncService::_editRound() {
    // Stamped at the start, so the edit gap runs from start to start, not from the end of the
    // previous round.
    _lastEditRound = _now();
    _round = QStringLiteral("edit");
    _roundStart = _now();
    emit changed();
    _trace->begin(QStringLiteral("EDIT"));
    try {
        const auto [rows, files] = co_await mwSync();
        if (rows + files > 0) _trace->add(QStringLiteral("writings ") + QString::number(rows + files));
        co_await syncNow();
        if (!_xPeers.isEmpty() && !_syncing) co_await xidSyncNow();
    } catch (const std::exception& e) {
        _trace->add(QStringLiteral("error ") + QString::fromUtf8(e.what()));
    }
    _trace->end();
    _round.clear();
    emit changed();
}

QCoro::Task<> SyncService::_cloudTickRound() {
    _round = QStringLiteral("cloud");
    _roundStart = _now();
    emit changed();
    _trace->begin(QStringLiteral("CLOUD"));
    try {
        co_await _ensureCloud();
        if (_cloud) {
            auto round = _cloudRound(false);
            co_await awaitWithin(std::move(round), kRelayRoundLimit);
        }
    } catch (const std::exception& e) {
        _trace->add(QStringLiteral("error ") + QString::fromUtf8(e.what()));
    }
    // Counted from the end of the round and set after a failure as well, so an unreachable relay
    // is not tried on every tick.
    _cloudNext = _now() + 60000;
    _trace->end();
    _round.clear();
    emit changed();
}

// ---------------------------------------------------------------- rounds the user starts

bool SyncService::relayEnabled() const {
    return SyncCloud::enabled();
}

bool SyncService::someoneOffLan() const {
    // No group device on the LAN counts as someone away, even when the member list is empty.
    if (_discovery->peerMap().isEmpty()) return true;
    for (const SyncMember& m : _members)
        if (m.ok() && m.deviceId != _deviceId && !_onWifi(m.deviceId)) return true;
    for (const QString& pid : _xTags)
        if (!xidOnline(pid)) return true;
    return false;
}

QCoro::Task<> SyncService::runEditSync() {
    _load();
    if (!_editSyncOn) setEditSync(true);
    if (_running && !_syncing) {
        // Set directly before the round, and only when one will really start, so the flag is not
        // left over for a later one.
        _forceNext = true;
        co_await _editRound();
    }
}

QCoro::Task<> SyncService::runAllSync() {
    _load();
    if (!_allSyncOn) setAllSync(true);
    if (_running && !_syncing) {
        _forceNext = true;
        // Forgets the waiting times of failed partner devices, so the user's request tries them at
        // once.
        _xBackoff.clear();
        co_await _allRound();
    }
}

// Leaves the all-sync setting as it is and returns at once, without waiting, when a round is
// already under way.
QCoro::Task<> SyncService::refreshOnce() {
    if (_running && !_syncing && _round.isEmpty()) {
        _forceNext = true;
        _xBackoff.clear();
        co_await _allRound();
    }
}

// The result says only whether a relay sync was started, not whether anything arrived. That sync
// is not awaited, while the LAN refresh holds the caller for at most 25 seconds.
QCoro::Task<bool> SyncService::pullSyncNow() {
    _load();
    if (!_running || !_configured || _paused) co_return false;
    bool relayStarted = false;
    try {
        if (relayEnabled() && someoneOffLan()) {
            auto relay = cloudSyncNow();
            Q_UNUSED(relay);
            relayStarted = true;
        }
        if (!_discovery->peerMap().isEmpty()) {
            auto refresh = completionOf(refreshOnce());
            co_await awaitWithin(std::move(refresh), std::chrono::seconds(25));
        }
    } catch (const std::exception& e) {
        debugLog("LSY", QStringLiteral("sync now: ") + QString::fromUtf8(e.what()));
    }
    co_return relayStarted;
}

QCoro::Task<> SyncService::bleSyncNow() {
    // There is no Bluetooth transport on this system: nothing to start.
    co_return;
}

} // namespace zelvora
