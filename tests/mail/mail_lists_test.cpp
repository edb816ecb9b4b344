/*
 * Drives the mail service's lists from end to end: IMAP and POP3 listings from a local test
 * server, the JSON form of a row, the list cache on disk, and scripted servers for large, stalled
 * and broken answers. The tests call the one shared emailService() and wait on its tasks with
 * awaitTask. That service keeps pooled connections, time limits and cached lists from one test to
 * the next, so tests drop, reset or clear them where a leftover would change the result. Listings
 * come back newest first, so the highest message number is row 0.
 */
#include "mail/mail_servers.h"
#include "mail/scripted_mail_server.h"

#include "platform/standard_folders.h"
#include "services/mail/email_service.h"
#include "support/await_task.h"
#include "support/qstring_print.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <any>
#include <atomic>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using std::chrono::milliseconds;

// What differs between messages comes from n, so a test can work out a row's subject, address and
// id from its number. extraHeaders goes in just before the blank line and has to end in its own CR
// LF, or that blank line is lost and the body runs on from the headers.
QByteArray listMessage(int n, const QByteArray& extraHeaders = {}, bool subject = true, bool from = true) {
    QByteArray m;
    if (from) m += "From: Sender " + QByteArray::number(n) + " <s" + QByteArray::number(n) + "@example.org>\r\n";
    m += "To: Ann <ann@example.org>, Bob <bob@example.org>\r\n";
    if (subject) m += "Subject: m" + QByteArray::number(n) + "\r\n";
    // The minute stays between 10 and 59: message 10 is at 10:20, message 50 at 10:10 again. Dates
    // thus do not keep rising with n, and a list of a hundred is newest first by sequence number,
    // not by this header.
    m += "Date: Mon, 5 Jan 2026 10:" + QByteArray::number(10 + n % 50) + ":00 +0900\r\n";
    m += "Message-ID: <id" + QByteArray::number(n) + "@example.org>\r\n";
    m += extraHeaders;
    m += "\r\nbody " + QByteArray::number(n) + "\r\n";
    return m;
}

// One server with one set of messages serves the whole suite. The tests that set flags have
// mailboxes of their own, Flags and Removed, so the unread state that another test checks in Ten
// stays untouched.
class MailLists : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server = new MailServer();
        if (!server->start()) {
            // A failure here is only noted; SetUp then fails each test with this text instead of
            // letting it run against a server that is not there.
            failure = server->error();
            return;
        }
        for (const char* box : {"Ten", "Hundred", "Empty", "Flags", "Odd", "Removed"})
            if (!server->createMailbox(QString::fromLatin1(box))) failure = QStringLiteral("no mailbox ") + QString::fromLatin1(box);
        for (int i = 1; i <= 10; ++i) server->addMessage(listMessage(i), QStringLiteral("Ten"));
        for (int i = 1; i <= 100; ++i) server->addMessage(listMessage(i), QStringLiteral("Hundred"));
        for (int i = 1; i <= 5; ++i) server->addMessage(listMessage(i), QStringLiteral("Flags"));
        for (int i = 1; i <= 4; ++i) server->addMessage(listMessage(i), QStringLiteral("Removed"));
        server->addMessage(listMessage(1, {}, false, false), QStringLiteral("Odd"));
        // Both replacements work on the finished bytes and do nothing if the text is not found, so
        // they depend on how listMessage writes n = 2. Only the sender's name is replaced; the
        // address after it stays.
        server->addMessage(listMessage(2, "X-Note: =?x?Q?y?=\r\n", true, true)
                               .replace("Subject: m2", "Subject: =?utf-8?B?7ZWc6rWt7Ja0?= =?euc-kr?B?sKE=?=")
                               .replace("From: Sender 2", "From: =?ks_c_5601-1987?B?sKGzqg==?="),
                           QStringLiteral("Odd"));
        // n = 3 gives the minute 10 + 3 = 13. If the formula in listMessage changes, this
        // replacement finds nothing and the row keeps a valid date.
        server->addMessage(listMessage(3).replace("Date: Mon, 5 Jan 2026 10:13:00 +0900", "Date: not a date"), QStringLiteral("Odd"));
        // The inbox is POP3's: three messages, the middle one with an attachment.
        server->addMessage(listMessage(1));
        server->addMessage("From: a@example.org\r\nSubject: with file\r\nMIME-Version: 1.0\r\n"
                           "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nhi\r\n"
                           "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"a.bin\"\r\n\r\n"
                           "xyz\r\n--b--\r\n");
        server->addMessage(listMessage(3));
    }
    static void TearDownTestSuite() {
        // Pooled connections lead to this server, so they are dropped before it is deleted.
        emailService().dropAllPooled();
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        MailConnection::setExtraTrustForTests(server->trust());
        // Each test starts without a pooled connection, so a command log read from the pool holds
        // only what that test sent.
        emailService().dropAllPooled();
        // Back to the default limits, in case another test has left a short one in the shared
        // service.
        emailService().setTimeLimitsForTests({});
    }
    void TearDown() override { emailService().dropAllPooled(); }
    // With tls the port that is encrypted from the start is used, without it the plain one. The id
    // is made from the type alone, so both variants of a type share it.
    static EmailAccount account(const QString& type = QStringLiteral("imap"), bool tls = true) {
        EmailAccount a;
        a.id = QStringLiteral("mail-lists-") + type;
        a.username = QString::fromLatin1(MailServer::kUser);
        a.password = QString::fromUtf8(MailServer::kPassword);
        a.incomingHost = QStringLiteral("127.0.0.1");
        a.incomingType = type;
        a.incomingSsl = tls;
        if (type == u"pop3")
            a.incomingPort = tls ? server->pop3sPort() : server->pop3Port();
        else
            a.incomingPort = tls ? server->imapsPort() : server->imapPort();
        return a;
    }
    static QList<MailHeaderItem> box(const QString& path, bool includeTo = false) {
        return awaitTask(emailService().fetchImapMailbox(account(), path, includeTo), 60000);
    }
    // A row without a number shows as -1, so it makes the comparison fail instead of dropping out
    // of it.
    static QList<qint64> seqs(const QList<MailHeaderItem>& rows) {
        QList<qint64> out;
        for (const MailHeaderItem& r : rows) out.append(r.seq.value_or(-1));
        return out;
    }
    static inline MailServer* server = nullptr;
    static inline QString failure;
};

