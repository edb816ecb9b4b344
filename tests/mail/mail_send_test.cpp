/*
 * Exercises the sending side of the mail service: recipient parsing, message building, the SMTP
 * hand-over, the copy filed in Sent and the account test. The plain TESTs need no server, while
 * the MailSend fixture shares one Dovecot and one Exim among its tests. Scripted servers and a
 * silent port take their place where a refusal, a stall or the absence of a connection has to be
 * seen. Mails are found again by a fresh token in their subject. Pool, time limits and trust
 * settings outlive a single test, so the fixture resets them around each one.
 */
#include "mail/mail_exim.h"
#include "mail/mail_servers.h"
#include "mail/scripted_mail_server.h"

#include "services/mail/email_service.h"
#include "services/mail/mail_mime.h"
#include "support/await_task.h"
#include "support/qstring_print.h"
#include "support/qtry.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <algorithm>
#include <utility>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace zelvora::test {
namespace {

using std::chrono::milliseconds;

// Runs a send to its end and turns the outcome into a string: empty for sent, otherwise the
// MailError's text. Another exception type is not caught here and fails the test. The list of
// skipped files is dropped, so a test that needs it awaits the task itself.
QString sendErrorOf(QCoro::Task<QStringList>&& task, int ms = 60000) {
    try {
        awaitTask(std::move(task), ms);
        return {};
    } catch (const MailError& e) {
        return e.text();
    }
}

// Lets through 0x20 to 0x7E plus CR, LF and tab, so DEL and the other control bytes fail too. The
// casts make a byte such as 0xEA compare as 234 where char is signed, not as a negative number.
bool pureAscii(const QByteArray& bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) > 0x7E || (static_cast<unsigned char>(c) < 0x20 && c != '\r' && c != '\n' && c != '\t')) return false;
    return true;
}

// A port that counts who connects and says nothing.
struct SendSilentPort {
    QTcpServer server;
    int connections = 0;
    SendSilentPort() {
        // Port 0 lets the system pick a free port; tests read it back with serverPort().
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            // Takes every connection waiting in the queue. The count moves only while the event
            // loop runs, so a test processes events before it reads it.
            while (QTcpSocket* s = server.nextPendingConnection()) {
                ++connections;
                s->setParent(&server);
            }
        });
    }
};

