/*
 * Checks how a place is read, saved, chosen from the city list and found by positioning. Most
 * tests drive the one shared location service: load and set go through the preferences, gpsFix
 * goes through the registered plug-in, and useGps joins a fix to the nearest city's name and the
 * device's time zone. Asynchronous calls are run to their end by awaitTask, and failures are
 * compared by their short codes. The fixture clears the service between tests, and a test that
 * needs a fresh load in the middle resets it itself.
 */
#include "place_fixture.h"

#include "support/await_task.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTimeZone>
#include <limits>

using namespace zelvora;
using namespace zelvora::test;

namespace {

// Text that is not JSON, or is an array, turns into an empty object here, so it is refused for its
// missing fields.
std::optional<FastPlace> placeFromText(const char* json) {
    return FastPlace::fromJson(QJsonDocument::fromJson(QByteArray(json)).object());
}

// Turns the outcome into one string, so that an unexpected success shows up as a readable
// mismatch. Other exceptions pass through and fail the test. The limit of 20 seconds leaves room
// for the service's own four.
QString fixError(QCoro::Task<GeoPosition>&& task, int ms = 20000) {
    try {
        awaitTask(std::move(task), ms);
    } catch (const FastLocationError& e) {
        return e.code();
    }
    return QStringLiteral("(a position)");
}

// Sets the process's time zone for one scope and restores it on leaving, also when an ASSERT
// returns early.
class PlaceZone {
  public:
    // The old value is read in the initialisers, before it is overwritten. Whether TZ was set is
    // kept separately, because unset and empty look the same in the byte array. tzset makes the C
    // library take up the change.
    explicit PlaceZone(const char* tz) : _had(qEnvironmentVariableIsSet("TZ")), _old(qgetenv("TZ")) {
        qputenv("TZ", tz);
        tzset();
    }
    ~PlaceZone() {
        if (_had) qputenv("TZ", _old);
        else qunsetenv("TZ");
        tzset();
    }

  private:
    bool _had;
    QByteArray _old;
};

} // namespace

TEST(PlaceJson, SavedTextsReadAsThePlaceOrNone) {
    const auto seoul = placeFromText(R"({"n": "Seoul", "a": 37, "o": 127, "t": null})");
    ASSERT_TRUE(seoul);
    EXPECT_EQ(seoul->name, QStringLiteral("Seoul"));
    EXPECT_DOUBLE_EQ(seoul->lat, 37.0);
    EXPECT_DOUBLE_EQ(seoul->lon, 127.0);
    EXPECT_FALSE(seoul->tz);
    // A saved text without a source counts as a chosen city.
    EXPECT_EQ(seoul->source, QStringLiteral("city"));

    // One character over the limit and exactly at it, so that the boundary itself is shown to be
    // allowed.
    const QString longName(FastPlace::kMaxNameLength + 1, QLatin1Char('x'));
    const QString edgeName(FastPlace::kMaxNameLength, QLatin1Char('x'));
    struct Case {
        QByteArray json;
        bool valid;
    } cases[] = {
        {R"({"n": 5, "a": 1, "o": 2})", false},
        {R"({"n": "x", "a": "1", "o": 2})", false},
        {R"({"n": "x", "a": 1})", false},
        {R"({"n": "x", "a": 1, "o": 2, "t": 3})", false},
        {R"({"n": "x", "a": 1, "o": 2, "s": []})", false},
        {R"({"n": "x", "a": 90.5, "o": 2})", false},
        {R"({"n": "x", "a": -91, "o": 2})", false},
        {R"({"n": "x", "a": 1, "o": 180.01})", false},
        {R"({"n": "x", "a": 1, "o": -200})", false},
        {R"({"n": "x", "a": 1e308, "o": 2})", false},
        {"{\"n\": \"" + longName.toUtf8() + "\", \"a\": 1, \"o\": 2}", false},
        {"{\"n\": \"" + edgeName.toUtf8() + "\", \"a\": 1, \"o\": 2}", true},
        {R"({"n": "x", "a": 90, "o": -180, "t": "Asia/Seoul", "s": "gps"})", true},
        {R"({"n": "x", "a": 1, "o": 2, "s": null})", true},
    };
    for (const Case& c : cases) EXPECT_EQ(FastPlace::fromJson(QJsonDocument::fromJson(c.json).object()).has_value(), c.valid) << c.json.left(60).toStdString();

    FastPlace p{QStringLiteral("Here"), 1.5, -2.25, QStringLiteral("Europe/Paris"), QStringLiteral("map")};
    EXPECT_EQ(FastPlace::fromJson(p.toJson()), p);
    EXPECT_TRUE(p.toJson().contains(QStringLiteral("t")));
    // A place without a zone writes an explicit null and keeps the key.
    p.tz.reset();
    EXPECT_TRUE(p.toJson().value(QStringLiteral("t")).isNull());
}

