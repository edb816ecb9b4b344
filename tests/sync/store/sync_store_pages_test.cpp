/*
 * Tests how a store turns its journal into sync pages, and how those pages are encoded. Tests
 * insert, update or delete rows through SQL, then read the journal from a position with
 * `changesSince` and check the changes, the new position `upto` and the flag `more`. The same
 * pages are read again as ready text with `changesTextSince`, which must equal the JSON dump of
 * the page's changes byte for byte. Smaller tests cover the parts beneath: `SyncChange` to and
 * from JSON, the string and number writers, and the check for text that survives SQLite's UTF-16
 * conversion. Tests that need credentials swap the process-wide `CredentialStore` for a fake and
 * put an empty fake in its place at the end.
 */
#include "sync/store/sync_store_fixture.h"

#include "db/sqlite_text.h"
#include "platform/credential_store.h"
#include "services/sync/lan/sync_wire_text.h"
#include "support/fake_credential_store.h"

#include <limits>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// Inserts contacts c1 to cn, named n1 to nn, in that order. The page tests rely on the journal
// numbering these inserts 1 to n, so an extra journaled write in here would shift their expected
// `upto` values.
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
        qint64 upto;
        bool more;
    };
    // The columns are since, limit, changes, upto and more. With five entries, since 2 and limit 2
    // gives entries 3 and 4, so `upto` is 4 and entry 5 makes `more` true. From since 3 the same
    // limit takes 4 and 5 and nothing is left. A since past the end, such as 9, comes back
    // unchanged, so a reader's position does not move backwards.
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
    // Since is exclusive: starting at 1 gives entry 2, which is c2.
    const SyncPage page = a.store->changesSince(1, limitOf(1));
    ASSERT_EQ(page.changes.size(), 1);
    const SyncChange& c = page.changes.first();
    EXPECT_EQ(c.table, QStringLiteral("contacts"));
    EXPECT_EQ(c.rid, QStringLiteral("c2"));
    EXPECT_EQ(c.op, QStringLiteral("u"));
    EXPECT_EQ(c.origin, a.device);
    EXPECT_EQ(c.seq, 2);
    ASSERT_TRUE(c.row);
    EXPECT_EQ(c.row->at("display_name"), "n2");
    EXPECT_EQ(c.row->at("id"), "c2");
    // Every column travels, in the table's order.
    EXPECT_EQ(c.row->size(), size_t(a.store->_cols(QStringLiteral("contacts")).size()));
    // `ordered_json` keeps insertion order, so the first key shows which column was written first.
    EXPECT_EQ(c.row->begin().key(), "id");
}

TEST(SyncPages, RowsOfTheExceptedOriginAreSkippedButPassed) {
    StoreSide a = sideWithContacts(3);
    // Changing the origin in the journal directly makes c1 and c3 look as if they came from the
    // peer, without having to apply a real page.
    a.sql().exec(QStringLiteral("UPDATE sync_changes SET origin = 'dPeer' WHERE rid IN ('c1', 'c3')"));
    SyncPageOptions o;
    o.exceptOrigin = QStringLiteral("dPeer");
    const SyncPage page = a.store->changesSince(0, o);
    ASSERT_EQ(page.changes.size(), 1);
    EXPECT_EQ(page.changes[0].rid, QStringLiteral("c2"));
    // `upto` is 3 and not 2: c3 was left out, but the position still moves past it, so the next
    // request does not look at it again.
    EXPECT_EQ(page.upto, 3);
}

