/*
 * Sends mail from real compose dialogs through an Exim server and reads it back over IMAP, to
 * compare what arrived with what was typed. The servers start once for the suite; the fixture adds
 * their trust for the length of a test and lets queued draft and mail work finish before it takes
 * that trust away. Tests open a dialog with openAs, click its send button, then wait for the
 * dialog's result, or for _sending to fall back to false when the send is meant to fail.
 */
#include "mail/compose/compose_fixture.h"

#include "mail/compose/compose_mail_servers.h"
#include "repositories/mail_draft_repository.h"
#include "services/mail/email_service.h"
#include "services/mail/mail_transport.h"
#include "support/await_task.h"
#include "support/qstring_print.h"
#include "support/qtry.h"
#include "support/refused_port.h"

#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>

namespace zelvora::test {
namespace {

class ComposeSend : public ComposeFixture, protected Mc1MailServers {
  protected:
    // The servers and their mailboxes are shared by the whole suite, so a test that looks for its
    // own mail puts a token() in the subject and searches for that.
    static void SetUpTestSuite() { start(); }
    static void TearDownTestSuite() { stop(); }
    void SetUp() override {
        // Checked before anything else, since the lines below dereference dovecot, which is of use
        // only after a good start.
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        ComposeFixture::SetUp();
        MailConnection::setExtraTrustForTests(dovecot->trust());
        ASSERT_TRUE(files.isValid());
    }
    // The order matters: the dialogs go first, then the queued work is waited for, and only then
    // are the pooled connections and the extra trust dropped, because that work may still need
    // both to reach the server.
    void TearDown() override {
        ComposeFixture::TearDown();
        // A sent compose's draft is deleted on the server by a queued step that outlives the dialog.
        awaitTask(mailDraftRepository().settled(), 60000);
        EXPECT_TRUE(mailEngineSettled());
        emailService().dropAllPooled();
        MailConnection::setExtraTrustForTests({});
    }
    // Opens a full-screen compose for a given account and leaves its outcome in result. The outer
    // optional stays empty while the dialog is open; the inner one is the dialog's answer: true
    // for sent, false for closed unsent, empty when it went away without an answer. An existing
    // window is reused, so a test must close one compose before it opens the next.
    MailComposeDialog* openAs(const EmailAccount& a, MailComposeOptions o = {}) {
        if (!window) openWindow();
        o.fullScreen = true;
        result = std::make_shared<std::optional<std::optional<bool>>>();
        // The task and its target are parameters, not captures: a coroutine keeps its parameters
        // in its own frame, while captures would die with this lambda when openAs returns, long
        // before the dialog closes.
        auto run = [](QCoro::Task<std::optional<bool>> t, std::shared_ptr<std::optional<std::optional<bool>>> into) -> QCoro::Task<> {
            *into = co_await std::move(t);
        };
        auto shown = MailComposeDialog::show(window.get(), a, std::move(o));
        runner.emplace(run(std::move(shown), result));
        QCoreApplication::processEvents();
        return window->findChild<MailComposeDialog*>();
    }
    // Writes the bytes below the temporary directory and returns the path. The QFile closes on
    // return, so the content is on disk before a compose reads it.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = QDir(files.path()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Goes through a mouse event rather than a direct call, so a disabled button stays unpressed.
    static void press(MailComposeDialog* c, const char* name) {
        QTest::mouseClick(c->findChild<QPushButton*>(QString::fromLatin1(name)), Qt::LeftButton);
    }

