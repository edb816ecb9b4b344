/*
 * Checks what a sync store hands out from its change journal and how one change is written as
 * JSON. The paging tests each build a fresh store side, write rows with plain SQL, and compare the
 * page from changesSince with the changes, position and row contents they expect. The position a
 * page returns in upto is on the same scale as the since argument, so it is where a following call
 * would start. The JSON tests need no store. The credential store is shared by the whole process,
 * so the test that replaces it also puts in a fresh one at its end.
 */
#include "sync/sync_store/sync_store_fixture.h"

#include "platform/credential_store.h"
#include "support/fake_credential_store.h"

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// Contacts are numbered from 1 in a fresh store, so contact c2 is also the change with seq 2. The
// tests below read since and upto as contact numbers on the strength of this.
StoreSide sideWithContacts(int n) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    for (int i = 1; i <= n; ++i)
        a.sql().exec(QStringLiteral("INSERT INTO contacts (id, display_name) VALUES (?, ?)"),
                     {QStringLiteral("c%1").arg(i), QStringLiteral("n%1").arg(i)});
    return a;
}

SyncPageOptions limitOf(int limit) {
    SyncPageOptions o;
    o.limit = limit;
    return o;
}

TEST(SyncPages, MoreIsTrueOnlyWhenRowsRemainAfterThePage) {
    StoreSide a = sideWithContacts(5);
    struct Case {
        qint64 since;
        int limit;
        int changes;
        // Where the page got to in the journal. With nothing left to send it equals since, even
        // when since lies past the last change, as in the 9 case.
        qint64 upto;
        bool more;
    };
    // The journal holds seq 1 to 5. From since 2 with limit 2 the page takes 3 and 4, so upto is 4
    // and more is true because 5 remains. From since 3 it takes 4 and 5, and more is false
    // although the page is full.
    const Case cases[] = {
        {0, 5, 5, 5, false}, // exactly the limit left
        {0, 4, 4, 4, true},  // limit + 1 left
        {2, 2, 2, 4, true},  {3, 2, 2, 5, false},
        {5, 3, 0, 5, false}, // after the last row
        {9, 3, 0, 9, false},
    };
    for (const Case& c : cases) {
        const SyncPage page = a.store->changesSince(c.since, limitOf(c.limit));
        EXPECT_EQ(page.changes.size(), c.changes) << c.since << "/" << c.limit;
        EXPECT_EQ(page.upto, c.upto) << c.since << "/" << c.limit;
        EXPECT_EQ(page.more, c.more) << c.since << "/" << c.limit;
    }
    // The since argument is exclusive: asking after 1 gives the change with seq 2.
    const SyncPage page = a.store->changesSince(1, limitOf(1));
    ASSERT_EQ(page.changes.size(), 1);
    const SyncChange& c = page.changes.first();
    EXPECT_EQ(c.table, QStringLiteral("contacts"));
    EXPECT_EQ(c.rid, QStringLiteral("c2"));
    EXPECT_EQ(c.op, QStringLiteral("u"));
    EXPECT_EQ(c.origin, a.device);
    EXPECT_EQ(c.seq, 2);
    // The row is optional, so the test has to stop here before the lines below dereference it.
    ASSERT_TRUE(c.row);
    EXPECT_EQ(c.row->at("display_name"), "n2");
    EXPECT_EQ(c.row->at("id"), "c2");
    // Every column travels, in the table's order.
    EXPECT_EQ(c.row->size(), size_t(a.store->_cols(QStringLiteral("contacts")).size()));
    // This holds because the JSON type keeps insertion order. With sorted keys, display_name would
    // come before id.
    EXPECT_EQ(c.row->begin().key(), "id");
}