TEST(SyncPages, AnUpdateWhoseRowVanishedUnjournaledGoesOutAsADelete) {
    StoreSide a = sideWithContacts(1);
    // While `sync_applying` holds a row, the delete is not journaled. The journal therefore keeps
    // only the insert's entry, number 1 with operation u, for a row that no longer exists. The
    // marker has to be removed afterwards or later writes would go unjournaled too.
    a.sql().exec(QStringLiteral("INSERT INTO sync_applying (x) VALUES (1)"));
    a.sql().exec(QStringLiteral("DELETE FROM contacts"));
    a.sql().exec(QStringLiteral("DELETE FROM sync_applying"));
    const SyncPage page = a.store->changesSince(0);
    ASSERT_EQ(page.changes.size(), 1);
    EXPECT_EQ(page.changes[0].op, QStringLiteral("d"));
    EXPECT_FALSE(page.changes[0].row);
    // `skipDeletes` has to act on the operation that would go out, not the one in the journal: the
    // stored entry says u, yet it is left out here and `upto` still reaches 1.
    SyncPageOptions noDeletes;
    noDeletes.skipDeletes = true;
    const SyncPage skipped = a.store->changesSince(0, noDeletes);
    EXPECT_TRUE(skipped.changes.isEmpty());
    EXPECT_EQ(skipped.upto, 1);
}

TEST(SyncPages, OnlyTablesAreBoundValuesAndAcceptFiltersRows) {
    StoreSide a = sideWithContacts(2);
    a.sql().exec(QStringLiteral("INSERT INTO sync_prefs (k, v) VALUES ('p', 'x')"));
    a.sql().exec(QStringLiteral("INSERT INTO app_lists (k, v) VALUES ('l', '[]')"));
    // Gives "table:rid" for each change in page order, so the comparisons below check order as
    // well as content.
    const auto tablesOf = [](const SyncPage& p) {
        QStringList t;
        for (const SyncChange& c : p.changes) t << c.table + QLatin1Char(':') + c.rid;
        return t;
    };
    SyncPageOptions o;
    o.onlyTables = {QStringLiteral("sync_prefs"), QStringLiteral("app_lists")};
    // The two entries come in journal order, after the contacts at 1 and 2, and not sorted by
    // table name.
    EXPECT_EQ(tablesOf(a.store->changesSince(0, o)), QStringList({QStringLiteral("sync_prefs:p"), QStringLiteral("app_lists:l")}));
    // This name closes a quote and adds a condition that is true for any row. Bound as a value it
    // is just a table name that matches nothing. If it were pasted into the SQL text, the page
    // would fill up with entries.
    o.onlyTables = {QStringLiteral("contacts') OR ('1' = '1")};
    const SyncPage hostile = a.store->changesSince(0, o);
    EXPECT_TRUE(hostile.changes.isEmpty());
    // With no entry in the wanted tables the position stays at since, here 0.
    EXPECT_EQ(hostile.upto, 0);

    SyncPageOptions accept;
    // The test is asked about rows of every table on the page, so it has to let other tables
    // through itself. Only contacts are compared by name, which drops c1 and keeps c2.
    accept.accept = [](const QString& table, const Json& row) {
        return table != u"contacts" || row.value("display_name", std::string()) == "n2";
    };
    EXPECT_EQ(tablesOf(a.store->changesSince(0, accept)),
              QStringList({QStringLiteral("contacts:c2"), QStringLiteral("sync_prefs:p"), QStringLiteral("app_lists:l")}));
}