TEST(PlaceCities, TheListNearestAndSearch) {
    // Other checks pick cities by position, such as row 20 for Haifa, so inserting a row moves
    // them as well as this count.
    ASSERT_EQ(FastCity::all().size(), 56);
    EXPECT_EQ(FastCity::all().first().en, QStringLiteral("Seoul"));
    EXPECT_EQ(FastCity::all().last().en, QStringLiteral("Port Moresby"));

    EXPECT_EQ(FastLocationService::nearestCity(37.5, 127.0).en, QStringLiteral("Seoul"));
    EXPECT_EQ(FastLocationService::nearestCity(-33.9, 151.2).en, QStringLiteral("Sydney"));
    EXPECT_EQ(FastLocationService::nearestCity(32.8, 35.0).en, QStringLiteral("Haifa"));
    // Seoul and Busan share a zone; a point on Busan itself is Busan, not the first row.
    EXPECT_EQ(FastLocationService::nearestCity(35.1796, 129.0756).en, QStringLiteral("Busan"));

    auto names = [](const QList<FastCity>& cities) {
        QStringList out;
        for (const FastCity& c : cities) out << c.en;
        return out;
    };
    // The search ignores case, looks at Korean names too and finds text inside a name, as the
    // three hits for "city" show. Hits keep the list's order, and an empty search gives the full
    // list.
    EXPECT_EQ(names(FastCity::matching(QStringLiteral("seo"))), QStringList{QStringLiteral("Seoul")});
    EXPECT_EQ(names(FastCity::matching(QStringLiteral("서"))), QStringList{QStringLiteral("Seoul")});
    EXPECT_EQ(names(FastCity::matching(QStringLiteral("city"))),
              (QStringList{QStringLiteral("Ho Chi Minh City"), QStringLiteral("Mexico City"), QStringLiteral("Panama City")}));
    EXPECT_EQ(FastCity::matching(QString()).size(), 56);
    EXPECT_TRUE(FastCity::matching(QStringLiteral("zzz")).isEmpty());

    // The flag picks the language of the name only once, as the place is made; the place then
    // carries that plain name.
    const FastPlace ko = FastCity::all().at(20).toPlace(true);
    EXPECT_EQ(ko.name, QStringLiteral("하이파"));
    EXPECT_EQ(ko.tz, QStringLiteral("Asia/Jerusalem"));
    EXPECT_EQ(ko.source, QStringLiteral("city"));
    EXPECT_EQ(FastCity::all().at(20).toPlace(false).name, QStringLiteral("Haifa"));
    // Every zone of the list is known to the system's zone data.
    for (const FastCity& c : FastCity::all()) EXPECT_TRUE(QTimeZone::isTimeZoneIdAvailable(c.tz.toUtf8())) << c.tz.toStdString();
}

TEST_F(PlaceServiceTest, LoadReadsOnceAndBadSavedTextsLeaveNoPlace) {
    const char* bad[] = {"not json", "[1,2]", R"({"n": 5, "a": 1, "o": 2})", R"({"n": "x", "a": 95, "o": 2})"};
    for (const char* text : bad) {
        // Without the reset, load would count as done after the first text and the other three
        // would go unread.
        fastLocationService().resetForTests();
        Preferences::instance().setString(FastLocationService::kPrefKey, QString::fromUtf8(text));
        awaitTask(fastLocationService().load());
        EXPECT_FALSE(fastLocationService().place()) << text;
        // What was stored stays as it was.
        EXPECT_EQ(Preferences::instance().getString(FastLocationService::kPrefKey), QString::fromUtf8(text));
    }

    fastLocationService().resetForTests();
    // Stored by hand and not through set(), so the test covers reading alone.
    Preferences::instance().setString(FastLocationService::kPrefKey, QStringLiteral(R"({"n":"Seoul","a":37,"o":127,"t":null})"));
    awaitTask(fastLocationService().load());
    ASSERT_TRUE(fastLocationService().place());
    EXPECT_EQ(fastLocationService().place()->name, QStringLiteral("Seoul"));
    // A second load in the same process does not read again.
    Preferences::instance().setString(FastLocationService::kPrefKey, QStringLiteral(R"({"n":"Other","a":1,"o":2})"));
    awaitTask(fastLocationService().load());
    EXPECT_EQ(fastLocationService().place()->name, QStringLiteral("Seoul"));
}

