/*
 * Checks that a seq in sync_changes, which peers use as their reading cursor, is not given twice
 * after the newest journal rows are deleted. A delete at the top leaves one placeholder row with
 * an empty tbl that holds the highest number given, and the next write numbers above it. Readers
 * pass over that row, so maxSeq can be lower than the highest number given. The tests pair ways of
 * losing rows with ways of writing, then cover the readers and the rebuild of an older journal
 * that used AUTOINCREMENT.
 */
#include "sync/store/sync_store_fixture.h"

#include "services/sync/store/sync_snapshot.h"
#include "util/iso_time.h"

#include <QSet>
#include <functional>

namespace zelvora::test {
namespace {

// The journal rows that leave as the newest; the highest seq given before they left.
struct NewestRowsGone {
    const char* name;
    // Has to read the highest seq before deleting anything, because maxSeq passes over the
    // placeholder and falls back once the rows are gone.
    std::function<qint64(StoreSide&)> forget;
};

// A writer that gives a seq, and the seq it gave.
struct SeqWriter {
    const char* name;
    // Reads the number back from the journal entry of the row it wrote, so the check rests on what
    // was stored.
    std::function<qint64(StoreSide&)> write;
};

// The names are collected in full before the first drop, so the schema does not change under a
// running query. Quoting lets unusual trigger names through.
void dropEveryTrigger(StoreSide& a) {
    for (const QVariantMap& row : a.sql().query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger'")))
        a.sql().exec(QStringLiteral("DROP TRIGGER \"") + row.value(QStringLiteral("name")).toString() +
                     QLatin1Char('"'));
}

// Rows "seq tbl rid" at or below a seq, placeholders included.
QSet<QString> numbersUpTo(StoreSide& a, qint64 seq) {
    // Each string joins number, table and row id, so a different row on an old number gives a
    // string that was not there before. The placeholder at 5 reads as 5, an empty table name and 5
    // again.
    QSet<QString> out;
    for (const QVariantMap& row : a.sql().query(
             QStringLiteral("SELECT seq || ' ' || tbl || ' ' || rid AS e FROM sync_changes WHERE seq <= ?"), {seq}))
        out.insert(row.value(QStringLiteral("e")).toString());
    return out;
}

TEST(SyncJournalNumbering, ASeqGivenOnceNeverComesAgainAfterTheNewestRowsLeave) {
    // Each of these starts from c1 and c2 at 1 and 2 and three members at 3 to 5. Deleting the
    // members leaves 2 as the newest change while 5 stays used up, so the next write has to get 6.
    const QList<NewestRowsGone> forgets = {
        {"members reset",
         [](StoreSide& a) {
             const qint64 top = a.store->maxSeq();
             a.store->resetMembership();
             return top;
         }},
        {"a table's changes forgotten",
         [](StoreSide& a) {
             const qint64 top = a.store->maxSeq();
             a.sql().exec(QStringLiteral("DELETE FROM sync_changes WHERE tbl = 'sync_members'"));
             return top;
         }},
        {"forgotten, then a restart",
         [](StoreSide& a) {
             const qint64 top = a.store->maxSeq();
             a.sql().exec(QStringLiteral("DELETE FROM sync_changes WHERE tbl = 'sync_members'"));
             // Reopening the store shows that the highest number is kept in the database and not
             // in the memory of the store object.
             restartStore(a);
             return top;
         }},
        // A staged restore drops every trigger of the file; the start after it writes them again.
        {"forgotten, then the triggers dropped as a restore does, then a start",
         [](StoreSide& a) {
             const qint64 top = a.store->maxSeq();
             // This delete comes before the triggers are dropped, because a trigger is what leaves
             // the placeholder. The new start then has to respect a placeholder it did not write.
             a.sql().exec(QStringLiteral("DELETE FROM sync_changes WHERE tbl = 'sync_members'"));
             dropEveryTrigger(a);
             restartStore(a);
             return top;
         }},
        // An edit moves its row to the top; the row then leaves alone.
        {"the row an edit moved up",
         [](StoreSide& a) {
             // The edit moves c2 from 2 to 6, above the members. Deleting that single row leaves 5
             // as the newest change, and 6 must still not come again.
             a.sql().exec(QStringLiteral("UPDATE contacts SET note = 'moved' WHERE id = 'c2'"));
             const qint64 top = a.store->maxSeq();
             a.sql().exec(QStringLiteral("DELETE FROM sync_changes WHERE tbl = 'contacts' AND rid = 'c2'"));
             return top;
         }},
        {"the newest rows one by one, newest first",
         [](StoreSide& a) {
             const qint64 top = a.store->maxSeq();
             // The three steps take the members at 5, 4 and 3. The placeholder left by the first
             // step must survive the next two, although they delete rows with lower numbers.
             for (qint64 seq = top; seq > top - 3; --seq)
                 a.sql().exec(QStringLiteral("DELETE FROM sync_changes WHERE seq = ?"), {seq});
             return top;
         }},
        {"every row",
         [](StoreSide& a) {
             const qint64 top = a.store->maxSeq();
             // No change is left to count from, so the placeholder alone carries the number on.
             a.sql().exec(QStringLiteral("DELETE FROM sync_changes"));
             return top;
         }},
        // A placeholder left by an earlier purge is itself the newest row when a later one runs.
        {"two purges, the second over the first one's placeholder",
         [](StoreSide& a) {
             // Deleting the last member puts the placeholder at 5 and leaves 4 as the newest
             // change.
             a.sql().exec(QStringLiteral("DELETE FROM sync_changes WHERE tbl = 'sync_members' AND rid = ?"),
                          {QStringLiteral("dDDDDDDDDDDDD")});
             // Asks the table directly, since maxSeq would answer 4 here and miss the
             // placeholder's 5.
             const qint64 top = a.count(QStringLiteral("SELECT MAX(seq) FROM sync_changes"));
             // The range starts at 4 and so takes the member there and the placeholder at 5 in one
             // statement. The number 5 has to outlive the deletion of the very row that held it.
             a.sql().exec(QStringLiteral("DELETE FROM sync_changes WHERE seq >= ?"), {a.store->maxSeq()});
             return top;
         }},
    };
    // These writers reach the journal by different paths: triggers that insert or move a row,
    // changes applied from a peer, and seeding. Each path has to number above the placeholder.
    const QList<SeqWriter> writers = {
        {"a new row",
         [](StoreSide& a) {
             a.sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES ('c9')"));
             return a.entry(QStringLiteral("contacts"), QStringLiteral("c9")).seq;
         }},
        {"an edit of a journaled row",
         [](StoreSide& a) {
             // The journal holds one row per table and row id, so this edit moves c1's existing
             // row to a new number. If the purge took that row, the edit inserts a fresh one.
             a.sql().exec(QStringLiteral("UPDATE contacts SET note = 'n' WHERE id = 'c1'"));
             return a.entry(QStringLiteral("contacts"), QStringLiteral("c1")).seq;
         }},
        {"an edit of a row whose journal row was forgotten",
         [](StoreSide& a) {
             // q1 is inserted while sync_applying holds a row, so it has no journal row. The later
             // edit therefore has to insert one where it would normally move one.
             a.sql().exec(QStringLiteral("INSERT INTO sync_applying (x) VALUES (1)"));
             a.sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES ('q1')"));
             a.sql().exec(QStringLiteral("DELETE FROM sync_applying"));
             a.sql().exec(QStringLiteral("UPDATE contacts SET note = 'n' WHERE id = 'q1'"));
             return a.entry(QStringLiteral("contacts"), QStringLiteral("q1")).seq;
         }},
        {"a peer's change",
         [](StoreSide& a) {
             // A peer's change takes a number from this journal on arrival, since seq counts local
             // order and is not part of the change passed in.
             a.store->applyNow({makeChange(QStringLiteral("contacts"), QStringLiteral("p1"), QStringLiteral("u"),
                                           nowMs(), QStringLiteral("dPPPPPPPPPPPP"),
                                           nlohmann::ordered_json{{"id", "p1"}})});
             return a.entry(QStringLiteral("contacts"), QStringLiteral("p1")).seq;
         }},
        {"a peer's change of a journaled row",
         [](StoreSide& a) {
             // The added hour puts the peer's change after the local write of c1, so that the
             // peer's version is the one kept.
             a.store->applyNow({makeChange(QStringLiteral("contacts"), QStringLiteral("c1"), QStringLiteral("u"),
                                           nowMs() + 3600 * 1000, QStringLiteral("dPPPPPPPPPPPP"),
                                           nlohmann::ordered_json{{"id", "c1"}, {"note", "peer"}})});
             return a.entry(QStringLiteral("contacts"), QStringLiteral("c1")).seq;
         }},
        // The tombstone of a row id the journal never held.
        {"a key change of a row made while the journal was silent",
         [](StoreSide& a) {
             // Setting and clearing the flag in one transaction keeps it from staying behind if a
             // step between them fails.
             a.sql().transaction([&] {
                 a.sql().exec(QStringLiteral("INSERT INTO sync_applying (x) VALUES (1)"));
                 a.sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES ('k1')"));
                 a.sql().exec(QStringLiteral("DELETE FROM sync_applying"));
             });
             a.sql().exec(QStringLiteral("UPDATE contacts SET id = 'k2' WHERE id = 'k1'"));
             // Changing the key journals two rows: a tombstone for k1 and then a change for k2.
             // The writer returns the lower of the two numbers, so the check against the old top
             // covers both.
             EXPECT_GT(a.entry(QStringLiteral("contacts"), QStringLiteral("k2")).seq,
                       a.entry(QStringLiteral("contacts"), QStringLiteral("k1")).seq);
             return a.entry(QStringLiteral("contacts"), QStringLiteral("k1")).seq;
         }},
        {"seeding a row made while the journal was silent",
         [](StoreSide& a) {
             a.sql().transaction([&] {
                 a.sql().exec(QStringLiteral("INSERT INTO sync_applying (x) VALUES (1)"));
                 a.sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES ('s1')"));
                 a.sql().exec(QStringLiteral("DELETE FROM sync_applying"));
             });
             // Seeding gives a journal row to s1, which the silent insert left without one.
             a.store->seedExisting();
             return a.entry(QStringLiteral("contacts"), QStringLiteral("s1")).seq;
         }},
    };
    // The eight removals and seven writers make 56 pairs. Each pair gets a new store, because both
    // steps alter the numbering that the next pair would start from.
    for (const NewestRowsGone& gone : forgets) {
        for (const SeqWriter& writer : writers) {
            SCOPED_TRACE(std::string(gone.name) + " / " + writer.name);
            StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
            // The order matters: contacts take 1 and 2 and the members 3 to 5, so removing the
            // members removes the newest rows.
            a.sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES ('c1'), ('c2')"));
            a.store->putMember(QStringLiteral("dBBBBBBBBBBBB"), QStringLiteral("b"), QStringLiteral("linux"));
            a.store->putMember(QStringLiteral("dCCCCCCCCCCCC"), QStringLiteral("c"), QStringLiteral("linux"));
            a.store->putMember(QStringLiteral("dDDDDDDDDDDDD"), QStringLiteral("d"), QStringLiteral("linux"));
            const qint64 given = gone.forget(a);
            // Guards the test itself. If the newest change were still in place, a higher number
            // would follow without any help from a placeholder.
            ASSERT_LT(a.store->maxSeq(), given) << "the newest rows are still there";
            // Taken after the removal and before the write. Rows may leave this set, as when c1
            // moves up or the placeholder gives way, so the later check asks for no new members
            // and not for equality.
            const QSet<QString> before = numbersUpTo(a, given);
            const qint64 seq = writer.write(a);
            EXPECT_GT(seq, given);
            // Nothing else the write journaled took an old number either.
            EXPECT_TRUE(before.contains(numbersUpTo(a, given))) << numbersUpTo(a, given).values().join(u',').toStdString();
            // After a write the top row is a real change again, so maxSeq and the plain maximum
            // agree. A placeholder left above it would make them differ.
            EXPECT_EQ(a.store->maxSeq(), a.count(QStringLiteral("SELECT MAX(seq) FROM sync_changes")));
        }
    }
}

// A peer that read everything before the purge gets every change after it, and nothing again.
TEST(SyncJournalNumbering, APeersCursorAfterAPurgeReceivesExactlyTheLaterChanges) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    a.sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES ('c1'), ('c2')"));
    a.store->putMember(QStringLiteral("dBBBBBBBBBBBB"), QStringLiteral("b"), QStringLiteral("linux"));
    a.store->putMember(QStringLiteral("dCCCCCCCCCCCC"), QStringLiteral("c"), QStringLiteral("linux"));
    const SyncPage read = a.store->changesSince(0);
    // Two contacts and two members make four changes, which puts the peer's cursor at 4.
    ASSERT_EQ(read.changes.size(), 4);
    const qint64 cursor = read.upto;
    a.sql().exec(QStringLiteral("DELETE FROM sync_changes WHERE tbl = 'sync_members'"));
    // The members at 3 and 4 are gone, but the peer has read past them and gets nothing new.
    EXPECT_TRUE(a.store->changesSince(cursor).changes.isEmpty());

    // The three writes take 5, 6 and 7. Had c3 been given the freed number 3, it would lie below
    // the cursor at 4 and the peer would not receive it.
    a.sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES ('c3')"));
    a.sql().exec(QStringLiteral("UPDATE contacts SET note = 'n' WHERE id = 'c1'"));
    a.sql().exec(QStringLiteral("DELETE FROM contacts WHERE id = 'c2'"));
    const SyncPage later = a.store->changesSince(cursor);
    QStringList got;
    for (const SyncChange& c : later.changes) got << c.rid + QLatin1Char(':') + c.op;
    // Changes come in seq order: the new c3, then c1 at its moved place, then the tombstone of c2.
    // The older entries of c1 and c2 do not appear, as each row has one journal entry.
    EXPECT_EQ(got, QStringList({QStringLiteral("c3:u"), QStringLiteral("c1:u"), QStringLiteral("c2:d")}));
    EXPECT_EQ(later.upto, a.store->maxSeq());
    // Reading on from the returned upto gives nothing, so the peer does not get a change twice.
    EXPECT_TRUE(a.store->changesSince(later.upto).changes.isEmpty());
    // The same through the served text.
    const SyncPageText text = a.store->changesTextSince(cursor);
    EXPECT_EQ(text.count, 3);
    EXPECT_EQ(text.upto, later.upto);
}

QStringList tablesAndRids(const QList<SyncChange>& changes) {
    QStringList out;
    for (const SyncChange& c : changes) out << c.table + QLatin1Char('/') + c.rid;
    return out;
}

// What every way of reading the journal's changes gives: each page form, filtered or not, and
// pages of one row walked to the end.
void expectJournalReadsAs(StoreSide& a, const QStringList& all, qint64 newest) {
    // The newest number is that of the newest change, even when a placeholder sits above it.
    EXPECT_EQ(a.store->maxSeq(), newest);
    struct Read {
        const char* name;
        SyncPageOptions options;
    };
    // The callers journal nothing but contacts written on this device, so neither filter removes a
    // change. All three reads must therefore give the same list, and a placeholder that slips
    // through one form of the query would show.
    SyncPageOptions tables;
    tables.onlyTables = {QStringLiteral("contacts")};
    SyncPageOptions others;
    others.exceptOrigin = QStringLiteral("dPPPPPPPPPPPP");
    for (const Read& r : {Read{"every table", {}}, Read{"one table", tables}, Read{"another origin excepted", others}}) {
        SCOPED_TRACE(r.name);
        const SyncPage page = a.store->changesSince(0, r.options);
        EXPECT_EQ(tablesAndRids(page.changes), all);
        // A page that reaches the newest change ends there. Its upto must not be the number of a
        // placeholder above it.
        EXPECT_EQ(page.upto, newest);
        // A placeholder above the last change must not count as something still to read.
        EXPECT_FALSE(page.more);
        const SyncPageText text = a.store->changesTextSince(0, r.options);
        EXPECT_EQ(text.count, all.size());
        EXPECT_EQ(text.upto, newest);
        // The text form is searched for a change with an empty table name, which is how a served
        // placeholder would look.
        EXPECT_EQ(QString::fromStdString(text.changes).count(QStringLiteral("{\"t\":\"\"")), 0) << text.changes;
    }
    // A placeholder neither fills a page nor ends one.
    SyncPageOptions one;
    // With one change per page, a placeholder that used up the limit would give an empty page.
    one.limit = 1;
    QStringList paged;
    qint64 since = 0;
    // The bound ends the walk if upto stops moving forward. The callers need at most four pages.
    for (int i = 0; i < 10; ++i) {
        const SyncPage page = a.store->changesSince(since, one);
        EXPECT_EQ(page.changes.size(), 1) << "a page after " << since;
        paged << tablesAndRids(page.changes);
        since = page.upto;
        // Tested after the page is added, since the last page holds a change as well.
        if (!page.more) break;
    }
    EXPECT_EQ(paged, all);
    EXPECT_EQ(since, newest);
}

TEST(SyncJournalNumbering, NoReaderShowsAPlaceholder) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    const QString placeholders = QStringLiteral("SELECT COUNT(*) FROM sync_changes WHERE tbl = ''");
    a.sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES ('c1'), ('c2'), ('c3')"));
    // c3 is the newest row at 3, so deleting it leaves a placeholder there. c4 and c5 then take 4
    // and 5, and deleting c5 moves the placeholder up to 5. The gap at 3 needs no row because 5
    // already covers it.
    a.sql().exec(QStringLiteral("DELETE FROM sync_changes WHERE rid = 'c3'"));
    a.sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES ('c4'), ('c5')"));
    a.sql().exec(QStringLiteral("DELETE FROM sync_changes WHERE rid = 'c5'"));
    ASSERT_EQ(a.count(placeholders), 1) << "the lower placeholder gives way to the upper one";
    a.sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES ('c6')"));
    // In this list 5::5 is the placeholder: seq 5, an empty table name, and its own number as the
    // row id. It sits between real changes because c6 was numbered after it.
    ASSERT_EQ(a.text(QStringLiteral("SELECT group_concat(seq || ':' || tbl || ':' || rid, ',') FROM (SELECT * FROM "
                                    "sync_changes ORDER BY seq)")),
              QStringLiteral("1:contacts:c1,2:contacts:c2,4:contacts:c4,5::5,6:contacts:c6"));
    {
        SCOPED_TRACE("a placeholder below the newest change");
        expectJournalReadsAs(a,
                             {QStringLiteral("contacts/c1"), QStringLiteral("contacts/c2"),
                              QStringLiteral("contacts/c4"), QStringLiteral("contacts/c6")},
                             6);
    }
    // With c6 gone the placeholder stands at 6 and the newest change is c4 at 4. Readers have to
    // report 4, although the next write will get 7.
    a.sql().exec(QStringLiteral("DELETE FROM sync_changes WHERE rid = 'c6'"));
    ASSERT_EQ(a.count(QStringLiteral("SELECT MAX(seq) FROM sync_changes WHERE tbl = ''")), 6);
    {
        SCOPED_TRACE("a placeholder at the top");
        expectJournalReadsAs(a, {QStringLiteral("contacts/c1"), QStringLiteral("contacts/c2"), QStringLiteral("contacts/c4")},
                             4);
    }