TEST(SyncPages, AKeyTestLeavesEntriesOutBeforeTheirRowsAreRead) {
    StoreSide a = sideWithContacts(4);
    // The delete gets number 5 and replaces c4's earlier entry: the key test below is asked about
    // c4 once, and the page ends at 5.
    a.sql().exec(QStringLiteral("DELETE FROM contacts WHERE id = 'c4'"));
    QStringList keysAsked;
    QStringList rowsRead;
    SyncPageOptions o;
    o.acceptKey = [&](const QString& table, const QString& rid) {
        keysAsked << table + QLatin1Char(':') + rid;
        return rid != u"c2" && rid != u"c4";
    };
    // Records which rows were really loaded. c2 must not show up here, since its key was refused
    // first, and c4 has no row to show.
    o.accept = [&](const QString&, const Json& row) {
        rowsRead << QString::fromStdString(row.at("id").get<std::string>());
        return true;
    };
    const SyncPage page = a.store->changesSince(0, o);
    QStringList sent;
    for (const SyncChange& c : page.changes) sent << c.rid + QLatin1Char('/') + c.op;
    // The delete of c4 is left out as well: a key test holds for every operation.
    EXPECT_EQ(sent, QStringList({QStringLiteral("c1/u"), QStringLiteral("c3/u")}));
    EXPECT_EQ(rowsRead, QStringList({QStringLiteral("c1"), QStringLiteral("c3")}));
    EXPECT_EQ(keysAsked, QStringList({QStringLiteral("contacts:c1"), QStringLiteral("contacts:c2"),
                                      QStringLiteral("contacts:c3"), QStringLiteral("contacts:c4")}));
    EXPECT_EQ(page.upto, 5);
    EXPECT_FALSE(page.more);
    // A page that ends on a refused entry still moves past it and says more follow.
    o.limit = 2;
    // The limit of 2 covers c1 and the refused c2, so one change comes back with `upto` 2. Entries
    // refused by key use up the limit, unlike entries of the excepted origin. A caller must go by
    // `more`, not by the number of changes, to know whether to go on.
    const SyncPage first = a.store->changesSince(0, o);
    ASSERT_EQ(first.changes.size(), 1);
    EXPECT_EQ(first.changes[0].rid, QStringLiteral("c1"));
    EXPECT_EQ(first.upto, 2);
    EXPECT_TRUE(first.more);
}

TEST(SyncPages, FileColumnsTravelAsTokensOfTheirKind) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    struct Case {
        const char* id;
        const char* stored;
        const char* sent;
    };
    // Only the last part of a path is kept, whether it is split by slashes or backslashes. A value
    // that is already a token is not wrapped a second time, and a blank value stays as it is.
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
    // In a list each entry is turned into a token on its own: an empty string stays empty, and the
    // number 5 becomes text ending in "/5". Text that is not JSON, or JSON that is not a list,
    // goes out unchanged.
    const Case receipts[] = {
        {"f1", "[\"/r/a/r1.png\",\"\",\"r2.pdf\",5]", "[\"@@f:receipts/r1.png\",\"\",\"@@f:receipts/r2.pdf\",\"@@f:receipts/5\"]"},
        {"f2", "not a list", "not a list"},
        {"f3", "{\"a\":1}", "{\"a\":1}"},
    };
    for (const Case& c : receipts)
        a.sql().exec(QStringLiteral("INSERT INTO finance_entries (id, receipts_json) VALUES (?, ?)"),
                     {QString::fromLatin1(c.id), QString::fromUtf8(c.stored)});
    // A test of the rows is shown them before their files become tokens; what goes out is the same.
    for (const bool tested : {false, true}) {
        SyncPageOptions o;
        if (tested) o.accept = [](const QString&, const Json&) { return true; };
        // One map can hold both tables because the photo ids start with p and the receipt ids with
        // f.
        QHash<QString, std::string> sent;
        for (const SyncChange& c : a.store->changesSince(0, o).changes) {
            const char* column = c.table == u"contacts" ? "photo_path" : "receipts_json";
            sent.insert(c.rid, c.row->at(column).get<std::string>());
        }
        for (const Case& c : photos) EXPECT_EQ(sent.value(QString::fromLatin1(c.id)), c.sent) << c.id << tested;
        for (const Case& c : receipts) EXPECT_EQ(sent.value(QString::fromLatin1(c.id)), c.sent) << c.id << tested;
    }
}