    QTemporaryDir files;
};

TEST_F(ComposeSend, NewReplyAndForwardArriveWithTheirRecipientsSubjectsAndQuotes) {
    const QString t = token();
    MailHeaderItem source;
    source.fa = QStringLiteral("ann@zelvora.test");
    source.s = QStringLiteral("Plans ") + t;
    source.d = QDateTime(QDate(2025, 3, 7), QTime(9, 5, 1), Qt::UTC);
    const MailBody sourceBody{std::nullopt, QStringLiteral("first line\nsecond line"), std::nullopt, {}};
    // An empty to, cc or subject leaves the dialog's own value in place, which is how the reply
    // case shows that To and "Re: Plans" come from the source. The first case expects two
    // deliveries, as its To and its plus-addressed Cc both end in ann's inbox.
    struct Case {
        ComposeMode mode;
        QString to, cc, subject;
        int deliveries;
        QString expectedSubject;
        QString bodyHas;
    } cases[] = {
        {ComposeMode::create, QStringLiteral("Ann <ann@zelvora.test>"), QStringLiteral("ann+cc@zelvora.test"), QStringLiteral("New ") + t, 2,
         QStringLiteral("New ") + t, QStringLiteral("hello from the compose")},
        {ComposeMode::reply, QString(), QString(), QString(), 1, QStringLiteral("Re: Plans ") + t, QStringLiteral("> second line")},
        {ComposeMode::forward, QStringLiteral("ann@zelvora.test"), QString(), QString(), 1, QStringLiteral("Fwd: Plans ") + t,
         QStringLiteral("Subject: Plans ") + t},
    };
    for (const Case& k : cases) {
        MailComposeOptions o;
        o.mode = k.mode;
        if (k.mode != ComposeMode::create) {
            o.source = source;
            o.sourceBody = sourceBody;
        }
        MailComposeDialog* c = openAs(ann(), o);
        ASSERT_TRUE(c);
        if (!k.to.isEmpty()) c->state()._to->setText(k.to);
        if (!k.cc.isEmpty()) c->state()._cc->setText(k.cc);
        if (!k.subject.isEmpty()) c->state()._subject->setText(k.subject);
        // The typed text goes in front of what the dialog filled in; replacing the body would lose
        // the quote that bodyHas looks for.
        c->state()._body->setPlainText(QStringLiteral("hello from the compose") + c->state()._body->toPlainText());
        press(c, "mailSend");
        // While it goes: the controls wait, the send button says so, the fields stay editable.
        EXPECT_TRUE(c->state()._sending);
        EXPECT_EQ(c->findChild<QPushButton*>(QStringLiteral("mailSend"))->text(), tr("mailSending"));
        for (const char* name : {"mailComposeCancel", "mailSendToSelf", "mailSaveDraft", "mailSend"})
            EXPECT_FALSE(c->findChild<QPushButton*>(QString::fromLatin1(name))->isEnabled()) << name;
        EXPECT_TRUE(c->state()._body->isEnabled());
        if (k.mode == ComposeMode::create) { EXPECT_TRUE(shot(window.get(), QStringLiteral("modal-sending-en"))); }
        ASSERT_TRUE(closedWith(true)) << exim->log().toStdString();
        const QList<MailHeaderItem> rows = arrived(k.expectedSubject, k.deliveries);
        ASSERT_EQ(rows.size(), k.deliveries) << k.expectedSubject.toStdString() << exim->log().toStdString();
        EXPECT_EQ(rows[0].s, k.expectedSubject);
        EXPECT_EQ(rows[0].fa, QStringLiteral("ann@zelvora.test"));
        EXPECT_EQ(rows[0].ta, QStringLiteral("ann@zelvora.test"));
        // The checks above need only the listed headers; the text takes a fetch of its own, by the
        // uid of the first row.
        const MailBody body = awaitTask(emailService().fetchMessage(ann(), QStringLiteral("INBOX"), std::nullopt, rows[0].uid), 60000);
        EXPECT_TRUE(body.plain.value_or(QString()).contains(k.bodyHas)) << body.plain.value_or(QString()).toStdString();
    }
}

TEST_F(ComposeSend, ASkippedAttachmentIsNamedAndTheRestArrivesWhole) {
    const QString t = token();
    QByteArray pdf("%PDF-1.4\n");
    // Bytes 0 to 250 over and over, ending at 238 after eleven full rounds. They include zero, CR,
    // LF and values above 127, which any treatment as text would change.
    for (int i = 0; i < 3000; ++i) pdf += char(i % 251);
    MailComposeOptions o;
    o.initialTo = QStringLiteral("ann@zelvora.test");
    o.initialSubject = QStringLiteral("Files ") + t;
    // One real file, one path with no file behind it, and one directory. The last two are skipped,
    // and the message must name them in this order.
    o.initialAttachments = {file(QStringLiteral("chat.pdf"), pdf), QDir(files.path()).filePath(QStringLiteral("gone.pdf")), files.path()};
    MailComposeDialog* c = openAs(ann(), o);
    ASSERT_TRUE(c);
    press(c, "mailSend");
    ASSERT_TRUE(closedWith(true)) << exim->log().toStdString();
    const QString expected = L10nService::instance().t(QStringLiteral("mailAttachmentSkipped"),
                                                      {{QStringLiteral("names"), QStringLiteral("gone.pdf, ") + QFileInfo(files.path()).fileName()}});
    // Skipping files does not fail the send: the dialog has closed with true, and this message is
    // how the user learns what was left out.
    EXPECT_EQ(message(), expected);
    const QList<MailHeaderItem> rows = arrived(t);
    ASSERT_EQ(rows.size(), 1);
    const MailBody body = awaitTask(emailService().fetchMessage(ann(), QStringLiteral("INBOX"), std::nullopt, rows[0].uid), 60000);
    ASSERT_EQ(body.attachments.size(), 1);
    EXPECT_EQ(body.attachments[0].name, QStringLiteral("chat.pdf"));
    const QString back = QDir(files.path()).filePath(QStringLiteral("back.pdf"));
    // Saving the file back from the server covers both the encoding on the way out and the
    // decoding on the way in.
    awaitTask(emailService().downloadImapAttachment(ann(), QStringLiteral("chat.pdf"), QStringLiteral("INBOX"), back, std::nullopt, rows[0].uid), 60000);
    QFile f(back);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), pdf) << "byte for byte";
}

