/*
 * Checks saving, listing, fetching, replacing and deleting server drafts, and the IMAP client
 * calls beneath them, against two kinds of server. The fixture starts a real mail server and
 * drives emailService(), then looks into the box through a separate ImapClient session, so a
 * result does not rest on the service's own word. The scripted tests hand a loopback server an
 * `answer` function, which takes a received line without its line end and returns the bytes to
 * send back. As an APPEND literal also arrives line by line, these functions keep count in
 * captured locals of how much of it is still to come.
 */
#include "mail/mail_servers.h"
#include "mail/scripted_mail_server.h"

#include "services/mail/email_service.h"
#include "services/mail/email_service_parts.h"
#include "support/await_task.h"
#include "support/patterned_bytes.h"
#include "support/qstring_print.h"
#include "support/qtry.h"

#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using std::chrono::milliseconds;

// Each test its own Dovecot: the Drafts box differs from one to the next.
class MailServerDrafts : public ::testing::Test {
  protected:
    void SetUp() override { emailService().setTimeLimitsForTests({}); }
    // The trust is set through a static call and would outlive the test. TearDown also runs after
    // a failed ASSERT, so what start() installed is taken back on that path too.
    void TearDown() override { MailConnection::setExtraTrustForTests({}); }
    // Returns null after recording the failure, since ASSERT macros cannot be used in a function
    // that returns a value. Callers must therefore check the pointer with ASSERT_TRUE before they
    // use it.
    std::unique_ptr<MailServer> start(MailServer::Options options = {}) {
        auto server = std::make_unique<MailServer>(options);
        if (!server->start()) {
            ADD_FAILURE() << server->error().toStdString();
            return nullptr;
        }
        // Set before the server is handed out, so that the first TLS connection of a test already
        // finds it.
        MailConnection::setExtraTrustForTests(server->trust());
        return server;
    }
    // The server must have been started, because the port is read from it here.
    static EmailAccount account(const MailServer& server) {
        EmailAccount a;
        a.id = QStringLiteral("mail-drafts");
        a.displayName = QStringLiteral("Ann");
        a.emailAddress = QStringLiteral("ann@zelvora.test");
        a.username = QString::fromLatin1(MailServer::kUser);
        a.password = QString::fromUtf8(MailServer::kPassword);
        a.incomingHost = QStringLiteral("127.0.0.1");
        a.incomingPort = server.imapsPort();
        a.incomingSsl = true;
        return a;
    }
    // The second Cc entry has no address in it: the draft must still be saved, and the read-back
    // test expects only the first entry to return.
    static MailDraft draft(const QString& subject, const QStringList& attachments = {}) {
        MailDraft d;
        d.to = {QStringLiteral("bob@zelvora.test")};
        d.cc = {QStringLiteral("cat@zelvora.test"), QStringLiteral("half typed")};
        d.subject = subject;
        // The space behind the last escape is needed: a hex escape takes in every hex digit that
        // follows, so a "b" directly after \x88 would become part of it.
        d.body = QString::fromUtf8("\xEC\xB4\x88\xEC\x95\x88 body of ") + subject;
        d.attachments = attachments;
        return d;
    }
    // UIDs in the box, and those flagged \Deleted, through a session of the test's own.
    static std::pair<QList<qint64>, QList<qint64>> uidsIn(const MailServer& server, const QString& box) {
        ImapClient c;
        // The client's own limit of 15 seconds is shorter than the 20 seconds given to awaitTask,
        // so a server that stalls shows up as the client's error first.
        awaitTask(c.connectTo(QStringLiteral("127.0.0.1"), server.imapsPort(), true, milliseconds(15000)), 20000);
        awaitTask(c.login(QString::fromLatin1(MailServer::kUser), QString::fromUtf8(MailServer::kPassword), milliseconds(15000)), 20000);
        awaitTask(c.command("SELECT " + ImapClient::quoted(box.toUtf8()), milliseconds(15000)), 20000);
        const auto search = [&](const QByteArray& criterion) {
            QList<qint64> out;
            const ImapReply r = awaitTask(c.command("UID SEARCH " + criterion, milliseconds(15000)), 20000);
            // The numbers start at index 2, behind the word SEARCH at index 1: "* SEARCH 4 7"
            // gives {4, 7}. An answer without hits has no third token and adds nothing.
            for (const auto& t : r.untaggedTokens())
                if (t.size() > 2 && t[1].text == "SEARCH")
                    for (qsizetype i = 2; i < t.size(); ++i) out.append(t[i].text.toLongLong());
            return out;
        };
        const QList<qint64> all = search("ALL"), deleted = search("DELETED");
        awaitTask(c.logout(milliseconds(5000)), 10000);
        return {all, deleted};
    }
    // Plays another mail client that marks a message and leaves. LOGOUT does not expunge, unlike
    // CLOSE, so the message stays in the box with its \Deleted flag.
    static void flagDeleted(const MailServer& server, const QString& box, qint64 uid) {
        ImapClient c;
        awaitTask(c.connectTo(QStringLiteral("127.0.0.1"), server.imapsPort(), true, milliseconds(15000)), 20000);
        awaitTask(c.login(QString::fromLatin1(MailServer::kUser), QString::fromUtf8(MailServer::kPassword), milliseconds(15000)), 20000);
        awaitTask(c.command("SELECT " + ImapClient::quoted(box.toUtf8()), milliseconds(15000)), 20000);
        awaitTask(c.command("UID STORE " + QByteArray::number(uid) + " +FLAGS (\\Deleted)", milliseconds(15000)), 20000);
        awaitTask(c.logout(milliseconds(5000)), 10000);
    }
};