TEST(SyncPages, RowsOfTheExceptedOriginAreSkippedButPassed) {
    StoreSide a = sideWithContacts(3);
    // Rewriting the journal's origin makes c1 and c3 look like changes that came from dPeer.
    a.sql().exec(QStringLiteral("UPDATE sync_changes SET origin = 'dPeer' WHERE rid IN ('c1', 'c3')"));
    SyncPageOptions o;
    o.exceptOrigin = QStringLiteral("dPeer");
    const SyncPage page = a.store->changesSince(0, o);
    ASSERT_EQ(page.changes.size(), 1);
    EXPECT_EQ(page.changes[0].rid, QStringLiteral("c2"));
    // The last change, c3, is skipped, yet upto is 3 and not 2. Otherwise a later call would go
    // over c3 again.
    EXPECT_EQ(page.upto, 3);
}

TEST(SyncPages, AnUpdateWhoseRowVanishedUnjournaledGoesOutAsADelete) {
    StoreSide a = sideWithContacts(1);
    // While this table holds a row, the delete below leaves no journal entry. The journal
    // therefore still says "u" for a contact that is gone.
    a.sql().exec(QStringLiteral("INSERT INTO sync_applying (x) VALUES (1)"));
    a.sql().exec(QStringLiteral("DELETE FROM contacts"));
    a.sql().exec(QStringLiteral("DELETE FROM sync_applying"));
    const SyncPage page = a.store->changesSince(0);
    ASSERT_EQ(page.changes.size(), 1);
    EXPECT_EQ(page.changes[0].op, QStringLiteral("d"));
    EXPECT_FALSE(page.changes[0].row);
    SyncPageOptions noDeletes;
    // The option also covers a delete that was worked out from a missing row, not just one
    // journaled as "d". The position still moves past it.
    noDeletes.skipDeletes = true;
    const SyncPage skipped = a.store->changesSince(0, noDeletes);
    EXPECT_TRUE(skipped.changes.isEmpty());
    EXPECT_EQ(skipped.upto, 1);
}

TEST(SyncPages, OnlyTablesAreBoundValuesAndAcceptFiltersRows) {
    StoreSide a = sideWithContacts(2);
    a.sql().exec(QStringLiteral("INSERT INTO sync_prefs (k, v) VALUES ('p', 'x')"));
    a.sql().exec(QStringLiteral("INSERT INTO app_lists (k, v) VALUES ('l', '[]')"));
    const auto tablesOf = [](const SyncPage& p) {
        QStringList t;
        for (const SyncChange& c : p.changes) t << c.table + QLatin1Char(':') + c.rid;
        return t;
    };
    SyncPageOptions o;
    o.onlyTables = {QStringLiteral("sync_prefs"), QStringLiteral("app_lists")};
    EXPECT_EQ(tablesOf(a.store->changesSince(0, o)), QStringList({QStringLiteral("sync_prefs:p"), QStringLiteral("app_lists:l")}));
    // Pasted into quoted SQL text, this name would close the quote and add a condition that is
    // true for every row. Bound as a value, it is merely a table name that matches nothing.
    o.onlyTables = {QStringLiteral("contacts') OR ('1' = '1")};
    const SyncPage hostile = a.store->changesSince(0, o);
    EXPECT_TRUE(hostile.changes.isEmpty());
    // Rows left out by onlyTables do not move the position, unlike those skipped by exceptOrigin
    // or skipDeletes above.
    EXPECT_EQ(hostile.upto, 0);

    SyncPageOptions accept;
    // Rows of other tables pass untouched. A contact without a display_name reads as an empty
    // string and is turned away.
    accept.accept = [](const QString& table, const Json& row) {
        return table != u"contacts" || row.value("display_name", std::string()) == "n2";
    };
    EXPECT_EQ(tablesOf(a.store->changesSince(0, accept)),
              QStringList({QStringLiteral("contacts:c2"), QStringLiteral("sync_prefs:p"), QStringLiteral("app_lists:l")}));
}

