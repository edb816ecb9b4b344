// The account dialog's frames (one turn of the event loop and a repaint) while a discovery's
// fetches are in flight against a slow stand-in and while an account test runs against Dovecot
// and Exim, beside the same frame of the idle dialog; and a discovery that finds nothing against
// endpoints that never answer a connection, against its design sum of limits.
#include "bench_support.h"

// The tests' Dovecot and Exim fixtures, the one copy of each.
#include "mail/mail_exim.cpp"
#include "mail/mail_servers.cpp"

#include "services/mail/email_service.h"
#include "services/mail/mail_autoconfig.h"
#include "support/await_task.h"
#include "support/local_ai_server.h"
#include "support/relay_stand_in.h"
#include "ui/mail/email_account_dialog.h"

#include <QLineEdit>
#include <QTest>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace zelvora {
namespace {

using std::chrono::milliseconds;
using BenchClock = std::chrono::steady_clock;

constexpr double kFrameMs = 16.0;

struct DialogBench {
    test::MailSendServers servers;
    QTemporaryDir dir;
    std::optional<test::LoopbackTls> tls;
    std::unique_ptr<test::LocalAiServer> web;
};

DialogBench& dialogBench() {
    static DialogBench b;
    return b;
}

// Each fetch of the stand-in answers late: the domain's documents are missing, the ISP database
// has the document, so a discovery walks three fetches before it finds.
constexpr int kStandInDelayMs = 150;

void prepareDialogBench() {
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    appSettings().load();
    L10nService::instance().ensureLoaded();
    DialogBench& b = dialogBench();
    b.servers.start();
    if (!b.servers.failure.isEmpty()) qWarning("mail servers: %s", qPrintable(b.servers.failure));
    else MailConnection::setExtraTrustForTests(b.servers.dovecot->trust());
    b.tls = test::makeLoopbackTls(b.dir.path());
    if (b.tls) {
        b.web = std::make_unique<test::LocalAiServer>(b.tls->server);
        b.web->fallback = [](const test::LocalAiServer::Request& r) {
            test::LocalAiServer::Reply reply = test::LocalAiServer::status(404, "no");
            if (r.path.startsWith("/ispdb.zelvora.test/"))
                reply = test::LocalAiServer::status(
                    200,
                    "<clientConfig><emailProvider><incomingServer type=\"imap\"><hostname>imap.zelvora.test</hostname><port>993</port>"
                    "<socketType>SSL</socketType></incomingServer><outgoingServer type=\"smtp\"><hostname>smtp.zelvora.test</hostname>"
                    "<port>465</port><socketType>SSL</socketType></outgoingServer></emailProvider></clientConfig>",
                    "text/xml");
            reply.delayMs = kStandInDelayMs;
            return reply;
        };
    }
    bench::atFinish([] {
        dialogBench().web.reset();
        dialogBench().servers.stop();
    });
}

// The stand-in for every URL and the ISP database under its own name; probes fail at once.
void useSlowStandIn() {
    Preferences::instance().setString(QStringLiteral("mail_ispdb_base"), QStringLiteral("https://ispdb.zelvora.test"));
    const QString base = dialogBench().web->url(QString());
    setMailAutoconfigHttpForTests([base](const QUrl& url) { return test::mailStandInUrl(base, url); }, dialogBench().tls->trust);
    setMailProbeMapForTests([](const QString&, int) { return 0; });
    setMailAutoconfigLimitsForTests(std::nullopt);
}

void resetDiscoverySeams() {
    setMailAutoconfigHttpForTests({}, {});
    setMailProbeMapForTests({});
    setMailAutoconfigLimitsForTests(std::nullopt);
    Preferences::instance().remove(QStringLiteral("mail_ispdb_base"));
}

// One frame of the shown dialog: what the event loop has waiting (the network, the coroutines
// it resumes, the relayouts they post) and a full repaint.
double dialogFrame(EmailAccountDialog& d) {
    const auto start = BenchClock::now();
    QCoreApplication::processEvents();
    d.repaint();
    return std::chrono::duration<double, std::milli>(BenchClock::now() - start).count();
}

// The frames while a discovery or a test is in flight: a gesture is one whole discovery or test,
// however many frames it takes, so each gesture's slowest frame goes to the shared recorder as it
// ends (one figure a gesture). Beside it the share of frames over one frame's budget.
struct FrameTally {
    bench::GestureFrames gestures{1};
    double current = 0;
    bool anyInGesture = false;
    int over = 0, frames = 0, busy = 0;
    void add(double ms, bool inFlight) {
        ++frames;
        if (!inFlight) return;
        ++busy;
        current = std::max(current, ms);
        anyInGesture = true;
        if (ms > kFrameMs) ++over;
    }
    void endGesture() {
        if (anyInGesture) gestures.add(current);
        current = 0;
        anyInGesture = false;
    }
    void report(benchmark::State& state) {
        endGesture();
        gestures.report(state);
        state.counters["over_16ms"] = over;
        state.counters["busy_share"] = frames ? double(busy) / frames : 0.0;
    }
};

void showDialog(EmailAccountDialog& d) {
    d.resize(560, 900);
    d.show();
    QCoreApplication::processEvents();
    d.repaint();
}

void BM_AccountDialogFrameIdle(benchmark::State& state) {
    EmailAccountDialog d(std::nullopt);
    d._email->setText(QStringLiteral("ann@zelvora.test"));
    showDialog(d);
    // A gesture of the floor: a thousand frames, between an account test's some 150 frames and a
    // discovery's some 2,000 below.
    bench::GestureFrames frames(1000);
    for (auto _ : state) frames.add(dialogFrame(d));
    frames.report(state);
}
BENCHMARK(BM_AccountDialogFrameIdle)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AccountDialogFrameWhileDiscovering(benchmark::State& state) {
    if (!dialogBench().web) return state.SkipWithError("no stand-in");
    useSlowStandIn();
    EmailAccountDialog d(std::nullopt);
    d._email->setText(QStringLiteral("ann@zelvora.test"));
    showDialog(d);
    FrameTally tally;
    int found = 0, ended = 0;
    d._discover();
    for (auto _ : state) {
        // The frame that finds starts the next discovery, as a press of the button would.
        if (!d.discovering()) {
            ++ended;
            if (d.found()) ++found;
            tally.endGesture();
            d._discover();
        }
        const bool inFlight = d.discovering();
        tally.add(dialogFrame(d), inFlight);
    }
    // Let the last discovery end while the dialog still stands.
    if (!QTest::qWaitFor([&d] { return !d.discovering(); }, 30000)) state.SkipWithError("a discovery did not end");
    resetDiscoverySeams();
    if (ended > 0 && found < ended) state.SkipWithError("a discovery missed the ISP document");
    tally.report(state);
    state.counters["discoveries_found"] = found;
    bench::setTarget(state, "BM_AccountDialogFrameIdle", 0, kFrameMs);
}
// A second of frames holds two or three whole discoveries (three late fetches each) and some
// three thousand frames: the median is steady; three seconds only ran the same discoveries again.
// A count of its own: picking one made a dialog and waited out a discovery four times more.
BENCHMARK(BM_AccountDialogFrameWhileDiscovering)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4000);

