/*
 * Runs the mail engine against a real IMAP server, once for each layout that mailLayouts returns,
 * and checks where folders are made and that moved messages are gone from their box. A test calls
 * start for a server with the layout's prefix, account for the login to it, and then awaits engine
 * calls one after another. Expected paths come from prefixed, so the same test body serves each
 * layout. Pooled connections and the extra trust outlive a test body, so TearDown clears both.
 */
#include "mail/mail_servers.h"

#include "services/mail/email_service.h"
#include "support/await_task.h"
#include "support/qstring_print.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using std::chrono::milliseconds;

// The engine against Dovecot in each personal namespace layout: where the boxes it makes go, and
// that a moved message leaves the box it was in.
class MailLayouts : public ::testing::TestWithParam<MailLayout> {
  protected:
    // The server is a local of the test body and is gone by now. The settled check comes before
    // the pool is dropped, so it sees the engine as the test left it.
    void TearDown() override {
        EXPECT_TRUE(mailEngineSettled());
        emailService().dropAllPooled();
        MailConnection::setExtraTrustForTests({});
    }
    // Gives null after recording a failure, so callers assert on the result before they use it.
    // The trust is set before the server is handed out, so it is in place when the engine first
    // connects.
    std::unique_ptr<MailServer> start(const QString& capabilities = {}, const QStringList& boxes = {}) {
        MailServer::Options options;
        options.inboxPrefixNamespace = GetParam().inboxPrefix;
        options.capabilities = capabilities;
        auto server = std::make_unique<MailServer>(options);
        if (!server->start()) {
            ADD_FAILURE() << server->error().toStdString();
            return nullptr;
        }
        for (const QString& box : boxes)
            if (!server->createMailbox(prefixed(box))) ADD_FAILURE() << "no mailbox " << box.toStdString();
        MailConnection::setExtraTrustForTests(server->trust());
        return server;
    }
    // Static, so the lambda without captures below can call it. GetParam is valid only while a
    // parameterized test runs.
    static QString prefixed(const QString& name) { return QString::fromLatin1(GetParam().prefix) + name; }
    static EmailAccount account(const MailServer& server) {
        EmailAccount a = imapsAccount(server, QStringLiteral("mail-layout-") + QString::fromLatin1(GetParam().name));
        a.emailAddress = QStringLiteral("ann@zelvora.test");
        return a;
    }
    // Sorted, so the order of the listing does not matter; expected lists have to be written in
    // sorted order too.
    static QStringList subjects(const QList<MailHeaderItem>& rows) {
        QStringList out;
        for (const MailHeaderItem& r : rows) out.append(r.s);
        out.sort();
        return out;
    }
};

TEST_P(MailLayouts, SentDraftsAndNewFoldersGoUnderThePersonalPrefix) {
    auto server = start();
    ASSERT_TRUE(server);
    const EmailAccount a = account(*server);
    const QByteArray sent = "Message-ID: <kept@zelvora.test>\r\nFrom: ann@zelvora.test\r\nSubject: kept\r\n\r\nbody\r\n";
    // start was given no boxes here: the path returned is the engine's own choice, and it has to
    // carry the prefix.
    EXPECT_EQ(awaitTask(emailService().saveSentCopy(a, sent), 60000), std::optional<QString>(prefixed(QStringLiteral("Sent"))));
    MailDraft draft;
    draft.subject = QStringLiteral("unfinished");
    draft.body = QStringLiteral("later");
    EXPECT_EQ(awaitTask(emailService().appendDraftToServer(a, draft), 60000).mailboxPath, prefixed(QStringLiteral("Drafts")));
    awaitTask(emailService().createImapMailbox(a, QStringLiteral("Work")), 60000);
    // Made already: found, not refused.
    awaitTask(emailService().createImapMailbox(a, QStringLiteral("Work")), 60000);

    const MailAccountBoxes boxes = awaitTask(emailService().listMailboxInfos(a), 60000);
    EXPECT_EQ(boxes.pathOf(MailboxRole::sent), std::optional<QString>(prefixed(QStringLiteral("Sent"))));
    EXPECT_EQ(boxes.pathOf(MailboxRole::drafts), std::optional<QString>(prefixed(QStringLiteral("Drafts"))));
    EXPECT_TRUE(std::any_of(boxes.boxes.begin(), boxes.boxes.end(), [](const MailboxInfo& b) {
        return b.path == prefixed(QStringLiteral("Work")) && b.delimiter == QString::fromLatin1(GetParam().delimiter);
    }));
    EXPECT_EQ(subjects(awaitTask(emailService().fetchImapMailbox(a, prefixed(QStringLiteral("Sent")), true), 60000)), QStringList{QStringLiteral("kept")});
    const MailServerDraftList drafts = awaitTask(emailService().listServerDrafts(a), 60000);
    EXPECT_EQ(drafts.mailboxPath, prefixed(QStringLiteral("Drafts")));
    EXPECT_EQ(drafts.items.size(), 1);
}

