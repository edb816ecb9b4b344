#include "mail/mail_servers.h"
#include "mail/scripted_mail_server.h"

#include "services/mail/email_service.h"
#include "services/mail/mail_mime.h"
#include "support/await_task.h"
#include "support/held_pool.h"
#include "support/qtry.h"
#include "support/qstring_print.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace zelvora::test {
namespace {

using std::chrono::milliseconds;

const QByteArray kPng = QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");

QByteArray mimeMessage(const QByteArray& headers, const QByteArray& body) {
    return "From: a@example.org\r\nMessage-ID: <b@example.org>\r\nMIME-Version: 1.0\r\n" + headers + "\r\n" + body;
}

TEST(MailBodies, TextsAttachmentsAndKoreanParts) {
    const QByteArray nested = mimeMessage(
        "Content-Type: multipart/mixed; boundary=\"outer\"\r\n",
        "--outer\r\nContent-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n"
        "--alt\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\ncaf=C3=A9 =\r\nnoir\r\n"
        "--alt\r\nContent-Type: text/html; charset=ks_c_5601-1987\r\nContent-Transfer-Encoding: base64\r\n\r\nPHA+sKE8L3A+\r\n"
        "--alt--\r\n"
        "--outer\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; size=42\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERg==\r\n"
        "--outer\r\nContent-Type: text/plain\r\nContent-Disposition: attachment\r\n\r\nnot a file\r\n"
        "--outer\r\nContent-Type: application/json\r\nContent-Disposition: attachment; filename*=utf-8''%E2%82%AC.json\r\n\r\n{}\r\n"
        "--outer\r\nContent-Type: image/png; name=\"=?utf-8?B?7ZWc?=.png\"\r\nContent-Disposition: inline\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
            kPng.toBase64() + "\r\n--outer--\r\n");
    const MailBody body = EmailService::_buildBodyFromMime(nested);
    EXPECT_EQ(body.messageId, std::optional<QString>(QStringLiteral("<b@example.org>")));
    EXPECT_EQ(body.plain, std::optional<QString>(QStringLiteral("caf\u00E9 noir"))) << "the line break before a boundary is the boundary's";
    EXPECT_EQ(body.html, std::optional<QString>(QStringLiteral("<p>\uAC00</p>"))) << "the Korean html through our tables";
    ASSERT_EQ(body.attachments.size(), 3);
    EXPECT_EQ(body.attachments[0], (MailAttachmentInfo{QStringLiteral("(unnamed)"), QStringLiteral("application/pdf"), 42}));
    EXPECT_EQ(body.attachments[1].name, QStringLiteral("\u20AC.json"));
    EXPECT_EQ(body.attachments[2].name, QStringLiteral("\uD55C.png")) << "inline after attachment";
    // Where the sender stated no size, the decoded bytes give it.
    EXPECT_EQ(body.attachments[1].size, 2);
    EXPECT_EQ(body.attachments[2].size, kPng.size());

    const MailBody korean = EmailService::_buildBodyFromMime(
        mimeMessage("Content-Type: text/plain; charset=euc-kr\r\nContent-Transfer-Encoding: quoted-printable\r\n", "=B0=A1=\r\n=B3=AA\r\n"));
    EXPECT_EQ(korean.plain, std::optional<QString>(QStringLiteral("\uAC00\uB098\n"))) << "the wire's CRLF drawn as one break";
    EXPECT_FALSE(korean.html.has_value());

    const MailBody cp949 = EmailService::_buildBodyFromMime(mimeMessage("Content-Type: text/plain; charset=cp949\r\n", "\x81\x41"));
    EXPECT_EQ(cp949.plain, std::optional<QString>(QStringLiteral("\uAC02")));
}

TEST(MailBodies, CidImagesInlineWithinTheirCap) {
    const QByteArray big(7 * 1024 * 1024, 'x');
    const QByteArray message = mimeMessage(
        "Content-Type: multipart/related; boundary=\"r\"\r\n",
        "--r\r\nContent-Type: text/html\r\n\r\n<img src=\"cid:one\"><img src=\"cid:two\"><img src=\"cid:three\">\r\n"
        "--r\r\nContent-Type: image/png\r\nContent-ID: <one>\r\nContent-Transfer-Encoding: base64\r\n\r\n" + kPng.toBase64() + "\r\n"
        "--r\r\nContent-Type: image/gif\r\nContent-ID: <two>\r\nContent-Transfer-Encoding: base64\r\n\r\n" + big.toBase64() + "\r\n"
        "--r\r\nContent-Type: image/gif\r\nContent-ID: <three>\r\nContent-Transfer-Encoding: base64\r\n\r\n" + big.toBase64() + "\r\n"
        "--r\r\nContent-Type: image/jpeg\r\nContent-ID: <unused>\r\n\r\nzz\r\n--r--\r\n");
    const MailBody body = EmailService::_buildBodyFromMime(message);
    ASSERT_TRUE(body.html);
    EXPECT_TRUE(body.html->contains(QStringLiteral("src=\"data:image/png;base64,") + QString::fromLatin1(kPng.toBase64()) + u'"'));
    EXPECT_TRUE(body.html->contains(QStringLiteral("data:image/gif;base64,")));
    EXPECT_TRUE(body.html->contains(QStringLiteral("cid:three"))) << "past 12 MiB the rest stay references";
    EXPECT_FALSE(body.html->contains(QStringLiteral("cid:two")));
    EXPECT_EQ(body.attachments.size(), 0) << "parts without disposition are no attachments";
}

// A reference goes to the first picture in the message's order whose name follows "cid:" in
// the text the pictures before it left; a picture's data or name that makes or breaks another's
// reference counts as it does when the pictures go in one after the other.
TEST(MailBodies, CidReferencesGoToTheFirstPictureNamedInTurn) {
    struct Picture {
        const char* id;
        const char* type;
        QByteArray bytes;
    };
    struct Case {
        const char* name;
        std::vector<Picture> pictures;
        QString html;
        QString expected;
    };
    const QString png = QStringLiteral("data:image/png;base64,");
    const QByteArray endsInC("\0\0\x1c", 3); // "AAAc"
    const std::vector<Case> cases = {
        {"shorter name first takes both", {{"a", "image/png", "A"}, {"ab", "image/png", "B"}},
         QStringLiteral("<img src=\"cid:ab\"><img src=\"cid:a\">"),
         QStringLiteral("<img src=\"") + png + QStringLiteral("QQ==b\"><img src=\"") + png + QStringLiteral("QQ==\">")},
        {"longer name first keeps its own", {{"ab", "image/png", "B"}, {"a", "image/png", "A"}},
         QStringLiteral("<img src=\"cid:ab\"><img src=\"cid:a\">"),
         QStringLiteral("<img src=\"") + png + QStringLiteral("Qg==\"><img src=\"") + png + QStringLiteral("QQ==\">")},
        {"a name given twice is the first part's", {{"a", "image/png", "A"}, {"a", "image/png", "B"}},
         QStringLiteral("x cid:a y cid:a"), QStringLiteral("x ") + png + QStringLiteral("QQ== y ") + png + QStringLiteral("QQ==")},
        {"no picture, no data", {{"a", "text/plain", "A"}, {"a", "image/gif", "B"}},
         QStringLiteral("cid:a"), QStringLiteral("data:image/gif;base64,Qg==")},
        {"data ending in c makes the next reference", {{"x", "image/png", endsInC}, {"y", "image/png", "A"}},
         QStringLiteral("cid:xid:y"), png + QStringLiteral("AAA") + png + QStringLiteral("QQ==")},
        {"a name ending in c hides the reference it overlaps", {{"pic", "image/png", "A"}, {"q", "image/png", "B"}},
         QStringLiteral("cid:picid:q"), png + QStringLiteral("QQ==id:q")},
        {"unnamed references stay", {{"a", "image/png", "A"}}, QStringLiteral("cid:b cid:"), QStringLiteral("cid:b cid:")},
    };
    for (const Case& c : cases) {
        MailMimeTree tree;
        for (const Picture& p : c.pictures) {
            MailMimePart part;
            part.mediaType = QString::fromLatin1(p.type);
            part.contentId = u'<' + QString::fromLatin1(p.id) + u'>';
            part.decoded = p.bytes;
            tree.parts.append(part);
        }
        EXPECT_EQ(EmailService::_inlineCidImages(tree, c.html), c.expected) << c.name;
    }
}

TEST(MailBodies, HostileStructuresEndTheWalkAndKeepWhatWasFound) {
    QByteArray deep = "Content-Type: text/plain\r\n\r\nfound first\r\n";
    QByteArray body = deep;
    for (int i = 99; i >= 0; --i) {
        const QByteArray b = "d" + QByteArray::number(i);
        body = "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n\r\n--" + b + "\r\n" + body + "\r\n--" + b + "--\r\n";
    }
    const MailBody fromDeep = EmailService::_buildBodyFromMime("From: a@x\r\nMIME-Version: 1.0\r\n" + body);
    EXPECT_FALSE(fromDeep.plain.has_value() && fromDeep.plain->contains(QStringLiteral("found first"))) << "beyond 64 levels nothing is read";

    QByteArray many = "--m\r\nContent-Type: text/plain\r\n\r\nfirst\r\n";
    for (int i = 0; i < 10050; ++i) many += "--m\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment\r\n\r\nx\r\n";
    many += "--m--\r\n";
    const MailBody fromMany = EmailService::_buildBodyFromMime(mimeMessage("Content-Type: multipart/mixed; boundary=\"m\"\r\n", many));
    EXPECT_EQ(fromMany.plain, std::optional<QString>(QStringLiteral("first")));
    EXPECT_LT(fromMany.attachments.size(), 10000);
    EXPECT_GT(fromMany.attachments.size(), 9000);

    for (const QByteArray& junk : {QByteArray(), QByteArray("\x00\xff garbage", 10),
                                   mimeMessage("Content-Type: multipart/mixed; boundary=\"u\"\r\n", "--u\r\nContent-Type: text/plain\r\n\r\nno end"),
                                   mimeMessage("Content-Type: text/plain; charset=x-unknown\r\nContent-Transfer-Encoding: base64\r\n", "!!!garbage@@@")})
        EXPECT_NO_THROW(EmailService::_buildBodyFromMime(junk));
}

// A message nested far past the depth limit, or with more parts than the limit, is cut before the
// parser meets the excess: the parts before the cut are read, and the body says it was cut.
TEST(MailBodies, StructuresPastTheLimitsAreCutWithAClearMark) {
    QByteArray open, close;
    for (int i = 0; i < 10000; ++i) {
        const QByteArray b = "n" + QByteArray::number(i);
        open += "--" + (i == 0 ? QByteArray("top") : "n" + QByteArray::number(i - 1)) +
                "\r\nContent-Type: multipart/mixed; boundary=\"" + b + "\"\r\n\r\n";
        close = "\r\n--" + b + "--\r\n" + close;
    }
    const QByteArray deep = mimeMessage("Content-Type: multipart/mixed; boundary=\"top\"\r\n",
                                        "--top\r\nContent-Type: text/plain\r\n\r\nouter words\r\n" + open +
                                            "--n9999\r\nContent-Type: text/plain\r\n\r\ninnermost\r\n" + close + "--top--\r\n");
    const MailMimeTree tree = MailMimeTree::parse(deep);
    EXPECT_TRUE(tree.truncated);
    ASSERT_FALSE(tree.parts.isEmpty());
    EXPECT_EQ(tree.parts.first().number, QStringLiteral("1"));
    const MailBody body = EmailService::_buildBodyFromMime(tree);
    EXPECT_TRUE(body.partsCut);
    EXPECT_EQ(body.plain, std::optional<QString>(QStringLiteral("outer words")));
    EXPECT_EQ(body.readable, std::optional<QString>(QStringLiteral("outer words")));

    // Nested messages count as levels too; the parser would recurse once per level, past its stack.
    QByteArray nested;
    for (int i = 0; i < 300000; ++i) nested += "From: x@y\r\nContent-Type: message/rfc822\r\n\r\n";
    nested += "Content-Type: text/plain\r\n\r\nin the middle\r\n";
    const MailMimeTree messages = MailMimeTree::parse(mimeMessage("Content-Type: message/rfc822\r\n", nested));
    EXPECT_TRUE(messages.truncated);
    EXPECT_TRUE(messages.parts.isEmpty()) << "nothing within the limit is a part of its own";

    const QByteArray within = mimeMessage("Content-Type: multipart/mixed; boundary=\"a\"\r\n",
                                          "--a\r\nContent-Type: multipart/alternative; boundary=\"b\"\r\n\r\n"
                                          "--b\r\nContent-Type: text/plain\r\n\r\nkept\r\n--b--\r\n"
                                          "--a\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=x.pdf\r\n\r\n%PDF\r\n--a--\r\n");
    const MailBody whole = EmailService::_buildBodyFromMime(within);
    EXPECT_FALSE(whole.partsCut);
    EXPECT_EQ(whole.plain, std::optional<QString>(QStringLiteral("kept")));
    EXPECT_EQ(whole.attachments.size(), 1);
}

// The body of a fetched message is built on a worker: while every worker is held, the caller's
// road stands open and nothing is built; the body comes once the workers go on.
TEST(MailBodies, BodiesAreBuiltOffTheCallersThread) {
    const QByteArray message = mimeMessage("Content-Type: text/plain; charset=utf-8\r\n", "the body\r\n");
    std::optional<QCoro::Task<MailBody>> task;
    {
        HeldPool held;
        task.emplace(EmailService::_buildBodyOffThread(message));
        EXPECT_FALSE(task->isReady()) << "nothing is built while the workers are held";
    }
    QTRY_VERIFY_WITH_TIMEOUT(task->isReady(), 30000);
    const MailBody body = QCoro::waitFor(std::move(*task));
    EXPECT_EQ(body.readable, std::optional<QString>(QStringLiteral("the body")));
}

// A picture the HTML shows in place, marked inline with a Content-ID (as many clients write it),
// is part of the text; an inline picture the HTML does not show, or a file, stays a file.
TEST(MailBodies, InlinePicturesOfTheHtmlAreNoAttachments) {
    const QByteArray message = mimeMessage(
        "Content-Type: multipart/mixed; boundary=\"m\"\r\n",
        "--m\r\nContent-Type: multipart/related; boundary=\"r\"\r\n\r\n"
        "--r\r\nContent-Type: text/html\r\n\r\n<p>logo</p><img src=\"cid:logo@x\">\r\n"
        "--r\r\nContent-Type: image/png\r\nContent-ID: <logo@x>\r\nContent-Disposition: inline\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
            kPng.toBase64() + "\r\n"
        "--r\r\nContent-Type: image/png\r\nContent-ID: <spare@x>\r\nContent-Disposition: inline; filename=\"spare.png\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n" + kPng.toBase64() + "\r\n--r--\r\n"
        "--m\r\nContent-Type: image/png\r\nContent-ID: <file@x>\r\nContent-Disposition: attachment; filename=\"file.png\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n" + kPng.toBase64() + "\r\n--m--\r\n");
    const MailBody body = EmailService::_buildBodyFromMime(message);
    ASSERT_TRUE(body.html);
    EXPECT_TRUE(body.html->contains(QStringLiteral("data:image/png;base64,")));
    QStringList names;
    for (const MailAttachmentInfo& a : body.attachments) names.append(a.name);
    EXPECT_EQ(names, (QStringList{QStringLiteral("file.png"), QStringLiteral("spare.png")}));
}

TEST(MailBodies, AttachmentNamesStayTheTextTheyAre) {
    const QByteArray longName(1000, 'n');
    const QByteArray message = mimeMessage(
        "Content-Type: multipart/mixed; boundary=\"n\"\r\n",
        "--n\r\nContent-Type: text/plain\r\n\r\nhi\r\n"
        "--n\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"../../etc/passwd\"\r\n\r\nx\r\n"
        "--n\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"a/b\\tc.txt\"\r\n\r\nx\r\n"
        "--n\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"" + longName + "\"\r\n\r\nx\r\n"
        // A name that decodes to nothing is no name.
        "--n\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"=?utf-8?B?" "?=\"\r\n\r\nx\r\n"
        "--n\r\nContent-Type: image/png\r\nContent-ID: <gone>\r\n\r\n\r\n--n--\r\n");
    const MailBody body = EmailService::_buildBodyFromMime(message);
    QStringList names;
    for (const MailAttachmentInfo& a : body.attachments) names.append(a.name);
    ASSERT_EQ(names.size(), 4);
    EXPECT_EQ(names[3], QStringLiteral("(unnamed)"));
    EXPECT_EQ(names[0], QStringLiteral("../../etc/passwd")) << "made safe for files where they are saved, not here";
    EXPECT_TRUE(names[1].startsWith(QStringLiteral("a/b")));
    EXPECT_EQ(names[2].size(), 1000);
    const MailBody missingImage = EmailService::_buildBodyFromMime(
        mimeMessage("Content-Type: text/html\r\n", "<img src=\"cid:nowhere\">"));
    EXPECT_EQ(missingImage.html, std::optional<QString>(QStringLiteral("<img src=\"cid:nowhere\">")));
}

TEST(MailBodies, QuotedPrintableBytesRepairAndBodyKeys) {
    EXPECT_EQ(EmailService::_decodeQuotedPrintableBytes(QStringLiteral("{\"a\":=\r\n 1,=3D=\n\"b\"=4}")), QByteArray("{\"a\": 1,=\"b\"=4}"));
    EXPECT_EQ(EmailService::_decodeQuotedPrintableBytes(QStringLiteral("\u00E9\uAC00")), QByteArray("\xE9\xEA\xB0\x80"));
    EXPECT_EQ(EmailService::_decodeQuotedPrintableBytes(QStringLiteral("=4")), QByteArray("=4"));
    EmailAccount a;
    a.id = QStringLiteral("mail-k");
    EXPECT_EQ(EmailService::_bodyKey(a, std::nullopt, 7), QStringLiteral("mail-k|INBOX|7"));
    EXPECT_EQ(EmailService::_bodyKey(a, QStringLiteral("inbox"), 7), QStringLiteral("mail-k|INBOX|7"));
    EXPECT_EQ(EmailService::_bodyKey(a, QStringLiteral("Sent"), 7), QStringLiteral("mail-k|Sent|7"));
    EXPECT_FALSE(emailService().cachedBody(a, std::nullopt, std::nullopt).has_value());
}

TEST(MailBodies, AgreeWithPythonsEmailParser) {
    const char* script =
        "import sys\n"
        "from email.message import EmailMessage\n"
        "from email import policy, message_from_bytes\n"
        "m = EmailMessage()\n"
        "m['From'] = 'a@example.org'\n"
        "m['Subject'] = 'python'\n"
        "m.set_content('\\ud55c\\uad6d plain\\n', charset='euc-kr', cte='quoted-printable')\n"
        "m.add_alternative('<p>caf\\u00e9</p>\\n', subtype='html', charset='utf-8', cte='base64')\n"
        "m.add_attachment(b'%PDF-1', maintype='application', subtype='pdf', filename='\\ubcf4\\uace0.pdf')\n"
        "raw = m.as_bytes()\n"
        "p = message_from_bytes(raw, policy=policy.default)\n"
        "names = [a.get_filename() for a in p.iter_attachments()]\n"
        "sys.stdout.buffer.write(raw + b'\\x00' + p.get_body(('plain',)).get_content().encode() + b'\\x00' +\n"
        "    p.get_body(('html',)).get_content().encode() + b'\\x00' + '|'.join(names).encode())\n";
    QProcess py;
    py.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script)});
    ASSERT_TRUE(py.waitForFinished(60000));
    const QList<QByteArray> parts = py.readAllStandardOutput().split('\0');
    ASSERT_EQ(parts.size(), 4) << "python3's email package is needed";
    const MailBody body = EmailService::_buildBodyFromMime(parts[0]);
    EXPECT_EQ(body.plain.value_or(QString()).remove(u'\r'), QString::fromUtf8(parts[1]));
    EXPECT_EQ(body.html.value_or(QString()).remove(u'\r'), QString::fromUtf8(parts[2]));
    QStringList names;
    for (const MailAttachmentInfo& a : body.attachments) names.append(a.name);
    EXPECT_EQ(names.join(u'|'), QString::fromUtf8(parts[3]));
}