TEST(SyncPages, SecretColumnsCarryCredentialsOnlyOnOwnGroupPages) {
    auto fake = std::make_unique<FakeCredentialStore>();
    // The plain pointer is taken before the move, since `fake` is empty afterwards. It may be used
    // only until the last line of the test installs another store.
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
    // With a test of the rows or without, the secrets are filled in after it.
    const auto rowsOf = [&](bool withSecrets, bool tested = false) {
        SyncPageOptions o;
        o.withSecrets = withSecrets;
        if (tested) o.accept = [](const QString&, const Json&) { return true; };
        QHash<QString, Json> rows;
        // Reads the row without checking that there is one. That holds because this journal
        // contains only the two inserts.
        for (const SyncChange& c : a.store->changesSince(0, o).changes) rows.insert(c.rid, *c.row);
        return rows;
    };
    // Without `withSecrets` the column is still in the row but empty, even for bob, whose key has
    // a value on disk.
    const auto plain = rowsOf(false);
    EXPECT_EQ(plain.value(QStringLiteral("bob"))["key"], "");
    EXPECT_EQ(plain.value(QStringLiteral("eve"))["my_priv"], "");
    EXPECT_EQ(plain.value(QStringLiteral("bob"))["name"], "Bob");
    const auto sealed = rowsOf(true);
    EXPECT_EQ(sealed.value(QStringLiteral("bob"))["key"], "pair-key");
    // No credential was stored for bob's `my_priv`, and the store could be read, so the column
    // goes out empty. That differs from the unreadable store below, where the column is missing
    // altogether.
    EXPECT_EQ(sealed.value(QStringLiteral("bob"))["my_priv"], "");
    EXPECT_EQ(sealed.value(QStringLiteral("eve"))["my_priv"], "eve-priv");
    EXPECT_EQ(rowsOf(false, true), plain);
    EXPECT_EQ(rowsOf(true, true), sealed);
    // A store that cannot be read sends no value at all, so the receiver keeps its own.
    creds->setReachable(false);
    const auto unknown = rowsOf(true);
    EXPECT_FALSE(unknown.value(QStringLiteral("bob")).contains("key"));
    EXPECT_FALSE(rowsOf(true, true).value(QStringLiteral("bob")).contains("key"));
    EXPECT_EQ(unknown.value(QStringLiteral("bob"))["name"], "Bob");
    CredentialStore::setInstance(std::make_unique<FakeCredentialStore>());
}

TEST(SyncChangeJson, KeysKeepTheirOrderAndTheRowOnlyWhenThere) {
    SyncChange c = makeChange(QStringLiteral("contacts"), QStringLiteral("c1"), QStringLiteral("u"), 1700000000123,
                              QStringLiteral("dA"), Json{{"id", "c1"}, {"n", 2}});
    // `seq` is the entry's place in the sender's own journal. It is set here to show that it does
    // not appear in the dump, and a decoded change has 0.
    c.seq = 44;
    EXPECT_EQ(c.toJson().dump(), R"({"t":"contacts","r":"c1","o":"u","ts":1700000000123,"g":"dA","row":{"id":"c1","n":2}})");
    c.row.reset();
    c.op = QStringLiteral("d");
    EXPECT_EQ(c.toJson().dump(), R"({"t":"contacts","r":"c1","o":"d","ts":1700000000123,"g":"dA"})");

    // The keys come in another order than they are written, so decoding has to go by name. A
    // fractional time is cut, not rounded: 12.9 becomes 12.
    const SyncChange back = SyncChange::fromJson(Json::parse(R"({"g":"dB","ts":12.9,"o":"u","r":"x","t":"app_lists","row":{"k":"x"}})"));
    EXPECT_EQ(back.table, QStringLiteral("app_lists"));
    EXPECT_EQ(back.rid, QStringLiteral("x"));
    EXPECT_EQ(back.origin, QStringLiteral("dB"));
    EXPECT_EQ(back.ts, 12);
    EXPECT_EQ(back.seq, 0);
    ASSERT_TRUE(back.row);
    EXPECT_EQ(back.row->at("k"), "x");
    // A row of null counts as no row, while other values that are not objects are refused in the
    // next test.
    EXPECT_FALSE(SyncChange::fromJson(Json::parse(R"({"t":"a","r":"b","o":"d","ts":1,"g":"c","row":null})")).row);
}

