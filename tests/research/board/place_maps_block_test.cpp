/*
 * Builds the map block for a list of places and checks its title, side list, pins, clicks, focus
 * requests, geocoder results and painted pixels. The tests reach it in two ways: rsPlaceMapsBlock
 * makes a single block for a given index, while RsPlaceMaps, made through open(), holds the index
 * and changes its block as places are picked or found. Children are looked up by object name, so
 * those names are part of what is tested. The research store, the settings and the geocoder state
 * outlive a test, so the fixture resets or restores them around each one.
 */
#include "board_fixture.h"
#include "tile_map_fixture.h"

#include "services/research/board/place_geocode.h"
#include "services/research/board/research_store.h"
#include "services/research/board/translit_names.h"
#include "services/settings/app_settings.h"
#include "support/fake_openers.h"
#include "support/local_ai_server.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/common/map/tile_map_pins.h"
#include "ui/research/board/cards/place_maps_block.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QToolButton>
#include <QUrl>
#include <memory>

namespace zelvora::test {
namespace {

using namespace std::chrono_literals;

// Gives each test three places with known coordinates: 테헤란, 바그다드 and 아크레. Other names have none
// unless a test supplies a geocoder that finds them.
class PlaceMapsBlock : public BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        researchStore()._reset();
        rsGeoResetForTests();
        // Both bases are read before anything changes them, because TearDown needs the values from
        // before the test.
        _tileBase = appSettings().mapTileBase();
        _geoBase = appSettings().geocoderBase();
        // No tiles unless a test serves some: the endpoint rule refuses this host.
        appSettings().setMapTileBase(QStringLiteral("http://example.invalid"));
        // The three texts differ in form on purpose: a bare pair, a pair with a blank after the
        // comma, and a map link with the pair after the @. All three must end up as coordinates.
        auto& maps = researchStore().placeMaps;
        maps.insert(u8("테헤란"), u8("35.6892,51.3890"));
        maps.insert(u8("바그다드"), u8("33.3152, 44.3661"));
        maps.insert(u8("아크레"), u8("https://www.google.com/maps/@32.9281,35.0820,14z"));
    }
    void TearDown() override {
        // The widgets go first, while the store and settings they were built on still hold the
        // test's values.
        _maps.reset();
        // A base equal to the public address is put back as an empty string, so the setting is not
        // left holding an explicit copy of that address. Any other base is put back as it was.
        appSettings().setMapTileBase(_tileBase == u8("https://tile.openstreetmap.org") ? QString() : _tileBase);
        appSettings().setGeocoderBase(_geoBase == u8("https://nominatim.openstreetmap.org") ? QString() : _geoBase);
        // Puts back the times that the lookup test shortens, so that they do not carry over into
        // later tests.
        rsGeoSetTimingForTests(1100ms, 8000ms, 10000ms);
        rsGeoResetForTests();
        researchStore()._reset();
        BoardTest::TearDown();
    }
    // Makes the widget, gives it a fixed size and shows it, so that layout, clicks and grabs work
    // on real geometry. The fixture owns the result: a second call in the same test destroys the
    // first widget, and a reference kept from the first call must not be used after it.
    RsPlaceMaps& open(QStringList places, QStringList links = {}, std::shared_ptr<RsPlaceFocus> focus = nullptr) {
        _maps = std::make_unique<RsPlaceMaps>(std::move(places), std::move(links), std::move(focus), QStringLiteral("test"));
        _maps->resize(560, 400);
        _maps->show();
        return *_maps;
    }
    static QString text(QWidget* block, const char* name) {
        auto* label = block ? block->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
        return label ? label->text() : QStringLiteral("<none>");
    }
    static QToolButton* button(QWidget* block, const char* name) {
        return block ? block->findChild<QToolButton*>(QString::fromLatin1(name)) : nullptr;
    }
    // The names come in the order findChildren meets the rows, and the tests compare that with the
    // order of the places. A block without a side list gives an empty list.
    static QStringList rowNames(QWidget* block) {
        QStringList names;
        for (auto* label : block->findChildren<QLabel*>(QStringLiteral("rsPlaceMapsRowName"))) names << label->text();
        return names;
    }

