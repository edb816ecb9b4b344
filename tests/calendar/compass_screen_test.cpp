/*
 * Checks the compass page from its formulas up to its visible states: bearing and distance, the
 * drawn dial, and the texts shown as places and headings arrive. A saved place comes from the
 * location service and a live fix from the scripted geo source; both are set before a screen is
 * created, because the screen starts locating by itself. Tests then wait for locating() to end and
 * read the labels. Headings are handed straight to _onHeading, so no sensor is needed.
 */
#include "place_fixture.h"

#include "services/records/tavir_centers_service.h"
#include "support/await_task.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/calendar/qiblih_compass_screen.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <cmath>

using namespace zelvora;
using namespace zelvora::test;

namespace {

class CompassTest : public PlaceServiceTest {
  protected:
    // Creates the folder first, since saving an image does not create missing directories. Every
    // picture gets the compass_ prefix, so a name need only be unique among these tests.
    void shoot(QWidget& screen, const QString& name) {
        const QString dir = screenshotFolder();
        QDir().mkpath(dir);
        EXPECT_TRUE(screen.grab().save(dir + QStringLiteral("/compass_") + name + QStringLiteral(".png")));
    }
    // A missing label, a hidden one and one without text give the same empty string. An isEmpty
    // check therefore says that nothing is shown, not why.
    static QString labelText(QWidget& screen, const char* name) {
        auto* label = screen.findChild<QLabel*>(QString::fromLatin1(name));
        return label && label->isVisibleTo(&screen) ? label->text() : QString();
    }
};

} // namespace

TEST(CompassMath, BearingDistanceAlignmentAndDial) {
    // The same coordinates give the 298.1° and 8002 km that the page tests expect for the saved
    // place.
    EXPECT_NEAR(qiblihBearing(37.5665, 126.978), 298.1, 0.05);
    EXPECT_NEAR(TavirCentersService::km(37.5665, 126.978, kQiblihLat, kQiblihLon), 8002, 0.5);
    EXPECT_DOUBLE_EQ(TavirCentersService::km(kQiblihLat, kQiblihLon, kQiblihLat, kQiblihLon), 0.0);
    // A point due north on the same meridian must look exactly south.
    EXPECT_NEAR(qiblihBearing(50, kQiblihLon), 180.0, 1e-9);
    // Antipodes lie half the circumference away, not nowhere.
    EXPECT_NEAR(TavirCentersService::km(0, 0, 0, 180), 12742 * M_PI / 2, 1e-6);
    // Goes close to both poles and to both sides of the date line, where an angle formula is most
    // likely to leave its range.
    for (double lat : {-89.9, -45.0, 0.0, 45.0, 89.9})
        for (double lon : {-179.9, -90.0, 0.0, 35.0918862, 90.0, 179.9}) {
            const double b = qiblihBearing(lat, lon);
            EXPECT_GE(b, 0.0);
            // 360 itself is excluded: due north has to come out as 0, so a direction has one
            // value.
            EXPECT_LT(b, 360.0);
        }

    // Aligned means less than 5 degrees apart, measured the short way round. Bearing 359 and
    // heading 2 differ by 3 and pass; 100 against 95.01 differs by 4.99 and passes, while 100
    // against 95 is exactly 5 and fails.
    struct Case {
        double bearing, heading;
        bool aligned;
    } cases[] = {{359, 2, true}, {10, 4, false}, {2, 359, true}, {100, 95.01, true}, {100, 95, false}, {0, 180, false}};
    for (const Case& c : cases) EXPECT_EQ(QiblihCompassScreen::aligned(c.bearing, c.heading), c.aligned) << c.bearing << " " << c.heading;

    // The three results fit a width less 48, held between 0 and 340: 300 gives 252, 1000 stops at
    // 340, and 20 would be negative and gives 0.
    EXPECT_EQ(QiblihCompassScreen::dialSize(300), 252);
    EXPECT_EQ(QiblihCompassScreen::dialSize(1000), 340);
    EXPECT_EQ(QiblihCompassScreen::dialSize(20), 0);
}

