// A chat answer that never ends, sent as fast as a local socket carries it, until the answer cap
// stops it: the longest stall of the UI thread and the peak memory above the idle program while
// the chat reads it, beside the floor of a bare socket read to the same cap.
#include "bench_support.h"

#include "services/ai/ai_http.h"
#include "services/ai/deep_seek_service.h"
#include "services/ai/http_answer_client.h"
#include "services/chat/ai_chat_service.h"
#include "support/await_task.h"
#include "support/fake_credential_store.h"
#include "support/threaded_flood.h"
#include "ui/chat/ai_chat_page.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpSocket>
#include <QTimer>

namespace zelvora {
namespace {

test::ThreadedFlood& flood() {
    static test::ThreadedFlood server(QStringLiteral("Tavir word and more. "));
    return server;
}

qint64 statusKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Starts a new peak of the resident set from what is resident now.
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

void prepare() {
    static QTemporaryDir dir;
    bench::openEmptyWorkspace(dir);
    CredentialStore::setInstance(std::make_unique<test::FakeCredentialStore>());
    Preferences::instance().setBool(AiConsent::kPrefKey, true);
    appSettings().setDeepSeekApiUrl(flood().url());
    appSettings().setDeepSeekApiKey(QStringLiteral("sk-bench"));
    appSettings().setDeepSeekModel(QStringLiteral("bench-model"));
    AiChatService::setFirstDataLimitForTests(std::chrono::minutes(10));
}

void runToTheCap(benchmark::State& state, bool withPage) {
    AiChatService& chat = AiChatService::instance();
    std::unique_ptr<AiChatPage> page;
    if (withPage) {
        page = std::make_unique<AiChatPage>([] {});
        page->resize(1000, 700);
        page->show();
    }
    double stall = 0;
    double peakMb = 0;
    bool capped = true;
    for (auto _ : state) {
        (void)test::awaitTask(chat.createNewSession());
        QCoreApplication::processEvents();
        const qint64 idleKb = statusKb("VmRSS:");
        const qint64 sentBefore = flood().sent;
        resetPeak();
        QElapsedTimer clock;
        clock.start();
        {
            bench::StallMeter meter;
            test::awaitTask(chat.sendMessage(QStringLiteral("Talk forever")), 600000);
            stall = std::max(stall, meter.longestMs());
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.counters["sent_MB"] = double(flood().sent - sentBefore) / 1048576.0;
        peakMb = std::max(peakMb, double(statusKb("VmHWM:") - idleKb) / 1024.0);
        const auto answer = chat.activeSession()->messages.last();
        capped = capped && answer->isError && answer->content.contains(L10nService::instance().tr(QStringLiteral("aiAnswerTooLarge")));
        chat.resetForTests();
    }
    if (!capped) state.SkipWithError("the stream did not end at the cap");
    state.counters["stall_ms"] = stall;
    state.counters["peak_rss_above_idle_MB"] = peakMb;
    state.SetLabel("target: stall_ms <= 50, peak_rss_above_idle_MB <= 200");
}

void BM_EndlessStreamToTheCap(benchmark::State& state) {
    runToTheCap(state, false);
}
BENCHMARK(BM_EndlessStreamToTheCap)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_EndlessStreamToTheCapWithThePageOpen(benchmark::State& state) {
    runToTheCap(state, true);
}
BENCHMARK(BM_EndlessStreamToTheCapWithThePageOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The floor: the same request on a bare socket, its answer read and dropped until more than the
// cap of body has come, with the read buffer of the chat's own client. (Qt's network manager read
// on a thread of its own without bound: with this thread short of the processor, that thread
// queued pieces faster than this one took them, and the reply, folding each into the next one
// queued, announced none; the floor once read for the program's whole 600 s limit, its memory
// growing by what the server wrote.) What this socket has not taken waits in the kernel, whose
// full window stops the server until this thread reads again.
void BM_BareReplyToTheSameCap(benchmark::State& state) {
    const QUrl url(flood().url());
    const QByteArray request = "POST " + url.path().toLatin1() + " HTTP/1.1\r\nHost: " + url.host().toLatin1() + ':' +
                               QByteArray::number(url.port()) +
                               "\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QTcpSocket socket;
        socket.setReadBufferSize(HttpAnswerClient::kReadBuffer);
        QByteArray head;
        bool inBody = false;
        qint64 got = 0;
        QEventLoop loop;
        QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] { socket.write(request); });
        QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] {
            const QByteArray piece = socket.readAll();
            if (inBody) {
                got += piece.size();
            } else {
                head += piece;
                const qsizetype end = head.indexOf("\r\n\r\n");
                if (end < 0) return;
                inBody = true;
                got = head.size() - (end + 4);
            }
            if (got > AiHttp::kMaxBodyBytes) {
                socket.abort();
                loop.quit();
            }
        });
        QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
        QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
        socket.connectToHost(url.host(), quint16(url.port()));
        loop.exec();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (got <= AiHttp::kMaxBodyBytes) state.SkipWithError("the stream ended early");
    }
}
BENCHMARK(BM_BareReplyToTheSameCap)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace zelvora

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, [] { zelvora::prepare(); });
}