TEST(SyncChangeJson, MalformedChangesAreRefused) {
    // In order: not an object, then each of t, r, o, g and ts left out in turn, then wrong types.
    // The two large times are numbers but do not fit a signed 64-bit integer: 18446744073709551615
    // is twice its maximum plus one. A row must be an object, so a list or a string is refused.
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
    for (const char* text : bad) EXPECT_THROW(SyncChange::fromJson(Json::parse(text)), SyncDecodeError) << text;
}

// --- the page as wire text ------------------------------------------------------------------------

std::string dumpOf(const SyncPage& page) {
    // Builds the reference text the slow way, through a JSON tree. The replace handler matters:
    // with the default one, `dump` throws on text that is not valid UTF-8. Non-ASCII characters
    // stay as UTF-8 and are not escaped.
    Json list = Json::array();
    for (const SyncChange& c : page.changes) list.push_back(c.toJson());
    return list.dump(-1, ' ', false, Json::error_handler_t::replace);
}

TEST(SyncWireText, StringsAndWholeNumbersAreWrittenAsTheCompactDumpWritesThem) {
    // The last text is given the length 11, which takes in the literal's own terminator, so it has
    // a zero byte both inside and at the end. A writer that stopped at the first zero would fail
    // here.
    std::vector<std::string> texts = {"",
                                      "plain",
                                      "quote\" back\\slash /slash",
                                      "\b\f\n\r\t",
                                      "\x7f stays",
                                      "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4",
                                      "\xf0\x9f\x98\x80 emoji",
                                      std::string("nul\0inside", 11)};
    for (int c = 0; c < 0x20; ++c) texts.push_back("a" + std::string(1, char(c)) + "b");
    for (const std::string& t : texts) {
        // The leading x shows that the writer appends and does not clear what is already in the
        // buffer.
        std::string out = "x";
        SyncWireText::appendString(out, t);
        EXPECT_EQ(out, "x" + Json(t).dump()) << Json(t).dump();
    }
    // The smallest value has no positive counterpart in 64 bits, so a writer that negates first
    // and then prints the digits would go wrong on it.
    for (const qint64 v : {qint64(0), qint64(-1), qint64(1700000000123), std::numeric_limits<qint64>::max(),
                           std::numeric_limits<qint64>::min()}) {
        std::string out;
        SyncWireText::appendInt(out, v);
        EXPECT_EQ(out, Json(v).dump());
    }
}

TEST(SyncWireText, KeptThroughUtf16IsTrueExactlyWhenSqliteGivesTheBytesBack) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    struct Case {
        const char* hex;
        bool kept;
    };
    // The kept cases include the edges U+0800 (e0a080) and U+10FFFF (f48fbfbf), and U+FFFD itself
    // (efbfbd). The others are overlong forms (c080), surrogates (eda080), U+FFFE and U+FFFF,
    // values above U+10FFFF (f4908080), and stray or cut-off bytes. U+FFFE and U+FFFF are
    // well-formed UTF-8, but SQLite replaces them when it converts, so a plain validity check
    // would not be enough.
    const Case cases[] = {
        {"", true},           {"616263", true},       {"c3a9", true},         {"ed959c", true}, // 한
        {"f09f9880", true},   {"efbfbd", true},       {"f48fbfbf", true},     {"e0a080", true},
        {"c080", false},      {"e08080", false},      {"eda080", false},      {"edbfbf", false},
        {"efbfbe", false},    {"efbfbf", false},      {"f4908080", false},    {"f5808080", false},
        {"80", false},        {"c3", false},          {"e282", false},        {"ff", false},
        {"41c3", false},      {"c341", false},        {"efbbbf41", true},     {"efbbbf", true}, // a leading mark
    };
    for (const Case& c : cases) {
        const QByteArray bytes = QByteArray::fromHex(c.hex);
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
        EXPECT_EQ(SqliteText::keptThroughUtf16(p, bytes.size()), c.kept) << c.hex;
        // The claim itself: SQLite's UTF-16 of the bytes, back in UTF-8, gives the same bytes.
        const QString read = a.sql().scalar(QStringLiteral("SELECT CAST(? AS TEXT)"), {bytes}).toString();
        EXPECT_EQ(read.toUtf8() == bytes, c.kept) << c.hex;
        // Where it holds, the text decoded here is SQLite's, a leading byte-order mark kept.
        const std::optional<QString> kept = SqliteText::keptText(p, bytes.size());
        EXPECT_EQ(kept.has_value(), c.kept) << c.hex;
        if (kept) {
            EXPECT_EQ(*kept, read) << c.hex;
        }
    }
}