// The servers live as long as the suite, so mails of earlier tests are still in the mailbox. A
// test has to look for its own token and cannot rely on how much a box holds.
class MailSend : public ::testing::Test {
  protected:
    // A failed start is only stored here. SetUp() asserts on it before it touches dovecot, and a
    // fatal failure there keeps the test body from running, so each test reports the reason by
    // itself.
    static void SetUpTestSuite() {
        servers.start();
        dovecot = servers.dovecot;
        exim = servers.exim;
        failure = servers.failure;
    }
    static void TearDownTestSuite() {
        // Dropped while the servers still run, so no pooled connection outlasts the server at its
        // other end.
        emailService().dropAllPooled();
        servers.stop();
    }
    void SetUp() override {
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        MailConnection::setExtraTrustForTests(dovecot->trust());
        // With loopback counted as local, a login to the unencrypted scripted servers is allowed.
        // NoCredentialInClearToARemoteHost switches this on for itself.
        MailConnection::setLoopbackCountsAsRemoteForTests(false);
        emailService().setTimeLimitsForTests({});
    }
    // The pool goes first: a connection opened under this test's trust and limits must not be
    // picked up by the next test.
    void TearDown() override {
        emailService().dropAllPooled();
        emailService().setTimeLimitsForTests({});
        MailConnection::setLoopbackCountsAsRemoteForTests(false);
        MailConnection::setExtraTrustForTests({});
    }
    // The incoming side is IMAP over TLS on the given server or the shared Dovecot, the outgoing
    // side is loopback at smtpPort, and one password serves both. Being IMAP, the account also
    // gets a copy in Sent with each send; tests that look at SMTP alone switch incomingType to
    // pop3.
    static EmailAccount account(int smtpPort, const QString& security = QStringLiteral("starttls"), const MailServer* imap = nullptr) {
        if (!imap) imap = dovecot;
        EmailAccount a;
        a.id = QStringLiteral("mail-send");
        a.displayName = QStringLiteral("Ann Lee");
        a.emailAddress = QStringLiteral("ann@zelvora.test");
        a.username = QString::fromLatin1(MailServer::kUser);
        a.password = QString::fromUtf8(MailServer::kPassword);
        a.incomingType = QStringLiteral("imap");
        a.incomingHost = QStringLiteral("127.0.0.1");
        a.incomingPort = imap->imapsPort();
        a.incomingSsl = true;
        a.outgoingHost = QStringLiteral("127.0.0.1");
        a.outgoingPort = smtpPort;
        a.outgoingSecurity = security;
        return a;
    }
    static MailDraft draft(const QString& token, const QStringList& attachments = {}) {
        MailDraft d;
        d.to = {QStringLiteral("ann@zelvora.test")};
        d.subject = QStringLiteral("note ") + token;
        d.body = QStringLiteral("Body of ") + token;
        d.attachments = attachments;
        return d;
    }
    // The counter keeps tokens apart within a run and the clock between runs; the third call ends
    // in x3. Letters and digits alone need no quoting in a subject, a search or a log line.
    static QString token() {
        static int n = 0;
        return QStringLiteral("tok%1x%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(++n);
    }
    // The UIDs of the messages in `box` whose subject holds `token`, once there are `count`.
    static QList<qint64> uidsWith(const QString& token, const QString& box = QStringLiteral("INBOX"), int count = 1) {
        QList<qint64> uids;
        // Each look starts from an empty list on a connection of its own, so the answer does not
        // rest on the service's pool. A box that does not exist yet or a failed connection counts
        // as "not yet" and is tried again.
        const auto look = [&] {
            uids.clear();
            ImapClient c;
            try {
                awaitTask(c.connectTo(QStringLiteral("127.0.0.1"), dovecot->imapsPort(), true, milliseconds(15000)), 20000);
                awaitTask(c.login(QString::fromLatin1(MailServer::kUser), QString::fromUtf8(MailServer::kPassword), milliseconds(15000)), 20000);
                const ImapReply sel = awaitTask(c.command("SELECT " + ImapClient::quoted(box.toUtf8()), milliseconds(15000)), 20000);
                if (!sel.ok()) return false;
                const ImapReply r = awaitTask(c.command("UID SEARCH SUBJECT " + ImapClient::quoted(token.toUtf8()), milliseconds(15000)), 20000);
                // "* SEARCH 4 7" comes as the tokens *, SEARCH, 4 and 7, so the UIDs start at
                // index 2. A bare "* SEARCH" has two tokens and adds nothing.
                for (const auto& t : r.untaggedTokens())
                    if (t.size() > 2 && t[1].text == "SEARCH")
                        for (qsizetype i = 2; i < t.size(); ++i) uids.append(t[i].text.toLongLong());
                awaitTask(c.logout(milliseconds(5000)), 10000);
            } catch (const std::exception&) {
                return false;
            }
            return uids.size() >= count;
        };
        // Exim hands the mail to Dovecot on its own time.
        (void)QTest::qWaitFor(look, 30000);
        // When the wait runs out this is what the last look found, perhaps fewer than count or
        // none, so callers check the size themselves.
        return uids;
    }
    // Fetches the message as the server stores it, and its flags joined by spaces if asked. PEEK
    // keeps the fetch from setting \Seen, so the flags are those the message already had. A UID
    // that is not there gives an empty array; connection errors are left to the caller.
    static QByteArray rawOf(qint64 uid, const QString& box = QStringLiteral("INBOX"), QString* flags = nullptr) {
        ImapClient c;
        awaitTask(c.connectTo(QStringLiteral("127.0.0.1"), dovecot->imapsPort(), true, milliseconds(15000)), 20000);
        awaitTask(c.login(QString::fromLatin1(MailServer::kUser), QString::fromUtf8(MailServer::kPassword), milliseconds(15000)), 20000);
        awaitTask(c.command("SELECT " + ImapClient::quoted(box.toUtf8()), milliseconds(15000)), 20000);
        const ImapReply r = awaitTask(c.command("UID FETCH " + QByteArray::number(uid) + " (FLAGS BODY.PEEK[])", milliseconds(15000)), 20000);
        awaitTask(c.logout(milliseconds(5000)), 10000);
        for (const auto& t : r.untaggedTokens())
            if (t.size() > 3 && t[3].isList()) {
                // In "* 3 FETCH (UID 12 FLAGS (...) BODY[] ...)" the list is token 3 and
                // alternates names with values, hence the step of two. Items are found by name
                // because the server may add some, such as UID, and choose their order.
                const auto& items = t[3].items;
                QByteArray body;
                for (qsizetype i = 0; i + 1 < items.size(); i += 2) {
                    if (items[i].text == "FLAGS" && flags) {
                        QStringList f;
                        for (const auto& x : items[i + 1].items) f.append(QString::fromLatin1(x.text));
                        *flags = f.join(QLatin1Char(' '));
                    }
                    // The reply calls the item BODY[], without the PEEK of the request.
                    if (items[i].text.startsWith("BODY[")) body = items[i + 1].text;
                }
                return body;
            }
        return {};
    }
    static QByteArray headerBlock(const QByteArray& raw) { return raw.left(raw.indexOf("\r\n\r\n")); }
    static inline MailSendServers servers;
    static inline MailServer* dovecot = nullptr;
    static inline EximServer* exim = nullptr;
    static inline QString failure;
};

// An entry is a bare address or a name with one address in angle brackets. Anything else has to
// fail as a whole and not be cut down to a usable piece: a line break could begin a command or
// header of its own, and a bare comma would make two recipients of one.
TEST(MailRecipients, EntriesParseOrFail) {
    struct Case {
        const char* entry;
        bool ok;
        const char* name;
        const char* address;
    };
    // The name column holds the name as read, without its quotes: "Lee, Ann" passes when quoted,
    // while the same comma unquoted fails. Rows that must fail leave both columns empty, and these
    // are not compared.
    const Case cases[] = {
        {"ann@zelvora.test", true, "", "ann@zelvora.test"},
        {"  ann@zelvora.test  ", true, "", "ann@zelvora.test"},
        {"Ann Lee <ann@zelvora.test>", true, "Ann Lee", "ann@zelvora.test"},
        {"\"Lee, Ann\" <ann@zelvora.test>", true, "Lee, Ann", "ann@zelvora.test"},
        {"<ann@zelvora.test>", true, "", "ann@zelvora.test"},
        {"\xEA\xB9\x80\xEC\x98\x81 <kim@zelvora.test>", true, "\xEA\xB9\x80\xEC\x98\x81", "kim@zelvora.test"},
        {"first.last+tag@sub.zelvora.test", true, "", "first.last+tag@sub.zelvora.test"},
        {"ann@zelvora.test\r\nRCPT TO:<eve@x.test>", false, "", ""},
        {"Ann <ann@zelvora.test>\nBcc: eve@x.test", false, "", ""},
        {"no address", false, "", ""},
        {"ann@zelvora.test, bob@zelvora.test", false, "", ""},
        {"Lee, Ann <ann@zelvora.test>", false, "", ""},
        {"ann@@zelvora.test", false, "", ""},
        {"ann@", false, "", ""},
        {"@zelvora.test", false, "", ""},
        {"ann@-bad-.test", false, "", ""},
        {"ann@zelvora..test", false, "", ""},
        {"ann@[127.0.0.1]", false, "", ""},
        {"\xEA\xB9\x80@zelvora.test", false, "", ""},
        {"Ann <ann@zelvora.test", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        const QString entry = QString::fromUtf8(c.entry);
        SCOPED_TRACE(c.entry);
        const std::optional<MailAddress> got = mailParseRecipient(entry);
        ASSERT_EQ(got.has_value(), c.ok);
        if (!got) continue;
        EXPECT_EQ(got->name, QString::fromUtf8(c.name));
        EXPECT_EQ(got->address, QString::fromUtf8(c.address));
    }
    // The NUL case, spelled out (a C string stops at it).
    EXPECT_FALSE(mailParseRecipient(QStringLiteral("ann@zelvora.test") + QChar(0)).has_value());
}

TEST(MailRecipients, EncodedWordsStayShortAndWhole) {
    // Long enough to need several encoded words. The last character takes four bytes in UTF-8 and
    // two units in UTF-16, so neither way of counting may cut it in half.
    const QString korean = QString::fromUtf8("\xED\x95\x9C\xEA\xB8\x80 \xEC\xA0\x9C\xEB\xAA\xA9 ").repeated(12) + QString::fromUtf8("\xF0\x9F\x98\x80");
    const QByteArray encoded = mailEncodeHeaderWords(korean);
    // An encoded word may have at most 75 characters. The opening mark takes 10 and the closing
    // one 2, which leaves 63 for base64, or 60 in whole groups of four: 45 bytes of text. Words
    // must be parted by single spaces, as a double one would yield an empty word here and fail.
    for (const QByteArray& word : encoded.split(' ')) {
        EXPECT_LE(word.size(), 75);
        ASSERT_TRUE(word.startsWith("=?UTF-8?B?") && word.endsWith("?="));
        // Each word decodes alone: no character is split between two.
        const QByteArray bytes = QByteArray::fromBase64(word.mid(10, word.size() - 12));
        // fromUtf8() puts a replacement character where a sequence is broken, so a word that ends
        // inside a character would not give the same bytes back.
        EXPECT_EQ(QString::fromUtf8(bytes).toUtf8(), bytes);
    }
    EXPECT_EQ(mailEncodeHeaderWords(QStringLiteral("plain subject")), QByteArray("plain subject"));
}

// 250 characters come back as 200 plus the ellipsis, 201 in all. Exactly 200 is still whole and
// gets no ellipsis.
TEST(MailShortError, CutAtTwoHundred) {
    EXPECT_EQ(EmailService::_shortError(QString(250, QLatin1Char('e'))), QString(200, QLatin1Char('e')) + QStringLiteral("…"));
    EXPECT_EQ(EmailService::_shortError(QString(200, QLatin1Char('e'))), QString(200, QLatin1Char('e')));
    EXPECT_EQ(EmailService::_shortError(QString()), QString());
}

TEST(MailBuild, OneToTwoCcNoAttachmentsIsOneTextPart) {
    EmailAccount a;
    a.displayName = QStringLiteral("Ann Lee");
    a.emailAddress = QStringLiteral("ann@zelvora.test");
    MailDraft d;
    d.to = {QStringLiteral("bob@zelvora.test")};
    d.cc = {QStringLiteral(" cat@zelvora.test "), QStringLiteral("dan@zelvora.test")};
    d.subject = QStringLiteral("line one\r\nBcc: eve@x.test");
    d.body = QStringLiteral("Hello\n.\nBye");
    // _checkedRecipients() runs first and its result goes in beside the draft, so the builder
    // works from parsed addresses. The null pointer says the caller does not want the names of
    // skipped files.
    const QByteArray raw = EmailService::_buildMessage(a, d, EmailService::_checkedRecipients(d), nullptr);
    const MailParsedMessage parsed = MailParsedMessage::parseMessage(raw);
    ASSERT_EQ(parsed.from.size(), 1);
    EXPECT_EQ(parsed.from[0].address, QStringLiteral("ann@zelvora.test"));
    EXPECT_EQ(parsed.from[0].name, QStringLiteral("Ann Lee"));
    ASSERT_EQ(parsed.to.size(), 1);
    EXPECT_EQ(parsed.to[0].address, QStringLiteral("bob@zelvora.test"));
    EXPECT_TRUE(parsed.to[0].name.isEmpty());
    EXPECT_TRUE(parsed.messageId.has_value());
    // The subject's breaks became spaces: no header of its own.
    EXPECT_FALSE(raw.contains("\r\nBcc:"));
    // simplified() folds a run of spaces into one, so the check does not depend on how many spaces
    // the CR and LF turned into.
    EXPECT_EQ(parsed.subject.value_or(QString()).simplified(), QStringLiteral("line one Bcc: eve@x.test"));
    const QByteArray headers = raw.left(raw.indexOf("\r\n\r\n"));
    EXPECT_TRUE(headers.contains("Cc: cat@zelvora.test, dan@zelvora.test")) << headers.constData();
    const MailMimeTree tree = MailMimeTree::parse(raw);
    ASSERT_EQ(tree.parts.size(), 1);
    EXPECT_EQ(tree.parts[0].mediaType, QStringLiteral("text/plain"));
    EXPECT_EQ(tree.parts[0].transferEncoding, QStringLiteral("quoted-printable"));
    // Bare LFs come back as CRLF and the lone dot stays single. Doubling a dot at the start of a
    // line belongs to the SMTP transfer, so it must not show in the built message.
    EXPECT_EQ(mailPartText(tree.parts[0]), QStringLiteral("Hello\r\n.\r\nBye"));
}

// _checkedRecipients() reports by throwing, so the FAIL() behind each call catches the case where
// it returns. An empty To is an error of its own, told apart from an entry that does not parse.
TEST(MailBuild, NoRecipientAndBadRecipientsFailBeforeAnything) {
    MailDraft d;
    d.subject = QStringLiteral("x");
    try {
        EmailService::_checkedRecipients(d);
        FAIL() << "no error";
    } catch (const MailError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("No recipient (To) specified"));
    }
    d.to = {QStringLiteral("bob@zelvora.test")};
    // The To entry is good here: one bad Cc is enough to refuse the whole draft.
    d.cc = {QStringLiteral("cat@zelvora.test\r\nRCPT TO:<eve@x.test>")};
    try {
        EmailService::_checkedRecipients(d);
        FAIL() << "no error";
    } catch (const MailError& e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("Invalid recipient: cat@zelvora.test"))) << e.text().toStdString();
        // The error quotes the entry, whose own line break must be gone so that the text stays on
        // one line.
        EXPECT_FALSE(e.text().contains(QLatin1Char('\n')));
    }
}

