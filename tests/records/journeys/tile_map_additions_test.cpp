/*
 * Drives the map view through its public calls and checks which tile templates it keeps, what user
 * agent a package id turns into, and how animated and immediate camera moves give way to one
 * another. Each test gets a fresh view, built after the tile base setting has been pointed at an
 * example host. The setting is shared by the whole process, so teardown drops the view first and
 * then puts the old value back.
 */
#include "services/settings/app_settings.h"
#include "support/qtry.h"
#include "ui/common/map/tile_map_view.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

class TileMapAdditions : public ::testing::Test {
  protected:
    void SetUp() override {
        _before = appSettings().mapTileBase();
        appSettings().setMapTileBase(QStringLiteral("https://tiles.example.org/base/"));
        _view = std::make_unique<TileMapView>();
        _view->resize(600, 400);
    }
    void TearDown() override {
        _view.reset();
        // A saved value equal to the OpenStreetMap address goes back as an empty string; other
        // values go back as they were read.
        appSettings().setMapTileBase(_before == QStringLiteral("https://tile.openstreetmap.org") ? QString() : _before);
    }
    QString _before;
    std::unique_ptr<TileMapView> _view;
};

TEST_F(TileMapAdditions, TileTemplatesKeepToAllowedHostsAndWholePlaceholders) {
    struct Case {
        const char* given;
        const char* kept;
    };
    // An empty template yields the base setting with the placeholders appended and its trailing
    // slash not doubled. Refused rows expect an empty result, not the template kept by the row
    // before, although one view serves the whole loop.
    const Case cases[] = {
        {"", "https://tiles.example.org/base/{z}/{x}/{y}.png"},
        {"https://sat.example.org/tile/{z}/{y}/{x}", "https://sat.example.org/tile/{z}/{y}/{x}"},
        {"http://127.0.0.1:8080/{z}/{x}/{y}.png", "http://127.0.0.1:8080/{z}/{x}/{y}.png"},
        {"http://sat.example.org/{z}/{y}/{x}", ""},   // plain http away from this computer
        {"https://sat.example.org/{z}/{y}", ""},      // a placeholder missing
        {"file:///tmp/{z}/{x}/{y}.png", ""},
        {"ftp://sat.example.org/{z}/{x}/{y}", ""},
    };
    for (const Case& c : cases) {
        _view->setTileTemplate(QString::fromLatin1(c.given));
        EXPECT_EQ(_view->tileTemplate(), QString::fromLatin1(c.kept)) << c.given;
    }
}

TEST_F(TileMapAdditions, ThePackageIdReachesTheUserAgentAsPlainText) {
    struct Case {
        const char* id;
        const char* agent;
    };
    // In the second row the line break, colon and space drop out while the hyphen stays, so an id
    // cannot begin a header line of its own. The Hangul id takes the same fallback as the empty
    // one.
    const Case cases[] = {{"org.tavir.app", "Zelvora/1.0 (org.tavir.app)"},
                          {"bad\r\nX-Evil: 1", "Zelvora/1.0 (badX-Evil1)"},
                          {"", "Zelvora/1.0 (com.vantrel.zelvora)"},
                          {"한글", "Zelvora/1.0 (com.vantrel.zelvora)"}};
    for (const Case& c : cases) {
        _view->setPackageId(QString::fromUtf8(c.id));
        EXPECT_EQ(_view->userAgent(), QByteArray(c.agent)) << c.id;
    }
}

TEST_F(TileMapAdditions, AnimatedMovesArriveAndGiveWayToImmediateOnes) {
    QSignalSpy ready(_view.get(), &TileMapView::mapReady);
    EXPECT_FALSE(_view->ready());
    _view->show();
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 10000);
    EXPECT_TRUE(_view->ready());
    // A further paint and a flush of posted events give a second mapReady the chance to arrive
    // before the count is read again.
    _view->repaint();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ready.count(), 1) << "told once";
    QSignalSpy changes(_view.get(), &TileMapView::viewChanged);
    _view->moveTo({10, 20}, 4);
    _view->animateTo({40, -170}, 9, 200);
    EXPECT_TRUE(_view->animating());
    QTRY_VERIFY_WITH_TIMEOUT(!_view->animating(), 10000);
    EXPECT_NEAR(_view->centerLat(), 40, 1e-6);
    EXPECT_NEAR(_view->centerLng(), -170, 1e-6);
    EXPECT_DOUBLE_EQ(_view->zoom(), 9);
    // The jump and the arrival could account for two changes, so a third needs a step in between.
    EXPECT_GT(changes.count(), 2) << "the camera moved through frames";
    // An immediate move ends a flight where it is.
    _view->animateTo({0, 0}, 3, 5000);
    _view->moveTo({5, 5}, 6);
    EXPECT_FALSE(_view->animating());
    EXPECT_NEAR(_view->centerLat(), 5, 1e-9);
    // So does a press on the map.
    _view->animateTo({0, 0}, 3, 5000);
    QTest::mousePress(_view.get(), Qt::LeftButton, {}, QPoint(300, 200));
    EXPECT_FALSE(_view->animating());
    QTest::mouseRelease(_view.get(), Qt::LeftButton, {}, QPoint(300, 200));
}

} // namespace
} // namespace zelvora::test
