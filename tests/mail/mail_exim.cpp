#include "mail/mail_exim.h"

#include "mail/mail_servers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvora::test {

namespace {

// Exim's expansion language quotes with backslashes inside braces.
QString eximQuoted(const QString& text) {
    QString out;
    for (QChar c : text) {
        // A password such as a$b} becomes a\$b\}, so it neither starts a variable nor closes the
        // surrounding condition early.
        if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}') || c == QLatin1Char('$')) out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

} // namespace

// Keeps only a reference to the Dovecot server, which must therefore outlive this object.
EximServer::EximServer(const MailServer& dovecot, QString user, QString password)
    : _dovecot(dovecot), _user(std::move(user)), _password(std::move(password)), _dir(mailServerFolderTemplate()) {}

// The destructor body runs before the members are destroyed, so the process group is ended before
// the temporary folder holding its spool and logs goes.
EximServer::~EximServer() { endServerGroup(_process); }

QString EximServer::log() const {
    QFile f(_dir.path() + QStringLiteral("/log/mainlog"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll().right(4000));
}

// An attempt may follow a failed one on the same object: each picks new ports and rewrites the
// config, while the folder stays.
bool EximServer::start() {
    // Exim gives up at once (no startup retries) when a test beside us took a port first.
    return startRetryingTakenPorts([this] { return _startOnce(); }, _error);
}

bool EximServer::_startOnce() {
    const QString exim = QStandardPaths::findExecutable(QStringLiteral("exim"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (exim.isEmpty()) {
        _error = QStringLiteral("exim is not installed (scripts/install-deps.sh installs exim4-daemon-light)");
        return false;
    }
    if (geteuid() != 0) {
        _error = QStringLiteral("Exim's daemon needs root");
        return false;
    }
    if (!_dir.isValid() || _dovecot.lmtpPort() == 0) {
        _error = QStringLiteral("no folder, or Dovecot without LMTP");
        return false;
    }
    const QString t = _dir.path();
    // QTemporaryDir creates its folder for the owner alone, and Exim's own user could not enter
    // it.
    chmod(QFile::encodeName(t).constData(), 0755);
    for (const char* sub : {"spool", "log"}) QDir(t).mkpath(QString::fromLatin1(sub));
    // Exim's receiving and delivering processes run as its own user, which must reach all this.
    const passwd* eximUser = getpwnam("Debian-exim");
    // Without that account the files stay with root.
    const uid_t uid = eximUser ? eximUser->pw_uid : 0;
    const gid_t gid = eximUser ? eximUser->pw_gid : 0;
    for (const char* sub : {"spool", "log"}) (void)::chown(QFile::encodeName(t + QLatin1Char('/') + QString::fromLatin1(sub)).constData(), uid, gid);
    const QString cert = t + QStringLiteral("/cert.pem"), key = t + QStringLiteral("/key.pem");
    // Works on copies because owner and mode change below. On a further attempt copy does not
    // overwrite, and the existing files stay in use.
    QFile::copy(_dovecot.folder() + QStringLiteral("/relay_cert.pem"), cert);
    QFile::copy(_dovecot.folder() + QStringLiteral("/relay_key.pem"), key);
    for (const QString& f : {cert, key}) {
        (void)::chown(QFile::encodeName(f).constData(), uid, gid);
        chmod(QFile::encodeName(f).constData(), 0600);
    }

    // The ports are only free at this moment, not reserved, until Exim binds them.
    const QList<int> free = freeLoopbackPorts(8);
    _ports.starttls = free[0];
    _ports.tls = free[1];
    _ports.loginOnly = free[2];
    _ports.plainFails = free[3];
    _ports.plainOnly = free[4];
    _ports.noAuth = free[5];
    _ports.clear = free[6];
    _ports.small = free[7];
    const Ports& p = _ports;
    // Our own banner: the probe below must not take another test's server on a reused port for ours.
    _banner = QStringLiteral("zelvora-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(quintptr(this), 0, 16);
    const auto port = [](int n) { return QString::number(n); };
    const QString user = eximQuoted(_user), pass = eximQuoted(_password);
    // Conditions by the port the client reached.
    const auto on = [&](std::initializer_list<int> list) {
        QString out = QStringLiteral("or{");
        for (int n : list) out += QStringLiteral("{eq{$interface_port}{%1}}").arg(n);
        return out + QStringLiteral("}");
    };

    QStringList c;
    // Main options have to precede the first "begin" line. Exim itself fills in the %s of the log
    // path, which yields the mainlog and paniclog read elsewhere here. On the clear port the TLS
    // host list expands to nothing, so STARTTLS is not offered.
    c << QStringLiteral("primary_hostname = exim.zelvora.test") << QStringLiteral("qualify_domain = zelvora.test")
      << QStringLiteral("spool_directory = %1/spool").arg(t) << QStringLiteral("log_file_path = %1/log/%slog").arg(t)
      << QStringLiteral("pid_file_path = %1/exim.pid").arg(t) << QStringLiteral("local_interfaces = <; 127.0.0.1")
      << QStringLiteral("host_lookup =") << QStringLiteral("helo_lookup_domains =") << QStringLiteral("rfc1413_hosts =") << QStringLiteral("never_users =")
      << QStringLiteral("tls_certificate = %1").arg(cert) << QStringLiteral("tls_privatekey = %1").arg(key)
      << QStringLiteral("tls_on_connect_ports = %1").arg(p.tls)
      << QStringLiteral("tls_advertise_hosts = ${if eq{$interface_port}{%1}{}{*}}").arg(p.clear)
      << QStringLiteral("message_size_limit = ${if eq{$interface_port}{%1}{%2}{200M}}").arg(p.small).arg(kSmallLimit)
      << QStringLiteral("acl_smtp_rcpt = check_rcpt") << QStringLiteral("acl_smtp_data = accept_data")
      << QStringLiteral("keep_environment =") << QStringLiteral("queue_only = false") << QStringLiteral("smtp_accept_max = 100") << QStringLiteral("remote_max_parallel = 4")
      << QStringLiteral("daemon_startup_retries = 0") << QStringLiteral("smtp_banner = %1 ESMTP").arg(_banner);
    c << QStringLiteral("begin acl");
    c << QStringLiteral("check_rcpt:") << QStringLiteral("  deny local_parts = %1\n       message = recipient refused by policy").arg(QString::fromLatin1(kRefusedLocalPart))
      << QStringLiteral("  accept");
    c << QStringLiteral("accept_data:") << QStringLiteral("  accept");
    c << QStringLiteral("begin routers");
    c << QStringLiteral("to_dovecot:\n  driver = accept\n  transport = dovecot_lmtp");
    c << QStringLiteral("begin transports");
    // Exim by default defers delivery to a host that turns out to be itself, hence
    // allow_localhost.
    c << QStringLiteral("dovecot_lmtp:\n  driver = smtp\n  protocol = lmtp\n  hosts = 127.0.0.1\n  port = %1\n  allow_localhost\n  hosts_avoid_tls = *")
             .arg(_dovecot.lmtpPort());
    c << QStringLiteral("begin authenticators");
    // The cipher variable is set only once TLS is active, so on the starttls port AUTH appears
    // after the handshake, and on the tls port from the start.
    const QString afterTls = QStringLiteral("and{{%1}{def:tls_in_cipher}}").arg(on({p.starttls, p.tls, p.small}));
    const QString plainAdvertised = QStringLiteral("${if or{{%1}{%2}}}").arg(afterTls, on({p.plainFails, p.plainOnly, p.clear}));
    const QString loginAdvertised = QStringLiteral("${if or{{%1}{%2}}}").arg(afterTls, on({p.loginOnly, p.plainFails, p.clear}));
    // PLAIN sends three fields: $auth2 is the user and $auth3 the password. On the plainFails port
    // the last test is false, so even correct credentials are refused. The several-argument arg()
    // replaces all markers in one pass, so a %2 inside the password stays as it is.
    c << QStringLiteral("plain:\n  driver = plaintext\n  public_name = PLAIN\n  server_prompts = :\n"
                        "  server_condition = ${if and{{eq{$auth2}{%1}}{eq{$auth3}{%2}}{!eq{$interface_port}{%3}}}}\n"
                        "  server_set_id = $auth2\n  server_advertise_condition = %4")
             .arg(user, pass, port(p.plainFails), plainAdvertised);
    // Colons separate list items, so a doubled one stands for a literal colon: the prompts are
    // "Username:" and "Password:".
    c << QStringLiteral("login:\n  driver = plaintext\n  public_name = LOGIN\n  server_prompts = \"Username:: : Password::\"\n"
                        "  server_condition = ${if and{{eq{$auth1}{%1}}{eq{$auth2}{%2}}}}\n"
                        "  server_set_id = $auth1\n  server_advertise_condition = %3")
             .arg(user, pass, loginAdvertised);
    const QString conf = t + QStringLiteral("/exim.conf");
    QFile cf(conf);
    if (!cf.open(QIODevice::WriteOnly)) return false;
    cf.write(c.join(QLatin1Char('\n')).toUtf8() + '\n');
    cf.close();
    chmod(QFile::encodeName(conf).constData(), 0644);

    const QList<int> all = {p.starttls, p.tls, p.loginOnly, p.plainFails, p.plainOnly, p.noAuth, p.clear, p.small};
    QStringList portList;
    for (int n : all) portList.append(port(n));
    // Merging puts stderr into the output quoted in the error below.
    _process.setProcessChannelMode(QProcess::MergedChannels);
    startServerGroup(_process, exim, {QStringLiteral("-C"), conf, QStringLiteral("-bdf"), QStringLiteral("-oX"), portList.join(QLatin1Char(':'))});
    if (!_process.waitForStarted(10000)) {
        _error = QStringLiteral("exim did not start");
        return false;
    }
    // Up when the plain port greets; bounded by attempts, not by a sleep.
    for (int attempt = 0; attempt < 200; ++attempt) {
        // The daemon stays in the foreground, so an ended process means that Exim itself gave up.
        if (_process.state() == QProcess::NotRunning) break;
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(p.clear));
        if (probe.waitForConnected(1000) && probe.waitForReadyRead(2000) && probe.readAll().contains(_banner.toLatin1())) return true;
        // Paces the attempts by 50 ms, yet returns at once if Exim exits.
        _process.waitForFinished(50);
    }
    QFile paniclog(t + QStringLiteral("/log/paniclog"));
    paniclog.open(QIODevice::ReadOnly);
    _error = QStringLiteral("exim did not come up: ") + QString::fromLocal8Bit(_process.readAll()) + QString::fromLocal8Bit(paniclog.readAll().right(2000)) + log();
    return false;
}

void MailSendServers::start() {
    MailServer::Options options;
    options.lmtp = true;
    dovecot = new MailServer(options);
    if (!dovecot->start()) {
        failure = dovecot->error();
        return;
    }
    // Exim comes second because it reads Dovecot's LMTP port and certificate files when starting.
    exim = new EximServer(*dovecot, QString::fromLatin1(MailServer::kUser), QString::fromUtf8(MailServer::kPassword));
    if (!exim->start()) failure = exim->error();
}

// Exim goes first since it refers to Dovecot. Null pointers are fine here, so this also cleans up
// after a partial start.
void MailSendServers::stop() {
    delete exim;
    exim = nullptr;
    delete dovecot;
    dovecot = nullptr;
}

QUrl mailStandInUrl(const QString& base, const QUrl& url) {
    QUrl mapped(base);
    // Host example.org with path /a/b and query x=1 becomes /example.org/a/b?x=1 on the base's
    // scheme, host and port; a path in the base is replaced.
    mapped.setPath(QLatin1Char('/') + url.host() + url.path());
    mapped.setQuery(url.query());
    return mapped;
}

} // namespace zelvora::test
