/*
 * Drives the email service's delete, flag, copy, move and mailbox calls against live mail servers
 * that the tests start, then reads the outcome back over a separate IMAP session. In the fixture,
 * start() brings up a server with its mailboxes and registers its trust, account() points the
 * service at that server, addMessages() fills a box and look() reports the UIDs and flags left
 * there. The extra trust is static state on MailConnection, so it must be set before the first
 * connection and is reset after each test. The last test needs no mail server: a bare listening
 * socket shows whether the service tried to connect.
 */
#include "mail/mail_servers.h"

#include "services/mail/email_service.h"
#include "support/await_task.h"
#include "support/qstring_print.h"

#include <QTcpServer>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using std::chrono::milliseconds;

// Runs the task to its end and gives the text of the MailError it threw. An empty string means
// that no error came, so comparing with an expected message also fails when the call succeeds.
// Exceptions of other types pass through and fail the test.
QString opsErrorOf(QCoro::Task<>&& task) {
    try {
        awaitTask(std::move(task), 60000);
        return {};
    } catch (const MailError& e) {
        return e.text();
    }
}

class MailServerOps : public ::testing::Test {
  protected:
    // Runs after the test body even when an ASSERT ended it early, so the next test does not
    // inherit this server's trust.
    void TearDown() override { MailConnection::setExtraTrustForTests({}); }
    // Gives null after recording a failure, because ASSERT macros cannot be used in a function
    // that returns a value; callers must check the pointer before using it. A mailbox that cannot
    // be created is recorded too, but the server is still returned. The caller owns the server,
    // which lives as long as the pointer.
    std::unique_ptr<MailServer> start(MailServer::Options options = {}, const QStringList& boxes = {}) {
        auto server = std::make_unique<MailServer>(options);
        if (!server->start()) {
            ADD_FAILURE() << server->error().toStdString();
            return nullptr;
        }
        for (const QString& b : boxes)
            if (!server->createMailbox(b)) ADD_FAILURE() << "no mailbox " << b.toStdString();
        MailConnection::setExtraTrustForTests(server->trust());
        return server;
    }
    // Describes IMAP over TLS on the loopback address. incomingType keeps its default; the POP3
    // tests overwrite it on a copy.
    static EmailAccount account(const MailServer& server) {
        EmailAccount a;
        a.id = QStringLiteral("mail-ops");
        a.username = QString::fromLatin1(MailServer::kUser);
        a.password = QString::fromUtf8(MailServer::kPassword);
        a.incomingHost = QStringLiteral("127.0.0.1");
        a.incomingPort = server.imapsPort();
        a.incomingSsl = true;
        return a;
    }
    // Numbering starts at 1 on each call. A single arg() fills both %1 places, so i = 2 gives the
    // subject m2 and the ID <m2@x>. An empty folder means the inbox.
    static void addMessages(MailServer& server, int n, const QString& folder = {}) {
        for (int i = 1; i <= n; ++i)
            server.addMessage(QStringLiteral("Subject: m%1\r\nMessage-ID: <m%1@x>\r\n\r\nbody\r\n").arg(i).toUtf8(), folder);
    }
    // What a second session sees: UIDs, and the flags of each.
    static QList<std::pair<qint64, QString>> look(const MailServer& server, const QString& box) {
        ImapClient c;
        awaitTask(c.connectTo(QStringLiteral("127.0.0.1"), server.imapsPort(), true, milliseconds(15000)), 20000);
        awaitTask(c.login(QString::fromLatin1(MailServer::kUser), QString::fromUtf8(MailServer::kPassword), milliseconds(15000)), 20000);
        // UID FETCH works only on a selected mailbox. The name is encoded before quoting because
        // it may hold non-ASCII characters.
        const ImapReply sel = awaitTask(c.command("SELECT " + ImapClient::quoted(ImapClient::encodeMailboxName(box).value()), milliseconds(15000)), 20000);
        QList<std::pair<qint64, QString>> out;
        // A refused SELECT gives an empty list, just as an empty box does.
        if (sel.ok()) {
            // Only FLAGS is requested, but a UID FETCH answer must carry the UID as well.
            const ImapReply r = awaitTask(c.command("UID FETCH 1:* (FLAGS)", milliseconds(15000)), 20000);
            for (const auto& t : r.untaggedTokens()) {
                // A message answer has the tokens *, number, FETCH and a list, so the list sits at
                // index 3. Other untagged replies are skipped.
                if (t.size() < 4 || !t[3].isList()) continue;
                qint64 uid = 0;
                QStringList flags;
                // The list alternates names and values, hence the step of 2, and i + 1 guards
                // against a name without a value. With (UID 4 FLAGS (\Seen)), i = 0 reads the UID
                // and i = 2 the flags; the reverse order works too.
                for (qsizetype i = 0; i + 1 < t[3].items.size(); i += 2) {
                    if (t[3].items[i].text == "UID") uid = t[3].items[i + 1].text.toLongLong();
                    if (t[3].items[i].text == "FLAGS")
                        for (const auto& f : t[3].items[i + 1].items) flags.append(QString::fromLatin1(f.text));
                }
                // Servers may list flags in any order; sorting lets tests compare one joined
                // string. '$' sorts before '\', so keywords precede system flags.
                flags.sort();
                out.append({uid, flags.join(QLatin1Char(' '))});
            }
        }
        awaitTask(c.logout(milliseconds(5000)), 10000);
        return out;
    }
    static QList<MailHeaderItem> rowsOf(const QList<qint64>& uids) {
        QList<MailHeaderItem> rows;
        for (qint64 u : uids) {
            MailHeaderItem r;
            r.uid = u;
            rows.append(r);
        }
        return rows;
    }
};

