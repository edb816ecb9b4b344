#pragma once

#include "platform/credential_store.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvora::test {

// An in-memory platform store. `setReachable(false)` makes it behave like a keychain that cannot be
// reached, so the session-only fallback of CredentialStore runs as it does in the program.
class FakeCredentialStore : public CredentialStore {
  public:
    void setReachable(bool reachable) { _reachable = reachable; }
    bool reachable() const { return _reachable; }
    // What the "platform" holds, apart from anything kept for the session.
    std::optional<QString> stored(const QString& name) const;
    QStringList storedNames() const;
    // Puts a value straight into the "platform", as an earlier run would have left it.
    void seed(const QString& name, const QString& secret) { _stored.insert(name, secret); }

  protected:
    BackendRead backendRead(const QString& name) override;
    BackendStatus backendWrite(const QString& name, const QString& secret) override;
    BackendStatus backendRemove(const QString& name) override;

  private:
    bool _reachable = true;
    QHash<QString, QString> _stored;
};

} // namespace zelvora::test
