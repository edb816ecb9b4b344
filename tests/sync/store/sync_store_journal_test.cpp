/*
 * Checks the journal that triggers keep in sync_changes: one row for each written key, with the
 * operation, a time, the device it came from and a seq that rises with each write. Two rules run
 * through the tests. A local write is stamped later than the time already journaled for its key,
 * even if that time lies ahead of the clock, and a seq once given out is not used again, so a peer
 * can ask for what came after it. Skewed clocks are imitated by updating sync_changes directly
 * after a write, which fires no table trigger and leaves seq alone. The rest covers install,
 * seeding, members, cursors and the exact trigger texts.
 */
#include "sync/store/sync_store_fixture.h"

#include "util/iso_time.h"

#include <QDateTime>
#include <QRegularExpression>

namespace zelvora::test {
namespace {

// The character that the row id expression of a two-key table inserts with char(31).
const QChar kUnit(31);

TEST(SyncJournal, InsertsUpdatesAndDeletesAreJournaledWithDeviceAndClock) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    const qint64 before = nowMs();
    a.sql().exec(QStringLiteral("INSERT INTO contacts (id, display_name) VALUES ('c1', 'Ann')"));
    const auto inserted = a.entry(QStringLiteral("contacts"), QStringLiteral("c1"));
    EXPECT_EQ(inserted.op, QStringLiteral("u"));
    EXPECT_EQ(inserted.origin, a.device);
    // The trigger takes its time from julianday, a fractional day count cut to whole milliseconds,
    // so it can differ a little from nowMs. The 5 ms on both sides allow for that.
    EXPECT_GE(inserted.ts, before - 5);
    EXPECT_LE(inserted.ts, nowMs() + 5);

    // An update that changes nothing still moves the row to a new position.
    a.sql().exec(QStringLiteral("UPDATE contacts SET display_name = display_name WHERE id = 'c1'"));
    const auto touched = a.entry(QStringLiteral("contacts"), QStringLiteral("c1"));
    // Peers ask for changes above a seq they have read. A row that kept its old seq would not be
    // sent to them again.
    EXPECT_GT(touched.seq, inserted.seq);
    EXPECT_EQ(touched.op, QStringLiteral("u"));

    a.sql().exec(QStringLiteral("DELETE FROM contacts WHERE id = 'c1'"));
    const auto deleted = a.entry(QStringLiteral("contacts"), QStringLiteral("c1"));
    EXPECT_EQ(deleted.op, QStringLiteral("d"));
    EXPECT_GT(deleted.seq, touched.seq);

    a.sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES ('c1')"));
    const auto again = a.entry(QStringLiteral("contacts"), QStringLiteral("c1"));
    EXPECT_EQ(again.op, QStringLiteral("u"));
    EXPECT_GT(again.seq, deleted.seq);
    // Four writes to one key leave one row: the insert after the delete turned the tombstone back
    // into "u" in place.
    EXPECT_EQ(a.count(QStringLiteral("SELECT COUNT(*) FROM sync_changes WHERE tbl = 'contacts'")), 1);
}

TEST(SyncJournal, TheTwoKeyTableJoinsItsKeysWithTheUnitSeparator) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    // The member row refers to this group, so the group goes in first.
    a.sql().exec(QStringLiteral("INSERT INTO contact_groups (id) VALUES ('3')"));
    // The numbers are stored as text because both columns are declared TEXT, which gives "7" and
    // "3" around the separator.
    a.sql().exec(QStringLiteral("INSERT INTO contact_group_members (contact_id, group_id) VALUES (7, 3)"));
    EXPECT_EQ(a.text(QStringLiteral("SELECT rid FROM sync_changes WHERE tbl = 'contact_group_members'")),
              QStringLiteral("7") + kUnit + QStringLiteral("3"));
    // The argument is the prefix of the key columns: NEW or OLD inside a trigger, the table's name
    // in a plain query. Without a separator the keys 1 and 23 would give the same row id as 12 and
    // 3.
    EXPECT_EQ(syncTableSpec(QStringLiteral("contact_group_members"))->ridExpr(QStringLiteral("NEW")),
              QStringLiteral("NEW.contact_id || char(31) || NEW.group_id"));
    EXPECT_EQ(syncTableSpec(QStringLiteral("contacts"))->ridExpr(QStringLiteral("contacts")),
              QStringLiteral("contacts.id"));
}

TEST(SyncJournal, AKeyChangeLeavesATombstoneForTheOldRowIdThatPeersApply) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    StoreSide b = makeStoreSide(QStringLiteral("dBBBBBBBBBBBB"));
    a.sql().exec(QStringLiteral("INSERT INTO contacts (id, display_name) VALUES ('old', 'Ann')"));
    passChanges(a, b);
    ASSERT_EQ(b.count(QStringLiteral("SELECT COUNT(*) FROM contacts WHERE id = 'old'")), 1);

    // Noted before the key change, so the later pass carries just the tombstone and the new row.
    const qint64 mark = a.store->maxSeq();
    // One statement journals twice, "d" for the old id and "u" for the new one. With only the
    // second, b would end up holding both contacts.
    a.sql().exec(QStringLiteral("UPDATE contacts SET id = 'new' WHERE id = 'old'"));
    EXPECT_EQ(a.entry(QStringLiteral("contacts"), QStringLiteral("old")).op, QStringLiteral("d"));
    EXPECT_EQ(a.entry(QStringLiteral("contacts"), QStringLiteral("new")).op, QStringLiteral("u"));
    // An update that keeps the key journals nothing else.
    a.sql().exec(QStringLiteral("UPDATE contacts SET display_name = 'Anna' WHERE id = 'new'"));
    EXPECT_EQ(a.count(QStringLiteral("SELECT COUNT(*) FROM sync_changes WHERE tbl = 'contacts'")), 2);

    passChanges(a, b, mark);
    EXPECT_EQ(b.count(QStringLiteral("SELECT COUNT(*) FROM contacts WHERE id = 'old'")), 0);
    EXPECT_EQ(b.text(QStringLiteral("SELECT display_name FROM contacts WHERE id = 'new'")), QStringLiteral("Anna"));
}