// Readable files must arrive in draft order, each with a media type taken from its name. A missing
// path, a folder, a pipe or a file without read permission does not fail the build: its bare file
// name goes into skipped, also in draft order.
TEST(MailBuild, AttachmentsOfEveryKind) {
    QTemporaryDir dir;
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return dir.filePath(name);
    };
    const QString minutes = write(QStringLiteral("meeting.tmin"), "minutes");
    const QString bare = write(QStringLiteral("README"), "plain bytes");
    const QString pdf = write(QStringLiteral("Report.PDF"), "%PDF-1.4");
    // The length is given because the content starts with a NUL, at which a C string would already
    // end.
    const QString korean = write(QString::fromUtf8("\xEB\xB3\xB4\xEA\xB3\xA0\xEC\x84\x9C 1.txt"), QByteArray("\x00\x01\xFF", 3));
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    // A plain open of a pipe for reading waits until someone writes to it. The builder has to tell
    // the pipe from a regular file before that, or the test would hang here.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString unreadable = write(QStringLiteral("locked.bin"), "x");
    QFile::setPermissions(unreadable, QFileDevice::Permissions());
    const bool root = geteuid() == 0; // root reads it anyway

    EmailAccount a;
    a.emailAddress = QStringLiteral("ann@zelvora.test");
    MailDraft d;
    d.to = {QStringLiteral("bob@zelvora.test")};
    d.body = QStringLiteral("see files");
    // The PDF's path is given with backslashes, and the file must still be found and keep the bare
    // name Report.PDF.
    d.attachments = {minutes, dir.filePath(QStringLiteral("gone.txt")), bare, QString(pdf).replace(QLatin1Char('/'), QLatin1Char('\\')),
                     korean, dir.filePath(QStringLiteral("folder")), fifo, unreadable};
    QStringList skipped;
    const QByteArray raw = EmailService::_buildMessage(a, d, EmailService::_checkedRecipients(d), &skipped);
    QStringList expectSkipped = {QStringLiteral("gone.txt"), QStringLiteral("folder"), QStringLiteral("pipe")};
    if (!root) expectSkipped.append(QStringLiteral("locked.bin"));
    EXPECT_EQ(skipped, expectSkipped);
    EXPECT_TRUE(pureAscii(raw));
    const MailMimeTree tree = MailMimeTree::parse(raw);
    EXPECT_EQ(tree.topMediaType, QStringLiteral("multipart/mixed"));
    QStringList seen;
    for (const MailMimePart& p : tree.parts) seen.append(p.mediaType + QLatin1Char('|') + EmailService::_fixEncodedName(p.fileName.value_or(QString())));
    // The first entry is the body, which has no file name. Report.PDF gets its type in spite of
    // the capitals, .tmin counts as text, and README, having no extension, falls back to
    // octet-stream.
    QStringList expected = {QStringLiteral("text/plain|"), QStringLiteral("text/plain|meeting.tmin"),
                            QStringLiteral("application/octet-stream|README"), QStringLiteral("application/pdf|Report.PDF"),
                            QStringLiteral("text/plain|") + QString::fromUtf8("\xEB\xB3\xB4\xEA\xB3\xA0\xEC\x84\x9C 1.txt")};
    if (root) expected.append(QStringLiteral("application/octet-stream|locked.bin"));
    EXPECT_EQ(seen, expected);
    // Part 4 is read below: the body is part 0 and four files follow it. That file is labelled
    // text/plain yet holds the bytes 00 01 FF, which must pass without any change for text.
    ASSERT_GE(tree.parts.size(), 5);
    EXPECT_EQ(tree.parts[4].decoded, QByteArray("\x00\x01\xFF", 3));
    EXPECT_EQ(tree.parts[4].dispositionSize, 3);
    EXPECT_EQ(tree.parts[1].disposition, QStringLiteral("attachment"));
}

