/*
 * Runs MailMoveCopy against a started mail server and reads the outcome back through a second IMAP
 * session. MoveHostPage supplies the page state and the real engine source, and notes refreshes,
 * box loads and the text and duration of snack bars. A test calls startServer() first, since
 * account() takes its ports from the running server, then reads rows with rowsOf(), lets `moves`
 * act and compares what look() returns. Repositories, pooled connections and preferences are
 * process-wide, so MoveFixture resets them on both sides of a test.
 */
#pragma once

#include "mail/mail_servers.h"

#include "models/app_database.h"
#include "platform/preferences.h"
#include "repositories/email_account_repository.h"
#include "repositories/library_tree_repository.h"
#include "repositories/mail_attachment_file_repository.h"
#include "repositories/mail_folder_repository.h"
#include "services/mail/email_service.h"
#include "services/mail/mail_transport.h"
#include "services/settings/l10n_service.h"
#include "support/await_task.h"
#include "support/qstring_print.h"
#include "support/recording_preferences.h"
#include "support/session_workspace.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/icons/icon_painter.h"
#include "ui/mail/mail_move_copy.h"
#include "ui/mail/mail_page_source.h"
#include "ui/mail/mail_move_dialog.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {

// The mail screen as the moves see it: its state, the page's rules for accounts, mailboxes and
// device keys, and a record of what was asked of it.
class MoveHostPage : public QWidget, public MailMoveCopyHost {
  public:
    MoveHostPage() {
        resize(900, 600);
        installEventFilter(this);
    }
    MailPageState s;
    int sessionNo = 1;
    int changes = 0;
    QStringList calls;
    QStringList snacks;
    // Filled together with `snacks`, so the same index means the same bar.
    QList<int> snackSeconds;

    MailPageState& pageState() override { return s; }
    void pageChanged() override { ++changes; }
    std::optional<EmailAccount> accountFor(const MailHeaderItem& h) const override {
        if (h.acc)
            if (const EmailAccount* a = EmailAccountRepository::instance().byId(*h.acc)) return *a;
        return s._account;
    }
    std::optional<QString> mailboxFor(const MailHeaderItem& h) const override {
        if (!h.box) return s._view == u"IMAP_FOLDER" ? s._imapPath : std::nullopt;
        if (h.box->compare(QLatin1String("INBOX"), Qt::CaseInsensitive) == 0) return std::nullopt;
        return h.box;
    }
    std::optional<QString> effectiveId(const MailHeaderItem& h) const override {
        // A blank Message-ID counts as none: with mid " " and seq 4 the key is "seq:4". The
        // prefixes keep sequence number 4 and UID 4 apart.
        if (h.mid && !h.mid->trimmed().isEmpty()) return h.mid->trimmed();
        if (h.seq) return QStringLiteral("seq:") + QString::number(*h.seq);
        if (h.uid) return QStringLiteral("uid:") + QString::number(*h.uid);
        return std::nullopt;
    }
    void loadBoxes(const EmailAccount& account) override { calls << QStringLiteral("boxes:") + account.id; }
    void refreshCurrentList() override { calls << QStringLiteral("refresh"); }
    MailPageSource& source() override { return MailPageSource::engine(); }
    QWidget* hostWidget() override { return this; }
    int session() const override { return sessionNo; }

  protected:
    // ChildPolished comes once the child is built; at ChildAdded its constructor may still be
    // running and the cast to TimedSnackBar would fail. Only direct children of the host are
    // noticed.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Each bar once, when it is first shown with its text.
        if (watched == this && event->type() == QEvent::ChildPolished)
            if (auto* bar = qobject_cast<TimedSnackBar*>(static_cast<QChildEvent*>(event)->child()))
                if (!_seen.contains(bar)) {
                    _seen << bar;
                    snacks << bar->message();
                    // Cut to whole seconds, so 2500 ms is recorded as 2.
                    snackSeconds << int(std::chrono::duration_cast<std::chrono::seconds>(bar->duration()).count());
                }
        return QWidget::eventFilter(watched, event);
    }

  private:
    // QPointer turns null when its bar is deleted, so a new bar at the same address is not taken
    // for one already noted.
    QList<QPointer<TimedSnackBar>> _seen;
};

inline MailboxInfo ms3mBox(const QString& path, MailboxRole role = MailboxRole::other, bool selectable = true) {
    MailboxInfo b;
    b.path = path;
    // "Work/2026" is named "2026"; a path without a slash is its own name.
    b.name = path.section(u'/', -1);
    b.delimiter = QStringLiteral("/");
    b.role = role;
    b.selectable = selectable;
    return b;
}

class MoveFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<RecordingPreferences>());
        // Comes before ensureTable(), which works on the session's database; the unloads then drop
        // what the repositories still hold from an earlier test.
        db = openFreshSessionDatabase();
        EmailAccountRepository::ensureTable(database().sql());
        EmailAccountRepository::instance().unload();
        MailFolderRepository::instance().unload();
        MailAttachmentFileRepository::instance().unload();
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        // Bodies are cached by account and UID, and every test's server starts at UID 1.
        emailService().dropAllPooled();
        emailService().clearCachesForTests();
        host = std::make_unique<MoveHostPage>();
        host->show();
        moves = new MailMoveCopy(*host);
    }
    void TearDown() override {
        host.reset();
        // Without this, objects given to deleteLater() could outlive the repositories and the
        // database torn down below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        emailService().dropAllPooled();
        MailConnection::setExtraTrustForTests({});
        EmailAccountRepository::instance().unload();
        MailFolderRepository::instance().unload();
        MailAttachmentFileRepository::instance().unload();
        setSessionDatabase(nullptr);
        Preferences::setInstance(nullptr);
    }
    // A started server, or a failure recorded and null.
    std::unique_ptr<MailServer> startServer(const QStringList& boxes = {}) {
        // The caller owns the server and must keep it while its accounts connect. A failed start
        // gives null; a mailbox that can't be made only marks the test as failed, and the server
        // is still returned.
        auto server = std::make_unique<MailServer>();
        if (!server->start()) {
            ADD_FAILURE() << server->error().toStdString();
            return nullptr;
        }
        for (const QString& b : boxes)
            if (!server->createMailbox(b)) ADD_FAILURE() << "no mailbox " << b.toStdString();
        MailConnection::setExtraTrustForTests(server->trust());
        return server;
    }
    EmailAccount account(const QString& id, const QString& type, const MailServer* server = nullptr) {
        EmailAccount a;
        a.id = id;
        a.displayName = id;
        a.emailAddress = id + QStringLiteral("@example.org");
        // The login is the same for all accounts, so two accounts on one server see the same
        // mailboxes.
        a.username = QString::fromLatin1(MailServer::kUser);
        a.password = QString::fromUtf8(MailServer::kPassword);
        a.incomingType = type;
        a.incomingHost = QStringLiteral("127.0.0.1");
        a.incomingSsl = true;
        // Without a server the port is 1, for accounts that need no connection; "pop3" takes the
        // POP3S port and other types the IMAPS port.
        a.incomingPort = !server ? 1 : type == u"pop3" ? server->pop3sPort() : server->imapsPort();
        a.outgoingHost = QStringLiteral("127.0.0.1");
        EmailAccountRepository::instance().upsert(a);
        return a;
    }
    static QByteArray message(int n, bool withId = true) {
        QByteArray m = "From: s" + QByteArray::number(n) + "@example.org\r\nTo: ann@example.org\r\nSubject: move " +
                       QByteArray::number(n) + "\r\nDate: Mon, " + QByteArray::number(n) + " Feb 2026 10:00:00 +0000\r\n";
        if (withId) m += "Message-ID: <mv" + QByteArray::number(n) + "@example.org>\r\n";
        return m + "\r\nbody " + QByteArray::number(n) + "\r\n";
    }
    // Subjects and flags of a mailbox as a second session sees them.
    static QStringList look(const MailServer& server, const QString& box) {
        using std::chrono::milliseconds;
        ImapClient c;
        awaitTask(c.connectTo(QStringLiteral("127.0.0.1"), server.imapsPort(), true, milliseconds(15000)), 20000);
        awaitTask(c.login(QString::fromLatin1(MailServer::kUser), QString::fromUtf8(MailServer::kPassword), milliseconds(15000)), 20000);
        // EXAMINE opens the mailbox read-only, so looking changes no flags. If it fails, as for a
        // mailbox that does not exist, the result is empty, just as for one without mail.
        const ImapReply sel = awaitTask(c.command("EXAMINE " + ImapClient::quoted(ImapClient::encodeMailboxName(box).value()), milliseconds(15000)), 20000);
        QStringList out;
        if (sel.ok()) {
            const ImapReply r = awaitTask(c.command("FETCH 1:* (FLAGS ENVELOPE)", milliseconds(15000)), 20000);
            for (const auto& t : r.untaggedTokens()) {
                // A FETCH reply reads "* 1 FETCH (...)", so the list is the fourth token; shorter
                // replies such as "* 3 EXISTS" are passed over.
                if (t.size() < 4 || !t[3].isList()) continue;
                QString subject;
                QStringList flags;
                for (qsizetype i = 0; i + 1 < t[3].items.size(); i += 2) {
                    const QByteArray name = t[3].items[i].text;
                    // \Recent is left out because the server sets it by session, so it says
                    // nothing about the move.
                    if (name == "FLAGS")
                        for (const auto& f : t[3].items[i + 1].items)
                            if (f.text != "\\Recent") flags << QString::fromLatin1(f.text);
                    // An IMAP envelope starts with date and subject, hence index 1.
                    if (name == "ENVELOPE" && t[3].items[i + 1].items.size() > 1)
                        subject = QString::fromUtf8(t[3].items[i + 1].items[1].text);
                }
                flags.sort();
                // Gives "move 3 \Flagged \Seen", or just "move 3" when no flag is set.
                out << (flags.isEmpty() ? subject : subject + u' ' + flags.join(u' '));
            }
        }
        awaitTask(c.logout(milliseconds(5000)), 10000);
        // Sorted as text, so expected lists need "move 10" before "move 2".
        out.sort();
        return out;
    }
    // The server's rows of a mailbox as the screen lists them.
    QList<MailHeaderRef> rowsOf(const EmailAccount& a, const std::optional<QString>& box = std::nullopt) {
        // Without a box the inbox is read. The rows are only returned; a test that needs them on
        // the page puts them into host->s itself.
        const QList<MailHeaderItem> rows = box ? awaitTask(emailService().fetchImapMailbox(a, *box, false), 60000)
                                               : awaitTask(emailService().fetchInbox(a), 60000);
        QList<MailHeaderRef> out;
        for (const MailHeaderItem& h : rows) out << std::make_shared<const MailHeaderItem>(h);
        return out;
    }

    std::shared_ptr<AppDatabase> db;
    std::unique_ptr<MoveHostPage> host;
    MailMoveCopy* moves = nullptr;
};

// Waits until a dialog of that name shows, for at most ten seconds.
template <class D = QDialog> D* ms3mDialog(QWidget* host, const QString& name) {
    D* found = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        found = host->findChild<D*>(name);
        return found && found->isVisible();
    }, 10000);
    // A dialog that was found but did not become visible in time counts as missing, so the caller
    // gets null.
    return shown ? found : nullptr;
}

} // namespace zelvora::test
