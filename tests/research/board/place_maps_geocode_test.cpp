/*
 * Runs the place search against servers on the loopback address and checks what it asks, which
 * entry of an answer it takes, what it remembers and when it gives up. The fixture puts a test
 * server's address into the geocoder setting, the test queues replies or sets a fallback, and
 * geocode() waits for the search to end. Results, failures and the spacing between searches
 * outlive a single search, so the fixture resets them before and after each test.
 */
#include "board_fixture.h"

#include "services/ai/ai_http.h"
#include "services/research/board/place_geocode.h"
#include "services/research/board/research_store.h"
#include "services/settings/app_settings.h"
#include "support/await_task.h"
#include "support/local_ai_server.h"
#include "support/relay_stand_in.h"

#include <QDateTime>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>

namespace zelvora::test {
namespace {

using namespace std::chrono_literals;
using Reply = LocalAiServer::Reply;

class PlaceMapsGeocode : public BoardTest {
  protected:
    void SetUp() override {
        // The base is set up first here and torn down last in TearDown, so the settings and the
        // store are touched only while its set-up stands.
        BoardTest::SetUp();
        researchStore()._reset();
        rsGeoResetForTests();
        // The three values are the gap between searches, the limit before a request is sent and
        // the limit for the answer. A gap of 250 ms in place of the 1100 ms that TearDown sets
        // keeps tests with several searches short.
        rsGeoSetTimingForTests(250ms, 8000ms, 10000ms);
        _before = appSettings().geocoderBase();
    }
    void TearDown() override {
        // A setting that read as the public Nominatim address goes back as an empty string, so
        // that address is not written as a chosen value; any other value goes back as it was.
        appSettings().setGeocoderBase(_before == u8("https://nominatim.openstreetmap.org") ? QString() : _before);
        rsGeoSetTimingForTests(1100ms, 8000ms, 10000ms);
        rsGeoResetForTests();
        // Extra trust is set through a static call and would outlast the test that added it.
        // Clearing it here also covers a test that ends early.
        AiHttp::setExtraTrustForTests({});
        researchStore()._reset();
        BoardTest::TearDown();
    }
    static void pointAt(const LocalAiServer& server) {
        const QUrl url(server.url(QStringLiteral("/")));
        appSettings().setGeocoderBase(url.scheme() + QStringLiteral("://127.0.0.1:") + QString::number(url.port()));
    }
    static Reply json(const char* body) { return LocalAiServer::status(200, QByteArray(body)); }
    // The wait has to outlast the limits a test sets for the search itself, such as 1500 ms for an
    // answer. Otherwise the wait would end first and the search's own none would never be seen.
    static std::optional<RsLatLng> geocode(const char* place, std::optional<RsLatLng> ref = std::nullopt) {
        return awaitTask(rsGeocode(u8(place), ref), 15000);
    }

    // Several searches at once; each result lands in its own slot.
    struct Running {
        // The outer optional tells whether the search has ended, the inner one what it found. A
        // search that ended without a place is a set slot that holds nullopt.
        std::vector<std::optional<std::optional<RsLatLng>>> results;
        std::vector<QCoro::Task<>> tasks;
        // An empty list counts as done, so this means something only after startAll has sized the
        // results.
        bool allDone() const {
            return std::all_of(results.begin(), results.end(), [](const auto& r) { return r.has_value(); });
        }
    };
    static void startAll(Running& run, const QStringList& places) {
        // Sized once, before the first task starts: each task keeps a pointer to its slot, and
        // growing the vector later could move the slots away from under it.
        run.results.resize(places.size());
        for (qsizetype i = 0; i < places.size(); ++i) {
            // Captures nothing on purpose of lifetime: parameters are copied into the coroutine's
            // frame, while captures would be gone with the lambda object at the end of each loop
            // pass.
            auto one = [](QString place, std::optional<std::optional<RsLatLng>>* slot) -> QCoro::Task<> {
                QCoro::Task<std::optional<RsLatLng>> search = rsGeocode(place);
                std::optional<RsLatLng> found = co_await search;
                // emplace sets the outer optional even when found is empty, so a search without a
                // result still counts as done.
                slot->emplace(found);
            };
            run.tasks.push_back(one(places[i], &run.results[size_t(i)]));
        }
    }