class MailBodyFetch : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server = new MailServer();
        if (!server->start() || !server->createMailbox(QStringLiteral("Many"))) {
            failure = server->error().isEmpty() ? QStringLiteral("no mailbox") : server->error();
            return;
        }
        for (int i = 1; i <= 45; ++i)
            server->addMessage("From: a@example.org\r\nSubject: n" + QByteArray::number(i) + "\r\nMessage-ID: <n" +
                                   QByteArray::number(i) + "@x>\r\n\r\nbody " + QByteArray::number(i) + "\r\n",
                               QStringLiteral("Many"));
        if (!server->createMailbox(QStringLiteral("Files"))) failure = QStringLiteral("no Files mailbox");
        server->addMessage(filesMessage(), QStringLiteral("Files"));
    }
    static QByteArray pdfBytes() {
        QByteArray b("%PDF-1.4\n");
        for (int i = 0; i < 3000; ++i) b.append(char((i * 37) & 0xFF));
        return b;
    }
    static QByteArray jsonWithSoftBreaks() { return "{\"key\": \"a long =\r\nvalue\", \"eq\": \"=3D\"}"; }
    static QByteArray filesMessage() {
        return mimeMessage("Content-Type: multipart/mixed; boundary=\"f\"\r\n",
                           "--f\r\nContent-Type: text/plain\r\n\r\nsee files\r\n"
                           "--f\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"report.pdf\"\r\n"
                           "Content-Transfer-Encoding: base64\r\n\r\n" + pdfBytes().toBase64() + "\r\n"
                           "--f\r\nContent-Type: application/json\r\nContent-Disposition: attachment; filename=\"data.json\"\r\n"
                           "Content-Transfer-Encoding: base64\r\n\r\n" + jsonWithSoftBreaks().toBase64() + "\r\n--f--\r\n");
    }
    static void TearDownTestSuite() {
        emailService().dropAllPooled();
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        MailConnection::setExtraTrustForTests(server->trust());
        emailService().dropAllPooled();
    }
    void TearDown() override { emailService().dropAllPooled(); }
    static EmailAccount account() {
        EmailAccount a;
        a.id = QStringLiteral("mail-bodies");
        a.username = QString::fromLatin1(MailServer::kUser);
        a.password = QString::fromUtf8(MailServer::kPassword);
        a.incomingHost = QStringLiteral("127.0.0.1");
        a.incomingPort = server->imapsPort();
        return a;
    }
    static inline MailServer* server = nullptr;
    static inline QString failure;
};

