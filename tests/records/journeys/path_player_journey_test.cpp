#include "journey_data_fixture.h"

#include "support/qtry.h"
#include "ui/desk/desk_navigator.h"
#include "ui/records/journeys/path_player_screen.h"

#include <QAbstractButton>
#include <QLabel>
#include <QVBoxLayout>

namespace zelvora::test {
namespace {

// The stops of a journey as a caller hands them to the player: numbered by their place among all
// stops, the dates and the place joined, the credits' photo.
QList<PathStop> pjStopsOf(const JourneyData& j) {
    QList<PathStop> out;
    for (int i = 0; i < j.stops().size(); ++i) {
        const JourneyStop& s = j.stops()[i];
        if (!s.mappable()) continue;
        PathStop p;
        p.pos = {*s.lat(), *s.lng()};
        p.num = i + 1;
        p.title = s.name();
        QStringList sub;
        for (const QString& part : {s.dates(), s.place()})
            if (!part.isEmpty()) sub << part;
        p.sub = sub.join(QStringLiteral(" · "));
        p.event = s.event();
        p.place = s.place();
        p.photo = j.photoOf(s.id());
        out << p;
    }
    return out;
}

class PathPlayerJourney : public JourneyAssets {
  protected:
    void TearDown() override {
        PathPlayerScreen::setTimeScaleForTests(1);
        JourneyAssets::TearDown();
    }
};

TEST_F(PathPlayerJourney, TheTestJourneyPlaysFromARunningWindowAndClosesBackToIt) {
    PathPlayerScreen::setTimeScaleForTests(0.05);
    JrnJson j = sampleJourney(QStringLiteral("dannor"), 5);
    j["stops"][2].erase("lat");
    writeJourney(QStringLiteral("dannor"), j);
    const QList<JourneyData> all = loadNow();
    ASSERT_EQ(all.size(), 1);
    const QList<PathStop> stops = pjStopsOf(all.first());
    ASSERT_EQ(stops.size(), 4);
    EXPECT_EQ(stops[2].num, 4) << "numbers keep the gaps of unplaced stops";

    QWidget window;
    auto* col = new QVBoxLayout(&window);
    col->setContentsMargins(0, 0, 0, 0);
    auto* nav = new DeskNavigator(new QWidget);
    col->addWidget(nav);
    window.resize(1000, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    PathPlayerScreen::Params p;
    p.title = all.first().title();
    p.stops = stops;
    p.streetTileUrl = QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png");
    p.satelliteTileUrl = QStringLiteral("http://127.0.0.1:9/sat/{z}/{y}/{x}");
    QPointer<PathPlayerScreen> player = PathPlayerScreen::build(p);
    (void)nav->push(player);
    QTRY_VERIFY_WITH_TIMEOUT(player->mapView()->ready(), 10000);
    EXPECT_TRUE(window.windowState().testFlag(Qt::WindowFullScreen));
    EXPECT_EQ(player->findChild<QLabel*>(QStringLiteral("pathTitle"))->text(), QStringLiteral("Path · Journey dannor"));
    player->findChild<QAbstractButton*>(QStringLiteral("pathPlay"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(player->idx(), 2, 20000);
    player->findChild<QAbstractButton*>(QStringLiteral("pathStop"))->click();
    EXPECT_FALSE(player->playing());
    player->findChild<QAbstractButton*>(QStringLiteral("pathPrev"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(player->cardIdx(), 1, 10000);
    EXPECT_EQ(player->findChild<QLabel*>(QStringLiteral("pathCardTitle"))->text(), QStringLiteral("Stop 2"));
    player->_openDetail();
    EXPECT_TRUE(player->detailOpen());
    player->findChild<QAbstractButton*>(QStringLiteral("pathSatellite"))->click();
    EXPECT_EQ(player->mapView()->tileTemplate(), p.satelliteTileUrl);
    QTest::keyClick(player, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!player, 10000);
    EXPECT_FALSE(window.windowState().testFlag(Qt::WindowFullScreen));
    EXPECT_TRUE(window.isVisible());
}

} // namespace
} // namespace zelvora::test
