#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "support/qtry.h"
#include "ui/common/map/map_path_kit.h"

#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

// A drawn map view with no tiles (the endpoint rule refuses the host), 800 x 600.
class PathKit : public ::testing::Test {
  protected:
    void SetUp() override {
        _before = appSettings().mapTileBase();
        appSettings().setMapTileBase(QStringLiteral("http://example.invalid"));
        _view = std::make_unique<TileMapView>();
        _view->resize(800, 600);
        _view->moveTo({32.8, 35.0}, 8);
    }
    void TearDown() override {
        _view.reset();
        appSettings().setMapTileBase(_before == QStringLiteral("https://tile.openstreetmap.org") ? QString() : _before);
        l10n().setLocaleByCode(QStringLiteral("ko"));
    }
    TileMapView& drawn() {
        QSignalSpy ready(_view.get(), &TileMapView::mapReady);
        _view->show();
        if (!_view->ready()) {
            EXPECT_TRUE(ready.wait(10000));
        }
        EXPECT_TRUE(_view->ready());
        return *_view;
    }
    GeoPoint at(double x, double y) const {
        const QPointF ll = _view->toPosition({x, y});
        return {ll.y(), ll.x()};
    }
    struct Camera {
        double lat, lng, zoom;
    };
    Camera camera() const { return {_view->centerLat(), _view->centerLng(), _view->zoom()}; }
    static void expectSame(const Camera& a, const Camera& b) {
        EXPECT_DOUBLE_EQ(a.lat, b.lat);
        EXPECT_DOUBLE_EQ(a.lng, b.lng);
        EXPECT_DOUBLE_EQ(a.zoom, b.zoom);
    }

    QString _before;
    std::unique_ptr<TileMapView> _view;
};

TEST_F(PathKit, TheVisibleTestIsStrictAt24PxFromEachInset) {
    TileMapView& view = drawn();
    const GeoPoint middle{32.8, 35.0};
    ASSERT_DOUBLE_EQ(view.toScreen(middle.lat, middle.lng).x(), 400);
    ASSERT_DOUBLE_EQ(view.toScreen(middle.lat, middle.lng).y(), 300);
    struct Case {
        MapInsets inset;
        bool visible;
    };
    const Case cases[] = {
        {{}, true},
        {{376, 0, 0, 0}, false},   {{375.9, 0, 0, 0}, true},  {{0, 276, 0, 0}, false}, {{0, 275.9, 0, 0}, true},
        {{0, 0, 376, 0}, false},   {{0, 0, 375.9, 0}, true},  {{0, 0, 0, 276}, false}, {{0, 0, 0, 275.9}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_visibleIn(view, middle, c.inset), c.visible) << c.inset.left << "," << c.inset.top << "," << c.inset.right << ","
                                                                << c.inset.bottom;
}

TEST_F(PathKit, ShowingBothMovesOnlyWhatItMust) {
    TileMapView& view = drawn();
    const MapInsets inset{0, 76, 0, 200};
    // Both inside the free band: nothing moves, the zoom argument notwithstanding.
    {
        const Camera before = camera();
        mapMoveShowBoth(view, at(200, 200), at(600, 350), 3, inset);
        expectSame(camera(), before);
    }
    // No previous place: the target goes to the middle of the free band at the zoom given.
    {
        const GeoPoint target = at(50, 50);
        mapMoveShowBoth(view, std::nullopt, target, 9, inset);
        EXPECT_DOUBLE_EQ(view.zoom(), 9);
        const QPointF p = view.toScreen(target.lat, target.lng);
        EXPECT_NEAR(p.x(), 400, 1e-6);
        EXPECT_NEAR(p.y(), 76 + (600 - 76 - 200) / 2.0, 1e-6);
    }
    // One place out of view: both are fitted inside the margins, one side of the box tight.
    {
        view.moveTo({32.8, 35.0}, 8);
        const GeoPoint a = at(300, 300);
        const GeoPoint b = at(1500, 900);
        mapMoveShowBoth(view, a, b, 8, inset);
        const QPointF pa = view.toScreen(a.lat, a.lng);
        const QPointF pb = view.toScreen(b.lat, b.lng);
        const double availW = 800 - 72 - 72;
        const double availH = 600 - (76 + 72) - (200 + 40);
        const double fill = std::max((pb.x() - pa.x()) / availW, (pb.y() - pa.y()) / availH);
        EXPECT_NEAR(fill, 1.0, 1e-6);
        EXPECT_NEAR((pa.x() + pb.x()) / 2, 72 + availW / 2, 1e-6);
        EXPECT_NEAR((pa.y() + pb.y()) / 2, 76 + 72 + availH / 2, 1e-6);
    }
    // A fit of places close together stops at the greatest zoom.
    {
        view.moveTo({10, 10}, 4);
        mapMoveShowBoth(view, GeoPoint{32.8, 35.0}, GeoPoint{32.8001, 35.0001}, 8, inset, 15);
        EXPECT_DOUBLE_EQ(view.zoom(), 15);
    }
}

TEST_F(PathKit, PlacesOnTopOfEachOtherKeepACloserZoom) {
    TileMapView& view = drawn();
    struct Case {
        double cameraZoom;
        double zoomArg;
        double want;
    };
    const Case cases[] = {{12, 8, 12}, {5, 8, 8}};
    for (const Case& c : cases) {
        view.moveTo({0, 0}, c.cameraZoom);
        const GeoPoint from{32.8, 35.0};
        const GeoPoint to{32.800005, 35.000005};
        mapMoveShowBoth(view, from, to, c.zoomArg, {0, 100, 0, 0});
        EXPECT_DOUBLE_EQ(view.zoom(), c.want);
        const QPointF p = view.toScreen(to.lat, to.lng);
        EXPECT_NEAR(p.x(), 400, 1e-6);
        // A top inset of 100 on a view 600 high: 50 px below the middle.
        EXPECT_NEAR(p.y(), 350, 1e-6);
    }
}

TEST_F(PathKit, BeforeTheFirstFrameNothingMoves) {
    const Camera before = camera();
    ASSERT_FALSE(_view->ready());
    mapMoveShowBoth(*_view, std::nullopt, GeoPoint{1, 1}, 12);
    mapMoveShowBoth(*_view, GeoPoint{-40, 100}, GeoPoint{50, -100}, 12);
    EXPECT_FALSE(_view->fitBounds({GeoPoint{1, 1}, GeoPoint{2, 2}}, {}, 0, 15));
    expectSame(camera(), before);
}

TEST_F(PathKit, TheScreenOffsetsAgreeWithPython) {
    TileMapView& view = drawn();
    view.moveTo({37.5665, 126.978}, 6.5);
    const GeoPoint places[] = {{35.6892, 51.389}, {-33.8688, 151.2093}, {51.4779, -0.0015}, {32.8, 35.0}};
    QString script = QStringLiteral(
        "import math,sys\n"
        "def w(lat,lon):\n"
        "  r=math.radians(lat)\n"
        "  return ((lon+180)/360,(1-math.asinh(math.tan(r))/math.pi)/2)\n"
        "cx,cy=w(37.5665,126.978)\n"
        "s=256*2**6.5\n"
        "for a in sys.argv[1:]:\n"
        "  lat,lon=map(float,a.split(','))\n"
        "  x,y=w(lat,lon)\n"
        "  dx=x-cx\n"
        "  dx-=math.floor(dx+0.5)\n"
        "  print('%.6f %.6f'%(400+dx*s,300+(y-cy)*s))\n");
    QStringList args{QStringLiteral("-c"), script};
    for (const GeoPoint& p : places) args << QStringLiteral("%1,%2").arg(p.lat, 0, 'g', 17).arg(p.lng, 0, 'g', 17);
    QProcess python;
    python.start(QStringLiteral("python3"), args);
    ASSERT_TRUE(python.waitForFinished(30000));
    const QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const QStringList xy = lines[i].split(u' ');
        const QPointF ours = view.toScreen(places[i].lat, places[i].lng);
        EXPECT_NEAR(ours.x(), xy[0].toDouble(), 1e-3) << i;
        EXPECT_NEAR(ours.y(), xy[1].toDouble(), 1e-3) << i;
    }
}