TEST_F(MailBodyFetch, ACachedBodyCostsNoCommandAndTheFortyFirstEvictsTheOldest) {
    const QString box = QStringLiteral("Many");
    const QList<MailHeaderItem> rows = awaitTask(emailService().fetchImapMailbox(account(), box, false), 60000);
    ASSERT_EQ(rows.size(), 30);
    const qint64 firstUid = *rows.last().uid;
    const MailBody first = awaitTask(emailService().fetchMessage(account(), box, std::nullopt, firstUid), 30000);
    EXPECT_EQ(first.plain, std::optional<QString>(QStringLiteral("body 16\n")));
    const auto client = emailService().pooledForTests(account().id)->client;
    const qsizetype sent = client->sentCommands().size();
    EXPECT_EQ(awaitTask(emailService().fetchMessage(account(), box, std::nullopt, firstUid), 30000), first);
    EXPECT_EQ(client->sentCommands().size(), sent) << "served from memory";
    // Forty more distinct bodies: the first one, made newest again above, is not the oldest; the
    // others push it out in turn.
    for (qint64 uid = 1; uid <= 41; ++uid)
        if (uid != firstUid) awaitTask(emailService().fetchMessage(account(), box, std::nullopt, uid), 30000);
    EXPECT_FALSE(emailService().cachedBody(account(), box, firstUid).has_value());
    EXPECT_TRUE(emailService().cachedBody(account(), box, 41).has_value());
}