// 3,600,000 ms: longer than a test runs, yet near enough that applying takes such a time as it
// stands.
constexpr qint64 kHour = 3600 * 1000;

// A device whose clock runs an hour ahead: every change it makes carries that time.
void runAnHourAhead(StoreSide& side) {
    // Only changes this device made are shifted; those it took from others keep their times. The
    // seqs do not move, so marks noted earlier still hold.
    side.sql().exec(QStringLiteral("UPDATE sync_changes SET ts = ts + ? WHERE origin = ?"), {kHour, side.device});
}

TEST(SyncJournal, ALocalEditAfterAChangeFromAClockAheadWinsOnEveryCopy) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    StoreSide b = makeStoreSide(QStringLiteral("dBBBBBBBBBBBB"));
    StoreSide c = makeStoreSide(QStringLiteral("dCCCCCCCCCCCC"));
    b.sql().exec(QStringLiteral("INSERT INTO contacts (id, display_name) VALUES ('c1', 'from b')"));
    runAnHourAhead(b);
    const qint64 ahead = b.entry(QStringLiteral("contacts"), QStringLiteral("c1")).ts;
    // Half an hour of slack is enough here, since the test only needs the time to be well ahead of
    // the clock.
    ASSERT_GT(ahead, nowMs() + kHour / 2);
    ASSERT_EQ(passChanges(b, a).applied, 1);
    ASSERT_EQ(passChanges(b, c).applied, 1);

    const qint64 mark = a.store->maxSeq();
    a.sql().exec(QStringLiteral("UPDATE contacts SET display_name = 'from a' WHERE id = 'c1'"));
    const auto edit = a.entry(QStringLiteral("contacts"), QStringLiteral("c1"));
    // The trigger takes the later of its clock and the old time plus one. With the clock at 1,000
    // and the journaled time at 3,601,000, the edit gets 3,601,001. Stamped with the clock alone
    // it would look an hour older than the change it replaces and lose on b and c.
    EXPECT_EQ(edit.ts, ahead + 1);
    EXPECT_EQ(edit.origin, a.device);

    EXPECT_EQ(passChanges(a, b, mark).applied, 1);
    EXPECT_EQ(passChanges(a, c, mark).applied, 1);
    // The older change coming round again changes nothing.
    EXPECT_EQ(passChanges(b, a).applied, 0);
    EXPECT_EQ(passChanges(b, c).applied, 0);
    for (StoreSide* side : {&a, &b, &c})
        EXPECT_EQ(side->text(QStringLiteral("SELECT display_name FROM contacts WHERE id = 'c1'")),
                  QStringLiteral("from a"))
            << side->device.toStdString();
}

