/*
 * Serves a credential store's backend calls from one in-memory hash, with a single flag deciding
 * whether those calls may reach it.
 */
#include "support/fake_credential_store.h"
#include <optional>

namespace zelvora::test {

std::optional<QString> FakeCredentialStore::stored(const QString& name) const {
    auto it = _stored.constFind(name);
    if (it == _stored.cend()) return std::nullopt;
    return *it;
}

QStringList FakeCredentialStore::storedNames() const {
    QStringList names = _stored.keys();
    // QHash gives its keys in no fixed order; sorted, the list can be compared with a literal one.
    names.sort();
    return names;
}

FakeCredentialStore::BackendRead FakeCredentialStore::backendRead(const QString& name) {
    // Tested before the lookup, so an unreachable store answers Unreachable even for a name it
    // holds.
    if (!_reachable) return {BackendStatus::Unreachable, {}};
    auto it = _stored.constFind(name);
    if (it == _stored.cend()) return {BackendStatus::NotFound, {}};
    return {BackendStatus::Ok, *it};
}

FakeCredentialStore::BackendStatus FakeCredentialStore::backendWrite(const QString& name,
                                                                     const QString& secret) {
    // Returns before the insert: a failed write leaves the earlier value in place for stored() to
    // show.
    if (!_reachable) return BackendStatus::Unreachable;
    _stored.insert(name, secret);
    return BackendStatus::Ok;
}

FakeCredentialStore::BackendStatus FakeCredentialStore::backendRemove(const QString& name) {
    if (!_reachable) return BackendStatus::Unreachable;
    return _stored.remove(name) ? BackendStatus::Ok : BackendStatus::NotFound;
}

} // namespace zelvora::test