// Follows one box from its absence through the first save, the listing, both ways of reading, a
// replace and a fetch that must fail. The steps build on each other: the path and UID of the first
// append are the input of the later calls.
TEST_F(MailServerDrafts, TheFirstAppendMakesDraftsAndReadsBack) {
    auto server = start();
    ASSERT_TRUE(server);
    const EmailAccount a = account(*server);
    const MailServerDraftList before = awaitTask(emailService().listServerDrafts(a), 30000);
    // With no Drafts box yet, listing is not an error: it gives no rows and an empty path.
    EXPECT_TRUE(before.items.isEmpty());
    EXPECT_TRUE(before.mailboxPath.isEmpty());

    QTemporaryDir dir;
    const QString file = dir.filePath(QString::fromUtf8("\xEC\xB2\xA8\xEB\xB6\x80.bin"));
    {
        // The inner scope closes the file, which writes out its buffer, before the append reads
        // it. Three bytes repeated 1000 times make the 3000 bytes expected of the attachment
        // below.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\x01\x02\x03", 3).repeated(1000));
    }
    const MailDraftAppendResult first =
        awaitTask(emailService().appendDraftToServer(a, draft(QStringLiteral("one"), {file, dir.filePath(QStringLiteral("gone.txt"))})), 30000);
    EXPECT_EQ(first.mailboxPath, QStringLiteral("Drafts"));
    // Fatal, because the UID is dereferenced in the calls below.
    ASSERT_TRUE(first.uid.has_value());
    const MailServerDraftList listed = awaitTask(emailService().listServerDrafts(a), 30000);
    ASSERT_EQ(listed.items.size(), 1);
    EXPECT_EQ(listed.mailboxPath, QStringLiteral("Drafts"));
    EXPECT_EQ(listed.items[0].uid, first.uid);
    EXPECT_EQ(listed.items[0].fa, QStringLiteral("bob@zelvora.test"));
    EXPECT_EQ(listed.items[0].s, QStringLiteral("one"));
    EXPECT_TRUE(listed.items[0].r);
    EXPECT_EQ(listed.items[0].fl, -1);

    const MailServerDraft back = awaitTask(emailService().fetchServerDraft(a, first.mailboxPath, *first.uid), 30000);
    EXPECT_EQ(back.to, QStringList{QStringLiteral("bob@zelvora.test")});
    EXPECT_EQ(back.cc, QStringList{QStringLiteral("cat@zelvora.test")});
    EXPECT_EQ(back.subject, QStringLiteral("one"));
    // Only the fetched side is trimmed, as the text may come back with a line end that the draft
    // did not have; the draft's own body has no white space at its ends.
    EXPECT_EQ(back.body.trimmed(), draft(QStringLiteral("one")).body);
    // The file through the reading road, as saved; the missing one left out.
    const MailBody body = awaitTask(emailService().fetchMessage(a, first.mailboxPath, std::nullopt, *first.uid), 30000);
    ASSERT_EQ(body.attachments.size(), 1);
    EXPECT_EQ(body.attachments[0].size, 3000);

    // A replace removes the earlier copy; its flags on the new one are \Draft and \Seen.
    const MailDraftAppendResult second =
        awaitTask(emailService().appendDraftToServer(a, draft(QStringLiteral("two")), first.mailboxPath, first.uid), 30000);
    const auto [all, deleted] = uidsIn(*server, QStringLiteral("Drafts"));
    EXPECT_EQ(all, QList<qint64>{*second.uid});
    EXPECT_TRUE(deleted.isEmpty());

    try {
        // The box holds a single message with a low UID, so 999 matches nothing. The call must
        // throw; reaching the next line is the failure.
        awaitTask(emailService().fetchServerDraft(a, QStringLiteral("Drafts"), 999), 30000);
        ADD_FAILURE() << "no error";
    } catch (const MailError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("draft not found"));
    }
}

