#pragma once

#include "sync/sync_pair/peer_process.h"

#include "support/qstring_print.h"

#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {

inline bool pairRunning(const QString& state) {
    return state.contains(QStringLiteral("running=1"));
}

// A creates the group, B joins and reaches A by its typed address, A approves B. The ports and
// ids are handed back for the callers' later steps.
inline void pairPeers(PeerProcess& a, PeerProcess& b, QString& aPort, QString& aId, QString& bId) {
    ASSERT_EQ(a.ask(QStringLiteral("create ") + kPairPassword), QStringLiteral("ok")) << a.log().toStdString();
    ASSERT_TRUE(pairRunning(a.askUntil(QStringLiteral("state"), pairRunning)));
    aPort = a.ask(QStringLiteral("port"));
    aId = a.ask(QStringLiteral("id"));
    bId = b.ask(QStringLiteral("id"));
    ASSERT_EQ(b.ask(QStringLiteral("join ") + kPairPassword), QStringLiteral("ok")) << b.log().toStdString();
    ASSERT_EQ(b.ask(QStringLiteral("connect 127.0.0.1 : ") + aPort), QStringLiteral("pending")) << b.log().toStdString();
    ASSERT_EQ(a.askUntilEqual(QStringLiteral("pending"), bId), bId) << a.log().toStdString();
    ASSERT_EQ(a.ask(QStringLiteral("approve")), bId);
    // B's own edit rounds come back to A and learn that B was accepted.
    const QString state = b.askUntil(QStringLiteral("state"), [](const QString& s) { return s.startsWith(QStringLiteral("role=member")); });
    ASSERT_TRUE(state.startsWith(QStringLiteral("role=member"))) << state.toStdString() << b.log().toStdString();
}

// Two copies of the program, each with its own HOME and workspace, the same profile ID, and edit
// sync on so that their own ticks keep them in step. Their rounds follow each other within a few
// tenths of a second rather than seconds: what a round carries is the matter here.
class SyncPair : public ::testing::Test {
  protected:
    void SetUp() override {
        a = std::make_unique<PeerProcess>(QStringList{QStringLiteral("--id"), kPairId, QStringLiteral("--name"), QStringLiteral("Desk"),
                                                      QStringLiteral("--quick-rounds")});
        b = std::make_unique<PeerProcess>(QStringList{QStringLiteral("--id"), kPairId, QStringLiteral("--name"),
                                                      QStringLiteral("Laptop"), QStringLiteral("--quick-rounds")});
        ASSERT_TRUE(a->started());
        ASSERT_TRUE(b->started());
        ASSERT_EQ(a->ask(QStringLiteral("edit 1")), QStringLiteral("ok"));
        ASSERT_EQ(b->ask(QStringLiteral("edit 1")), QStringLiteral("ok"));
    }

    void pair() { pairPeers(*a, *b, aPort, aId, bId); }

    std::unique_ptr<PeerProcess> a, b;
    QString aPort, aId, bId;
};

} // namespace zelvora::test
