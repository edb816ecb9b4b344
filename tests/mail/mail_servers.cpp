/*
 * Runs a real Dovecot for the mail tests, private to one MailServer object, and gives helpers that
 * fit accounts and other servers to it. A start goes through the retry loop into one attempt,
 * which lays out the folder, picks ports, writes the user file and the config, hands the mail to
 * its user, launches the process and waits for the greeting. The ports, the config path and the
 * root flag set there are what the accessors, the doveadm calls and the message writer use later,
 * so start() comes before them. Servers are launched and ended as whole process groups, and the
 * temporary folder outlives the process.
 */
#include "mail/mail_servers.h"

#include "services/mail/email_service.h"
#include "support/relay_stand_in.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QTest>
#include <csignal>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zelvora::test {

// Runs the event loop of the calling thread until the count of background work is zero or 60
// seconds have passed. The work needs this loop to advance, so blocking the thread instead would
// keep it from ending.
bool mailEngineSettled() {
    // Woken by the events that end the work, not polled in steps of 10 ms: the process does not
    // lie idle past the work's end, and what comes next starts as soon after it as in use.
    QTimer limit;
    limit.setSingleShot(true);
    limit.start(60000);
    while (emailService().backgroundWork() > 0 && limit.isActive()) {
        // This call sleeps until some event arrives. The limit timer is such an event itself, so
        // the loop wakes and ends at 60 seconds even when the mail work sends nothing more.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // What was deleted later meanwhile goes now, as in QTest::qWaitFor.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The count is read again here, so work that ended just as the limit ran out still gives true.
    return emailService().backgroundWork() == 0;
}

// Call it after start(): before that the port is still 0. The password is the default kPassword,
// so the login fits a server whose options kept that default. Only the incoming side is filled in.
EmailAccount imapsAccount(const MailServer& server, const QString& id) {
    EmailAccount a;
    a.id = id;
    a.username = QString::fromLatin1(MailServer::kUser);
    a.password = QString::fromUtf8(MailServer::kPassword);
    a.incomingType = QStringLiteral("imap");
    a.incomingHost = QStringLiteral("127.0.0.1");
    a.incomingPort = server.imapsPort();
    a.incomingSsl = true;
    return a;
}

const QList<MailLayout>& mailLayouts() {
    // The second entry has to agree with the namespace block that _startOnce() writes for
    // inboxPrefixNamespace: prefix "INBOX." and separator ".". A change in one place needs the
    // same change in the other.
    static const QList<MailLayout> layouts = {{"plain", false, "", "/"}, {"inboxDot", true, "INBOX.", "."}};
    return layouts;
}

namespace {

// A uid without an entry in the user database gives an empty string.
QString mailUserName(uid_t uid) {
    const passwd* pw = getpwuid(uid);
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

} // namespace

// Port 0 lets the system choose a free one. The probe closes when the function returns, which
// frees the port for the server; 0 comes back when no listener could be opened.
int freeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

QList<int> freeLoopbackPorts(int count) {
    std::vector<std::unique_ptr<QTcpServer>> held;
    QList<int> ports;
    for (int i = 0; i < count; ++i) {
        held.push_back(std::make_unique<QTcpServer>());
        // A listener that fails leaves a 0 at its place, so the list has `count` entries in every
        // case and callers may index it without checking its size.
        ports.append(held.back()->listen(QHostAddress::LocalHost, 0) ? int(held.back()->serverPort()) : 0);
    }
    return ports;
}

// `error` is a reference that is read again after each try, so `startOnce` must write its reason
// into that same string. With two taken ports and then free ones it runs three times; a failure of
// another kind ends the loop after the first.
bool startRetryingTakenPorts(const std::function<bool()>& startOnce, const QString& error) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (startOnce()) return true;
        if (!error.contains(QStringLiteral("Address already in use"))) return false;
    }
    return false;
}