    QString _tileBase, _geoBase;
    std::unique_ptr<RsPlaceMaps> _maps;
};

// An unknown name, world words and an empty list each leave no entry, and then there is no block
// at all rather than an empty frame. Callers have to expect nullptr.
TEST_F(PlaceMapsBlock, NoPlaceWithCoordinatesShowsNothing) {
    EXPECT_EQ(rsPlaceMapsBlock({u8("어딘가")}, {}, {}, 0), nullptr);
    EXPECT_EQ(rsPlaceMapsBlock({u8("세계"), u8("World")}, {}, {}, 0), nullptr);
    EXPECT_EQ(rsPlaceMapsBlock({}, {}, {}, 0), nullptr);
    RsPlaceMaps& maps = open({u8("전 세계")});
    EXPECT_EQ(maps.block(), nullptr);
}

TEST_F(PlaceMapsBlock, OneEntryHasNoSideList) {
    for (const char* lang : {"ko", "en"}) {
        ui(lang);
        // Of the two names only 테헤란 has coordinates, so one entry is left. The index 5 lies past
        // it and comes down to 0, which the counter shows as "1 / 1".
        std::unique_ptr<QWidget> block(rsPlaceMapsBlock({u8("테헤란"), u8("어딘가")}, {}, {}, 5));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(text(block.get(), "rsPlaceMapsTitle"), std::string(lang) == "ko" ? u8("지도 · 1곳") : u8("Map · 1"));
        EXPECT_EQ(text(block.get(), "rsPlaceMapsCounter"), u8("1 / 1"));
        EXPECT_EQ(block->findChild<QWidget*>(QStringLiteral("rsPlaceMapsSide")), nullptr);
        EXPECT_EQ(text(block.get(), "rsPlaceMapMain"), std::string(lang) == "ko" ? u8("  · 대표 지명") : u8("  · Main place"));
        auto* map = block->findChild<TileMapView*>();
        ASSERT_NE(map, nullptr);
        // The object name carries the place and its latitude, so a change in how numbers are
        // written would break this lookup name too.
        EXPECT_EQ(map->objectName(), u8("rsdmap_테헤란_35.6892_false"));
        EXPECT_NEAR(map->centerLat(), 35.6892, 1e-9);
        EXPECT_NEAR(map->centerLng(), 51.3890, 1e-9);
        EXPECT_DOUBLE_EQ(map->zoom(), 8);
        ASSERT_NE(map->layer<TileMapPins>(), nullptr);
        ASSERT_EQ(map->layer<TileMapPins>()->pins().size(), 1);
        EXPECT_EQ(map->layer<TileMapPins>()->pins().first().label, rsName(u8("테헤란")));
    }
}

