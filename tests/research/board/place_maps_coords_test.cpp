/*
 * Checks how coordinates are read from text, map links, stored map texts and cards, and how map
 * addresses are built from them. Two readers are set against each other: rsLatLngIn is strict and
 * wants decimals in a bare pair or a link of a map site, while _rsLL takes the first pair of
 * numbers it meets. rsPlaceMapEntries and rsPlaceLLSync then turn places into coordinates with the
 * help of the research store. The store and the geocoder state are shared, so they are reset
 * before and after each test.
 */
#include "board_fixture.h"

#include "services/research/board/place_geocode.h"
#include "services/research/board/research_store.h"
#include "services/settings/app_settings.h"

#include <memory>

namespace zelvora::test {
namespace {

// Starts each test with an empty store, so a place is known only if the test itself adds a map
// text or a card for it.
class PlaceMapsCoords : public BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        researchStore()._reset();
        rsGeoResetForTests();
    }
    void TearDown() override {
        researchStore()._reset();
        rsGeoResetForTests();
        BoardTest::TearDown();
    }
    // All cards share the same three identifying strings; only places and links differ, as nothing
    // else matters to these tests.
    static std::shared_ptr<ResearchEvent> card(QStringList places, QStringList links) {
        auto event = std::make_shared<ResearchEvent>(QStringLiteral("e"), QStringLiteral("p"), QStringLiteral("t"));
        event->places = std::move(places);
        event->links = std::move(links);
        return event;
    }
};

TEST_F(PlaceMapsCoords, LatLngInFindsPairsOnlyAloneOrInMapSiteLinks) {
    struct Case {
        const char* text;
        const char* want; // nullptr: none
    };
    // Both numbers need a decimal part, so "35.6892,51" fails, and a bare pair allows blanks but
    // no other words. In a link the host is not enough: the search page of the same site is
    // refused. The result is text, so the trailing zero of 51.3890 survives. Two literals are
    // split before "51.3890" because a hex escape would otherwise take in the digits after it.
    const Case cases[] = {
        {"35.6892,51.3890", "35.6892,51.3890"},
        {"  35.6892 , 51.3890  ", "35.6892,51.3890"},
        {"-33.8688,-151.2093", "-33.8688,-151.2093"},
        {"https://www.google.com/maps/place/Tehran/@35.6892,51.3890,14z", "35.6892,51.3890"},
        {"https://google.com/maps?q=35.6892%2C51.3890", "35.6892,51.3890"},
        {"https://maps.apple.com/?ll=35.6892%2c51.3890", "35.6892,51.3890"},
        {"https://www.openstreetmap.org/?mlat=1#map=8/35.6892,51.3890", "35.6892,51.3890"},
        {"Tehran 35.6892,51.3890", nullptr},
        {"35,51", nullptr},
        {"35.6892,51", nullptr},
        {"https://example.com/maps/@35.6892,51.3890", nullptr},
        {"https://www.google.com/search?q=35.6892,51.3890", nullptr},
        {"", nullptr},
        // A full-width comma is no separator; a non-breaking blank is a blank.
        {"35.6892\xEF\xBC\x8C" "51.3890", nullptr},
        {"35.6892\xC2\xA0,\xC2\xA0" "51.3890", "35.6892,51.3890"},
        // Digits other than ASCII are not digits.
        {"\xD9\xA3\xD9\xA5.6892,51.3890", nullptr},
    };
    for (const Case& c : cases) {
        const auto got = rsLatLngIn(u8(c.text));
        if (c.want) {
            // Stops the test before the dereference below when nothing was found.
            ASSERT_TRUE(got.has_value()) << c.text;
            EXPECT_EQ(*got, u8(c.want)) << c.text;
        } else {
            EXPECT_FALSE(got.has_value()) << c.text << " gave " << got.value_or(QString()).toStdString();
        }
    }
}