TEST(SyncPages, FileColumnsTravelAsTokensOfTheirKind) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    struct Case {
        const char* id;
        const char* stored;
        const char* sent;
    };
    // A path is cut to its last segment, at a slash or a backslash, and put behind the token
    // prefix and folder. A value that is already a token gains no second prefix, and a blank one
    // stays as it is.
    const Case photos[] = {
        {"p1", "/home/u/Pictures/me.jpg", "@@f:contact_photos/me.jpg"},
        {"p2", "C:\\Users\\u\\me two.png", "@@f:contact_photos/me two.png"},
        {"p3", "@@f:contact_photos/kept.jpg", "@@f:contact_photos/kept.jpg"},
        {"p4", "   ", "   "},
        {"p5", "plain.jpg", "@@f:contact_photos/plain.jpg"},
    };
    for (const Case& c : photos)
        a.sql().exec(QStringLiteral("INSERT INTO contacts (id, photo_path) VALUES (?, ?)"),
                     {QString::fromLatin1(c.id), QString::fromUtf8(c.stored)});
    // Here the column holds a JSON list, and its entries are converted one by one. The empty entry
    // keeps its place and the number 5 becomes the name "5". Text that is not a list goes out
    // unchanged.
    const Case receipts[] = {
        {"f1", "[\"/r/a/r1.png\",\"\",\"r2.pdf\",5]", "[\"@@f:receipts/r1.png\",\"\",\"@@f:receipts/r2.pdf\",\"@@f:receipts/5\"]"},
        {"f2", "not a list", "not a list"},
        {"f3", "{\"a\":1}", "{\"a\":1}"},
    };
    for (const Case& c : receipts)
        a.sql().exec(QStringLiteral("INSERT INTO finance_entries (id, receipts_json) VALUES (?, ?)"),
                     {QString::fromLatin1(c.id), QString::fromUtf8(c.stored)});
    // Keyed by row id alone, which works because the contact ids start with p and the finance ids
    // with f.
    QHash<QString, std::string> sent;
    for (const SyncChange& c : a.store->changesSince(0).changes) {
        const char* column = c.table == u"contacts" ? "photo_path" : "receipts_json";
        sent.insert(c.rid, c.row->at(column).get<std::string>());
    }
    for (const Case& c : photos) EXPECT_EQ(sent.value(QString::fromLatin1(c.id)), c.sent) << c.id;
    for (const Case& c : receipts) EXPECT_EQ(sent.value(QString::fromLatin1(c.id)), c.sent) << c.id;
}

TEST(SyncPages, SecretColumnsCarryCredentialsOnlyOnOwnGroupPages) {
    auto fake = std::make_unique<FakeCredentialStore>();
    // The raw pointer is taken before ownership moves to the credential store. It stays usable
    // until the instance is replaced at the end of the test.
    FakeCredentialStore* creds = fake.get();
    CredentialStore::setInstance(std::move(fake));
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    // A value that reached the disk anyway never leaves it.
    a.sql().exec(QStringLiteral("INSERT INTO xid_partners (pid, name, status, key, my_priv) VALUES "
                                "('bob', 'Bob', 'ok', 'disk-leak', ''), ('eve', 'Eve', 'requested', '', '')"));
    creds->seed(syncSecretName(QStringLiteral("xid_partners"), QStringLiteral("key"), QStringLiteral("bob")),
                QStringLiteral("pair-key"));
    creds->seed(syncSecretName(QStringLiteral("xid_partners"), QStringLiteral("my_priv"), QStringLiteral("eve")),
                QStringLiteral("eve-priv"));
    const auto rowsOf = [&](bool withSecrets) {
        SyncPageOptions o;
        o.withSecrets = withSecrets;
        QHash<QString, Json> rows;
        for (const SyncChange& c : a.store->changesSince(0, o).changes) rows.insert(c.rid, *c.row);
        return rows;
    };
    const auto plain = rowsOf(false);
    // Without secrets the column is still present but empty: neither the value on disk nor the
    // seeded credential shows.
    EXPECT_EQ(plain.value(QStringLiteral("bob"))["key"], "");
    EXPECT_EQ(plain.value(QStringLiteral("eve"))["my_priv"], "");
    EXPECT_EQ(plain.value(QStringLiteral("bob"))["name"], "Bob");
    const auto sealed = rowsOf(true);
    EXPECT_EQ(sealed.value(QStringLiteral("bob"))["key"], "pair-key");
    // The store can be read and has no such credential, so an empty value is sent. That differs
    // from the unreadable store below, where the key is absent.
    EXPECT_EQ(sealed.value(QStringLiteral("bob"))["my_priv"], "");
    EXPECT_EQ(sealed.value(QStringLiteral("eve"))["my_priv"], "eve-priv");
    // A store that cannot be read sends no value at all, so the receiver keeps its own.
    creds->setReachable(false);
    const auto unknown = rowsOf(true);
    EXPECT_FALSE(unknown.value(QStringLiteral("bob")).contains("key"));
    // The check above would also pass if bob's row were missing altogether, so the name proves
    // that the row was sent.
    EXPECT_EQ(unknown.value(QStringLiteral("bob"))["name"], "Bob");
    // Destroys the fake that creds points to, and leaves later tests an empty store that was not
    // set unreachable.
    CredentialStore::setInstance(std::make_unique<FakeCredentialStore>());
}