TEST_F(MailLists, TheNewestThirtyNewestFirst) {
    const QList<MailHeaderItem> ten = box(QStringLiteral("Ten"));
    ASSERT_EQ(ten.size(), 10);
    EXPECT_EQ(ten.first().seq, std::optional<qint64>(10));
    EXPECT_EQ(ten.first().s, QStringLiteral("m10"));
    EXPECT_EQ(ten.last().s, QStringLiteral("m1"));
    EXPECT_EQ(ten.first().fn, QStringLiteral("Sender 10"));
    EXPECT_EQ(ten.first().fa, QStringLiteral("s10@example.org"));
    EXPECT_EQ(ten.first().mid, std::optional<QString>(QStringLiteral("<id10@example.org>")));
    EXPECT_TRUE(ten.first().uid.has_value());
    // Message 10 is dated 10:20 at +0900, which is 01:20 in UTC.
    EXPECT_EQ(ten.first().d, std::optional<QDateTime>(QDateTime(QDate(2026, 1, 5), QTime(1, 20), Qt::UTC)));
    EXPECT_FALSE(ten.first().r) << "the fetch peeks";
    EXPECT_TRUE(ten.first().tn.isEmpty()) << "no To without includeTo";

    // Of 100 messages the last 30 are listed, which are the numbers 100 down to 71.
    const QList<MailHeaderItem> hundred = box(QStringLiteral("Hundred"));
    ASSERT_EQ(hundred.size(), 30);
    EXPECT_EQ(hundred.first().seq, std::optional<qint64>(100));
    EXPECT_EQ(hundred.last().seq, std::optional<qint64>(71));

    // A fetch that marked messages as seen would show it only in the next answer, so the mailbox
    // is listed a second time.
    const QList<MailHeaderItem> again = box(QStringLiteral("Ten"));
    EXPECT_FALSE(again.first().r) << "listing never marks a message seen";
}

TEST_F(MailLists, AnEmptyMailboxIsListedWithoutAFetch) {
    EXPECT_TRUE(box(QStringLiteral("Empty")).isEmpty());
    // The connection stays in the pool after the listing, so its log can be read. An empty mailbox
    // has no message number to fetch; SELECT is looked for as well, to show that the log did
    // record this listing.
    const auto pooled = emailService().pooledForTests(account().id);
    ASSERT_NE(pooled, nullptr);
    EXPECT_FALSE(pooled->client->sentCommands().contains(QStringLiteral("FETCH")));
    EXPECT_TRUE(pooled->client->sentCommands().contains(QStringLiteral("SELECT")));
}

TEST_F(MailLists, MissingSubjectsSendersAndDatesAndEncodedWords) {
    const QList<MailHeaderItem> rows = box(QStringLiteral("Odd"), true);
    ASSERT_EQ(rows.size(), 3);
    // Newest first: message 3 with the unreadable date is row 0, and message 1 without subject and
    // sender is row 2.
    const MailHeaderItem& undated = rows[0];
    const MailHeaderItem& encoded = rows[1];
    const MailHeaderItem& bare = rows[2];
    EXPECT_EQ(bare.s, QStringLiteral("(no subject)"));
    EXPECT_EQ(bare.fn, QString());
    EXPECT_EQ(bare.fa, QString());
    // The two words have different labels, so each is decoded by its own charset and the space
    // between them goes: three syllables from the utf-8 word, then U+AC00 from the euc-kr bytes B0
    // A1.
    EXPECT_EQ(encoded.s, QStringLiteral("\uD55C\uAD6D\uC5B4\uAC00"));
    EXPECT_EQ(encoded.fn, QStringLiteral("\uAC00\uB098"));
    EXPECT_EQ(encoded.tn, QStringLiteral("Ann")) << "includeTo reads the first recipient";
    EXPECT_EQ(encoded.ta, QStringLiteral("ann@example.org"));
    EXPECT_FALSE(undated.d.has_value());
}

