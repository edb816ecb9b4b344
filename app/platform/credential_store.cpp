#include "platform/credential_store.h"

#include "util/debug_log.h"

#include <QEventLoop>
#include <QMutexLocker>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace zelvora {

namespace {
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
        break;
    }
    return {CredentialStatus::Unavailable, {}};
}

CredentialResult CredentialStore::write(const QString& name, const QString& secret) {
    if (name.isEmpty()) return {CredentialStatus::InvalidName, {}};
    const BackendStatus s = backendWrite(name, secret);
    _noteBackend(s);
    QMutexLocker lock(&_sessionLock);
    if (s == BackendStatus::Ok) {
        _session.remove(name);
        return {CredentialStatus::Ok, {}};
    }
    _session.insert(name, secret);
    debugLog("CRED", QStringLiteral("kept for this session only: name=%1").arg(name));
    return {CredentialStatus::SessionOnly, {}};
}

CredentialResult CredentialStore::remove(const QString& name) {
    if (name.isEmpty()) return {CredentialStatus::InvalidName, {}};
    {
        QMutexLocker lock(&_sessionLock);
        _session.remove(name);
    }
    const BackendStatus s = backendRemove(name);
    _noteBackend(s);
    if (s == BackendStatus::Unreachable) return {CredentialStatus::Unavailable, {}};
    return {CredentialStatus::Ok, {}};
}

bool CredentialStore::isSessionOnly(const QString& name) const {
    QMutexLocker lock(&_sessionLock);
    return _session.contains(name);
}

QStringList CredentialStore::sessionOnlyNames() const {
    QMutexLocker lock(&_sessionLock);
    QStringList names = _session.keys();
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

struct JobOutcome {
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString errorString;
    QString text;
};

// Runs one job to its end or to the timeout. A job that outlives the wait deletes itself when it
// finishes; the connection dies with the local loop, so nothing here is touched afterwards.
JobOutcome runJob(QKeychain::Job* job, int timeoutMs) {
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    JobOutcome out;
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&out, &loop](QKeychain::Job* j) {
        out.finished = true;
        out.error = j->error();
        out.errorString = j->errorString();
        if (auto* r = qobject_cast<QKeychain::ReadPasswordJob*>(j)) out.text = r->textData();
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!out.finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
    return out;
}

QString failureText(const char* op, const JobOutcome& o, int timeoutMs) {
    if (!o.finished) return QStringLiteral("%1: no answer within %2 ms").arg(QLatin1String(op)).arg(timeoutMs);
    return QStringLiteral("%1: error=%2 reason=%3").arg(QLatin1String(op)).arg(int(o.error)).arg(o.errorString);
}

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
    auto* job = new QKeychain::ReadPasswordJob(_service);
    job->setKey(name);
    const JobOutcome o = runJob(job, _timeoutMs);
    if (o.finished && o.error == QKeychain::NoError) return {BackendStatus::Ok, o.text};
    if (o.finished && o.error == QKeychain::EntryNotFound) return {BackendStatus::NotFound, {}};
    _unreachable(failureText("read", o, _timeoutMs));
    return {BackendStatus::Unreachable, {}};
}

KeychainCredentialStore::BackendStatus KeychainCredentialStore::backendWrite(const QString& name,
                                                                             const QString& secret) {
    auto* job = new QKeychain::WritePasswordJob(_service);
    job->setKey(name);
    job->setTextData(secret);
    const JobOutcome o = runJob(job, _timeoutMs);
    if (o.finished && o.error == QKeychain::NoError) return BackendStatus::Ok;
    _unreachable(failureText("write", o, _timeoutMs));
    return BackendStatus::Unreachable;
}

KeychainCredentialStore::BackendStatus KeychainCredentialStore::backendRemove(const QString& name) {
    auto* job = new QKeychain::DeletePasswordJob(_service);
    job->setKey(name);
    const JobOutcome o = runJob(job, _timeoutMs);
    if (o.finished && o.error == QKeychain::NoError) return BackendStatus::Ok;
    if (o.finished && o.error == QKeychain::EntryNotFound) return BackendStatus::NotFound;
    _unreachable(failureText("remove", o, _timeoutMs));
    return BackendStatus::Unreachable;
}

} // namespace zelvora