// 세계 is dropped before counting, so four names give three entries and the indexes run from 0 to 2.
TEST_F(PlaceMapsBlock, TheSideListStepsThroughThePlacesWithinTheirRange) {
    RsPlaceMaps& maps = open({u8("테헤란"), u8("세계"), u8("바그다드"), u8("아크레")});
    ASSERT_NE(maps.block(), nullptr);
    EXPECT_EQ(text(maps.block(), "rsPlaceMapsTitle"), u8("지도 · 3곳"));
    EXPECT_EQ(rowNames(maps.block()), (QStringList{u8("테헤란"), u8("바그다드"), u8("아크레")}));
    struct Step {
        const char* press; // a button, or nullptr for a row
        int row;
        int index;
        bool upEnabled, downEnabled;
    };
    // Each step starts from the index the one before left: 0 at the start, Down to 1, Down to 2,
    // row 0 to 0, row 2 to 2, then Up to 1. Up is disabled at 0 and Down at 2. The first step has
    // neither a button nor a row and checks the opening state.
    const Step steps[] = {
        {nullptr, -1, 0, false, true},      {"rsPlaceMapsDown", -1, 1, true, true}, {"rsPlaceMapsDown", -1, 2, true, false},
        {nullptr, 0, 0, false, true},       {nullptr, 2, 2, true, false},          {"rsPlaceMapsUp", -1, 1, true, true},
    };
    for (const Step& s : steps) {
        if (s.press) {
            QToolButton* b = button(maps.block(), s.press);
            ASSERT_NE(b, nullptr) << s.press;
            b->click();
        } else if (s.row >= 0) {
            auto rows = maps.block()->findChildren<QFrame*>(QStringLiteral("rsPlaceMapsRow"));
            ASSERT_GT(rows.size(), s.row);
            QTest::mouseClick(rows[s.row], Qt::LeftButton);
        }
        // A widget released with deleteLater stays a child until its deferred delete is delivered.
        // Delivering it here keeps the lookups below from finding one left from the step before.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(maps.index(), s.index);
        EXPECT_EQ(text(maps.block(), "rsPlaceMapsCounter"), QStringLiteral("%1 / 3").arg(s.index + 1));
        EXPECT_EQ(button(maps.block(), "rsPlaceMapsUp")->isEnabled(), s.upEnabled) << s.index;
        EXPECT_EQ(button(maps.block(), "rsPlaceMapsDown")->isEnabled(), s.downEnabled) << s.index;
        // The main place mark belongs to the first entry alone, so it must vanish on leaving index
        // 0 and return with it.
        EXPECT_EQ(maps.block()->findChild<QLabel*>(QStringLiteral("rsPlaceMapMain")) != nullptr, s.index == 0);
    }
    // A selection from outside the range is clamped.
    std::unique_ptr<QWidget> far(rsPlaceMapsBlock(maps.places, {}, {}, 9));
    EXPECT_EQ(text(far.get(), "rsPlaceMapsCounter"), u8("3 / 3"));
}

// The side list, its rows and the place label paint their own backgrounds: under a style sheet every
// widget in them was polished through the style-sheet style, most of the block's making and going.
TEST_F(PlaceMapsBlock, TheBackgroundsAreDrawnWithoutTheStyleSheetStyle) {
    RsPlaceMaps& maps = open({u8("테헤란"), u8("바그다드"), u8("아크레")});
    QWidget* block = maps.block();
    ASSERT_NE(block, nullptr);
    QTRY_VERIFY(block->findChild<TileMapView*>()->ready());
    for (QWidget* widget : block->findChildren<QWidget*>()) {
        // The button that opens the large map is the one widget exempt from this check.
        if (widget->objectName() == QStringLiteral("rsPlaceMapsOpen")) continue;
        EXPECT_STRNE(widget->style()->metaObject()->className(), "QStyleSheetStyle")
            << widget->metaObject()->className() << " " << widget->objectName().toStdString();
    }
    const QImage shot = block->grab().toImage();
    // Maps a point of the child into the block and reads that pixel of the grab. The point is used
    // as a pixel position unscaled, which holds at a device pixel ratio of 1.
    const auto colourAt = [&](QWidget* widget, QPoint at) { return shot.pixelColor(widget->mapTo(block, at)); };
    const auto near = [](const QColor& seen, int r, int g, int b) {
        return std::abs(seen.red() - r) <= 3 && std::abs(seen.green() - g) <= 3 && std::abs(seen.blue() - b) <= 3;
    };
    auto* side = block->findChild<QWidget*>(QStringLiteral("rsPlaceMapsSide"));
    ASSERT_NE(side, nullptr);
    EXPECT_TRUE(near(colourAt(side, {1, side->height() / 2}), 255, 255, 255)) << colourAt(side, {1, side->height() / 2}).name().toStdString();
    // The rows stand on the list's scrolling ground; the chosen one is tinted with the accent over it.
    const auto rows = block->findChildren<QFrame*>(QStringLiteral("rsPlaceMapsRow"));
    ASSERT_EQ(rows.size(), 3);
    const QColor ground = rows[0]->palette().color(QPalette::Window);
    // Lays the accent over the ground at an opacity of 36 in 255, in whole numbers. With an accent
    // of 74 on a ground of 250: (-176 * 36 + 127) / 255 is -24, which gives 226. The tolerance of
    // 3 in near() takes up rounding differences.
    const auto tinted = [&](int accent, int under) { return under + ((accent - under) * 36 + 127) / 255; };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QColor seen = colourAt(rows[i], {rows[i]->width() - 3, rows[i]->height() / 2});
        if (i == 0)
            EXPECT_TRUE(near(seen, tinted(74, ground.red()), tinted(20, ground.green()), tinted(140, ground.blue())))
                << seen.name().toStdString();
        else
            EXPECT_TRUE(near(seen, ground.red(), ground.green(), ground.blue())) << i << " " << seen.name().toStdString();
    }
    // The label stands almost white over the grey of a map with no tiles.
    auto* label = block->findChild<QFrame*>(QStringLiteral("rsPlaceMapLabel"));
    ASSERT_NE(label, nullptr);
    const QColor behindName = colourAt(label, {label->width() - 4, label->height() / 2});
    EXPECT_TRUE(near(behindName, 254, 254, 254)) << behindName.name().toStdString();
}