TEST_F(MailLists, FlagsAndKeywordsGiveTheColour) {
    struct Case {
        int seq;
        const char* flags;
        int fl;
        bool read;
    };
    // The keyword bits count 1, 2 and 4 and matter only together with \Flagged. Bits 0 and 2 give
    // 5; all three give 7, which is held to 6; \Flagged alone is 0, and a bit without it gives -1.
    const Case cases[] = {
        {1, "\\Flagged", 0, false},
        {2, "\\Flagged $MailFlagBit0 $MailFlagBit2", 5, false},
        {3, "\\Flagged $MailFlagBit0 $MailFlagBit1 $MailFlagBit2", 6, false},
        {4, "$MailFlagBit1", -1, false},
        {5, "\\Seen", -1, true},
    };
    awaitTask(emailService()._withImap(account(), [&cases](PooledImap& p) -> QCoro::Task<> {
                  // STORE acts on the mailbox that is selected, so the path is selected first and
                  // on the same connection.
                  co_await emailService()._selectPath(p, QStringLiteral("Flags"));
                  for (const Case& c : cases) {
                      const ImapReply r = co_await p.client->command(
                          "STORE " + QByteArray::number(c.seq) + " +FLAGS (" + QByteArray(c.flags) + ")", milliseconds(15000));
                      // A refused STORE comes back as a reply and not as an exception. It is
                      // thrown here, or the colours below would be wrong with no hint of the
                      // cause.
                      if (!r.ok()) throw MailError(QStringLiteral("STORE refused: ") + r.text);
                  }
              }),
              30000);
    const QList<MailHeaderItem> rows = box(QStringLiteral("Flags"));
    ASSERT_EQ(rows.size(), 5);
    for (const Case& c : cases) {
        // Row 0 is sequence number 5 and row 4 is number 1, hence 5 - seq.
        const MailHeaderItem& row = rows[5 - c.seq];
        EXPECT_EQ(row.fl, c.fl) << c.flags;
        EXPECT_EQ(row.r, c.read) << c.flags;
    }
    // Asked without a server: no flag list at all counts as not flagged, names compare without
    // case, and the unknown $MailFlagBit3 adds nothing.
    const std::pair<std::optional<QStringList>, int> direct[] = {
        {std::nullopt, -1},
        {QStringList{QStringLiteral("\\FLAGGED"), QStringLiteral("$mailflagbit1")}, 2},
        {QStringList{QStringLiteral("\\flagged"), QStringLiteral("$MailFlagBit3")}, 0},
    };
    for (const auto& [flags, fl] : direct) EXPECT_EQ(mailFlagFromFlags(flags), fl);
}

TEST_F(MailLists, MessagesFlaggedForRemovalAreLeftOutAndTheRestKeepTheirOrder) {
    // Flagged by another session and not expunged: the server still answers them in the FETCH.
    {
        ImapClient other;
        awaitTask(other.connectTo(QStringLiteral("127.0.0.1"), server->imapsPort(), true, milliseconds(15000)), 20000);
        awaitTask(other.login(QString::fromLatin1(MailServer::kUser), QString::fromUtf8(MailServer::kPassword), milliseconds(15000)), 20000);
        awaitTask(other.command("SELECT Removed", milliseconds(15000)), 20000);
        awaitTask(other.command("STORE 1,3 +FLAGS (\\Deleted)", milliseconds(15000)), 20000);
        // LOGOUT leaves the flagged messages in place. CLOSE would expunge them, the other two
        // would be numbered anew as 1 and 2, and the listing would have nothing to leave out.
        awaitTask(other.logout(milliseconds(5000)), 10000);
    }
    const QList<MailHeaderItem> rows = box(QStringLiteral("Removed"));
    EXPECT_EQ(seqs(rows), (QList<qint64>{4, 2}));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].s, QStringLiteral("m4"));
    EXPECT_EQ(rows[1].s, QStringLiteral("m2"));
}

