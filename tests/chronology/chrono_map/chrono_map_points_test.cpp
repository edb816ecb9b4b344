/*
 * Checks, without any widget, how points are read from links and events and how place names are
 * matched to them. The lower tests cover decoding and parsing of a single link; the later ones
 * build on that for the pins of an event, the index of places and the neighbours of a journey
 * stop. Events are written as short JSON texts, and most tests walk a table of cases and print the
 * failing input. The index keeps what it has learnt between calls, so in its test the order of the
 * lookups matters.
 */
#include "services/settings/l10n_service.h"
#include "support/qstring_print.h"
#include "ui/chronology/chrono_map_points.h"

#include <gtest/gtest.h>
#include <limits>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// Text that is not valid JSON makes the parser throw, which fails the test that wrote it.
EvPtr mapEv(const char* json) { return std::make_shared<const Ev>(Json::parse(json)); }

// The language service is one shared instance, so the locale is set before each test instead of
// relying on what an earlier one left.
class ChronoMapPointsTest : public ::testing::Test {
  protected:
    void SetUp() override { L10nService::instance().setLocaleByCode(QStringLiteral("ko")); }
};

TEST_F(ChronoMapPointsTest, DecodingRepairsOnlyTheCommaWhenAnEscapeIsMalformed) {
    // Decoding is all or nothing except for the comma. In "a%2Cb%20c" every escape is valid and
    // both are decoded; in "q=1%2c2%zz" the bad %zz stops the full decoding, and just %2c, in
    // either case of the letter, becomes a comma while the rest stays as written.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("a%2Cb%20c"), QStringLiteral("a,b c")},
        {QStringLiteral("%EB%B6%80%EC%82%B0"), QStringLiteral("부산")},
        {QStringLiteral("q=1%2c2%zz"), QStringLiteral("q=1,2%zz")},
        {QStringLiteral("q=1%2C2%2"), QStringLiteral("q=1,2%2")},
        // Escapes that are no UTF-8 are malformed too.
        {QStringLiteral("%FF%2C"), QStringLiteral("%FF,")},
        {QStringLiteral("plain"), QStringLiteral("plain")},
    };
    for (const auto& [link, decoded] : cases)
        EXPECT_EQ(ChronoMapPoints::_safeDecode(link), decoded) << link.toStdString();
}

