#pragma once

#include "models/email_account.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace zelvora::test {

// A loopback port free at this moment; another process may take it before the server binds it.
int freeLoopbackPort();
// `count` such ports, all different: each is held while the next is probed.
QList<int> freeLoopbackPorts(int count);
// Runs `startOnce` again, on fresh ports, while the failure it left in `error` says a port was
// taken between the probe and the bind; at most eight tries.
bool startRetryingTakenPorts(const std::function<bool()>& startOnce, const QString& error);

// A mail server started as the leader of a process group of its own, and ended with every process
// it started at once: stopped their own way, Dovecot's services took a second to take leave at the
// end of every mail test. The servers' files live in the test's folder, which goes after them.
void startServerGroup(QProcess& process, const QString& program, const QStringList& arguments);
void endServerGroup(QProcess& process);

class MailServer;
// An IMAP account of the server's user over TLS from the first byte, under `id`.
EmailAccount imapsAccount(const MailServer& server, const QString& id);

// The mail engine's work that nobody awaits (the Sent copy, prefetches, cache saves) has ended, or
// a minute passed. A test that ends before it leaves that work suspended on a stopped server.
bool mailEngineSettled();

// The two personal namespace layouts the engine meets: Dovecot's default (no prefix, "/") and the
// stock setting of several other servers ("INBOX." with "."). Tests run the engine on each.
struct MailLayout {
    const char* name;
    bool inboxPrefix;  // MailServer::Options::inboxPrefixNamespace
    const char* prefix; // where new boxes go: "" or "INBOX."
    const char* delimiter;
};
const QList<MailLayout>& mailLayouts();

// The template of a mail server's temporary folder. As root, the servers' own users (Dovecot's
// auth process, the mail user, Exim's) must pass through every folder above it; a private
// temporary folder (a benchmark's own home, 0700) stops them, and every login fails as a
// "Temporary authentication failure". Below such a folder it is made in /tmp instead.
QString mailServerFolderTemplate();

// Dovecot on 127.0.0.1, started by the test as its own process with its own config, free ports,
// a passwd-file user and a Maildir under a temporary folder, TLS with a certificate made here.
// Stopped by the destructor. Nothing listens anywhere but 127.0.0.1.
class MailServer {
  public:
    struct Options {
        bool ssl = true;                // false: no TLS at all, so no STARTTLS either
        QString capabilities;           // replaces the IMAP capability list when set
        bool inboxPrefixNamespace = false; // "INBOX." namespace with "." instead of "/"
        QByteArray password = kPassword;
        // Lines inside the inbox namespace block ("mailbox \"Sent Items\" {\n special_use = \\Sent\n}").
        QString namespaceLines;
        // An LMTP listener, for the mail Exim delivers ("ann+anything@…" reaches ann).
        bool lmtp = false;
    };
    static constexpr const char* kUser = "ann";
    // Not ASCII and with quotes: our LOGIN sends it as a literal.
    static constexpr const char* kPassword = "p\xC3\xA4ssword \"quoted\"";

    explicit MailServer(Options options);
    MailServer() : MailServer(Options{}) {}
    ~MailServer();

    // False with the reason in `error()` when Dovecot is missing or does not come up.
    bool start();
    QString error() const { return _error; }

    int imapPort() const { return _imap; }   // plain, STARTTLS offered when ssl
    int imapsPort() const { return _imaps; } // TLS from the first byte
    int pop3Port() const { return _pop3; }
    int pop3sPort() const { return _pop3s; }
    int lmtpPort() const { return _lmtp; }
    QList<QSslCertificate> trust() const { return _trust; }
    QString folder() const { return _dir.path(); }

    // doveadm against this server; its exit code 0 gives true.
    bool doveadm(const QStringList& args, QByteArray* out = nullptr);
    // Closes the user's open IMAP connections.
    bool kick() { return doveadm({QStringLiteral("kick"), QString::fromLatin1(kUser)}); }
    bool createMailbox(const QString& name);
    // Writes a message file into a Maildir folder ("" is the inbox, else the folder's name).
    void addMessage(const QByteArray& rfc822, const QString& folder = {});

  private:
    bool _startOnce();
    QString _maildir(const QString& folder) const;

    Options _options;
    QTemporaryDir _dir;
    QProcess _process;
    QString _error;
    QString _config;
    QString _greeting;
    int _imap = 0, _imaps = 0, _pop3 = 0, _pop3s = 0, _lmtp = 0;
    QList<QSslCertificate> _trust;
    int _messages = 0;
    bool _root = false;
};

} // namespace zelvora::test