TEST_F(MailLists, Pop3ListsTheInboxOverTlsAndStls) {
    // The two rounds use the port with TLS from the start and the plain port, and have to give the
    // same rows.
    for (const bool tls : {true, false}) {
        const QList<MailHeaderItem> rows = awaitTask(emailService().fetchInbox(account(QStringLiteral("pop3"), tls)), 60000);
        ASSERT_EQ(rows.size(), 3) << tls;
        EXPECT_EQ(seqs(rows), (QList<qint64>{3, 2, 1})) << tls;
        EXPECT_EQ(rows[1].s, QStringLiteral("with file"));
        EXPECT_TRUE(rows[1].att) << "a whole message shows its attachment";
        EXPECT_FALSE(rows[0].att);
        // POP3 has no IMAP UID, so the row is known by its sequence number alone. The recipient is
        // there without an includeTo, unlike in an IMAP list.
        EXPECT_FALSE(rows[0].uid.has_value());
        EXPECT_EQ(rows[0].tn, QStringLiteral("Ann"));
        EXPECT_GT(rows[0].sz, 0);
    }
    EmailAccount odd = account();
    // Types are compared with case: IMAP in capitals is an unknown type, and the error names it as
    // it was given.
    odd.incomingType = QStringLiteral("IMAP");
    try {
        awaitTask(emailService().fetchInbox(odd), 5000);
        ADD_FAILURE() << "an unknown type fails";
    } catch (const MailError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("unknown incoming type: IMAP"));
    }
    // For a POP3 account this call gives an empty list and no error, although the mailbox Ten has
    // messages on the server.
    EXPECT_TRUE(awaitTask(emailService().fetchImapMailbox(account(QStringLiteral("pop3")), QStringLiteral("Ten"), false), 5000).isEmpty());
}

// toJson leaves out members that hold their default, so the bare row writes just the seven that
// are set. A missing member reads back as that default, which makes the round trip exact.
TEST(MailHeaderRows, TheCompactJsonFormAndItsReadBack) {
    MailHeaderItem bare;
    bare.mid = QStringLiteral("<m@x>");
    bare.uid = 7;
    bare.seq = 3;
    bare.fn = QStringLiteral("A");
    bare.fa = QStringLiteral("a@x");
    bare.s = QStringLiteral("hi");
    bare.d = QDateTime(QDate(2026, 1, 5), QTime(1, 2, 3, 456), Qt::UTC);
    const QJsonObject o = bare.toJson();
    EXPECT_EQ(o.keys(), (QStringList{QStringLiteral("d"), QStringLiteral("fa"), QStringLiteral("fn"), QStringLiteral("mid"),
                                     QStringLiteral("s"), QStringLiteral("seq"), QStringLiteral("uid")}));
    EXPECT_EQ(o.value(QStringLiteral("d")).toString(), QStringLiteral("2026-01-05T01:02:03.456Z"));
    EXPECT_EQ(MailHeaderItem::fromJson(o), bare);

    MailHeaderItem full = bare;
    full.att = full.r = true;
    full.sz = 1234;
    full.tn = QStringLiteral("T");
    full.ta = QStringLiteral("t@x");
    full.acc = QStringLiteral("mail-1");
    full.box = QStringLiteral("INBOX");
    full.fl = 5;
    EXPECT_EQ(MailHeaderItem::fromJson(full.toJson()), full);
    EXPECT_EQ(full.toJson().value(QStringLiteral("att")).toInt(), 1);

    struct AttCase {
        QJsonValue value;
        bool att;
    };
    // Only the number 1 is a set mark. 2, true and the text 1 read as unset without an error,
    // unlike a wrong kind in s or uid.
    for (const AttCase& c : {AttCase{1, true}, AttCase{2, false}, AttCase{true, false}, AttCase{QStringLiteral("1"), false}}) {
        QJsonObject row{{QStringLiteral("att"), c.value}};
        EXPECT_EQ(MailHeaderItem::fromJson(row).att, c.att);
    }
    // A date that does not parse is left empty and the row survives, and a fraction in uid is cut,
    // 12.9 to 12. A wrong kind of value throws.
    EXPECT_FALSE(MailHeaderItem::fromJson({{QStringLiteral("d"), QStringLiteral("soon")}}).d.has_value());
    EXPECT_EQ(MailHeaderItem::fromJson({{QStringLiteral("uid"), 12.9}}).uid, std::optional<qint64>(12));
    EXPECT_THROW(MailHeaderItem::fromJson({{QStringLiteral("s"), 5}}), std::invalid_argument);
    EXPECT_THROW(MailHeaderItem::fromJson({{QStringLiteral("uid"), QStringLiteral("7")}}), std::invalid_argument);
}

