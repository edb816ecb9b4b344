/*
 * Drives the draft repository through the real mail engine against a local Dovecot and checks the
 * outcome from outside with curl. Each test body runs twice, once with the server's default
 * options and once with a fixed capability list. A save goes from the repository through the email
 * service to the server, and the link that comes back (mailbox and UID) is what later saves,
 * merges and discards rely on. Repository, mail service and extra trust are process-wide, so the
 * fixture sets them up before a test and clears them after it.
 */
#include "mail/mail_servers.h"

#include "models/app_database.h"
#include "repositories/mail_draft_repository.h"
#include "services/mail/email_service.h"
#include "services/mail/mail_transport.h"
#include "support/await_task.h"
#include "support/qstring_print.h"
#include "support/session_workspace.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// The local drafts against Dovecot through the mail engine's own port; each test a server of its
// own, with its capabilities as Dovecot has them or without UIDPLUS.
class MailDraftsOnDovecot : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        MailServer::Options o;
        // With true the options stay untouched. With false the list below replaces the
        // capabilities; it lacks UIDPLUS, so APPEND gives no APPENDUID and the new copy's UID has
        // to be found another way.
        if (!GetParam())
            o.capabilities = QStringLiteral(
                "IMAP4rev1 SASL-IR LOGIN-REFERRALS ID ENABLE IDLE LITERAL+ NAMESPACE SPECIAL-USE");
        server = std::make_unique<MailServer>(o);
        ASSERT_TRUE(server->start()) << server->error().toStdString();
        // The trust list comes from the started server and has to be in place before the first TLS
        // connection.
        MailConnection::setExtraTrustForTests(server->trust());
        emailService().setTimeLimitsForTests({});
        db = openFreshSessionDatabase();
        repo().unload();
        repo().useDefaultServer();
        ASSERT_TRUE(files.isValid());
    }
    void TearDown() override {
        // The pooled connections go while the server still runs; the server itself is stopped
        // last.
        emailService().dropAllPooled();
        MailConnection::setExtraTrustForTests({});
        repo().unload();
        setSessionDatabase(nullptr);
        server.reset();
    }
    static MailDraftRepository& repo() { return MailDraftRepository::instance(); }
    EmailAccount account() const {
        EmailAccount a;
        a.id = QStringLiteral("mail-drafts");
        a.displayName = QStringLiteral("Ann");
        a.emailAddress = QStringLiteral("ann@zelvora.test");
        a.username = QString::fromLatin1(MailServer::kUser);
        a.password = QString::fromUtf8(MailServer::kPassword);
        a.incomingHost = QStringLiteral("127.0.0.1");
        a.incomingPort = server->imapsPort();
        a.incomingSsl = true;
        return a;
    }
    // Writes a file into the test's temporary directory and returns its path. The QFile closes at
    // the end of the scope, so the bytes are on disk when the caller gets the path.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Asks the server through a second client, so a check does not depend on the engine under
    // test. An empty path addresses the server itself, and a command replaces the one curl would
    // send. The CA file is written at the first call and reused by later calls in the same test.
    QByteArray curl(const QString& path, const QString& command = {}) {
        const QString ca = files.filePath(QStringLiteral("ca.pem"));
        if (!QFile::exists(ca)) {
            QByteArray pem;
            for (const QSslCertificate& c : server->trust())
                pem += c.toPem();
            file(QStringLiteral("ca.pem"), pem);
        }
        QStringList args{QStringLiteral("-s"),
                         QStringLiteral("--cacert"),
                         ca,
                         QStringLiteral("-u"),
                         QString::fromLatin1(MailServer::kUser) + u':' +
                             QString::fromUtf8(MailServer::kPassword),
                         QStringLiteral("imaps://127.0.0.1:%1/%2").arg(server->imapsPort()).arg(path)};
        if (!command.isEmpty()) args << QStringLiteral("-X") << command;
        QProcess p;
        p.start(QStringLiteral("curl"), args);
        EXPECT_TRUE(p.waitForFinished(30000));
        return p.readAllStandardOutput();
    }
    // Reads the count from the STATUS answer: "MESSAGES (\d+)" turns "MESSAGES 1" into 1. Without
    // such an answer, as for a mailbox that does not exist, the result is -1, which keeps "no box"
    // apart from an empty box.
    int messagesIn(const QString& box) {
        const QString out =
            QString::fromUtf8(curl(QString(), QStringLiteral("STATUS %1 (MESSAGES)").arg(box)));
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("MESSAGES (\\d+)")).match(out);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    std::unique_ptr<MailServer> server;
    std::shared_ptr<AppDatabase> db;
    QTemporaryDir files;
};

