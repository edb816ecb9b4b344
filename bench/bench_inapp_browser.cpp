// The in-app browser's waits: translating a page of 200 pieces beside curl sending the same 200
// requests two at a time to the same stand-in, and the fit script on 5,000 wide elements timed
// in the page. The web view needs a display: without one the program runs itself again under
// xvfb-run with the web engine's software rendering.
#include "bench_stand_in.h"
#include "bench_support.h"

#include "platform/credential_store.h"
#include "platform/preferences.h"
#include "services/ai/deep_seek_service.h"
#include "services/glossary/glossary_fixes.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "support/await_task.h"
#include "support/fake_credential_store.h"
#include "ui/browser/inapp_browser_screen.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <benchmark/benchmark.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace zelvora {
namespace {

constexpr int kPieces = 200;

bench::ThreadedStandIn& browserStandIn() {
    static bench::ThreadedStandIn s([](const test::LocalAiServer::Request& r) {
        return test::LocalAiServer::chat(QStringLiteral("번역: ") + test::LocalAiServer::messageContent(r, 1));
    });
    return s;
}

// The pages, served by python3's http.server on 127.0.0.1 for the whole run.
struct BrowserBenchPages {
    QTemporaryDir dir;
    QProcess server;
    int port = 0;
    BrowserBenchPages() {
        QByteArray texts;
        for (int i = 0; i < kPieces; ++i)
            texts += "<p>Sentence " + QByteArray::number(i) + " of the morning letter, read aloud in the garden.</p>";
        writePage("texts.html", texts);
        QByteArray wide;
        for (int i = 0; i < 5000; ++i) wide += "<div style=\"width:1500px\">wide " + QByteArray::number(i) + "</div>";
        writePage("wide.html", wide);
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.start(QStringLiteral("python3"), {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"), QStringLiteral("0"),
                                                 QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--directory"), dir.path()});
        QByteArray said;
        const QRegularExpression portRe(QStringLiteral("port (\\d+)"));
        (void)QTest::qWaitFor(
            [&] {
                said += server.readAll();
                const auto m = portRe.match(QString::fromLatin1(said));
                if (m.hasMatch()) port = m.captured(1).toInt();
                return port > 0 || server.state() == QProcess::NotRunning;
            },
            30000);
    }
    ~BrowserBenchPages() {
        server.kill();
        server.waitForFinished(5000);
    }
    void writePage(const char* name, const QByteArray& body) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        if (f.open(QIODevice::WriteOnly)) f.write("<!doctype html><html><head><title>Bench</title></head><body>" + body + "</body></html>");
    }
    QString url(const char* name) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(QLatin1String(name)); }
};

BrowserBenchPages& benchPages() {
    static BrowserBenchPages pages;
    return pages;
}

QWebEngineView* webView(const InAppBrowserScreen& screen) {
    return qobject_cast<QWebEngineView*>(screen.viewWidget());
}

// A shown browser screen on a page, loaded and fitted; none when it could not be made.
std::unique_ptr<InAppBrowserScreen> openBenchScreen(const char* page) {
    auto screen = std::make_unique<InAppBrowserScreen>(benchPages().url(page), QStringLiteral("Bench"));
    if (!webView(*screen)) return nullptr;
    QSignalSpy fitted(screen.get(), &InAppBrowserScreen::fitAnswered);
    screen->resize(900, 700);
    screen->show();
    if (!fitted.wait(60000)) return nullptr;
    return screen;
}

QVariant benchJs(InAppBrowserScreen& screen, const QString& script) {
    auto out = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    webView(screen)->page()->runJavaScript(script, [out](const QVariant& v) { *out = {true, v}; });
    (void)QTest::qWaitFor([&] { return out->first; }, 60000);
    return out->second;
}

// Waits until the page has drawn its latest change: the second animation frame after it begins
// once the frame that holds it is made.
void waitForPageDrawn(InAppBrowserScreen& screen) {
    benchJs(screen, QStringLiteral("window.__benchDrawn=0;requestAnimationFrame(function(){"
                                   "requestAnimationFrame(function(){window.__benchDrawn=1;});});0"));
    (void)QTest::qWaitFor([&] { return benchJs(screen, QStringLiteral("window.__benchDrawn")).toInt() == 1; }, 60000);
}

// curl sending 200 requests two at a time to the stand-in, each with the body of the page
// translation's last request as the service sent it.
class Curl200TwoAtATime {
  public:
    // False when the stand-in has no request of the page translation to copy yet.
    bool prepare() {
        QByteArray body;
        browserStandIn().onItsThread([&](test::LocalAiServer& server) {
            if (!server.requests().isEmpty()) body = server.requests().last().body;
        });
        if (body.isEmpty()) return false;
        QFile bodyFile(_dir.filePath(QStringLiteral("body.json")));
        if (!bodyFile.open(QIODevice::WriteOnly)) return false;
        bodyFile.write(body);
        bodyFile.close();
        QFile config(_dir.filePath(QStringLiteral("curl.conf")));
        if (!config.open(QIODevice::WriteOnly)) return false;
        for (int i = 0; i < kPieces; ++i) config.write("url = \"" + browserStandIn().url.toUtf8() + "\"\noutput = \"/dev/null\"\n");
        config.close();
        _args = {QStringLiteral("-s"), QStringLiteral("--parallel"), QStringLiteral("--parallel-max"), QStringLiteral("2"),
                 QStringLiteral("-H"), QStringLiteral("Content-Type: application/json"),
                 QStringLiteral("-H"), QStringLiteral("Authorization: Bearer sk-bench"),
                 QStringLiteral("--data-binary"), QLatin1Char('@') + bodyFile.fileName(),
                 QStringLiteral("-K"), config.fileName()};
        return true;
    }
    bool run() const {
        QProcess curl;
        curl.start(QStringLiteral("curl"), _args);
        return curl.waitForFinished(120000) && curl.exitCode() == 0;
    }