// Attachment bodies are encoded before libetpan writes them: they must come back byte for byte,
// in lines a server takes, for every length modulo the base64 quantum.
TEST(MailBuild, BinaryAttachmentsComeBackWholeInShortLines) {
    QTemporaryDir dir;
    EmailAccount a;
    a.emailAddress = QStringLiteral("ann@zelvora.test");
    MailDraft d;
    d.to = {QStringLiteral("bob@zelvora.test")};
    d.body = QStringLiteral("files");
    QList<QByteArray> contents;
    // 57 bytes fill one base64 line of 76 characters, so 56, 57 and 58 lie on either side of a
    // full line. 0, 1 and 2 cover the empty file and both paddings, and 300000 runs over thousands
    // of lines.
    for (const int size : {0, 1, 2, 56, 57, 58, 300000}) {
        QByteArray bytes(size, Qt::Uninitialized);
        // 131 is odd, so any 256 bytes in a row hold every byte value once. Adding the size makes
        // the files start differently, which would show two attachments that changed places.
        for (int i = 0; i < size; ++i) bytes[i] = char((i * 131 + size) & 0xFF);
        const QString path = dir.filePath(QStringLiteral("f%1.bin").arg(size));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        d.attachments.append(path);
        contents.append(bytes);
    }
    const QByteArray raw = EmailService::_buildMessage(a, d, EmailService::_checkedRecipients(d), nullptr);
    // Splitting at LF leaves the CR on the line: a full base64 line counts 76 + 1 = 77.
    for (const QByteArray& line : raw.split('\n')) EXPECT_LE(line.size(), 78);
    EXPECT_FALSE(raw.contains("\n\n")) << "every line ends in CRLF";
    const MailMimeTree tree = MailMimeTree::parse(raw);
    ASSERT_EQ(tree.parts.size(), contents.size() + 1);
    for (int i = 0; i < contents.size(); ++i) EXPECT_EQ(tree.parts[i + 1].decoded, contents[i]) << "attachment " << i;
}

TEST_F(MailSend, EmptyToMakesNoConnection) {
    SendSilentPort port;
    MailDraft d = draft(token());
    d.to.clear();
    EXPECT_EQ(sendErrorOf(emailService().sendMessage(account(port.server.serverPort()), d)), QStringLiteral("No recipient (To) specified"));
    d.to = {QStringLiteral("ann@zelvora.test\nRCPT TO:<eve@x.test>")};
    EXPECT_TRUE(sendErrorOf(emailService().sendMessage(account(port.server.serverPort()), d)).startsWith(QStringLiteral("Invalid recipient: ")));
    // A connection made in spite of the error would still wait in the event queue; it has to be
    // handled before the count means anything.
    QCoreApplication::processEvents();
    EXPECT_EQ(port.connections, 0);
}

