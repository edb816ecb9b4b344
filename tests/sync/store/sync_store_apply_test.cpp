/*
 * Exercises applying pages of row changes to a sync store: which change wins, what is refused, and
 * what the journal in sync_changes holds afterwards. A test builds one or more StoreSide
 * databases, writes rows through plain SQL or hands made-up SyncChange values to applyNow or
 * apply, then reads tables, journal entries and missingFiles back. Plain SQL writes are journaled
 * under the side's own device id, while applied changes keep the time and origin they arrived
 * with, and most checks rest on that difference. Times near nowMs() are used where a change must
 * compete with such a local write, and tiny ones such as 5 or 100 where it must lose or meets no
 * rival. The secrets test also swaps the process-wide CredentialStore instance, so there the order
 * of reading and applying matters.
 */
#include "sync/store/sync_store_fixture.h"

#include "platform/credential_store.h"
#include "support/await_task.h"
#include "support/fake_credential_store.h"
#include "util/iso_time.h"
#include "util/json_text.h"

#include <algorithm>

#include <QThread>
#include <atomic>
#include <thread>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// The ids double as tie-breakers: origins compare as text, so kB is greater than kA and wins when
// both carry the same time.
const QString kA = QStringLiteral("dAAAAAAAAAAAA");
const QString kB = QStringLiteral("dBBBBBBBBBBBB");

Json contactRow(const QString& id, const QString& name) {
    return Json{{"id", id.toStdString()}, {"display_name", name.toStdString()}};
}

// The id goes into both the row id and the row's own id column, so the two agree here;
// KeyValuesComeFromTheRowIdNotFromTheRow covers the case where they differ.
SyncChange contactChange(const QString& id, const QString& name, qint64 ts, const QString& origin) {
    return makeChange(QStringLiteral("contacts"), id, QStringLiteral("u"), ts, origin, contactRow(id, name));
}

QString nameOf(StoreSide& s, const QString& id) {
    return s.text(QStringLiteral("SELECT display_name FROM contacts WHERE id = ?"), {id});
}

// Time is compared first and origin only on a tie. Against the stored 1000/dM, 999/dZ loses
// despite its greater origin, 1000/dL is smaller, and 1000/dM is equal, which is not enough.
// 1000/dN then wins and becomes the entry to beat, and 1001/dA beats it by time although dA is the
// smaller origin.
TEST(SyncApply, TheLaterChangeWinsAndEqualTimesGoToTheGreaterOrigin) {
    StoreSide b = makeStoreSide(kB);
    b.store->applyNow({contactChange(QStringLiteral("c"), QStringLiteral("first"), 1000, QStringLiteral("dM"))});
    struct Case {
        const char* name;
        qint64 ts;
        const char* origin;
        bool wins;
    };
    // Each case meets the journal entry the previous winner left.
    const Case cases[] = {
        {"older", 999, "dZ", false},      {"same-ms-smaller", 1000, "dL", false}, {"same-ms-equal", 1000, "dM", false},
        {"same-ms-greater", 1000, "dN", true}, {"newer", 1001, "dA", true},
    };
    QString expected = QStringLiteral("first");
    for (const Case& c : cases) {
        const SyncApplyResult r = b.store->applyNow(
            {contactChange(QStringLiteral("c"), QString::fromLatin1(c.name), c.ts, QString::fromLatin1(c.origin))});
        if (c.wins) expected = QString::fromLatin1(c.name);
        EXPECT_EQ(r.applied, c.wins ? 1 : 0) << c.name;
        // A losing change must not name its table, since the set reports where rows really
        // changed.
        EXPECT_EQ(r.tables.contains(QStringLiteral("contacts")), c.wins) << c.name;
        EXPECT_EQ(nameOf(b, QStringLiteral("c")), expected) << c.name;
    }
    // The entry carries the winner's own origin and time, not this device's id and clock; later
    // comparisons here and on other devices depend on these two values.
    const auto e = b.entry(QStringLiteral("contacts"), QStringLiteral("c"));
    EXPECT_EQ(e.origin, QStringLiteral("dA"));
    EXPECT_EQ(e.ts, 1001);
}

TEST(SyncApply, TwoDevicesEditingInTheSameMillisecondEndWithTheGreaterDevice) {
    StoreSide a = makeStoreSide(kA);
    StoreSide b = makeStoreSide(kB);
    a.sql().exec(QStringLiteral("INSERT INTO contacts (id, display_name) VALUES ('c', 'from A')"));
    b.sql().exec(QStringLiteral("INSERT INTO contacts (id, display_name) VALUES ('c', 'from B')"));
    // The inserts were journaled with whatever the clock said, so both entries are pinned to 5000
    // to force a tie that only the origin can settle.
    b.sql().exec(QStringLiteral("UPDATE sync_changes SET ts = 5000 WHERE rid = 'c'"));
    a.sql().exec(QStringLiteral("UPDATE sync_changes SET ts = 5000 WHERE rid = 'c'"));
    // Both pages are taken before either is applied, so each holds what its own side wrote.
    const SyncPage fromA = a.store->changesSince(0);
    const SyncPage fromB = b.store->changesSince(0);
    // The two sides decide separately and must agree: B refuses A's change because dA… is smaller
    // than dB…, and A accepts B's for the same reason. If each merely took what came in, the names
    // would swap and never settle.
    EXPECT_EQ(b.store->applyNow(fromA.changes).applied, 0);
    EXPECT_EQ(a.store->applyNow(fromB.changes).applied, 1);
    EXPECT_EQ(nameOf(a, QStringLiteral("c")), QStringLiteral("from B"));
    EXPECT_EQ(nameOf(b, QStringLiteral("c")), QStringLiteral("from B"));
    EXPECT_EQ(a.entry(QStringLiteral("contacts"), QStringLiteral("c")).origin, kB);
}

