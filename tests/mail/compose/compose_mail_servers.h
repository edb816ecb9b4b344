/*
 * Runs a real mail path for sends: Exim takes the message by SMTP and hands it to Dovecot, whose
 * inbox is then read back over IMAP. A suite calls start() once and checks failure before using
 * ann(), which builds an account from the ports of the running servers. A test puts a token() in
 * its subject and lets arrived() poll for it, so messages from other tests in the shared inbox do
 * not match.
 */
#pragma once

#include "mail/mail_exim.h"
#include "mail/mail_servers.h"
#include "models/email_account.h"
#include "models/mail_header_item.h"
#include "services/mail/email_service.h"
#include "services/mail/mail_transport.h"
#include "support/await_task.h"

#include <QDateTime>
#include <QTest>

namespace zelvora::test {

// Exim on loopback delivering into Dovecot, started once for a suite, and Ann's account on them.
struct Mc1MailServers {
    static inline MailServer* dovecot = nullptr;
    static inline EximServer* exim = nullptr;
    // Stays empty while both servers start; otherwise it holds the error of the one that did not.
    static inline QString failure;

    static void start() {
        MailServer::Options options;
        options.lmtp = true;
        dovecot = new MailServer(options);
        if (!dovecot->start()) {
            failure = dovecot->error();
            // Exim is not created without Dovecot, so its pointer stays null here.
            return;
        }
        exim = new EximServer(*dovecot, QString::fromLatin1(MailServer::kUser), QString::fromUtf8(MailServer::kPassword));
        if (!exim->start()) failure = exim->error();
    }
    static void stop() {
        // Pooled connections are dropped while the servers still run, and Exim goes before the
        // Dovecot object it was built on.
        emailService().dropAllPooled();
        delete exim;
        exim = nullptr;
        delete dovecot;
        dovecot = nullptr;
    }
    static EmailAccount ann(int smtpPort = 0) {
        EmailAccount a;
        a.id = QStringLiteral("acc1");
        a.displayName = QStringLiteral("Ann Lee");
        a.emailAddress = QStringLiteral("ann@zelvora.test");
        a.username = QString::fromLatin1(MailServer::kUser);
        a.password = QString::fromUtf8(MailServer::kPassword);
        a.incomingType = QStringLiteral("imap");
        a.incomingHost = QStringLiteral("127.0.0.1");
        // Dovecot must be running here, and Exim too unless the caller passes its own smtpPort.
        a.incomingPort = dovecot->imapsPort();
        a.incomingSsl = true;
        a.outgoingHost = QStringLiteral("127.0.0.1");
        a.outgoingPort = smtpPort ? smtpPort : exim->ports().starttls;
        a.outgoingSecurity = QStringLiteral("starttls");
        return a;
    }
    static QString token() {
        static int n = 0;
        // The counter keeps two tokens made in the same millisecond apart.
        return QStringLiteral("mc1tok%1x%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(++n);
    }
    // The inbox rows whose subject holds `text`, once there are `count` of them.
    static QList<MailHeaderItem> arrived(const QString& text, int count = 1) {
        QList<MailHeaderItem> found;
        (void)QTest::qWaitFor(
            [&] {
                // Cleared in each round, or a message seen twice would count twice.
                found.clear();
                try {
                    // Dropping the pool makes each round fetch over a new connection. A fetch that
                    // throws counts as nothing found yet and is tried again.
                    emailService().dropAllPooled();
                    for (const MailHeaderItem& row : awaitTask(emailService().fetchImapMailbox(ann(), QStringLiteral("INBOX"), true), 30000))
                        if (row.s.contains(text)) found << row;
                } catch (const std::exception&) {
                }
                return found.size() >= count;
            },
            30000);
        // After a timeout this is what the last round found, so callers must check the size.
        return found;
    }
};

} // namespace zelvora::test
