#include "extras_fixture.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/sync/adapters/trans_log_db_service.h"
#include "services/sync/adapters/work_log_db_service.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <QJsonObject>

using namespace zelvora;

namespace {
// Refuses CREATE TABLE while set, like a database that cannot take the table yet.
int denyCreate(void*, int action, const char*, const char*, const char*, const char*) {
    return action == SQLITE_CREATE_TABLE ? SQLITE_DENY : SQLITE_OK;
}

QJsonObject obj(const char* json) {
    return QJsonDocument::fromJson(json).object();
}
} // namespace

TEST(ListDbSync, DoesNothingBeforeAnyBinding) {
    auto& s = ListDbSyncService::instance();
    s.put(QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(s.get(QStringLiteral("k")), std::nullopt);
    EXPECT_EQ(s.changeCounter(), 0);
    EXPECT_FALSE(s.isReady());
}

TEST(ListDbSync, StoresReadsAndCountsEveryWrite) {
    auto& s = ListDbSyncService::instance();
    auto db = test::makeWorkspaceDb();
    QSignalSpy spy(&s, &ListDbSyncService::changed);
    s.ensureTableAndReload(*db);
    EXPECT_TRUE(s.isReady());
    EXPECT_EQ(s.changeCounter(), 1);

    EXPECT_EQ(s.get(QStringLiteral("absent")), std::nullopt);
    s.put(QStringLiteral("empty"), QString());
    EXPECT_EQ(s.get(QStringLiteral("empty")), QString());
    s.put(QStringLiteral("ref_tray_cards_v1"), QStringLiteral("[1]"));
    const QString firstD =
        db->sql().scalar(QStringLiteral("SELECT d FROM app_lists WHERE k = 'ref_tray_cards_v1'")).toString();
    s.put(QStringLiteral("ref_tray_cards_v1"), QStringLiteral("[1]"));
    EXPECT_EQ(s.get(QStringLiteral("ref_tray_cards_v1")), QStringLiteral("[1]"));
    EXPECT_EQ(s.changeCounter(), 4);
    EXPECT_EQ(spy.count(), 4);
    EXPECT_FALSE(firstD.isEmpty());
    EXPECT_FALSE(firstD.endsWith(QLatin1Char('Z')));
    EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT COUNT(*) FROM app_lists")).toInt(), 2);
}

TEST(ListDbSync, FailedBindingIsRetriedByTheNextWrite) {
    auto& s = ListDbSyncService::instance();
    auto db = test::makeWorkspaceDb();
    sqlite3_set_authorizer(db->sql().rawHandle(), denyCreate, nullptr);
    s.ensureTableAndReload(*db); // must not throw
    EXPECT_FALSE(s.isReady());
    EXPECT_EQ(s.changeCounter(), 0);
    s.put(QStringLiteral("k"), QStringLiteral("lost"));
    EXPECT_EQ(s.get(QStringLiteral("k")), std::nullopt);
    EXPECT_EQ(s.changeCounter(), 0);

    sqlite3_set_authorizer(db->sql().rawHandle(), nullptr, nullptr);
    s.put(QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_TRUE(s.isReady());
    EXPECT_EQ(s.changeCounter(), 2); // the binding, then the write
    EXPECT_EQ(s.get(QStringLiteral("k")), QStringLiteral("v"));
}

TEST(WorkLog, AddsEntriesNewestFirstAndReloadsTheNewestThousand) {
    auto& log = WorkLogDbService::instance();
    log.add(QStringLiteral("unbound"));
    EXPECT_TRUE(log.entries().isEmpty());

    auto db = test::makeWorkspaceDb();
    log.ensureTableAndReload(*db);
    db->sql().transaction([&] {
        for (int i = 0; i < 1500; ++i)
            db->sql().exec(QStringLiteral("INSERT INTO work_log (bt, detail) VALUES ('t', ?)"),
                           {QString::number(i)});
    });
    log.ensureTableAndReload(*db);
    ASSERT_EQ(log.entries().size(), 1000);
    EXPECT_EQ(log.entries().first().value("detail").toString(), QStringLiteral("1499"));
    EXPECT_EQ(log.entries().last().value("detail").toString(), QStringLiteral("500"));

    qputenv("USER", "morwen");
    log.add(QStringLiteral("노드 3개 루트로 재부착"));
    ASSERT_EQ(log.entries().size(), 1001);
    const auto first = log.entries().first();
    EXPECT_EQ(first.value("bt").toString(), QStringLiteral("(서재 트리)"));
    EXPECT_EQ(first.value("op").toString(), QStringLiteral("트리 순환 복구"));
    EXPECT_EQ(first.value("u").toString(), QStringLiteral("morwen"));
    EXPECT_TRUE(first.value("book_id").isNull());
    const auto row = db->sql().queryOne(QStringLiteral("SELECT * FROM work_log ORDER BY seq DESC LIMIT 1"));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->value("book_id").isNull());
    EXPECT_EQ(row->value("detail").toString(), QStringLiteral("노드 3개 루트로 재부착"));
    EXPECT_EQ(row->value("d").toString(), first.value("d").toString());
}

TEST(WorkLog, CurrentUserFallsBackThroughTheEnvironment) {
    struct Case {
        const char* user;
        const char* username;
        QString expected;
    };
    for (const Case& c : {Case{"a", "b", "a"}, Case{nullptr, "b", "b"}, Case{nullptr, nullptr, "user"}}) {
        c.user ? qputenv("USER", c.user) : qunsetenv("USER");
        c.username ? qputenv("USERNAME", c.username) : qunsetenv("USERNAME");
        EXPECT_EQ(WorkLogDbService::currentUser(), c.expected);
    }
}

TEST(TransLog, MergesEntriesByKey) {
    auto& log = TransLogDbService::instance();
    EXPECT_FALSE(log.migrateFromPrefs({obj(R"({"id":1})")}));
    auto db = test::makeWorkspaceDb();
    log.ensureTableAndReload(*db);

    // Handed over newest first: the last entry is merged first.
    ASSERT_TRUE(log.migrateFromPrefs({
        obj(R"({"id":5,"t":"later title","d":"2024-01-02","ch":4,"fl":9,"tu":0,"tm":3})"),
        obj(R"({"id":5.7,"t":"first","d":"2024-03-01","ch":3,"w":"x","fl":1,"tu":12,"tm":2})"),
        obj(R"({})"),
        obj(R"({"id":"7","t":"text id"})"),
    }));
    auto row = [&](const QString& k) {
        return db->sql().queryOne(QStringLiteral("SELECT * FROM trans_book_log WHERE k = ?"), {k});
    };
    const auto five = row(QStringLiteral("id:5"));
    ASSERT_TRUE(five);
    EXPECT_EQ(five->value("ch").toInt(), 7);
    EXPECT_EQ(five->value("w").toInt(), 0);
    EXPECT_EQ(five->value("d").toString(), QStringLiteral("2024-03-01"));
    EXPECT_EQ(five->value("t").toString(), QStringLiteral("later title"));
    EXPECT_EQ(five->value("fl").toInt(), 9);
    EXPECT_EQ(five->value("tu").toInt(), 12); // 0 keeps the stored value
    EXPECT_EQ(five->value("tm").toInt(), 3);
    const auto anon = row(QStringLiteral("t:?"));
    ASSERT_TRUE(anon);
    EXPECT_EQ(anon->value("t").toString(), QStringLiteral("?"));
    EXPECT_TRUE(anon->value("id").isNull());
    EXPECT_TRUE(row(QStringLiteral("t:text id")));
    EXPECT_EQ(log.entries().size(), 3);
    EXPECT_EQ(log.entries().first().value("d").toString(), QStringLiteral("2024-03-01"));
}

TEST(TransLog, FailedHandOverRollsBackEveryMergeOfTheCall) {
    auto& log = TransLogDbService::instance();
    auto db = test::makeWorkspaceDb();
    log.ensureTableAndReload(*db);
    log.addMerged(obj(R"({"id":1,"ch":1})"));
    db->sql().execScript(
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON trans_book_log WHEN NEW.k = 'id:3' "
                       "BEGIN SELECT RAISE(ABORT, 'full'); END;"));
    EXPECT_THROW(log.migrateFromPrefs({obj(R"({"id":3})"), obj(R"({"id":1,"ch":5})"), obj(R"({"id":2})")}),
                 SqlError);
    EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT COUNT(*) FROM trans_book_log")).toInt(), 1);
    EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT ch FROM trans_book_log WHERE k = 'id:1'")).toInt(), 1);
    ASSERT_EQ(log.entries().size(), 1);
    EXPECT_EQ(log.entries().first().value("ch").toInt(), 1);
}