TEST_F(MailSend, SentMailReadsBackAsSent) {
    QTemporaryDir dir;
    // Twenty bytes: four raw ones, seven of text, a lone dot between line breaks (five), three of
    // text and the literal's closing NUL. Repeated 3000 times they make 60000, with NULs and
    // end-of-message look-alikes throughout.
    const QByteArray bytes = QByteArray("\x00\x10\x80\xFFpayload\r\n.\r\nend", 20).repeated(3000);
    // The quotes and the characters outside ASCII must survive the header, because this name is
    // also the key by which the attachment is downloaded further down.
    const QString name = QString::fromUtf8("\xEC\x9E\x90\xEB\xA3\x8C \"v2\".bin");
    const QString path = dir.filePath(name);
    {
        // The block ends the QFile's life, which flushes and closes it before the send reads the
        // path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const QString t = token();
    MailDraft d = draft(t, {path, dir.filePath(QStringLiteral("missing.bin"))});
    d.subject = QString::fromUtf8("\xEC\x95\x88\xEB\x85\x95\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94 ") + t;
    d.body = QString::fromUtf8("\xEB\xB3\xB8\xEB\xAC\xB8 line\n.\nlast line = 3");
    d.to = {QString::fromUtf8("\xEA\xB9\x80 \xEC\x98\x81 <ann+to@zelvora.test>")};
    d.cc = {QStringLiteral("ann+cc1@zelvora.test"), QStringLiteral("ann+cc2@zelvora.test")};
    // Set up before the send, since the copy may be filed before the test looks for it. For the
    // same reason the check below reads the count first: wait() only notices signals that come
    // after it is called.
    QSignalSpy copies(&emailService().sentCopySaved(), &MailCounter::changed);
    const QStringList skipped = awaitTask(emailService().sendMessage(account(exim->ports().starttls), d), 60000);
    EXPECT_EQ(skipped, QStringList{QStringLiteral("missing.bin")});

    // To and both Cc reach the one mailbox: three deliveries.
    const QList<qint64> uids = uidsWith(t, QStringLiteral("INBOX"), 3);
    ASSERT_EQ(uids.size(), 3) << exim->log().toStdString();
    const QByteArray raw = rawOf(uids[0]);
    EXPECT_TRUE(pureAscii(headerBlock(raw))) << headerBlock(raw).constData();
    const MailParsedMessage parsed = MailParsedMessage::parseMessage(raw);
    ASSERT_EQ(parsed.to.size(), 1);
    EXPECT_EQ(parsed.to[0].address, QStringLiteral("ann+to@zelvora.test"));
    EXPECT_EQ(EmailService::_fixEncodedName(parsed.to[0].name), QString::fromUtf8("\xEA\xB9\x80 \xEC\x98\x81"));
    // Through the reading road: subject, body and the file as sent.
    const EmailAccount a = account(exim->ports().starttls);
    const MailBody body = awaitTask(emailService().fetchMessage(a, QStringLiteral("INBOX"), std::nullopt, uids[0]), 60000);
    // The service gives the text back with the draft's LF line ends and its single dot; trimmed()
    // forgives white space at the two ends only.
    EXPECT_EQ(body.plain.value_or(QString()).trimmed(), d.body);
    ASSERT_EQ(body.attachments.size(), 1);
    EXPECT_EQ(body.attachments[0].name, name);
    const QString target = dir.filePath(QStringLiteral("back.bin"));
    awaitTask(emailService().downloadImapAttachment(a, name, QStringLiteral("INBOX"), target, std::nullopt, uids[0]), 60000);
    QFile back(target);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), bytes);
    const QList<MailHeaderItem> rows = awaitTask(emailService().fetchInbox(a), 60000);
    bool subjectSeen = false;
    for (const MailHeaderItem& row : rows)
        if (row.s == d.subject) subjectSeen = true;
    EXPECT_TRUE(subjectSeen);
    // The copy in Sent, created on the way.
    ASSERT_TRUE(copies.count() > 0 || copies.wait(30000));
    QString flags;
    const QList<qint64> sent = uidsWith(t, QStringLiteral("Sent"));
    // One copy, although the same mail was delivered three times: the copy belongs to the send and
    // not to each recipient.
    ASSERT_EQ(sent.size(), 1);
    // Called for the flags alone. As rawOf() does not mark the message read, \Seen must come from
    // the filing.
    rawOf(sent[0], QStringLiteral("Sent"), &flags);
    EXPECT_TRUE(flags.contains(QStringLiteral("\\Seen")));
}

// After a send with a file the user goes to Sent and back to the inbox, again and again, on the
// pooled connection. The box names are the caller's own heap strings, as the screen's are: a
// callable destroyed twice freed them under the caller (the checked build names it at once).
TEST_F(MailSend, BoxSwitchesAfterSendingAFileKeepEveryString) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.pdf"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("%PDF-1.4\n").repeated(4000));
    }
    const QString t = token();
    QSignalSpy copies(&emailService().sentCopySaved(), &MailCounter::changed);
    const EmailAccount a = account(exim->ports().starttls);
    EXPECT_EQ(awaitTask(emailService().sendMessage(a, draft(t, {path})), 60000), QStringList());
    // Without this wait the first round could list Sent before the copy is in it.
    ASSERT_TRUE(copies.count() > 0 || copies.wait(30000));
    ASSERT_EQ(uidsWith(t).size(), 1);
    // join() builds the characters on the heap at run time. The data of a string literal is
    // static, so a release too many would not show on it.
    const QString sentBox = QStringList{QStringLiteral("Se"), QStringLiteral("nt")}.join(QString());
    const QString subject = QStringLiteral("note ") + t;
    const auto listed = [&subject](const QList<MailHeaderItem>& rows) {
        return std::any_of(rows.begin(), rows.end(), [&](const MailHeaderItem& r) { return r.s == subject; });
    };
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const QList<MailHeaderItem> sent = awaitTask(emailService().fetchImapMailbox(a, sentBox, true), 60000);
        EXPECT_EQ(sentBox, QStringLiteral("Sent"));
        ASSERT_FALSE(sent.isEmpty());
        EXPECT_TRUE(listed(sent));
        // Shares sentBox's characters by reference count, so one release too many on either would
        // damage both.
        const std::optional<QString> box = sentBox;
        const MailBody body = awaitTask(emailService().fetchMessage(a, box, std::nullopt, sent.first().uid), 60000);
        EXPECT_EQ(body.attachments.size(), 1);
        EXPECT_EQ(box, std::optional<QString>(QStringLiteral("Sent")));
        const QList<MailHeaderItem> inbox = awaitTask(emailService().fetchInbox(a), 60000);
        EXPECT_TRUE(listed(inbox));
        const MailAccountBoxes boxes = awaitTask(emailService().listMailboxInfos(a), 60000);
        EXPECT_FALSE(boxes.boxes.isEmpty());
    }
    EXPECT_EQ(subject, QStringLiteral("note ") + t);
    EXPECT_TRUE(mailEngineSettled());
}