TEST_F(ChronoMapPointsTest, CoordinateLinksGivePointsOnTheGlobeOnly) {
    struct Case {
        QString link;
        std::optional<QPointF> ll;
    };
    // A number is an optional minus, digits and, if digits follow, a decimal part. In
    // "q=1.,2&query=3.5,4." the first number ends at 1 and meets a point where a comma is needed,
    // so the search moves on; query gives 3.5 and 4, and the last point is left over. In "1e999"
    // the number ends before the e. The 400 nines do parse as a number but are far off the globe,
    // and the long run of per-cent signs must simply end without a match.
    const Case cases[] = {
        {QStringLiteral("https://maps.google.com/?q=10.5,20.25"), QPointF(10.5, 20.25)},
        {QStringLiteral("https://x.org/map?z=3&query=-3,%204"), QPointF(-3, 4)},
        {QStringLiteral("https://x.org/?q=35.1%2C129.0"), QPointF(35.1, 129.0)},
        {QStringLiteral("https://x.org/?q=35.1%2C129.0&bad=%zz"), QPointF(35.1, 129.0)},
        {QStringLiteral("https://x.org/?q=35.1, \t129"), QPointF(35.1, 129)},
        // A decimal point without digits ends the number; a later parameter may still match.
        {QStringLiteral("https://x.org/?q=1.,2&query=3.5,4."), QPointF(3.5, 4)},
        {QStringLiteral("https://x.org/?q=1.5x,2"), std::nullopt},
        {QStringLiteral("https://x.org/?q=-,2"), std::nullopt},
        {QStringLiteral("https://x.org/?q=1,-"), std::nullopt},
        {QStringLiteral("https://x.org/?q=1,") + QChar(0xFEFF) + QStringLiteral("2"), QPointF(1, 2)},
        // The parameter must start a query part, and the names are case-sensitive.
        {QStringLiteral("https://x.org/?sq=1,2"), std::nullopt},
        {QStringLiteral("https://x.org/?Q=1,2"), std::nullopt},
        {QStringLiteral("https://x.org/?q=1e999,5"), std::nullopt},
        {QStringLiteral("https://x.org/?q=91,5"), std::nullopt},
        {QStringLiteral("https://x.org/?q=5,-180.5"), std::nullopt},
        {QStringLiteral("https://x.org/?q=") + QString(400, u'9') + QStringLiteral(".0,5"), std::nullopt},
        {QStringLiteral("https://x.org/@NaN,NaN"), std::nullopt},
        {QStringLiteral("?q=") + QString(100000, u'%'), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QPointF> got = ChronoMapPoints::coordIn(c.link);
        // Presence is compared first and the value only when both sides have one, so an empty
        // optional is never read. The printed link is cut to 80 characters because one case is
        // 100000 long.
        EXPECT_EQ(got.has_value(), c.ll.has_value()) << c.link.left(80).toStdString();
        if (got && c.ll) {
            EXPECT_EQ(*got, *c.ll) << c.link.toStdString();
        }
    }
    // NaN compares false with everything, so a test that merely rejects values beyond the limits
    // would let it through.
    EXPECT_FALSE(ChronoMapPoints::checked(std::numeric_limits<double>::quiet_NaN(), 0));
    EXPECT_FALSE(ChronoMapPoints::checked(0, std::numeric_limits<double>::infinity()));
    // The limits themselves, -90 and 180, are still on the globe.
    EXPECT_TRUE(ChronoMapPoints::checked(-90, 180));
}

TEST_F(ChronoMapPointsTest, WebMapLinksBecomeASearchForTheFirstNamedPlace) {
    const QString at = QStringLiteral("https://www.google.com/maps/@37.5665,126.9780,15z");
    struct Case {
        QString link;
        QStringList places;
        QString out;
    };
    // In the first case the blank name is skipped, the next one is encoded into the search and 15z
    // gives way to 14z. The coordinates are copied as text: 126.9780 keeps its final zero. Without
    // a usable name or point the link comes back unchanged.
    const Case cases[] = {
        {at, {QStringLiteral("  "), QStringLiteral("부산 (Busan)")},
         QStringLiteral("https://www.google.com/maps/search/%EB%B6%80%EC%82%B0%20(Busan)/@37.5665,126.9780,14z")},
        {at, {}, at},
        {QStringLiteral("https://x.org/?ll=-33.86%2C151.2"), {QStringLiteral("Sydney")},
         QStringLiteral("https://www.google.com/maps/search/Sydney/@-33.86,151.2,14z")},
        // Whole numbers or four integer digits are no coordinates; neither is a latitude past 90.
        {QStringLiteral("https://x.org/@37,126"), {QStringLiteral("a")}, QStringLiteral("https://x.org/@37,126")},
        {QStringLiteral("https://x.org/@1234.5,12.5"), {QStringLiteral("a")}, QStringLiteral("https://x.org/@1234.5,12.5")},
        {QStringLiteral("https://x.org/@99.5,12.5"), {QStringLiteral("a")}, QStringLiteral("https://x.org/@99.5,12.5")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChronoMapPoints::_namedMap(c.link, c.places), c.out) << c.link.toStdString();
    // An ampersand or slash inside a name is escaped, since either would otherwise split the
    // address. A whole number is written with one decimal, 35 as 35.0, and this address uses 12z
    // where the links above use 14z.
    EXPECT_EQ(ChronoMapPoints::searchAddress(QStringLiteral("A&B/C"), QPointF(35, 129.5)),
              QStringLiteral("https://www.google.com/maps/search/A%26B%2FC/@35.0,129.5,12z"));
}

TEST_F(ChronoMapPointsTest, PinsComeFromTheEventsPointElseFromItsLinks) {
    struct Case {
        const char* json;
        QList<QPointF> points;
        QStringList labels;
        std::optional<int> stop;
    };
    // Labels follow the points found, not the positions of the links: in case c the link "x" gives
    // nothing, so the second link takes label A and the third B. In case d there are two points
    // and one place, which labels both. In case f the latitude 135 is off the globe and there is
    // no link to fall back on, so there are no pins.
    const Case cases[] = {
        {R"({"id":"a","title":"T","lat":35.1,"lng":129.0,"places":["P"],"jrNo":4})", {QPointF(35.1, 129.0)}, {"P"}, 4},
        {R"({"id":"b","title":"T","links":["https://m/?q=10.5,20.25"]})", {QPointF(10.5, 20.25)}, {"T"}, std::nullopt},
        {R"({"id":"c","title":"T","places":["A","B"],"links":["x","https://m/?q=1,2","https://m/?query=-3,4"]})",
         {QPointF(1, 2), QPointF(-3, 4)}, {"A", "B"}, std::nullopt},
        {R"({"id":"d","title":"T","places":["A"],"links":["https://m/?q=1,2","https://m/?q=3,4"]})", {QPointF(1, 2), QPointF(3, 4)},
         {"A", "A"}, std::nullopt},
        // Coordinates of the wrong type or off the globe fall back to the links.
        {R"({"id":"e","title":"T","lat":"35","lng":129,"links":["https://m/?q=5,6"]})", {QPointF(5, 6)}, {"T"}, std::nullopt},
        {R"({"id":"f","title":"T","lat":135,"lng":129})", {}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        const EvPtr e = mapEv(c.json);
        const QList<ChronoPin> pins = ChronoMapPoints::pins(*e);
        QList<QPointF> points;
        QStringList labels;
        for (const ChronoPin& p : pins) {
            points << p.ll;
            labels << p.label;
        }
        EXPECT_EQ(points, c.points) << c.json;
        EXPECT_EQ(labels, c.labels) << c.json;
        // The stop number is read from the first pin; an event without pins counts as having none,
        // which keeps first() off an empty list.
        EXPECT_EQ(pins.isEmpty() ? std::nullopt : pins.first().stop, c.stop) << c.json;
    }
}

TEST_F(ChronoMapPointsTest, TheIndexKeepsTheFirstPointAndReadsXWithY) {
    // The place maps come first, then journey stops, then events. So the point here for the first
    // name wins over the one in jr_1, while "Off", at latitude 95, is rejected and leaves its name
    // to jr_4.
    const QHash<QString, QPointF> docs = {{QStringLiteral("부산"), QPointF(35.1, 129.0)}, {QStringLiteral("Off"), QPointF(95, 0)}};
    // Tabriz gets (3, 4) from jr_2, where it is the sole place, and not (1, 2) from jr_1, which
    // names two. In jr_3 the latitude is text, so Shiraz stays without a point.
    const QList<EvPtr> stops = {mapEv(R"({"id":"jr_1","lat":1,"lng":2,"places":["부산","Tabriz"]})"),
                                mapEv(R"({"id":"jr_2","lat":3,"lng":4,"places":["Tabriz"]})"),
                                mapEv(R"({"id":"jr_3","lat":"x","lng":4,"places":["Shiraz"]})"),
                                mapEv(R"({"id":"jr_4","lat":5,"lng":6,"places":["Off"]})")};
    // Kyoto is offered twice and the earlier event wins. e3 has two places and one link, so it
    // cannot tell which place the point belongs to and gives none to Akka.
    const QList<EvPtr> events = {mapEv(R"({"id":"e1","places":["Kyoto"],"links":["https://m/?q=35.0%2C135.7"]})"),
                                 mapEv(R"({"id":"e2","places":["Kyoto"],"links":["https://m/?q=1,1"]})"),
                                 mapEv(R"({"id":"e3","places":["Akka","Haifa"],"links":["https://m/?q=32.9,35.1"]})")};
    // One index serves all lookups below, including those after the invalidation, because keeping
    // earlier points is part of what is tested.
    ChronoMapPoints index;
    struct Case {
        QString name;
        std::optional<QPointF> ll;
    };
    // A name with brackets that is not known as a whole is tried by its parts: "Kyoto (Japan) "
    // matches by the part before the bracket, "Nowhere (Tabriz)" by the part inside.
    const Case cases[] = {
        {QStringLiteral("부산"), QPointF(35.1, 129.0)},
        {QStringLiteral("Tabriz"), QPointF(3, 4)},
        {QStringLiteral("Shiraz"), std::nullopt},
        // A place map off the globe gives no point; the journey's point takes its place.
        {QStringLiteral("Off"), QPointF(5, 6)},
        {QStringLiteral("Kyoto"), QPointF(35.0, 135.7)},
        {QStringLiteral("Akka"), std::nullopt},
        {QStringLiteral("Busan (부산)"), QPointF(35.1, 129.0)},
        {QStringLiteral("Kyoto (Japan) "), QPointF(35.0, 135.7)},
        {QStringLiteral("Nowhere (Tabriz)"), QPointF(3, 4)},
        {QStringLiteral("Nowhere (Else)"), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QPointF> got = index._llOf(c.name, docs, stops, events);
        EXPECT_EQ(got.has_value(), c.ll.has_value()) << c.name.toStdString();
        if (got && c.ll) {
            EXPECT_EQ(*got, *c.ll) << c.name.toStdString();
        }
    }
    // A later load adds new names but never moves a known one.
    index.invalidate();
    const QList<EvPtr> more = {mapEv(R"({"id":"e9","places":["Kyoto"],"links":["https://m/?q=9,9"]})"),
                               mapEv(R"({"id":"e8","places":["Akka"],"links":["https://m/?q=32.9,35.1"]})")};
    // The place maps and stops are now empty and the new event says (9, 9), yet Kyoto keeps its
    // first point. Akka had none, and now that it is the sole place of an event it gets one.
    EXPECT_EQ(index._llOf(QStringLiteral("Kyoto"), {}, {}, more), QPointF(35.0, 135.7));
    EXPECT_EQ(index._llOf(QStringLiteral("Akka"), {}, {}, more), QPointF(32.9, 35.1));
}

TEST_F(ChronoMapPointsTest, PlacePointsAndTheJourneyAroundAStop) {
    ChronoMapPoints index;
    const QHash<QString, QPointF> docs = {{QStringLiteral("Known"), QPointF(7, 8)}};
    struct Case {
        const char* json;
        QStringList names;
        QList<QPointF> points;
    };
    // A place known to the index uses that point even when the event has its own, as in case b; an
    // unknown one takes the point of the event, as in case a. With three places and one link, case
    // d lists A alone and leaves out the places that have no point.
    const Case cases[] = {
        {R"({"id":"a","lat":35.1,"lng":129.0,"places":["Unknown"]})", {"Unknown"}, {QPointF(35.1, 129.0)}},
        {R"({"id":"b","lat":35.1,"lng":129.0,"places":["Known"]})", {"Known"}, {QPointF(7, 8)}},
        {R"({"id":"c","places":["A","B"],"links":["https://m/?q=10.5,20.25","https://m/?query=-3,4"]})", {"A", "B"},
         {QPointF(10.5, 20.25), QPointF(-3, 4)}},
        {R"({"id":"d","places":["A","B","C"],"links":["https://m/?q=1,2"]})", {"A"}, {QPointF(1, 2)}},
        // A journey stop never shows the place list.
        {R"({"id":"jr_x","jrNo":2,"places":["Known","B"],"links":["https://m/?q=1,2","https://m/?q=3,4"]})", {}, {}},
    };
    for (const Case& c : cases) {
        const EvPtr e = mapEv(c.json);
        QStringList names;
        QList<QPointF> points;
        for (const ChronoPlacePoint& p : index.placePoints(*e, ChronoMapPoints::pins(*e), docs, {}, {})) {
            names << p.name;
            points << p.ll;
        }
        EXPECT_EQ(names, c.names) << c.json;
        EXPECT_EQ(points, c.points) << c.json;
    }

    QList<EvPtr> stops;
    // The shuffled order shows that the result is sorted by stop number and does not follow the
    // input. Index 2 holds number 5, the stop whose neighbours are asked for.
    for (const int n : {9, 3, 5, 1, 7, 2, 8, 4, 6})
        stops << mapEv(QStringLiteral(R"({"id":"jr_j_%1","track":"j","jrNo":%1,"lat":%1.5,"lng":10})").arg(n).toUtf8().constData());
    // Three stops that must not appear around number 5: one of another journey, one whose number
    // is text, and one whose latitude of 100 is off the globe.
    stops << mapEv(R"({"id":"jr_k_1","track":"k","jrNo":1,"lat":1,"lng":1})")
          << mapEv(R"({"id":"jr_j_x","track":"j","jrNo":"10","lat":1,"lng":1})")
          << mapEv(R"({"id":"jr_j_y","track":"j","jrNo":11,"lat":100,"lng":1})");
    const QList<ChronoPin> around = ChronoMapPoints::neighbours(*stops[2], stops);
    QList<int> numbers;
    for (const ChronoPin& p : around)
        numbers << *p.stop;
    EXPECT_EQ(numbers, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Index 9 is the stop of journey k, the first one appended after the nine. It has no
    // neighbours, and the single pin shows that the result includes the stop itself.
    EXPECT_EQ(ChronoMapPoints::neighbours(*stops[9], stops).size(), 1);
}

TEST_F(ChronoMapPointsTest, ATagListCentresOnTheFirstCoordinateLink) {
    const QList<EvPtr> events = {mapEv(R"({"id":"a","links":["https://x.org"]})"),
                                 mapEv(R"({"id":"b","links":["nothing","https://m/?q=4,5","https://m/?q=6,7"]})")};
    // Events and their links are read in order: the first event has no point, "nothing" is passed
    // over, and (4, 5) ends the search before (6, 7).
    EXPECT_EQ(ChronoMapPoints::_placeLatLng(events), QPointF(4, 5));
    EXPECT_FALSE(ChronoMapPoints::_placeLatLng({events[0]}));
}

} // namespace
} // namespace zelvora::test