  private:
    QTemporaryDir _dir;
    QStringList _args;
};

void BM_PageTranslation200Pieces(benchmark::State& state) {
    std::unique_ptr<InAppBrowserScreen> screen = openBenchScreen("texts.html");
    if (!screen) {
        state.SkipWithError("no web view: the page did not load");
        return;
    }
    // curl in turn with each translation, before it one round and after it the next, so that a
    // slow stretch of the machine meets both alike.
    Curl200TwoAtATime curl;
    bool curlReady = false;
    qint64 translateNs = 0, curlNs = 0;
    int paired = 0;
    bool curlFirst = false;
    const auto runCurl = [&] {
        if (!curlReady) curlReady = curl.prepare();
        QElapsedTimer clock;
        clock.start();
        if (!curlReady || !curl.run()) {
            state.SkipWithError("curl failed");
            return false;
        }
        curlNs += clock.nsecsElapsed();
        return true;
    };
    QSignalSpy ended(screen.get(), &InAppBrowserScreen::translationEnded);
    for (auto _ : state) {
        if (curlFirst) {
            state.PauseTiming();
            if (!runCurl()) break;
            state.ResumeTiming();
        }
        QElapsedTimer clock;
        clock.start();
        ended.clear();
        (void)screen->_translatePage();
        if (!ended.wait(120000) || screen->state().piecesApplied != kPieces) {
            state.SkipWithError("the translation did not write every piece");
            break;
        }
        const qint64 ns = clock.nsecsElapsed();
        state.PauseTiming();
        if (!curlFirst) {
            // The translated page drawn first: curl is not to share the machine with its paint.
            waitForPageDrawn(*screen);
            if (!runCurl()) break;
        }
        translateNs += ns;
        ++paired;
        curlFirst = !curlFirst;
        ended.clear();
        (void)screen->_translatePage(); // the original again, for the next round
        (void)ended.wait(60000);
        // The original drawn before the next round: a user asks for a translation of a page on
        // the screen, not of one whose last change is still being drawn.
        waitForPageDrawn(*screen);
        state.ResumeTiming();
    }
    if (paired > 0 && curlNs > 0) {
        state.counters["paired_floor_ms"] = double(curlNs) / 1e6 / paired;
        state.counters["paired_ratio"] = double(translateNs) / double(curlNs);
    }
    bench::setTarget(state, "BM_Curl200RequestsTwoAtATime", 1.2, 0, "paired=BM_Curl200RequestsTwoAtATime");
}
// Six rounds a repetition, so that curl goes before a translation as often as after.
BENCHMARK(BM_PageTranslation200Pieces)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

// The floor: the same 200 requests, as the service sends them, from curl two at a time.
void BM_Curl200RequestsTwoAtATime(benchmark::State& state) {
    Curl200TwoAtATime curl;
    if (!curl.prepare()) {
        state.SkipWithError("no request of the page translation to copy (run it first)");
        return;
    }
    for (auto _ : state) {
        if (!curl.run()) {
            state.SkipWithError("curl failed");
            break;
        }
    }
    bench::setFloor(state, "BM_Curl200RequestsTwoAtATime", "curl --parallel-max 2, same bodies");
}
BENCHMARK(BM_Curl200RequestsTwoAtATime)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The fit script's own time on 5,000 elements wider than the view, measured inside the page; each
// round on a freshly loaded page. The layout its writes leave to the page is timed beside it, read
// at once after it returns: work moved out of the script into that layout is no gain.
void BM_FitScript5000WideElements(benchmark::State& state) {
    std::unique_ptr<InAppBrowserScreen> screen = openBenchScreen("wide.html");
    if (!screen) {
        state.SkipWithError("no web view: the page did not load");
        return;
    }
    const QString timed = QStringLiteral("(function(){window.__qrvFit=0;var t0=performance.now();var a=%1;var t1=performance.now();"
                                         "document.body.offsetHeight;return [a, t1-t0, performance.now()-t1];})()")
                              .arg(InAppBrowserScreen::fitScript(true));
    double scriptMs = 0, layoutMs = 0;
    int rounds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QSignalSpy loaded(webView(*screen)->page(), &QWebEnginePage::loadFinished);
        screen->_runMore(QStringLiteral("orig")); // the page's own layout, nothing fitted
        (void)loaded.wait(60000);
        (void)QTest::qWaitFor([&] { return benchJs(*screen, QStringLiteral("document.readyState")).toString() == QLatin1String("complete"); }, 60000);
        state.ResumeTiming();
        const QVariantList answer = benchJs(*screen, timed).toList();
        if (answer.size() != 3 || answer[0].toString() != QLatin1String("fixed")) {
            state.SkipWithError("the fit script did not fix the page");
            break;
        }
        state.SetIterationTime(answer[1].toDouble() / 1000.0);
        scriptMs += answer[1].toDouble();
        layoutMs += answer[2].toDouble();
        ++rounds;
    }
    if (rounds > 0) {
        state.counters["layout_after_ms"] = layoutMs / rounds;
        state.counters["with_layout_ms"] = (scriptMs + layoutMs) / rounds;
    }
    bench::setTimeTarget(state, 100, "timed in the page");
}
BENCHMARK(BM_FitScript5000WideElements)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