TEST_F(MailBodyFetch, ThePrefetchQueuesBehindTheHeaderList) {
    const QString box = QStringLiteral("Many");
    auto list = emailService().fetchImapMailbox(account(), box, false);
    QList<MailHeaderItem> known;
    for (qint64 uid = 45; uid >= 43; --uid) {
        MailHeaderItem r;
        r.uid = uid;
        known.append(r);
    }
    auto prefetch = emailService().prefetchBodies(account(), known, box);
    const QList<MailHeaderItem> rows = awaitTask(std::move(list), 60000);
    awaitTask(std::move(prefetch), 60000);
    ASSERT_EQ(rows.size(), 30);
    const QStringList sent = emailService().pooledForTests(account().id)->client->sentCommands();
    const qsizetype listFetch = sent.indexOf(QStringLiteral("FETCH"));
    ASSERT_GE(listFetch, 0);
    EXPECT_GT(sent.indexOf(QStringLiteral("UID")), listFetch) << sent.join(u' ').toStdString();
    for (qint64 uid = 43; uid <= 45; ++uid) EXPECT_TRUE(emailService().cachedBody(account(), box, uid).has_value()) << uid;
}

TEST_F(MailBodyFetch, AnAttachmentIsChosenByItsEndingAndWrittenWhole) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess py;
    py.start(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral(
        "import sys\nfrom email import message_from_bytes, policy\n"
        "m = message_from_bytes(sys.stdin.buffer.read(), policy=policy.default)\n"
        "sys.stdout.buffer.write(next(a for a in m.iter_attachments() if a.get_filename() == 'report.pdf').get_payload(decode=True))\n")});
    py.write(filesMessage());
    py.closeWriteChannel();
    ASSERT_TRUE(py.waitForFinished(60000));
    const QByteArray pythonPdf = py.readAllStandardOutput();
    ASSERT_EQ(pythonPdf, pdfBytes());

    struct Case {
        const char* wanted;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"Data .JSON", "{\"key\": \"a long value\", \"eq\": \"=\"}"},
        {"other.json", "{\"key\": \"a long value\", \"eq\": \"=\"}"},
        {"x.doc", pythonPdf},
        {"report.pdf", pythonPdf},
    };
    const QString box = QStringLiteral("Files");
    for (const Case& c : cases) {
        const QString target = dir.filePath(QStringLiteral("out/") + QString::fromLatin1(c.wanted));
        const std::optional<QString> written = awaitTask(
            emailService().downloadImapAttachment(account(), QString::fromLatin1(c.wanted), box, target, std::nullopt, 1), 60000);
        ASSERT_EQ(written, std::optional<QString>(target)) << c.wanted;
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.bytes) << c.wanted;
    }
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden).size(), 4) << "no temporary file is left";

    // A link at the target is replaced; what it pointed to stays as it was.
    const QString victim = dir.filePath(QStringLiteral("victim.txt"));
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("keep me");
    v.close();
    const QString link = dir.filePath(QStringLiteral("out/link.pdf"));
    ASSERT_TRUE(QFile::link(victim, link));
    awaitTask(emailService().downloadImapAttachment(account(), QStringLiteral("report.pdf"), box, link, std::nullopt, 1), 60000);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    QFile kept(victim);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));

    // Failures leave nothing behind.
    const QString missing = dir.filePath(QStringLiteral("none/file.pdf"));
    EXPECT_THROW(awaitTask(emailService().downloadImapAttachment(account(), QStringLiteral("a.pdf"), QStringLiteral("Nowhere"), missing,
                                                                  std::nullopt, 1), 60000),
                 MailError);
    EXPECT_THROW(awaitTask(emailService().downloadImapAttachment(account(), QStringLiteral("a.pdf"), box, missing, std::nullopt, std::nullopt), 60000),
                 MailError);
    EXPECT_EQ(awaitTask(emailService().downloadImapAttachment(account(), QStringLiteral("a.pdf"), box, missing, std::nullopt, 999), 60000),
              std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_EQ(emailService().pooledForTests(account().id), nullptr) << "never through the pool";
}