TEST_F(PlaceMapsCoords, NamedMapCentresOnCoordinatesElseKeepsLinksElseSearches) {
    struct Case {
        const char* name;
        const char* mapText;
        const char* want;
    };
    // The map text decides the form: a pair centres a search for the name, a link is returned
    // unchanged, an empty text searches for the name, and any other text is searched for in place
    // of the name. Commas, blanks and ampersands are percent-encoded, while brackets, apostrophes
    // and exclamation marks stay as they are.
    const Case cases[] = {
        {"테헤란", "35.6892,51.3890",
         "https://www.google.com/maps/search/%ED%85%8C%ED%97%A4%EB%9E%80/@35.6892,51.3890,14z"},
        {"테헤란", "", "https://www.google.com/maps/search/?api=1&query=%ED%85%8C%ED%97%A4%EB%9E%80"},
        {"테헤란", "https://example.org/somewhere", "https://example.org/somewhere"},
        {"Tehran", "Tehran, Iran (old city)", "https://www.google.com/maps/search/?api=1&query=Tehran%2C%20Iran%20(old%20city)"},
        {"A&B", "", "https://www.google.com/maps/search/?api=1&query=A%26B"},
        {"it's!", "1.5,2.5", "https://www.google.com/maps/search/it's!/@1.5,2.5,14z"},
    };
    for (const Case& c : cases) EXPECT_EQ(rsNamedMap(u8(c.name), u8(c.mapText)), u8(c.want)) << c.name << " / " << c.mapText;
}

TEST_F(PlaceMapsCoords, MapSiteIsASetting) {
    const QString before = appSettings().mapSiteBase();
    // The trailing slash must not double up in the built address. The setting also decides which
    // links count as map links, so the usual map site is refused while another one is set.
    appSettings().setMapSiteBase(QStringLiteral("https://maps.example.net/"));
    EXPECT_EQ(rsNamedMap(u8("X"), QString()), u8("https://maps.example.net/maps/search/?api=1&query=X"));
    EXPECT_EQ(rsLatLngIn(u8("https://maps.example.net/maps/@1.25,2.5")), u8("1.25,2.5"));
    EXPECT_FALSE(rsLatLngIn(u8("https://www.google.com/maps/@1.25,2.5")).has_value());
    appSettings().setMapSiteBase(QString());
    EXPECT_EQ(appSettings().mapSiteBase(), u8("https://www.google.com"));
    // An empty string reads back as the default, as checked just above, so a default is restored
    // without storing it explicitly.
    appSettings().setMapSiteBase(before == u8("https://www.google.com") ? QString() : before);
}

TEST_F(PlaceMapsCoords, LLReadsIntegersAndTheFirstPairOnly) {
    struct Case {
        const char* text;
        bool found;
        double lat, lng;
    };
    // Integers are enough here, and words around the pair do no harm: the third text gives -1.5
    // and -2 and leaves 3,4 alone. An encoded comma does not separate, unlike in rsLatLngIn.
    const Case cases[] = {
        {"35,51", true, 35.0, 51.0},
        {"35.6892 , 51.3890", true, 35.6892, 51.3890},
        {"near -1.5,  -2 then 3,4", true, -1.5, -2.0},
        {"35%2C51", false, 0, 0},
        {"35", false, 0, 0},
        {"no numbers", false, 0, 0},
    };
    for (const Case& c : cases) {
        const auto got = _rsLL(u8(c.text));
        ASSERT_EQ(got.has_value(), c.found) << c.text;
        if (got) {
            EXPECT_DOUBLE_EQ(got->lat, c.lat) << c.text;
            EXPECT_DOUBLE_EQ(got->lng, c.lng) << c.text;
        }
    }
    // Where the two functions part: integers are coordinates to one only.
    EXPECT_FALSE(rsLatLngIn(u8("35,51")).has_value());
}

TEST_F(PlaceMapsCoords, WorldWordsAreNeverPinned) {
    for (const char* word : {"세계", "전 세계", "  전 세계 ", "전세계", "세계 각국", "각국", "국제", "World", "world", "해외", "여러 나라"})
        EXPECT_TRUE(rsIsWorldWord(u8(word))) << word;
    // Outer blanks are trimmed, but the rest must match exactly: "WORLD", a doubled inner blank
    // and a longer word starting with 세계 are ordinary names, and so is an empty one.
    for (const char* place : {"WORLD", "세계사", "전  세계", "Tehran", ""}) EXPECT_FALSE(rsIsWorldWord(u8(place))) << place;

    // Stored coordinates do not help a world word: it is dropped before they could make an entry.
    researchStore().placeMaps.insert(u8("전 세계"), u8("1.5,2.5"));
    EXPECT_TRUE(rsPlaceMapEntries({u8(" 전 세계 ")}, {}).isEmpty());
}

