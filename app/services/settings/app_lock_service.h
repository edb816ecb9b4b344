#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

namespace zelvora {

// The app lock's stored settings and its password: whether the lock is on ("wqm_require_unlock"),
// the salt ("vq_pw_salt") and the derived hash ("vq_pw_hash") of the password, and the count of
// wrong tries with the time before which no further try is checked ("vq_pw_fails",
// "vq_pw_retry_at"). The key derivation runs on a worker; everything else on the UI thread.
class AppLockService : public QObject {
    Q_OBJECT
  public:
    enum class Check {
        right,
        wrong,
        // Refused unchecked: a wait after wrong tries is running, or another check still is.
        waiting,
    };

    static constexpr int kFreeTries = 3;
    static constexpr qint64 kMaxDelayMs = 300'000;

    static AppLockService& instance();

    bool requireUnlock() const;
    // Writes the lock switch; turning it off also removes the password and the wrong-try state.
    void setRequireUnlock(bool on);

    bool hasPassword() const;
    // Stores a new salt and the hash of `password` with it; completes once both are written.
    QCoro::Task<> setPassword(QString password);
    // Removes the password and the wrong-try state.
    void clearPassword();

    // Checks `password` against the stored hash (false when there is none). A right password
    // ends the wrong-try state and, when it was stored in the older form or with fewer
    // iterations than now, is stored again in the current form. A wrong one counts a try.
    QCoro::Task<Check> check(QString password);
    bool checking() const { return _checking; }

    int failedTries() const;
    // Milliseconds before the next try is checked; 0 when it may be tried now.
    qint64 retryWaitMs() const;
    // The wait after `failures` wrong tries in a row: none for the first three, then 2 s,
    // doubling with each further try up to five minutes.
    static qint64 delayAfterFailures(int failures);

    int iterations() const { return _iterations; }
    // Tests derive with fewer iterations to stay quick; stored values keep their own count.
    void setIterationsForTests(int iterations) { _iterations = iterations; }

  Q_SIGNALS:
    void changed();

  private:
    AppLockService() = default;
    void _resetFailures();
    void _countFailure();
    QCoro::Task<> _store(QString password);

    int _iterations = 0;
    bool _checking = false;
};

} // namespace zelvora