// A message of `size` bytes or a little more whose lines all differ: a part of it sent twice,
// left out or out of its place does not compare equal.
QByteArray largeMessage(qsizetype size, quint64 seed) {
    QByteArray m = "From: ann@zelvora.test\r\nSubject: large\r\nMessage-ID: <large-" + QByteArray::number(seed) +
                   "@zelvora.test>\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    // 57 raw bytes become 76 base64 characters without padding, and 78 bytes with the line end.
    // For a size of 4206649 this gives 53931 full lines, or 4206618 bytes; the rounding loses at
    // most 77 bytes, which the headers more than make up for.
    const QByteArray encoded = patternedBytes(size / 78 * 57, seed).toBase64();
    m.reserve(m.size() + encoded.size() / 76 * 78 + 80);
    for (qsizetype at = 0; at < encoded.size(); at += 76) m += encoded.mid(at, 76) + "\r\n";
    return m;
}

// Over TLS, several megabytes leave the client in many writes: the stored copy is the message.
TEST_F(MailServerDrafts, AnAppendOfManyMegabytesIsStoredByteForByte) {
    auto server = start();
    ASSERT_TRUE(server);
    const QByteArray message = largeMessage(4 * 1024 * 1024 + 12345, 41);
    ImapClient c;
    awaitTask(c.connectTo(QStringLiteral("127.0.0.1"), server->imapsPort(), true, milliseconds(15000)), 20000);
    awaitTask(c.login(QString::fromLatin1(MailServer::kUser), QString::fromUtf8(MailServer::kPassword), milliseconds(15000)), 20000);
    const ImapReply appended = awaitTask(c.append("INBOX", "\\Seen", message, milliseconds(30000)), 60000);
    ASSERT_TRUE(appended.ok()) << appended.text.toStdString();
    const ImapSelected selected = awaitTask(c.selectInbox(milliseconds(15000)), 20000);
    ASSERT_EQ(selected.exists, 1);
    // PEEK leaves the flags alone, and the server names the section BODY[] in its answer, which is
    // why the lookup below asks for that name.
    const ImapReply fetched = awaitTask(c.command("FETCH 1 (BODY.PEEK[])", milliseconds(30000), true), 60000);
    ASSERT_TRUE(fetched.ok()) << fetched.text.toStdString();
    awaitTask(c.logout(milliseconds(5000)), 10000);
    const QList<QByteArray> bodies = mailFetchedBodies(fetched, "BODY[]");
    ASSERT_EQ(bodies.size(), 1);
    EXPECT_EQ(bodies.first().size(), message.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of both sides; the
    // size check above it gives the readable hint.
    EXPECT_TRUE(bodies.first() == message);
}

// A plain loopback server that reads the literal line by line, and what it does with it.
TEST(MailServerDraftsScripted, ALargeLiteralArrivesWholeOrEndsInItsReason) {
    enum class Then { read, refuse, cut, deaf };
    struct Case {
        const char* name;
        Then then;
        const char* error; // none: the append is answered
    };
    const Case cases[] = {{"read whole", Then::read, nullptr},
                          {"refused half way", Then::refuse, nullptr},
                          {"cut half way", Then::cut, "closed"},
                          // More than the kernel's buffers between the two ends hold.
                          {"deaf after the go-ahead", Then::deaf, "timed out"}};
    const QByteArray message = largeMessage(8 * 1024 * 1024, 42);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedImapServer imap;
        // Bytes of the literal still to come, its closing line end included; -1 means that the
        // next line is a command.
        qint64 literalLeft = -1;
        qint64 literalRead = 0;
        QByteArray appendTag;
        qsizetype literalFrom = -1;
        imap.answer = [&](const QByteArray& line, bool& close) -> QByteArray {
            if (literalLeft >= 0) {
                // The line comes without its CRLF, so 2 is added back. A blank line of the message
                // therefore counts as 2 bytes, not 0.
                literalLeft -= line.size() + 2;
                literalRead += line.size() + 2;
                if (literalRead > message.size() / 2 && c.then == Then::cut) {
                    close = true;
                    return {};
                }
                if (literalRead > message.size() / 2 && c.then == Then::refuse && !appendTag.isEmpty()) {
                    const QByteArray tag = appendTag;
                    // An empty tag marks the append as answered. The rest of the literal is still
                    // counted, but neither a second NO nor the final OK is sent for it.
                    appendTag.clear();
                    return tag + " NO [OVERQUOTA] no room\r\n";
                }
                if (literalLeft > 0) return {};
                literalLeft = -1;
                return appendTag.isEmpty() ? QByteArray() : appendTag + " OK [APPENDUID 1 5] done\r\n";
            }
            const QByteArray tag = ScriptedImapServer::tagOf(line);
            if (line.contains(" APPEND ")) {
                appendTag = tag;
                const qsizetype open = line.lastIndexOf('{');
                // Takes the digits between the braces, which must end the line: "{310}" gives 310.
                // The 2 added are the line end that closes the command after the literal, so
                // counting runs to 312 and that empty line is not mistaken for a command.
                literalLeft = line.mid(open + 1, line.size() - open - 2).toLongLong() + 2;
                // Offset of the literal's first byte in all that was received: the start of the
                // APPEND line, its length and its line end.
                literalFrom = imap.received.indexOf(line) + line.size() + 2;
                // Set before the go-ahead is returned, so the server has stopped listening by the
                // time the client starts on the literal.
                imap.deaf = c.then == Then::deaf;
                return "+ go\r\n";
            }
            if (line.contains(" LOGOUT")) return "* BYE\r\n" + tag + " OK bye\r\n";
            return tag + " OK done\r\n";
        };
        ASSERT_TRUE(imap.listen());
        ImapClient client;
        awaitTask(client.connectTo(QStringLiteral("127.0.0.1"), imap.port(), false, milliseconds(15000)), 20000);
        awaitTask(client.login(QStringLiteral("u"), QStringLiteral("p"), milliseconds(15000)), 20000);
        std::optional<ImapReply> reply;
        QString error;
        try {
            // Only the deaf server is waited for briefly: the others make progress all along.
            const milliseconds stall = c.then == Then::deaf ? milliseconds(1500) : milliseconds(30000);
            reply = awaitTask(client.append("INBOX", {}, message, stall), 60000);
        } catch (const MailError& e) {
            error = e.text();
        }
        if (c.error) {
            // The streamed text is evaluated only when the expectation fails, and then `reply`
            // does hold a value.
            EXPECT_FALSE(reply) << reply->status.constData();
            EXPECT_TRUE(error.contains(QString::fromLatin1(c.error))) << error.toStdString();
            continue;
        }
        ASSERT_TRUE(reply) << error.toStdString();
        EXPECT_EQ(reply->status, c.then == Then::read ? QByteArray("OK") : QByteArray("NO"));
        if (c.then != Then::read) continue;
        // Nothing but the message and its line end between the announcement and the next command.
        awaitTask(client.logout(milliseconds(5000)), 10000);
        ASSERT_GT(literalFrom, 0);
        // Taken by position and length, so a byte lost, doubled or slipped in shifts everything
        // after it and the comparison fails.
        const QByteArray literal = imap.received.mid(literalFrom, message.size() + 2);
        EXPECT_TRUE(literal == message + "\r\n");
        EXPECT_TRUE(imap.received.mid(literalFrom + message.size() + 2).contains(" LOGOUT\r\n"));
    }
}