    QString _before;
};

TEST_F(PlaceMapsGeocode, PickTakesTheFirstUsableEntryOrTheNearestToTheReference) {
    const QByteArray three = R"([{"lat":"10.0","lon":"10.0"},{"lat":"31.5","lon":"35.1"},{"lat":"48.0","lon":"2.0"}])";
    struct Case {
        const char* what;
        QByteArray body;
        std::optional<RsLatLng> ref;
        std::optional<RsLatLng> want;
    };
    // In degrees, the reference {31, 35} is 0.5 and 0.1 away from the second entry but 21 and 25
    // from the first, so the second wins. {1, 0} and {-1, 0} are equally far from {0, 0}: a later
    // entry must be strictly nearer to replace an earlier one.
    const QList<Case> cases{
        {"first without a reference", three, std::nullopt, RsLatLng{10, 10}},
        {"nearest to the reference, not the first", three, RsLatLng{31, 35}, RsLatLng{31.5, 35.1}},
        {"the last when it is nearest", three, RsLatLng{50, 0}, RsLatLng{48, 2}},
        {"equal distances keep the earlier", R"([{"lat":"1","lon":"0"},{"lat":"-1","lon":"0"}])", RsLatLng{0, 0}, RsLatLng{1, 0}},
        {"unusable entries are skipped",
         R"([{"lat":"NaN","lon":"1"},{"lat":"1e999","lon":"1"},{"lon":"1"},{"lat":"x","lon":"1"},{"lat":null,"lon":"1"},
             {"lat":"Infinity","lon":"1"},[1,2],"text",{"lat":"-12.5","lon":"130"}])",
         std::nullopt, RsLatLng{-12.5, 130}},
        {"numbers as JSON numbers", R"([{"lat":7.25,"lon":-3}])", std::nullopt, RsLatLng{7.25, -3}},
        {"an empty array", "[]", std::nullopt, std::nullopt},
        {"an object", R"({"lat":"1","lon":"2"})", std::nullopt, std::nullopt},
        {"HTML", "<html><body>Too many requests</body></html>", std::nullopt, std::nullopt},
        {"cut JSON", R"([{"lat":"1","lon":"2"},{"lat")", std::nullopt, std::nullopt},
        {"invalid UTF-8", QByteArray("[{\"lat\":\"1\",\"lon\":\"2\",\"display_name\":\"\xC3\x28\"}]"), std::nullopt, std::nullopt},
        {"empty", "", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(rsGeoPick(c.body, c.ref), c.want) << c.what;

    // The padding is whitespace inside a valid list, so nothing but the length can make this body
    // fail.
    QByteArray huge = "[{\"lat\":\"1\",\"lon\":\"2\"}" + QByteArray(kRsGeoMaxBody, ' ') + "]";
    EXPECT_FALSE(rsGeoPick(huge, std::nullopt).has_value());
}

TEST_F(PlaceMapsGeocode, ASearchAsksTheSetHostOnceAndRemembersTheResult) {
    LocalAiServer server;
    pointAt(server);
    server.queue(json(R"([{"lat":"35.6892","lon":"51.3890","display_name":"Tehran"}])"));
    EXPECT_EQ(geocode("테헤란 시+1"), (RsLatLng{35.6892, 51.3890}));
    ASSERT_EQ(server.requests().size(), 1);
    const auto& request = server.requests().first();
    EXPECT_EQ(request.method, QByteArray("GET"));
    // A space goes out as + and a plus sign as %2B; sent bare, the plus would read back as a
    // space. Korean letters go out as the percent-escaped bytes of their UTF-8 form.
    EXPECT_EQ(request.path, QByteArray("/search?format=json&limit=6&q=%ED%85%8C%ED%97%A4%EB%9E%80+%EC%8B%9C%2B1"));
    EXPECT_EQ(request.headers.value("user-agent"), QByteArray("Orvendale-Research/1.0"));
    EXPECT_EQ(request.headers.value("accept-language"), QByteArray("ko,en"));

    // Known now: no second request, and the place is known without the network.
    EXPECT_EQ(geocode("테헤란 시+1"), (RsLatLng{35.6892, 51.3890}));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(rsPlaceLLSync(u8("테헤란 시+1")), (RsLatLng{35.6892, 51.3890}));
}

TEST_F(PlaceMapsGeocode, BadAnswersGiveNoneAndAreNotAskedAgain) {
    // No gap, since many places are asked in a row. The answer limit of 1500 ms lies well below
    // the 6000 ms delay of the late reply.
    rsGeoSetTimingForTests(0ms, 8000ms, 1500ms);
    LocalAiServer server;
    pointAt(server);
    QByteArray big = "[{\"lat\":\"1\",\"lon\":\"2\"}" + QByteArray(5 * 1024 * 1024, ' ') + "]";
    // The cut and the late reply both carry a usable list, so a none for them comes from the
    // transfer and not from the content.
    Reply cut = json(R"([{"lat":"1","lon":"2"}])");
    cut.cutAfter = 10;
    Reply late = json(R"([{"lat":"1","lon":"2"}])");
    late.delayMs = 6000;
    Reply closed;
    closed.closeWithoutAnswer = true;
    struct Case {
        const char* place;
        Reply reply;
    };
    const QList<Case> cases{
        {"html", LocalAiServer::status(200, "<!doctype html><p>busy</p>", "text/html")},
        {"five megabytes", LocalAiServer::status(200, big)},
        {"invalid utf-8", json("[{\"lat\":\"1\",\"lon\":\"2\",\"n\":\"\xFF\xFE\"}]")},
        {"not json", json("lat=1&lon=2")},
        {"nan", json(R"([{"lat":"NaN","lon":"2"}])")},
        {"huge exponent", json(R"([{"lat":"1e999","lon":"2"}])")},
        {"cut", cut},
        {"silent past the limit", late},
        {"closed", closed},
        {"redirected", LocalAiServer::redirectTo(server.url(QStringLiteral("/search")))},
    };
    for (const Case& c : cases) {
        const qsizetype before = server.requests().size();
        server.queue(c.reply);
        EXPECT_FALSE(geocode(c.place).has_value()) << c.place;
        // Qt sends once more by itself when the peer closed before answering.
        EXPECT_GE(server.requests().size(), before + 1) << c.place;
        EXPECT_LE(server.requests().size(), before + (c.reply.closeWithoutAnswer ? 2 : 1)) << c.place;
        // The failure itself is remembered: the place counts as cached although it has no
        // position.
        EXPECT_TRUE(rsGeoCached(u8(c.place))) << c.place;
    }
    // A redirect is not followed, so only the one request arrived for it.
    const qsizetype seen = server.requests().size();
    // From here each place would get a usable answer if it were asked. A none together with an
    // unchanged request count shows that the remembered failures answered.
    server.fallback = [](const LocalAiServer::Request&) { return LocalAiServer::status(200, R"([{"lat":"1","lon":"2"}])"); };
    for (const Case& c : cases) EXPECT_FALSE(geocode(c.place).has_value()) << c.place;
    EXPECT_EQ(server.requests().size(), seen);
}

TEST_F(PlaceMapsGeocode, AFailingStatusGivesNoneEvenWithAUsableList) {
    rsGeoSetTimingForTests(0ms, 8000ms, 10000ms);
    LocalAiServer server;
    pointAt(server);
    const QByteArray usable = R"([{"lat":"1","lon":"2"}])";
    for (const int code : {400, 404, 429, 500, 503}) {
        const QString place = QStringLiteral("상태 %1").arg(code);
        server.queue(LocalAiServer::status(code, usable));
        EXPECT_FALSE(awaitTask(rsGeocode(place), 15000).has_value()) << code;
        EXPECT_TRUE(rsGeoCached(place)) << code;
    }
    // One request for each of the five codes: a 429 or 503 is not tried again.
    EXPECT_EQ(server.requests().size(), 5);
}

TEST_F(PlaceMapsGeocode, AHandshakeThatNeverEndsStopsAtTheConnectLimit) {
    // The answer limit is far beyond the wait below: only the limit before sending can end it.
    rsGeoSetTimingForTests(0ms, 300ms, 600000ms);
    // A plain TCP server takes the connection but never answers the TLS greeting, so the search
    // stays at the stage before its request can be sent.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    int accepted = 0;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        // Accepted and never spoken to; the server owns the sockets.
        while (silent.nextPendingConnection()) ++accepted;
    });
    // The address must be https. Over plain http the request could go out as soon as the
    // connection stood, and then the long answer limit would apply.
    appSettings().setGeocoderBase(QStringLiteral("https://127.0.0.1:%1").arg(silent.serverPort()));
    EXPECT_FALSE(geocode("말 없는 곳").has_value());
    EXPECT_TRUE(rsGeoCached(u8("말 없는 곳")));
    // The connection was made, so the limit ended a wait and not a refusal.
    EXPECT_TRUE(QTest::qWaitFor([&] { return accepted == 1; }, 5000));
}

