// The mail screen over the real engine and Dovecot: the program's own road from the list to the body.
#include "mail/mail_page/mail_page_fixture.h"

// The mail area's Dovecot fixture, compiled into this program as it stands.
#include "mail/mail_servers.cpp"

#include "services/mail/email_service.h"
#include "services/mail/mail_transport.h"
#include "support/qtry.h"

#include <QLabel>

namespace zelvora::test {
namespace {

QByteArray dovecotMessage(int n, const QByteArray& contentType, const QByteArray& body) {
    return "From: Sender " + QByteArray::number(n) + " <s" + QByteArray::number(n) + "@example.org>\r\n"
           "To: Ann <ann@example.org>\r\nSubject: mail " + QByteArray::number(n) + "\r\n"
           "Date: Mon, " + QByteArray::number(n) + " Feb 2026 10:00:00 +0000\r\n"
           "Message-ID: <dv" + QByteArray::number(n) + "@example.org>\r\nMIME-Version: 1.0\r\n"
           "Content-Type: " + contentType + "\r\n\r\n" + body + "\r\n";
}

class MailPageDovecot : public MailPageFixture {
  protected:
    // The servers are started once for the suite. A failed start is kept in `failure` and not
    // asserted here, and SetUp then fails with its text. An early return can leave `popServer`
    // null, so SetUp has to look at `failure` before it touches either server.
    static void SetUpTestSuite() {
        server = new MailServer();
        if (!server->start()) {
            failure = server->error();
            return;
        }
        server->addMessage(dovecotMessage(1, "text/plain; charset=utf-8", "first plain body"));
        server->addMessage(dovecotMessage(2, "text/html; charset=utf-8", "<p>Hello&nbsp;<b>World</b></p>"));
        server->addMessage(dovecotMessage(3, "text/plain; charset=utf-8", "third"));
        // POP3 reads a mailbox of its own: IMAP and POP3 on one Maildir at once is no case of the screen's.
        popServer = new MailServer();
        if (!popServer->start()) {
            failure = popServer->error();
            return;
        }
        popServer->addMessage(dovecotMessage(4, "text/plain; charset=utf-8", "pop four"));
        popServer->addMessage(dovecotMessage(5, "text/plain; charset=utf-8", "pop five"));
    }
    // Pooled connections lead to these servers, so they are dropped before the servers go.
    // Deleting a null `popServer` after a failed start does nothing.
    static void TearDownTestSuite() {
        emailService().dropAllPooled();
        delete server;
        server = nullptr;
        delete popServer;
        popServer = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        MailPageFixture::SetUp();
        // The accounts connect over SSL, so the engine is given what both test servers offer as
        // trust before a page opens.
        MailConnection::setExtraTrustForTests(server->trust() + popServer->trust());
        // Both tests use the account id "imap1" on the same server. Without a fresh pool and empty
        // caches the second could be answered from what the first left behind.
        emailService().dropAllPooled();
        emailService().clearCachesForTests();
    }
    void TearDown() override {
        // The page goes first so that it asks for nothing new. Then the engine finishes what is
        // under way, before the base TearDown takes the session database away.
        page.reset();
        EXPECT_TRUE(mailEngineSettled());
        emailService().dropAllPooled();
        MailPageFixture::TearDown();
    }
    // Stores an account that reaches one of the two servers. Type "pop3" picks the POP3 server's
    // port and any other type the IMAP one. The password is the caller's, so a wrong one makes an
    // account whose login fails.
    EmailAccount realAccount(const QString& id, const QString& type, const QString& password) {
        EmailAccount a;
        a.id = id;
        a.displayName = id;
        a.emailAddress = id + QStringLiteral("@example.org");
        a.username = QString::fromLatin1(MailServer::kUser);
        a.password = password;
        a.incomingType = type;
        a.incomingHost = QStringLiteral("127.0.0.1");
        a.incomingSsl = true;
        a.incomingPort = type == u"pop3" ? popServer->pop3sPort() : server->imapsPort();
        a.outgoingHost = QStringLiteral("127.0.0.1");
        EmailAccountRepository::instance().upsert(a);
        database().sql().exec(QStringLiteral("UPDATE email_accounts SET created_at = ? WHERE id = ?"),
                              {QStringLiteral("2026-01-01 00:00:%1").arg(++_created, 2, 10, QChar(u'0')), id});
        EmailAccountRepository::instance().unload();
        return a;
    }
    MailPage& openReal() {
        // No source is passed, unlike in open() of the base fixture, so the fake's tables play no
        // part here.
        page = std::make_unique<MailPage>([this] { ++backs; });
        page->resize(1200, 700);
        page->show();
        return *page;
    }
    static inline MailServer* server = nullptr;
    static inline MailServer* popServer = nullptr;
    static inline QString failure;
};

TEST_F(MailPageDovecot, OneImapAccountListsItsInboxAndOpensABody) {
    realAccount(QStringLiteral("imap1"), QStringLiteral("imap"), QString::fromUtf8(MailServer::kPassword));
    MailPage& p = openReal();
    QTRY_COMPARE_WITH_TIMEOUT(p.state()._messages.size(), 3, 30000);
    // The mails are dated 1, 2 and 3 Feb, so newest first puts "mail 3" on top.
    EXPECT_EQ(p.state()._messages.first()->s, QStringLiteral("mail 3"));
    EXPECT_EQ(p.state()._messages.first()->box, QStringLiteral("INBOX"));
    const QList<MailHeaderRef> rows = p.listView()->mailModel()->rows();
    // If "mail 2" is missing, find_if gives end() and the index equals rows.size(). The assertion
    // below then stops the test before rows[html] is read.
    const qsizetype html = std::find_if(rows.begin(), rows.end(), [](const MailHeaderRef& h) { return h->s == u"mail 2"; }) - rows.begin();
    ASSERT_LT(html, rows.size());
    p._onMessageTap(int(html), rows[html], rows, Qt::NoModifier);
    QTRY_VERIFY_WITH_TIMEOUT(p.state()._currentBody.has_value(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(p.bodyView() != nullptr, 5000);
    EXPECT_TRUE(p.bodyView()->showsHtml());
    // Switches from HTML to plain text: the tags are gone and the &nbsp; compares equal to an
    // ordinary space.
    p.bodyView()->_toggle();
    EXPECT_EQ(p.bodyView()->body()->toPlainText(), QStringLiteral("Hello World"));
    // The list went into the cache for the next open.
    ASSERT_TRUE(mailEngineSettled());
    const std::optional<QList<MailHeaderItem>> kept = awaitTask(emailService().loadListCache(QStringLiteral("imap1|INBOX")), 10000);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->size(), 3);
    EXPECT_EQ(kept->first().s, QStringLiteral("mail 3"));
}

TEST_F(MailPageDovecot, UnifiedInboxOverImapPop3AndAFailingAccount) {
    realAccount(QStringLiteral("imap1"), QStringLiteral("imap"), QString::fromUtf8(MailServer::kPassword));
    realAccount(QStringLiteral("wrong"), QStringLiteral("imap"), QStringLiteral("not the password"));
    realAccount(QStringLiteral("pop1"), QStringLiteral("pop3"), QString::fromUtf8(MailServer::kPassword));
    MailPage& p = openReal();
    // Rows may show before the failing account has reported, so the wait asks for the end of
    // loading, the unified view, rows and the error together.
    QTRY_VERIFY_WITH_TIMEOUT(!p.state()._loading && p.state()._unifiedKind && !p.state()._messages.isEmpty() &&
                                 p.state()._partialError.has_value(),
                             60000);
    QStringList seen;
    for (const MailHeaderRef& h : p.state()._messages) seen << h->acc.value_or(QString()) + u':' + h->s;
    // Three mails from IMAP and two from POP3; the account with the wrong password adds none.
    EXPECT_EQ(p.state()._messages.size(), 5) << seen.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(p.state()._partialError->startsWith(QStringLiteral("wrong@example.org: "))) << p.state()._partialError->toStdString();
    EXPECT_FALSE(p.state()._partialError->contains(u'\n'));
    QSet<QString> accounts;
    for (const MailHeaderRef& h : p.state()._messages) accounts.insert(h->acc.value_or(QString()));
    EXPECT_EQ(accounts, (QSet<QString>{QStringLiteral("imap1"), QStringLiteral("pop1")}));
    // Mail 5 is dated 5 Feb, later than the IMAP mails of 1 to 3 Feb, so the POP3 account leads
    // the merged list although it was created last.
    EXPECT_EQ(seen.first(), QStringLiteral("pop1:mail 5"));
    for (int i = 1; i < p.state()._messages.size(); ++i) {
        ASSERT_TRUE(p.state()._messages[i]->d.has_value()) << seen[i].toStdString();
        EXPECT_GE(*p.state()._messages[i - 1]->d, *p.state()._messages[i]->d) << "newest first";
    }
}

} // namespace
} // namespace zelvora::test
