/*
 * Checks how the repolish service fills its map from para_extras: rows keyed rp: plus a number are
 * parsed as JSON lists, other rows are passed over. Both tests use the one repolishService(),
 * whose entries stay until a later reload succeeds.
 */
#include "extras_fixture.h"
#include "services/analysis/repolish_service.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zelvora;

TEST(Repolish, LoadsRpRowsAndSkipsBadOnes) {
    auto db = test::makeWorkspaceDb();
    db->sql().exec(QStringLiteral("CREATE TABLE para_extras (k TEXT NOT NULL PRIMARY KEY, v TEXT NOT NULL)"));
    // The bare 7 is dropped. The object after it is kept: the number 5 becomes the text "5", the
    // missing r becomes empty, and the string "true" does not count as true.
    const QList<std::pair<QString, QString>> rows{
        {"rp:12", "[]"},
        {"rp:13", R"([{"s":"a","r":"b","d":true},7,{"s":5,"d":"true"}])"},
        {"rp:1x", R"([{"s":"a"}])"},
        {"rp:14", "{not json"},
        {"rp:15", R"({"s":"a"})"},
        {"userNote:12", "not mine"},
    };
    for (const auto& [k, v] : rows)
        db->sql().exec(QStringLiteral("INSERT INTO para_extras VALUES (?, ?)"), {k, v});
    QSignalSpy spy(&repolishService(), &RepolishService::changed);

    repolishService().ensureTableAndReload(*db);

    const auto& m = repolishService().entries();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(m.size(), 2);
    ASSERT_TRUE(m.contains(12));
    EXPECT_TRUE(m.value(12).isEmpty());
    EXPECT_EQ(m.value(13), (QList<RepolishEntry>{{"a", "b", true}, {"5", "", false}}));
    EXPECT_EQ((RepolishEntry{"a", "b", true}.toJson().dump()), R"({"s":"a","r":"b","d":true})");

    // A workspace without rp rows must empty the map, or the previous workspace's entries would
    // show in it.
    repolishService().ensureTableAndReload(*test::makeWorkspaceDb());
    EXPECT_TRUE(repolishService().entries().isEmpty());
}

TEST(Repolish, TableFailureReachesTheCallerBeforeTheMapChanges) {
    auto db = test::makeWorkspaceDb();
    db->sql().exec(QStringLiteral("CREATE TABLE para_extras (k TEXT NOT NULL PRIMARY KEY, v TEXT NOT NULL)"));
    db->sql().exec(QStringLiteral("INSERT INTO para_extras VALUES ('rp:1', '[{\"s\":\"x\"}]')"));
    repolishService().ensureTableAndReload(*db);
    // The failing reload must leave the one entry loaded above.
    auto closed = test::makeWorkspaceDb();
    closed->close();
    EXPECT_THROW(repolishService().ensureTableAndReload(*closed), SqlError);
    EXPECT_EQ(repolishService().entries().size(), 1);
}