TEST_F(PathKit, ALegAnimatesOnceAndANewKeyStartsItAgain) {
    TileMapView& view = drawn();
    auto owned = std::make_unique<SegmentLayer>(&view);
    SegmentLayer* seg = owned.get();
    view.addLayer(std::move(owned));
    const GeoPoint a = at(200, 300);
    const GeoPoint b = at(600, 300);
    seg->show(1, {a, b, QColor::fromRgb(kPathViolet), 900, QString(), QString()});
    const SegmentLayer::Frame start = seg->frame();
    EXPECT_NEAR(start.t, 0, 1e-9);
    EXPECT_NEAR(start.fromRing, 1, 1e-9);
    EXPECT_NEAR(start.toRing, 0, 1e-9);
    EXPECT_FALSE(start.fromTag || start.toTag);
    QTRY_VERIFY_WITH_TIMEOUT(seg->progress() > 0.2, 10000);
    // The same key leaves the animation running; a new key restarts it.
    seg->show(1, {b, a, QColor::fromRgb(kPathViolet), 900, QStringLiteral("x"), QString()});
    EXPECT_GT(seg->progress(), 0.2);
    EXPECT_EQ(seg->leg()->from, a);
    seg->show(2, {a, b, QColor::fromRgb(kPathViolet), 900, QStringLiteral("From"), QStringLiteral("To")});
    EXPECT_NEAR(seg->progress(), 0, 1e-9);
    QTRY_VERIFY_WITH_TIMEOUT(!seg->running(), 10000);
    const SegmentLayer::Frame end = seg->frame();
    EXPECT_NEAR(end.t, 1, 1e-9);
    EXPECT_EQ(end.head, b);
    EXPECT_NEAR(end.arrow.t, 0.9, 1e-9);
    EXPECT_NEAR(end.fromRing, 0.45, 1e-9);
    EXPECT_NEAR(end.toRing, 1, 1e-9);
    ASSERT_TRUE(end.fromTag && end.toTag);
    EXPECT_NEAR(end.fromTag->opacity, 0.4, 1e-9);
    EXPECT_NEAR(end.toTag->opacity, 1, 1e-9);
    // The finished leg is drawn to its end in violet, over the ground.
    const QImage shot = view.grab().toImage();
    EXPECT_EQ(shot.pixelColor(500, 300).rgb(), QColor::fromRgb(kPathViolet).rgb());
    EXPECT_EQ(shot.pixelColor(400, 240).rgb(), QColor(0xE5, 0xE5, 0xE5).rgb());
    seg->clear();
    EXPECT_EQ(view.grab().toImage().pixelColor(500, 300).rgb(), QColor(0xE5, 0xE5, 0xE5).rgb());
}

