/*
 * Follows an assistant's answer from the chat page into the mail compose, out through a real mail
 * server and back over IMAP, and compares the PDF byte for byte. The mail servers start once for
 * the suite, while the page, the account and the connection trust are set up for each test. The
 * chat's email export runs as a coroutine beside the test, which fills in and sends the compose
 * that the export opens and then waits for the coroutine to end. A token in the answer is looked
 * for in the compose's body and again in the arrived mail.
 */
#include "chat/chat_fixture.h"
#include "chat/chat_export/chat_export_fixture.h"
#include "mail/compose/compose_mail_servers.h"

#include "repositories/email_account_repository.h"
#include "services/chat/ai_message_export_service.h"
#include "shell/ui_common/await_helpers.h"
#include "support/fake_file_dialogs.h"
#include "support/qstring_print.h"
#include "support/qtry.h"
#include "ui/chat/ai_chat_export_actions.h"
#include "ui/chat/ai_chat_page.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/mail/compose/mail_compose_dialog.h"
#include "ui/mail/compose/mail_compose_window.h"
#include "util/private_temp.h"

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

namespace zelvora::test {
namespace {

// The chat's "mail the PDF" through the real compose to Exim.
class ComposeFromChat : public ChatTest, protected Mc1MailServers {
  protected:
    static void SetUpTestSuite() { start(); }
    static void TearDownTestSuite() { stop(); }
    void SetUp() override {
        // A server that could not start ends the setup here with its reason. The test body is then
        // skipped, but googletest still runs TearDown.
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        ChatTest::SetUp();
        FakeFileDialogs::install();
        MailComposeDialog::setPresenterForTests({});
        MailConnection::setExtraTrustForTests(dovecot->trust());
        EmailAccountRepository::ensureTable(database().sql());
        EmailAccountRepository::instance().upsert(ann());
    }
    void TearDown() override {
        // The page goes first and its queued work is drained while the database and services are
        // still up. Pooled connections are dropped before the extra trust is withdrawn, and the
        // base teardown comes last.
        page.reset();
        drainEvents();
        emailService().dropAllPooled();
        MailConnection::setExtraTrustForTests({});
        EmailAccountRepository::instance().unload();
        PluginRegistry::instance().clear();
        ChatTest::TearDown();
    }
    std::unique_ptr<AiChatPage> page;
};

TEST_F(ComposeFromChat, TheChatsPdfArrivesByteForByte) {
    page = std::make_unique<AiChatPage>([] {});
    page->resize(1280, 800);
    SnackBarHost::install(page.get());
    page->show();
    // The page gets its session asynchronously, and the append below dereferences it, so this wait
    // has to come first.
    ASSERT_TRUE(QTest::qWaitFor([] { return aiChatService().activeSession() != nullptr; }, 15000));
    const QString t = token();
    auto answer = chatMessage(QStringLiteral("assistant"), QStringLiteral("답변 ") + t, marchFourth());
    aiChatService().activeSession()->messages.append(answer);

    bool done = false;
    // Everything the coroutine needs comes in as a parameter: parameters are copied into the
    // coroutine frame, whereas captures would live in the lambda object. The message therefore
    // stays alive across the suspension, and flag must point to something that outlives the task.
    auto run = [](AiChatPage* p, std::shared_ptr<AiChatMessage> m, bool* flag) -> QCoro::Task<> {
        auto exporting = p->exports()->_handleExportAction(QStringLiteral("email"), m);
        co_await std::move(exporting);
        *flag = true;
    };
    auto running = run(page.get(), answer, &done);
    MailComposeDialog* c = nullptr;
    // The assignment sits inside the condition because the macro evaluates it again on each try,
    // which leaves c set once the compose exists.
    QTRY_VERIFY_WITH_TIMEOUT((c = page->findChild<MailComposeDialog*>()) != nullptr, 60000);
    ASSERT_EQ(MailComposeWindows::frames().size(), 1) << "a floating window, as the chat asks";
    EXPECT_EQ(c->state()._account.id, QStringLiteral("acc1"));
    EXPECT_EQ(c->state()._subject->text(), L10nService::instance().tr(QStringLiteral("aiChatShareSubject")));
    EXPECT_TRUE(c->state()._body->toPlainText().contains(t));
    ASSERT_EQ(c->state()._attachments.size(), 1);
    const QString pdfPath = c->state()._attachments.first();
    QFile pdf(pdfPath);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // The reference bytes are read before sending, so the comparison at the end does not depend on
    // the file still being there.
    const QByteArray sentBytes = pdf.readAll();
    ASSERT_TRUE(sentBytes.startsWith("%PDF-"));
    c->state()._to->setText(QStringLiteral("ann@zelvora.test"));
    QTest::mouseClick(c->findChild<QPushButton*>(QStringLiteral("mailSend")), Qt::LeftButton);
    // The flag is set only after the awaited export returns, so this shows that sending the mail
    // also lets the chat's action finish.
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
    EXPECT_TRUE(MailComposeWindows::frames().isEmpty());

    QList<MailHeaderItem> rows;
    (void)QTest::qWaitFor(
        [&] {
            // Each poll starts from an empty list, so the count checked below comes from a single
            // pass over the mailbox. The subject is the same for every shared chat, which is why
            // the body must hold the token too.
            rows.clear();
            for (const MailHeaderItem& row : arrived(L10nService::instance().tr(QStringLiteral("aiChatShareSubject"))))
                if (awaitTask(emailService().fetchMessage(ann(), QStringLiteral("INBOX"), std::nullopt, row.uid), 60000)
                        .plain.value_or(QString())
                        .contains(t))
                    rows << row;
            return !rows.isEmpty();
        },
        30000);
    ASSERT_EQ(rows.size(), 1) << exim->log().toStdString();
    const MailBody body = awaitTask(emailService().fetchMessage(ann(), QStringLiteral("INBOX"), std::nullopt, rows[0].uid), 60000);
    ASSERT_EQ(body.attachments.size(), 1);
    QTemporaryDir back;
    const QString target = QDir(back.path()).filePath(QStringLiteral("back.pdf"));
    // The attachment goes to a new path in a temporary directory, so the last comparison reads
    // what the server returned and not the file that was sent.
    awaitTask(emailService().downloadImapAttachment(ann(), body.attachments[0].name, QStringLiteral("INBOX"), target, std::nullopt, rows[0].uid),
              60000);
    QFile received(target);
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    EXPECT_EQ(received.readAll(), sentBytes);
}

} // namespace
} // namespace zelvora::test