TEST_F(CompassTest, SavedPlaceThenAFailedFixKeepsThePlaceWithTheNote) {
    PlaceScriptedGeo* geo = scripted();
    // Scripted before the screen exists, so its first attempt to locate already meets the failure.
    geo->reading = GeoReading{GeoReading::Outcome::failed, {}};
    awaitTask(fastLocationService().set(FastCity::all().first().toPlace(false)));
    QiblihCompassScreen screen;
    screen.resize(400, 760);
    screen.show();
    // Waits for the bearing as well as for the end of locating, because the lines below
    // dereference it.
    QTRY_VERIFY_WITH_TIMEOUT(!screen.locating() && screen.bearing(), 15000);
    EXPECT_NEAR(*screen.bearing(), 298.1, 0.05);
    EXPECT_FALSE(screen.fromGps());
    EXPECT_EQ(screen.statusText(), QStringLiteral("Seoul"));
    EXPECT_EQ(labelText(screen, "qiblihBearing"), QStringLiteral("298.1° clockwise from north · 8002 km"));
    EXPECT_FALSE(labelText(screen, "qiblihCalendarNote").isEmpty());
    // Without a heading the arrow points at the bearing from north.
    EXPECT_DOUBLE_EQ(*screen.relativeAngle(), *screen.bearing());
    EXPECT_TRUE(labelText(screen, "qiblihWarning").isEmpty());
    shoot(screen, QStringLiteral("saved_place_en"));
}

TEST_F(CompassTest, AFixWinsAndALaterFailureKeepsIt) {
    PlaceScriptedGeo* geo = scripted();
    geo->reading = GeoReading{GeoReading::Outcome::fix, {51.5074, -0.1278}};
    // A saved place is present too, so the test shows that the fix is preferred and not merely the
    // sole source.
    awaitTask(fastLocationService().set(FastCity::all().first().toPlace(false)));
    l10n().setLocaleByCode(QStringLiteral("ko"));
    QiblihCompassScreen screen;
    screen.resize(400, 760);
    screen.show();
    QTRY_VERIFY_WITH_TIMEOUT(!screen.locating() && screen.fromGps(), 15000);
    EXPECT_EQ(screen.statusText(), QStringLiteral("현재 위치(GPS)"));
    EXPECT_NEAR(*screen.bearing(), qiblihBearing(51.5074, -0.1278), 1e-9);
    EXPECT_TRUE(labelText(screen, "qiblihBearing").startsWith(QStringLiteral("북쪽에서 시계 방향으로 ")));
    EXPECT_TRUE(labelText(screen, "qiblihCalendarNote").isEmpty());
    shoot(screen, QStringLiteral("gps_ko"));

    geo->reading = GeoReading{GeoReading::Outcome::failed, {}};
    (void)screen._locate();
    // Waiting for fromGps would prove nothing here, as the first fix has already set it; the end
    // of the second attempt is what counts.
    QTRY_VERIFY_WITH_TIMEOUT(!screen.locating(), 15000);
    EXPECT_TRUE(screen.fromGps());
    // The saved place is taken again, and the note stays off once a fix came.
    EXPECT_EQ(screen.statusText(), QStringLiteral("Seoul"));
    EXPECT_TRUE(labelText(screen, "qiblihCalendarNote").isEmpty());
}

TEST_F(CompassTest, NoPlaceAndNoFix) {
    for (const char* lang : {"en", "ko"}) {
        // The location service is shared between the rounds and tests, so a place saved earlier
        // would otherwise give this screen a bearing.
        fastLocationService().resetForTests();
        l10n().setLocaleByCode(QString::fromLatin1(lang));
        // With the plugin registry empty nothing can deliver a fix, which leaves the screen
        // without either source.
        PluginRegistry::instance().clear();
        QiblihCompassScreen screen;
        screen.resize(400, 760);
        screen.show();
        // No bearing will ever come, so the status text is the sign that the screen has finished.
        QTRY_VERIFY_WITH_TIMEOUT(!screen.locating() && !screen.statusText().isEmpty(), 15000);
        EXPECT_FALSE(screen.bearing());
        EXPECT_FALSE(screen.distanceKm());
        EXPECT_TRUE(labelText(screen, "qiblihBearing").isEmpty());
        EXPECT_TRUE(labelText(screen, "qiblihCalendarNote").isEmpty());
        EXPECT_EQ(screen.statusText(), QString::fromLatin1(lang) == QStringLiteral("ko")
                                           ? QStringLiteral("위치를 받지 못했습니다 — 달력의 장소 칩에서 장소를 정해 주세요")
                                           : QStringLiteral("No location — set a place from the calendar place chip"));
        shoot(screen, QStringLiteral("no_location_") + QString::fromLatin1(lang));
    }
}