void BM_AccountDialogFrameWhileTesting(benchmark::State& state) {
    DialogBench& b = dialogBench();
    if (!b.servers.failure.isEmpty() || !b.servers.exim) return state.SkipWithError("no dovecot and exim");
    EmailAccountDialog d(std::nullopt);
    d._displayName->setText(QStringLiteral("Ann"));
    d._email->setText(QStringLiteral("ann@zelvora.test"));
    d._username->setText(QString::fromLatin1(test::MailServer::kUser));
    d._password->setText(QString::fromUtf8(test::MailServer::kPassword));
    d.setIncomingType(QStringLiteral("imap"));
    d._incomingHost->setText(QStringLiteral("127.0.0.1"));
    d._incomingPort->setText(QString::number(b.servers.dovecot->imapsPort()));
    d.setOutgoingSecurity(QStringLiteral("starttls"));
    d._outgoingHost->setText(QStringLiteral("127.0.0.1"));
    d._outgoingPort->setText(QString::number(b.servers.exim->ports().starttls));
    showDialog(d);
    FrameTally tally;
    int passed = 0, failed = 0;
    d._onTest();
    for (auto _ : state) {
        if (!d.testing()) {
            const bool ok = d.testResult() && d.testResult()->incomingOk && d.testResult()->outgoingOk;
            ++(ok ? passed : failed);
            tally.endGesture();
            d._onTest();
        }
        const bool inFlight = d.testing();
        tally.add(dialogFrame(d), inFlight);
    }
    QCoreApplication::processEvents();
    if (!d.testing() && d.testResult()) ++(d.testResult()->incomingOk && d.testResult()->outgoingOk ? passed : failed);
    d._stopTest();
    if (failed > 0) state.SkipWithError("an account test failed");
    tally.report(state);
    state.counters["tests_passed"] = passed;
    bench::setTarget(state, "BM_AccountDialogFrameIdle", 0, kFrameMs);
}
// A second holds about ten whole account tests.
BENCHMARK(BM_AccountDialogFrameWhileTesting)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// A loopback port whose accept queue is full and never drained: a connection to it never
// completes, as to a host that drops every packet.
class BlackholePort {
  public:
    BlackholePort() {
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(at);
        if (_listener < 0 || ::bind(_listener, reinterpret_cast<sockaddr*>(&at), size) != 0 || ::listen(_listener, 0) != 0 ||
            ::getsockname(_listener, reinterpret_cast<sockaddr*>(&at), &size) != 0)
            return;
        _port = ntohs(at.sin_port);
        // Connections that complete fill the queue; the first one left hanging proves it full.
        for (int i = 0; i < 8; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            ::fcntl(fd, F_SETFL, O_NONBLOCK);
            _fillers.push_back(fd);
            ::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof(at));
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 300) == 0) {
                _silent = true;
                return;
            }
        }
    }
    ~BlackholePort() {
        for (int fd : _fillers) ::close(fd);
        if (_listener >= 0) ::close(_listener);
    }
    BlackholePort(const BlackholePort&) = delete;
    BlackholePort& operator=(const BlackholePort&) = delete;

    int port() const { return _silent ? _port : 0; }

  private:
    int _listener = -1;
    int _port = 0;
    bool _silent = false;
    std::vector<int> _fillers;
};