// Every kind of local write of a row whose journal time lies ahead, whatever conflict policy the
// writer's statement names (SQLite hands it down to the triggers' statements).
TEST(SyncJournal, EveryLocalWriteIsStampedAfterATimeAheadAndMovesToANewSeq) {
    struct Case {
        const char* name;
        const char* statement;
        const char* rid;
        const char* op;
    };
    // c2 exists only as a tombstone, so the INSERT OR IGNORE really inserts the contact. If its
    // policy reached the journal write, the conflict with the tombstone would be ignored and the
    // old op, time and origin would stay. For the REPLACE cases SQLite fires delete triggers only
    // when recursive triggers are on, so the insert trigger has to stamp the row correctly by
    // itself.
    const Case cases[] = {
        {"insert or ignore", "INSERT OR IGNORE INTO contacts (id, display_name) VALUES ('c2', 'new')", "c2", "u"},
        {"insert or replace", "INSERT OR REPLACE INTO contacts (id, display_name) VALUES ('c1', 'new')", "c1", "u"},
        {"replace", "REPLACE INTO contacts (id, display_name) VALUES ('c1', 'new')", "c1", "u"},
        {"update", "UPDATE contacts SET display_name = 'new' WHERE id = 'c1'", "c1", "u"},
        {"update or rollback", "UPDATE OR ROLLBACK contacts SET display_name = 'new' WHERE id = 'c1'", "c1", "u"},
        {"update or ignore", "UPDATE OR IGNORE contacts SET display_name = 'new' WHERE id = 'c1'", "c1", "u"},
        {"delete", "DELETE FROM contacts WHERE id = 'c1'", "c1", "d"},
        {"key change, new id", "UPDATE contacts SET id = 'c2' WHERE id = 'c1'", "c2", "u"},
        {"key change, old id", "UPDATE contacts SET id = 'c3' WHERE id = 'c1'", "c1", "d"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new device for each case, so every statement meets the same start: c1 present and c2
        // deleted.
        StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
        a.sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES ('c1')"));
        // c2 was deleted here and its tombstone came from a device ahead.
        a.sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES ('c2')"));
        a.sql().exec(QStringLiteral("DELETE FROM contacts WHERE id = 'c2'"));
        const qint64 ahead = nowMs() + kHour;
        // Makes all journal rows look as if another device had written them an hour ahead. The
        // statement then has to change time and origin, whichever key it touches.
        a.sql().exec(QStringLiteral("UPDATE sync_changes SET ts = ?, origin = 'dZZZZZZZZZZZZ'"), {ahead});
        const qint64 top = a.store->maxSeq();
        a.sql().exec(QString::fromLatin1(k.statement));
        const auto e = a.entry(QStringLiteral("contacts"), QString::fromLatin1(k.rid));
        EXPECT_EQ(e.op, QString::fromLatin1(k.op));
        EXPECT_EQ(e.ts, ahead + 1);
        EXPECT_EQ(e.origin, a.device);
        EXPECT_GT(e.seq, top);
        // A key change puts two rows above `top` in one trigger run. Each needs its own seq, or a
        // peer that stopped at the first would pass over the second.
        EXPECT_EQ(a.count(QStringLiteral("SELECT COUNT(*) FROM sync_changes WHERE seq > ?"), {top}),
                  a.count(QStringLiteral("SELECT COUNT(DISTINCT seq) FROM sync_changes WHERE seq > ?"), {top}));
    }
}

TEST(SyncJournal, ALocalEditOfARowWithAPastTimeTakesTheClock) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    a.sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES ('c1')"));
    // With the old time at 5, the old time plus one is 6 and the clock is far later, so the clock
    // is what the edit gets.
    a.sql().exec(QStringLiteral("UPDATE sync_changes SET ts = 5"));
    const qint64 before = nowMs();
    a.sql().exec(QStringLiteral("UPDATE contacts SET note = 'n' WHERE id = 'c1'"));
    EXPECT_GE(a.entry(QStringLiteral("contacts"), QStringLiteral("c1")).ts, before - 5);
    EXPECT_LE(a.entry(QStringLiteral("contacts"), QStringLiteral("c1")).ts, nowMs() + 5);
}

// A peer that read up to a seq never misses a later change under the same number.
TEST(SyncJournal, AMovedRowTakesASeqAboveRowsThatWereForgotten) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    a.sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES ('c1')"));
    // Members are journaled as well, and these two are written after the contact, so they hold the
    // highest seqs.
    a.store->putMember(QStringLiteral("dBBBBBBBBBBBB"), QStringLiteral("b"), QStringLiteral("linux"));
    a.store->putMember(QStringLiteral("dCCCCCCCCCCCC"), QStringLiteral("c"), QStringLiteral("linux"));
    const qint64 top = a.store->maxSeq();
    a.store->resetMembership();
    // maxSeq has dropped, but the numbers are not free again. For example, with c1 at 1 and the
    // members at 2 and 3, forgetting the members leaves a placeholder at 3, which maxSeq does not
    // count and the triggers do. The edit of c1 then takes 4, where 2 would be missed by a peer
    // that had read up to 3.
    ASSERT_LT(a.store->maxSeq(), top);
    a.sql().exec(QStringLiteral("UPDATE contacts SET note = 'n' WHERE id = 'c1'"));
    EXPECT_GT(a.entry(QStringLiteral("contacts"), QStringLiteral("c1")).seq, top);
    // A first insert of a key takes its seq from the table and not from the upsert, so this path
    // is checked separately.
    a.sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES ('c9')"));
    EXPECT_GT(a.entry(QStringLiteral("contacts"), QStringLiteral("c9")).seq,
              a.entry(QStringLiteral("contacts"), QStringLiteral("c1")).seq);
}

TEST(SyncJournal, InstallReplacesTheTriggersOfAnOlderJournal) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    // What an earlier version of the program left in the file.
    a.sql().exec(QStringLiteral("DROP TRIGGER sync_update_contacts"));
    // This trigger deletes and inserts in place of an upsert and stamps with the clock alone, so
    // it forgets a journaled time that lies ahead.
    a.sql().exec(QStringLiteral(
        "CREATE TRIGGER sync_update_contacts AFTER UPDATE ON contacts WHEN NOT EXISTS (SELECT 1 FROM sync_applying) "
        "BEGIN DELETE FROM sync_changes WHERE tbl = 'contacts' AND rid = NEW.id; INSERT INTO sync_changes (tbl, rid, "
        "op, ts, origin) VALUES ('contacts', NEW.id, 'u', CAST((julianday('now') - 2440587.5) * 86400000 AS "
        "INTEGER), (SELECT v FROM sync_meta WHERE k = 'device')); END"));
    const QString triggers = QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'");
    const qint64 count = a.count(triggers);
    // A trigger with this name already exists, so creating it only when missing would leave the
    // old text in force. The unchanged count shows that none was added or lost; the time at the
    // end shows which text runs.
    a.store->install(a.device);
    EXPECT_EQ(a.count(triggers), count);
    a.sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES ('c1')"));
    const qint64 ahead = nowMs() + kHour;
    a.sql().exec(QStringLiteral("UPDATE sync_changes SET ts = ?"), {ahead});
    a.sql().exec(QStringLiteral("UPDATE contacts SET note = 'n' WHERE id = 'c1'"));
    // The older trigger would give roughly the present time here, an hour less.
    EXPECT_EQ(a.entry(QStringLiteral("contacts"), QStringLiteral("c1")).ts, ahead + 1);
}