TEST_F(CompassTest, HeadingEventsAlignWarnAndStayWithoutSensor) {
    PluginRegistry::instance().clear();
    awaitTask(fastLocationService().set(FastCity::all().first().toPlace(false)));
    QiblihCompassScreen screen;
    screen.resize(400, 760);
    screen.show();
    QTRY_VERIFY_WITH_TIMEOUT(!screen.locating() && screen.bearing(), 15000);
    // With the bearing at about 298.1 this heading is about 295.1, which is 3 degrees off and
    // inside the limit of 5. The second argument is the accuracy: 10 gives no warning, 30 below
    // does.
    screen._onHeading(*screen.bearing() - 3, 10);
    EXPECT_TRUE(screen.isAligned());
    // The arrow's angle is bearing minus heading, so it turns 3 degrees clockwise from the top of
    // the device.
    EXPECT_NEAR(*screen.relativeAngle(), 3, 1e-9);
    EXPECT_FALSE(labelText(screen, "qiblihAligned").isEmpty());
    EXPECT_TRUE(labelText(screen, "qiblihWarning").isEmpty());
    shoot(screen, QStringLiteral("aligned_en"));

    screen._onHeading(*screen.bearing() - 6, 30);
    EXPECT_FALSE(screen.isAligned());
    EXPECT_TRUE(labelText(screen, "qiblihAligned").isEmpty());
    EXPECT_TRUE(labelText(screen, "qiblihWarning").startsWith(QStringLiteral("Compass is inaccurate")));

    // A report without heading and accuracy means that there is no sensor. The state is final: the
    // valid heading sent next must not take the message away.
    screen._onHeading(std::nullopt, std::nullopt);
    screen._onHeading(10, 1);
    EXPECT_EQ(labelText(screen, "qiblihWarning"), QStringLiteral("This device has no compass sensor; use the angle from north."));
}

