#include "sync/sync_pair/sync_pair_fixture.h"

#include "research/research_hub/research_fixture.h"
#include "support/qstring_print.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

const QString kUuid = QStringLiteral("qrv-research-korea");

// Two devices of one user, paired on 127.0.0.1 with edit sync on, each with its own copy of the
// same research database.
TEST_F(SyncPair, AResearchCardSavedOnOneDeviceArrivesOnTheOtherAndTheLaterSaveWins) {
    QTemporaryDir dir;
    const QString source = rdb::researchFileFrom(dir.filePath(QStringLiteral("korea.qrvr")),
                                                 {QStringLiteral("schema.sql"), QStringLiteral("edition_1.sql")});
    pair();
    for (PeerProcess* p : {a.get(), b.get()})
        ASSERT_EQ(p->ask(QStringLiteral("rdb-attach ") + source), kUuid) << p->log().toStdString();

    // Saved on A, applied on B once.
    ASSERT_EQ(a->ask(QStringLiteral("rdb-save e1 from A")), QStringLiteral("1")) << a->log().toStdString();
    EXPECT_EQ(b->askUntilEqual(QStringLiteral("rdb-row e1"), QStringLiteral("from A|sync|0"), 120000), QStringLiteral("from A|sync|0"))
        << b->log().toStdString();
    EXPECT_EQ(a->ask(QStringLiteral("rdb-row e1")), QStringLiteral("from A|me|0"));
    // More rounds carry the same item map again: the applied mark keeps it from a second application.
    ASSERT_EQ(a->ask(QStringLiteral("put after-a 1")), QStringLiteral("ok"));
    EXPECT_EQ(b->askUntilEqual(QStringLiteral("get after-a"), QStringLiteral("1")), QStringLiteral("1"));
    EXPECT_EQ(b->ask(QStringLiteral("rdb-remote")), QStringLiteral("1"));

    // B's later save wins on both.
    ASSERT_EQ(b->ask(QStringLiteral("rdb-save e1 from B")), QStringLiteral("1")) << b->log().toStdString();
    EXPECT_EQ(a->askUntilEqual(QStringLiteral("rdb-row e1"), QStringLiteral("from B|sync|0"), 120000), QStringLiteral("from B|sync|0"))
        << a->log().toStdString();
    EXPECT_EQ(b->ask(QStringLiteral("rdb-row e1")), QStringLiteral("from B|me|0"));

    // A file switched off still receives.
    ASSERT_EQ(b->ask(QStringLiteral("rdb-on ") + kUuid + QStringLiteral(" 0")), QStringLiteral("ok"));
    ASSERT_EQ(a->ask(QStringLiteral("rdb-save e2 while off")), QStringLiteral("1"));
    EXPECT_EQ(b->askUntilEqual(QStringLiteral("rdb-row e2"), QStringLiteral("while off|sync|0"), 120000),
              QStringLiteral("while off|sync|0"))
        << b->log().toStdString();
}

} // namespace
} // namespace zelvora::test