TEST(SyncChangeJson, KeysKeepTheirOrderAndTheRowOnlyWhenThere) {
    SyncChange c = makeChange(QStringLiteral("contacts"), QStringLiteral("c1"), QStringLiteral("u"), 1700000000123,
                              QStringLiteral("dA"), Json{{"id", "c1"}, {"n", 2}});
    // Set to show that seq stays out of the JSON. Reading a change back leaves it at 0.
    c.seq = 44;
    EXPECT_EQ(c.toJson().dump(), R"({"t":"contacts","r":"c1","o":"u","ts":1700000000123,"g":"dA","row":{"id":"c1","n":2}})");
    c.row.reset();
    c.op = QStringLiteral("d");
    EXPECT_EQ(c.toJson().dump(), R"({"t":"contacts","r":"c1","o":"d","ts":1700000000123,"g":"dA"})");

    // The keys come in another order than toJson writes, and the fraction in ts is cut off, not
    // rounded: 12.9 becomes 12.
    const SyncChange back = SyncChange::fromJson(Json::parse(R"({"g":"dB","ts":12.9,"o":"u","r":"x","t":"app_lists","row":{"k":"x"}})"));
    EXPECT_EQ(back.table, QStringLiteral("app_lists"));
    EXPECT_EQ(back.rid, QStringLiteral("x"));
    EXPECT_EQ(back.origin, QStringLiteral("dB"));
    EXPECT_EQ(back.ts, 12);
    EXPECT_EQ(back.seq, 0);
    ASSERT_TRUE(back.row);
    EXPECT_EQ(back.row->at("k"), "x");
    // A null row reads the same as no row.
    EXPECT_FALSE(SyncChange::fromJson(Json::parse(R"({"t":"a","r":"b","o":"d","ts":1,"g":"c","row":null})")).row);
}

TEST(SyncChangeJson, MalformedChangesAreRefused) {
    // In turn: not an object, each of the five required keys missing, wrong types, times outside
    // the signed 64-bit range, and rows that are neither an object nor null.
    const char* bad[] = {
        R"([])",
        R"({"r":"b","o":"u","ts":1,"g":"c"})",
        R"({"t":"a","o":"u","ts":1,"g":"c"})",
        R"({"t":"a","r":"b","ts":1,"g":"c"})",
        R"({"t":"a","r":"b","o":"u","ts":1})",
        R"({"t":"a","r":"b","o":"u","g":"c"})",
        R"({"t":"a","r":5,"o":"u","ts":1,"g":"c"})",
        R"({"t":"a","r":"b","o":"u","ts":"1","g":"c"})",
        R"({"t":"a","r":"b","o":"u","ts":1e300,"g":"c"})",
        R"({"t":"a","r":"b","o":"u","ts":18446744073709551615,"g":"c"})",
        R"({"t":"a","r":"b","o":"u","ts":1,"g":"c","row":[1]})",
        R"({"t":"a","r":"b","o":"u","ts":1,"g":"c","row":"x"})",
    };
    // Each text is valid JSON, so parsing succeeds and the exception has to come from fromJson.
    for (const char* text : bad) EXPECT_THROW(SyncChange::fromJson(Json::parse(text)), SyncDecodeError) << text;
}

} // namespace
} // namespace zelvora::test