TEST_F(PlaceServiceTest, SetSavesAndTellsOnlyOnAChange) {
    // The spy is connected before the first call, so it would also see a second signal from saving
    // an equal place.
    QSignalSpy changed(&fastLocationService(), &FastLocationService::placeChanged);
    const FastPlace lima = FastCity::all().at(47).toPlace(false);
    awaitTask(fastLocationService().set(lima));
    awaitTask(fastLocationService().set(lima));
    EXPECT_EQ(changed.count(), 1);
    // Forgetting the place in memory forces the next load to rebuild it from the preferences,
    // which proves that set() saved it.
    fastLocationService().resetForTests();
    awaitTask(fastLocationService().load());
    EXPECT_EQ(fastLocationService().place(), lima);
}

TEST_F(PlaceServiceTest, FixFailuresGiveTheirWords) {
    // No plug-in at all gives the same word as a service that is switched off.
    PluginRegistry::instance().clear();
    EXPECT_EQ(fixError(fastLocationService().gpsFix()), QStringLiteral("service"));

    PlaceScriptedGeo* geo = scripted();
    geo->enabled = false;
    EXPECT_EQ(fixError(fastLocationService().gpsFix()), QStringLiteral("service"));

    geo->enabled = true;
    // A permanent refusal is final: the service must not ask, which the count of 0 confirms. An
    // ordinary refusal is worth one request.
    geo->state = GeoPermission::deniedForever;
    EXPECT_EQ(fixError(fastLocationService().gpsFix()), QStringLiteral("denied"));
    EXPECT_EQ(geo->asked, 0);

    geo->state = GeoPermission::denied;
    geo->answer = GeoPermission::denied;
    EXPECT_EQ(fixError(fastLocationService().gpsFix()), QStringLiteral("denied"));
    EXPECT_EQ(geo->asked, 1);

    // The reported state is still denied, so this fix succeeds only because the service goes by
    // the answer to its request.
    geo->answer = GeoPermission::granted;
    geo->reading = GeoReading{GeoReading::Outcome::fix, {10, 20}};
    const GeoPosition p = awaitTask(fastLocationService().gpsFix());
    EXPECT_DOUBLE_EQ(p.lat, 10);
    EXPECT_DOUBLE_EQ(p.lon, 20);

    // No last known position is set, so a failed reading has nothing to fall back on. A refusal
    // that arrives with the reading keeps its own word and does not become "nofix".
    geo->reading = GeoReading{GeoReading::Outcome::failed, {}};
    EXPECT_EQ(fixError(fastLocationService().gpsFix()), QStringLiteral("nofix"));
    geo->reading = GeoReading{GeoReading::Outcome::denied, {}};
    EXPECT_EQ(fixError(fastLocationService().gpsFix()), QStringLiteral("denied"));
}

TEST_F(PlaceServiceTest, AFixGivesUpAfterFourSecondsWithOrWithoutALastKnownPosition) {
    // No reading is set, so the request stays open and the service's own wait has to end it.
    PlaceScriptedGeo* geo = scripted();
    // No position at all: the same four seconds, not half a minute of a turning ring.
    EXPECT_EQ(fixError(fastLocationService().gpsFix(), 20000), QStringLiteral("nofix"));
    EXPECT_EQ(geo->askedWithinMs, 4000);
    // The timeout stays the same, but now the last known position is returned where the first call
    // reported an error.
    geo->last = GeoPosition{1, 2};
    const GeoPosition p = awaitTask(fastLocationService().gpsFix(), 20000);
    EXPECT_DOUBLE_EQ(p.lat, 1);
    EXPECT_EQ(geo->askedWithinMs, 4000);
}

TEST_F(PlaceServiceTest, ARequestThatNeverAnswersEndsInNoFix) {
    PlaceScriptedGeo* geo = scripted();
    // The first value is the wait when a last known position exists, the second when there is
    // none. The first fix below therefore waits 300 ms and the second 200 ms.
    fastLocationService().setWaitsForTests(200, 300);
    EXPECT_EQ(fixError(fastLocationService().gpsFix()), QStringLiteral("nofix"));
    // The request is still pending in the plug-in, so the service did give up by itself.
    ASSERT_EQ(geo->open.size(), 1u);

    geo->last = GeoPosition{1, 2};
    const GeoPosition p = awaitTask(fastLocationService().gpsFix());
    EXPECT_DOUBLE_EQ(p.lat, 1);
    EXPECT_DOUBLE_EQ(p.lon, 2);
}