TEST_F(PlaceMapsGeocode, OfflineIsRememberedForTheRun) {
    quint16 port = 0;
    {
        // The server is destroyed at the end of the block, which leaves a port where nobody
        // listens.
        LocalAiServer gone;
        port = gone.port();
    }
    appSettings().setGeocoderBase(QStringLiteral("http://127.0.0.1:%1").arg(port));
    EXPECT_FALSE(geocode("오프라인").has_value());
    LocalAiServer server;
    pointAt(server);
    server.fallback = [](const LocalAiServer::Request&) { return LocalAiServer::status(200, R"([{"lat":"1","lon":"2"}])"); };
    // The setting now names a server that would answer, yet the place stays unknown: what is
    // remembered belongs to the place, not to the host that was asked.
    EXPECT_FALSE(geocode("오프라인").has_value());
    EXPECT_TRUE(server.requests().isEmpty());
    // A place not asked before does go out, so being offline once does not stop later searches.
    EXPECT_EQ(geocode("다른 곳"), (RsLatLng{1, 2}));
}

TEST_F(PlaceMapsGeocode, OnlyHttpsOrLoopbackHttpIsAsked) {
    for (const char* base : {"http://example.com", "ftp://127.0.0.1", "not a url", "http://127.0.0.1.example.com"}) {
        // Without the reset a none remembered for the first address could answer for the others,
        // and they would not be tested at all.
        rsGeoResetForTests();
        appSettings().setGeocoderBase(u8(base));
        EXPECT_FALSE(geocode("어디").has_value()) << base;
    }
}