TEST_F(PlaceMapsBlock, FocusSelectsAPlaceWithCoordinatesAndIsAlwaysReset) {
    auto focus = std::make_shared<RsPlaceFocus>();
    RsPlaceMaps& maps = open({u8("테헤란"), u8("어딘가"), u8("아크레")}, {}, focus);
    struct Case {
        const char* place;
        int index;
    };
    // 어딘가 has no entry, so 아크레 is index 1, not 2. The next two names select nothing and leave the
    // index at 1, and 테헤란 brings it back to 0. The request is cleared even when it matched
    // nothing, so the same place can be asked for again.
    for (const Case& c : {Case{"아크레", 1}, Case{"어딘가", 1}, Case{"없는 곳", 1}, Case{"테헤란", 0}}) {
        focus->setValue(u8(c.place));
        EXPECT_EQ(maps.index(), c.index) << c.place;
        EXPECT_FALSE(focus->value().has_value()) << c.place;
    }
}

TEST_F(PlaceMapsBlock, TheLargeMapOpensThroughTheLinkOpener) {
    FakeDeskTabOpener desk;
    QStringList opened;
    // Both callbacks write to one list, so the size check below also catches an address that is
    // opened twice.
    desk.onWebTab = [&](const QString& address, const QString&) { opened << address; };
    desk.onLink = [&](const QString& address, const QString&) { opened << address; };
    RsPlaceMaps& maps = open({u8("테헤란")});
    QToolButton* large = button(maps.block(), "rsPlaceMapsOpen");
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->toolTip(), u8("지도 크게 보기(앱 안 브라우저)"));
    large->click();
    ASSERT_EQ(opened.size(), 1);
    // The longitude reads 51.389 although the stored text says 51.3890: this address is written
    // from the parsed number, not from the text.
    EXPECT_EQ(opened.first(), u8("https://www.google.com/maps/search/%ED%85%8C%ED%97%A4%EB%9E%80/@35.6892,51.389,14z"));
}

