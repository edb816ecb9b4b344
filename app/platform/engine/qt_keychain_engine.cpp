/*
 * Runs one credential store job through qtkeychain and turns its asynchronous finish into a
 * returned outcome. The two exported C functions are the way in: one gives the ABI number to
 * compare, the other a pointer to runJob. That function builds the job, starts it and turns a
 * local event loop until the job finishes or the timer fires.
 */
#include "platform/keychain_engine.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace zelvora {

namespace {

QKeychain::Job* jobFor(KeychainOperation operation, const QString& service, const QString& key,
                       const QString& secret) {
    QKeychain::Job* job = nullptr;
    switch (operation) {
    case KeychainOperation::read:
        job = new QKeychain::ReadPasswordJob(service);
        break;
    case KeychainOperation::write: {
        auto* write = new QKeychain::WritePasswordJob(service);
        write->setTextData(secret);
        job = write;
        break;
    }
    case KeychainOperation::remove:
        job = new QKeychain::DeletePasswordJob(service);
        break;
    }
    if (job) job->setKey(key);
    return job;
}

// Runs one job to its end or to the timeout. A job that outlives the wait deletes itself when it
// finishes; the connection dies with the local loop, so nothing here is touched afterwards.
KeychainOutcome runJob(KeychainOperation operation, const QString& service, const QString& key,
                       const QString& secret, int timeoutMs) {
    KeychainOutcome out;
    QKeychain::Job* job = jobFor(operation, service, key, secret);
    // An operation outside the enum builds no job; the caller then gets the defaults, unfinished
    // and failed.
    if (!job) return out;
    job->setAutoDelete(true);
    // With the fallback on, qtkeychain could store the secret as plain text where no secure store
    // is available.
    job->setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&out, &loop](QKeychain::Job* j) {
        out.finished = true;
        out.error = int(j->error());
        out.errorString = j->errorString();
        out.result = j->error() == QKeychain::NoError         ? KeychainOutcome::Result::ok
                     : j->error() == QKeychain::EntryNotFound ? KeychainOutcome::Result::notFound
                                                              : KeychainOutcome::Result::failed;
        if (auto* r = qobject_cast<QKeychain::ReadPasswordJob*>(j)) out.text = r->textData();
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    // A job may finish inside start(), and a quit() sent before exec() has no effect: without this
    // check the loop would then turn until the timeout.
    if (!out.finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
    return out;
}

} // namespace

} // namespace zelvora

extern "C" Q_DECL_EXPORT int zelvora_keychain_abi() {
    return zelvora::kKeychainEngineAbi;
}

extern "C" Q_DECL_EXPORT ZelvoraKeychainRunFn zelvora_keychain_engine() {
    return &zelvora::runJob;
}