TEST_F(MailSend, AuthenticationByWhatTheServerOffers) {
    // A send and an account test can end differently on the same port, hence two error columns.
    // Against a server without AUTH the mail goes out with no login, while the test reports that
    // no mechanism is supported.
    struct Case {
        const char* name;
        int port;
        const char* security;
        bool wrongPassword;
        const char* sendError; // "" for sent
        const char* authLog;   // the authenticator Exim logged, "" for none
        const char* testError; // "" for outgoingOk
    };
    const EximServer::Ports& p = exim->ports();
    // A refused PLAIN is followed by LOGIN where the server offers it; where PLAIN stands alone
    // its 535 is the error. Asking for starttls that is not offered ends the send, with no fall
    // back to clear text, and "none" still takes TLS when the server offers it.
    const Case cases[] = {
        {"STARTTLS, PLAIN after it", p.starttls, "starttls", false, "", "A=plain", ""},
        {"implicit TLS", p.tls, "ssl", false, "", "A=plain", ""},
        {"LOGIN only", p.loginOnly, "starttls", false, "", "A=login", ""},
        {"PLAIN refused, LOGIN works", p.plainFails, "starttls", false, "", "A=login", ""},
        {"PLAIN only, refused", p.plainOnly, "starttls", true, "SMTP AUTH PLAIN failed: 535", "", "SMTP AUTH PLAIN failed: 535"},
        {"no AUTH", p.noAuth, "starttls", false, "", "", "No supported auth mechanism on SMTP server"},
        {"none takes STARTTLS when offered", p.starttls, "none", false, "", "A=plain", ""},
        {"starttls asked, none offered", p.clear, "starttls", false, "the SMTP server offers no STARTTLS", "", "the SMTP server offers no STARTTLS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmailAccount a = account(c.port, QString::fromLatin1(c.security));
        a.incomingType = QStringLiteral("pop3"); // no Sent copy here
        a.incomingPort = dovecot->pop3sPort();
        if (c.wrongPassword) a.password = QStringLiteral("wrong");
        const QString t = token();
        const QString error = sendErrorOf(emailService().sendMessage(a, draft(t)));
        if (*c.sendError) {
            EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.sendError))) << error.toStdString();
        } else {
            EXPECT_EQ(error, QString());
            ASSERT_EQ(uidsWith(t).size(), 1);
            // Exim's line for the accepted message names how it came.
            QString line;
            // There is no break because the log also holds the lines of earlier cases: the last
            // match belongs to the mail that uidsWith() has just found.
            for (const QString& l : exim->log().split(QLatin1Char('\n')))
                if (l.contains(QStringLiteral(" <= ann@zelvora.test")) && l.contains(QStringLiteral("ann@zelvora.test"))) line = l;
            if (*c.authLog) {
                EXPECT_TRUE(line.contains(QString::fromLatin1(c.authLog))) << line.toStdString();
            } else {
                EXPECT_FALSE(line.contains(QStringLiteral(" A="))) << line.toStdString();
            }
            EXPECT_TRUE(line.contains(QStringLiteral(" X=TLS"))) << line.toStdString();
        }
        const EmailTestResult result = awaitTask(emailService().testAccount(a), 60000);
        // The wrong password goes to Dovecot as well, so the incoming side is judged in the other
        // cases only.
        if (!c.wrongPassword) {
            EXPECT_TRUE(result.incomingOk) << result.incomingError.value_or(QString()).toStdString();
        }
        EXPECT_EQ(result.outgoingOk, !*c.testError);
        if (*c.testError) {
            EXPECT_TRUE(result.outgoingError.value_or(QString()).startsWith(QString::fromLatin1(c.testError)))
                << result.outgoingError.value_or(QString()).toStdString();
        }
    }
}

TEST_F(MailSend, NoCredentialInClearToARemoteHost) {
    MailConnection::setLoopbackCountsAsRemoteForTests(true);
    EmailAccount a = account(exim->ports().clear, QStringLiteral("none"));
    a.incomingType = QStringLiteral("pop3");
    a.incomingPort = dovecot->pop3sPort();
    const QString t = token();
    // The mail still goes, only without a login, which Exim shows by a log line lacking A=. The
    // account test below is stricter: it reports the outgoing side as failed because a login there
    // needs TLS.
    EXPECT_EQ(sendErrorOf(emailService().sendMessage(a, draft(t))), QString());
    ASSERT_EQ(uidsWith(t).size(), 1);
    for (const QString& l : exim->log().split(QLatin1Char('\n')))
        if (l.contains(QStringLiteral(" <= ")) && l.contains(t)) {
            EXPECT_FALSE(l.contains(QStringLiteral(" A="))) << l.toStdString();
        }
    const EmailTestResult result = awaitTask(emailService().testAccount(a), 60000);
    EXPECT_FALSE(result.outgoingOk);
    EXPECT_TRUE(result.outgoingError.value_or(QString()).contains(QStringLiteral("needs TLS")));
}

TEST_F(MailSend, RefusalsAreTheServersErrors) {
    EmailAccount a = account(exim->ports().starttls);
    a.incomingType = QStringLiteral("pop3");
    MailDraft refused = draft(token());
    // To is a good address, so this shows that one refused Cc fails the send and that the error
    // names the address along with the server's reply.
    refused.cc = {QStringLiteral("refused@zelvora.test")};
    EXPECT_TRUE(sendErrorOf(emailService().sendMessage(a, refused)).contains(QStringLiteral("refused the recipient refused@zelvora.test: 550")));
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.bin"));
    {
        QFile f(big);
        f.open(QIODevice::WriteOnly);
        // Twice what this port accepts, and base64 adds another third.
        f.write(QByteArray(EximServer::kSmallLimit * 2, 'z'));
    }
    const QString error = sendErrorOf(emailService().sendMessage(account(exim->ports().small), draft(token(), {big})));
    EXPECT_TRUE(error.contains(QStringLiteral("552"))) << error.toStdString();
}

TEST_F(MailSend, AServerThatCutsOrStallsEndsTheSend) {
    // cut closes the connection at the first line of the message, silent takes the message and
    // never answers it, and deaf stops reading once it has sent the go-ahead.
    enum class After { cut, silent, deaf };
    struct Case {
        const char* name;
        After after; // what the server does once DATA is answered
    };
    // Larger than the kernel buffers between the two ends: a server that stops reading leaves the
    // message half-sent.
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.bin"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(6 * 1024 * 1024, 'x'));
    }
    for (const Case& c : {Case{"cut mid-message", After::cut}, Case{"silent after the message", After::silent},
                          Case{"deaf mid-message", After::deaf}}) {
        SCOPED_TRACE(c.name);
        ScriptedImapServer smtp;
        smtp.greeting = "220 scripted ESMTP\r\n";
        bool inData = false;
        // Called for each line that arrives; the result is the reply, an empty one sends nothing,
        // and close ends the connection. After DATA the message's lines come through here too, so
        // inData is tested first: a body line must not be answered like a command.
        smtp.answer = [&](const QByteArray& line, bool& close) -> QByteArray {
            if (inData) {
                if (c.after == After::cut) close = true;
                return {};
            }
            // Neither STARTTLS nor AUTH is offered, so the client goes straight to the envelope.
            // The announced size leaves room for the 6 MiB file, which is about 8.6 million bytes
            // once encoded.
            if (line.startsWith("EHLO")) return "250-scripted\r\n250 SIZE 100000000\r\n";
            if (line.startsWith("DATA")) {
                inData = true;
                smtp.deaf = c.after == After::deaf;
                return "354 go on\r\n";
            }
            return "250 OK\r\n";
        };
        ASSERT_TRUE(smtp.listen());
        MailTimeLimits limits;
        // The two stalled cases have to run into this limit well before the 30 seconds that
        // sendErrorOf() is given.
        limits.handOver = milliseconds(1500);
        emailService().setTimeLimitsForTests(limits);
        EmailAccount a = account(smtp.port(), QStringLiteral("none"));
        a.incomingType = QStringLiteral("pop3");
        // A small message would fit into the kernel buffers and count as written, and the deaf
        // server would then look just like the silent one.
        const QStringList files = c.after == After::deaf ? QStringList{big} : QStringList{};
        const QString error = sendErrorOf(emailService().sendMessage(a, draft(token(), files)), 30000);
        EXPECT_FALSE(error.isEmpty());
        const QString expected = c.after == After::cut ? QStringLiteral("closed") : QStringLiteral("timed out");
        EXPECT_TRUE(error.contains(expected)) << error.toStdString();
        // The error has to name the writing step, which tells this timeout from one spent waiting
        // for a reply.
        if (c.after == After::deaf) {
            EXPECT_TRUE(error.contains(QStringLiteral("handing the message"))) << error.toStdString();
        }
    }
}

