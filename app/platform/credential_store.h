#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

namespace zelvora {

enum class CredentialStatus {
    Ok,          // done in the platform store; a read found the value there
    NotFound,    // read: nothing under that name
    SessionOnly, // the store could not keep it: the value lives in memory until the program ends
    Unavailable, // the store could not be used and nothing is held for this session
    InvalidName, // an empty name; the store was not asked
};

struct CredentialResult {
    CredentialStatus status = CredentialStatus::Unavailable;
    // The secret, for a read whose status is Ok or SessionOnly; empty otherwise.
    QString value;

    bool hasValue() const {
        return status == CredentialStatus::Ok || status == CredentialStatus::SessionOnly;
    }
    // True when the value is in the platform store and survives a restart.
    bool persisted() const { return status == CredentialStatus::Ok; }
};

// Secrets by name in the platform's credential store. When the store cannot take a value it is
// held in memory for the running session only (never written anywhere in the clear), and the
// result says so, so the UI can tell the user.
class CredentialStore {
  public:
    virtual ~CredentialStore() = default;

    CredentialResult read(const QString& name);
    CredentialResult write(const QString& name, const QString& secret);
    // Ok when nothing remains under the name in the store (also when there was nothing).
    CredentialResult remove(const QString& name);

    bool isSessionOnly(const QString& name) const;
    // True while the last use of the platform store found it unreachable: what is written now is
    // kept for this session only.
    bool keepsForSessionOnly() const { return _lastUnreachable; }
    QStringList sessionOnlyNames() const;

    // The process-wide store: the platform's keychain under the service "Zelvora" unless replaced.
    static CredentialStore& instance();
    // Tests install a fake (or nullptr to go back to the platform store at the next use).
    static void setInstance(std::unique_ptr<CredentialStore> store);

  protected:
    enum class BackendStatus { Ok, NotFound, Unreachable };
    struct BackendRead {
        BackendStatus status = BackendStatus::Unreachable;
        QString value;
    };
    virtual BackendRead backendRead(const QString& name) = 0;
    virtual BackendStatus backendWrite(const QString& name, const QString& secret) = 0;
    virtual BackendStatus backendRemove(const QString& name) = 0;

  private:
    void _noteBackend(BackendStatus status) { _lastUnreachable = status == BackendStatus::Unreachable; }

    std::atomic<bool> _lastUnreachable{false};
    mutable QMutex _sessionLock;
    QHash<QString, QString> _session;
};

// The platform store through qtkeychain (Secret Service on Linux, Credential Manager on Windows).
// Each call waits for its job, at most `timeoutMs`; a store that does not answer counts as unreachable.
// That the store is unreachable is logged once per store, so the process-wide one says it once.
class KeychainCredentialStore : public CredentialStore {
  public:
    explicit KeychainCredentialStore(QString service = QStringLiteral("Zelvora"), int timeoutMs = 5000);

  protected:
    BackendRead backendRead(const QString& name) override;
    BackendStatus backendWrite(const QString& name, const QString& secret) override;
    BackendStatus backendRemove(const QString& name) override;

  private:
    void _unreachable(const QString& failure);

    QString _service;
    int _timeoutMs;
    std::atomic<bool> _unreachableSaid{false};
};

} // namespace zelvora