TEST_F(PlaceMapsBlock, UnknownPlacesAreLookedUpNearTheFirstKnownOneAndShowWhenFound) {
    rsGeoSetTimingForTests(0ms, 8000ms, 10000ms);
    LocalAiServer server;
    const QUrl url(server.url(QStringLiteral("/")));
    appSettings().setGeocoderBase(QStringLiteral("http://127.0.0.1:%1").arg(url.port()));
    // Two places of the name: the one near Tehran is taken although it comes second.
    server.fallback = [](const LocalAiServer::Request& r) {
        if (r.path.endsWith("%EC%9D%B4%EC%8A%A4%ED%8C%8C%ED%95%9C")) // 이스파한
            return LocalAiServer::status(200, R"([{"lat":"40.0","lon":"-100.0"},{"lat":"32.6539","lon":"51.6660"}])");
        return LocalAiServer::status(200, "[]");
    };
    RsPlaceMaps& maps = open({u8("이스파한"), u8("테헤란"), u8("모르는 곳"), u8("세계")});
    EXPECT_EQ(rowNames(maps.block()).isEmpty(), true); // one entry only: no side list yet
    // The block is fetched anew on each poll, since a found place changes it. 이스파한 then stands
    // before 테헤란, in the order given and not in the order found.
    QTRY_VERIFY_WITH_TIMEOUT(maps.block() && rowNames(maps.block()).size() == 2, 15000);
    EXPECT_EQ(rowNames(maps.block()), (QStringList{u8("이스파한"), u8("테헤란")}));
    // An empty answer is remembered as well, so a name without a result also counts as cached and
    // is not asked for again.
    QTRY_VERIFY_WITH_TIMEOUT(rsGeoCached(u8("모르는 곳")), 15000);
    // Known places and world words were never asked for; each unknown one once.
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(server.requests()[1].path.endsWith("q=%EB%AA%A8%EB%A5%B4%EB%8A%94+%EA%B3%B3"));
    // A block made again fills from the cache without asking.
    open({u8("이스파한"), u8("모르는 곳")});
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(PlaceMapsBlock, TheBlockOnServedTilesIsSavedForALook) {
    PyTileServer server;
    // Tiles are drawn at zoom 8, the zoom at which the block opens its map; at another zoom the
    // tile check below would find none.
    for (const auto& [lat, lng] : {std::pair{35.6892, 51.3890}, std::pair{33.3152, 44.3661}})
        server.drawAround(TileMapView::tileFor(lat, lng, 8), 2);
    const QString base = server.start();
    ASSERT_FALSE(base.isEmpty());
    appSettings().setMapTileBase(base);
    RsPlaceMaps& maps = open({u8("테헤란"), u8("바그다드"), u8("아크레")});
    auto* map = maps.block()->findChild<TileMapView*>();
    ASSERT_NE(map, nullptr);
    // Waiting for the width as well makes sure the picture is taken after layout, not of a map
    // still at a small first size.
    QTRY_VERIFY_WITH_TIMEOUT(map->settled() && map->width() > 300, 20000);
    EXPECT_TRUE(map->hasTile(TileMapView::tileFor(35.6892, 51.3890, 8)));
    const QImage shot = maps.grab().toImage();
    // QImage::save does not create folders, so the path has to exist first.
    QDir().mkpath(screenshotFolder() + QStringLiteral("/place-maps"));
    ASSERT_TRUE(shot.save(screenshotFolder() + QStringLiteral("/place-maps/block-ko.png")));
}

// The place label's shadow is blurred once per picture of the label: the block must still look as
// under the stock shadow, also after the label's picture changed.
TEST_F(PlaceMapsBlock, ThePlaceLabelsShadowLooksAsTheStockShadowAfterItsLabelChanged) {
    RsPlaceMaps& maps = open({u8("테헤란"), u8("바그다드")});
    auto* label = maps.block()->findChild<QFrame*>(QStringLiteral("rsPlaceMapLabel"));
    auto* name = maps.block()->findChild<QLabel*>(QStringLiteral("rsPlaceMapName"));
    ASSERT_NE(label, nullptr);
    ASSERT_NE(name, nullptr);
    QTRY_VERIFY(maps.block()->findChild<TileMapView*>()->ready());
    const QString shortName = name->text();
    const auto rename = [&](const QString& text) {
        name->setText(text);
        // Without the new size the label would keep its old frame, and the shadow would have no
        // new outline to follow.
        label->adjustSize();
    };
    const QImage before = maps.grab().toImage();
    rename(shortName + u8(" 옛 도성"));
    const QImage renamed = maps.grab().toImage();
    auto* stock = new QGraphicsDropShadowEffect(label);
    stock->setBlurRadius(10);
    stock->setOffset(0, 2);
    stock->setColor(QColor(0, 0, 0, 50));
    // The label takes ownership of the stock effect and deletes the one it had, so the block's own
    // shadow cannot be pictured after this line.
    label->setGraphicsEffect(stock);
    EXPECT_EQ(renamed, maps.grab().toImage());
    rename(shortName);
    EXPECT_EQ(before, maps.grab().toImage());
    // Guards the two comparisons above: if the rename changed nothing visible, they would prove
    // nothing about a changed label.
    EXPECT_NE(before, renamed);
}

} // namespace
} // namespace zelvora::test