TEST_F(PlaceServiceTest, UseGpsNamesThePlaceAfterTheNearestCityInTheDeviceZone) {
    // Paris is set on purpose against a position near Seoul, so that a zone taken from the city
    // would be noticed.
    PlaceZone zone("Europe/Paris");
    PluginRegistry::instance().clear();
    auto* geo = new PlaceScriptedGeo();
    // Close to Seoul but not on it, so the name has to come from a nearest-city search and not
    // from an exact match.
    geo->reading = GeoReading{GeoReading::Outcome::fix, {37.55, 126.99}};
    PluginRegistry::instance().registerPlugin(geo);
    PluginRegistry::instance().registerPlugin(new host::SystemTimeZonePlugin());

    const FastPlace en = awaitTask(fastLocationService().useGps(false));
    EXPECT_EQ(en.name, QStringLiteral("My location (near Seoul)"));
    EXPECT_EQ(en.source, QStringLiteral("gps"));
    // The device's zone, not the city's.
    EXPECT_EQ(en.tz, QStringLiteral("Europe/Paris"));
    EXPECT_EQ(fastLocationService().place(), en);
    const FastPlace ko = awaitTask(fastLocationService().useGps(true));
    EXPECT_EQ(ko.name, QStringLiteral("현재 위치 (서울 부근)"));

    // A failed attempt must leave the previous place alone, here the Korean-named one from the
    // second call.
    geo->reading = GeoReading{GeoReading::Outcome::failed, {}};
    EXPECT_THROW(awaitTask(fastLocationService().useGps(false)), FastLocationError);
    EXPECT_EQ(fastLocationService().place(), ko);
}

TEST(PlaceZonePlugin, TheSystemZoneOrNone) {
    host::SystemTimeZonePlugin plugin;
    {
        PlaceZone zone("Asia/Seoul");
        EXPECT_EQ(plugin.localZoneId(), QStringLiteral("Asia/Seoul"));
    }
    {
        PlaceZone zone("America/Argentina/Buenos_Aires");
        EXPECT_EQ(plugin.localZoneId(), QStringLiteral("America/Argentina/Buenos_Aires"));
    }
    // The plug-in may answer with nothing or with some other zone the system knows; both are
    // accepted, and just the bad name itself is ruled out.
    for (const char* bad : {"Nowhere/Atlantis", "../../etc/passwd"}) {
        PlaceZone zone(bad);
        const std::optional<QString> id = plugin.localZoneId();
        // An unknown name is never passed on.
        if (id) {
            EXPECT_TRUE(QTimeZone::isTimeZoneIdAvailable(id->toUtf8())) << id->toStdString();
        }
        // An empty optional differs from any string, so this also holds when no zone is given.
        EXPECT_NE(id, QString::fromLatin1(bad));
    }
}

TEST_F(PlaceServiceTest, NmeaFixThroughTheHostPlugin) {
    const QTime t(12, 0, 0);
    PlaceNmeaGeo geo(placeRmc(t, 37.5665, 126.978) + placeRmc(t.addSecs(1), 37.5665, 126.978));
    const GeoPosition p = awaitTask(fastLocationService().gpsFix(), 20000);
    // Minutes are written with four decimals, which is under 0.000002 degrees of rounding, so the
    // tolerance leaves ample room for the trip through text.
    EXPECT_NEAR(p.lat, 37.5665, 1e-4);
    EXPECT_NEAR(p.lon, 126.978, 1e-4);
}

TEST_F(PlaceServiceTest, NmeaFixThenSilenceGivesTheLastKnownAfterTheShortWait) {
    // The wait with a last known position is shortened; the first fix, with none yet, keeps
    // the program's and comes as soon as the stream gives it.
    fastLocationService().setWaitsForTests(300, FastLocationService::kNoLastKnownWaitMs);
    PlaceNmeaGeo geo(placeRmc(QTime(12, 0, 0), -33.8688, 151.2093));
    const GeoPosition first = awaitTask(fastLocationService().gpsFix(), 20000);
    EXPECT_NEAR(first.lat, -33.8688, 1e-4);
    // The fallback below depends on the plug-in having remembered the first fix, so the test stops
    // here if it has not.
    ASSERT_TRUE(geo.plugin()->lastKnown());
    // The stream has ended: the current request gets nothing and the last known position answers.
    const GeoPosition again = awaitTask(fastLocationService().gpsFix(), 20000);
    EXPECT_NEAR(again.lat, -33.8688, 1e-4);
    EXPECT_NEAR(again.lon, 151.2093, 1e-4);
}

TEST_F(PlaceServiceTest, NmeaWithoutAFixGivesNoFix) {
    // Both waits are cut to two seconds, since each of the three streams runs into the limit or
    // ends without a position.
    fastLocationService().setWaitsForTests(2000, 2000);
    struct Case {
        const char* name;
        QByteArray stream;
    } cases[] = {
        {"void fixes", "$GPRMC,120000.00,V,,,,,,,010125,,*39\r\n$GPGGA,120001.00,,,,,0,00,,,M,,M,,*6A\r\n"},
        {"invalid sentences", "$GPRMC,garbage*00\r\nhello\r\n\r\n$$$$\r\n"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        // A new plug-in for each case, so that no position can carry over from the stream before
        // it.
        PlaceNmeaGeo geo(c.stream);
        EXPECT_EQ(fixError(fastLocationService().gpsFix()), QStringLiteral("nofix")) << c.name;
    }
}