TEST(MailBodyRetry, AnEmptyPeekIsFetchedOnceMoreAsRfc822AndNotCached) {
    for (const bool secondHasText : {true, false}) {
        ScriptedImapServer server;
        QStringList commands;
        QByteArray literalTag;
        server.answer = [&](const QByteArray& line, bool&) -> QByteArray {
            if (!literalTag.isEmpty()) return std::exchange(literalTag, {}) + " OK done\r\n";
            const QByteArray tag = ScriptedImapServer::tagOf(line);
            const QByteArray rest = line.mid(tag.size() + 1);
            commands << QString::fromLatin1(rest.left(rest.indexOf(' ') < 0 ? rest.size() : rest.indexOf(' ')));
            if (line.endsWith('}')) {
                literalTag = tag;
                return "+ go\r\n";
            }
            if (rest.startsWith("SELECT")) return "* 1 EXISTS\r\n" + tag + " OK [READ-WRITE] done\r\n";
            if (rest.contains("BODY.PEEK[]")) return "* 1 FETCH (UID 9 BODY[] {2}\r\n\r\n)\r\n" + tag + " OK done\r\n";
            if (rest.contains("RFC822")) {
                const QByteArray m = secondHasText ? "Subject: x\r\n\r\nsecond\r\n" : "";
                return "* 1 FETCH (UID 9 RFC822 {" + QByteArray::number(m.size()) + "}\r\n" + m + ")\r\n" + tag + " OK done\r\n";
            }
            return tag + " OK done\r\n";
        };
        ASSERT_TRUE(server.listen());
        const EmailAccount a = scriptedAccount(QStringLiteral("mail-retry-%1").arg(secondHasText), server);
        const MailBody body = awaitTask(emailService().fetchMessage(a, std::nullopt, std::nullopt, 9), 30000);
        EXPECT_EQ(commands.count(QStringLiteral("UID")), 2) << secondHasText;
        if (secondHasText) {
            EXPECT_EQ(body.plain, std::optional<QString>(QStringLiteral("second\n")));
            EXPECT_TRUE(emailService().cachedBody(a, std::nullopt, 9).has_value());
        } else {
            EXPECT_TRUE(body.isBlank());
            EXPECT_FALSE(emailService().cachedBody(a, std::nullopt, 9).has_value()) << "an empty body is never cached";
        }
        emailService()._dropPooled(a.id);
    }
}