// A command is on the wire when the call that sends it first waits: the server reads it while the
// client's thread turns no event loop.
TEST(MailServerDraftsScripted, ACommandLeavesBeforeTheClientsEventLoopTurns) {
    ScriptedImapServer imap;
    imap.answer = [](const QByteArray& line, bool&) { return ScriptedImapServer::tagOf(line) + " OK done\r\n"; };
    ASSERT_TRUE(imap.listen());
    ImapClient client;
    awaitTask(client.connectTo(QStringLiteral("127.0.0.1"), imap.port(), false, milliseconds(15000)), 20000);
    awaitTask(client.login(QStringLiteral("u"), QStringLiteral("p"), milliseconds(15000)), 20000);
    // One client is connected, so the only socket found below the server is its peer. Nothing may
    // be waiting in it, or the bytes read later would not be the NOOP alone.
    QTcpSocket* peer = imap.findChild<QTcpSocket*>();
    ASSERT_TRUE(peer);
    ASSERT_EQ(peer->bytesAvailable(), 0);
    // The server's socket is read here, by hand: its handler (and the client's) would need a turn.
    imap.deaf = true;
    // A QCoro task starts at once and runs to its first suspension inside this call. The task is
    // kept and awaited only at the end, after the peer has answered.
    auto noop = client.command("NOOP", milliseconds(15000));
    // Blocks on the socket itself without running the event loop, so data can arrive only if the
    // client has already handed it to the kernel.
    ASSERT_TRUE(peer->waitForReadyRead(30000)) << "the command waited for the event loop";
    QByteArray line = peer->readAll();
    while (!line.endsWith("\r\n") && peer->waitForReadyRead(30000)) line += peer->readAll();
    // TCP may deliver the line in pieces, hence the loop above, which reads on until the line end
    // is there.
    ASSERT_TRUE(line.endsWith(" NOOP\r\n")) << line.constData();
    peer->write(ScriptedImapServer::tagOf(line) + " OK done\r\n");
    EXPECT_TRUE(awaitTask(std::move(noop), 20000).ok());
}

