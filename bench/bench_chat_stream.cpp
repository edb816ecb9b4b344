// A chat answer that never ends, sent as fast as a local socket carries it, until the answer cap
// stops it: the longest stall of the UI thread and the peak memory above the idle program while
// the chat reads it, beside the floor of a bare network reply read to the same cap.
#include "bench_support.h"

#include "services/ai/ai_http.h"
#include "services/ai/deep_seek_service.h"
#include "services/chat/ai_chat_service.h"
#include "support/await_task.h"
#include "support/fake_credential_store.h"
#include "support/threaded_flood.h"
#include "ui/chat/ai_chat_page.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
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

// The floor: a bare network reply of the same stream read and dropped until the same cap.
void BM_BareReplyToTheSameCap(benchmark::State& state) {
    QNetworkAccessManager network;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QNetworkRequest request{QUrl(flood().url())};
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply* reply = network.post(request, QByteArrayLiteral("{}"));
        qint64 got = 0;
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
            got += reply->readAll().size();
            if (got > AiHttp::kMaxBodyBytes) {
                reply->abort();
                loop.quit();
            }
        });
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (got <= AiHttp::kMaxBodyBytes) state.SkipWithError("the stream ended early");
        reply->deleteLater();
    }
}
BENCHMARK(BM_BareReplyToTheSameCap)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace zelvora

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, [] { zelvora::prepare(); });
}