TEST_P(MailDraftsOnDovecot, APushedDraftCarriesWhatWasSavedAndStaysOneLinkedCopy) {
    MailLocalDraft d;
    d.id = QStringLiteral("drf-dove");
    // Both separators and a trailing one are used here; the fetched copy below must still hold
    // exactly two recipients and one cc.
    d.to = QStringLiteral("bob@zelvora.test; kim@zelvora.test,");
    d.cc = QStringLiteral(" cat@zelvora.test ;");
    d.subject = QStringLiteral("초안 draft");
    d.body = QStringLiteral("첫 줄\r\nsecond line");
    const QByteArray pdf = QByteArray("%PDF-1.4 ") + QByteArray(4096, 'p');
    // gone.bin is never created. The save has to succeed all the same, with the missing file left
    // out of the message.
    d.attachments = {file(QStringLiteral("agenda.pdf"), pdf), files.filePath(QStringLiteral("gone.bin"))};
    const MailDraftSaveResult saved = awaitTask(repo().save(account(), d), 60000);
    ASSERT_TRUE(saved.serverOk);
    ASSERT_TRUE(saved.draft.serverUid.has_value()) << "linked, with APPENDUID or through the Message-ID";
    EXPECT_EQ(saved.draft.serverMailbox, QStringLiteral("Drafts"));
    EXPECT_TRUE(saved.draft.isSynced());

    const QByteArray raw = curl(QStringLiteral("Drafts;UID=%1").arg(*saved.draft.serverUid));
    EXPECT_TRUE(raw.contains("agenda.pdf")) << raw.left(2000).toStdString();
    // 60 base64 characters stand for the first 45 bytes, the 9-byte PDF mark and 36 times 'p'.
    // That is shorter than a 76-character MIME line, so no line break can fall inside the text
    // searched for.
    EXPECT_TRUE(raw.contains(pdf.toBase64().left(60)));
    EXPECT_FALSE(raw.contains("gone.bin"));
    EXPECT_TRUE(raw.contains("kim@zelvora.test"));
    const MailServerDraft back = awaitTask(
        emailService().fetchServerDraft(account(), saved.draft.serverMailbox, *saved.draft.serverUid), 60000);
    EXPECT_EQ(back.body.trimmed(), QString(d.body).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))) << "line breaks as the compose edits them";
    EXPECT_EQ(back.subject, d.subject);
    EXPECT_EQ(back.to, (QStringList{QStringLiteral("bob@zelvora.test"), QStringLiteral("kim@zelvora.test")}));
    EXPECT_EQ(back.cc, QStringList{QStringLiteral("cat@zelvora.test")});

    // d never received the server link, which exists only in the returned draft and in the stored
    // row. The second save must find the earlier copy through the draft's id.
    d.body = QStringLiteral("changed");
    const MailDraftSaveResult again = awaitTask(repo().save(account(), d), 60000);
    ASSERT_TRUE(again.serverOk);
    ASSERT_TRUE(again.draft.serverUid.has_value());
    // A message on an IMAP server cannot be edited in place, so a changed draft is a new message
    // with a new UID.
    EXPECT_NE(*again.draft.serverUid, *saved.draft.serverUid);
    EXPECT_EQ(messagesIn(QStringLiteral("Drafts")), 1) << "the earlier copy was replaced, not left beside it";
    const MailServerDraftList listed = awaitTask(emailService().listServerDrafts(account()), 60000);
    // One local row and one server message come out as a single entry, because the row's link
    // names that message.
    EXPECT_EQ(mergeDraftLists(repo().listFor(account().id), listed.items, listed.mailboxPath).size(), 1);

    awaitTask(repo().discard(account(), d.id), 60000);
    EXPECT_EQ(messagesIn(QStringLiteral("Drafts")), 0);
    EXPECT_FALSE(repo().byId(d.id).has_value());
}