// An early answer leaves most of a literal queued in the client's socket: the command after it
// goes behind the literal and its line end, where the server reads it as a command.
TEST(MailServerDraftsScripted, ACommandAfterAnEarlyAnswerGoesBehindTheLiteralsRest) {
    // Far more than the kernel's buffers between the two ends hold.
    const QByteArray message = largeMessage(24 * 1024 * 1024, 43);
    ScriptedImapServer imap;
    qint64 literalLeft = -1;
    qsizetype literalFrom = -1;
    QByteArray appendTag;
    QByteArrayList commands;
    imap.answer = [&](const QByteArray& line, bool&) -> QByteArray {
        if (literalLeft >= 0) {
            literalLeft -= line.size() + 2;
            // Comes before the check of the tag, because the literal has to end for the script
            // even though its append was answered long before. Otherwise the NOOP would be
            // swallowed as one more line of the message.
            if (literalLeft <= 0) literalLeft = -1;
            // Refused after its first lines, as a server over its quota does.
            if (appendTag.isEmpty()) return {};
            const QByteArray tag = appendTag;
            // Cleared with the first line of the literal, so the refusal goes out once and not for
            // every line that follows.
            appendTag.clear();
            return tag + " NO [OVERQUOTA] no room\r\n";
        }
        // Keeps the command without its tag. If the NOOP had cut into the literal, the count would
        // run out early and the tail of the message would be noted here, behind or instead of the
        // NOOP.
        commands << line.mid(line.indexOf(' ') + 1);
        const QByteArray tag = ScriptedImapServer::tagOf(line);
        if (line.contains(" APPEND ")) {
            appendTag = tag;
            const qsizetype open = line.lastIndexOf('{');
            literalLeft = line.mid(open + 1, line.size() - open - 2).toLongLong() + 2;
            literalFrom = imap.received.indexOf(line) + line.size() + 2;
            return "+ go\r\n";
        }
        return tag + " OK done\r\n";
    };
    ASSERT_TRUE(imap.listen());
    ImapClient client;
    awaitTask(client.connectTo(QStringLiteral("127.0.0.1"), imap.port(), false, milliseconds(15000)), 20000);
    awaitTask(client.login(QStringLiteral("u"), QStringLiteral("p"), milliseconds(15000)), 20000);
    const ImapReply refused = awaitTask(client.append("INBOX", {}, message, milliseconds(30000)), 60000);
    EXPECT_EQ(refused.status, QByteArray("NO"));
    // Inside the literal, the NOOP would be read as a line of the message and its rest as commands.
    const ImapReply noop = awaitTask(client.command("NOOP", milliseconds(30000)), 60000);
    EXPECT_TRUE(noop.ok());
    ASSERT_GT(literalFrom, 0);
    // The refused message must still be sent in full: the server was promised that many bytes and
    // takes whatever follows the go-ahead as part of them.
    EXPECT_TRUE(imap.received.mid(literalFrom, message.size() + 2) == message + "\r\n");
    EXPECT_TRUE(imap.received.mid(literalFrom + message.size() + 2).endsWith(" NOOP\r\n"));
    ASSERT_FALSE(commands.isEmpty());
    EXPECT_EQ(commands.last(), QByteArray("NOOP"));
}

// Fills the box with 120 messages, so that the limit, the order and the treatment of deleted
// messages can be told apart by sequence number.
TEST_F(MailServerDrafts, ListingIsTheFiftyNewestWithoutDeleted) {
    auto server = start();
    ASSERT_TRUE(server);
    ASSERT_TRUE(server->createMailbox(QStringLiteral("Drafts")));
    // arg(i) replaces every %1 in the text, so Message-ID, subject and body carry the same number
    // and a row mixed from two messages would show. The sender's choice of EUC-KR in the To name
    // checks that it is decoded to Unicode.
    for (int i = 1; i <= 120; ++i)
        server->addMessage(QStringLiteral("Message-ID: <d%1@zelvora.test>\r\nTo: =?EUC-KR?B?sei/tQ==?= <kim@zelvora.test>\r\nSubject: draft %1\r\n"
                                          "Date: Mon, 1 Jun 2026 10:00:00 +0000\r\n\r\nbody %1\r\n")
                               .arg(i)
                               .toUtf8(),
                           QStringLiteral("Drafts"));
    const EmailAccount a = account(*server);
    MailServerDraftList listed = awaitTask(emailService().listServerDrafts(a), 30000);
    ASSERT_EQ(listed.items.size(), 50);
    EXPECT_EQ(listed.items.first().seq, 120);
    // Fifty rows from 120 downwards end at 120 - 50 + 1 = 71.
    EXPECT_EQ(listed.items.last().seq, 71);
    EXPECT_EQ(listed.items.first().s, QStringLiteral("draft 120"));
    EXPECT_EQ(listed.items.first().fn, QString::fromUtf8("\xEA\xB9\x80\xEC\x98\x81"));
    // Every row in the server's order, newest first, and each its own message.
    for (qsizetype i = 0; i < listed.items.size(); ++i) {
        EXPECT_EQ(listed.items[i].seq, 120 - i);
        EXPECT_EQ(listed.items[i].s, QStringLiteral("draft %1").arg(120 - i));
        EXPECT_EQ(listed.items[i].mid, QStringLiteral("<d%1@zelvora.test>").arg(120 - i)) << i;
    }
    flagDeleted(*server, QStringLiteral("Drafts"), *listed.items.first().uid);
    listed = awaitTask(emailService().listServerDrafts(a), 30000);
    // The deleted message is dropped from the window of the fifty newest, and the window is not
    // refilled: 71 to 120 without 120 leaves 49 rows, and 70 does not move up.
    EXPECT_EQ(listed.items.size(), 49);
    EXPECT_EQ(listed.items.first().seq, 119);
}