// A list file from another version may hold members this one does not know, and nulls where a
// value is missing: the row reads what it knows and takes a null as absent, whatever the order.
TEST(MailHeaderRows, TheReadBackSkipsUnknownMembersAndTakesNullsAsAbsent) {
    // QJsonObject keeps its keys sorted, so a comes before the known names and zz after them,
    // whatever the order written here. The reader has to pass over both without losing its place.
    const QJsonObject row{{QStringLiteral("zz"), QStringLiteral("later")}, {QStringLiteral("a"), 5},
                          {QStringLiteral("s"), QStringLiteral("hi")},    {QStringLiteral("mid"), QJsonValue::Null},
                          {QStringLiteral("fl"), 9},                      {QStringLiteral("sz"), QJsonValue::Null},
                          {QStringLiteral("uid"), 41},                    {QStringLiteral("box"), QStringLiteral("Sent")}};
    const MailHeaderItem m = MailHeaderItem::fromJson(row);
    EXPECT_EQ(m.s, QStringLiteral("hi"));
    EXPECT_EQ(m.uid, std::optional<qint64>(41));
    EXPECT_EQ(m.box, std::optional<QString>(QStringLiteral("Sent")));
    EXPECT_FALSE(m.mid.has_value());
    EXPECT_EQ(m.sz, 0);
    EXPECT_EQ(m.fl, 6);
    EXPECT_FALSE(m.seq.has_value());
    EXPECT_EQ(m.fl, MailHeaderItem::fromJson({{QStringLiteral("fl"), 6}}).fl);
    EXPECT_EQ(MailHeaderItem::fromJson({{QStringLiteral("fl"), -4}}).fl, -1);
    EXPECT_EQ(MailHeaderItem::fromJson({}), MailHeaderItem());
    EXPECT_THROW(MailHeaderItem::fromJson({{QStringLiteral("zz"), 1}, {QStringLiteral("box"), 2}}), std::invalid_argument);
}

TEST(MailHeaderRows, MergeNewestFirstWithUndatedRowsLast) {
    const auto row = [](const char* s, std::optional<int> day) {
        MailHeaderItem r;
        r.s = QString::fromLatin1(s);
        if (day) r.d = QDateTime(QDate(2026, 1, *day), QTime(0, 0), Qt::UTC);
        return r;
    };
    // The undated rows stand in the middle of their lists, so the merge cannot count on inputs
    // that are in order. The dated rows come out by day: 4, 3, 2, 1.
    const QList<MailHeaderItem> merged =
        mailMergeNewestFirst({{row("a3", 3), row("ax", std::nullopt), row("a1", 1)}, {row("b2", 2), row("by", std::nullopt), row("b4", 4)}});
    QStringList order;
    for (const MailHeaderItem& r : merged) order.append(r.s);
    EXPECT_EQ(order.mid(0, 4), (QStringList{QStringLiteral("b4"), QStringLiteral("a3"), QStringLiteral("b2"), QStringLiteral("a1")}));
    // No order is promised among undated rows, so the two are compared as a set.
    EXPECT_EQ(QSet<QString>(order.begin() + 4, order.end()), (QSet<QString>{QStringLiteral("ax"), QStringLiteral("by")}));
}

