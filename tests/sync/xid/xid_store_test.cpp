/*
 * Exercises how Xid stores partners and shares, derives codes and pair keys, and works out which
 * books a share covers. The fixture tests write through Xid or plain SQL into a SQLite store, then
 * read back through Xid and, for secrets, through a fake credential store that stands beside the
 * database. The XidStoreRules tests use no fixture, because they cover functions that take all
 * their input as arguments. SetUp gives each fixture test its own fake and store side, but the
 * steps inside one test often build on what earlier steps left behind.
 */
#include "platform/credential_store.h"
#include "support/fake_credential_store.h"
#include "sync/store/sync_store_fixture.h"
#include "util/crypto/crypto.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Holds one store side and a borrowed pointer to the fake that serves as the process-wide
// credential store. Tests look at both, since a partner is split between a database row and the
// credential store.
class XidStore : public ::testing::Test {
  protected:
    // The fake is installed before the store side is made, so anything that setup does with
    // credentials already meets the fake.
    void SetUp() override {
        auto fake = std::make_unique<FakeCredentialStore>();
        // The raw pointer has to be taken before the move, because afterwards the unique_ptr is
        // empty. CredentialStore owns the object from then on, and creds merely looks into it.
        creds = fake.get();
        CredentialStore::setInstance(std::move(fake));
        side = makeStoreSide(QStringLiteral("dXIDSTORE0001"));
    }
    // Puts an empty fake in place, so secrets of this test do not reach the next one. The side
    // member is destroyed after this runs, and creds must not be used any more.
    void TearDown() override { CredentialStore::setInstance(std::make_unique<FakeCredentialStore>()); }
    AppDatabase& db() { return *side.db; }
    // Builds the name under which one secret column of one partner is kept: table, column and pid
    // together. Tests need it to look into the fake without going through Xid.
    QString keyName(const char* column, const QString& pid) {
        return syncSecretName(QStringLiteral("xid_partners"), QString::fromLatin1(column), pid);
    }
    // A chain f0 <- f1 <- ... <- f{n-1} (f0 the deepest), with a book in f0.
    void chain(int n, const QString& book) {
        // The parent of f(i) is f(i+1), and the last folder gets an empty parent, which makes it
        // the top. With n = 3 the rows are f0 in f1, f1 in f2, and f2 in nothing, so a walk from
        // the book passes f0, f1, f2.
        for (int i = 0; i < n; ++i)
            side.sql().exec(
                QStringLiteral("INSERT INTO kqz_folders (uid, parent_uid) VALUES (?, ?)"),
                {QStringLiteral("f%1").arg(i), i + 1 < n ? QStringLiteral("f%1").arg(i + 1) : QString()});
        side.sql().exec(QStringLiteral("INSERT INTO kqz_books (uid, folder_uid) VALUES (?, 'f0')"), {book});
    }

    // Not owned; valid from SetUp until TearDown installs another store.
    FakeCredentialStore* creds = nullptr;
    StoreSide side;
};