// With nothing answering, a discovery makes five fetches (the domain's two documents, the ISP
// database, both DNS resolvers) and two probe lists (IMAP, then POP3) before it gives up; the
// design allows 6 s per fetch and 3 s for each of three probe lists, and 1 s on top.
constexpr double kFetchLimitMs = 6000, kProbeLimitMs = 3000;
constexpr double kDesignSumMs = 5 * kFetchLimitMs + 3 * kProbeLimitMs + 1000;
constexpr double kPathSumMs = 5 * kFetchLimitMs + 2 * kProbeLimitMs;

void BM_DiscoveryFindingNothingAgainstSilentEndpoints(benchmark::State& state) {
    BlackholePort hole;
    if (!hole.port()) return state.SkipWithError("no silent port");
    const int port = hole.port();
    Preferences::instance().setString(QStringLiteral("mail_ispdb_base"), QStringLiteral("https://ispdb.zelvora.test"));
    Preferences::instance().setString(QStringLiteral("mail_doh_primary"), QStringLiteral("https://doh1.zelvora.test"));
    Preferences::instance().setString(QStringLiteral("mail_doh_secondary"), QStringLiteral("https://doh2.zelvora.test"));
    setMailAutoconfigHttpForTests(
        [port](const QUrl& url) {
            QUrl silent(url);
            silent.setHost(QStringLiteral("127.0.0.1"));
            silent.setPort(port);
            return silent;
        },
        {});
    setMailProbeMapForTests([port](const QString&, int) { return port; });
    // The shipped limits.
    setMailAutoconfigLimitsForTests(std::nullopt);
    for (auto _ : state) {
        const std::optional<MailAutoConfig> c = test::awaitTask(discoverMailConfig(QStringLiteral("ann@silent.zelvora.test"), {}), 120000);
        if (c) state.SkipWithError("found settings behind silent endpoints");
    }
    resetDiscoverySeams();
    Preferences::instance().remove(QStringLiteral("mail_doh_primary"));
    Preferences::instance().remove(QStringLiteral("mail_doh_secondary"));
    state.counters["path_limits_ms"] = kPathSumMs;
    bench::setTimeTarget(state, kDesignSumMs, "one iteration: about 36 s each bound=timers");
}
// The run is the sum of the fetch and probe limits, the same each time: one run is the sample.
// It waits on timers and draws nothing, so it runs beside other programs: a busy machine wakes a
// timer a millisecond late, against 4 s between the path and the limit.
BENCHMARK(BM_DiscoveryFindingNothingAgainstSilentEndpoints)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(1);

} // namespace
} // namespace zelvora

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, [] { zelvora::prepareDialogBench(); });
}