TEST(SyncJournal, NothingIsJournaledWhileTheApplyingFlagHoldsARow) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    // The table triggers run only while sync_applying is empty, so a single row silences them all,
    // whatever its value.
    a.sql().exec(QStringLiteral("INSERT INTO sync_applying (x) VALUES (1)"));
    a.sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES ('quiet')"));
    a.sql().exec(QStringLiteral("INSERT INTO app_lists (k, v) VALUES ('x', '1')"));
    a.sql().exec(QStringLiteral("DELETE FROM contacts"));
    // Neither the inserts nor the delete left a trace, so "quiet" has no tombstone either.
    EXPECT_EQ(a.store->maxSeq(), 0);
    a.sql().exec(QStringLiteral("DELETE FROM sync_applying"));
    a.sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES ('heard')"));
    EXPECT_EQ(a.entry(QStringLiteral("contacts"), QStringLiteral("heard")).op, QStringLiteral("u"));
}

TEST(SyncJournal, InstallTwiceCreatesNothingNewAndRewritesTheDevice) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    const QString schema = QStringLiteral("SELECT COUNT(*) FROM sqlite_master");
    const qint64 objects = a.count(schema);
    qint64 present = 0;
    // syncTables also lists tables this database may not have. Only those present get triggers, so
    // only they are counted.
    for (const SyncTableSpec& spec : syncTables()) present += a.sql().tableExists(spec.name) ? 1 : 0;
    EXPECT_GE(present, 17);
    // Three for each table: insert, update and delete, so 17 tables would have 51. A bare
    // underscore in LIKE matches any character, hence the escape.
    EXPECT_EQ(a.count(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE "
                                     "'sync\\_%' ESCAPE '\\' AND tbl_name <> 'sync_changes'")),
              3 * present);
    // And the journal's own, which keeps the highest seq when the newest row leaves.
    EXPECT_EQ(a.count(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = "
                                     "'sync_changes'")),
              1);
    a.sql().exec(QStringLiteral("INSERT INTO sync_applying (x) VALUES (1)"));
    a.store->install(QStringLiteral("dCCCCCCCCCCCC"));
    EXPECT_EQ(a.count(schema), objects);
    EXPECT_EQ(a.store->meta(QStringLiteral("device")), QStringLiteral("dCCCCCCCCCCCC"));
    // A flag left by a stopped apply no longer silences the triggers.
    EXPECT_EQ(a.count(QStringLiteral("SELECT COUNT(*) FROM sync_applying")), 0);
    a.sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES ('c')"));
    // The device id is written as a literal into each trigger. Changing the stored id alone would
    // go on journaling under the old one, so install has to make the triggers again.
    EXPECT_EQ(a.entry(QStringLiteral("contacts"), QStringLiteral("c")).origin, QStringLiteral("dCCCCCCCCCCCC"));
}

// Every road by which a journal's database comes under another device id: the triggers then
// journal under the new id, and the stored id changes with them.
TEST(SyncJournal, AJournalUnderAnotherDeviceIdMovesToThisOneWithItsTriggers) {
    const QString other = QStringLiteral("dOOOOOOOOOOOO");
    const QString mine = QStringLiteral("dMMMMMMMMMMMM");
    struct Road {
        const char* label;
        // How the database reaches this device: the file copied elsewhere, or the same file.
        bool copied;
        // The step of this device that meets it: its binding (followDevice) or its node's start (install).
        bool binding;
    };
    const Road roads[] = {
        {"a workspace copied from another machine, bound", true, true},
        {"a backup of another device restored here, its node started", true, false},
        {"a reset that made this device a new id, bound", false, true},
        {"a reset that made this device a new id, its node started", false, false},
    };
    for (const Road& road : roads) {
        StoreSide theirs = makeStoreSide(other);
        theirs.sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES ('before')"));
        // Copies the pointers only, so `here` is still the same database. That is what the reset
        // cases need; the copied cases replace `db` below.
        StoreSide here = theirs;
        if (road.copied) {
            here.folder = theirs.folder + QStringLiteral("-copy");
            ASSERT_TRUE(QDir().mkpath(here.folder + QStringLiteral("/db")));
            // Writes a full copy of the database, so the journal, the stored id and the triggers
            // naming the other device all come along. SQLite creates the file but not its folder,
            // which is why the folder is made first.
            theirs.sql().exec(QStringLiteral("VACUUM INTO ?"), {here.folder + QStringLiteral("/db/tavir_scripture.sqlite")});
            here.db = AppDatabase::openForPath(here.folder + QStringLiteral("/db/tavir_scripture.sqlite"));
        }
        here.device = mine;
        // makeStoreOf reads the folder and database as they are now, so it has to follow both
        // assignments. The store inherited from `theirs` would write to the first file.
        here.store = makeStoreOf(here);
        if (road.binding)
            here.store->followDevice(mine);
        else
            here.store->install(mine);
        EXPECT_EQ(here.store->meta(QStringLiteral("device")), mine) << road.label;
        here.sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES ('after')"));
        // The insert makes a new journal row, while this update rewrites one that carries the
        // other device's id. Both ways have to end with the new id.
        here.sql().exec(QStringLiteral("UPDATE contacts SET note = 'n' WHERE id = 'before'"));
        for (const char* rid : {"after", "before"})
            EXPECT_EQ(here.entry(QStringLiteral("contacts"), QString::fromLatin1(rid)).origin, mine) << road.label << " " << rid;
        // Only a real copy leaves a second file to check. In the reset cases `theirs` is the very
        // database that has just changed its id.
        if (road.copied) {
            theirs.sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES ('theirs')"));
            EXPECT_EQ(theirs.entry(QStringLiteral("contacts"), QStringLiteral("theirs")).origin, other) << road.label;
        }
    }
    // A database without a journal is left without one.
    StoreSide bare = makeStoreSide(other, false);
    // Unlike install, followDevice moves a journal that exists and does not create one.
    bare.store->followDevice(mine);
    EXPECT_FALSE(bare.sql().tableExists(QStringLiteral("sync_meta")));
}

