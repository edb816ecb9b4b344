// Mail going out: a 10 MB attachment sent to Exim over STARTTLS beside curl uploading the same
// built message with --ssl-reqd; the account test beside curl's IMAP login and SMTP AUTH; the
// built-in provider table.
#include "bench_support.h"

// The tests' Dovecot and Exim fixtures, the one copy of each.
#include "mail/mail_exim.cpp"
#include "mail/mail_servers.cpp"

#include "services/mail/email_service.h"
#include "services/mail/mail_autoconfig.h"
#include "support/await_task.h"
#include "support/local_ai_server.h"
#include "support/relay_stand_in.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

namespace zelvora {
namespace {

// The one password shared by the Dovecot fixture, the Exim fixture, the account and curl's -u
// argument; they have to agree or the logins fail.
constexpr const char* kSendPassword = "bench-pw";

// A null exim tells the benchmarks that preparation failed. Exim is only started after Dovecot, so
// a non-null exim also means dovecot, the attachment path, the built message and ca have been set.
struct SendBench {
    test::MailServer* dovecot = nullptr;
    test::EximServer* exim = nullptr;
    QTemporaryDir dir;
    QString attachment, built, ca;
};

SendBench& sendBench() {
    static SendBench b;
    return b;
}

// Ports are read from the running fixtures at each call and fall back to 0 where one is missing,
// so call it after prepareSendServers has started them.
EmailAccount sendAccount() {
    EmailAccount a;
    a.id = QStringLiteral("mail-bench-send");
    a.displayName = QStringLiteral("Bench");
    a.emailAddress = QStringLiteral("ann@zelvora.test");
    a.username = QString::fromLatin1(test::MailServer::kUser);
    a.password = QString::fromLatin1(kSendPassword);
    // No Sent copy runs after the send: the figure is the hand-over alone.
    a.incomingType = QStringLiteral("pop3");
    a.incomingHost = QStringLiteral("127.0.0.1");
    a.incomingPort = sendBench().dovecot ? sendBench().dovecot->pop3sPort() : 0;
    a.incomingSsl = true;
    a.outgoingHost = QStringLiteral("127.0.0.1");
    a.outgoingPort = sendBench().exim ? sendBench().exim->ports().starttls : 0;
    a.outgoingSecurity = QStringLiteral("starttls");
    return a;
}

MailDraft sendDraft() {
    MailDraft d;
    d.to = {QStringLiteral("ann@zelvora.test")};
    d.subject = QStringLiteral("bench");
    d.body = QStringLiteral("ten megabytes attached");
    d.attachments = {sendBench().attachment};
    return d;
}

// Dovecot comes first because Exim is constructed from a reference to it. A failed start resets
// its pointer to null and returns early, which later turns into skipped benchmarks instead of an
// aborted run.
void prepareSendServers() {
    SendBench& b = sendBench();
    test::MailServer::Options options;
    options.lmtp = true;
    options.password = kSendPassword;
    b.dovecot = new test::MailServer(options);
    if (!b.dovecot->start()) {
        qWarning("dovecot: %s", qPrintable(b.dovecot->error()));
        delete b.dovecot;
        b.dovecot = nullptr;
        return;
    }
    b.exim = new test::EximServer(*b.dovecot, QString::fromLatin1(test::MailServer::kUser), QString::fromLatin1(kSendPassword));
    if (!b.exim->start()) {
        qWarning("exim: %s", qPrintable(b.exim->error()));
        delete b.exim;
        b.exim = nullptr;
        return;
    }
    // The app's mail connections get the fixture's trust here; curl gets its own through the
    // --cacert file set on the next line.
    MailConnection::setExtraTrustForTests(b.dovecot->trust());
    b.ca = b.dovecot->folder() + QStringLiteral("/relay_cert.pem");
    b.attachment = b.dir.filePath(QStringLiteral("ten.bin"));
    QFile f(b.attachment);
    if (f.open(QIODevice::WriteOnly)) {
        // Leaving the block uninitialized is fine because the loop below writes each byte: 0, 131,
        // then 262 & 0xFF = 6, repeating after 256 bytes.
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < block.size(); ++i) block[i] = char((i * 131) & 0xFF);
        // Ten blocks of 1,048,576 bytes make a file of 10,485,760 bytes, before any MIME encoding.
        for (int i = 0; i < 10; ++i) f.write(block);
    }
    f.close();
    // sendDraft copies the attachment path, so this has to follow the assignment of b.attachment
    // and the closing of the file.
    const MailDraft d = sendDraft();
    b.built = b.dir.filePath(QStringLiteral("built.eml"));
    QFile out(b.built);
    // Built once, before any timing, through the same functions as BM_Build10MBMessage, so curl
    // uploads a finished file and its figure holds no message building.
    if (out.open(QIODevice::WriteOnly)) out.write(EmailService::_buildMessage(sendAccount(), d, EmailService::_checkedRecipients(d), nullptr));
    out.close();
    // Exim goes first, since it was constructed with a reference to the Dovecot fixture. Clearing
    // the pointers keeps later readers of sendBench from touching deleted servers.
    bench::atFinish([] {
        delete sendBench().exim;
        delete sendBench().dovecot;
        sendBench().exim = nullptr;
        sendBench().dovecot = nullptr;
    });
}

// Dereferences exim without a check, so callers test it first. The extra arguments choose the
// action: an upload with -T, or a bare NOOP after login.
QStringList curlSmtpArgs(const QStringList& extra) {
    const SendBench& b = sendBench();
    return QStringList{QStringLiteral("-s"), QStringLiteral("--ssl-reqd"), QStringLiteral("--cacert"), b.ca, QStringLiteral("-u"),
                       QString::fromLatin1(test::MailServer::kUser) + u':' + QString::fromLatin1(kSendPassword),
                       QStringLiteral("smtp://127.0.0.1:%1").arg(b.exim->ports().starttls)} +
           extra;
}

// False when curl cannot start, runs past 120 seconds, crashes or exits non-zero. The wait blocks
// this thread without running its event loop, so a server answering on this thread needs
// runCurlServed instead.
bool runCurl(const QStringList& args) {
    QProcess curl;
    curl.start(QStringLiteral("curl"), args);
    return curl.waitForFinished(120000) && curl.exitStatus() == QProcess::NormalExit && curl.exitCode() == 0;
}

void BM_Send10MBStarttls(benchmark::State& state) {
    if (!sendBench().exim) return state.SkipWithError("no exim");
    for (auto _ : state) {
        try {
            // The timed span covers the whole send, message building included. A returned entry
            // means an attachment was left out, which would make the message smaller than the one
            // curl uploads.
            const QStringList skipped = test::awaitTask(emailService().sendMessage(sendAccount(), sendDraft()), 120000);
            if (!skipped.isEmpty()) state.SkipWithError("attachment skipped");
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
    }
    // The baseline is looked up by its registered name, so renaming the curl benchmark means
    // changing this string as well.
    bench::setTarget(state, "BM_CurlSend10MBStarttls", 1.3);
}
// Wall time is what counts here: the servers and curl work in other processes, whose CPU time
// would not appear in this one's.
BENCHMARK(BM_Send10MBStarttls)->Unit(benchmark::kMillisecond)->UseRealTime();

// The message built alone (files read, libetpan's MIME written): the part of the send curl is
// handed ready-made.
void BM_Build10MBMessage(benchmark::State& state) {
    // Nothing is sent here; the check stands for preparation having got far enough to write the
    // attachment.
    if (!sendBench().exim) return state.SkipWithError("no exim");
    const MailDraft d = sendDraft();
    for (auto _ : state) benchmark::DoNotOptimize(EmailService::_buildMessage(sendAccount(), d, EmailService::_checkedRecipients(d), nullptr));
    bench::setFloor(state, "BM_CurlSend10MBStarttls", "informative");
}
BENCHMARK(BM_Build10MBMessage)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each pass starts a new curl process, so process start, connection, TLS handshake and login are
// part of the figure along with the upload.
void BM_CurlSend10MBStarttls(benchmark::State& state) {
    if (!sendBench().exim) return state.SkipWithError("no exim");
    for (auto _ : state)
        if (!runCurl(curlSmtpArgs({QStringLiteral("--mail-from"), QStringLiteral("ann@zelvora.test"), QStringLiteral("--mail-rcpt"),
                                   QStringLiteral("ann@zelvora.test"), QStringLiteral("-T"), sendBench().built})))
            state.SkipWithError("curl failed");
}
BENCHMARK(BM_CurlSend10MBStarttls)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AccountTest(benchmark::State& state) {
    if (!sendBench().exim) return state.SkipWithError("no exim");
    EmailAccount a = sendAccount();
    // Type and port change together: sendAccount describes POP3, and its port would not answer
    // IMAP. The outgoing half stays as it is.
    a.incomingType = QStringLiteral("imap");
    a.incomingPort = sendBench().dovecot->imapsPort();
    for (auto _ : state) {
        const EmailTestResult r = test::awaitTask(emailService().testAccount(a), 60000);
        // Both halves must succeed, or a quick refusal would be timed as if it were a full test.
        if (!r.incomingOk || !r.outgoingOk) state.SkipWithError("the test failed");
    }
    bench::setTarget(state, "BM_CurlImapLoginAndSmtpAuth", 1.3);
}
BENCHMARK(BM_AccountTest)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two curl runs, one after the other, so the figure is the sum of an IMAP login and an SMTP login.
// NOOP replaces curl's default command, leaving little beyond connecting and authenticating.
void BM_CurlImapLoginAndSmtpAuth(benchmark::State& state) {
    if (!sendBench().exim) return state.SkipWithError("no exim");
    const SendBench& b = sendBench();
    const QStringList imap = {QStringLiteral("-s"), QStringLiteral("--cacert"), b.ca, QStringLiteral("-u"),
                              QString::fromLatin1(test::MailServer::kUser) + u':' + QString::fromLatin1(kSendPassword),
                              QStringLiteral("imaps://127.0.0.1:%1/").arg(b.dovecot->imapsPort()), QStringLiteral("-X"), QStringLiteral("NOOP")};
    for (auto _ : state) {
        if (!runCurl(imap)) state.SkipWithError("curl imap failed");
        if (!runCurl(curlSmtpArgs({QStringLiteral("-X"), QStringLiteral("NOOP")}))) state.SkipWithError("curl smtp failed");
    }
}
BENCHMARK(BM_CurlImapLoginAndSmtpAuth)->Unit(benchmark::kMillisecond)->UseRealTime();

// The address is in mixed case, so the lookup has to cope with that to count as found. The tally
// is judged after the loop: a run in which no pass finds a config is reported as an error.
void BM_BuiltinMailConfig(benchmark::State& state) {
    int found = 0;
    for (auto _ : state) {
        const std::optional<MailAutoConfig> c = builtinMailConfig(QStringLiteral("Kim.Lee@Hanmail.net"));
        found += c ? 1 : 0;
        benchmark::DoNotOptimize(c);
    }
    if (found == 0) state.SkipWithError("not found");
    bench::setTimeTarget(state, 1);
}
BENCHMARK(BM_BuiltinMailConfig)->Unit(benchmark::kMillisecond)->UseRealTime();

// Discovery answered by the domain's first autoconfig document, from a stand-in on 127.0.0.1.
struct DiscoveryBench {
    QTemporaryDir dir;
    // Stays empty if no certificates could be made; web then stays null too, and that null is what
    // the discovery benchmarks test.
    std::optional<test::LoopbackTls> tls;
    std::unique_ptr<test::LocalAiServer> web;
    QString ca;
};

DiscoveryBench& discoveryBench() {
    static DiscoveryBench b;
    return b;
}

void prepareDiscovery() {
    DiscoveryBench& b = discoveryBench();
    b.tls = test::makeLoopbackTls(b.dir.path());
    if (!b.tls) return;
    b.web = std::make_unique<test::LocalAiServer>(b.tls->server);
    const QByteArray doc = "<clientConfig><emailProvider><incomingServer type=\"imap\"><hostname>imap.zelvora.test</hostname><port>993</port>"
                           "<socketType>SSL</socketType></incomingServer><outgoingServer type=\"smtp\"><hostname>smtp.zelvora.test</hostname>"
                           "<port>465</port><socketType>SSL</socketType></outgoingServer></emailProvider></clientConfig>";
    // The document is captured by value because the handler is called long after this function has
    // returned. It ignores the request, so whatever reaches it gets the same 200 answer.
    b.web->fallback = [doc](const test::LocalAiServer::Request&) { return test::LocalAiServer::status(200, doc, "text/xml"); };
    const QString base = b.web->url(QString());
    setMailAutoconfigHttpForTests([base](const QUrl& url) { return test::mailStandInUrl(base, url); }, b.tls->trust);
    b.ca = b.dir.filePath(QStringLiteral("ca.pem"));
    // The trusted certificates are written one after another as PEM, a bundle that curl's --cacert
    // reads as a whole.
    QFile f(b.ca);
    if (f.open(QIODevice::WriteOnly))
        for (const QSslCertificate& c : b.tls->trust) f.write(c.toPem());
}

void BM_DiscoveryAtTheFirstDocument(benchmark::State& state) {
    if (!discoveryBench().web) return state.SkipWithError("no stand-in");
    for (auto _ : state) {
        const std::optional<MailAutoConfig> c = test::awaitTask(discoverMailConfig(QStringLiteral("ann@zelvora.test"), {}), 30000);
        // The source is checked as well as the result, so that a config found by another route is
        // not timed as the first document's.
        if (!c || c->source != QStringLiteral("domain")) state.SkipWithError("not found at the first document");
    }
    bench::setFloor(state, "BM_CurlAutoconfigDocument", "target: floor + 50 ms");
}
BENCHMARK(BM_DiscoveryAtTheFirstDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

// The stand-in answers on this thread: curl is waited for with the event loop running.
bool runCurlServed(const QStringList& args) {
    QProcess curl;
    QEventLoop loop;
    QObject::connect(&curl, &QProcess::finished, &loop, &QEventLoop::quit);
    // A program that fails to start emits errorOccurred but never finished, so both signals have
    // to end the wait.
    QObject::connect(&curl, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    curl.start(QStringLiteral("curl"), args);
    // If the start has already failed, its quit came before exec and was lost; entering the loop
    // would then sit out the 30-second timer.
    if (curl.state() != QProcess::NotRunning) loop.exec();
    // After a timeout curl is still running, so the first test makes the result false, and the
    // QProcess destructor then kills it.
    return curl.state() == QProcess::NotRunning && curl.exitStatus() == QProcess::NormalExit && curl.exitCode() == 0;
}

void BM_CurlAutoconfigDocument(benchmark::State& state) {
    if (!discoveryBench().web) return state.SkipWithError("no stand-in");
    const QString url = discoveryBench().web->url(QStringLiteral("/autoconfig.zelvora.test/mail/config-v1.1.xml?emailaddress=ann%40zelvora.test"));
    for (auto _ : state)
        if (!runCurlServed({QStringLiteral("-s"), QStringLiteral("--cacert"), discoveryBench().ca, QStringLiteral("-o"), QStringLiteral("/dev/null"), url}))
            state.SkipWithError("curl failed");
}
BENCHMARK(BM_CurlAutoconfigDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace zelvora

int main(int argc, char** argv) {
    // The two preparations are independent: if the mail servers do not start, the first returns
    // normally and the discovery benchmarks can still run.
    return zelvora::bench::runBenchmarks(argc, argv, [] {
        zelvora::prepareSendServers();
        zelvora::prepareDiscovery();
    });
}
