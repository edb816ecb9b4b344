/*
 * Checks which coordinates the map screen accepts as a pick, and that the place built from a pick
 * keeps to the stored length and can be read back from its own JSON.
 */
#include "services/calendar/fast_location.h"
#include "services/settings/l10n_service.h"
#include "ui/records/journeys/life_map_mobile_screen.h"

#include <cmath>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

TEST(LifeMapPick, OnlyPlacesOnTheMapAreOffered) {
    struct Case {
        double lat, lng;
        bool offered;
    };
    // The cut lies between 85.05, still offered, and 85.06, refused. A NaN latitude and an
    // infinite longitude must leave picked() empty as well, which is why the latitude is read only
    // in the offered rows.
    const Case cases[] = {{85.05, 10, true},      {-85.05, -179, true},    {85.06, 10, false}, {-89, 0, false},
                          {std::nan(""), 10, false}, {10, INFINITY, false}, {37.5, 127, true}};
    for (const Case& c : cases) {
        LifeMapMobileScreen screen;
        screen.pickAt(c.lat, c.lng);
        EXPECT_EQ(screen.picked().has_value(), c.offered) << c.lat << "," << c.lng;
        if (c.offered) {
            EXPECT_DOUBLE_EQ(screen.picked()->first, c.lat);
        }
    }
}

TEST(LifeMapPick, APickedPlaceNameKeepsToTheStoredLength) {
    for (const bool ko : {true, false}) {
        const FastPlace place = LifeMapMobileScreen::placeFor(37.5, 127, ko);
        EXPECT_LE(place.name.size(), FastPlace::kMaxNameLength);
        EXPECT_FALSE(place.name.isEmpty());
        EXPECT_EQ(place.source, QStringLiteral("map"));
        EXPECT_TRUE(FastPlace::fromJson(place.toJson()).has_value()) << "the place saves and reads back";
    }
}

} // namespace
} // namespace zelvora::test
