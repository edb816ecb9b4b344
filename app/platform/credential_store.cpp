/*
 * Keeps secrets in a platform backend and falls back to an in-memory map when the backend cannot
 * be reached. The public read, write and remove own that policy and call the virtual backend
 * functions for the actual storage. The keychain subclass implements those through an engine
 * loaded at run time, and reduces its outcomes to three states. The mutex guards the session map
 * only and is not held during backend calls, which may wait for the whole timeout.
 */
#include "platform/credential_store.h"

#include "platform/engine_library.h"
#include "platform/keychain_engine.h"
#include "util/debug_log.h"

#include <QMutexLocker>

namespace zelvora {

namespace {
// The slot starts empty; instance() fills it on demand, and setInstance() destroys the store it
// held, ending any reference taken earlier.
std::unique_ptr<CredentialStore>& credentialSlot() {
    static std::unique_ptr<CredentialStore> s;
    return s;
}
} // namespace

CredentialResult CredentialStore::read(const QString& name) {
    if (name.isEmpty()) return {CredentialStatus::InvalidName, {}};
    {
        // A value held for the session is newer than anything the store may still have.
        QMutexLocker lock(&_sessionLock);
        auto it = _session.constFind(name);
        // A session hit returns before the backend is asked, so it leaves the last-reachable flag
        // unchanged.
        if (it != _session.cend()) return {CredentialStatus::SessionOnly, *it};
    }
    BackendRead r = backendRead(name);
    _noteBackend(r.status);
    switch (r.status) {
    case BackendStatus::Ok:
        return {CredentialStatus::Ok, r.value};
    case BackendStatus::NotFound:
        return {CredentialStatus::NotFound, {}};
    case BackendStatus::Unreachable:
        // Leaves the switch for the Unavailable result below; no session value exists at this
        // point.
        break;
    }
    return {CredentialStatus::Unavailable, {}};
}

CredentialResult CredentialStore::write(const QString& name, const QString& secret) {
    if (name.isEmpty()) return {CredentialStatus::InvalidName, {}};
    // The backend is tried first, even for a name already held in the session, so a later write
    // can move a secret into the platform store once it answers again.
    const BackendStatus s = backendWrite(name, secret);
    _noteBackend(s);
    QMutexLocker lock(&_sessionLock);
    if (s == BackendStatus::Ok) {
        // The stale session copy must go, or read() would keep returning it in place of the value
        // just stored.
        _session.remove(name);
        return {CredentialStatus::Ok, {}};
    }
    // Replaces any earlier session value of that name. The log line below carries the name but not
    // the secret.
    _session.insert(name, secret);
    debugLog("CRED", QStringLiteral("kept for this session only: name=%1").arg(name));
    return {CredentialStatus::SessionOnly, {}};
}

CredentialResult CredentialStore::remove(const QString& name) {
    if (name.isEmpty()) return {CredentialStatus::InvalidName, {}};
    {
        QMutexLocker lock(&_sessionLock);
        // Dropped before the backend is asked, so the session value is gone even when the result
        // is Unavailable. In that case an entry in the platform store may remain.
        _session.remove(name);
    }
    const BackendStatus s = backendRemove(name);
    _noteBackend(s);
    if (s == BackendStatus::Unreachable) return {CredentialStatus::Unavailable, {}};
    // Reached for both Ok and NotFound, so removing a name twice succeeds both times.
    return {CredentialStatus::Ok, {}};
}

bool CredentialStore::isSessionOnly(const QString& name) const {
    QMutexLocker lock(&_sessionLock);
    return _session.contains(name);
}

QStringList CredentialStore::sessionOnlyNames() const {
    QMutexLocker lock(&_sessionLock);
    QStringList names = _session.keys();
    // QHash gives its keys in no defined order; sorting makes the result stable.
    names.sort();
    return names;
}

CredentialStore& CredentialStore::instance() {
    auto& s = credentialSlot();
    if (!s) s = std::make_unique<KeychainCredentialStore>();
    return *s;
}

void CredentialStore::setInstance(std::unique_ptr<CredentialStore> store) {
    credentialSlot() = std::move(store);
}

// --- qtkeychain -----------------------------------------------------------------------------------

namespace {

// The store's engine, loaded at the first credential asked; null when it cannot be (logged by the
// load), and the store then counts as unreachable.
ZelvoraKeychainRunFn keychainEngine() {
    // One static library serves every keychain store in the process, whatever its service name.
    static EngineLibrary library(QStringLiteral("credential store engine"), QStringLiteral("libapp_keychain"),
                                 "zelvora_keychain_abi", kKeychainEngineAbi, "zelvora_keychain_engine");
    const auto entry = reinterpret_cast<ZelvoraKeychainEngineFn>(library.entry());
    return entry ? entry() : nullptr;
}

KeychainOutcome runJob(KeychainOperation operation, const QString& service, const QString& key,
                       const QString& secret, int timeoutMs) {
    const ZelvoraKeychainRunFn run = keychainEngine();
    if (!run) {
        KeychainOutcome none;
        // Marked finished so that failureText() reports the missing engine instead of a timeout.
        none.finished = true;
        none.errorString = QStringLiteral("no credential store engine");
        return none;
    }
    return run(operation, service, key, secret, timeoutMs);
}

QString failureText(const char* op, const KeychainOutcome& o, int timeoutMs) {
    // An unfinished job has no error to show, so the wait is reported: "read: no answer within
    // 5000 ms".
    if (!o.finished) return QStringLiteral("%1: no answer within %2 ms").arg(QLatin1String(op)).arg(timeoutMs);
    return QStringLiteral("%1: error=%2 reason=%3").arg(QLatin1String(op)).arg(o.error).arg(o.errorString);
}

using Result = KeychainOutcome::Result;

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service, int timeoutMs)
    : _service(std::move(service)), _timeoutMs(timeoutMs) {}

void KeychainCredentialStore::_unreachable(const QString& failure) {
    // Without a message bus every call fails the same way; the first failure says it for all.
    if (_unreachableSaid.exchange(true)) return;
    debugLog("CRED", QStringLiteral("keyring unavailable, keys are kept for this session only (%1)")
                         .arg(failure));
}

KeychainCredentialStore::BackendRead KeychainCredentialStore::backendRead(const QString& name) {
    const KeychainOutcome o = runJob(KeychainOperation::read, _service, name, {}, _timeoutMs);
    // The result counts only when the job finished; a timeout or any other result falls through to
    // Unreachable.
    if (o.finished && o.result == Result::ok) return {BackendStatus::Ok, o.text};
    if (o.finished && o.result == Result::notFound) return {BackendStatus::NotFound, {}};
    _unreachable(failureText("read", o, _timeoutMs));
    return {BackendStatus::Unreachable, {}};
}

KeychainCredentialStore::BackendStatus KeychainCredentialStore::backendWrite(const QString& name,
                                                                             const QString& secret) {
    const KeychainOutcome o = runJob(KeychainOperation::write, _service, name, secret, _timeoutMs);
    // Anything but a finished ok is Unreachable here, which makes write() keep the secret in
    // memory.
    if (o.finished && o.result == Result::ok) return BackendStatus::Ok;
    _unreachable(failureText("write", o, _timeoutMs));
    return BackendStatus::Unreachable;
}

KeychainCredentialStore::BackendStatus KeychainCredentialStore::backendRemove(const QString& name) {
    const KeychainOutcome o = runJob(KeychainOperation::remove, _service, name, {}, _timeoutMs);
    if (o.finished && o.result == Result::ok) return BackendStatus::Ok;
    // Kept apart from failure, as a missing entry shows that the store did answer.
    if (o.finished && o.result == Result::notFound) return BackendStatus::NotFound;
    _unreachable(failureText("remove", o, _timeoutMs));
    return BackendStatus::Unreachable;
}

} // namespace zelvora