TEST_F(PlaceMapsGeocode, TlsNeedsATrustedCertificate) {
    QTemporaryDir folder;
    QString error;
    const auto tls = makeLoopbackTls(folder.path(), &error);
    ASSERT_TRUE(tls.has_value()) << error.toStdString();
    LocalAiServer server(tls->server);
    pointAt(server);
    server.fallback = [](const LocalAiServer::Request&) { return LocalAiServer::status(200, R"([{"lat":"3.5","lon":"4.5"}])"); };
    // Over plain http the search below would succeed without looking at a certificate.
    ASSERT_TRUE(appSettings().geocoderBase().startsWith(u8("https://")));
    AiHttp::setExtraTrustForTests(tls->trust);
    EXPECT_EQ(geocode("믿음"), (RsLatLng{3.5, 4.5}));
    AiHttp::setExtraTrustForTests({});
    // Another place than before, because the first one would be answered from memory without a
    // handshake.
    EXPECT_FALSE(geocode("믿지 않음").has_value());
    // The refused handshake delivers no request, so only the trusted search is counted.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(PlaceMapsGeocode, SearchesAreSpacedAcrossTheProcessAndAPlaceUnderWayIsAwaited) {
    rsGeoSetTimingForTests(400ms, 8000ms, 10000ms);
    LocalAiServer server;
    pointAt(server);
    server.fallback = [](const LocalAiServer::Request& request) {
        return LocalAiServer::status(200, request.path.endsWith("q=A") ? R"([{"lat":"1","lon":"1"}])" : R"([{"lat":"2","lon":"2"}])");
    };
    // Two blocks fill at once: one asks A then B, the other A (under way) and C.
    Running run;
    // Taken before the first search starts, so no slot can lie earlier than this time allows.
    const qint64 startedMs = QDateTime::currentMSecsSinceEpoch();
    startAll(run, {u8("A"), u8("B"), u8("A"), u8("C")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.allDone(); }, 15000));
    EXPECT_EQ(*run.results[0], (RsLatLng{1, 1}));
    EXPECT_EQ(*run.results[2], (RsLatLng{1, 1}));
    EXPECT_EQ(*run.results[1], (RsLatLng{2, 2}));
    EXPECT_EQ(*run.results[3], (RsLatLng{2, 2}));
    // Four searches but three requests: the second A takes the result of the first.
    ASSERT_EQ(server.requests().size(), 3);
    // Each search has its own slot, 400 ms after the one before: a request never arrives before
    // its slot. (Gaps between arrivals would not do: a loaded machine can delay one arrival and
    // not the next.) A millisecond is left for the two clocks' rounding.
    for (int i = 1; i < 3; ++i)
        EXPECT_GE(server.requests()[i].arrivedMs - startedMs, i * 400 - 1)
            << "request " << i << " came before its slot";
}

} // namespace
} // namespace zelvora::test