TEST(SyncJournal, ASyncedTableMadeAfterInstallGetsItsTriggersAtTheNextInstall) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    a.sql().exec(QStringLiteral("CREATE TABLE biz_settings (key TEXT PRIMARY KEY, value TEXT)"));
    a.sql().exec(QStringLiteral("INSERT INTO biz_settings (key, value) VALUES ('early', '1')"));
    // An empty op is how entry reports that there is no journal row.
    EXPECT_EQ(a.entry(QStringLiteral("biz_settings"), QStringLiteral("early")).op, QString());
    a.store->install(a.device);
    a.sql().exec(QStringLiteral("INSERT INTO biz_settings (key, value) VALUES ('late', '2')"));
    EXPECT_EQ(a.entry(QStringLiteral("biz_settings"), QStringLiteral("late")).op, QStringLiteral("u"));
}

TEST(SyncJournal, AStartHoldsListTimesToTheBoundThatApplyingKeeps) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    a.sql().exec(QStringLiteral("INSERT INTO app_lists (k, v, d) VALUES ('hour', '1', ''), ('far', '1', ''), "
                                "('gone', '1', '')"));
    // Leaves a tombstone, so the check also covers the journal time of a row that is gone from its
    // table.
    a.sql().exec(QStringLiteral("DELETE FROM app_lists WHERE k = 'gone'"));
    // Read before the restart, as `after` is read behind it. The restart takes its own clock in
    // between, so a time cut to the bound has to land between now and after, each plus
    // kMostAheadMs.
    const qint64 now = nowMs();
    a.sql().exec(QStringLiteral("UPDATE sync_changes SET ts = ? WHERE tbl = 'app_lists' AND rid = 'hour'"), {now + kHour});
    a.sql().exec(QStringLiteral("UPDATE sync_changes SET ts = ? WHERE tbl = 'app_lists' AND rid <> 'hour'"),
                 {now + 3 * 24 * kHour});
    restartStore(a);
    const qint64 after = nowMs();
    // An hour ahead is what a peer's clock may be: kept, as applying keeps it.
    EXPECT_EQ(a.entry(QStringLiteral("app_lists"), QStringLiteral("hour")).ts, now + kHour);
    for (const QString& key : {QStringLiteral("far"), QStringLiteral("gone")}) {
        const qint64 ts = a.entry(QStringLiteral("app_lists"), key).ts;
        EXPECT_GE(ts, now + SyncStore::kMostAheadMs) << key.toStdString();
        EXPECT_LE(ts, after + SyncStore::kMostAheadMs) << key.toStdString();
    }
}

TEST(SyncJournal, TimesTooFarAheadAreHeldToTheBoundWhenApplied) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    const QString peer = QStringLiteral("dZZZZZZZZZZZZ");
    const qint64 now = nowMs();
    // 30 * 24 is 720 and is then multiplied as a qint64, giving 2,592,000,000 ms, more than a
    // 32-bit int can hold.
    const qint64 far = now + 30 * 24 * kHour;
    const QList<SyncChange> changes{
        makeChange(QStringLiteral("contacts"), QStringLiteral("c1"), QStringLiteral("u"), far, peer,
                   nlohmann::ordered_json{{"id", "c1"}, {"display_name", "far"}}),
        makeChange(QStringLiteral("contacts"), QStringLiteral("c2"), QStringLiteral("u"), now + kHour, peer,
                   nlohmann::ordered_json{{"id", "c2"}, {"display_name", "hour"}}),
    };
    // Both count as applied: a time too far ahead does not cost the change its row, it only lowers
    // the time that is journaled.
    ASSERT_EQ(a.store->applyNow(changes).applied, 2);
    const qint64 after = nowMs();
    const qint64 held = a.entry(QStringLiteral("contacts"), QStringLiteral("c1")).ts;
    EXPECT_GE(held, now + SyncStore::kMostAheadMs);
    EXPECT_LE(held, after + SyncStore::kMostAheadMs);
    EXPECT_EQ(a.entry(QStringLiteral("contacts"), QStringLiteral("c2")).ts, now + kHour);
    // A local edit is still stamped after it.
    a.sql().exec(QStringLiteral("UPDATE contacts SET display_name = 'mine' WHERE id = 'c1'"));
    // Later edits count on from the journaled time. Without the bound, one peer with a wrong clock
    // would push every later edit of this row a month ahead.
    EXPECT_EQ(a.entry(QStringLiteral("contacts"), QStringLiteral("c1")).ts, held + 1);
}