TEST_F(XidStore, PartnerSecretsLiveInTheCredentialStoreOnly) {
    // The two secrets are long, distinct ASCII texts, so a swap of the columns shows up and a byte
    // search of the database file cannot hit them by chance.
    const QString key = QStringLiteral("UGFpcktleVBhaXJLZXlQYWlyS2V5UGFpcktleTMyISE=");
    const QString priv = QStringLiteral("cHJpdmF0ZVByaXZhdGVQcml2YXRlUHJpdmF0ZTMyISE=");
    Xid::putPartner(db(), QStringLiteral("bob"),
                    {key, priv, QStringLiteral("PUB"), QStringLiteral("Bob"), QStringLiteral("ok"),
                     QStringLiteral("THEIRS")});
    EXPECT_EQ(creds->stored(keyName("key", QStringLiteral("bob"))), key);
    EXPECT_EQ(creds->stored(keyName("my_priv", QStringLiteral("bob"))), priv);
    // Reads the row directly, past Xid, to see what the table itself holds. QString() equals any
    // empty string, so the check asks for no text and does not insist on SQL NULL.
    EXPECT_EQ(side.text(QStringLiteral("SELECT key || my_priv FROM xid_partners WHERE pid = 'bob'")),
              QString());
    // Reading through Xid has to join the two halves again: the secrets from the credential store,
    // the public key and the rest from the row.
    const std::optional<XidPartner> p = Xid::partner(db(), QStringLiteral("bob"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->key, key);
    EXPECT_EQ(p->myPriv, priv);
    EXPECT_EQ(p->theirPub, QStringLiteral("THEIRS"));
    // The list takes a different call from the single lookup, so it is checked separately for
    // filling in the key.
    EXPECT_EQ(Xid::partners(db()).value(0).key, key);
    // Nowhere in the database file or its log, not even as a freed page.
    side.sql().exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    // The TRUNCATE checkpoint has copied the log into the main file and emptied it, so a secret
    // that had passed through the log would now be in the first file. The log is searched as well,
    // in case something is left there.
    for (const QString& suffix : {QString(), QStringLiteral("-wal")}) {
        QFile f(side.folder + QStringLiteral("/db/tavir_scripture.sqlite") + suffix);
        // The log file may not exist, which is as good as holding nothing.
        if (!f.open(QIODevice::ReadOnly)) continue;
        // Raw bytes are searched instead of rows, because SQLite can leave deleted content in
        // pages that no query returns.
        const QByteArray bytes = f.readAll();
        EXPECT_FALSE(bytes.contains(key.toLatin1())) << suffix.toStdString();
        EXPECT_FALSE(bytes.contains(priv.toLatin1())) << suffix.toStdString();
    }
}

TEST_F(XidStore, PutPartnerKeepsWhatIsNotGiven) {
    Xid::putPartner(db(), QStringLiteral("bob"),
                    {QStringLiteral("K"), QStringLiteral("P"), QStringLiteral("MP"), QStringLiteral("Bob"),
                     QStringLiteral("requested"), QStringLiteral("TP")});
    struct Case {
        const char* name;
        // Field order is key, own private key, own public key, name, status, their public key. For
        // each of them nullopt means not given, which is different from an empty string.
        XidPartnerWrite write;
        const char* wantName;
        const char* wantKey;
        const char* wantPriv;
        const char* wantStatus;
        const char* wantMyPub;
    };
    // The cases run in order on the same partner and each starts from the result of the one
    // before. The third clears the key and sets the status to ok, which is why the fourth, giving
    // neither, expects an empty key and ok. An empty name keeps the old one, while an empty key or
    // own key pair clears it. The second name consists of a direction override and a bell
    // character, so nothing is left after cleaning and it counts as empty.
    const Case cases[] = {
        {"empty name keeps the name",
         {std::nullopt, std::nullopt, std::nullopt, QString(), std::nullopt, std::nullopt},
         "Bob",
         "K",
         "P",
         "requested",
         "MP"},
        {"an unprintable name is empty and keeps it",
         {{}, {}, {}, QStringLiteral("\u202e\u0007"), {}, {}},
         "Bob",
         "K",
         "P",
         "requested",
         "MP"},
        {"empty key clears the key",
         {QString(), std::nullopt, std::nullopt, std::nullopt, QStringLiteral("ok"), std::nullopt},
         "Bob",
         "",
         "P",
         "ok",
         "MP"},
        {"empty texts clear the others",
         {std::nullopt, QString(), QString(), QStringLiteral("Robert"), std::nullopt, {}},
         "Robert",
         "",
         "",
         "ok",
         ""},
    };
    for (const Case& c : cases) {
        Xid::putPartner(db(), QStringLiteral("bob"), c.write);
        const std::optional<XidPartner> p = Xid::partner(db(), QStringLiteral("bob"));
        ASSERT_TRUE(p) << c.name;
        EXPECT_EQ(p->name, QString::fromUtf8(c.wantName)) << c.name;
        EXPECT_EQ(p->key, QString::fromLatin1(c.wantKey)) << c.name;
        EXPECT_EQ(p->myPriv, QString::fromLatin1(c.wantPriv)) << c.name;
        EXPECT_EQ(p->status, QString::fromLatin1(c.wantStatus)) << c.name;
        EXPECT_EQ(p->myPub, QString::fromLatin1(c.wantMyPub)) << c.name;
        // No case gives their public key, so the first value has to survive all four writes.
        EXPECT_EQ(p->theirPub, QStringLiteral("TP")) << c.name;
    }
    // Clearing the key removes its entry from the credential store; an entry holding an empty
    // string would fail here.
    EXPECT_FALSE(creds->stored(keyName("key", QStringLiteral("bob"))));
    EXPECT_FALSE(Xid::partner(db(), QStringLiteral("nobody")));
    // A row without a status is no partner.
    Xid::putPartner(db(), QStringLiteral("eve"), {});
    // The direct lookup still returns the row, while the list leaves it out and counts bob alone.
    // Code that needs a real partner must therefore look at the status and not just at whether a
    // row was found.
    EXPECT_TRUE(Xid::partner(db(), QStringLiteral("eve")));
    EXPECT_EQ(Xid::partners(db()).size(), 1);
}

TEST_F(XidStore, AnUnreachableCredentialStoreKeepsTheKeyForTheSession) {
    // From here the fake refuses access, so the key can be read back only if Xid holds it
    // somewhere else for the time being.
    creds->setReachable(false);
    Xid::putPartner(db(), QStringLiteral("bob"), {QStringLiteral("K"), {}, {}, {}, QStringLiteral("ok"), {}});
    EXPECT_EQ(Xid::partner(db(), QStringLiteral("bob"))->key, QStringLiteral("K"));
    // The fake really got nothing, so the key read above did not come from it.
    EXPECT_FALSE(creds->stored(keyName("key", QStringLiteral("bob"))));
}

TEST_F(XidStore, PartnerTextsAreStoredPlainAndCut) {
    // One character outside the 16-bit range takes two QString units, a surrogate pair, which is
    // what the length limit has to respect.
    const QString face = QString::fromUtf8("\xf0\x9f\x98\x80"); // two UTF-16 units
    struct Case {
        QString given;
        QString stored;
    };
    // Control and direction characters are dropped, and the rest is cut to 80 UTF-16 units. 79
    // letters plus the face make 81 units, so a cut at 80 would split the pair and the whole face
    // goes, leaving 79. With 78 letters the face ends exactly at 80 and stays, while the z is cut.
    // QStringLiteral takes its length from the literal, so the embedded zero really is part of the
    // input.
    const Case cases[] = {
        {QStringLiteral("Bob"), QStringLiteral("Bob")},
        {QStringLiteral("Bo\u202eb\u2066x\u2069"), QStringLiteral("Bobx")},
        {QStringLiteral("a\u0000b\u001bc\u007fd\u200ee"), QStringLiteral("abcde")},
        {QString(90, u'x'), QString(80, u'x')},
        // The cut never leaves half a pair behind.
        {QString(79, u'y') + face + QStringLiteral("z"), QString(79, u'y')},
        {QString(78, u'y') + face + QStringLiteral("z"), QString(78, u'y') + face},
        {QString::fromUtf8("이름 한글"), QString::fromUtf8("이름 한글")},
    };
    for (const Case& c : cases) {
        // The same text goes in as a partner name and as a share title, since both follow one
        // rule. No case may clean down to nothing, because an empty name would keep the name of
        // the case before.
        Xid::putPartner(db(), QStringLiteral("bob"), {{}, {}, {}, c.given, QStringLiteral("ok"), {}});
        EXPECT_EQ(Xid::partner(db(), QStringLiteral("bob"))->name, c.stored) << c.given.toStdString();
        Xid::putShare(db(), QStringLiteral("fA"), true, QStringLiteral("bob"), {{}, {}, {}, c.given});
        EXPECT_EQ(Xid::share(db(), QStringLiteral("bob"), QStringLiteral("fA"))->title, c.stored)
            << c.given.toStdString();
    }
}

TEST_F(XidStore, PutShareDefaultsThenKeeps) {
    // With no write given, a new share starts as offered, pending, unsent and untitled.
    Xid::putShare(db(), QStringLiteral("fA"), false, QStringLiteral("bob"));
    // The argument order differs between the two calls: putShare takes the share uid first and the
    // partner later, share takes the partner first. Both are strings, so the compiler does not
    // notice a swap.
    std::optional<XidShare> s = Xid::share(db(), QStringLiteral("bob"), QStringLiteral("fA"));
    ASSERT_TRUE(s);
    // The id joins partner and uid, so one item shared with two partners gives two separate rows.
    EXPECT_EQ(s->id, QStringLiteral("bob|fA"));
    EXPECT_EQ(s->ownerState, QStringLiteral("offered"));
    EXPECT_EQ(s->recvState, QStringLiteral("pending"));
    EXPECT_EQ(s->title, QString());
    EXPECT_EQ(s->sent, 0);
    EXPECT_FALSE(s->mine);
    Xid::putShare(db(), QStringLiteral("fA"), false, QStringLiteral("bob"),
                  {QStringLiteral("stopped"), QStringLiteral("accepted"), 4, QStringLiteral("T")});
    // A second bare call must not bring the defaults back over stopped, accepted, 4 and T. The
    // mine flag is a plain argument without a "not given" state, so it follows the latest call and
    // turns true.
    Xid::putShare(db(), QStringLiteral("fA"), true, QStringLiteral("bob"));
    s = Xid::share(db(), QStringLiteral("bob"), QStringLiteral("fA"));
    EXPECT_EQ(s->ownerState, QStringLiteral("stopped"));
    EXPECT_EQ(s->recvState, QStringLiteral("accepted"));
    EXPECT_EQ(s->sent, 4);
    EXPECT_EQ(s->title, QStringLiteral("T"));
    EXPECT_TRUE(s->mine);
    EXPECT_FALSE(Xid::share(db(), QStringLiteral("eve"), QStringLiteral("fA")));
}

TEST(XidStoreRules, RecordKeysAndActivity) {
    EXPECT_EQ(Xid::recordKey(QStringLiteral("community_events"), QStringLiteral("e1")),
              QStringLiteral("ce:e1"));
    EXPECT_EQ(Xid::recordKey(QStringLiteral("agenda_docs"), QStringLiteral("ag-1")),
              QStringLiteral("ad:ag-1"));
    // A book has no record key, and the result is nullopt instead of an empty string.
    EXPECT_EQ(Xid::recordKey(QStringLiteral("kqz_books"), QStringLiteral("b1")), std::nullopt);
    struct Case {
        const char* owner;
        const char* recv;
        bool active;
    };
    // Of these pairs just offered with accepted is active: an owner who has stopped ends the share
    // even if the receiver had accepted, and empty states do not count as consent.
    const Case cases[] = {{"offered", "accepted", true},  {"stopped", "accepted", false},
                          {"offered", "pending", false},  {"offered", "gone", false},
                          {"offered", "declined", false}, {"", "", false}};
    for (const Case& c : cases) {
        XidShare s;
        s.ownerState = QString::fromLatin1(c.owner);
        s.recvState = QString::fromLatin1(c.recv);
        EXPECT_EQ(Xid::isActive(s), c.active) << c.owner << "/" << c.recv;
    }
}

TEST(XidStoreRules, CodesAreFourDigitsFromOneKeyAndStable) {
    // No key gives no code, so a caller can tell "nothing to show" from a code such as 0000.
    EXPECT_EQ(Xid::codeOf(QString()), QString());
    static const QRegularExpression four(QStringLiteral("^[0-9]{4}$"));
    QSet<QChar> firstDigits;
    // The keys are fixed texts, so the outcome is the same in every run. 3000 of them are far more
    // than needed for each of the ten leading digits to turn up.
    for (int i = 0; i < 3000; ++i) {
        const QString pub = QStringLiteral("key-%1").arg(i);
        const QString code = Xid::codeOf(pub);
        // This has to be an ASSERT, because at(0) further down needs a code that is not empty.
        ASSERT_TRUE(four.match(code).hasMatch()) << code.toStdString();
        EXPECT_EQ(code, Xid::codeOf(pub));
        firstDigits.insert(code.at(0));
    }
    // Leading zeros are kept, and the digits spread over the whole range.
    EXPECT_EQ(firstDigits.size(), 10);
    // Both users and every installation must show the same digits for the same key.
    struct Pinned {
        const char* pub;
        const char* code;
    };
    // Fixed pairs of key and code catch a change in the derivation that would still give four
    // stable digits. Such a change would make two users compare different codes for one key.
    const Pinned pinned[] = {
        {"8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a", "4776"},
        {"hSDwCYkwp1R0i33ctD73Wg2/Og0mOBr066Spjqqbtmo=", "6346"},
    };
    for (const Pinned& p : pinned)
        EXPECT_EQ(Xid::codeOf(QString::fromLatin1(p.pub)), QString::fromLatin1(p.code));
}

TEST(XidStoreRules, PairKeyIsSymmetricAndBoundToBothIds) {
    const XidKeyPair a = Xid::newKeyPair();
    const XidKeyPair b = Xid::newKeyPair();
    // 32 bytes in base64 take 11 groups of 4 characters, which is 44 with padding.
    ASSERT_EQ(a.pub.size(), 44);
    ASSERT_EQ(a.priv.size(), 44);
    // Arguments are own id, other id, own private key, own public key and their public key.
    const QString ab = Xid::pairKey(QStringLiteral("alice"), QStringLiteral("bob"), a.priv, a.pub, b.pub);
    EXPECT_EQ(QByteArray::fromBase64(ab.toLatin1()).size(), 32);
    struct Case {
        const char* me;
        const char* them;
        bool fromB;
    };
    // The first case computes the key from the other side, with ids and key pairs swapped. The
    // second repeats the original call, to show that the result does not vary from call to call.
    const Case same[] = {{"bob", "alice", true}, {"alice", "bob", false}};
    for (const Case& c : same) {
        const XidKeyPair& mine = c.fromB ? b : a;
        const XidKeyPair& theirs = c.fromB ? a : b;
        EXPECT_EQ(Xid::pairKey(QString::fromLatin1(c.me), QString::fromLatin1(c.them), mine.priv, mine.pub,
                               theirs.pub),
                  ab)
            << c.me;
    }
    // Another pair of IDs over the same keys is another key.
    EXPECT_NE(Xid::pairKey(QStringLiteral("alice"), QStringLiteral("carol"), a.priv, a.pub, b.pub), ab);
    // Each row spoils one input. Cutting the public key to 40 characters still leaves valid
    // base64, but 10 groups decode to just 30 bytes. All of them must throw instead of returning a
    // key.
    const QString bad[][3] = {
        {QStringLiteral("not base64!"), a.pub, b.pub},
        {a.priv, a.pub, b.pub.left(40)},
        {a.priv, QString(), b.pub},
        {a.priv, a.pub, QString::fromLatin1(QByteArray(32, '\0').toBase64())},
    };
    for (const auto& k : bad)
        EXPECT_THROW(Xid::pairKey(QStringLiteral("alice"), QStringLiteral("bob"), k[0], k[1], k[2]),
                     crypto::CryptoError);
}

TEST_F(XidStore, FolderWalksStopAfter300StepsAndAtCycles) {
    // 302 folders, f0 to f301, leave f300 with a place in the chain, so that the step limit and
    // not the end of the chain decides its case.
    chain(302, QStringLiteral("bk"));
    struct Case {
        const char* share;
        bool covered;
    };
    // f0 is the first step, so f299 is the 300th and f300 is beyond.
    const Case cases[] = {{"f0", true}, {"f299", true}, {"f300", false}, {"bk", true}};
    for (const Case& c : cases) {
        // Without this the share on f0 from the first case would cover the book in all later ones.
        side.sql().exec(QStringLiteral("DELETE FROM xid_shares"));
        // Two shares on the same item test both directions: the own one feeds sharedBookPartners,
        // the received one foreignBookOwners. The own share keeps the default state pending, so it
        // counts before the partner has accepted, while the received one is stored as accepted.
        Xid::putShare(db(), QString::fromLatin1(c.share), true, QStringLiteral("bob"));
        Xid::putShare(db(), QString::fromLatin1(c.share), false, QStringLiteral("dee"),
                      {QStringLiteral("offered"), QStringLiteral("accepted"), {}, {}});
        EXPECT_EQ(Xid::sharedBookPartners(db()).contains(QStringLiteral("bk")), c.covered) << c.share;
        EXPECT_EQ(Xid::foreignBookOwners(db()).contains(QStringLiteral("bk")), c.covered) << c.share;
    }
    // A cycle ends the walk; a share off the cycle is never found.
    side.sql().exec(QStringLiteral("DELETE FROM xid_shares"));
    // The walk now goes from f0 to f1 and back to f0. f2 was the parent of f1 and is no longer on
    // the way, so a share on it cannot reach the book. That the call returns at all is part of the
    // check.
    side.sql().exec(QStringLiteral("UPDATE kqz_folders SET parent_uid = 'f0' WHERE uid = 'f1'"));
    Xid::putShare(db(), QStringLiteral("f2"), true, QStringLiteral("bob"));
    EXPECT_TRUE(Xid::sharedBookPartners(db()).isEmpty());
}

TEST_F(XidStore, TreeReadsTheSyncedTables) {
    side.sql().exec(
        QStringLiteral("INSERT INTO kqz_folders (uid, parent_uid) VALUES ('fa', ''), ('fb', 'fa')"));
    side.sql().exec(
        QStringLiteral("INSERT INTO kqz_books (uid, folder_uid) VALUES ('b1', 'fb'), ('b2', '~')"));
    side.sql().exec(
        QStringLiteral("INSERT INTO kqz_files (uid, folder_uid, file) VALUES ('x1', 'fa', 'a/b/one.pdf'), "
                       "('x2', '~', 'c:\\\\docs\\\\two.png'), ('x3', 'fb', '')"));
    XidTree t = XidTree::load(db());
    EXPECT_EQ(t.folderParent.value(QStringLiteral("fb")), QStringLiteral("fa"));
    // The "?" fallback tells a top folder with an empty parent from a folder missing in the map,
    // which would return "?".
    EXPECT_EQ(t.folderParent.value(QStringLiteral("fa"), QStringLiteral("?")), QString());
    // The marker ~ is passed through as stored and not turned into an empty folder.
    EXPECT_EQ(t.bookFolder.value(QStringLiteral("b2")), QStringLiteral("~"));
    // x3 has no file name but still counts here; it is missing from the name map below.
    EXPECT_EQ(t.fileFolder.size(), 3);
    // Names are the last part of the path, after a slash or a backslash. The extra parentheses
    // keep the commas of the QHash from splitting the macro arguments.
    EXPECT_EQ(t.fileByName, (QHash<QString, QString>{{QStringLiteral("one.pdf"), QStringLiteral("x1")},
                                                     {QStringLiteral("two.png"), QStringLiteral("x2")}}));
    // Without a readable files table the rest still loads.
    side.sql().exec(QStringLiteral("DROP TABLE kqz_files"));
    t = XidTree::load(db());
    EXPECT_TRUE(t.fileFolder.isEmpty());
    EXPECT_TRUE(t.fileByName.isEmpty());
    EXPECT_EQ(t.bookFolder.size(), 2);
}

TEST_F(XidStore, GoneReceivedSharesAreMarked) {
    side.sql().exec(
        QStringLiteral("INSERT INTO community_events (id, title) VALUES ('e-del', 'A'), ('e-edit', 'B')"));
    side.sql().exec(
        QStringLiteral("INSERT INTO books (id, code, title_en, title_ko) VALUES (41, 'b41', 'B', 'B')"));
    // Book 41 still has its row in books while 42 has none. That is the difference between bkept
    // and blost, which otherwise carry the same gone mark.
    side.sql().exec(QStringLiteral("INSERT INTO kqz_ids (kind, local, uid) VALUES ('book', '41', 'bkept'), "
                                   "('book', '42', 'blost')"));
    side.sql().exec(QStringLiteral(
        "INSERT INTO kqz_lstate (k, v) VALUES ('b:bkept', '~gone'), ('b:blost', '~gone'), "
        "('b:bmine', '~gone'), ('x:xlost', '~gone'), ('f:flost', '~gone'), ('b:bpend', '~gone')"));
    // An edit and a deletion side by side: a change alone must not make a received event count as
    // gone.
    side.sql().exec(QStringLiteral("UPDATE community_events SET title = 'B2' WHERE id = 'e-edit'"));
    side.sql().exec(QStringLiteral("DELETE FROM community_events WHERE id = 'e-del'"));
    // Stores a received share in the state given; bmine is written separately because it has to be
    // an own share.
    const auto recv = [&](const char* uid, const char* state) {
        Xid::putShare(db(), QString::fromLatin1(uid), false, QStringLiteral("dee"),
                      {QStringLiteral("offered"), QString::fromLatin1(state), {}, {}});
    };
    recv("ce:e-del", "accepted");
    recv("ce:e-edit", "accepted");
    recv("bkept", "accepted");
    recv("blost", "accepted");
    recv("xlost", "accepted");
    recv("flost", "accepted");
    recv("bpend", "pending");
    recv("bnokey", "accepted");
    Xid::putShare(db(), QStringLiteral("bmine"), true, QStringLiteral("dee"),
                  {{}, QStringLiteral("accepted"), {}, {}});
    // The four are ce:e-del, blost, xlost and flost. The others stay for one reason each: e-edit
    // and bkept still exist here, bpend was not accepted, bnokey has no gone mark, and bmine is an
    // own share.
    EXPECT_EQ(Xid::markGoneReceived(db()), 4);
    struct Case {
        const char* uid;
        const char* state;
    };
    const Case cases[] = {{"ce:e-del", "gone"}, {"ce:e-edit", "accepted"}, {"bkept", "accepted"},
                          {"blost", "gone"},    {"xlost", "gone"},         {"flost", "gone"},
                          {"bpend", "pending"}, {"bnokey", "accepted"},    {"bmine", "accepted"}};
    for (const Case& c : cases)
        EXPECT_EQ(Xid::share(db(), QStringLiteral("dee"), QString::fromLatin1(c.uid))->recvState,
                  QString::fromLatin1(c.state))
            << c.uid;
    // Shares already marked are not counted again, so the call can be repeated without reporting
    // new changes.
    EXPECT_EQ(Xid::markGoneReceived(db()), 0);
}

} // namespace
} // namespace zelvora::test