QString mailServerFolderTemplate() {
    const QString name = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("mail-server") : QCoreApplication::applicationName();
    const QString temp = QDir::tempPath();
    bool passable = true;
    if (geteuid() == 0) {
        // Climbs from the temporary folder towards the root: for /home/x/tmp it checks
        // /home/x/tmp, /home/x and /home, then stops at "/", whose length is 1. The first folder
        // that bars the way ends the climb.
        for (QString dir = QDir::cleanPath(temp); passable && dir.size() > 1; dir = QFileInfo(dir).path()) {
            struct stat st {};
            // Only the execute bit for others counts, since the servers' users are neither owner
            // nor group here: 0755 passes, 0750 and 0700 do not. A folder that cannot be examined
            // counts as barred.
            passable = ::stat(QFile::encodeName(dir).constData(), &st) == 0 && (st.st_mode & S_IXOTH);
        }
    }
    return (passable ? temp : QStringLiteral("/tmp")) + u'/' + name + QStringLiteral("-XXXXXX");
}

// The temporary folder is made here, not in start(). If that fails the constructor stays silent,
// and the first start attempt reports it.
MailServer::MailServer(Options options) : _options(std::move(options)), _dir(mailServerFolderTemplate()) {}

// The modifier runs in the child between fork and exec, where only plain system calls like these
// two are allowed. setpgid(0, 0) makes the child's pid the id of its group as well, which
// endServerGroup() relies on. Both settings must be in place before the program itself begins.
void startServerGroup(QProcess& process, const QString& program, const QStringList& arguments) {
    // A killed test takes its server with it.
    process.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    process.start(program, arguments);
}