TEST_F(PlaceMapsCoords, BlockEntriesTakeLinkCoordinatesByPosition) {
    const QString link1 = u8("https://www.google.com/maps?q=10.5,20.5");
    const QString link2 = u8("https://www.google.com/maps/place/x/@30.25,40.75,12z");
    const QString plain = u8("https://example.com/page?q=1.5,2.5");
    struct Case {
        const char* what;
        QStringList places;
        QStringList links;
        QList<RsMapEntry> want;
    };
    // The place at position i takes the link at position i, counted after world words are removed.
    // A known place ignores its link but still uses up the position, so 나 gets link2 and not
    // link1. If no name is left, the first link alone gives one entry without a name. A place with
    // neither link nor stored pair is left out.
    const QList<Case> cases{
        {"two places, two links", {u8("가"), u8("나")}, {link1, link2}, {{u8("가"), {10.5, 20.5}}, {u8("나"), {30.25, 40.75}}}},
        {"two places, one link", {u8("가"), u8("나")}, {link1}, {{u8("가"), {10.5, 20.5}}}},
        {"only a world word", {u8("세계")}, {link1}, {{QString(), {10.5, 20.5}}}},
        {"no places", {}, {link2, link1}, {{QString(), {30.25, 40.75}}}},
        {"a link of no map site counts for nothing", {u8("가")}, {plain}, {}},
        {"a world word keeps no position", {u8("세계"), u8("가"), u8("나")}, {link1, link2},
         {{u8("가"), {10.5, 20.5}}, {u8("나"), {30.25, 40.75}}}},
        {"a known place keeps its own", {u8("알려진"), u8("나")}, {link1, link2},
         {{u8("알려진"), {1.0, 2.0}}, {u8("나"), {30.25, 40.75}}}},
        {"nothing at all", {u8("가")}, {}, {}},
    };
    // The stored text holds integers, which are accepted here although the same pair in a link
    // would not be.
    researchStore().placeMaps.insert(u8("알려진"), u8("1, 2"));
    for (const Case& c : cases) {
        const QList<RsMapEntry> got = rsPlaceMapEntries(c.places, c.links);
        // The sizes must agree before the loop, which indexes both lists.
        ASSERT_EQ(got.size(), c.want.size()) << c.what;
        for (qsizetype i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, c.want[i].name) << c.what;
            EXPECT_EQ(got[i].ll, c.want[i].ll) << c.what;
        }
    }
}

TEST_F(PlaceMapsCoords, KnownCoordinatesComeFromMapTextThenCardLinksThenSearches) {
    auto& store = researchStore();
    // The first link is of no map site and is passed over, so the second one gives the
    // coordinates.
    store.events->append(card({u8("다마스쿠스")}, {u8("https://example.com/page"), u8("https://maps.google.com/?q=33.5,36.25")}));
    // An earlier card wins; a card of two places teaches nothing.
    store.events->append(card({u8("다마스쿠스")}, {u8("https://maps.google.com/?q=1.5,1.5")}));
    store.events->append(card({u8("가"), u8("나")}, {u8("https://maps.google.com/?q=5.5,5.5")}));
    // 정수 stays unknown, because a pair in a link needs decimals.
    store.events->append(card({u8("정수")}, {u8("https://maps.google.com/?q=5,5")}));
    store.events->append(card({u8("서울")}, {u8("https://maps.google.com/@37.5%2C 127.0")}));
    // 서울 also has a card link with 37.5 and 127.0, but the map text goes first and gives 37.56 and
    // 126.97.
    store.placeMaps.insert(u8("서울"), u8("  37.56, 126.97 "));

    EXPECT_EQ(rsPlaceLLSync(u8("다마스쿠스")), (RsLatLng{33.5, 36.25}));
    EXPECT_EQ(rsPlaceLLSync(u8("서울")), (RsLatLng{37.56, 126.97}));
    EXPECT_FALSE(rsPlaceLLSync(u8("가")).has_value());
    EXPECT_FALSE(rsPlaceLLSync(u8("정수")).has_value());
    EXPECT_FALSE(rsPlaceLLSync(u8("어딘가")).has_value());

    // The link memo is made once: cards added later are not seen by it.
    store.events->append(card({u8("늦은")}, {u8("https://maps.google.com/?q=9.5,9.5")}));
    // A test has to add its cards before the first lookup that falls back on links, or they go
    // unnoticed.
    EXPECT_FALSE(rsPlaceLLSync(u8("늦은")).has_value());
}

} // namespace
} // namespace zelvora::test