TEST(SyncJournal, AListEditAfterAChangeFromAClockAheadWinsOnBothCopiesAcrossARestart) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    StoreSide b = makeStoreSide(QStringLiteral("dBBBBBBBBBBBB"));
    b.sql().exec(QStringLiteral("INSERT INTO app_lists (k, v, d) VALUES ('recent', 'from b', ?)"),
                 {isoTime(QDateTime::currentDateTime())});
    runAnHourAhead(b);
    ASSERT_EQ(passChanges(b, a).applied, 1);
    // The copy that took the change starts again before its own edit.
    restartStore(a);
    const qint64 mark = a.store->maxSeq();
    a.sql().exec(QStringLiteral("UPDATE app_lists SET v = 'from a' WHERE k = 'recent'"));
    EXPECT_EQ(passChanges(a, b, mark).applied, 1);
    EXPECT_EQ(passChanges(b, a).applied, 0);
    for (StoreSide* side : {&a, &b})
        EXPECT_EQ(side->text(QStringLiteral("SELECT v FROM app_lists WHERE k = 'recent'")), QStringLiteral("from a"))
            << side->device.toStdString();
}

TEST(SyncJournal, SeedingDatesRowsByTheirOwnTimesAndRunsOnce) {
    // Installed later by hand: the rows have to be in their tables before the triggers exist, or
    // they would be journaled with the present time.
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"), false);
    a.sql().exec(QStringLiteral("INSERT INTO contacts (id, updated_at) VALUES ('c', '2024-03-05T14:07:09.123Z'), "
                                "('undated', '')"));
    a.sql().exec(QStringLiteral("INSERT INTO holy_day_notes (storage_key, ts) VALUES ('h', 1700000000000), "
                                "('zero', 0)"));
    a.sql().exec(QStringLiteral("INSERT INTO sync_prefs (k, v) VALUES ('p', 'x')"));
    a.sql().exec(QStringLiteral("INSERT INTO app_lists (k, v, d) VALUES ('l', '[]', ?)"),
                 {isoTime(QDateTime::fromMSecsSinceEpoch(1600000000000))});
    // install makes the journal and its triggers, and seedExisting then fills in the rows already
    // there. The journal has to exist first.
    a.store->install(a.device);
    a.store->seedExisting();
    struct Case {
        const char* table;
        const char* rid;
        qint64 ts;
    };
    // A row with an empty or zero time, or from a table without a time column, is given 1. That is
    // older than any real date, so a dated change to the same row from a peer wins.
    const Case cases[] = {
        {"contacts", "c", QDateTime::fromString(QStringLiteral("2024-03-05T14:07:09.123Z"), Qt::ISODateWithMs)
                              .toMSecsSinceEpoch()},
        {"contacts", "undated", 1},
        {"holy_day_notes", "h", 1700000000000},
        {"holy_day_notes", "zero", 1},
        {"sync_prefs", "p", 1},
        {"app_lists", "l", 1600000000000},
    };
    for (const Case& c : cases) {
        const auto e = a.entry(QString::fromLatin1(c.table), QString::fromLatin1(c.rid));
        EXPECT_EQ(e.op, QStringLiteral("u")) << c.table << " " << c.rid;
        EXPECT_EQ(e.origin, a.device) << c.table << " " << c.rid;
        // The 1 ms allows for rounding when a stored text time becomes milliseconds. The doubles
        // lose nothing themselves, as these values are far below 2 to the power 53.
        EXPECT_NEAR(double(e.ts), double(c.ts), 1) << c.table << " " << c.rid;
    }
    // A second seeding that wrote again would move rows to new seqs, and peers would be sent the
    // whole database once more.
    const qint64 seq = a.store->maxSeq();
    const qint64 rows = a.count(QStringLiteral("SELECT COUNT(*) FROM sync_changes"));
    a.store->seedExisting();
    EXPECT_EQ(a.store->maxSeq(), seq);
    EXPECT_EQ(a.count(QStringLiteral("SELECT COUNT(*) FROM sync_changes")), rows);
}

TEST(SyncJournal, ResetMembershipForgetsMembersAndCursorsWithoutJournalingIt) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    a.store->putMember(QStringLiteral("dBBBBBBBBBBBB"), QStringLiteral("Tab"), QStringLiteral("Linux"));
    a.store->setCursor(QStringLiteral("dBBBBBBBBBBBB#e1"), 9);
    // A key of another form than the device keys, to show that the reset clears the whole cursor
    // table.
    a.store->setCursor(QStringLiteral("x|partner"), 4);
    a.sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES ('kept')"));
    const qint64 seq = a.store->maxSeq();
    a.store->resetMembership();
    EXPECT_TRUE(a.store->members().isEmpty());
    EXPECT_EQ(a.count(QStringLiteral("SELECT COUNT(*) FROM sync_cursors")), 0);
    // Tombstones here would travel to peers and remove the members there as well.
    EXPECT_EQ(a.count(QStringLiteral("SELECT COUNT(*) FROM sync_changes WHERE tbl = 'sync_members'")), 0);
    // The flag has to be lifted again, or later edits on this device would go unjournaled.
    EXPECT_EQ(a.count(QStringLiteral("SELECT COUNT(*) FROM sync_applying")), 0);
    EXPECT_EQ(a.entry(QStringLiteral("contacts"), QStringLiteral("kept")).op, QStringLiteral("u"));
    // The contact was journaled after the member and holds the highest seq, so removing the
    // member's row does not lower maxSeq.
    EXPECT_EQ(a.store->maxSeq(), seq);
}