TEST_F(MailServerDrafts, DeletingADraftTakesOnlyIt) {
    auto server = start();
    ASSERT_TRUE(server);
    const EmailAccount a = account(*server);
    const MailDraftAppendResult one = awaitTask(emailService().appendDraftToServer(a, draft(QStringLiteral("one"))), 30000);
    const MailDraftAppendResult two = awaitTask(emailService().appendDraftToServer(a, draft(QStringLiteral("two"))), 30000);
    // Another client marked "one" for deletion and has not expunged yet.
    flagDeleted(*server, QStringLiteral("Drafts"), *one.uid);
    // Must expunge by UID. A plain EXPUNGE would remove every message flagged \Deleted, and with
    // it "one", which the other client has only marked.
    awaitTask(emailService().deleteServerDraft(a, two.mailboxPath, *two.uid), 30000);
    const auto [all, deleted] = uidsIn(*server, QStringLiteral("Drafts"));
    EXPECT_EQ(all, QList<qint64>{*one.uid});
    EXPECT_EQ(deleted, QList<qint64>{*one.uid});
}

// Dovecot always answers APPENDUID: a server that does not is scripted.
TEST(MailServerDraftsScripted, WithoutAppendUidTheCopyIsFoundByItsMessageId) {
    struct Case {
        const char* name;
        QByteArray searchAnswer;
        std::optional<qint64> uid;
    };
    const Case cases[] = {{"one match", "* SEARCH 7\r\n", 7}, {"two matches", "* SEARCH 7 8\r\n", std::nullopt}, {"none", "* SEARCH\r\n", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedImapServer imap;
        qint64 literalLeft = -1;
        QByteArray appendTag;
        imap.answer = [&](const QByteArray& line, bool&) -> QByteArray {
            // Checked before the commands, because the lines of the draft are data and must not be
            // matched against the words below.
            if (literalLeft >= 0) {
                literalLeft -= line.size() + 2;
                if (literalLeft > 0) return {};
                literalLeft = -1;
                return appendTag + " OK Append completed\r\n";
            }
            const QByteArray tag = ScriptedImapServer::tagOf(line);
            if (line.contains(" LOGIN ")) return tag + " OK done\r\n";
            if (line.contains(" LIST ")) return "* LIST (\\Drafts) \"/\" \"Drafts\"\r\n" + tag + " OK done\r\n";
            if (line.contains(" APPEND ")) {
                appendTag = tag;
                const qsizetype open = line.lastIndexOf('{');
                literalLeft = line.mid(open + 1, line.size() - open - 2).toLongLong() + 2;
                return "+ go\r\n";
            }
            if (line.contains(" SELECT ")) return "* 3 EXISTS\r\n" + tag + " OK [READ-WRITE] done\r\n";
            if (line.contains(" UID SEARCH HEADER Message-ID ")) return c.searchAnswer + tag + " OK done\r\n";
            if (line.contains(" LOGOUT")) return "* BYE\r\n" + tag + " OK bye\r\n";
            // Also answers a CAPABILITY request, without listing any extension, so the client has
            // no ground to use UID EXPUNGE.
            return tag + " OK done\r\n";
        };
        ASSERT_TRUE(imap.listen());
        EmailAccount a;
        a.emailAddress = QStringLiteral("ann@zelvora.test");
        a.username = QStringLiteral("ann");
        a.password = QStringLiteral("secret");
        a.incomingHost = QStringLiteral("127.0.0.1");
        a.incomingPort = imap.port();
        a.incomingSsl = false;
        MailDraft d;
        d.subject = QStringLiteral("s");
        // No mailbox is given, so the service finds it through LIST; 3 is the UID of the earlier
        // copy to be replaced.
        const MailDraftAppendResult r = awaitTask(emailService().appendDraftToServer(a, d, std::nullopt, qint64(3)), 30000);
        EXPECT_EQ(r.uid, c.uid);
        EXPECT_EQ(r.mailboxPath, QStringLiteral("Drafts"));
        // The replaced copy goes all the same, by plain EXPUNGE on this server without UIDPLUS.
        EXPECT_TRUE(imap.received.contains("UID STORE 3 +FLAGS.SILENT (\\Deleted)"));
        EXPECT_TRUE(imap.received.contains(" EXPUNGE\r\n"));
    }
}

// A Drafts box of three whose FETCH answer is the case's; LOGOUT noted in `received`.
std::function<QByteArray(const QByteArray&, bool&)> draftsScript(const QByteArray& fetchAnswer) {
    // The answer is captured by value, since the returned function is used after the argument may
    // be gone.
    return [fetchAnswer](const QByteArray& line, bool&) -> QByteArray {
        const QByteArray tag = ScriptedImapServer::tagOf(line);
        if (line.contains(" LIST ")) return "* LIST (\\Drafts) \"/\" \"Drafts\"\r\n" + tag + " OK done\r\n";
        if (line.contains(" SELECT ")) return "* 3 EXISTS\r\n" + tag + " OK [READ-WRITE] done\r\n";
        if (line.contains(" FETCH ")) return fetchAnswer + tag + " OK done\r\n";
        if (line.contains(" LOGOUT")) return "* BYE\r\n" + tag + " OK bye\r\n";
        return tag + " OK done\r\n";
    };
}

// One FETCH answer with its headers as a literal. The announced size must be exact and includes
// the blank line: the subject "two" makes 14 + 26 + 2 = 42 bytes. The UID is the sequence number
// plus 10, so the two cannot be confused.
QByteArray draftLine(int seq, const QByteArray& subject) {
    const QByteArray headers = "Subject: " + subject + "\r\nTo: Bo <bo@zelvora.test>\r\n\r\n";
    return "* " + QByteArray::number(seq) + " FETCH (UID " + QByteArray::number(seq + 10) + " FLAGS (\\Draft \\Seen) BODY[HEADER.FIELDS (TO SUBJECT DATE MESSAGE-ID)] {" +
           QByteArray::number(headers.size()) + "}\r\n" + headers + ")\r\n";
}

TEST(MailServerDraftsScripted, AnAnswerThatDoesNotReadEndsInItsReasonNotInAShorterList) {
    struct Case {
        const char* name;
        QByteArray answer;
        const char* error; // none: the rows read
    };
    const Case cases[] = {
        {"well formed", draftLine(2, "two") + draftLine(3, "three") + draftLine(1, "one"), nullptr},
        // Without the refusal the first line alone would stand for the box.
        {"list not closed", draftLine(2, "two") + "* 3 FETCH (UID 13 FLAGS (\\Draft)\r\n", "malformed answer: IMAP list not closed"},
        {"stray parenthesis", "* 3 FETCH (UID 13))\r\n" + draftLine(2, "two"), "malformed answer: IMAP answer has a stray parenthesis"},
        {"huge literal", "* 3 FETCH (UID 13 BODY[HEADER.FIELDS (SUBJECT)] {300000000}\r\n", "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedImapServer imap;
        imap.answer = draftsScript(c.answer);
        ASSERT_TRUE(imap.listen());
        const EmailAccount a = scriptedAccount(QStringLiteral("mail-drafts-hostile"), imap);
        std::optional<MailServerDraftList> listed;
        QString error;
        try {
            listed = awaitTask(emailService().listServerDrafts(a), 30000);
        } catch (const MailError& e) {
            error = e.text();
        }
        if (!c.error) {
            ASSERT_TRUE(listed) << error.toStdString();
            ASSERT_EQ(listed->items.size(), 3);
            EXPECT_EQ(listed->mailboxPath, QStringLiteral("Drafts"));
            QStringList subjects;
            for (const MailHeaderItem& row : listed->items) subjects << row.s;
            EXPECT_EQ(subjects, (QStringList{QStringLiteral("three"), QStringLiteral("two"), QStringLiteral("one")}));
            EXPECT_EQ(listed->items[0].uid, 13);
            EXPECT_EQ(listed->items[0].fa, QStringLiteral("bo@zelvora.test"));
            continue;
        }
        EXPECT_FALSE(listed) << "rows: " << (listed ? listed->items.size() : 0);
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.error))) << error.toStdString();
    }
}