    // A peer reading all of it applies the changes and no empty row.
    StoreSide b = makeStoreSide(QStringLiteral("dBBBBBBBBBBBB"));
    // A's three changes arrive and B numbers them in its own journal. The placeholder belongs to
    // A's numbering and must not be copied.
    EXPECT_EQ(passChanges(a, b).applied, 3);
    EXPECT_EQ(b.count(QStringLiteral("SELECT COUNT(*) FROM sync_changes")), 3);
    EXPECT_EQ(b.count(placeholders), 0);
    // A peer's change that names no table is passed over and leaves the placeholder as it is.
    const QString placeholder = QStringLiteral("SELECT seq || rid || op || ts || origin FROM sync_changes WHERE tbl = ''");
    // The change below has an empty table name and row id 6, the same pair the placeholder uses,
    // so applying it would hit that row. All the other fields are read before and after to show
    // that it stays untouched.
    const QString held = a.text(placeholder);
    EXPECT_EQ(a.store->applyNow({makeChange(QString(), QStringLiteral("6"), QStringLiteral("u"), nowMs(),
                                            QStringLiteral("dPPPPPPPPPPPP"), nlohmann::ordered_json{{"id", "6"}})})
                  .applied,
              0);
    EXPECT_EQ(a.text(placeholder), held);