// A list is kept in memory and in a file named after its key. A test that means to check the file
// has to use a fresh key, clear the memory or read the file itself, since load may answer from
// memory.
class MailListCache : public ::testing::Test {
  protected:
    static QList<MailHeaderItem> rows(int n) {
        QList<MailHeaderItem> out;
        for (int i = 0; i < n; ++i) {
            MailHeaderItem r;
            r.s = QStringLiteral("row %1").arg(i);
            r.seq = i;
            out.append(r);
        }
        return out;
    }
    static std::optional<QList<MailHeaderItem>> load(const QString& key) {
        return awaitTask(emailService().loadListCache(key), 10000);
    }
    // A key that is in no memory entry yet: what it loads comes from its file.
    static QString freshKey() {
        static int counter = 0;
        return QStringLiteral("mail-cache-%1|INBOX").arg(++counter);
    }
    // QFile makes no folder, so the one in the path from _listFile has to exist by now. The file
    // is closed when f goes out of scope, so the bytes are written out before a test loads them.
    static void writeFile(const QString& key, const QByteArray& bytes) {
        QFile f(*EmailService::_listFile(key));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_F(MailListCache, SavesSixtyRowsAndNamesTheFileByTheKey) {
    const QString key = QStringLiteral("mail-1|INBOX");
    awaitTask(emailService().saveListCache(key, rows(75)), 10000);
    const std::optional<QString> file = EmailService::_listFile(key);
    ASSERT_TRUE(file);
    EXPECT_EQ(QFileInfo(*file).fileName(), QStringLiteral("bWFpbC0xfElOQk9Y.json"));
    EXPECT_EQ(QFileInfo(*file).absolutePath(), StandardFolders::applicationSupport() + QStringLiteral("/mail_list_cache"));
    // The file is read directly, since load could answer from memory. Of 75 rows the first 60 are
    // kept, so the last one is row 59.
    QFile f(*file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonArray onDisk = QJsonDocument::fromJson(f.readAll()).array();
    EXPECT_EQ(onDisk.size(), 60);
    const std::optional<QList<MailHeaderItem>> kept = load(key);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->size(), 60);
    EXPECT_EQ(kept->last().s, QStringLiteral("row 59"));
    EXPECT_EQ(QDir(QFileInfo(*file).absolutePath()).entryList({QStringLiteral("*.json")}, QDir::Files).filter(QStringLiteral("bWFpbC0xfElOQk9Y")).size(), 1)
        << "no temporary file is left";

    // Base64 of 300 characters would take 400, more than the 255 bytes many file systems allow in
    // a name. The hash has 64 hex digits, and .json adds 5.
    const QString longKey = QString(300, QLatin1Char('k'));
    const std::optional<QString> longFile = EmailService::_listFile(longKey);
    ASSERT_TRUE(longFile);
    EXPECT_EQ(QFileInfo(*longFile).fileName().size(), 64 + 5) << "a SHA-256 name instead";
}

// The files are written away from the UI thread, one save after the other: of two saves of a
// key asked for at once, the later one is what the file keeps.
TEST_F(MailListCache, TheLaterOfTwoSavesIsWhatTheFileKeeps) {
    const QString key = freshKey();
    QList<MailHeaderItem> later = rows(3);
    later.first().s = QStringLiteral("the later list");
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Both saves are asked for before either is awaited; awaiting the first in between would
        // put them in order by itself. The first list is the longer one, 60 rows against 3, so
        // without a fixed order it could end last, and 20 rounds give that a chance to show.
        auto first = emailService().saveListCache(key, rows(60));
        auto second = emailService().saveListCache(key, later);
        awaitTask(std::move(first), 10000);
        awaitTask(std::move(second), 10000);
        // Without this, load could return the list from memory and say nothing about the file.
        emailService().clearCachesForTests();
        const std::optional<QList<MailHeaderItem>> onDisk = load(key);
        ASSERT_TRUE(onDisk);
        ASSERT_EQ(onDisk->size(), 3);
        EXPECT_EQ(onDisk->first().s, QStringLiteral("the later list"));
    }
}

TEST_F(MailListCache, AFileWrittenEarlierLoadsAndABadOneReadsAsNull) {
    const QString good = freshKey();
    writeFile(good, R"([{"fn":"A","fa":"a@x","s":"kept","att":1},{"s":"two"}])");
    const auto loaded = load(good);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->size(), 2);
    EXPECT_TRUE(loaded->first().att);

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The list over 4 MiB is well-formed JSON, an empty list padded with spaces, so only its size
    // can refuse it: 4194304 + 10 spaces + 2 brackets. In the truncated text and in the one ending
    // in 3 the first row is good, yet no row is kept.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"truncated", R"([{"s":"a"},{"s":)"},
        {"not json", "hello"},
        {"an object", R"({"s":"a"})"},
        {"wrong types", R"([{"s":5}])"},
        {"a row that is no object", R"([{"s":"a"},3])"},
        {"over 4 MiB", "[" + QByteArray(4 * 1024 * 1024 + 10, ' ') + "]"},
    };
    for (const Case& c : cases) {
        const QString key = freshKey();
        writeFile(key, c.bytes);
        EXPECT_FALSE(load(key).has_value()) << c.name;
        EXPECT_TRUE(QFile::exists(*EmailService::_listFile(key))) << "a bad file is left as it is: " << c.name;
    }
    EXPECT_FALSE(load(freshKey()).has_value()) << "no file";
}

// Reading a list makes no folder: a home without lists stays as it was. A file of exactly the
// cap still loads.
TEST_F(MailListCache, ReadingMakesNoFolderAndAFileAtTheCapLoads) {
    // Made first, so that the folder path below already lies in the temporary home.
    TempHome home;
    const QString folder = StandardFolders::applicationSupport() + QStringLiteral("/mail_list_cache");
    ASSERT_FALSE(QDir(folder).exists());
    EXPECT_FALSE(load(freshKey()).has_value());
    EXPECT_FALSE(QDir(folder).exists()) << "the read made the folder";
    const QString key = freshKey();
    // The two brackets and the padding come to exactly kListCacheMaxBytes, and the limit itself is
    // still allowed. What loads is an empty list, which is a value and not the nullopt of a bad
    // file.
    writeFile(key, "[" + QByteArray(EmailService::kListCacheMaxBytes - 2, ' ') + "]");
    const auto loaded = load(key);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_TRUE(loaded->isEmpty());
}