// With all reader threads held, the LOGOUT must still arrive while the list is not there yet. That
// order shows that a slow reading of headers does not keep a connection to the server open.
TEST(MailServerDraftsScripted, TheConnectionIsLetGoBeforeTheAnswerIsReadOnTheHeaderReaders) {
    ScriptedImapServer imap;
    imap.answer = draftsScript(draftLine(3, "three") + draftLine(2, "two"));
    ASSERT_TRUE(imap.listen());
    const EmailAccount a = scriptedAccount(QStringLiteral("mail-drafts-readers"), imap);
    // Every header reader busy until the test lets them go.
    QThreadPool& readers = mailHeaderReaders();
    QSemaphore gate;
    const int held = readers.maxThreadCount();
    for (int i = 0; i < held; ++i) readers.start([&gate] { gate.acquire(); });
    bool letGo = false;
    // An ASSERT may leave the test early. The held jobs refer to `gate` on this stack, so they are
    // let go and waited for before it is destroyed; the guard is declared after `gate` and
    // therefore runs first.
    const auto releaseOnExit = qScopeGuard([&] {
        if (!letGo) gate.release(held);
        readers.waitForDone();
    });
    std::optional<MailServerDraftList> listed;
    QString error;
    // The lambda needs a name: the coroutine reaches its captures through the lambda object, which
    // must live until the task has finished.
    const auto run = [&]() -> QCoro::Task<> {
        try {
            listed = co_await emailService().listServerDrafts(a);
        } catch (const MailError& e) {
            error = e.text();
        }
    };
    auto task = run();
    QTRY_VERIFY_WITH_TIMEOUT(imap.received.contains(" LOGOUT\r\n"), 30000);
    EXPECT_FALSE(listed) << "read before the readers were free";
    // Set before the release, so the guard does not release a second time.
    letGo = true;
    gate.release(held);
    QTRY_VERIFY_WITH_TIMEOUT(listed || !error.isEmpty(), 30000);
    ASSERT_TRUE(listed) << error.toStdString();
    ASSERT_EQ(listed->items.size(), 2);
    EXPECT_EQ(listed->items[0].s, QStringLiteral("three"));
    EXPECT_EQ(listed->items[1].s, QStringLiteral("two"));
}