TEST(SyncJournal, TheEpochIsTwelveCharactersMadeOnceAndKept) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    StoreSide b = makeStoreSide(QStringLiteral("dBBBBBBBBBBBB"));
    // install does not make an epoch; the first call of epoch() does, and stores it.
    EXPECT_EQ(a.store->meta(QStringLiteral("epoch")), QString());
    const QString epoch = a.store->epoch();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-z0-9]{12}$")).match(epoch).hasMatch()) << epoch.toStdString();
    EXPECT_EQ(a.store->epoch(), epoch);
    // A second store over the same connection gives the same value, so the epoch belongs to the
    // database and not to the store object. The empty folder function is enough, as no file is
    // looked up.
    EXPECT_EQ(SyncStore(a.db->connection(), {}).epoch(), epoch);
    EXPECT_NE(b.store->epoch(), epoch);
}

TEST(SyncJournal, CursorsOnlyRiseAndLastSyncTimesTakeEachDevicesLatest) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    // An unknown peer reads as 0, which as a starting seq asks for everything.
    EXPECT_EQ(a.store->cursorOf(QStringLiteral("dB#one")), 0);
    a.store->setCursor(QStringLiteral("dB#one"), 40);
    // A lower value that arrives late is ignored; taking it would fetch changes 13 to 40 again.
    a.store->setCursor(QStringLiteral("dB#one"), 12);
    EXPECT_EQ(a.store->cursorOf(QStringLiteral("dB#one")), 40);
    EXPECT_GE(a.count(QStringLiteral("SELECT last_sync FROM sync_cursors WHERE peer = 'dB#one'")), nowMs() - 5000);

    a.sql().exec(QStringLiteral("DELETE FROM sync_cursors"));
    // Times are grouped by the part of the key before "#": dB takes the larger of 300 and 500, dC
    // the larger of 200 and 50, and dD has no "#" and stands for itself.
    a.sql().exec(QStringLiteral("INSERT INTO sync_cursors (peer, recv_seq, last_sync) VALUES ('dB#one', 1, 300), "
                                "('dB#two', 1, 500), ('dC#x', 1, 200), ('dD', 1, 100), ('dC#y', 1, 50)"));
    const QMap<QString, qint64> times = a.store->lastSyncTimes();
    const QMap<QString, qint64> expected{{QStringLiteral("dB"), 500}, {QStringLiteral("dC"), 200},
                                         {QStringLiteral("dD"), 100}};
    EXPECT_EQ(times, expected);
    EXPECT_EQ(syncCursorKey(QStringLiteral("dB"), QStringLiteral("e")), QStringLiteral("dB#e"));
    // Without a second part the key is the bare device id, with no trailing "#".
    EXPECT_EQ(syncCursorKey(QStringLiteral("dB"), QString()), QStringLiteral("dB"));
}

TEST(SyncJournal, PutMemberKeepsKnownNamesButAlwaysTakesTheStatus) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    a.store->putMember(QStringLiteral("dB"), QStringLiteral("Tablet"), QStringLiteral("Linux"), QStringLiteral("dA"));
    // The empty name and platform leave the known ones in place, and the first added_by stays
    // although a different one is given. Only the status is overwritten.
    a.store->putMember(QStringLiteral("dB"), QString(), QString(), QStringLiteral("dZ"), QStringLiteral("left"));
    const std::optional<SyncMember> m = a.store->member(QStringLiteral("dB"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->name, QStringLiteral("Tablet"));
    EXPECT_EQ(m->platform, QStringLiteral("Linux"));
    EXPECT_EQ(m->status, QStringLiteral("left"));
    EXPECT_FALSE(m->ok());
    EXPECT_EQ(a.text(QStringLiteral("SELECT added_by FROM sync_members WHERE device_id = 'dB'")), QStringLiteral("dA"));
    EXPECT_FALSE(a.store->member(QStringLiteral("dNone")));
    // Members are a synced table like the others.
    EXPECT_EQ(a.entry(QStringLiteral("sync_members"), QStringLiteral("dB")).op, QStringLiteral("u"));

    // This ts is the member row's own column, not the journal time. Setting dB to 5 and dC to 1
    // makes the list order follow ts and not the order of adding.
    a.sql().exec(QStringLiteral("UPDATE sync_members SET ts = 5 WHERE device_id = 'dB'"));
    a.store->putMember(QStringLiteral("dC"), QStringLiteral("Phone"), QStringLiteral("Android"));
    a.sql().exec(QStringLiteral("UPDATE sync_members SET ts = 1 WHERE device_id = 'dC'"));
    QStringList order;
    for (const SyncMember& member : a.store->members()) order << member.deviceId;
    EXPECT_EQ(order, QStringList({QStringLiteral("dC"), QStringLiteral("dB")}));
}