TEST_F(MailSend, SentCopyIsFiledOnceByItsMessageId) {
    EmailAccount a = account(exim->ports().starttls);
    const QString t = token();
    // The quotes inside the id must be escaped when the service searches the box for it. The
    // second call below has to find the first copy that way, give the same box name and append
    // nothing.
    const QByteArray message = "Message-ID: <" + t.toLatin1() + "\"q\"@zelvora.test>\r\nFrom: ann@zelvora.test\r\nSubject: " + t.toLatin1() +
                               "\r\n\r\nbody\r\n";
    const std::optional<QString> first = awaitTask(emailService().saveSentCopy(a, message), 60000);
    ASSERT_TRUE(first.has_value());
    const std::optional<QString> second = awaitTask(emailService().saveSentCopy(a, message), 60000);
    EXPECT_EQ(second, first);
    EXPECT_EQ(uidsWith(t, *first).size(), 1);
}

TEST_F(MailSend, SentCopyGoesToTheMarkedBox) {
    MailServer::Options options;
    // Nothing in this name suggests sent mail, so only the \Sent mark can lead the service to the
    // box.
    options.namespaceLines = QStringLiteral("mailbox \"Outbox Kept\" {\n special_use = \\Sent\n auto = create\n}");
    MailServer marked(options);
    ASSERT_TRUE(marked.start()) << marked.error().toStdString();
    // This server has a trust setting of its own, which replaces that of the shared Dovecot until
    // TearDown() clears it.
    MailConnection::setExtraTrustForTests(marked.trust());
    EmailAccount a = account(exim->ports().starttls, QStringLiteral("starttls"), &marked);
    const QByteArray message = "Message-ID: <marked@zelvora.test>\r\nSubject: kept\r\n\r\nbody\r\n";
    EXPECT_EQ(awaitTask(emailService().saveSentCopy(a, message), 60000), std::optional<QString>(QStringLiteral("Outbox Kept")));
}

// A CREATE refused for a box that exists, with the code or without it: the LIST after it shows
// the box, and the copy goes there.
TEST_F(MailSend, SentCopyAfterARefusedCreateOfABoxThatExists) {
    for (const QByteArray& refusal : {QByteArray("NO [ALREADYEXISTS] Mailbox already exists"), QByteArray("NO Mailbox exists")}) {
        SCOPED_TRACE(refusal.constData());
        ScriptedImapServer imap;
        int lists = 0;
        QByteArray appendTag;
        QList<QByteArray> literal;
        // appendTag doubles as the state. While it is set, lines belong to the message being
        // appended and carry no tag, so they must be taken before tagOf() is asked. The last line
        // clears it, and commands are read again.
        imap.answer = [&](const QByteArray& line, bool&) -> QByteArray {
            if (!appendTag.isEmpty()) {
                literal.append(line);
                // The literal's last line, then the tagged answer.
                if (line != "body") return {};
                const QByteArray tag = appendTag;
                appendTag.clear();
                return tag + " OK [APPENDUID 1 1] done\r\n";
            }
            const QByteArray tag = ScriptedImapServer::tagOf(line);
            if (line.contains(" LOGIN ")) return tag + " OK done\r\n";
            if (line.contains(" LIST ")) {
                // The first listing lacks Sent, which leads to the CREATE and its refusal; the
                // second shows it. Sent/Sub stands ahead of it there, so a match on the beginning
                // of the name would pick the wrong box.
                ++lists;
                // Only the second listing shows the box the server says exists.
                const QByteArray box = lists > 1 ? "* LIST () \"/\" \"Sent/Sub\"\r\n* LIST () \"/\" \"Sent\"\r\n" : "";
                return "* LIST () \"/\" \"INBOX\"\r\n" + box + tag + " OK done\r\n";
            }
            if (line.contains(" CREATE ")) return tag + ' ' + refusal + "\r\n";
            if (line.contains(" SELECT ")) return "* 0 EXISTS\r\n" + tag + " OK [READ-WRITE] done\r\n";
            if (line.contains(" UID SEARCH ")) return "* SEARCH\r\n" + tag + " OK done\r\n";
            if (line.contains(" APPEND \"Sent\" (\\Seen) {")) {
                appendTag = tag;
                return "+ go\r\n";
            }
            if (line.contains(" LOGOUT")) return "* BYE\r\n" + tag + " OK bye\r\n";
            return tag + " BAD what\r\n";
        };
        ASSERT_TRUE(imap.listen());
        EmailAccount a = account(exim->ports().starttls);
        a.incomingPort = imap.port();
        a.incomingSsl = false;
        // Replaces the shared password with one that fits on the LOGIN line, because this script
        // gives no go-ahead for a literal.
        a.password = QStringLiteral("secret");
        // The message has no line break at its end. The CRLF that closes the APPEND command
        // completes "body" as a line, and on that line the script sends its tagged answer.
        const QByteArray message = "Subject: x\r\n\r\nbody";
        EXPECT_EQ(awaitTask(emailService().saveSentCopy(a, message), 30000), std::optional<QString>(QStringLiteral("Sent")));
        EXPECT_EQ(lists, 2);
        EXPECT_TRUE(imap.received.contains("CREATE \"Sent\""));
        EXPECT_EQ(literal, (QList<QByteArray>{"Subject: x", "", "body"}));
    }
}