// Each case deletes the first two of three messages while the third already carries \Deleted from
// another session. The third must survive, whichever way the service deletes.
TEST_F(MailServerOps, DeletingGoesToTheTrashOrForGood) {
    struct Case {
        const char* name;
        MailServer::Options options;
        QStringList boxes;
        QString from; // "" for the inbox
        // Also the value deleteMessages() must return: true for a move to the trash, false for a
        // permanent deletion.
        bool toTrash;
        QString trash;
    };
    MailServer::Options noMove;
    // Leaves out MOVE but keeps UIDPLUS, the extension that provides UID EXPUNGE, so the fallback
    // can still expunge chosen messages only.
    noMove.capabilities = QStringLiteral("IMAP4rev1 LITERAL+ SASL-IR ID ENABLE IDLE UIDPLUS AUTH=PLAIN");
    const QList<Case> cases = {
        {"MOVE to Trash", {}, {QStringLiteral("Trash")}, {}, true, QStringLiteral("Trash")},
        {"copy, flag, expunge without MOVE", noMove, {QStringLiteral("Trash")}, {}, true, QStringLiteral("Trash")},
        {"inside the Trash", {}, {QStringLiteral("Trash")}, QStringLiteral("Trash"), false, QStringLiteral("Trash")},
        {"no Trash", {}, {QStringLiteral("Archive")}, {}, false, {}},
        {"Trash beats Deleted Items", {}, {QStringLiteral("Deleted Items"), QStringLiteral("Trash")}, {}, true, QStringLiteral("Trash")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto server = start(c.options, c.boxes);
        ASSERT_TRUE(server);
        addMessages(*server, 3, c.from);
        const QString box = c.from.isEmpty() ? QStringLiteral("INBOX") : c.from;
        const auto before = look(*server, box);
        ASSERT_EQ(before.size(), 3);
        // Another session's deletion in the same box is not ours to expunge.
        {
            ImapClient other;
            awaitTask(other.connectTo(QStringLiteral("127.0.0.1"), server->imapsPort(), true, milliseconds(15000)), 20000);
            awaitTask(other.login(QString::fromLatin1(MailServer::kUser), QString::fromUtf8(MailServer::kPassword), milliseconds(15000)), 20000);
            awaitTask(other.command("SELECT " + ImapClient::quoted(box.toUtf8()), milliseconds(15000)), 20000);
            // A plain EXPUNGE by the service would remove this message as well, leaving 0 instead
            // of 1.
            awaitTask(other.command("UID STORE " + QByteArray::number(before[2].first) + " +FLAGS (\\Deleted)", milliseconds(15000)), 20000);
            // LOGOUT, unlike CLOSE, does not expunge, so the flagged message is still there when
            // the service connects.
            awaitTask(other.logout(milliseconds(5000)), 10000);
        }
        // No path stands for the inbox.
        const std::optional<QString> path = c.from.isEmpty() ? std::nullopt : std::optional<QString>(c.from);
        const bool moved = awaitTask(emailService().deleteMessages(account(*server), rowsOf({before[0].first, before[1].first}), path), 60000);
        EXPECT_EQ(moved, c.toTrash);
        const auto after = look(*server, box);
        ASSERT_EQ(after.size(), 1);
        EXPECT_EQ(after[0].first, before[2].first);
        if (c.toTrash) {
            EXPECT_EQ(look(*server, c.trash).size(), 2);
        }
    }
}

// A row that has only a sequence number is removed permanently even though a Trash exists: the
// inbox drops from 3 to 2 and Trash stays empty. An empty row list returns false without an error.
TEST_F(MailServerOps, RowsWithoutUidsAreDeletedForGood) {
    auto server = start({}, {QStringLiteral("Trash")});
    ASSERT_TRUE(server);
    addMessages(*server, 3);
    MailHeaderItem bySeq;
    bySeq.seq = 1;
    EXPECT_FALSE(awaitTask(emailService().deleteMessages(account(*server), {bySeq}, std::nullopt), 60000));
    EXPECT_EQ(look(*server, QStringLiteral("INBOX")).size(), 2);
    EXPECT_TRUE(look(*server, QStringLiteral("Trash")).isEmpty());
    EXPECT_FALSE(awaitTask(emailService().deleteMessages(account(*server), {}, std::nullopt), 5000));
}

TEST_F(MailServerOps, Pop3DeletesHighestFirst) {
    auto server = start();
    ASSERT_TRUE(server);
    addMessages(*server, 8);
    EmailAccount a = account(*server);
    a.incomingType = QStringLiteral("pop3");
    a.incomingPort = server->pop3sPort();
    QList<MailHeaderItem> rows;
    for (qint64 seq : {3, 7, 5}) {
        MailHeaderItem r;
        r.seq = seq;
        rows.append(r);
    }
    // This row has neither UID nor sequence number and must delete nothing: 8 messages less 3, 5
    // and 7 leave 5.
    rows.append(MailHeaderItem{});
    EXPECT_FALSE(awaitTask(emailService().deleteMessages(a, rows, std::nullopt), 60000));
    // POP3 and IMAP serve the same mailbox here, so look() can count what the POP3 session left.
    const auto left = look(*server, QStringLiteral("INBOX"));
    EXPECT_EQ(left.size(), 5);
    EmailAccount odd = a;
    odd.incomingType = QStringLiteral("exchange");
    // The lambda drops the bool result, since opsErrorOf() takes a task without a value. Its
    // parameters are taken by value, so the coroutine holds its own copies.
    EXPECT_EQ(opsErrorOf([](EmailAccount acc, QList<MailHeaderItem> r) -> QCoro::Task<> { co_await emailService().deleteMessages(acc, r, std::nullopt); }(odd, rows)),
              QStringLiteral("unknown incoming type"));
}

TEST_F(MailServerOps, FlagsAndReadState) {
    auto server = start();
    ASSERT_TRUE(server);
    addMessages(*server, 2);
    const EmailAccount a = account(*server);
    const auto before = look(*server, QStringLiteral("INBOX"));
    const QList<qint64> uids = {before[0].first, before[1].first};
    awaitTask(emailService().setImapFlag(a, QStringLiteral("INBOX"), uids, 7), 60000);
    // 5 is binary 101, so bits 0 and 2 stay and bit 1, set by the 7 before, must be removed.
    // \Flagged stays set alongside the keywords.
    awaitTask(emailService().setImapFlag(a, QStringLiteral("INBOX"), uids, 5), 60000);
    EXPECT_EQ(look(*server, QStringLiteral("INBOX"))[0].second, QStringLiteral("$MailFlagBit0 $MailFlagBit2 \\Flagged"));
    // -1 clears the bit keywords and \Flagged together.
    awaitTask(emailService().setImapFlag(a, QStringLiteral("INBOX"), uids, -1), 60000);
    EXPECT_EQ(look(*server, QStringLiteral("INBOX"))[0].second, QString());
    awaitTask(emailService().setImapSeen(a, QStringLiteral("INBOX"), {uids[1]}, true), 60000);
    EXPECT_EQ(look(*server, QStringLiteral("INBOX"))[1].second, QStringLiteral("\\Seen"));
    awaitTask(emailService().setImapSeen(a, QStringLiteral("INBOX"), {uids[1]}, false), 60000);
    EXPECT_EQ(look(*server, QStringLiteral("INBOX"))[1].second, QString());
    // Both messages are unread again at this point, hence the count of 2.
    EXPECT_EQ(awaitTask(emailService().markImapMailboxRead(a, QStringLiteral("INBOX")), 60000), 2);
    EXPECT_EQ(look(*server, QStringLiteral("INBOX"))[0].second, QStringLiteral("\\Seen"));
}

// Both calls return how many messages they handled, and an empty box gives 0 rather than an error.
// Emptying with a POP3 account also returns 0, whereas creating or deleting a mailbox with one
// throws.
TEST_F(MailServerOps, EmptyAndMarkAnEmptyBox) {
    auto server = start({}, {QStringLiteral("Archive")});
    ASSERT_TRUE(server);
    const EmailAccount a = account(*server);
    EXPECT_EQ(awaitTask(emailService().markImapMailboxRead(a, QStringLiteral("Archive")), 60000), 0);
    EXPECT_EQ(awaitTask(emailService().emptyImapMailbox(a, QStringLiteral("Archive")), 60000), 0);
    addMessages(*server, 4, QStringLiteral("Archive"));
    EXPECT_EQ(awaitTask(emailService().emptyImapMailbox(a, QStringLiteral("Archive")), 60000), 4);
    EXPECT_TRUE(look(*server, QStringLiteral("Archive")).isEmpty());
    EmailAccount pop = a;
    pop.incomingType = QStringLiteral("pop3");
    EXPECT_EQ(awaitTask(emailService().emptyImapMailbox(pop, QStringLiteral("Archive")), 5000), 0);
}

TEST_F(MailServerOps, CopyAndMove) {
    auto server = start({}, {QStringLiteral("Archive"), QStringLiteral("Projects/Alpha")});
    ASSERT_TRUE(server);
    addMessages(*server, 2);
    const EmailAccount a = account(*server);
    // UIDs do not shift when other messages leave the box, so these stay usable through the whole
    // test, unlike sequence numbers.
    const auto inbox = look(*server, QStringLiteral("INBOX"));
    awaitTask(emailService().copyImapMessages(a, std::nullopt, {inbox[0].first}, QStringLiteral("Archive")), 60000);
    EXPECT_EQ(look(*server, QStringLiteral("Archive")).size(), 1);
    EXPECT_EQ(opsErrorOf(emailService().copyImapMessages(a, std::nullopt, {inbox[0].first}, QStringLiteral("Nowhere"))),
              QStringLiteral("mailbox not found: Nowhere"));
    // Another letter case finds the target; the message leaves the source.
    awaitTask(emailService().moveImapMessage(a, QStringLiteral("inbox"), QStringLiteral("projects/alpha"), inbox[1].first, std::nullopt), 60000);
    EXPECT_EQ(look(*server, QStringLiteral("Projects/Alpha")).size(), 1);
    ASSERT_EQ(look(*server, QStringLiteral("INBOX")).size(), 1);
    EXPECT_EQ(look(*server, QStringLiteral("INBOX"))[0].first, inbox[0].first);
    // A missing target is reported differently by move than by copy: the message also lists the
    // mailboxes that exist.
    const QString missing = opsErrorOf(emailService().moveImapMessage(a, QStringLiteral("INBOX"), QStringLiteral("Elsewhere"), inbox[0].first, std::nullopt));
    EXPECT_TRUE(missing.startsWith(QStringLiteral("target mailbox not found: Elsewhere (available: "))) << missing.toStdString();
    EXPECT_TRUE(missing.contains(QStringLiteral("Projects/Alpha")));
    EXPECT_EQ(opsErrorOf(emailService().moveImapMessage(a, QStringLiteral("Gone"), QStringLiteral("Archive"), inbox[0].first, std::nullopt)),
              QStringLiteral("mailbox not found: Gone"));
    // The failed moves must leave the message in place and without a stray \Deleted flag.
    EXPECT_EQ(look(*server, QStringLiteral("INBOX"))[0].second, QString());
    EXPECT_EQ(opsErrorOf(emailService().moveImapMessage(a, QStringLiteral("INBOX"), QStringLiteral("Archive"), std::nullopt, std::nullopt)),
              QStringLiteral("uid or sequenceId required for IMAP move"));
}

TEST_F(MailServerOps, MailboxesCreatedRenamedDeleted) {
    auto server = start({}, {QStringLiteral("Projects/Alpha")});
    ASSERT_TRUE(server);
    const EmailAccount a = account(*server);
    // A non-ASCII name given as UTF-8 bytes, so both the service and look() have to encode it for
    // IMAP.
    const QString korean = QString::fromUtf8("\xED\x94\x84\xEB\xA1\x9C\xEC\xA0\x9D\xED\x8A\xB8");
    awaitTask(emailService().createImapMailbox(a, korean), 60000);
    awaitTask(emailService().createImapMailbox(a, korean), 60000); // exists already: fine
    EXPECT_TRUE(look(*server, korean).isEmpty());
    awaitTask(emailService().renameImapMailbox(a, QStringLiteral("Projects/Alpha"), QStringLiteral("Projects/Beta")), 60000);
    QByteArray listing;
    // Asks the server itself for the names, because look() answers the same for a missing box as
    // for an empty one.
    server->doveadm({QStringLiteral("mailbox"), QStringLiteral("list"), QStringLiteral("-u"), QString::fromLatin1(MailServer::kUser)}, &listing);
    EXPECT_TRUE(listing.contains("Projects/Beta"));
    EXPECT_FALSE(listing.contains("Projects/Alpha"));
    awaitTask(emailService().deleteImapMailbox(a, QStringLiteral("Projects/Beta")), 60000);
    // The check after this relies on listing being replaced, not appended to, as it still holds
    // Projects/Beta from the call before.
    server->doveadm({QStringLiteral("mailbox"), QStringLiteral("list"), QStringLiteral("-u"), QString::fromLatin1(MailServer::kUser)}, &listing);
    EXPECT_FALSE(listing.contains("Projects/Beta"));
    EXPECT_EQ(opsErrorOf(emailService().renameImapMailbox(a, QStringLiteral("Gone"), QStringLiteral("X"))), QStringLiteral("mailbox not found: Gone"));
    EmailAccount pop = a;
    pop.incomingType = QStringLiteral("pop3");
    EXPECT_EQ(opsErrorOf(emailService().createImapMailbox(pop, QStringLiteral("X"))), QStringLiteral("IMAP only"));
    EXPECT_EQ(opsErrorOf(emailService().deleteImapMailbox(pop, QStringLiteral("X"))), QStringLiteral("IMAP only"));
}

TEST_F(MailServerOps, BadNamesAreRefusedBeforeConnecting) {
    // Accepts connections but never speaks, and port 0 lets the system pick a free one. A name
    // check made only after connecting would leave a pending connection here.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    EmailAccount a;
    a.incomingHost = QStringLiteral("127.0.0.1");
    a.incomingPort = silent.serverPort();
    a.incomingSsl = false;
    // Empty, blank, with a line break, and with a NUL. CR LF ends an IMAP command line, so the
    // third name would otherwise be read as a second command that deletes a mailbox.
    for (const QString& name : {QString(), QStringLiteral("  "), QStringLiteral("A\r\nB001 DELETE INBOX"), QStringLiteral("A") + QChar(0)}) {
        EXPECT_EQ(opsErrorOf(emailService().createImapMailbox(a, name)), QStringLiteral("invalid mailbox name"));
        // The old name is valid, so the refusal must come from the new one.
        EXPECT_EQ(opsErrorOf(emailService().renameImapMailbox(a, QStringLiteral("Archive"), name)), QStringLiteral("invalid mailbox name"));
        EXPECT_EQ(opsErrorOf(emailService().deleteImapMailbox(a, name)), QStringLiteral("invalid mailbox name"));
    }
    // QTcpServer takes in connections through the event loop; without this pass the check below
    // could miss one.
    QCoreApplication::processEvents();
    EXPECT_FALSE(silent.hasPendingConnections());
}

} // namespace
} // namespace zelvora::test