TEST_P(MailDraftsOnDovecot, AServerOnlyDraftIsListedThenAdoptedOnce) {
    // Nothing has been pushed in this test, so the mailbox has to be made by hand.
    ASSERT_TRUE(server->createMailbox(QStringLiteral("Drafts")));
    server->addMessage(
        "From: ann@zelvora.test\r\nTo: Kim <kim@zelvora.test>\r\nCc: cat@zelvora.test\r\nSubject: other "
        "client\r\n"
        "Message-ID: <o@zelvora.test>\r\nDate: Mon, 5 Jan 2026 10:13:00 +0900\r\n\r\nwritten elsewhere\r\n",
        QStringLiteral("Drafts"));
    const MailServerDraftList listed = awaitTask(emailService().listServerDrafts(account()), 60000);
    ASSERT_EQ(listed.items.size(), 1);
    ASSERT_TRUE(listed.items[0].uid.has_value());
    const qint64 uid = *listed.items[0].uid;
    QList<MailDraftListItem> merged =
        mergeDraftLists(repo().listFor(account().id), listed.items, listed.mailboxPath);
    ASSERT_EQ(merged.size(), 1);
    EXPECT_FALSE(merged[0].local.has_value());
    EXPECT_EQ(merged[0].to, QStringLiteral("kim@zelvora.test"));

    const MailServerDraft fetched =
        awaitTask(emailService().fetchServerDraft(account(), listed.mailboxPath, uid), 60000);
    const MailLocalDraft adopted = repo().adoptServerDraft(
        account(), fetched.body, fetched.cc, listed.mailboxPath, fetched.subject, fetched.to, uid);
    EXPECT_EQ(adopted.to, QStringLiteral("kim@zelvora.test"));
    EXPECT_EQ(adopted.cc, QStringLiteral("cat@zelvora.test"));
    EXPECT_EQ(adopted.body.trimmed(), QStringLiteral("written elsewhere"));
    // The second adoption passes empty content and still gets the first row back: mailbox and UID
    // decide, not the text.
    EXPECT_EQ(repo().adoptServerDraft(account(), QString(), {}, listed.mailboxPath, QString(), {}, uid).id,
              adopted.id);
    // The server list is the one read before the adoption. Only the local side changed, and the
    // same message now shows as its local draft.
    merged = mergeDraftLists(repo().listFor(account().id), listed.items, listed.mailboxPath);
    ASSERT_EQ(merged.size(), 1);
    ASSERT_TRUE(merged[0].local.has_value());
    EXPECT_FALSE(merged[0].deviceOnly());

    // Discarding the adopted draft takes the server's copy with it.
    awaitTask(repo().discard(account(), adopted.id), 60000);
    EXPECT_EQ(messagesIn(QStringLiteral("Drafts")), 0);
}

TEST_P(MailDraftsOnDovecot, PendingDraftsArePushedLaterAndADiscardWaitsForAPush) {
    MailLocalDraft a;
    a.id = QStringLiteral("drf-a");
    a.subject = QStringLiteral("later");
    a.body = QStringLiteral("saved while offline");
    // The false keeps this save on the device, which stands for saving while offline.
    awaitTask(repo().save(account(), a, false), 60000);
    EXPECT_EQ(messagesIn(QStringLiteral("Drafts")), -1) << "no Drafts box yet";
    EXPECT_EQ(awaitTask(repo().syncPending(account()), 60000), 1);
    EXPECT_TRUE(repo().byId(a.id)->isSynced());
    EXPECT_EQ(messagesIn(QStringLiteral("Drafts")), 1);

    // The discard is queued behind the running push; the push links its copy, the discard removes it.
    a.body = QStringLiteral("second version");
    // A QCoro task starts running when it is called, so the save is under way before the discard
    // is made.
    QCoro::Task<MailDraftSaveResult> saving = repo().save(account(), a);
    QCoro::Task<> discarding = repo().discard(account(), a.id);
    EXPECT_TRUE(awaitTask(std::move(saving), 60000).serverOk);
    awaitTask(std::move(discarding), 60000);
    EXPECT_FALSE(repo().byId(a.id).has_value());
    EXPECT_EQ(messagesIn(QStringLiteral("Drafts")), 0);
}

TEST_P(MailDraftsOnDovecot, AnUnreachableServerLeavesTheDraftPending) {
    // Taken before the server goes, because account() asks the running server for its port.
    EmailAccount offline = account();
    server.reset(); // nothing listens on the port any more
    MailLocalDraft d;
    d.id = QStringLiteral("drf-off");
    const MailDraftSaveResult saved = awaitTask(repo().save(offline, d), 60000);
    EXPECT_FALSE(saved.serverOk);
    EXPECT_EQ(saved.draft.syncState, QStringLiteral("pending"));
    // The result counts successful pushes, so a failed attempt adds nothing.
    EXPECT_EQ(awaitTask(repo().syncPending(offline), 60000), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, MailDraftsOnDovecot, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "uidplus" : "trimmed");
                         });

} // namespace
} // namespace zelvora::test