// The mail goes; its Sent copy cannot be made: the engine says so for that account, once.
TEST_F(MailSend, ASentCopyThatCannotBeKeptIsTold) {
    ScriptedImapServer imap;
    // The password is the SMTP server's too, so it comes as a literal after a go-ahead.
    QByteArray loginTag;
    imap.answer = [&loginTag](const QByteArray& line, bool&) -> QByteArray {
        // exchange() returns the tag and clears it in one step: the literal's line gets the OK for
        // its LOGIN, and the next line is a command again.
        if (!loginTag.isEmpty()) return std::exchange(loginTag, QByteArray()) + " OK done\r\n";
        const QByteArray tag = ScriptedImapServer::tagOf(line);
        if (line.contains(" LOGIN ")) {
            // A closing brace announces a literal, which the client holds back until the go-ahead.
            // Without one the password was already on the line.
            if (!line.endsWith('}')) return tag + " OK done\r\n";
            loginTag = tag;
            return "+ go\r\n";
        }
        if (line.contains(" LIST ")) return "* LIST () \".\" \"INBOX\"\r\n" + tag + " OK done\r\n";
        if (line.contains(" CREATE ")) return tag + " NO [CANNOT] Invalid mailbox name\r\n";
        if (line.contains(" LOGOUT")) return "* BYE\r\n" + tag + " OK bye\r\n";
        return tag + " BAD what\r\n";
    };
    ASSERT_TRUE(imap.listen());
    EmailAccount a = account(exim->ports().starttls);
    // An id of its own shows that the notice names the account of this send.
    a.id = QStringLiteral("mail-send-no-copy");
    a.incomingPort = imap.port();
    a.incomingSsl = false;
    QSignalSpy told(&emailService().sentCopyFailed(), &MailSentCopyNotice::failed);
    const QString t = token();
    // A copy that cannot be filed is no error of the send: the task ends normally, and the failure
    // comes by the signal alone.
    EXPECT_EQ(awaitTask(emailService().sendMessage(a, draft(t)), 60000), QStringList());
    ASSERT_TRUE(told.count() > 0 || told.wait(30000));
    EXPECT_TRUE(mailEngineSettled());
    ASSERT_EQ(told.count(), 1);
    EXPECT_EQ(told.first().at(0).toString(), a.id);
    EXPECT_TRUE(told.first().at(1).toString().contains(QStringLiteral("CREATE"))) << told.first().at(1).toString().toStdString();
    EXPECT_EQ(uidsWith(t).size(), 1) << "the mail itself went";
}

TEST_F(MailSend, NoCopyForPop3OrSelfFilingProviders) {
    EmailAccount pop = account(exim->ports().starttls);
    // The capitals check that the type is compared without regard to case.
    pop.incomingType = QStringLiteral("POP3");
    EXPECT_EQ(awaitTask(emailService().saveSentCopy(pop, "Subject: x\r\n\r\n"), 5000), std::nullopt);
    SendSilentPort port;
    EmailAccount gmail = account(exim->ports().starttls);
    gmail.incomingHost = QStringLiteral("127.0.0.1");
    gmail.incomingPort = port.server.serverPort();
    // The outgoing host alone decides here. The incoming side points at the silent port, so any
    // attempt to file a copy would show up in its count.
    gmail.outgoingHost = QStringLiteral("smtp.gmail.com");
    EXPECT_EQ(awaitTask(emailService().saveSentCopy(gmail, "Subject: x\r\n\r\n"), 5000), std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(port.connections, 0);
}

// testAccount() has to judge each side by itself, so that trouble on one neither hides nor stops
// the check of the other. The three accounts fail on the outgoing side, on the incoming side and
// on both.
TEST_F(MailSend, TestOfEachSide) {
    EmailAccount pop = account(exim->ports().starttls);
    pop.incomingType = QStringLiteral("pop3");
    pop.incomingPort = dovecot->pop3sPort();
    pop.password = QString::fromUtf8(MailServer::kPassword);
    // A POP3 server that takes any password, beside Exim refusing this one.
    ScriptedImapServer pop3;
    pop3.greeting = "+OK ready\r\n";
    // STLS is refused, so the session stays in clear text. Everything else gets +OK, whatever the
    // command, and QUIT also closes the connection.
    pop3.answer = [](const QByteArray& line, bool& close) -> QByteArray {
        if (line.startsWith("STLS")) return "-ERR no TLS here\r\n";
        if (line.startsWith("QUIT")) close = true;
        return "+OK\r\n";
    };
    ASSERT_TRUE(pop3.listen());
    EmailAccount wrongSmtp = pop;
    wrongSmtp.incomingHost = QStringLiteral("127.0.0.1");
    wrongSmtp.incomingPort = pop3.port();
    wrongSmtp.incomingSsl = false;
    wrongSmtp.password = QStringLiteral("not the password");
    const EmailTestResult refused = awaitTask(emailService().testAccount(wrongSmtp), 60000);
    EXPECT_TRUE(refused.incomingOk) << refused.incomingError.value_or(QString()).toStdString();
    EXPECT_FALSE(refused.outgoingOk);
    EXPECT_TRUE(refused.outgoingError.value_or(QString()).contains(QStringLiteral("535"))) << refused.outgoingError.value_or(QString()).toStdString();
    // The error carries the server's reply but must not carry the password that was tried.
    EXPECT_FALSE(refused.outgoingError.value_or(QString()).contains(QStringLiteral("not the password")));

    EmailAccount unknown = pop;
    unknown.incomingType = QStringLiteral("exchange");
    // An unknown type is put into the result and not thrown, and the outgoing side is still tried,
    // here with the right password.
    const EmailTestResult r = awaitTask(emailService().testAccount(unknown), 60000);
    EXPECT_FALSE(r.incomingOk);
    EXPECT_EQ(r.incomingError, std::optional<QString>(QStringLiteral("unknown incoming type: exchange")));
    EXPECT_TRUE(r.outgoingOk);

    EmailAccount imapWrong = account(exim->ports().starttls);
    // Both sides use this password, so Dovecot refuses the LOGIN and Exim the AUTH, and each error
    // must land in its own field.
    imapWrong.password = QStringLiteral("wrong");
    const EmailTestResult both = awaitTask(emailService().testAccount(imapWrong), 60000);
    EXPECT_FALSE(both.incomingOk);
    EXPECT_TRUE(both.incomingError.value_or(QString()).startsWith(QStringLiteral("LOGIN failed")));
    EXPECT_FALSE(both.outgoingOk);
    EXPECT_TRUE(both.outgoingError.value_or(QString()).contains(QStringLiteral("535")));
    EXPECT_FALSE(both.outgoingError.value_or(QString()).contains(QStringLiteral("wrong")));
}

} // namespace
} // namespace zelvora::test