// A POP3 server on 127.0.0.1 whose LIST announces message 2 as larger than 64 MiB and which
// stalls on RETR of message 4.
struct ScriptedPop3 {
    ScriptedImapServer server;
    QStringList commands;
    ScriptedPop3() {
        server.greeting = "+OK ready\r\n";
        // The lambda holds this, so a ScriptedPop3 has to stay where it was made; a copy would
        // still write to the first object's commands.
        server.answer = [this](const QByteArray& line, bool&) -> QByteArray {
            commands << QString::fromLatin1(line.left(4));
            if (line.startsWith("STLS")) return "-ERR no\r\n";
            if (line.startsWith("STAT")) return "+OK 3 300\r\n";
            // 64 MiB is 67108864 bytes, so the announced 90000000 is enough for the client to
            // leave message 2 alone before it asks for any of it.
            if (line.startsWith("LIST")) return "+OK\r\n1 100\r\n2 90000000\r\n3 100\r\n.\r\n";
            // Tested before the general RETR, which would match as well. No line with a single dot
            // follows, so the client goes on waiting for the end.
            if (line.startsWith("RETR 4")) return "+OK\r\nSubject: stuck\r\n";
            if (line.startsWith("RETR")) {
                const QByteArray n = line.mid(5);
                // A dot alone on a line ends a POP3 message, so a line that starts with a dot is
                // sent with a second one, which the reader takes off again.
                return "+OK\r\nSubject: p" + n + "\r\n\r\n..dotted\r\n.\r\n";
            }
            return "+OK\r\n";
        };
    }
};

TEST(MailPop3Ends, ALargeMessageIsSkippedInTheListAndRefusedAsABody) {
    ScriptedPop3 pop;
    ASSERT_TRUE(pop.server.listen());
    EmailAccount a;
    a.id = QStringLiteral("mail-pop-scripted");
    a.incomingType = QStringLiteral("pop3");
    a.incomingHost = QStringLiteral("127.0.0.1");
    a.incomingPort = pop.server.port();
    a.incomingSsl = false;
    a.username = QStringLiteral("u");
    a.password = QStringLiteral("p");
    const QList<MailHeaderItem> rows = awaitTask(emailService().fetchInbox(a), 30000);
    QStringList subjects;
    for (const MailHeaderItem& r : rows) subjects.append(r.s);
    EXPECT_EQ(subjects, (QStringList{QStringLiteral("p3"), QStringLiteral("p1")}));
    EXPECT_FALSE(pop.server.received.contains("RETR 2")) << "never read";
    const MailBody body = awaitTask(emailService().fetchMessage(a, std::nullopt, 3, std::nullopt), 30000);
    EXPECT_EQ(body.plain, std::optional<QString>(QStringLiteral(".dotted\n"))) << "dot-stuffing undone";
    try {
        awaitTask(emailService().fetchMessage(a, std::nullopt, 2, std::nullopt), 30000);
        ADD_FAILURE() << "a message over 64 MiB fails";
    } catch (const MailError& e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("message too large"))) << e.text().toStdString();
    }
    EXPECT_THROW(awaitTask(emailService().fetchMessage(a, std::nullopt, std::nullopt, 5), 30000), MailError) << "POP3 needs the number";

    MailTimeLimits limits;
    // 300 ms is far below the 30 seconds given to awaitTask, so it is the service's own limit that
    // ends the stalled read.
    limits.fetch = milliseconds(300);
    emailService().setTimeLimitsForTests(limits);
    try {
        awaitTask(emailService().fetchMessage(a, std::nullopt, 4, std::nullopt), 30000);
        ADD_FAILURE() << "a stalled RETR fails";
    } catch (const MailTimeout&) {
    }
    // The limits belong to the shared service; left at 300 ms they would also cut short the
    // fetches of tests that run later.
    emailService().setTimeLimitsForTests({});
}