QCoro::Task<> serviceOnlyWorker(int* left, QString language, QString instructions) {
    while (*left > 0) {
        --*left;
        (void)co_await DeepSeekService::instance().translateToLanguage(QStringLiteral("Sentence of the morning letter, read aloud in the garden."),
                                                                       language, instructions);
    }
}

// Where the page translation's time goes: the AI service alone sending the same 200 requests two
// at a time, no page.
void BM_AiServiceAlone200TwoAtATime(benchmark::State& state) {
    webTermLandWarm();
    for (auto _ : state) {
        int left = kPieces;
        // Awaited in an event loop: QTest::qWaitFor sleeps 10 ms between its looks, which the
        // answers would wait out.
        auto both = [](QCoro::Task<> a, QCoro::Task<> b) -> QCoro::Task<> {
            co_await std::move(a);
            co_await std::move(b);
        };
        try {
            test::awaitTask(both(serviceOnlyWorker(&left, QStringLiteral("Korean"), webTermLandText()),
                                 serviceOnlyWorker(&left, QStringLiteral("Korean"), webTermLandText())),
                            120000);
        } catch (const std::exception&) {
            state.SkipWithError("the service did not answer");
            break;
        }
    }
    bench::setFloor(state, "BM_Curl200RequestsTwoAtATime", "the AI service alone, no page");
}
BENCHMARK(BM_AiServiceAlone200TwoAtATime)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void prepareBrowserBench() {
    CredentialStore::setInstance(std::make_unique<test::FakeCredentialStore>());
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    Preferences::instance().setBool(AiConsent::kPrefKey, true);
    appSettings().load();
    appSettings().setDeepSeekApiUrl(browserStandIn().url);
    appSettings().setDeepSeekApiKey(QStringLiteral("sk-bench"));
    appSettings().setDeepSeekModel(QStringLiteral("bench-model"));
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    (void)benchPages();
}

// Runs the program again on an X server of its own when it has no display.
void runUnderXvfbWhenNeeded(int argc, char** argv) {
    if (qEnvironmentVariableIsSet("ZELVORA_BENCH_XVFB") || qEnvironmentVariableIsSet("DISPLAY")) return;
    qputenv("ZELVORA_BENCH_XVFB", "1");
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                               const_cast<char*>("-screen 0 1280x1024x24")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execvp("xvfb-run", args.data());
    // No xvfb-run: carry on, and the benchmarks say that no view was made.
}

} // namespace
} // namespace zelvora

int main(int argc, char** argv) {
    zelvora::runUnderXvfbWhenNeeded(argc, argv);
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsSet("ZELVORA_BENCH_XVFB") || qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    return zelvora::bench::runBenchmarks(argc, argv, zelvora::prepareBrowserBench);
}