// A device whose journal holds a bit of everything a page carries.
StoreSide sideWithEveryKindOfRow(FakeCredentialStore* creds) {
    // The caller must already have installed `creds` as the current credential store, because the
    // seeded key is looked up there when a page is read.
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    Database& sql = a.sql();
    sql.exec(QStringLiteral("INSERT INTO contacts (id, display_name, note, photo_path) VALUES "
                            "('c1', 'Hannah \"H\" Lee', 'line one\nline two\ttab', '/home/u/me.jpg'), "
                            "('c2', '김하나', char(1) || 'x' || char(31) || '\\', '')"));
    sql.exec(QStringLiteral("INSERT INTO finance_entries (id, amount, receipts_json) VALUES "
                            "('f1', 1.5, '[\"/r/a.png\",\"\"]'), ('f2', 3, '[]'), ('f3', 1e999, 'x')"));
    sql.exec(QStringLiteral("INSERT INTO holy_day_notes (storage_key, note, ts) VALUES ('h1', '', -42)"));
    // The casts store raw bytes as text without checking them, which gives text that is not valid
    // UTF-8. Without a cast, blob and ascii stay blobs, though the bytes of ascii would read as
    // "abc".
    sql.exec(QStringLiteral("INSERT INTO app_lists (k, v) VALUES ('bad', CAST(X'41eda08042' AS TEXT)), "
                            "('odd', CAST(X'efbfbe80' AS TEXT)), ('blob', X'00ff41'), ('ascii', X'616263')"));
    sql.exec(QStringLiteral("INSERT INTO xid_partners (pid, name, status, key, my_priv) VALUES "
                            "('bob', 'Bob', 'ok', 'disk-leak', '')"));
    creds->seed(syncSecretName(QStringLiteral("xid_partners"), QStringLiteral("key"), QStringLiteral("bob")),
                QStringLiteral("pair-key"));
    // A row gone without its journal knowing goes out as a delete; another device's rows are excepted.
    sql.exec(QStringLiteral("INSERT INTO sync_applying (x) VALUES (1)"));
    // Leaves h1 with a journal entry but no row. Both the marker before it and its removal after
    // it are needed, as the delete would otherwise be journaled.
    sql.exec(QStringLiteral("DELETE FROM holy_day_notes"));
    sql.exec(QStringLiteral("DELETE FROM sync_applying"));
    // f2 and odd become the peer's. The expected counts in the wire text test subtract exactly
    // these two.
    sql.exec(QStringLiteral("UPDATE sync_changes SET origin = 'dPeer' WHERE rid IN ('f2', 'odd')"));
    return a;
}

