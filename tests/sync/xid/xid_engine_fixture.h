/*
 * Gives each test its own engine over a new store side, and records what the engine reports
 * through its callbacks in plain members that tests compare. SetUp installs the fake credential
 * store before it builds the engine, and TearDown destroys the engine before it swaps that store
 * out. Tests act through the engine, then read the rows back with shareOf() or compare two
 * snapshot() strings.
 */
#pragma once

#include "platform/credential_store.h"
#include "services/sync/xid/xid_engine.h"
#include "support/fake_credential_store.h"
#include "sync/store/sync_store_fixture.h"

#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {

// One device of the user "alice" with an engine, a fresh credential store and counters of the
// engine's callbacks.
class XidEngineFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        auto fake = std::make_unique<FakeCredentialStore>();
        // Borrowed pointer, taken before the move below leaves fake empty.
        creds = fake.get();
        CredentialStore::setInstance(std::move(fake));
        side = makeStoreSide(QStringLiteral("dALICE0000001"));
        // The untidy id and the blank name are deliberate: tests expect "alice" for both.
        engine = std::make_unique<XidEngine>(side.db, side.store, QStringLiteral(" @Alice "),
                                             QStringLiteral("  "), side.device, QStringLiteral("Desk"));
        engine->onChanged = [this] { ++changedCalls; };
        engine->onOffer = [this](const QString& p) { offers << p; };
        engine->onApplied = [this](const QSet<QString>& t) { applied << t; };
    }
    void TearDown() override {
        engine.reset();
        CredentialStore::setInstance(std::make_unique<FakeCredentialStore>());
    }
    AppDatabase& db() { return *side.db; }
    // An active share with bob: owned ("offered"/"accepted", mine) or received.
    void active(const QString& uid, bool mine, const QString& partner = QStringLiteral("bob")) {
        Xid::putShare(db(), uid, mine, partner,
                      {QStringLiteral("offered"), QStringLiteral("accepted"), 1, {}});
    }
    XidShare shareOf(const QString& uid, const QString& partner = QStringLiteral("bob")) {
        // A missing row comes back as a default XidShare, so empty fields can also mean that no
        // row exists.
        return Xid::share(db(), partner, uid).value_or(XidShare{});
    }
    // Every row of the cross-ID and library tables, to show that a refusal changed nothing.
    QString snapshot() {
        QString out;
        for (const char* t : {"xid_partners", "xid_shares", "kqz_folders", "kqz_books", "kqz_files",
                              "kqz_paras", "kqz_suggestions", "community_events"}) {
            for (const QVariantMap& row :
                 side.sql().query(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(t))) {
                out += QString::fromLatin1(t) + u':';
                // updated_at is skipped, so rewriting a row with the same values counts as no
                // change.
                for (auto it = row.begin(); it != row.end(); ++it)
                    if (it.key() != u"updated_at") out += it.key() + u'=' + it.value().toString() + u';';
                out += u'\n';
            }
        }
        return out;
    }

    FakeCredentialStore* creds = nullptr;
    StoreSide side;
    std::unique_ptr<XidEngine> engine;
    int changedCalls = 0;
    QStringList offers;
    QList<QSet<QString>> applied;
};

} // namespace zelvora::test