TEST_F(PathKit, ArrowsFollowTheLineOnTheScreen) {
    TileMapView& view = drawn();
    struct Case {
        QPointF from, to;
        double degrees;
    };
    const Case cases[] = {{{100, 300}, {500, 300}, 0}, {{500, 300}, {100, 300}, 180}, {{300, 100}, {300, 500}, 90}, {{300, 300}, {300, 300}, 0}};
    for (const Case& c : cases) {
        const LineArrow arrow{at(c.from.x(), c.from.y()), at(c.to.x(), c.to.y()), 0.5, 28, Qt::red};
        EXPECT_NEAR(std::abs(arrow.angle(view) * 180 / M_PI), c.degrees, 1e-6);
    }
}

// The dots fall where Qt's own dotted pen puts them: at the start, every 2.41 widths on, through
// corners, a piece of no length and a stretch outside the picture, and never beyond the end.
TEST_F(PathKit, DottedLinesPutTheirDotsWhereTheDashedPenDoes) {
    const QColor colour(47, 111, 126, 166);
    const QRectF picture(0, 0, 320, 200);
    struct Case {
        const char* what;
        QPolygonF line;
    };
    const Case cases[] = {
        {"one straight piece", QPolygonF({{10, 20}, {300, 20}})},
        {"corners of every angle", QPolygonF({{15, 180}, {80, 40}, {81, 150}, {200, 60}, {200, 60}, {310, 190}, {160, 170}})},
        {"out of the picture and back", QPolygonF({{20, 100}, {140, 100}, {140, -900}, {-700, -900}, {60, 150}, {300, 150}})},
    };
    for (const Case& c : cases) {
        // The pen draws on a canvas that holds the whole line, so that it leaves out no dash.
        QImage canvas(1200, 1200, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::black);
        {
            QPainter p(&canvas);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(800, 1000);
            QPen pen(colour, 3.5, Qt::CustomDashLine, Qt::RoundCap, Qt::RoundJoin);
            pen.setDashPattern({0.01, 2.4});
            p.setPen(pen);
            p.drawPolyline(c.line);
        }
        const QImage want = canvas.copy(QRect(QPoint(800, 1000), picture.size().toSize()));
        QImage got(picture.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        got.fill(Qt::black);
        {
            QPainter p(&got);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            paintDottedLine(p, c.line, 3.5, 2.4, picture);
        }
        int inked = 0;
        int apart = 0;
        for (int y = 0; y < want.height(); ++y)
            for (int x = 0; x < want.width(); ++x) {
                const int a = qGreen(want.pixel(x, y));
                const int b = qGreen(got.pixel(x, y));
                inked += a > 0;
                // Edges shaded a little differently are alike; a dot where the pen has none is not.
                apart += std::abs(a - b) > 24;
            }
        EXPECT_GT(inked, 100) << c.what;
        EXPECT_LE(apart, inked / 50) << c.what;
    }
}

TEST_F(PathKit, TagOpacityIsHeldBetweenZeroAndOne) {
    struct Case {
        double given, want;
    };
    const Case cases[] = {{1.3, 1}, {-0.2, 0}, {0.5, 0.5}, {std::nan(""), 0}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(_placeTag(QStringLiteral("x"), Qt::red, c.given).opacity, c.want) << c.given;
    // The box stands above the place: its bottom 26 px over it.
    const QRectF box = _placeTag(QStringLiteral("x"), Qt::red, 1).boxAt({100, 200});
    EXPECT_DOUBLE_EQ(box.bottom(), 174);
    EXPECT_DOUBLE_EQ(box.center().x(), 100);
    EXPECT_DOUBLE_EQ(box.width(), 170);
}

TEST_F(PathKit, TheSecondsLineFollowsTheUiLanguage) {
    l10n().ensureLocaleCodes({QStringLiteral("ko"), QStringLiteral("en")});
    l10n().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(_tF(QString::fromUtf8("번호마다 3초"), {3}), QString::fromUtf8("번호마다 3초"));
    l10n().setLocaleByCode(QStringLiteral("en"));
    EXPECT_EQ(_tF(QString::fromUtf8("번호마다 3초"), {3}), QStringLiteral("3s each"));
}

} // namespace
} // namespace zelvora::test