TEST(TransLog, CompletesATableFromBeforeTheLastColumns) {
    auto db = test::makeWorkspaceDb();
    db->sql().exec(
        QStringLiteral("CREATE TABLE trans_book_log (k TEXT PRIMARY KEY, id INTEGER, t TEXT NOT NULL DEFAULT "
                       "'', d TEXT NOT NULL DEFAULT '', ch INTEGER NOT NULL DEFAULT 0, w INTEGER NOT NULL "
                       "DEFAULT 0, st INTEGER NOT NULL DEFAULT 0, pa INTEGER NOT NULL DEFAULT 0, it INTEGER "
                       "NOT NULL DEFAULT 0, ot INTEGER NOT NULL DEFAULT 0)"));
    db->sql().exec(QStringLiteral("INSERT INTO trans_book_log (k, id, t, ch) VALUES ('id:4', 4, 'old', 2)"));
    TransLogDbService::instance().ensureTableAndReload(*db);
    EXPECT_TRUE(db->sql().columnNames(QStringLiteral("trans_book_log")).contains(QStringLiteral("tm")));
    ASSERT_EQ(TransLogDbService::instance().entries().size(), 1);
    EXPECT_EQ(TransLogDbService::instance().entries().first().value("fl").toInt(), 0);
    TransLogDbService::instance().ensureTableAndReload(*db); // columns present: no error
}