// A server that does not offer NAMESPACE: the prefix its listing shows is where the box goes.
TEST_P(MailLayouts, WithoutNamespaceTheListingsPrefixHolds) {
    // The list leaves out NAMESPACE. Archive is made beforehand so that the listing has a box that
    // shows the prefix.
    auto server = start(QStringLiteral("IMAP4rev1 LITERAL+ SASL-IR ID ENABLE IDLE UIDPLUS MOVE AUTH=PLAIN"), {QStringLiteral("Archive")});
    ASSERT_TRUE(server);
    const QByteArray sent = "Message-ID: <kept2@zelvora.test>\r\nSubject: kept\r\n\r\nbody\r\n";
    EXPECT_EQ(awaitTask(emailService().saveSentCopy(account(*server), sent), 60000), std::optional<QString>(prefixed(QStringLiteral("Sent"))));
}

TEST_P(MailLayouts, MovedArchivedAndDeletedMessagesLeaveTheList) {
    struct Case {
        const char* name;
        QString capabilities;
    };
    // The second list has UIDPLUS but no MOVE, so a move has to be done in steps: copy, flag as
    // deleted, then expunge by UID.
    const Case cases[] = {
        {"UID MOVE", {}},
        {"copy, flag and UID EXPUNGE", QStringLiteral("IMAP4rev1 LITERAL+ SASL-IR ID ENABLE IDLE UIDPLUS AUTH=PLAIN")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto server = start(c.capabilities, {QStringLiteral("Archive")});
        ASSERT_TRUE(server);
        for (const char* s : {"one", "two", "three", "four"})
            server->addMessage("From: bob@x.test\r\nSubject: " + QByteArray(s) + "\r\nMessage-ID: <" + s + "@x.test>\r\n\r\nbody\r\n");
        const EmailAccount a = account(*server);
        const QList<MailHeaderItem> before = awaitTask(emailService().fetchInbox(a), 60000);
        ASSERT_EQ(before.size(), 4);
        // Both returns have to be the same optional type for the lambda to compile. The UIDs come
        // from the listing before the move and still hold after it, since IMAP does not renumber
        // them when another message leaves.
        const auto uidOf = [&before](const char* subject) {
            for (const MailHeaderItem& r : before)
                if (r.s == QLatin1String(subject)) return r.uid;
            return std::optional<qint64>();
        };
        awaitTask(emailService().moveImapMessage(a, QStringLiteral("INBOX"), prefixed(QStringLiteral("Archive")), uidOf("two"), std::nullopt), 60000);
        // Another client flagged one for removal and did not expunge it: it is not there for us.
        {
            ImapClient other;
            awaitTask(other.connectTo(QStringLiteral("127.0.0.1"), server->imapsPort(), true, milliseconds(15000)), 20000);
            awaitTask(other.login(QString::fromLatin1(MailServer::kUser), QString::fromUtf8(MailServer::kPassword), milliseconds(15000)), 20000);
            awaitTask(other.command("SELECT INBOX", milliseconds(15000)), 20000);
            awaitTask(other.command("UID STORE " + QByteArray::number(uidOf("four").value_or(0)) + " +FLAGS (\\Deleted)", milliseconds(15000)), 20000);
            // Logging out leaves the flagged message in place; CLOSE would have expunged it.
            awaitTask(other.logout(milliseconds(5000)), 10000);
        }
        EXPECT_EQ(subjects(awaitTask(emailService().fetchInbox(a), 60000)), (QStringList{QStringLiteral("one"), QStringLiteral("three")}));
        EXPECT_EQ(subjects(awaitTask(emailService().fetchImapMailbox(a, prefixed(QStringLiteral("Archive")), false), 60000)),
                  QStringList{QStringLiteral("two")});
        // The one flagged by the other client is still on the server: only ours was expunged.
        QByteArray status;
        ASSERT_TRUE(server->doveadm({QStringLiteral("mailbox"), QStringLiteral("status"), QStringLiteral("-u"), QString::fromLatin1(MailServer::kUser),
                                     QStringLiteral("messages"), QStringLiteral("INBOX")},
                                    &status));
        // The message "two" went to Archive; "one", "three" and "four" remain, though the listing
        // above leaves "four" out.
        EXPECT_TRUE(status.trimmed().endsWith("messages=3")) << status.constData();
        // The next case starts another server, so connections to this one must not stay in the
        // pool.
        emailService().dropAllPooled();
    }
}

// gtest needs suffixes that are unique and made of letters, digits and underscores, which binds
// the names in mailLayouts.
INSTANTIATE_TEST_SUITE_P(BothNamespaces, MailLayouts, ::testing::ValuesIn(mailLayouts()),
                         [](const ::testing::TestParamInfo<MailLayout>& info) { return std::string(info.param.name); });

} // namespace
} // namespace zelvora::test