void endServerGroup(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    const qint64 pid = process.processId();
    // A negative pid addresses the whole group, so the services Dovecot forked go along with their
    // master. The check for a positive pid matters: with 0 the signal would hit the test's own
    // group.
    if (pid > 0) ::kill(-pid_t(pid), SIGKILL);
    // Waiting collects the ended child, so the files are no longer in use when the folder is
    // removed. The second kill is for a child that the group signal did not reach.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// This body runs before the members are destroyed, so the server is gone by the time _dir removes
// the folder it writes to.
MailServer::~MailServer() { endServerGroup(_process); }

// Follows the Maildir++ layout, where subfolders lie inside the inbox with a leading dot: "Sent"
// becomes .../home/ann/Maildir/.Sent, and an empty name is the inbox itself.
QString MailServer::_maildir(const QString& folder) const {
    QString base = _dir.path() + QStringLiteral("/home/") + QString::fromLatin1(kUser) + QStringLiteral("/Maildir");
    if (!folder.isEmpty()) base += QStringLiteral("/.") + folder;
    return base;
}

bool MailServer::start() {
    // Dovecot exits on "Address already in use" when a test beside us took a port first.
    return startRetryingTakenPorts([this] { return _startOnce(); }, _error);
}

// One full attempt. A repeated call keeps the same temporary folder but takes new ports and writes
// the user file and the config anew, so nothing from a failed attempt leads the next one to a
// taken port.
bool MailServer::_startOnce() {
    const QString dovecot = QStandardPaths::findExecutable(QStringLiteral("dovecot"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (dovecot.isEmpty()) {
        _error = QStringLiteral("dovecot is not installed (scripts/install-deps.sh installs it)");
        return false;
    }
    if (!_dir.isValid()) {
        _error = QStringLiteral("no temporary folder");
        return false;
    }
    _root = geteuid() == 0;
    const QString t = _dir.path();
    // The mail user (and Dovecot's own processes, when we are root) cannot enter a 0700 folder.
    chmod(QFile::encodeName(t).constData(), 0755);
    for (const char* sub : {"run", "state", "home"}) QDir(t).mkpath(QString::fromLatin1(sub));
    QDir().mkpath(_maildir({}) + QStringLiteral("/cur"));
    QDir().mkpath(_maildir({}) + QStringLiteral("/new"));
    QDir().mkpath(_maildir({}) + QStringLiteral("/tmp"));
    // Without root Dovecot cannot change users, so the mail, the internal and the login user are
    // all the one running the test. As root they are kept apart.
    uid_t mailUid = geteuid();
    gid_t mailGid = getegid();
    QString internalUser = mailUserName(geteuid());
    QString loginUser = internalUser;
    if (_root) {
        mailUid = 65534; // nobody: the mail is not root's
        mailGid = 65534;
        internalUser = QStringLiteral("dovecot");
        loginUser = QStringLiteral("dovenull");
    }

    // The certificate and key are made in the server's own folder, where the config further down
    // names them as relay_cert.pem and relay_key.pem. The trust list is kept for clients that must
    // accept this certificate.
    if (_options.ssl) {
        QString why;
        const std::optional<LoopbackTls> tls = makeLoopbackTls(t, &why);
        if (!tls) {
            _error = QStringLiteral("certificate: ") + why;
            return false;
        }
        _trust = tls->trust;
    }
    // All five are asked for in one call, which is what keeps them different from each other. The
    // LMTP port is stored only on request, so lmtpPort() stays 0 otherwise.
    const QList<int> ports = freeLoopbackPorts(5);
    _imap = ports[0];
    _imaps = ports[1];
    _pop3 = ports[2];
    _pop3s = ports[3];
    if (_options.lmtp) _lmtp = ports[4];

    // The plain form is the fallback when doveadm cannot hash the password. Its output already
    // carries the scheme in braces, so it replaces the whole value; trimming drops the newline
    // that would break the one-line record.
    QByteArray hash = "{PLAIN}" + _options.password;
    {
        QProcess pw;
        pw.start(QStringLiteral("doveadm"), {QStringLiteral("pw"), QStringLiteral("-s"), QStringLiteral("SHA512-CRYPT"),
                                             QStringLiteral("-p"), QString::fromUtf8(_options.password)});
        if (pw.waitForFinished(20000) && pw.exitCode() == 0) hash = pw.readAllStandardOutput().trimmed();
    }
    QFile passwd(t + QStringLiteral("/passwd"));
    if (!passwd.open(QIODevice::WriteOnly)) return false;
    // The fields are user, password, uid, gid, an unused comment, home, shell and extras, so as
    // root a line reads ann:{...}:65534:65534::/.../home/ann:: with the empty ones left between
    // colons. The same file serves as passdb and userdb below.
    passwd.write(QByteArray(kUser) + ':' + hash + ':' + QByteArray::number(mailUid) + ':' + QByteArray::number(mailGid) +
                 "::" + QFile::encodeName(t + QStringLiteral("/home/") + QString::fromLatin1(kUser)) + "::\n");
    passwd.close();

    QByteArray conf;
    const auto line = [&conf](const QString& s) { conf += s.toUtf8() + '\n'; };
    line(QStringLiteral("base_dir = %1/run").arg(t));
    line(QStringLiteral("state_dir = %1/state").arg(t));
    line(QStringLiteral("log_path = %1/dovecot.log").arg(t));
    line(_options.lmtp ? QStringLiteral("protocols = imap pop3 lmtp") : QStringLiteral("protocols = imap pop3"));
    line(QStringLiteral("listen = 127.0.0.1"));
    // Our own greeting: the probe below must not take another test's Dovecot on a reused port for ours.
    _greeting = QStringLiteral("zelvora-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(quintptr(this), 0, 16);
    line(QStringLiteral("login_greeting = ") + _greeting);
    line(QStringLiteral("default_internal_user = %1").arg(internalUser));
    line(QStringLiteral("default_internal_group = %1").arg(_root ? QStringLiteral("dovecot") : QString::fromLocal8Bit(getpwuid(geteuid())->pw_name)));
    line(QStringLiteral("default_login_user = %1").arg(loginUser));
    // Dovecot refuses mail users with low ids by default; a test may run under such an id.
    line(QStringLiteral("first_valid_uid = 0"));
    line(QStringLiteral("first_valid_gid = 0"));
    line(QStringLiteral("disable_plaintext_auth = no"));
    line(QStringLiteral("auth_mechanisms = plain login"));
    // A refused login answers at once: the server's two seconds' pause only slows the tests down.
    line(QStringLiteral("auth_failure_delay = 0"));
    // The tilde is the home field of the passwd file, so this is the same place that _maildir()
    // computes.
    line(QStringLiteral("mail_location = maildir:~/Maildir"));
    // UID and then UIDVALIDITY, each as eight hex digits: a message with UID 16 has an id that
    // begins with 00000010. No arg() is applied to this string, so its percent signs reach Dovecot
    // as they are.
    line(QStringLiteral("pop3_uidl_format = %08Xu%08Xv"));
    if (_options.ssl) {
        line(QStringLiteral("ssl = yes"));
        line(QStringLiteral("ssl_cert = <%1/relay_cert.pem").arg(t));
        line(QStringLiteral("ssl_key = <%1/relay_key.pem").arg(t));
    } else {
        line(QStringLiteral("ssl = no"));
    }
    if (!_options.capabilities.isEmpty()) line(QStringLiteral("imap_capability = ") + _options.capabilities);
    line(QStringLiteral("passdb {\n  driver = passwd-file\n  args = %1/passwd\n}").arg(t));
    line(QStringLiteral("userdb {\n  driver = passwd-file\n  args = %1/passwd\n}").arg(t));
    if (_options.inboxPrefixNamespace)
        line(QStringLiteral("namespace inbox {\n  inbox = yes\n  separator = .\n  prefix = INBOX.\n%1\n}").arg(_options.namespaceLines));
    else
        line(QStringLiteral("namespace inbox {\n  inbox = yes\n  separator = /\n  prefix =\n%1\n}").arg(_options.namespaceLines));
    const QString sslListener = _options.ssl ? QStringLiteral("    ssl = yes\n") : QString();
    // An emptied chroot lets the login service run without root, which chroot needs. A port of 0
    // switches a listener off, so without TLS the second block stays in the config but opens
    // nothing.
    line(QStringLiteral("service imap-login {\n  chroot =\n  inet_listener imap {\n    address = 127.0.0.1\n    port = %1\n  }\n"
                        "  inet_listener imaps {\n    address = 127.0.0.1\n    port = %2\n%3  }\n}")
             .arg(_imap)
             .arg(_options.ssl ? _imaps : 0)
             .arg(sslListener));
    line(QStringLiteral("service pop3-login {\n  chroot =\n  inet_listener pop3 {\n    address = 127.0.0.1\n    port = %1\n  }\n"
                        "  inet_listener pop3s {\n    address = 127.0.0.1\n    port = %2\n%3  }\n}")
             .arg(_pop3)
             .arg(_options.ssl ? _pop3s : 0)
             .arg(sslListener));
    if (_options.lmtp) {
        line(QStringLiteral("recipient_delimiter = +"));
        // %Ln is the lower-cased part before the @, so mail for Ann@host is looked up as ann, the
        // name in the passwd file.
        line(QStringLiteral("protocol lmtp {\n  auth_username_format = %Ln\n}"));
        line(QStringLiteral("service lmtp {\n  inet_listener lmtp {\n    address = 127.0.0.1\n    port = %1\n  }\n}").arg(_lmtp));
    }
    // No system-wide services: this instance knows nothing outside its folder. The auth process
    // cannot reach the penalty list, so a login after a refused one from 127.0.0.1 is not held
    // back (two, four seconds and more: a dialog's test with the right password after a wrong one).
    line(QStringLiteral("service anvil {\n  chroot =\n  unix_listener anvil-auth-penalty {\n    mode = 0\n  }\n}"));
    _config = t + QStringLiteral("/dovecot.conf");
    QFile cf(_config);
    if (!cf.open(QIODevice::WriteOnly)) return false;
    cf.write(conf);
    cf.close();
    // Must come after the last folder under home was made and before the launch, or the mail user
    // could not write to its own Maildir. Only home changes hands; the config and the passwd file
    // remain root's.
    if (_root) {
        const QByteArray home = QFile::encodeName(t + QStringLiteral("/home"));
        QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("65534:65534"), QString::fromLocal8Bit(home)});
    }

    _process.setProcessChannelMode(QProcess::MergedChannels);
    // -F keeps Dovecot in the foreground. Otherwise it would detach, and the state, the output and
    // the pid that the code below and endServerGroup() use would belong to a process that has
    // already left.
    startServerGroup(_process, dovecot, {QStringLiteral("-c"), _config, QStringLiteral("-F")});
    if (!_process.waitForStarted(10000)) {
        _error = QStringLiteral("dovecot did not start");
        return false;
    }
    // Up when the plain IMAP listener greets; bounded by attempts, not by a sleep.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (_process.state() == QProcess::NotRunning) break;
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(_imap));
        if (probe.waitForConnected(1000) && probe.waitForReadyRead(2000) && probe.readAll().contains(_greeting.toLatin1())) return true;
        // Pauses up to 50 ms between probes, yet returns at once when Dovecot exits, so the state
        // check at the top of the loop ends the wait early.
        _process.waitForFinished(50);
    }
    // The end of the log goes into the error because it holds the bind failure: start() searches
    // this very text for "Address already in use" to decide on another attempt.
    QFile log(t + QStringLiteral("/dovecot.log"));
    log.open(QIODevice::ReadOnly);
    _error = QStringLiteral("dovecot did not come up: ") + QString::fromLocal8Bit(_process.readAll()) +
             QString::fromLocal8Bit(log.readAll().right(2000));
    return false;
}

