/*
 * Checks the rules a CredentialStore keeps, using a fake whose backing store can be made
 * unreachable. A write that cannot reach the store keeps the value in memory and reports
 * SessionOnly; later reads prefer that value until a write succeeds or the entry is removed. The
 * tests compare two views: read gives what a caller sees, while stored shows what the backing
 * store really holds.
 */
#include "store_contract.h"
#include "support/fake_credential_store.h"
#include "support/temp_home.h"
#include <gtest/gtest.h>
#include <memory>

using namespace zelvora;
using zelvora::test::FakeCredentialStore;

TEST(FakeCredentialStore, KeepsTheStoreContract) {
    FakeCredentialStore store;
    test::checkStoreContract(store);
    // The contract check has to clean up after itself; a name left behind would show here.
    EXPECT_TRUE(store.storedNames().isEmpty());
}

TEST(CredentialStoreInstance, InstalledStoreIsTheOneUsedUntilReset) {
    auto fake = std::make_unique<FakeCredentialStore>();
    // Ownership moves into CredentialStore on the next line, so this plain pointer is for looking
    // only and must not be used after the reset below.
    auto* raw = fake.get();
    CredentialStore::setInstance(std::move(fake));
    EXPECT_EQ(&CredentialStore::instance(), raw);
    EXPECT_EQ(
        CredentialStore::instance().write(QStringLiteral("papagoClientSecret"), QStringLiteral("p")).status,
        CredentialStatus::Ok);
    EXPECT_EQ(raw->stored(QStringLiteral("papagoClientSecret")), QStringLiteral("p"));

    CredentialStore::setInstance(nullptr);
    // After the reset, instance still returns a store, now the keychain one, so callers do not
    // have to handle a missing store.
    EXPECT_EQ(dynamic_cast<FakeCredentialStore*>(&CredentialStore::instance()), nullptr);
    EXPECT_NE(dynamic_cast<KeychainCredentialStore*>(&CredentialStore::instance()), nullptr);
    CredentialStore::setInstance(nullptr);
}

TEST(SessionOnlyFallback, UnreachableWriteIsHeldInMemoryAndReported) {
    FakeCredentialStore store;
    store.setReachable(false);
    const QString key = QStringLiteral("deepSeekApiKey");

    // With nothing in memory, an unreachable store gives Unavailable and not NotFound, as nobody
    // can tell whether the key exists.
    EXPECT_EQ(store.read(key).status, CredentialStatus::Unavailable);

    const auto w = store.write(key, QStringLiteral("sk-live"));
    EXPECT_EQ(w.status, CredentialStatus::SessionOnly);
    EXPECT_FALSE(w.persisted());
    EXPECT_TRUE(store.isSessionOnly(key));
    EXPECT_EQ(store.sessionOnlyNames(), QStringList{key});
    // The backing store got nothing, so the value lasts no longer than the store object's memory.
    EXPECT_FALSE(store.stored(key).has_value());

    const auto r = store.read(key);
    EXPECT_EQ(r.status, CredentialStatus::SessionOnly);
    // A session value is usable but not persisted; callers that ask just for hasValue would miss
    // that it will be lost.
    EXPECT_TRUE(r.hasValue());
    EXPECT_FALSE(r.persisted());
    EXPECT_EQ(r.value, QStringLiteral("sk-live"));
    EXPECT_FALSE(store.isSessionOnly(QStringLiteral("secondaryApiKey")));
}

TEST(SessionOnlyFallback, SessionValueWinsOverAnOlderStoredOneUntilAWriteSucceeds) {
    FakeCredentialStore store;
    const QString key = QStringLiteral("secondaryApiKey");
    // Seeding puts the old value straight into the backing store, so the two views can disagree
    // from here on.
    store.seed(key, QStringLiteral("old"));
    store.setReachable(false);
    EXPECT_EQ(store.write(key, QStringLiteral("new")).status, CredentialStatus::SessionOnly);

    // The store comes back: the newer session value is still what a read gives.
    store.setReachable(true);
    auto r = store.read(key);
    EXPECT_EQ(r.status, CredentialStatus::SessionOnly);
    EXPECT_EQ(r.value, QStringLiteral("new"));

    // Coming back does not move the session value over by itself; it takes this new write, which
    // also ends the session-only state.
    EXPECT_EQ(store.write(key, QStringLiteral("new")).status, CredentialStatus::Ok);
    EXPECT_FALSE(store.isSessionOnly(key));
    EXPECT_EQ(store.stored(key), QStringLiteral("new"));
    r = store.read(key);
    EXPECT_EQ(r.status, CredentialStatus::Ok);
    EXPECT_EQ(r.value, QStringLiteral("new"));
}

TEST(SessionOnlyFallback, RemoveDropsTheSessionValueButSaysTheStoreWasNotReached) {
    struct Case {
        const char* label;
        bool reachableAtRemove;
        CredentialStatus removeStatus;
        // What a read gives once the session value is gone: Unavailable if the store is still out
        // of reach, NotFound if the removal got through.
        CredentialStatus readAfter;
    };
    const Case cases[] = {
        {"store still unreachable", false, CredentialStatus::Unavailable, CredentialStatus::Unavailable},
        {"store back", true, CredentialStatus::Ok, CredentialStatus::NotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FakeCredentialStore store;
        const QString key = QStringLiteral("aiExtraProviders");
        store.seed(key, QStringLiteral("[]"));
        store.setReachable(false);
        ASSERT_EQ(store.write(key, QStringLiteral("[{\"key\":\"k\"}]")).status,
                  CredentialStatus::SessionOnly);

        store.setReachable(c.reachableAtRemove);
        EXPECT_EQ(store.remove(key).status, c.removeStatus);
        EXPECT_FALSE(store.isSessionOnly(key));
        const auto r = store.read(key);
        EXPECT_EQ(r.status, c.readAfter);
        EXPECT_TRUE(r.value.isEmpty());
        // The seeded value is the witness: it survives when the store was not reached and is gone
        // when it was. This is why a removal while unreachable must not report Ok.
        EXPECT_EQ(store.stored(key).has_value(), !c.reachableAtRemove);
    }
}