// A message that comes a byte at a time, over thousands of reads, is read whole: line ends split
// between two reads, and lines of it that end the way a literal is announced, are its text.
TEST(MailBodyRetry, AMessageThatComesAByteAtATimeIsReadWhole) {
    QByteArray text;
    for (int i = 0; i < 40; ++i) text += "line " + QByteArray::number(i) + " ends as a literal is announced {12}\r\n";
    const QByteArray message = "Subject: slow\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + text;
    ScriptedImapServer server;
    server.dribble = 1;
    server.answer = [&](const QByteArray& line, bool&) -> QByteArray {
        const QByteArray tag = ScriptedImapServer::tagOf(line);
        const QByteArray rest = line.mid(tag.size() + 1);
        if (rest.startsWith("SELECT")) return "* 1 EXISTS\r\n" + tag + " OK [READ-WRITE] done\r\n";
        if (rest.contains("BODY.PEEK[]"))
            return "* 1 EXISTS\r\n* 1 FETCH (UID 9 BODY[] {" + QByteArray::number(message.size()) + "}\r\n" + message +
                   " FLAGS (\\Seen))\r\n" + tag + " OK done\r\n";
        return tag + " OK done\r\n";
    };
    ASSERT_TRUE(server.listen());
    const EmailAccount a = scriptedAccount(QStringLiteral("mail-dribbled"), server);
    const MailBody body = awaitTask(emailService().fetchMessage(a, std::nullopt, std::nullopt, 9), 120000);
    EXPECT_EQ(body.plain, std::optional<QString>(QString::fromLatin1(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))));
    emailService()._dropPooled(a.id);
}

