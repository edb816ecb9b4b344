#include "services/settings/app_lock_service.h"

#include "platform/preferences.h"
#include "util/crypto/password_hash.h"
#include "util/debug_log.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace zelvora {

namespace {

const QString kRequireKey = QStringLiteral("wqm_require_unlock");
const QString kSaltKey = QStringLiteral("vq_pw_salt");
const QString kHashKey = QStringLiteral("vq_pw_hash");
const QString kFailsKey = QStringLiteral("vq_pw_fails");
const QString kRetryAtKey = QStringLiteral("vq_pw_retry_at");

Preferences& prefs() {
    return Preferences::instance();
}

} // namespace

AppLockService& AppLockService::instance() {
    static AppLockService service;
    if (service._iterations == 0) service._iterations = PasswordHash::kIterations;
    return service;
}

bool AppLockService::requireUnlock() const {
    return prefs().getBool(kRequireKey).value_or(false);
}

void AppLockService::setRequireUnlock(bool on) {
    prefs().setBool(kRequireKey, on);
    if (!on) clearPassword();
    Q_EMIT changed();
}

bool AppLockService::hasPassword() const {
    return PasswordHash::formOf(prefs().getString(kHashKey).value_or(QString())) != PasswordHash::Form::none;
}

QCoro::Task<> AppLockService::_store(QString password) {
    const QString salt = PasswordHash::newSalt();
    const int iterations = _iterations;
    QFuture<QString> future =
        QtConcurrent::run([salt, password, iterations] { return PasswordHash::derive(salt, password, iterations); });
    const QString hash = co_await future;
    prefs().setString(kSaltKey, salt);
    prefs().setString(kHashKey, hash);
}

QCoro::Task<> AppLockService::setPassword(QString password) {
    co_await _store(std::move(password));
    _resetFailures();
    debugLog("LOCK", QStringLiteral("password set"));
    Q_EMIT changed();
}

void AppLockService::clearPassword() {
    prefs().remove(kHashKey);
    prefs().remove(kSaltKey);
    _resetFailures();
}

int AppLockService::failedTries() const {
    return int(std::max<qint64>(0, prefs().getInt(kFailsKey).value_or(0)));
}

qint64 AppLockService::delayAfterFailures(int failures) {
    if (failures < kFreeTries) return 0;
    const int doublings = std::min(failures - kFreeTries + 1, 20);
    return std::min<qint64>(qint64(1000) << doublings, kMaxDelayMs);
}

qint64 AppLockService::retryWaitMs() const {
    const qint64 at = prefs().getInt(kRetryAtKey).value_or(0);
    const qint64 left = at - QDateTime::currentMSecsSinceEpoch();
    // A clock set back cannot stretch the wait beyond what the count of tries gives.
    return std::clamp<qint64>(left, 0, delayAfterFailures(failedTries()));
}

void AppLockService::_resetFailures() {
    prefs().remove(kFailsKey);
    prefs().remove(kRetryAtKey);
}

void AppLockService::_countFailure() {
    const int failures = failedTries() + 1;
    prefs().setInt(kFailsKey, failures);
    prefs().setInt(kRetryAtKey, QDateTime::currentMSecsSinceEpoch() + delayAfterFailures(failures));
    debugLog("LOCK", QStringLiteral("wrong password: tries=%1").arg(failures));
}

QCoro::Task<AppLockService::Check> AppLockService::check(QString password) {
    if (_checking || retryWaitMs() > 0) co_return Check::waiting;
    const QString stored = prefs().getString(kHashKey).value_or(QString());
    const QString salt = prefs().getString(kSaltKey).value_or(QString());
    if (stored.isEmpty()) {
        _countFailure();
        co_return Check::wrong;
    }
    _checking = true;
    bool right = false;
    try {
        QFuture<bool> future =
            QtConcurrent::run([salt, stored, password] { return PasswordHash::matches(salt, stored, password); });
        right = co_await future;
    } catch (...) {
        _checking = false;
        throw;
    }
    _checking = false;
    if (!right) {
        _countFailure();
        co_return Check::wrong;
    }
    _resetFailures();
    const bool outdated = PasswordHash::formOf(stored) == PasswordHash::Form::legacy ||
                          PasswordHash::iterationsOf(stored).value_or(0) < _iterations;
    if (outdated) {
        try {
            co_await _store(password);
            debugLog("LOCK", QStringLiteral("password stored again in the current form"));
        } catch (const std::exception& e) {
            // The old form still holds; the next right password tries again.
            logStepFailure(QStringLiteral("app lock rehash"), e);
        }
    }
    co_return Check::right;
}

} // namespace zelvora