// A caller's step over the inbox's rows runs where they were read, off the caller's thread, and
// what it made comes back whole; an answer that fails the listing fails the same way and never
// reaches the step.
TEST(MailInboxThen, TheStepRunsOffTheCallersThreadAndAFailedAnswerFailsAsTheListingDoes) {
    // The number in braces is the byte count of the literal that follows, so it is taken from the
    // finished headers; a wrong count would make the client read past them or stop short. seq has
    // to be a single digit to make a valid minute.
    const auto fetchLine = [](int seq, const QByteArray& subject) {
        const QByteArray headers = "From: Sender <s@example.org>\r\nSubject: " + subject +
                                   "\r\nDate: Mon, 5 Jan 2026 10:0" + QByteArray::number(seq) + ":00 +0000\r\n\r\n";
        return "* " + QByteArray::number(seq) + " FETCH (UID " + QByteArray::number(10 + seq) +
               " FLAGS () BODY[HEADER.FIELDS (FROM SUBJECT DATE MESSAGE-ID)] {" + QByteArray::number(headers.size()) + "}\r\n" +
               headers + ")\r\n";
    };
    struct Case {
        const char* name;
        // The answer to FETCH after its tag's place; `close`: the server hangs up after it.
        std::function<QByteArray(const QByteArray& tag)> fetch;
        bool close;
        bool fails;
    };
    // Each failing case breaks at another point: a tagged NO, a literal whose announced size has
    // to be refused because no such bytes follow, and a connection closed after 40 bytes, inside
    // HEADER.FIELDS and before the first literal begins.
    const Case cases[] = {
        {"two messages", [&](const QByteArray& tag) { return fetchLine(1, "one") + fetchLine(2, "two") + tag + " OK done\r\n"; }, false, false},
        {"a refused fetch", [](const QByteArray& tag) { return tag + " NO [SERVERBUG] broken\r\n"; }, false, true},
        {"a literal past the cap", [](const QByteArray&) { return QByteArray("* 1 FETCH (BODY[HEADER.FIELDS (FROM)] {999999999999}\r\n"); },
         false, true},
        {"a hang-up in the middle", [&](const QByteArray&) { return fetchLine(1, "one").left(40); }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedImapServer server;
        server.answer = [&c](const QByteArray& line, bool& close) -> QByteArray {
            // The client picks the tag and takes a command as finished when a line with that same
            // tag arrives, so the reply is built from the tag received.
            const QByteArray tag = ScriptedImapServer::tagOf(line);
            const QByteArray verb = line.mid(tag.size() + 1).split(' ').value(0).toUpper();
            if (verb == "SELECT") return "* 2 EXISTS\r\n* OK [UIDVALIDITY 7] ok\r\n" + tag + " OK [READ-WRITE] done\r\n";
            if (verb == "FETCH") {
                close = c.close;
                return c.fetch(tag);
            }
            return tag + " OK done\r\n";
        };
        ASSERT_TRUE(server.listen());
        EmailAccount a;
        a.id = QStringLiteral("mail-inbox-then");
        a.incomingType = QStringLiteral("imap");
        a.incomingHost = QStringLiteral("127.0.0.1");
        a.incomingPort = server.port();
        a.incomingSsl = false;
        a.username = QStringLiteral("u");
        a.password = QStringLiteral("p");
        // Turns a task into its value or its error text, so that a plain listing and one with a
        // step can be compared whatever the outcome. A value that is already a std::any is moved,
        // not wrapped in a second one.
        const auto outcome = [](auto&& task) -> std::pair<std::any, QString> {
            try {
                return {awaitTask(std::move(task), 30000), QString()};
            } catch (const MailError& e) {
                return {std::any(), e.text()};
            }
        };
        emailService().dropAllPooled();
        const auto [listed, listingError] = outcome(emailService().fetchInbox(a));
        // The second call must not be given the connection of the first, which after a failed
        // answer may be closed or stopped halfway through a reply.
        emailService().dropAllPooled();
        // Counted up on another thread than the one that reads it, hence atomic.
        std::atomic<int> steps = 0;
        const EmailService::RowsStep step = [&steps](QList<MailHeaderItem> rows) -> std::any {
            ++steps;
            // The thread pointer is handed back only to be compared; nothing is called through it.
            return std::pair(rows, QThread::currentThread());
        };
        const auto [made, error] = outcome(emailService().fetchInboxThen(a, step));
        emailService().dropAllPooled();
        EXPECT_EQ(error, listingError);
        EXPECT_EQ(!error.isEmpty(), c.fails) << error.toStdString();
        if (c.fails) {
            EXPECT_EQ(steps, 0);
            continue;
        }
        ASSERT_EQ(steps, 1);
        // any_cast needs the exact type the step put in, here a pair of the list and a QThread
        // pointer, and throws on any other.
        const auto [rows, thread] = std::any_cast<std::pair<QList<MailHeaderItem>, QThread*>>(made);
        EXPECT_EQ(rows, std::any_cast<QList<MailHeaderItem>>(listed));
        EXPECT_EQ(rows.size(), 2);
        EXPECT_NE(thread, QThread::currentThread());
    }
}

TEST(MailInboxThen, APop3InboxsStepRunsOffTheCallersThread) {
    ScriptedPop3 pop;
    ASSERT_TRUE(pop.server.listen());
    EmailAccount a;
    a.id = QStringLiteral("mail-pop-then");
    a.incomingType = QStringLiteral("pop3");
    a.incomingHost = QStringLiteral("127.0.0.1");
    a.incomingPort = pop.server.port();
    a.incomingSsl = false;
    a.username = QStringLiteral("u");
    a.password = QStringLiteral("p");
    const QList<MailHeaderItem> listed = awaitTask(emailService().fetchInbox(a), 30000);
    const EmailService::RowsStep step = [](QList<MailHeaderItem> rows) -> std::any { return std::pair(rows, QThread::currentThread()); };
    const auto [rows, thread] = std::any_cast<std::pair<QList<MailHeaderItem>, QThread*>>(awaitTask(emailService().fetchInboxThen(a, step), 30000));
    EXPECT_EQ(rows, listed);
    // Three messages are announced and number 2 is too large to be read, so two rows reach the
    // step.
    EXPECT_EQ(rows.size(), 2);
    EXPECT_NE(thread, QThread::currentThread());
}

} // namespace
} // namespace zelvora::test
