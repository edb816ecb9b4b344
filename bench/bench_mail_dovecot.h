#pragma once
// Dovecot on 127.0.0.1 for the mail screen's benchmarks, with curl beside it as the floor's client.
// Included once per benchmark program: it brings the tests' server fixture with it.

#include "bench_support.h"

#include "mail/mail_servers.cpp"

#include "models/email_account.h"
#include "services/mail/email_service.h"
#include "services/mail/mail_transport.h"

#include <QProcess>
#include <QStringList>

namespace zelvora::bench {

class MailBenchDovecot {
  public:
    static constexpr const char* kPassword = "bench-pw";

    // False with a warning when Dovecot does not come up.
    bool start(const QStringList& boxes) {
        test::MailServer::Options options;
        options.password = kPassword;
        _server = std::make_unique<test::MailServer>(options);
        if (!_server->start()) {
            qWarning("dovecot: %s", qPrintable(_server->error()));
            _server.reset();
            return false;
        }
        for (const QString& box : boxes)
            if (!_server->createMailbox(box)) qWarning("no %s mailbox", qPrintable(box));
        MailConnection::setExtraTrustForTests(_server->trust());
        _ca = _server->folder() + QStringLiteral("/relay_cert.pem");
        atFinish([this] {
            emailService().dropAllPooled();
            _server.reset();
        });
        return true;
    }
    bool up() const { return bool(_server); }
    test::MailServer& server() { return *_server; }

    EmailAccount account() const {
        EmailAccount a;
        a.id = QStringLiteral("mail-bench-screen");
        a.displayName = QStringLiteral("Bench");
        a.emailAddress = QStringLiteral("ann@zelvora.test");
        a.username = QString::fromLatin1(test::MailServer::kUser);
        a.password = QString::fromLatin1(kPassword);
        a.incomingType = QStringLiteral("imap");
        a.incomingHost = QStringLiteral("127.0.0.1");
        a.incomingPort = _server ? _server->imapsPort() : 0;
        a.incomingSsl = true;
        return a;
    }

    QString url(const QString& path = {}) const {
        return QStringLiteral("imaps://127.0.0.1:%1/").arg(_server->imapsPort()) + path;
    }
    QStringList curlBase() const {
        return {QStringLiteral("-sS"), QStringLiteral("--cacert"), _ca, QStringLiteral("-u"),
                QString::fromLatin1(test::MailServer::kUser) + u':' + QString::fromLatin1(kPassword)};
    }
    // One curl run, connections reused across its `--next` parts; the output when it succeeded.
    std::optional<QByteArray> curl(const QStringList& args) const {
        QProcess p;
        p.start(QStringLiteral("curl"), args);
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            qWarning("curl exit %d: %s", p.exitCode(), p.readAllStandardError().constData());
            return std::nullopt;
        }
        return p.readAllStandardOutput();
    }

    bool doveadm(const QStringList& args, QByteArray* out = nullptr) { return _server->doveadm(args, out); }
    bool expunge(const QString& box) {
        return doveadm({QStringLiteral("expunge"), QStringLiteral("-u"), QString::fromLatin1(test::MailServer::kUser),
                        QStringLiteral("mailbox"), box, QStringLiteral("all")});
    }
    // The UIDs in the box, indexing new files on the way (so no figure pays for it).
    QList<qint64> uids(const QString& box) {
        QByteArray out;
        QList<qint64> found;
        if (!doveadm({QStringLiteral("search"), QStringLiteral("-u"), QString::fromLatin1(test::MailServer::kUser),
                      QStringLiteral("mailbox"), box, QStringLiteral("all")},
                     &out))
            return found;
        for (const QByteArray& line : out.split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() == 2) found << fields.at(1).toLongLong();
        }
        return found;
    }
    // The box's messages and how many carry \Deleted.
    std::pair<int, int> counts(const QString& box) {
        QByteArray all, deleted;
        const QString user = QString::fromLatin1(test::MailServer::kUser);
        if (!doveadm({QStringLiteral("search"), QStringLiteral("-u"), user, QStringLiteral("mailbox"), box, QStringLiteral("all")}, &all) ||
            !doveadm({QStringLiteral("search"), QStringLiteral("-u"), user, QStringLiteral("mailbox"), box, QStringLiteral("deleted")}, &deleted))
            return {-1, -1};
        return {int(all.count('\n')), int(deleted.count('\n'))};
    }

  private:
    std::unique_ptr<test::MailServer> _server;
    QString _ca;
};

} // namespace zelvora::bench