TEST(SyncPages, TheWireTextIsTheDumpOfThePageItsChangesMake) {
    auto fake = std::make_unique<FakeCredentialStore>();
    FakeCredentialStore* creds = fake.get();
    CredentialStore::setInstance(std::move(fake));
    StoreSide a = sideWithEveryKindOfRow(creds);
    const int journalRows = int(a.count(QStringLiteral("SELECT COUNT(*) FROM sync_changes")));
    struct Case {
        const char* label;
        int limit;
        bool withSecrets;
        const char* exceptOrigin;
        bool skipDeletes;
    };
    // The limits of 3 and 2 split the journal over several pages, so the text is also compared at
    // page ends and on pages that do not start at 0.
    const Case cases[] = {
        {"one page", 300, false, "", false},
        {"own group", 300, true, "", false},
        {"small pages", 3, true, "dPeer", false},
        {"no deletes", 2, false, "dPeer", true},
    };
    for (const Case& c : cases) {
        SyncPageOptions o;
        o.limit = c.limit;
        o.withSecrets = c.withSecrets;
        o.exceptOrigin = QString::fromLatin1(c.exceptOrigin);
        o.skipDeletes = c.skipDeletes;
        qint64 since = 0;
        int pages = 0, changes = 0;
        // The bound of 20 ends the test if `more` never turns false. It is enough for the eleven
        // inserted rows even at two entries a page.
        for (bool more = true; more && pages < 20; ++pages) {
            // Both forms are read from the same position with the same options, so any difference
            // comes from the encoding. With one entry for each of the eleven rows, the "no
            // deletes" case adds up to 11 - 2 - 1 = 8 changes.
            const SyncPage page = a.store->changesSince(since, o);
            const SyncPageText text = a.store->changesTextSince(since, o);
            EXPECT_EQ(text.changes, dumpOf(page)) << c.label << " page " << pages;
            EXPECT_EQ(text.count, page.changes.size()) << c.label;
            EXPECT_EQ(text.upto, page.upto) << c.label;
            EXPECT_EQ(text.more, page.more) << c.label;
            changes += text.count;
            since = page.upto;
            more = page.more;
        }
        // Two rows are the peer's; one vanished row would go out as a delete.
        EXPECT_EQ(changes, journalRows - (c.exceptOrigin[0] ? 2 : 0) - (c.skipDeletes ? 1 : 0)) << c.label;
    }
    CredentialStore::setInstance(std::make_unique<FakeCredentialStore>());
}

TEST(SyncPages, CellsTravelAsTheDatabaseLayerReadsThem) {
    auto fake = std::make_unique<FakeCredentialStore>();
    FakeCredentialStore* creds = fake.get();
    CredentialStore::setInstance(std::move(fake));
    StoreSide a = sideWithEveryKindOfRow(creds);
    const SyncPage page = a.store->changesSince(0);
    // Parsing the text again shows that it is valid JSON even with the broken bytes stored in bad
    // and odd.
    const Json wire = Json::parse(a.store->changesTextSince(0).changes);
    ASSERT_EQ(wire.size(), size_t(page.changes.size()));
    QHash<QString, Json> rows;
    for (const Json& c : wire)
        if (c.contains("row")) rows.insert(QString::fromStdString(c["r"].get<std::string>()), c["row"]);

    // Text and blobs as a QVariant of the database layer holds them.
    for (const char* key : {"bad", "odd", "blob", "ascii"}) {
        const QVariant stored = a.sql().scalar(QStringLiteral("SELECT v FROM app_lists WHERE k = ?"), {QString::fromLatin1(key)});
        const std::string expected = stored.typeId() == QMetaType::QByteArray
                                         ? QString::fromUtf8(stored.toByteArray()).toStdString()
                                         : stored.toString().toStdString();
        EXPECT_EQ(rows.value(QString::fromLatin1(key)).value("v", std::string("<none>")), expected) << key;
    }
    // The three bytes of the surrogate turn into one U+FFFD. The literal is split because B is a
    // hex digit and would otherwise be read as part of the escape before it.
    EXPECT_EQ(rows.value(QStringLiteral("bad"))["v"], "A\xef\xbf\xbd" "B");
    EXPECT_EQ(rows.value(QStringLiteral("ascii"))["v"], "abc");
    // Numbers stay numbers of their kind; a stored infinity has no JSON number and travels as null.
    EXPECT_EQ(rows.value(QStringLiteral("f1"))["amount"].dump(), "1.5");
    // The amount was inserted as 3 but is read as a floating-point number, so it must be written
    // with its ".0" and not as an integer.
    EXPECT_EQ(rows.value(QStringLiteral("f2"))["amount"].dump(), "3.0");
    EXPECT_TRUE(rows.value(QStringLiteral("f3"))["amount"].is_null());
    EXPECT_EQ(rows.value(QStringLiteral("c2"))["display_name"], "\xea\xb9\x80\xed\x95\x98\xeb\x82\x98");
    EXPECT_EQ(rows.value(QStringLiteral("c2"))["note"], "\x01x\x1f\\");
    EXPECT_EQ(rows.value(QStringLiteral("c1"))["photo_path"], "@@f:contact_photos/me.jpg");
    EXPECT_EQ(rows.value(QStringLiteral("f1"))["receipts_json"], "[\"@@f:receipts/a.png\",\"\"]");
    EXPECT_EQ(rows.value(QStringLiteral("bob"))["key"], "");
    // h1 went out as a delete, and only changes that carry a row were put into the map.
    EXPECT_FALSE(rows.contains(QStringLiteral("h1")));
    CredentialStore::setInstance(std::make_unique<FakeCredentialStore>());
}