TEST(CompassDial, TheLettersFollowTheLanguageAndNorthIsRed) {
    // Paints at a fixed size of 340 onto an empty image, so the pixel positions below can be
    // worked out by hand. The painter is ended before the image is returned, as it must not be
    // active on an image being handed on.
    auto draw = [](bool isKo) {
        QImage image(340, 340, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        QiblihCompassScreen::DialPainter(isKo).paint(p, 340);
        p.end();
        return image;
    };
    const QImage en = draw(false);
    const QImage ko = draw(true);
    EXPECT_NE(en, ko);
    // The language is what decides on a repaint: painters that differ in it ask for one, equal
    // ones do not.
    EXPECT_TRUE(QiblihCompassScreen::DialPainter(true).shouldRepaint(QiblihCompassScreen::DialPainter(false)));
    EXPECT_FALSE(QiblihCompassScreen::DialPainter(true).shouldRepaint(QiblihCompassScreen::DialPainter(true)));
    // The north letter sits at 0.76 r above the centre and is drawn red.
    const double r = 168;
    // The letter's centre is at 170 - 0.76 * 168, about 42, so rows 30 to 53 and columns 158 to
    // 181 are searched. One pixel that is clearly red is enough, which keeps the check free of the
    // font's exact shape.
    bool red = false;
    for (int y = int(170 - 0.76 * r - 12); y < int(170 - 0.76 * r + 12); ++y)
        for (int x = 158; x < 182; ++x)
            if (en.pixelColor(x, y).red() > 150 && en.pixelColor(x, y).green() < 100) red = true;
    EXPECT_TRUE(red);
    // A major tick at the top, in the dark ink.
    EXPECT_LT(en.pixelColor(170, 2 + 10).red(), 60);
    // The ticks between them in the lighter grey: the darkest pixel along each is drawn, but never
    // as dark as the ink.
    for (const double angle : {10.0, 80.0, 100.0, 350.0}) {
        // The dial counts degrees from the top, while cos and sin count from the right with y
        // pointing down; taking off 90 converts one into the other. An angle of 10 becomes -80, a
        // point just right of the top.
        const double a = (angle - 90) * M_PI / 180;
        // Starts at white and keeps the lowest red value found along the tick. The neighbouring
        // pixels are included because a slanted, smoothed line need not hit the computed pixel.
        int darkest = 255;
        for (double along = r - 8; along <= r - 3; along += 0.5)
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    darkest = std::min(darkest, en.pixelColor(int(170 + along * std::cos(a)) + dx, int(170 + along * std::sin(a)) + dy).red());
        // Below 230 shows that a tick is there at all; above 140 keeps it well away from the ink
        // of the major ticks, which is under 60.
        EXPECT_LT(darkest, 230) << angle;
        EXPECT_GT(darkest, 140) << angle;
    }
}

// The three states with a bearing, in each language: the status, the bearing line and the
// aligned line follow the UI language.
TEST_F(CompassTest, SavedPlaceGpsAndAlignedInBothLanguages) {
    struct Lang {
        const char* code;
        const char* gpsStatus;
        const char* bearingStart;
        const char* alignedText;
    } langs[] = {
        {"en", "Current location (GPS)", "", "You are facing the Qiblih"},
        {"ko", "현재 위치(GPS)", "북쪽에서 시계 방향으로 ", "께블레를 향하고 있습니다"},
    };
    for (const Lang& lang : langs) {
        // Adds the language code to a failure message, as both rounds run the same lines.
        SCOPED_TRACE(lang.code);
        const QString code = QString::fromLatin1(lang.code);
        l10n().setLocaleByCode(code);
        fastLocationService().resetForTests();
        // The name's language is fixed when the place is made, so the status is compared with
        // seoul.name and not with a text looked up later.
        const FastPlace seoul = FastCity::all().first().toPlace(code == QStringLiteral("ko"));
        awaitTask(fastLocationService().set(seoul));

        PlaceScriptedGeo* geo = scripted();
        geo->reading = GeoReading{GeoReading::Outcome::failed, {}};
        {
            // Lives in its own block, so this screen is gone before the scripted reading changes
            // to a fix for the next one.
            QiblihCompassScreen screen;
            screen.resize(400, 760);
            screen.show();
            QTRY_VERIFY_WITH_TIMEOUT(!screen.locating() && screen.bearing(), 15000);
            EXPECT_EQ(screen.statusText(), seoul.name);
            EXPECT_TRUE(labelText(screen, "qiblihBearing").startsWith(QString::fromUtf8(lang.bearingStart)));
            shoot(screen, QStringLiteral("saved_place_") + code);

            // Turns past the bearing by 2 degrees, the opposite side from the heading test above,
            // as alignment holds to the left and to the right.
            screen._onHeading(*screen.bearing() + 2, 5);
            ASSERT_TRUE(screen.isAligned());
            EXPECT_EQ(labelText(screen, "qiblihAligned"), QString::fromUtf8(lang.alignedText));
            shoot(screen, QStringLiteral("aligned_") + code);
        }

        // The saved place stays set, so the status below also shows the fix taking its place in
        // this language.
        geo->reading = GeoReading{GeoReading::Outcome::fix, {51.5074, -0.1278}};
        QiblihCompassScreen screen;
        screen.resize(400, 760);
        screen.show();
        QTRY_VERIFY_WITH_TIMEOUT(!screen.locating() && screen.fromGps(), 15000);
        EXPECT_EQ(screen.statusText(), QString::fromUtf8(lang.gpsStatus));
        EXPECT_NEAR(*screen.bearing(), qiblihBearing(51.5074, -0.1278), 1e-9);
        shoot(screen, QStringLiteral("gps_") + code);
    }
}
