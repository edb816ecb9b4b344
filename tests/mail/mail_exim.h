#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

namespace zelvora::test {

class MailServer;

// Exim on 127.0.0.1 in the foreground (`exim -C <conf> -bdf -oX <ports>`), with a config written
// here, delivering every accepted recipient over LMTP into the given Dovecot (started with
// `lmtp`), whose certificate it shares. Each port shows one server behaviour. Stopped by the
// destructor.
class EximServer {
  public:
    struct Ports {
        int starttls = 0;   // STARTTLS; PLAIN and LOGIN only after it
        int tls = 0;        // TLS from the first byte; PLAIN and LOGIN
        int loginOnly = 0;  // STARTTLS offered; LOGIN alone, also before TLS
        int plainFails = 0; // PLAIN offered and always refused, LOGIN works
        int plainOnly = 0;  // PLAIN alone
        int noAuth = 0;     // STARTTLS offered, no AUTH
        int clear = 0;      // neither STARTTLS nor TLS; PLAIN and LOGIN in clear
        int small = 0;      // as `starttls`, with a message size limit of 20 KB
    };
    static constexpr const char* kRefusedLocalPart = "refused";
    static constexpr qint64 kSmallLimit = 20 * 1024;

    EximServer(const MailServer& dovecot, QString user, QString password);
    ~EximServer();

    bool start();
    QString error() const { return _error; }
    const Ports& ports() const { return _ports; }
    // Exim's main log, for a failing test's message.
    QString log() const;

  private:
    bool _startOnce();
    QString _banner;
    const MailServer& _dovecot;
    QString _user, _password;
    QTemporaryDir _dir;
    QProcess _process;
    QString _error;
    Ports _ports;
};

// Dovecot with LMTP and Exim in front of it, for a whole test suite; the reason in `failure`
// when either does not come up.
struct MailSendServers {
    MailServer* dovecot = nullptr;
    EximServer* exim = nullptr;
    QString failure;
    void start();
    void stop();
};

// Every URL of the autoconfiguration to the stand-in at `base`, as "/" + host + path.
QUrl mailStandInUrl(const QString& base, const QUrl& url);

} // namespace zelvora::test
