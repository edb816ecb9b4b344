/*
 * Follows a lexicon write into the sync side: importRows changes a file, and with glossary sync on
 * the written rows turn up in lx_sync_rows a while later. The sync node must be running before a
 * test writes, which SetUp waits for. TearDown switches the sync off and clears the global write
 * hook, so that later tests do not feed it.
 */
#include "lexicon_fixture.h"

#include "services/glossary/lexicon/lexicon_writer.h"
#include "sync/sync/sync_fixture.h"

#include <QTest>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

class LexiconToSync : public SyncFixture {
  protected:
    void SetUp() override {
        SyncFixture::SetUp();
        storeKey();
        start();
        ASSERT_TRUE(QTest::qWaitFor([] { return syncService().nodeRunning(); }, 10000));
    }
    void TearDown() override {
        service().setGlossarySyncOn(false);
        setLexiconWriteHook({});
        SyncFixture::TearDown();
    }
};

TEST_F(LexiconToSync, WrittenEntriesReachTheSyncedTableAfterAPause) {
    service().setGlossarySyncOn(true);
    const QString path = lextest::makeLex(lextest::home() + QStringLiteral("/to-sync/L.qrvl"),
                                          lextest::ident(QStringLiteral("ts"), QStringLiteral("1")),
                                          {{QStringLiteral("G"), QStringLiteral("Vell"), QStringLiteral("벨")}});
    // Vell changes an existing entry and Kest adds one, which makes the two rows awaited below.
    const auto r = LexWriter::importRows(path, {{QStringLiteral("G"), QStringLiteral("Vell"), QStringLiteral("벨르"), {}},
                                                {QStringLiteral("G"), QStringLiteral("Kest"), QStringLiteral("케스트"), {}}},
                                         QStringLiteral("me"));
    ASSERT_FALSE(r.error);
    const QString query = QStringLiteral("SELECT COUNT(*) FROM lx_sync_rows WHERE glossary = 'G'");
    // Read straight after the write, so a zero shows that importRows does not deliver the rows
    // itself.
    EXPECT_EQ(sql().scalar(query).toInt(), 0) << "rows wait for the pause";
    ASSERT_TRUE(QTest::qWaitFor([&] { return sql().scalar(query).toInt() == 2; }, 15000));
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT value FROM lx_sync_rows WHERE term = 'Vell'")).toString(), QStringLiteral("벨르"));
}

} // namespace
} // namespace zelvora::test