// Equal time and origin do not win, which is what makes a repeated change harmless and ends the
// trip round A, B, C and back to A.
TEST(SyncApply, TheSameChangeTwiceIsAppliedOnceAndTravelsOnWithItsOrigin) {
    StoreSide a = makeStoreSide(kA);
    StoreSide b = makeStoreSide(kB);
    StoreSide c = makeStoreSide(QStringLiteral("dCCCCCCCCCCCC"));
    a.sql().exec(QStringLiteral("INSERT INTO contacts (id, display_name) VALUES ('x', 'Ann')"));
    const auto made = a.entry(QStringLiteral("contacts"), QStringLiteral("x"));
    EXPECT_EQ(passChanges(a, b).applied, 1);
    const qint64 seq = b.store->maxSeq();
    EXPECT_EQ(passChanges(a, b).applied, 0);
    // maxSeq must stand still as well as applied being 0: a new sequence number for an unchanged
    // row would make it look like news to the devices that read this journal.
    EXPECT_EQ(b.store->maxSeq(), seq);
    // B's page carries A's change to C unchanged.
    EXPECT_EQ(passChanges(b, c).applied, 1);
    const auto relayed = c.entry(QStringLiteral("contacts"), QStringLiteral("x"));
    EXPECT_EQ(relayed.origin, kA);
    EXPECT_EQ(relayed.ts, made.ts);
    EXPECT_EQ(nameOf(c, QStringLiteral("x")), QStringLiteral("Ann"));
    // And A does not take its own change back from C.
    EXPECT_EQ(passChanges(c, a).applied, 0);
}

TEST(SyncApply, AnOlderUpdateDoesNotReviveALocalDelete) {
    StoreSide b = makeStoreSide(kB);
    b.store->applyNow({contactChange(QStringLiteral("c"), QStringLiteral("x"), 1000, kA)});
    // The delete is journaled at the current time, so the update at 2000 below is far older,
    // although it is newer than the 1000 the row came in with. Without the delete's entry there
    // would be nothing left to compare it with and the row would return.
    b.sql().exec(QStringLiteral("DELETE FROM contacts WHERE id = 'c'"));
    EXPECT_EQ(b.store->applyNow({contactChange(QStringLiteral("c"), QStringLiteral("late"), 2000, kA)}).applied, 0);
    EXPECT_EQ(b.count(QStringLiteral("SELECT COUNT(*) FROM contacts")), 0);
    EXPECT_EQ(b.entry(QStringLiteral("contacts"), QStringLiteral("c")).op, QStringLiteral("d"));
    // An incoming delete that wins removes the row and leaves its tombstone.
    b.store->applyNow({contactChange(QStringLiteral("k"), QStringLiteral("k"), 1000, kA)});
    // A delete carries no row, only the row id, and it wins by the same rule as an update: 1001
    // against 1000.
    b.store->applyNow({makeChange(QStringLiteral("contacts"), QStringLiteral("k"), QStringLiteral("d"), 1001, kA)});
    EXPECT_EQ(b.count(QStringLiteral("SELECT COUNT(*) FROM contacts WHERE id = 'k'")), 0);
    EXPECT_EQ(b.entry(QStringLiteral("contacts"), QStringLiteral("k")).op, QStringLiteral("d"));
}

TEST(SyncApply, WhatThisDatabaseCannotHoldIsSkippedWithoutAJournalRow) {
    StoreSide b = makeStoreSide(kB);
    // Each entry but the last fails for its own reason: a table that is not synced (sqlite_master,
    // books), one that does not exist here, a row whose column names are all unknown, row ids with
    // one part and with three where the table's key does not fit them, and an op other than u or
    // d. The last one loses only its unknown nickname column and is applied. The literal with \x1f
    // is split because a hex escape takes every hex digit that follows, so the 3 would become part
    // of it.
    const QList<SyncChange> changes = {
        makeChange(QStringLiteral("sqlite_master"), QStringLiteral("x"), QStringLiteral("d"), 9, kA),
        makeChange(QStringLiteral("books"), QStringLiteral("1"), QStringLiteral("d"), 9, kA),
        makeChange(QStringLiteral("email_accounts"), QStringLiteral("m"), QStringLiteral("u"), 9, kA,
                   Json{{"id", "m"}}), // synced, but this workspace has no such table
        makeChange(QStringLiteral("contacts"), QStringLiteral("u1"), QStringLiteral("u"), 9, kA,
                   Json{{"nickname", "zz"}, {"id; DROP TABLE contacts", "x"}}),
        makeChange(QStringLiteral("contact_group_members"), QStringLiteral("7"), QStringLiteral("u"), 9, kA,
                   Json{{"contact_id", "7"}}),
        makeChange(QStringLiteral("contact_group_members"), QStringLiteral("7\x1f" "3\x1f" "1"), QStringLiteral("d"), 9, kA),
        makeChange(QStringLiteral("contacts"), QStringLiteral("u2"), QStringLiteral("x"), 9, kA, contactRow(QStringLiteral("u2"), QStringLiteral("n"))),
        makeChange(QStringLiteral("contacts"), QStringLiteral("u3"), QStringLiteral("u"), 9, kA,
                   Json{{"id", "u3"}, {"nickname", "dropped"}, {"display_name", "kept"}}),
    };
    const SyncApplyResult r = b.store->applyNow(changes);
    EXPECT_EQ(r.applied, 1);
    EXPECT_EQ(r.tables, QSet<QString>({QStringLiteral("contacts")}));
    // The single entry belongs to u3. Skipped changes leave none, so this device does not pass on
    // as its own state something it never stored.
    EXPECT_EQ(b.count(QStringLiteral("SELECT COUNT(*) FROM sync_changes")), 1);
    EXPECT_EQ(nameOf(b, QStringLiteral("u3")), QStringLiteral("kept"));
    EXPECT_EQ(b.count(QStringLiteral("SELECT COUNT(*) FROM contacts")), 1);
}