// A box with the \Drafts flag goes before one that merely has a fitting name, and without the flag
// the name decides. In the second case "Draft" is expected although it was created after the other
// box.
TEST_F(MailServerDrafts, BoxesByFlagAndByName) {
    struct Case {
        const char* name;
        QString namespaceLines;
        QStringList create;
        QString expected;
    };
    const QList<Case> cases = {
        {"special use", QStringLiteral("mailbox \"Mes brouillons\" {\n special_use = \\Drafts\n auto = create\n}"), {QStringLiteral("Draft")},
         QStringLiteral("Mes brouillons")},
        {"by name, in list order", QString(), {QString::fromUtf8("Entwürfe"), QStringLiteral("Draft")}, QStringLiteral("Draft")},
        {"Korean name", QString(), {QString::fromUtf8("임시보관함")}, QString::fromUtf8("임시보관함")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MailServer::Options options;
        options.namespaceLines = c.namespaceLines;
        auto server = start(options);
        ASSERT_TRUE(server);
        for (const QString& box : c.create) ASSERT_TRUE(server->createMailbox(box));
        const EmailAccount a = account(*server);
        const MailDraftAppendResult r = awaitTask(emailService().appendDraftToServer(a, draft(QStringLiteral("x"))), 30000);
        EXPECT_EQ(r.mailboxPath, c.expected);
        // The listing must arrive at the same box as the append, or the row would be missing.
        EXPECT_EQ(awaitTask(emailService().listServerDrafts(a), 30000).items.size(), 1);
    }
}

// The account has no host, so the calls must be settled by its type alone: saving throws, while
// listing gives nothing and deleting simply finishes.
TEST(MailServerDraftsPure, Pop3HasNoDraftsBox) {
    EmailAccount pop;
    pop.incomingType = QStringLiteral("POP3");
    try {
        awaitTask(emailService().appendDraftToServer(pop, MailDraft{}), 5000);
        ADD_FAILURE() << "no error";
    } catch (const MailError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("POP3 has no server drafts folder"));
    }
    const MailServerDraftList none = awaitTask(emailService().listServerDrafts(pop), 5000);
    EXPECT_TRUE(none.items.isEmpty());
    awaitTask(emailService().deleteServerDraft(pop, QStringLiteral("Drafts"), 1), 5000);
    QList<ImapMailbox> boxes = {{"INBOX", QStringLiteral("INBOX"), QStringLiteral("/"), {}},
                                {"Archive/Drafts", QStringLiteral("Archive/Drafts"), QStringLiteral("/"), {}},
                                {"Drafts", QStringLiteral("Drafts"), QStringLiteral("/"), {}}};
    // Path or name matches; the first in the box list wins for one name.
    EXPECT_EQ(EmailService::_findDraftsBox(boxes)->path, QStringLiteral("Archive/Drafts"));
    // Added at the end of the list, so it can win only through its flag and not through its place
    // or name.
    boxes.append({"Kept", QStringLiteral("Kept"), QStringLiteral("/"), {QStringLiteral("\\Drafts")}});
    EXPECT_EQ(EmailService::_findDraftsBox(boxes)->path, QStringLiteral("Kept"));
    // With neither flag nor name to go by, the result is empty; the lines above dereference it
    // only because their lists contain a match.
    EXPECT_FALSE(EmailService::_findDraftsBox({{"INBOX", QStringLiteral("INBOX"), QStringLiteral("/"), {}}}));
}

} // namespace
} // namespace zelvora::test