TEST(SyncPages, RowsOfTheExceptedOriginDoNotCountAgainstTheLimit) {
    StoreSide a = sideWithContacts(7);
    a.sql().exec(QStringLiteral("UPDATE sync_changes SET origin = 'dPeer' WHERE rid IN ('c1', 'c2', 'c3', 'c5', 'c7')"));
    struct Case {
        qint64 since;
        const char* rids;
        qint64 upto;
        bool more;
    };
    // Contacts 4 and 6 are the device's own. From 0 the page passes 1 to 3, sends c4 and stops at
    // 4, with c6 still to come. From 4 it passes 5, sends c6 and goes on past the peer's entry 7,
    // so `more` is false. If excepted entries used up the limit of 1, the first page would be
    // empty.
    const Case cases[] = {
        {0, "c4", 4, true},
        {4, "c6", 7, false}, // the excepted row after it is passed too
        {6, "", 7, false},
        {7, "", 7, false},
    };
    for (const Case& c : cases) {
        SyncPageOptions o;
        o.limit = 1;
        o.exceptOrigin = QStringLiteral("dPeer");
        const SyncPage page = a.store->changesSince(c.since, o);
        QStringList rids;
        for (const SyncChange& change : page.changes) rids << change.rid;
        EXPECT_EQ(rids.join(u','), QString::fromLatin1(c.rids)) << c.since;
        EXPECT_EQ(page.upto, c.upto) << c.since;
        EXPECT_EQ(page.more, c.more) << c.since;
    }
}

TEST(SyncPages, ARowJournaledWhileThePageIsReadWaitsForTheNextPage) {
    StoreSide a = sideWithContacts(3);
    bool wrote = false;
    SyncPageOptions o;
    o.accept = [&](const QString&, const Json&) {
        // Writes to the same store while the page is being built. The flag keeps this to the first
        // row, as a second insert would use the same id again.
        if (!wrote) {
            wrote = true;
            a.sql().exec(QStringLiteral("INSERT INTO contacts (id, display_name) VALUES ('late', 'Late')"));
        }
        return true;
    };
    const SyncPage first = a.store->changesSince(0, o);
    ASSERT_TRUE(wrote);
    EXPECT_EQ(first.changes.size(), 3);
    // `more` is false although the late row is in the journal by now: the page keeps to what was
    // there when reading began.
    EXPECT_FALSE(first.more);
    const qint64 lateSeq = a.entry(QStringLiteral("contacts"), QStringLiteral("late")).seq;
    // The property that matters most here: if `upto` had already covered the late entry, the next
    // request would start after it and the row would never be sent.
    EXPECT_LT(first.upto, lateSeq);
    const SyncPage next = a.store->changesSince(first.upto);
    ASSERT_EQ(next.changes.size(), 1);
    EXPECT_EQ(next.changes[0].rid, QStringLiteral("late"));
}

} // namespace
} // namespace zelvora::test