TEST_F(ComposeSend, ASentComposeRemovesItsDraft) {
    const QString t = token();
    MailComposeDialog* c = openAs(ann());
    ASSERT_TRUE(c);
    c->state()._to->setText(QStringLiteral("ann@zelvora.test"));
    c->state()._subject->setText(QStringLiteral("Draft then send ") + t);
    QTimer* timer = c->findChild<QTimer*>(QStringLiteral("mailComposeAutoSave"));
    ASSERT_TRUE(timer->isActive());
    // With the timer stopped, the direct call below decides when the draft is saved, and no timed
    // save can come between the checks.
    timer->stop();
    c->_autoSave();
    // Read now, because the dialog that holds the id is gone once the mail is sent. The id is set
    // before the draft can be found in the repository, hence the polling.
    const QString id = c->state()._draftId;
    QTRY_VERIFY_WITH_TIMEOUT(mailDraftRepository().byId(id).has_value(), 30000);
    press(c, "mailSend");
    ASSERT_TRUE(closedWith(true)) << exim->log().toStdString();
    // Polled again, as the draft's removal may finish after the dialog has closed.
    QTRY_VERIFY_WITH_TIMEOUT(!mailDraftRepository().byId(id).has_value(), 30000);
    ASSERT_EQ(arrived(t).size(), 1);
}

TEST_F(ComposeSend, FailuresKeepTheComposeOpenWithTheirText) {
    const RefusedPort refused;
    const int deadPort = refused.port();
    ASSERT_NE(deadPort, 0);
    // Must be larger than the server on the small port accepts, or the second case would be sent
    // instead of failing.
    QByteArray big(40 * 1024, 'x');
    // A port of 0 stands for the server's normal STARTTLS port and is swapped for it when the
    // account is made.
    struct Case {
        const char* what;
        int port;
        QString to;
        bool bigAttachment;
    } cases[] = {
        {"refused recipient", 0, QStringLiteral("refused@zelvora.test"), false},
        {"size limit", exim->ports().small, QStringLiteral("ann@zelvora.test"), true},
        {"no server", deadPort, QStringLiteral("ann@zelvora.test"), false},
    };
    emailService().setTimeLimitsForTests({});
    for (const Case& k : cases) {
        MailComposeOptions o;
        o.initialTo = k.to;
        o.initialSubject = QStringLiteral("fails");
        o.initialBody = QStringLiteral("keep every word");
        if (k.bigAttachment) o.initialAttachments = {file(QStringLiteral("big.bin"), big)};
        MailComposeDialog* c = openAs(ann(k.port ? k.port : exim->ports().starttls), o);
        ASSERT_TRUE(c);
        press(c, "mailSend");
        // closedWith cannot be used here, since a failed send leaves the dialog open; the end of
        // the attempt shows only in this flag.
        QTRY_VERIFY_WITH_TIMEOUT(!c->state()._sending, 60000);
        // An ASSERT, because the next lines dereference the optional.
        ASSERT_TRUE(c->state()._error) << k.what;
        EXPECT_FALSE(c->state()._error->isEmpty()) << k.what;
        EXPECT_FALSE(c->state()._error->startsWith(tr("uiUnexpectedError"))) << "the failure's own text";
        EXPECT_TRUE(c->findChild<QLabel*>(QStringLiteral("mailComposeError"))->isVisible()) << k.what;
        EXPECT_FALSE(result->has_value()) << k.what;
        EXPECT_EQ(c->state()._body->toPlainText(), QStringLiteral("keep every word")) << k.what;
        EXPECT_TRUE(c->findChild<QPushButton*>(QStringLiteral("mailSend"))->isEnabled()) << k.what;
        // Made a std::string so that the text is compared and not the two pointers.
        if (std::string(k.what) == "refused recipient") { EXPECT_TRUE(shot(window.get(), QStringLiteral("modal-send-failed-en"))); }
        // Closed by hand before the next case: the window is reused, and openAs would otherwise
        // find this dialog again.
        c->_finish(false);
        ASSERT_TRUE(closedWith(false));
    }
}

} // namespace
} // namespace zelvora::test