TEST(SyncApply, AnOlderPeerLackingAColumnLeavesTheLocalValue) {
    StoreSide b = makeStoreSide(kB);
    b.sql().exec(QStringLiteral("INSERT INTO contacts (id, display_name, note, phone) VALUES ('c', 'Ann', 'keep me', '1')"));
    // The time lies a second ahead so that the change beats the insert journaled just above; with
    // an old time it would be refused and the kept note would prove nothing.
    b.store->applyNow({makeChange(QStringLiteral("contacts"), QStringLiteral("c"), QStringLiteral("u"), nowMs() + 1000, kA,
                                  Json{{"id", "c"}, {"display_name", "Anna"}})});
    const auto row = b.sql().queryOne(QStringLiteral("SELECT display_name, note, phone FROM contacts WHERE id = 'c'"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->value(QStringLiteral("display_name")).toString(), QStringLiteral("Anna"));
    // Columns absent from the incoming row are left alone rather than nulled, so a device with
    // fewer columns cannot wipe data it does not know about.
    EXPECT_EQ(row->value(QStringLiteral("note")).toString(), QStringLiteral("keep me"));
    // A column the row brings is written, null included where the table allows it.
    b.sql().exec(QStringLiteral("CREATE TABLE sync_marks (id TEXT PRIMARY KEY, v TEXT, extra TEXT DEFAULT 'def')"));
    b.store->applyNow({makeChange(QStringLiteral("sync_marks"), QStringLiteral("m"), QStringLiteral("u"), 5, kA,
                                  Json{{"id", "m"}, {"v", nullptr}})});
    // The two columns show the difference between null and absent: v was sent as null and is
    // stored as NULL, while extra was not sent and gets its table default.
    const auto mark = b.sql().queryOne(QStringLiteral("SELECT v, extra FROM sync_marks WHERE id = 'm'"));
    ASSERT_TRUE(mark);
    EXPECT_TRUE(mark->value(QStringLiteral("v")).isNull());
    EXPECT_EQ(mark->value(QStringLiteral("extra")).toString(), QStringLiteral("def"));
}

TEST(SyncApply, KeyValuesComeFromTheRowIdNotFromTheRow) {
    StoreSide b = makeStoreSide(kB);
    b.sql().exec(QStringLiteral("INSERT INTO contacts (id, display_name) VALUES ('other', 'untouched')"));
    // The row id says mine and the row says other. Taking the key from the row would overwrite a
    // different contact than the one the journal comparison was made for.
    b.store->applyNow({makeChange(QStringLiteral("contacts"), QStringLiteral("mine"), QStringLiteral("u"), 5, kA,
                                  Json{{"id", "other"}, {"display_name", "new"}})});
    EXPECT_EQ(nameOf(b, QStringLiteral("other")), QStringLiteral("untouched"));
    EXPECT_EQ(nameOf(b, QStringLiteral("mine")), QStringLiteral("new"));
}

TEST(SyncApply, AnUpdatedParentKeepsItsChildren) {
    StoreSide b = makeStoreSide(kB);
    // The child check below means something only with foreign keys enforced; with them off, even a
    // write that deleted and reinserted the parent would leave the member row in place.
    ASSERT_EQ(b.count(QStringLiteral("PRAGMA foreign_keys")), 1);
    b.sql().exec(QStringLiteral("INSERT INTO contact_groups (id, name) VALUES ('g', 'Family')"));
    b.sql().exec(QStringLiteral("INSERT INTO contact_group_members (contact_id, group_id) VALUES ('c', 'g')"));
    // The parent has to be updated in place. In SQLite a REPLACE removes the old row first, and
    // that would set off the cascading delete of its members.
    const SyncApplyResult r = b.store->applyNow({makeChange(QStringLiteral("contact_groups"), QStringLiteral("g"),
                                                            QStringLiteral("u"), nowMs() + 1000, kA,
                                                            Json{{"id", "g"}, {"name", "Kin"}, {"sort_order", 2}})});
    EXPECT_EQ(r.applied, 1);
    EXPECT_EQ(b.text(QStringLiteral("SELECT name FROM contact_groups WHERE id = 'g'")), QStringLiteral("Kin"));
    EXPECT_EQ(b.count(QStringLiteral("SELECT COUNT(*) FROM contact_group_members WHERE group_id = 'g'")), 1);
    // A delete of the parent still takes its children, as the table says.
    b.store->applyNow(
        {makeChange(QStringLiteral("contact_groups"), QStringLiteral("g"), QStringLiteral("d"), nowMs() + 2000, kA)});
    EXPECT_EQ(b.count(QStringLiteral("SELECT COUNT(*) FROM contact_group_members")), 0);
}

TEST(SyncApply, ARevokedDeviceCannotReadmitItself) {
    StoreSide b = makeStoreSide(kB);
    const QString d = QStringLiteral("dDDDDDDDDDDDD");
    b.store->putMember(d, QStringLiteral("Lost phone"), QStringLiteral("Android"), kB, QStringLiteral("revoked"));
    // The device's changes are a minute newer than the revocation, so they would win by time; what
    // stops them is that they come from the revoked device and concern its own member row.
    const qint64 later = nowMs() + 60000;
    const Json ok{{"device_id", d.toStdString()}, {"status", "ok"}, {"ts", later}};
    // Deleting the row is tried as well as updating it, because a delete would also get rid of the
    // revoked status.
    for (const QString& op : {QStringLiteral("u"), QStringLiteral("d")}) {
        const SyncApplyResult r = b.store->applyNow(
            {makeChange(QStringLiteral("sync_members"), d, op, later, d, op == u"u" ? std::optional(ok) : std::nullopt)});
        EXPECT_EQ(r.applied, 0) << op.toStdString();
        EXPECT_EQ(b.store->member(d)->status, QStringLiteral("revoked")) << op.toStdString();
    }
    // Another member may.
    EXPECT_EQ(b.store->applyNow({makeChange(QStringLiteral("sync_members"), d, QStringLiteral("u"), later, kA, ok)}).applied, 1);
    EXPECT_EQ(b.store->member(d)->status, QStringLiteral("ok"));
}

TEST(SyncApply, ValuesAreStoredAsTheirTextWouldBeWhateverBytesTheyCameAs) {
    StoreSide a = makeStoreSide(kA);
    struct Case {
        const char* key;
        Json value;
        const char* hex;
    };
    // The expected values are the bytes SQLite holds. In broken, C3 opens a two-byte UTF-8
    // sequence that the following bracket cannot complete, so it alone is replaced by EF BF BD and
    // its neighbours 41 and 28 survive. A list is stored as compact JSON text, true as the digit
    // 1, and the number 42 as the digits 34 32.
    const Case cases[] = {
        {"ascii", "abc", "616263"},
        {"hangul", "\xed\x95\x9c", "ED959C"},
        {"emoji", "\xf0\x9f\x98\x80", "F09F9880"},
        {"nonchar", "x\xef\xbf\xbe", "78EFBFBE"},
        {"broken", "A\xc3(", "41EFBFBD28"}, // a JSON value made here, not parsed: no check kept it out
        {"list", Json::array({1, "a"}), "5B312C2261225D"},
        {"flag", true, "31"},
        {"whole", 42, "3432"},
    };
    QList<SyncChange> changes;
    for (const Case& c : cases)
        changes << makeChange(QStringLiteral("finance_entries"), QString::fromLatin1(c.key), QStringLiteral("u"), 1, kB,
                              Json{{"id", c.key}, {"memo", c.value}, {"amount", c.value.is_number() ? c.value : Json(1.5)}});
    // All rows are new, so each change must be applied; the checks of stored bytes below need
    // every row to exist.
    ASSERT_EQ(a.store->applyNow(changes).applied, int(std::size(cases)));
    for (const Case& c : cases) {
        const auto row = a.sql().queryOne(QStringLiteral("SELECT typeof(memo) AS t, hex(memo) AS h, typeof(amount) AS n "
                                                         "FROM finance_entries WHERE id = ?"),
                                          {QString::fromLatin1(c.key)});
        ASSERT_TRUE(row) << c.key;
        // The memo's TEXT affinity makes numbers text; the amount keeps them numbers.
        EXPECT_EQ(row->value(QStringLiteral("h")).toString(), QString::fromLatin1(c.hex)) << c.key;
        EXPECT_EQ(row->value(QStringLiteral("t")).toString(), QStringLiteral("text")) << c.key;
        // The row whole sends 42 and the others 1.5, yet all read back as real, since the column
        // turns a whole number into a floating-point one.
        EXPECT_EQ(row->value(QStringLiteral("n")).toString(), QStringLiteral("real")) << c.key;
    }
}

TEST(SyncApply, AFailingChangeRollsBackTheWholeBatch) {
    StoreSide b = makeStoreSide(kB);
    b.sql().exec(QStringLiteral("INSERT INTO contacts (id, display_name) VALUES ('old', 'before')"));
    const qint64 seq = b.store->maxSeq();
    // The failing row stands last on purpose: by then an update, an insert and a merged list key
    // have gone through, and the rollback has to undo all three. The update is dated a second
    // ahead so that it really replaces the local row first.
    const QList<SyncChange> batch = {
        contactChange(QStringLiteral("old"), QStringLiteral("after"), nowMs() + 1000, kA),
        contactChange(QStringLiteral("n1"), QStringLiteral("new"), 5, kA),
        makeChange(QStringLiteral("app_lists"), QStringLiteral("syncmap:x"), QStringLiteral("u"), 5, kA,
                   Json{{"k", "syncmap:x"}, {"v", "{}"}}),
        // app_lists.v is NOT NULL without a default.
        makeChange(QStringLiteral("app_lists"), QStringLiteral("broken"), QStringLiteral("u"), 5, kA,
                   Json{{"k", "broken"}, {"v", nullptr}}),
    };
    // A change that fits the schema but breaks a constraint throws, unlike the unknown tables and
    // columns that are skipped.
    EXPECT_THROW(b.store->applyNow(batch), SqlError);
    EXPECT_EQ(nameOf(b, QStringLiteral("old")), QStringLiteral("before"));
    EXPECT_EQ(b.count(QStringLiteral("SELECT COUNT(*) FROM contacts")), 1);
    EXPECT_EQ(b.count(QStringLiteral("SELECT COUNT(*) FROM app_lists")), 0);
    EXPECT_EQ(b.store->maxSeq(), seq);
    // No mark may stay in sync_applying after the failure, and the next plain insert has to be
    // journaled under kB again; the two lines below check that local journaling still works.
    EXPECT_EQ(b.count(QStringLiteral("SELECT COUNT(*) FROM sync_applying")), 0);
    b.sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES ('after')"));
    EXPECT_EQ(b.entry(QStringLiteral("contacts"), QStringLiteral("after")).origin, kB);
    // The task-based apply must hand the same SqlError to the waiting caller and roll back too:
    // only old and after remain, hence the 2.
    EXPECT_THROW(awaitTask(b.store->apply(batch)), SqlError);
    EXPECT_EQ(b.count(QStringLiteral("SELECT COUNT(*) FROM contacts")), 2);
}

// --- merged lists -------------------------------------------------------------------------------

SyncChange listChange(const QString& key, const QString& value, qint64 ts, const QString& origin) {
    return makeChange(QStringLiteral("app_lists"), key, QStringLiteral("u"), ts, origin,
                      Json{{"k", key.toStdString()}, {"v", value.toStdString()}, {"d", "2024-01-01T00:00:00.000000"}});
}

QString listValue(StoreSide& s, const QString& key) {
    return s.text(QStringLiteral("SELECT v FROM app_lists WHERE k = ?"), {key});
}

// Two of the three keys are merged by content, a map with a time per item and a list of names. The
// key plain goes by the journal alone and serves as the control in each step.
TEST(SyncApply, MergedListKeysCombineBothSidesAndSendTheMergeBack) {
    StoreSide b = makeStoreSide(kB);
    b.sql().exec(QStringLiteral("INSERT INTO app_lists (k, v) VALUES ('syncmap:pil', ?), ('chronology_cats_v1', "
                                "'[\"A\",\"B\"]'), ('plain', 'local')"),
                 {QStringLiteral(R"({"e:1":{"ts":5,"v":"local"}})")});
    const qint64 local = nowMs();
    // One known time for all three entries makes 100 certainly older and local + 5000 certainly
    // newer, whatever the clock gave at the insert.
    b.sql().exec(QStringLiteral("UPDATE sync_changes SET ts = ? WHERE tbl = 'app_lists'"), {local});

    // The older incoming map loses the journal test, yet its new item is merged in as a local change.
    const SyncApplyResult lost = b.store->applyNow(
        {listChange(QStringLiteral("syncmap:pil"), QStringLiteral(R"({"e:1":{"ts":4,"v":"old"},"e:2":{"ts":1}})"), 100, kA),
         listChange(QStringLiteral("plain"), QStringLiteral("remote"), 100, kA)});
    EXPECT_EQ(lost.applied, 0);
    // The table is reported although nothing counts as applied, because the merge did change a
    // row.
    EXPECT_EQ(lost.tables, QSet<QString>({QStringLiteral("app_lists")}));
    // Items compete one by one: e:1 stays local because 5 is later than 4, and e:2 comes in
    // because it has no local rival.
    EXPECT_EQ(listValue(b, QStringLiteral("syncmap:pil")), QStringLiteral(R"({"e:1":{"ts":5,"v":"local"},"e:2":{"ts":1}})"));
    EXPECT_EQ(listValue(b, QStringLiteral("plain")), QStringLiteral("local"));
    const auto merged = b.entry(QStringLiteral("app_lists"), QStringLiteral("syncmap:pil"));
    // The merged value exists only here, so it is journaled as this device's own change; under
    // kA's origin and time 100 it would not win on the sender's side.
    EXPECT_EQ(merged.origin, kB);
    EXPECT_GE(merged.ts, local);

    // A newer incoming list wins, and the local names it lacks stay and go back out.
    const qint64 before = b.store->maxSeq();
    const SyncApplyResult won = b.store->applyNow(
        {listChange(QStringLiteral("chronology_cats_v1"), QStringLiteral(R"(["B","C"])"), local + 5000, kA),
         listChange(QStringLiteral("plain"), QStringLiteral("remote"), local + 5000, kA)});
    EXPECT_EQ(won.applied, 2);
    // The union of the stored A, B and the incoming B, C. Plain replacement would have lost A.
    EXPECT_EQ(listValue(b, QStringLiteral("chronology_cats_v1")), QStringLiteral(R"(["A","B","C"])"));
    EXPECT_EQ(listValue(b, QStringLiteral("plain")), QStringLiteral("remote"));
    // The incoming list won, but what is stored now differs from what was sent, so the entry turns
    // into a local one with a new sequence number. The key plain was taken as sent and keeps kA.
    EXPECT_EQ(b.entry(QStringLiteral("app_lists"), QStringLiteral("chronology_cats_v1")).origin, kB);
    EXPECT_GT(b.entry(QStringLiteral("app_lists"), QStringLiteral("chronology_cats_v1")).seq, before);
    EXPECT_EQ(b.entry(QStringLiteral("app_lists"), QStringLiteral("plain")).origin, kA);

    // A winning list that already holds everything is not written again.
    const qint64 settled = b.store->maxSeq();
    // The same three names in another order, dated late enough to beat the merged entry.
    b.store->applyNow({listChange(QStringLiteral("chronology_cats_v1"), QStringLiteral(R"(["C","A","B"])"), local + 9000, kA)});
    EXPECT_EQ(b.entry(QStringLiteral("app_lists"), QStringLiteral("chronology_cats_v1")).origin, kA);
    // Exactly one step: the incoming change is journaled once and no merge follows it. A second
    // write would send the list out again, and two devices could keep answering each other without
    // end.
    EXPECT_EQ(b.store->maxSeq(), settled + 1);
}

TEST(SyncApply, AnOlderListUpdateBringsADeletedMergedKeyBack) {
    StoreSide b = makeStoreSide(kB);
    b.sql().exec(QStringLiteral("INSERT INTO app_lists (k, v) VALUES ('research_board_v1', '{}'), ('plain', 'x')"));
    b.sql().exec(QStringLiteral("DELETE FROM app_lists"));
    // Both changes are older than the deletes above and lose by time. The merged key still
    // returns, as its content is combined with nothing, while plain stays deleted like an ordinary
    // row.
    b.store->applyNow({listChange(QStringLiteral("research_board_v1"),
                                  QStringLiteral(R"({"events":[{"id":"e1","title":"T"}]})"), 100, kA),
                       listChange(QStringLiteral("plain"), QStringLiteral("old"), 100, kA)});
    EXPECT_EQ(listValue(b, QStringLiteral("research_board_v1")),
              QStringLiteral(R"({"events":[{"id":"e1","title":"T"}]})"));
    EXPECT_EQ(b.entry(QStringLiteral("app_lists"), QStringLiteral("research_board_v1")).op, QStringLiteral("u"));
    EXPECT_EQ(b.count(QStringLiteral("SELECT COUNT(*) FROM app_lists WHERE k = 'plain'")), 0);
}

// --- file tokens ----------------------------------------------------------------------------------

TEST(SyncApply, ReceiptTokensBecomeLocalPathsAndMissingFilesAreRecorded) {
    StoreSide b = makeStoreSide(kB);
    // This file exists before the apply, so its token is resolved like the others but must not
    // turn up among the missing files.
    writeFile(b.filesOf(QStringLiteral("receipts")) + QStringLiteral("/here.png"));
    b.store->applyNow({makeChange(QStringLiteral("finance_entries"), QStringLiteral("f"), QStringLiteral("u"), 5, kA,
                                  Json{{"id", "f"},
                                       {"receipts_json", R"(["@@f:receipts/r1.png","@@f:receipts/r2 b.pdf","","@@f:receipts/here.png"])"}})});
    const QString dir = b.filesOf(QStringLiteral("receipts"));
    // The values are compared as parsed JSON, so only the items and their order count. The empty
    // item stays in its place.
    EXPECT_EQ(JsonText::parse(b.text(QStringLiteral("SELECT receipts_json FROM finance_entries WHERE id = 'f'"))),
              Json::array({(dir + QStringLiteral("/r1.png")).toStdString(), (dir + QStringLiteral("/r2 b.pdf")).toStdString(),
                           "", (dir + QStringLiteral("/here.png")).toStdString()}));
    QList<QPair<QString, QString>> missing = b.store->missingFiles();
    // Sorting keeps the comparison free of the order in which missingFiles returns its pairs.
    std::sort(missing.begin(), missing.end());
    const QList<QPair<QString, QString>> expected = {{QStringLiteral("receipts"), QStringLiteral("r1.png")},
                                                     {QStringLiteral("receipts"), QStringLiteral("r2 b.pdf")}};
    EXPECT_EQ(missing, expected);
}

// A token is accepted only as the column's own folder plus a plain file name; anything else is
// stored empty, so a peer cannot make a row point outside that folder.
TEST(SyncApply, FileColumnsKeepOnlySafeTokensOfTheirKind) {
    StoreSide b = makeStoreSide(kB);
    const QString photos = b.filesOf(QStringLiteral("contact_photos"));
    struct Case {
        const char* sent;
        QString stored;
    };
    // The refused tokens use dot names, either slash, no folder, no name, or the folder of another
    // column, and the raw paths are no tokens at all. The name :res.jpg is accepted because it is
    // joined behind the folder path. Blank text is kept as it is. QString() equals an empty string
    // in Qt, so these checks do not tell NULL from empty text.
    const Case cases[] = {
        {"@@f:contact_photos/..", QString()},
        {"@@f:contact_photos/.", QString()},
        {"@@f:contact_photos/a/b.jpg", QString()}, // the name holds "/"
        {"@@f:contact_photos/a\\b.jpg", QString()},
        {"@@f:/x.jpg", QString()},
        {"@@f:contact_photos", QString()},
        {"@@f:receipts/x.jpg", QString()},
        {"/etc/passwd", QString()},
        {"../../secret.jpg", QString()},
        {"@@f:contact_photos/me.jpg", photos + QStringLiteral("/me.jpg")},
        {"@@f:contact_photos/:res.jpg", photos + QStringLiteral("/:res.jpg")},
        {"   ", QStringLiteral("   ")},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new row for each case, since a path already in the row can affect the result, as
        // APhotoTheRowAlreadyNamesKeepsItsPath shows.
        const QString id = QStringLiteral("p%1").arg(++n);
        b.store->applyNow({makeChange(QStringLiteral("contacts"), id, QStringLiteral("u"), 5, kA,
                                      Json{{"id", id.toStdString()}, {"photo_path", c.sent}})});
        EXPECT_EQ(b.text(QStringLiteral("SELECT photo_path FROM contacts WHERE id = ?"), {id}), c.stored) << c.sent;
    }
    b.store->applyNow({makeChange(QStringLiteral("finance_entries"), QStringLiteral("f"), QStringLiteral("u"), 5, kA,
                                  Json{{"id", "f"}, {"receipts_json", R"(["/etc/passwd","@@f:receipts/.."])"}})});
    // A refused item becomes an empty string instead of being removed, so the list keeps its
    // length. In the next case the whole value is not a JSON list, and the column ends up empty.
    EXPECT_EQ(b.text(QStringLiteral("SELECT receipts_json FROM finance_entries WHERE id = 'f'")), QStringLiteral(R"(["",""])"));
    b.store->applyNow({makeChange(QStringLiteral("finance_entries"), QStringLiteral("g"), QStringLiteral("u"), 5, kA,
                                  Json{{"id", "g"}, {"receipts_json", "/etc/passwd"}})});
    EXPECT_EQ(b.text(QStringLiteral("SELECT receipts_json FROM finance_entries WHERE id = 'g'")), QString());
    QList<QPair<QString, QString>> missing = b.store->missingFiles();
    std::sort(missing.begin(), missing.end());
    const QList<QPair<QString, QString>> expected = {{QStringLiteral("contact_photos"), QStringLiteral(":res.jpg")},
                                                     {QStringLiteral("contact_photos"), QStringLiteral("me.jpg")}};
    // Only the two accepted tokens are recorded; a refused one must not lead to a request for its
    // file. The colon sorts before the letter m.
    EXPECT_EQ(missing, expected);
}

TEST(SyncApply, APhotoTheRowAlreadyNamesKeepsItsPath) {
    StoreSide b = makeStoreSide(kB);
    // The photo lies outside the contact_photos folder but has the file name the token carries.
    // The row must keep this path; resolving the token afresh would point it at a file that is not
    // there and list it as missing.
    const QString own = b.folder + QStringLiteral("/Pictures/me.jpg");
    writeFile(own);
    b.sql().exec(QStringLiteral("INSERT INTO contacts (id, photo_path) VALUES ('c', ?)"), {own});
    b.store->applyNow({makeChange(QStringLiteral("contacts"), QStringLiteral("c"), QStringLiteral("u"), nowMs() + 1000,
                                  kA, Json{{"id", "c"}, {"photo_path", "@@f:contact_photos/me.jpg"}})});
    EXPECT_EQ(b.text(QStringLiteral("SELECT photo_path FROM contacts WHERE id = 'c'")), own);
    EXPECT_TRUE(b.store->missingFiles().isEmpty());
}

TEST(SyncApply, FilesTravelAsTokensAndArriveAsPaths) {
    StoreSide a = makeStoreSide(kA);
    StoreSide b = makeStoreSide(kB);
    // The path lies in A's own folder and would mean nothing on B. It has to leave as folder and
    // name and be rebuilt under B's folder, where the file does not exist yet and is therefore
    // listed as missing.
    a.sql().exec(QStringLiteral("INSERT INTO kqz_books (uid, title_en, pkg) VALUES ('b1', 'Book', ?)"),
                 {a.filesOf(QStringLiteral("kqz_pkgs")) + QStringLiteral("/b1.qpkg")});
    passChanges(a, b);
    EXPECT_EQ(b.text(QStringLiteral("SELECT pkg FROM kqz_books WHERE uid = 'b1'")),
              b.filesOf(QStringLiteral("kqz_pkgs")) + QStringLiteral("/b1.qpkg"));
    const QList<QPair<QString, QString>> expected = {{QStringLiteral("kqz_pkgs"), QStringLiteral("b1.qpkg")}};
    EXPECT_EQ(b.store->missingFiles(), expected);
}

// --- secrets ----------------------------------------------------------------------------------------

TEST(SyncApply, SecretsMoveIntoTheCredentialStoreAndNeverOntoDisk) {
    auto own = std::make_unique<FakeCredentialStore>();
    FakeCredentialStore* aCreds = own.get();
    // The instance is shared by every StoreSide in the process, so the test plays one device at a
    // time by swapping it. setInstance takes ownership; the raw pointer is used only while its
    // store is installed.
    CredentialStore::setInstance(std::move(own));
    StoreSide a = makeStoreSide(kA);
    StoreSide b = makeStoreSide(kB);
    const QString keyName = syncSecretName(QStringLiteral("xid_partners"), QStringLiteral("key"), QStringLiteral("bob"));
    const QString privName =
        syncSecretName(QStringLiteral("xid_partners"), QStringLiteral("my_priv"), QStringLiteral("bob"));
    a.sql().exec(QStringLiteral("INSERT INTO xid_partners (pid, name, status) VALUES ('bob', 'Bob', 'ok')"));
    aCreds->seed(keyName, QStringLiteral("pair-key-base64"));
    SyncPageOptions sealed;
    sealed.withSecrets = true;
    // The page has to be read before the swap below, because the secrets are looked up in the
    // store installed at that moment.
    const QList<SyncChange> page = a.store->changesSince(0, sealed).changes;

    // B's own credential store.
    auto other = std::make_unique<FakeCredentialStore>();
    FakeCredentialStore* bCreds = other.get();
    // A holds no my_priv value for bob, so this leftover on B must be removed by the apply and not
    // merely left unmentioned.
    bCreds->seed(privName, QStringLiteral("stale"));
    CredentialStore::setInstance(std::move(other));
    const SyncApplyResult r = awaitTask(b.store->apply(page, true));
    EXPECT_EQ(r.applied, 1);
    EXPECT_EQ(bCreds->stored(keyName), std::optional<QString>(QStringLiteral("pair-key-base64")));
    EXPECT_EQ(bCreds->stored(privName), std::nullopt);
    // In SQLite joining with NULL gives NULL, so the result ||Bob shows that both secret columns
    // hold empty text and that the ordinary name column arrived.
    EXPECT_EQ(b.text(QStringLiteral("SELECT key || '|' || my_priv || '|' || name FROM xid_partners WHERE pid = 'bob'")),
              QStringLiteral("||Bob"));

    // Pages for another group carry no secrets, and applying one never touches the store.
    StoreSide c = makeStoreSide(QStringLiteral("dCCCCCCCCCCCC"));
    auto third = std::make_unique<FakeCredentialStore>();
    FakeCredentialStore* cCreds = third.get();
    CredentialStore::setInstance(std::move(third));
    // The page still carries the secrets read for B; with false they must reach neither the
    // credential store nor the key column.
    c.store->applyNow(page, false);
    EXPECT_TRUE(cCreds->storedNames().isEmpty());
    EXPECT_EQ(c.text(QStringLiteral("SELECT key FROM xid_partners WHERE pid = 'bob'")), QString());
    // Leaves an empty fake behind, so nothing from this test is seen by whichever test runs next.
    CredentialStore::setInstance(std::make_unique<FakeCredentialStore>());
}

// --- threads ----------------------------------------------------------------------------------------

TEST(SyncApply, LocalWritesDuringAWorkerApplyWaitAndAreJournaled) {
    StoreSide b = makeStoreSide(kB);
    QList<SyncChange> page;
    // Enough rows to keep the worker busy while the other thread writes to the same database.
    for (int i = 0; i < 3000; ++i)
        page << contactChange(QStringLiteral("r%1").arg(i), QStringLiteral("n"), 5, kA);
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::thread writer([&] {
        while (!stop.load()) {
            b.sql().exec(QStringLiteral("INSERT INTO sync_prefs (k, v) VALUES (?, 'x')"),
                         {QStringLiteral("local%1").arg(written.load())});
            // Counted only after the insert has returned, so the number covers finished writes; it
            // also makes each key unique, as this thread alone changes it.
            ++written;
        }
    });
    const SyncApplyResult r = awaitTask(b.store->apply(page), 60000);
    stop = true;
    // The join comes before the counts, otherwise a last insert could land between reading the
    // journal and reading written.
    writer.join();
    EXPECT_EQ(r.applied, 3000);
    // With no local write at all, the comparison below would pass as 0 equals 0.
    EXPECT_GT(written.load(), 0);
    // Each local write needs its own entry under kB; one that was taken for part of the running
    // apply and left out of the journal would make this count fall short. The applied rows keep kA
    // in the same way.
    EXPECT_EQ(b.count(QStringLiteral("SELECT COUNT(*) FROM sync_changes WHERE tbl = 'sync_prefs' AND origin = ?"), {kB}),
              written.load());
    EXPECT_EQ(b.count(QStringLiteral("SELECT COUNT(*) FROM sync_changes WHERE tbl = 'contacts' AND origin = ?"), {kA}), 3000);
}

} // namespace
} // namespace zelvora::test
