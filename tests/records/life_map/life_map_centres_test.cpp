/*
 * Checks the logic behind the life map's list of centres without opening a screen: geodesic
 * distances, distance and count texts, web map addresses, contact links, the photos asset, search
 * and the row's second line. Most tests are tables of an input and the exact result expected.
 * Texts depend on the current locale and addresses on a shared host setting, so the fixture fixes
 * both before each test and puts them back afterwards. The distance tests need neither and run
 * without the fixture.
 */
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "ui/common/map/geodesic_distance.h"
#include "ui/records/journeys/life_map_centres.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace zelvora::test {
namespace {

// Leaves address, city and country at their defaults, so a test sets only the ones it is about.
TavirCenter lmcCentre(const QString& name, double lat, double lng, const QString& type = {}) {
    TavirCenter c;
    c.name = name;
    c.lat = lat;
    c.lng = lng;
    c.type = type;
    return c;
}

class LifeMapCentresText : public ::testing::Test {
  protected:
    void SetUp() override {
        L10nService::instance().ensureLocaleCodes({QStringLiteral("ko"), QStringLiteral("en")});
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        // The accessor hands out the shared setting itself, so a copy is taken before the next
        // lines write through it. One host ends in a slash and the other does not, and the
        // addresses expected below have no doubled slash for either.
        _hosts = lifeMapWebMapHosts();
        lifeMapWebMapHosts().search = QStringLiteral("https://maps.example.org/");
        lifeMapWebMapHosts().streetView = QStringLiteral("https://street.example.org");
    }
    void TearDown() override {
        lifeMapWebMapHosts() = _hosts;
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    }
    LifeMapWebMapHosts _hosts;
};

// Expected metres from `GeodSolve -i` of the same pairs.
TEST(LifeMapGeodesic, AgreesWithGeodSolveToTheMetreNearlyAntipodalPairsIncluded) {
    // One degree along the equator is 111319.491 m, yet 180 degrees come to 20003931.459 rather
    // than 180 times that, about 20037508, because the shortest way then runs over a pole. The
    // other two exactly opposite pairs give the same figure. Rows just short of opposite are there
    // because iterative methods converge badly in that region.
    struct Case {
        double lat1, lng1, lat2, lng2, metres;
    } cases[] = {
        {37.5665, 126.978, 32.794, 34.9896, 8036383.668}, // Seoul to Haifa
        {0, 0, 0, 0.001, 111.319},
        {0, 0, 0, 1, 111319.491},
        {0, 0, 0, 10, 1113194.908},
        {0, 0, 0, 179.5, 19980861.909},
        {0, 0, 0.5, 179.7, 19944127.421},
        {0, 0, 0.0001, 179.9999, 20003920.400},
        {10, 20, -10.000001, -159.9999, 20003931.347},
        {0, 0, 0, 180, 20003931.459},
        {-41.29, 174.78, 41.29, -5.22, 20003931.459},
        {89.9, 0, -89.9, 180, 20003931.459},
        {12.5, 7.25, 12.5, 7.25, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(geodesicMetres(c.lat1, c.lng1, c.lat2, c.lng2), c.metres, 0.001) << c.lat1 << "," << c.lng1 << " " << c.lat2 << "," << c.lng2;
}

TEST(LifeMapGeodesic, InputsThatAreNoPlaceMeasureZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each row spoils one coordinate: not a number, infinite, or a latitude beyond 90 degrees
    // either way. The result must be exactly zero, so it stays usable in sums and sorting, which
    // NaN would not.
    struct Case {
        double lat1, lng1, lat2, lng2;
    } cases[] = {{nan, 0, 1, 1}, {0, inf, 1, 1}, {0, 0, -inf, 1}, {0, 0, 1, nan}, {91, 0, 0, 0}, {0, 0, -120, 0}};
    for (const Case& c : cases) EXPECT_EQ(geodesicMetres(c.lat1, c.lng1, c.lat2, c.lng2), 0);
}

TEST_F(LifeMapCentresText, DistancesHaveOneDecimalUnderTenKm) {
    // The format is chosen from the value before rounding: 9.96 is under ten, keeps its decimal
    // and reads "10.0 km", while 10 itself reads "10 km". From ten upwards halves round up, as
    // 10.5 shows, and NaN reads as zero.
    struct Case {
        double km;
        const char* text;
    } cases[] = {{9.96, "10.0 km"}, {10.4, "10 km"}, {9.94, "9.9 km"}, {0, "0.0 km"}, {10, "10 km"}, {10.5, "11 km"}, {12345.4, "12345 km"},
                 {std::numeric_limits<double>::quiet_NaN(), "0.0 km"}};
    for (const Case& c : cases) EXPECT_EQ(lifeMapDistanceText(c.km), QString::fromLatin1(c.text)) << c.km;
}

TEST_F(LifeMapCentresText, TheSearchTextIsTheNameWithTheAddressElseCityAndCountry) {
    // An address replaces city and country altogether. Without one, the parts that exist are
    // joined, and a missing part leaves no stray comma behind.
    struct Case {
        const char* address;
        const char* city;
        const char* country;
        const char* query;
    } cases[] = {{"1 Main St", "Lyon", "France", "Centre, 1 Main St"},
                 {"", "Lyon", "France", "Centre, Lyon, France"},
                 {"", "", "France", "Centre, France"},
                 {"", "Lyon", "", "Centre, Lyon"},
                 {"", "", "", "Centre"}};
    for (const Case& c : cases) {
        TavirCenter centre = lmcCentre(QStringLiteral("Centre"), 1, 2);
        centre.address = QString::fromLatin1(c.address);
        centre.city = QString::fromLatin1(c.city);
        centre.country = QString::fromLatin1(c.country);
        EXPECT_EQ(_gQuery(centre), QString::fromLatin1(c.query));
    }
}

TEST_F(LifeMapCentresText, WebMapAddressesKeepTheirPathsAndKeysOnTheHostsSet) {
    TavirCenter c = lmcCentre(QStringLiteral("House of Worship"), -33.5, 151.25);
    c.city = QStringLiteral("Sydney");
    c.country = QStringLiteral("Australia");
    // Street view and photo addresses write coordinates in their short form, -33.5, while the
    // search and directions addresses below use six decimals, -33.500000.
    EXPECT_EQ(lifeMapStreetViewUrl(c), QStringLiteral("https://street.example.org/maps?layer=c&cbll=-33.5,151.25"));
    EXPECT_EQ(lifeMapCentrePhotosUrl(c),
              QStringLiteral("https://maps.example.org/maps/search/House%20of%20Worship%2C%20Sydney%2C%20Australia/@-33.5,151.25,18z"));
    EXPECT_EQ(lifeMapGoogleUrl(_gQuery(c), c.lat, c.lng, false),
              QStringLiteral("https://maps.example.org/maps/search/House%20of%20Worship%2C%20Sydney%2C%20Australia/@-33.500000,151.250000,17z"));
    EXPECT_EQ(lifeMapGoogleUrl(_gQuery(c), c.lat, c.lng, true),
              QStringLiteral("https://maps.example.org/maps/dir/?api=1&destination=-33.500000,151.250000"));
    // An empty query searches for the position itself.
    EXPECT_EQ(lifeMapGoogleUrl(QString(), 1, 2, false), QStringLiteral("https://maps.example.org/maps/search/1.000000%2C2.000000/@1.000000,2.000000,17z"));
    // The title is the part of the query before the comma, or the whole query if it has none. An
    // empty query gets a fixed title.
    EXPECT_EQ(lifeMapGoogleTitle(_gQuery(c)), QStringLiteral("House of Worship"));
    EXPECT_EQ(lifeMapGoogleTitle(QStringLiteral("Alone")), QStringLiteral("Alone"));
    EXPECT_EQ(lifeMapGoogleTitle(QString()), QStringLiteral("Google Maps"));
    // A host setting that is not an https web host never becomes the address.
    for (const char* bad : {"javascript:alert(1)", "file:///etc", "ftp://maps.example.org", "https://", "https://h.org/?q=1"}) {
        // Both settings are spoiled at once, since each address builder reads its own. An https
        // text with no host name and one that carries a query are refused like the foreign
        // schemes, and the built-in host is used.
        lifeMapWebMapHosts().search = QString::fromLatin1(bad);
        lifeMapWebMapHosts().streetView = QString::fromLatin1(bad);
        EXPECT_TRUE(lifeMapGoogleUrl(QStringLiteral("x"), 0, 0, false).startsWith(QStringLiteral("https://www.google.com/maps/search/"))) << bad;
        EXPECT_TRUE(lifeMapStreetViewUrl(c).startsWith(QStringLiteral("https://www.google.com/maps?layer=c"))) << bad;
    }
    // An http host is raised to https.
    lifeMapWebMapHosts().search = QStringLiteral("http://maps.example.org");
    EXPECT_TRUE(lifeMapGoogleUrl(QStringLiteral("x"), 0, 0, true).startsWith(QStringLiteral("https://maps.example.org/maps/dir/")));
}

TEST_F(LifeMapCentresText, OnlyTheThreeKindsOfContactLinkAreMade) {
    struct Phone {
        const char* written;
        const char* url; // null: no button
    } phones[] = {{"+82 (2) 123-4567", "tel:+8221234567"}, {"02-555 0101 ext. 9", "tel:0255501019"}, {"call the office", nullptr},
                  {"() - .", nullptr}, {"+", "tel:+"}};
    for (const Phone& p : phones) {
        const std::optional<QUrl> url = lifeMapTelUrl(QString::fromLatin1(p.written));
        // A null expectation ends the row here, before the optional is dereferenced. The mail and
        // website loops below do the same.
        if (!p.url) {
            EXPECT_FALSE(url) << p.written;
            continue;
        }
        // A fatal check, because the next line dereferences the optional.
        ASSERT_TRUE(url) << p.written;
        EXPECT_EQ(url->toString(), QString::fromLatin1(p.url));
    }
    // Surrounding spaces are trimmed, but the rest must be one bare address: separators, header
    // fields after a question mark, display names and a second at sign all refuse it. The domain
    // needs a dot, so a@localhost makes no link.
    struct Mail {
        const char* written;
        const char* url;
    } mails[] = {{"info@tavir.org", "mailto:info@tavir.org"},
                 {" office@centre.example.kr ", "mailto:office@centre.example.kr"},
                 {"센터@tavir.kr", "mailto:%EC%84%BC%ED%84%B0@tavir.kr"},
                 {"a@b.org, c@d.org", nullptr},
                 {"a@b.org;c@d.org", nullptr},
                 {"a@b.org?subject=hi&body=x", nullptr},
                 {"a@b.org?cc=evil@x.org", nullptr},
                 {"Name <a@b.org>", nullptr},
                 {"no address here", nullptr},
                 {"@b.org", nullptr},
                 {"a@localhost", nullptr},
                 {"a@@b.org", nullptr},
                 {"javascript:alert(1)@x.org", nullptr}};
    for (const Mail& m : mails) {
        const std::optional<QUrl> url = lifeMapMailUrl(QString::fromUtf8(m.written));
        if (!m.url) {
            EXPECT_FALSE(url) << m.written;
            continue;
        }
        ASSERT_TRUE(url) << m.written;
        // Compared in fully encoded form, since the default text of a QUrl may show the Hangul
        // name decoded instead of as percent escapes.
        EXPECT_EQ(url->toString(QUrl::FullyEncoded), QString::fromLatin1(m.url));
    }
    // Text without a scheme gets https, while a written http is kept. The hard row is
    // centre.example.org:8080/p, where the part before the colon could pass for a scheme but has
    // to be read as a host with a port. Schemes are matched whole and in either case, so httpx and
    // JavaScript are both refused.
    struct Site {
        const char* written;
        const char* url;
    } sites[] = {{"tavir.org", "https://tavir.org"},
                 {"www.tavir.org/ko/centre", "https://www.tavir.org/ko/centre"},
                 {"http://old.tavir.org/a", "http://old.tavir.org/a"},
                 {"https://tavir.org", "https://tavir.org"},
                 {"centre.example.org:8080/p", "https://centre.example.org:8080/p"},
                 {"javascript:alert(1)", nullptr},
                 {"JavaScript:alert(1)", nullptr},
                 {"file:///etc/passwd", nullptr},
                 {"ftp://files.tavir.org", nullptr},
                 {"mailto:a@b.org", nullptr},
                 {"data:text/html,<b>x</b>", nullptr},
                 {"httpx://evil.example", nullptr},
                 {"http:", nullptr},
                 {"   ", nullptr}};
    for (const Site& s : sites) {
        const std::optional<QUrl> url = lifeMapWebsiteUrl(QString::fromLatin1(s.written));
        if (!s.url) {
            EXPECT_FALSE(url) << s.written;
            continue;
        }
        ASSERT_TRUE(url) << s.written;
        EXPECT_EQ(url->toString(), QString::fromLatin1(s.url));
    }
}

TEST_F(LifeMapCentresText, ThePhotosAssetIsReadWholeOrNotAtAll) {
    TavirCenter c = lmcCentre(QStringLiteral("A"), 1.5, -2);
    // Photos are looked up by name and position with five decimals, so the keys in the JSON below
    // must be spelled exactly this way.
    ASSERT_EQ(c.photoKey(), QStringLiteral("A|1.50000,-2.00000"));
    const QHash<QString, LifeMapCtrPhoto> read = lifeMapParseCtrPhotos(
        R"({"A|1.50000,-2.00000":{"asset":"assets/centres/a.jpg","author":"Kim","license":"CC BY 4.0","extra":1},
            "B|0.00000,0.00000":{"asset":"assets/centres/b.jpg"},
            "C|0.00000,0.00000":{"asset":"../../home/user/.ssh/id_rsa","author":"x"}})");
    // All three entries survive: an unknown field is ignored, missing fields are empty, and a path
    // that leaves the bundle loses only its asset.
    ASSERT_EQ(read.size(), 3);
    EXPECT_EQ(read.value(c.photoKey()).asset, QStringLiteral("assets/centres/a.jpg"));
    EXPECT_EQ(read.value(c.photoKey()).author, QStringLiteral("Kim"));
    EXPECT_EQ(read.value(c.photoKey()).license, QStringLiteral("CC BY 4.0"));
    EXPECT_EQ(read.value(QStringLiteral("B|0.00000,0.00000")).author, QString()) << "a missing value is empty";
    EXPECT_EQ(read.value(QStringLiteral("C|0.00000,0.00000")).asset, QString()) << "no photo from outside the bundle";
    // One entry of the wrong type voids the whole asset: in the fifth text the entry for A is well
    // formed, yet the text for B makes the result empty.
    for (const char* bad : {"", "not json", "[1,2]", "\"text\"", R"({"A|1.50000,-2.00000":{"asset":"assets/a.jpg"},"B":"assets/b.jpg"})",
                            R"({"A":null})", R"({"A":[{"asset":"assets/a.jpg"}]})"})
        EXPECT_TRUE(lifeMapParseCtrPhotos(QByteArray(bad)).isEmpty()) << bad;
}

TEST_F(LifeMapCentresText, TheCountLineFollowsTheQueryAndTheLanguage) {
    EXPECT_EQ(lifeMapCountLine(QString(), 40), QStringLiteral("40 nearest"));
    // A query of spaces counts as no query, just as it does in the search itself.
    EXPECT_EQ(lifeMapCountLine(QStringLiteral("   "), 40), QStringLiteral("40 nearest"));
    EXPECT_EQ(lifeMapCountLine(QStringLiteral("lyon"), 3), QStringLiteral("3 found"));
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(lifeMapCountLine(QString(), 0), QStringLiteral("가까운 0곳"));
    EXPECT_EQ(lifeMapCountLine(QStringLiteral("리옹"), 7), QStringLiteral("찾은 곳 7"));
}

// Centres on a ring around the origin: every tenth a house of worship in Lyon, one in Seoul.
QList<TavirCenter> lmcWorld(int n) {
    QList<TavirCenter> out;
    for (int i = 0; i < n; ++i) {
        // Multiplying by a large odd number and taking the remainder scatters the centres the same
        // way on every run, with latitudes from -60 to just under 60 and longitudes from -180 to
        // just under 180. Centre 1 lies at 19.19, 147.29. The larger product fits an int up to an
        // index of about 20,000, so n must stay below that.
        TavirCenter c = lmcCentre(QStringLiteral("Centre %1").arg(i), -60 + (i * 7919 % 12000) / 100.0, -180 + (i * 104729 % 36000) / 100.0,
                                  i % 10 == 0 ? QStringLiteral("house_of_worship") : QStringLiteral("local"));
        c.city = i % 10 == 0 ? QStringLiteral("Lyon") : QStringLiteral("Town %1").arg(i);
        c.country = QStringLiteral("Land");
        c.address = QStringLiteral("%1 Rue Longue").arg(i);
        out << c;
    }
    return out;
}

TEST_F(LifeMapCentresText, SearchMatchesEveryFieldAndTheTypeLabelOfTheLanguage) {
    QList<TavirCenter> centres = lmcWorld(40);
    // Indexes 3 and 7 are not multiples of ten, so these edits leave the four houses of worship in
    // Lyon and the 36 local centres as they were.
    centres[3].name = QStringLiteral("Maison Tavir");
    centres[7].address = QStringLiteral("12 Sejong-daero");
    const GeoPoint origin{37.5, 127};
    const QList<LifeMapNearEntry> nearList{{centres[1], 1.5}, {centres[2], 2.5}};
    // Type labels match only in the language the search was reset with, so the English label finds
    // nothing in a Korean search. Names, addresses, cities and countries match in both. The single
    // letter l finds all 40 through the country, Land.
    struct Case {
        bool korean;
        const char* query;
        int count; // -1: the nearest list unchanged
    } cases[] = {{false, "", -1},           {false, "   ", -1},          {false, "house of worship", 4}, {false, "HOUSE OF WORSHIP", 4},
                 {true, "예배당", 4},        {true, "house of worship", 0}, {false, "예배당", 0},          {false, "maison", 1},
                 {false, "sejong", 1},       {false, "lyon", 4},          {false, "land", 40},           {false, "  lyon  ", 4},
                 {false, "l", 40},           {true, "지역 센터", 36},      {false, "Local Centre", 36}};
    for (const Case& c : cases) {
        // A new search for each row, because the language is handed over in reset along with the
        // centres.
        LifeMapCentreSearch search;
        search.reset(centres, c.korean);
        const QList<LifeMapNearEntry> got = search.filtered(QString::fromUtf8(c.query), origin, nearList);
        if (c.count < 0) {
            ASSERT_EQ(got.size(), nearList.size()) << c.query;
            EXPECT_EQ(got[0].first.name, nearList[0].first.name);
            EXPECT_EQ(got[0].second, 1.5) << "the nearest list keeps its own distances";
            continue;
        }
        EXPECT_EQ(got.size(), c.count) << c.query << " korean=" << c.korean;
    }
    // Without an origin the search shows the nearest list.
    LifeMapCentreSearch search;
    search.reset(centres, false);
    // Neither centre in the nearest list is in Lyon, so getting both back shows that the query was
    // not applied at all.
    EXPECT_EQ(search.filtered(QStringLiteral("lyon"), std::nullopt, nearList).size(), 2);
    // A query of 1,000 characters finds nothing and does not fail.
    EXPECT_TRUE(search.filtered(QString(1000, QLatin1Char('q')), origin, nearList).isEmpty());
}

TEST_F(LifeMapCentresText, SearchResultsComeFromAnywhereNearestFirstAtMost300WithEllipsoidalKm) {
    const QList<TavirCenter> centres = lmcWorld(2000);
    const GeoPoint origin{37.5665, 126.978};
    LifeMapCentreSearch search;
    search.reset(centres, false);
    // Every name in this world contains the word, so all 2000 centres match and the limit decides
    // how many come back.
    const QList<LifeMapNearEntry> got = search.filtered(QStringLiteral("centre"), origin, {});
    ASSERT_EQ(got.size(), LifeMapCentreSearch::kMaxResults);
    // The same as measuring every centre and sorting them.
    std::vector<double> all;
    // Distances are rounded to whole metres and then divided by 1000, the same steps as the
    // expected search result, so exact comparison of doubles works. Since this list covers every
    // centre, a near one wrongly left out by the search would shift the values from its place
    // onwards.
    for (const TavirCenter& c : centres) all.push_back(std::round(geodesicMetres(origin.lat, origin.lng, c.lat, c.lng)) / 1000.0);
    std::sort(all.begin(), all.end());
    for (int i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].second, all[size_t(i)]) << i;
        EXPECT_EQ(got[i].second,
                  std::round(geodesicMetres(origin.lat, origin.lng, got[i].first.lat, got[i].first.lng)) / 1000.0);
    }
    // Farther than the 40 nearest: the last of the 300 is thousands of km off.
    EXPECT_GT(got.last().second, 2000);
    // The centres' texts were made once: a new keystroke over the same search gives the same rows.
    const QList<LifeMapNearEntry> again = search.filtered(QStringLiteral("centre"), origin, {});
    ASSERT_EQ(again.size(), got.size());
    // Compares names row by row, so the order has to repeat as well as the set.
    for (int i = 0; i < got.size(); ++i) EXPECT_EQ(again[i].first.name, got[i].first.name);
}

TEST_F(LifeMapCentresText, TheRowShowsTypeCityAndCountry) {
    // The row starts with the type's label alone; the dot appears only with a place after it, and
    // the comma only with a country after the city. Changing the locale translates the label but
    // not the city or country.
    TavirCenter c = lmcCentre(QStringLiteral("X"), 0, 0, QStringLiteral("national_centre"));
    EXPECT_EQ(LifeMapNearModel::subOf(c), QStringLiteral("National Centre"));
    c.city = QStringLiteral("Lyon");
    EXPECT_EQ(LifeMapNearModel::subOf(c), QStringLiteral("National Centre · Lyon"));
    c.country = QStringLiteral("France");
    EXPECT_EQ(LifeMapNearModel::subOf(c), QStringLiteral("National Centre · Lyon, France"));
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(LifeMapNearModel::subOf(c), QStringLiteral("국가 센터 · Lyon, France"));
}

} // namespace
} // namespace zelvora::test