TEST(SyncJournal, MetaAndCountersStartEmpty) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    EXPECT_EQ(a.store->meta(QStringLiteral("nothing")), QString());
    // Installing journals nothing by itself.
    EXPECT_EQ(a.store->maxSeq(), 0);
    EXPECT_FALSE(a.store->established());
    a.store->setMeta(QStringLiteral("role"), QStringLiteral("owner"));
    EXPECT_TRUE(a.store->established());
    // An empty role counts as no role, so this undoes the line that made the store established.
    a.store->setMeta(QStringLiteral("role"), QString());
    EXPECT_FALSE(a.store->established());
}

// The journal as another SQLite program reads it from the workspace file.
TEST(SyncJournal, TheSqliteToolSeesTheTriggerTextsAndAnIntactFile) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    a.sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES ('c')"));
    const QString file = a.db->path();
    // 2440587.5 is the Julian day on which Unix time starts. The difference is in days, and a day
    // has 86,400,000 ms, so half a day gives 43,200,000.
    const QString now = QStringLiteral("CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)");
    const QString device = QLatin1Char('\'') + a.device + QLatin1Char('\'');
    // The tail shared by the table triggers, used when the key is already journaled. It moves the
    // row above the highest seq and keeps time rising: an old time of 250 gives 251 with the clock
    // at 100, and 300 with the clock at 300.
    const QString upsert = QStringLiteral(
        " ON CONFLICT(tbl, rid) DO UPDATE SET seq = 1 + (SELECT MAX(seq) FROM sync_changes), op = excluded.op, ts = "
        "MAX(excluded.ts, ts + 1), origin = excluded.origin");
    // The whole text is compared, so a change in how the triggers are built has to be repeated
    // here.
    EXPECT_EQ(sqliteCli(file, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'sync_insert_contacts'")),
              QStringLiteral("CREATE TRIGGER sync_insert_contacts AFTER INSERT ON contacts WHEN NOT EXISTS (SELECT 1 "
                             "FROM sync_applying) BEGIN INSERT INTO sync_changes (tbl, rid, op, ts, origin) VALUES "
                             "('contacts', NEW.id, 'u', ") +
                  now + QStringLiteral(", ") + device + QLatin1Char(')') + upsert + QStringLiteral("; END"));
    EXPECT_EQ(
        sqliteCli(file, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'sync_delete_contact_group_members'")),
        QStringLiteral("CREATE TRIGGER sync_delete_contact_group_members AFTER DELETE ON contact_group_members WHEN NOT "
                       "EXISTS (SELECT 1 FROM sync_applying) BEGIN INSERT INTO sync_changes (tbl, rid, op, ts, origin) "
                       "VALUES ('contact_group_members', OLD.contact_id || char(31) || OLD.group_id, 'd', ") +
            now + QStringLiteral(", ") + device + QLatin1Char(')') + upsert + QStringLiteral("; END"));
    // The tombstone is written first, so the new id gets the higher seq. IS NOT compares NULL keys
    // as well, which <> would not. The WHERE also keeps SQLite from reading the ON of ON CONFLICT
    // as part of a join.
    EXPECT_EQ(sqliteCli(file, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'sync_update_contacts'")),
              QStringLiteral("CREATE TRIGGER sync_update_contacts AFTER UPDATE ON contacts WHEN NOT EXISTS (SELECT 1 "
                             "FROM sync_applying) BEGIN INSERT INTO sync_changes (tbl, rid, op, ts, origin) SELECT "
                             "'contacts', OLD.id, 'd', ") +
                  now + QStringLiteral(", ") + device + QStringLiteral(" WHERE OLD.id IS NOT NEW.id") + upsert +
                  QStringLiteral("; INSERT INTO sync_changes (tbl, rid, op, ts, origin) VALUES ('contacts', NEW.id, "
                                 "'u', ") +
                  now + QStringLiteral(", ") + device + QLatin1Char(')') + upsert + QStringLiteral("; END"));
    // Acts only when the deleted row held the highest seq. A placeholder then keeps that number,
    // so MAX(seq) in the other triggers does not fall back. It uses the seq as its row id so that
    // it cannot clash with an older placeholder, which is removed only afterwards.
    EXPECT_EQ(sqliteCli(file, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'sync_changes_keep_top'")),
              QStringLiteral("CREATE TRIGGER sync_changes_keep_top AFTER DELETE ON sync_changes WHEN OLD.seq > "
                             "COALESCE((SELECT MAX(seq) FROM sync_changes), 0) BEGIN INSERT INTO sync_changes (seq, "
                             "tbl, rid, op, ts, origin) VALUES (OLD.seq, '', OLD.seq, '-', 0, ''); DELETE FROM "
                             "sync_changes WHERE tbl = '' AND seq < OLD.seq; END"));
    EXPECT_EQ(sqliteCli(file, QStringLiteral("SELECT origin FROM sync_changes WHERE rid = 'c'")), a.device);
    // Another program's delete of the newest row leaves the placeholder too.
    sqliteCli(file, QStringLiteral("DELETE FROM sync_changes WHERE rid = 'c'"));
    // The contact was the only journal row, at seq 1. Its placeholder has the same seq, an empty
    // table name and the seq again as row id.
    EXPECT_EQ(sqliteCli(file, QStringLiteral("SELECT seq || ':' || tbl || ':' || rid FROM sync_changes")),
              QStringLiteral("1::1"));
    EXPECT_EQ(sqliteCli(file, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

} // namespace
} // namespace zelvora::test