// Needs the config path that a start attempt sets. Error output is merged in, so `out` also
// explains a failure; after a timeout of 30 seconds it is left untouched.
bool MailServer::doveadm(const QStringList& args, QByteArray* out) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("doveadm"), QStringList{QStringLiteral("-c"), _config} + args);
    if (!p.waitForFinished(30000)) return false;
    if (out) *out = p.readAll();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// With the prefixed namespace the name must carry the prefix, as in INBOX.Work.
bool MailServer::createMailbox(const QString& name) {
    return doveadm({QStringLiteral("mailbox"), QStringLiteral("create"), QStringLiteral("-u"), QString::fromLatin1(kUser), name});
}

// Puts the file straight into the Maildir without speaking to the server, which finds it when it
// next looks at the folder.
void MailServer::addMessage(const QByteArray& rfc822, const QString& folder) {
    const QString dir = _maildir(folder);
    // The mail user owns what it reads and writes.
    const auto own = [this](const QString& path) {
        if (_root) (void)::chown(QFile::encodeName(path).constData(), 65534, 65534);
    };
    // An existing cur stands for a complete folder. A new one is handed over directory by
    // directory, because the recursive chown at the start cannot cover what is made later.
    if (!QFileInfo::exists(dir + QStringLiteral("/cur"))) {
        QDir().mkpath(dir);
        own(dir);
        for (const char* sub : {"cur", "new", "tmp"}) {
            QDir().mkpath(dir + QLatin1Char('/') + QString::fromLatin1(sub));
            own(dir + QLatin1Char('/') + QString::fromLatin1(sub));
        }
    }
    // A Maildir name must be unique: the counter separates messages written within one second, as
    // in 1700000000.M1P42 and 1700000000.M2P42. Nothing follows ":2,", so the message carries no
    // flags and counts as unread.
    const QString name = QStringLiteral("%1.M%2P%3.zelvora:2,").arg(QDateTime::currentSecsSinceEpoch()).arg(++_messages).arg(getpid());
    const QString path = dir + QStringLiteral("/cur/") + name;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(rfc822);
    f.close();
    own(path);
}

} // namespace zelvora::test