// A clean plain text is its own readable text: a large body is not held twice.
TEST(MailBodies, ACleanPlainTextIsItsOwnReadableText) {
    const MailBody body = EmailService::_buildBodyFromMime(mimeMessage("Content-Type: text/plain; charset=utf-8\r\n", "one line\r\n\r\nand  another"));
    ASSERT_TRUE(body.plain && body.readable);
    EXPECT_EQ(*body.readable, QStringLiteral("one line\n\nand another"));
    const MailBody clean = EmailService::_buildBodyFromMime(mimeMessage("Content-Type: text/plain; charset=utf-8\r\n", "one line\r\n\r\nand another"));
    ASSERT_TRUE(clean.plain && clean.readable);
    EXPECT_EQ(*clean.readable, *clean.plain);
    EXPECT_EQ(clean.readable->constData(), clean.plain->constData()) << "the same bytes, not a copy";
}

// A message handed over whole to the parse lends its buffer to its only part, which would
// otherwise be copied beside it; a message of several parts, or one still held elsewhere, is copied.
TEST(MailBodies, AMessageOfOnePartLendsItsBufferToThePart) {
    const QByteArray text(64 * 1024, '\0');
    struct Case {
        const char* name;
        QByteArray message;
        bool keepACopy;
        bool lent;
    };
    const QByteArray multi = mimeMessage("Content-Type: multipart/mixed; boundary=\"b\"\r\n",
                                         "--b\r\nContent-Type: text/plain\r\n\r\n" + text + "\r\n--b--\r\n");
    const QByteArray single = mimeMessage("Content-Type: text/plain\r\n", text);
    const QByteArray quoted = mimeMessage("Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n", text);
    const Case cases[] = {
        {"one part", single, false, true},
        {"one quoted-printable part", quoted, false, true},
        {"one part, held elsewhere too", single, true, false},
        {"two levels", multi, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray message = c.message;
        message.detach();
        const QByteArray kept = c.keepACopy ? message : QByteArray();
        const char* from = message.constData();
        const char* end = from + message.size();
        const MailMimeTree tree = MailMimeTree::parse(std::move(message));
        ASSERT_EQ(tree.parts.size(), 1);
        const MailMimePart& part = tree.parts.first();
        EXPECT_EQ(part.decoded, text);
        EXPECT_EQ(part.content, text);
        const bool inBuffer = part.content.constData() >= from && part.content.constData() < end;
        EXPECT_EQ(inBuffer, c.lent);
        if (c.keepACopy) { EXPECT_EQ(kept, c.message) << "the holder's bytes stay as they were"; }
    }
}

} // namespace
} // namespace zelvora::test