    // A snapshot's seq is its newest change.
    const QString file = a.db->path();
    // The store goes first because it works on the database, then the database is closed so that
    // the snapshot reader opens a file nothing else holds. The path was taken while the database
    // object was still in use.
    a.store.reset();
    a.db->close();
    EXPECT_EQ(SyncSnapshot::snapshotSeq(file), 4);
}

// The journal as a version that numbered it with AUTOINCREMENT left it: its table, one trigger of
// that time, rows journaled through it, and the newest rows gone.
void makeOlderJournal(StoreSide& a) {
    // AUTOINCREMENT makes SQLite keep the highest number given in sqlite_sequence, apart from the
    // rows themselves.
    a.sql().exec(QStringLiteral(
        "CREATE TABLE sync_changes (seq INTEGER PRIMARY KEY AUTOINCREMENT, tbl TEXT NOT NULL, rid TEXT NOT NULL, op "
        "TEXT NOT NULL, ts INTEGER NOT NULL, origin TEXT NOT NULL, UNIQUE(tbl, rid))"));
    // The fixed time 7 and origin dOLD mark the rows this trigger writes, so they can be told from
    // rows written after the rebuild. When it moves a row up, it reads sqlite_sequence, which ties
    // it to the old form of the table.
    a.sql().exec(QStringLiteral(
        "CREATE TRIGGER sync_insert_contacts AFTER INSERT ON contacts BEGIN INSERT INTO sync_changes (tbl, rid, op, "
        "ts, origin) SELECT 'contacts', NEW.id, 'u', 7, 'dOLD' ON CONFLICT(tbl, rid) DO UPDATE SET seq = 1 + "
        "MAX((SELECT MAX(seq) FROM sync_changes), COALESCE((SELECT seq FROM sqlite_sequence WHERE name = "
        "'sync_changes'), 0)), op = excluded.op, ts = MAX(excluded.ts, ts + 1), origin = excluded.origin; END"));
    // The five rows take 1 to 5, and the delete leaves 3 as the highest row. The journal has no
    // placeholder yet, so sqlite_sequence alone still knows about 5.
    a.sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES ('c1'), ('c2'), ('c3'), ('c4'), ('c5')"));
    a.sql().exec(QStringLiteral("DELETE FROM sync_changes WHERE rid IN ('c4', 'c5')"));
}

TEST(SyncJournalNumbering, AnOlderJournalIsRebuiltWithEveryRowAndNumbersAboveAllItGave) {
    // Passing false leaves the journal uninstalled, so the older table can be created before
    // install runs.
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"), false);
    makeOlderJournal(a);
    // Leaves the placeholder out and joins each row's fields, so 1c1u7dOLD means seq 1, row c1, op
    // u, time 7 and origin dOLD. Equal text before and after shows that the rebuild kept each of
    // these fields.
    const QString rows = QStringLiteral("SELECT group_concat(seq || rid || op || ts || origin, ',') FROM (SELECT * "
                                        "FROM sync_changes WHERE tbl <> '' ORDER BY seq)");
    const QString before = a.text(rows);
    ASSERT_EQ(before, QStringLiteral("1c1u7dOLD,2c2u7dOLD,3c3u7dOLD"));
    // Confirms the gap the rebuild must bridge: 5 was given, but the highest row is 3.
    ASSERT_EQ(a.count(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'sync_changes'")), 5);

    a.store->install(a.device);
    EXPECT_FALSE(a.text(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'sync_changes'"))
                     .contains(QLatin1String("AUTOINCREMENT")));
    EXPECT_EQ(a.text(rows), before);
    // The rebuild turns the 5 from sqlite_sequence into a placeholder. Without it the next row
    // would be numbered 4, which was already given to c4.
    EXPECT_EQ(a.text(QStringLiteral("SELECT seq || ':' || rid FROM sync_changes WHERE tbl = ''")), QStringLiteral("5:5"));
    EXPECT_EQ(a.store->maxSeq(), 3);
    // The old count must go as well, so that the placeholder is the one record of the highest
    // number.
    EXPECT_EQ(a.count(QStringLiteral("SELECT COUNT(*) FROM sqlite_sequence WHERE name = 'sync_changes'")), 0);
    // No table may be left behind under this second name once the rebuild is done.
    EXPECT_EQ(a.count(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'sync_changes_next'")), 0);
    // A trigger kept from the old form would go on counting from sqlite_sequence, so none that
    // mentions it may remain.
    EXPECT_EQ(a.count(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND sql LIKE "
                                     "'%sqlite_sequence%'")),
              0);
    // SQLite answers with the single word ok when it finds the tables and indexes consistent,
    // which matters after a table has been replaced.
    EXPECT_EQ(a.sql().scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    a.sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES ('c6')"));
    // One above the placeholder at 5, not one above the newest change at 3.
    EXPECT_EQ(a.entry(QStringLiteral("contacts"), QStringLiteral("c6")).seq, 6);
    // The device's own id in place of dOLD shows that the old insert trigger was replaced.
    EXPECT_EQ(a.entry(QStringLiteral("contacts"), QStringLiteral("c6")).origin, a.device);
    a.sql().exec(QStringLiteral("UPDATE contacts SET note = 'n' WHERE id = 'c1'"));
    EXPECT_EQ(a.entry(QStringLiteral("contacts"), QStringLiteral("c1")).seq, 7);

    // The next start finds the new form and leaves it.
    const QString after = a.text(rows);
    restartStore(a);
    EXPECT_EQ(a.text(rows), after);
    // After 3 come c6 at 6 and c1, which moved from 1 to 7. The placeholder at 5 lies in the same
    // range unless the later row replaced it, and either way it is not counted.
    EXPECT_EQ(a.store->changesSince(3).changes.size(), 2);
}

// An older journal whose newest row is still there needs no placeholder.
TEST(SyncJournalNumbering, AnOlderJournalWithItsNewestRowKeptGetsNoPlaceholder) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"), false);
    makeOlderJournal(a);
    // c6 gets 6 from the old numbering, so the highest row and sqlite_sequence agree and no number
    // needs holding.
    a.sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES ('c6')"));
    a.store->install(a.device);
    EXPECT_EQ(a.count(QStringLiteral("SELECT COUNT(*) FROM sync_changes WHERE tbl = ''")), 0);
    EXPECT_EQ(a.store->maxSeq(), 6);
    a.sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES ('c7')"));
    // Numbering goes on from the rebuilt table's own highest row, 6.
    EXPECT_EQ(a.entry(QStringLiteral("contacts"), QStringLiteral("c7")).seq, 7);
}

TEST(SyncJournalNumbering, AFreshJournalNumbersItsRowsWithoutTheSequenceTable) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    a.sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES ('c1')"));
    EXPECT_FALSE(a.text(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'sync_changes'"))
                     .contains(QLatin1String("AUTOINCREMENT")));
    // SQLite creates sqlite_sequence once some table uses AUTOINCREMENT, and naming it in a query
    // before that is an error. The first half therefore has to come first: when the table is
    // absent the second query is not run.
    EXPECT_TRUE(a.count(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'sqlite_sequence'")) == 0 ||
                a.count(QStringLiteral("SELECT COUNT(*) FROM sqlite_sequence WHERE name = 'sync_changes'")) == 0);
    EXPECT_EQ(a.entry(QStringLiteral("contacts"), QStringLiteral("c1")).seq, 1);
}

} // namespace
} // namespace zelvora::test
