#include "records/journeys/journey_screen_fixture.h"

#include "support/qstring_print.h"
#include "support/qtry.h"
#include "ui/records/journeys/life_map_mobile_screen.h"

#include <QKeyEvent>
#include <QTest>

namespace zelvora::test {
namespace {

class JourneyMapViewTest : public JourneyScreenTest {};

TEST_F(JourneyMapViewTest, ArrowKeysStepToTheNeighbourPlacedStops) {
    JsWindow w;
    // Stop 3 has no coordinates.
    JourneyScreen* s = open(w, journey(5, [](JrnJson& j) { j["stops"][2].erase("lat"); }));
    ASSERT_NE(s, nullptr);
    TileMapView* map = s->mapView();
    map->setFocus();
    struct Step {
        Qt::Key key;
        int selected;
    } steps[] = {{Qt::Key_Right, 1}, {Qt::Key_Right, 3}, {Qt::Key_Right, 4}, {Qt::Key_Right, 4},
                 {Qt::Key_Left, 3},  {Qt::Key_Left, 1},  {Qt::Key_Left, 0},  {Qt::Key_Left, 0}};
    for (const Step& step : steps) {
        QTest::keyClick(map, step.key);
        EXPECT_EQ(s->sel(), step.selected) << (step.key == Qt::Key_Left ? "left" : "right");
    }
    EXPECT_EQ(s->_focusNext(), std::optional<int>(1));
    EXPECT_FALSE(s->_focusPrev());
    // From the stop without coordinates no neighbour is on the map.
    s->_go(2);
    EXPECT_FALSE(s->_focusPrev());
    EXPECT_FALSE(s->_focusNext());
    QTest::keyClick(map, Qt::Key_Right);
    QTest::keyClick(map, Qt::Key_Left);
    EXPECT_EQ(s->sel(), 2);
    s->_go(1);
    QTest::keyClick(map, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(s->sel(), 1) << "a key with a modifier is not a step";
    // Up and down pan the map; so does a step with no neighbour that way.
    const double lat = map->centerLat();
    QTest::keyClick(map, Qt::Key_Up);
    EXPECT_GT(map->centerLat(), lat);
    QTest::keyClick(map, Qt::Key_Down);
    EXPECT_NEAR(map->centerLat(), lat, 1e-6);
    s->_go(4);
    const double lng = map->centerLng();
    QTest::keyClick(map, Qt::Key_Right);
    EXPECT_EQ(s->sel(), 4);
    EXPECT_GT(map->centerLng(), lng);
}

TEST_F(JourneyMapViewTest, TheHoverCardHoldsThePhotoNameLineAndAnEventCutToItsLines) {
    writePhotos({QStringLiteral("dannor-1")});
    const QString longEvent = QStringLiteral("A long day of travel across the hills and rivers. ").repeated(30);
    JsWindow w;
    JourneyScreen* s = open(w, journey(3, [&longEvent](JrnJson& j) {
        j["stops"][0]["event_en"] = longEvent.toStdString();
        j["stops"][1]["event_en"] = longEvent.toStdString();
        j["stops"][2]["event_en"] = "";
        j["stops"][2].erase("date_from");
    }));
    ASSERT_NE(s, nullptr);
    const JourneyScreen::HoverCard withPhoto = s->_hoverCard(0);
    EXPECT_EQ(withPhoto.photo.size(), QSize(170, 58));
    EXPECT_EQ(withPhoto.size.width(), 170);
    ASSERT_EQ(withPhoto.lines.size(), 3);
    EXPECT_EQ(withPhoto.lines[0].text, QStringLiteral("1. Stop 1"));
    EXPECT_EQ(withPhoto.lines[1].text, s->journey().stops()[0].dates() + QStringLiteral(" · ") + s->journey().stops()[0].place());
    const QFontMetrics fm(withPhoto.lines[2].font);
    EXPECT_EQ(withPhoto.lines[2].height, 4 * fm.lineSpacing());
    EXPECT_TRUE(withPhoto.lines[2].text.endsWith(QChar(0x2026)));
    const JourneyScreen::HoverCard noPhoto = s->_hoverCard(1);
    EXPECT_TRUE(noPhoto.photo.isNull());
    EXPECT_EQ(noPhoto.lines[2].height, 8 * fm.lineSpacing()) << "without a photo the event takes eight lines";
    const JourneyScreen::HoverCard bare = s->_hoverCard(2);
    ASSERT_EQ(bare.lines.size(), 2) << "no event line for an empty event";
    EXPECT_EQ(bare.lines[1].text, s->journey().stops()[2].place());
}

TEST_F(JourneyMapViewTest, SatelliteTilesChangeTheTemplateAndTheCreditAndKeepTheCamera) {
    JsWindow w;
    JourneyScreen* s = open(w, journey(4));
    ASSERT_NE(s, nullptr);
    TileMapView* map = s->mapView();
    QTRY_VERIFY_WITH_TIMEOUT(map->ready(), 10000);
    const QString street = map->tileTemplate();
    EXPECT_EQ(s->attributionText(), QStringLiteral("© OpenStreetMap contributors"));
    const GeoPoint centre{map->centerLat(), map->centerLng()};
    const double zoom = map->zoom();
    s->_toggleSat();
    EXPECT_EQ(s->mapView(), map);
    EXPECT_EQ(map->tileTemplate(), lifeMapTileSettings().satellite.tileTemplate);
    EXPECT_NE(map->tileTemplate(), street);
    EXPECT_EQ(s->attributionText(), QStringLiteral("© Esri, Maxar, Earthstar Geographics"));
    EXPECT_DOUBLE_EQ(map->centerLat(), centre.lat);
    EXPECT_DOUBLE_EQ(map->centerLng(), centre.lng);
    EXPECT_DOUBLE_EQ(map->zoom(), zoom);
    s->_toggleSat();
    EXPECT_EQ(map->tileTemplate(), street);
}

} // namespace
} // namespace zelvora::test
