#include "o3_fixture.h"
#include "ui/research/orbit/orbit_painter3d.h"

#include <QDir>
#include <QEasingCurve>
#include <QImage>
#include <QPicture>
#include <cmath>
#include <numbers>

namespace zelvora::test {
namespace {

using O3Painter = OrbitTest;

// A 600 px square seen with yaw and pitch 0 at zoom 1: world (x, 0, z) lands on
// (300 + 258 x, 300 - 258 z), and y is depth.
constexpr int kO3Side = 600;
constexpr double kO3Px = 300 * 0.86;

QPointF o3Screen(double x, double z) { return QPointF(300 + kO3Px * x, 300 - kO3Px * z); }

_O3 o3At(const char* id, double x, double y, double z, qint64 yearDelta = 0, QRgb colour = 0xFFFF0000) {
    auto n = o3Node(QString::fromUtf8(id), std::hypot(x, y, z), 0, {}, {}, colour);
    n->yearDelta = yearDelta;
    n->event->title = QStringLiteral("Title of ") + QString::fromUtf8(id);
    return _O3{n, x, y, z};
}

// Three dots left, top and right of the core; the first two linked, and the last two.
std::shared_ptr<_O3Data> o3Trio() {
    auto d = std::make_shared<_O3Data>();
    d->items = {o3At("left", -0.5, 0, 0), o3At("top", 0, 0, 0.5), o3At("right", 0.5, 0, 0)};
    d->edges = {{0, 1}, {1, 2}};
    return d;
}

_Orbit3DPainter o3Frame(std::shared_ptr<const _O3Data> data, _OrbMode mode = _OrbMode::universe) {
    _Orbit3DPainter p;
    p.data = std::move(data);
    p.cam = _O3Cam(QSizeF(kO3Side, kO3Side), {}, 0, 0, 1);
    p.mode = mode;
    p.shown = p.data ? int(p.data->items.size()) : 0;
    p.pivot = 1817;
    return p;
}

QImage o3Paint(const _Orbit3DPainter& painter, int w = kO3Side, int h = kO3Side) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    painter.paint(p, QSizeF(w, h));
    p.end();
    return img;
}

QColor o3Px(const QImage& img, QPointF at) { return img.pixelColor(int(std::floor(at.x())), int(std::floor(at.y()))); }

// The largest rise per channel of `a` over `b` in a small box around the point.
struct O3Rise {
    int r = 0, g = 0, b = 0;
};
O3Rise o3RiseNear(const QImage& a, const QImage& b, QPointF at, int half = 1) {
    O3Rise out;
    for (int dy = -half; dy <= half; ++dy)
        for (int dx = -half; dx <= half; ++dx) {
            const int x = int(std::floor(at.x())) + dx, y = int(std::floor(at.y())) + dy;
            const QColor ca = a.pixelColor(x, y), cb = b.pixelColor(x, y);
            out.r = std::max(out.r, ca.red() - cb.red());
            out.g = std::max(out.g, ca.green() - cb.green());
            out.b = std::max(out.b, ca.blue() - cb.blue());
        }
    return out;
}

bool o3AnyDiff(const QImage& a, const QImage& b, QRect box) {
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return true;
    return false;
}

const char* o3ModeShotName(_OrbMode m) {
    return m == _OrbMode::galaxy ? "galaxy" : m == _OrbMode::network ? "network" : "universe";
}

void o3Shot(const QImage& img, const QString& name) {
    QDir().mkpath(screenshotFolder());
    img.save(QDir(screenshotFolder()).filePath(QStringLiteral("orbit3d_%1.png").arg(name)));
}

TEST_F(O3Painter, TheCoreIsGoldOnADarkSky) {
    const QImage img = o3Paint(o3Frame(std::make_shared<_O3Data>()));
    // Inside the core disc (radius 0.07 of 258 px), above the pivot year.
    const QColor core = o3Px(img, QPointF(296, 286));
    EXPECT_GT(core.red(), 200);
    EXPECT_GT(core.green(), 150);
    EXPECT_LT(core.blue(), 150);
    // The glow beyond it is warm; the corners are the sky's dark blue.
    const QColor glow = o3Px(img, QPointF(300 + 17, 300 + 17));
    EXPECT_GT(glow.red(), glow.blue());
    const QColor sky = o3Px(img, QPointF(3, 3));
    EXPECT_LT(sky.red() + sky.green() + sky.blue(), 60);
}

TEST_F(O3Painter, ASelectionDimsTheOthersAndTheirLinks) {
    auto data = o3Trio();
    const _Orbit3DPainter plain = o3Frame(data);
    _Orbit3DPainter sel = plain;
    sel.selected = 0;
    sel.neighbours = {1};
    _Orbit3DPainter none = plain;
    none.data = std::make_shared<_O3Data>();
    none.shown = 0;
    const QImage a = o3Paint(plain), b = o3Paint(sel), empty = o3Paint(none);
    // Three px right of each dot's centre: inside the dot (radius 4.6), past its white highlight.
    const QPointF right = o3Screen(0.5, 0) + QPointF(3, 0.5), top = o3Screen(0, 0.5) + QPointF(3, 0.5);
    const int plainRed = o3RiseNear(a, empty, right, 0).r, dimRed = o3RiseNear(b, empty, right, 0).r;
    EXPECT_GT(plainRed, 100);
    EXPECT_LT(dimRed, plainRed / 3) << "dimmed to 20 %";
    EXPECT_NEAR(o3RiseNear(b, empty, top, 0).r, o3RiseNear(a, empty, top, 0).r, 3) << "a neighbour is not dimmed";
    // The link of the selection turns gold; the other link keeps its blue at 35 %.
    const QPointF selLink = (o3Screen(-0.5, 0) + o3Screen(0, 0.5)) / 2, otherLink = (o3Screen(0, 0.5) + o3Screen(0.5, 0)) / 2;
    _Orbit3DPainter noLinks = sel;
    noLinks.links = false;
    const QImage bl = o3Paint(noLinks);
    const O3Rise gold = o3RiseNear(b, bl, selLink);
    EXPECT_GT(gold.r, 120);
    EXPECT_GT(gold.g, 100);
    EXPECT_LT(gold.b, gold.r / 2);
    _Orbit3DPainter plainNoLinks = plain;
    plainNoLinks.links = false;
    const O3Rise blueAll = o3RiseNear(a, o3Paint(plainNoLinks), otherLink), blueDim = o3RiseNear(b, bl, otherLink);
    EXPECT_GT(blueAll.b, blueAll.r);
    EXPECT_GT(blueAll.b, 5);
    EXPECT_LT(blueDim.b, blueAll.b);
    // The selection's ring and title, and the neighbour's ring.
    EXPECT_TRUE(o3AnyDiff(b, a, QRect((o3Screen(-0.5, 0) + QPointF(14, -8)).toPoint(), QSize(60, 12))));
    const O3Rise selRing = o3RiseNear(b, a, o3Screen(-0.5, 0) + QPointF(12, 0));
    EXPECT_GT(selRing.g, 100);
    EXPECT_GT(o3RiseNear(b, a, o3Screen(0, 0.5) + QPointF(7, 0)).b, 80) << "white ring of a neighbour";
}

TEST_F(O3Painter, AHoverWithoutSelectionTurnsOnlyItsLinksGold) {
    auto data = o3Trio();
    _Orbit3DPainter hov = o3Frame(data);
    hov.hover3 = 0;
    _Orbit3DPainter bare = hov;
    bare.links = false;
    const QImage a = o3Paint(hov), b = o3Paint(bare);
    const O3Rise own = o3RiseNear(a, b, (o3Screen(-0.5, 0) + o3Screen(0, 0.5)) / 2);
    const O3Rise other = o3RiseNear(a, b, (o3Screen(0, 0.5) + o3Screen(0.5, 0)) / 2);
    EXPECT_GT(own.r, 120);
    EXPECT_GT(own.r, own.b * 2);
    EXPECT_GT(other.b, other.r);
    // The hover ring of radius 10.
    _Orbit3DPainter noHover = hov;
    noHover.hover3 = -1;
    EXPECT_GT(o3RiseNear(a, o3Paint(noHover), o3Screen(-0.5, 0) + QPointF(10, 0)).g, 100);
}

TEST_F(O3Painter, PlaybackPopsInTheNewestAndCaptionsIt) {
    auto data = o3Trio();
    const _Orbit3DPainter done = o3Frame(data);
    const QImage full = o3Paint(done);
    // Playback at 5 of 3 nodes is past the end: no caption, but the first node is still popping in.
    _Orbit3DPainter popping = done;
    popping.reveal = 5;
    const QImage pop = o3Paint(popping);
    const double g = 0.5, r = 4.6 * QEasingCurve(QEasingCurve::OutBack).valueForProgress(g);
    const QPointF ringAt = o3Screen(-0.5, 0) - QPointF(g * 30 + r, 0);
    EXPECT_GT(o3RiseNear(pop, full, ringAt).r, 40) << "the expanding ring";
    EXPECT_FALSE(o3AnyDiff(pop, full, QRect(0, 0, kO3Side, 120))) << "no caption past the end";
    // At 2.5 the second node is the newest shown: its date and title beside it.
    _Orbit3DPainter mid = done;
    mid.reveal = 2.5;
    const QPointF top = o3Screen(0, 0.5);
    EXPECT_TRUE(o3AnyDiff(o3Paint(mid), full, QRect((top + QPointF(10, -12)).toPoint(), QSize(120, 14))));
    // At 1.5 the third node is not reached yet: no dot where it stands.
    _Orbit3DPainter early = done;
    early.reveal = 1.5;
    _Orbit3DPainter twoOnly = early;
    twoOnly.data = std::make_shared<_O3Data>(_O3Data{{data->items[0], data->items[1]}, {{0, 1}}});
    twoOnly.shown = 2;
    const QPointF third = o3Screen(0.5, 0) + QPointF(3, 0.5);
    EXPECT_EQ(o3Px(o3Paint(early), third), o3Px(o3Paint(twoOnly), third));
    EXPECT_NE(o3Px(full, third), o3Px(o3Paint(twoOnly), third));
    // Everything shown: neither caption nor pop-in, the same frame as playback well past the end.
    _Orbit3DPainter past = done;
    past.reveal = 1e6;
    EXPECT_EQ(o3Paint(past), full);
}

TEST_F(O3Painter, RingLabelsBehindTheCameraAreLeftOut) {
    const auto data = std::make_shared<_O3Data>();
    auto withRing = [&](double outer, const QString& label) {
        _Orbit3DPainter p = o3Frame(data);
        p.rings = {OrbRing{0.1, outer, label, 0xFF42A5F5, 3}};
        return o3Paint(p);
    };
    const QImage bare = o3Paint(o3Frame(data));
    // Radius 4: the label point (0, -4, 0) lies behind the camera, yet the front arc is drawn.
    EXPECT_EQ(withRing(4, QStringLiteral("Far era")), withRing(4, QString()));
    EXPECT_NE(withRing(4, QString()), bare);
    // Radius 0.6: the label stands below the ring's near point.
    EXPECT_NE(withRing(0.6, QStringLiteral("Near era")), withRing(0.6, QString()));
}

TEST_F(O3Painter, BadInputDrawsNothingExtra) {
    const double nan = std::nan("");
    auto good = std::make_shared<_O3Data>(_O3Data{{o3At("a", -0.3, 0, 0.1), o3At("b", 0.4, 0.2, -0.1)}, {{0, 1}}});
    auto bad = std::make_shared<_O3Data>(*good);
    bad->items << o3At("nan", nan, 0, 0) << o3At("behind", 0, -kO3CamDist - 1, 0) << o3At("inf", 1e308, 1e308, 0);
    bad->edges << QPair<int, int>(0, 2) << QPair<int, int>(1, 3) << QPair<int, int>(4, 90) << QPair<int, int>(-1, 0);
    const _Orbit3DPainter ref = o3Frame(good);
    _Orbit3DPainter p = o3Frame(bad);
    p.hover3 = 77;
    p.neighbours = {-4, 1000};
    p.twinkle = nan;
    p.reveal = nan;
    _Orbit3DPainter refStill = ref;
    refStill.twinkle = 0;
    EXPECT_EQ(o3Paint(p), o3Paint(refStill));
    // A shown count past the items or below zero, a selection past the shown count.
    _Orbit3DPainter over = o3Frame(good);
    over.shown = 50;
    EXPECT_EQ(o3Paint(over), o3Paint(ref));
    _Orbit3DPainter under = o3Frame(good), empty = o3Frame(std::make_shared<_O3Data>());
    under.shown = -3;
    under.selected = 5;
    EXPECT_EQ(o3Paint(under), o3Paint(empty));
    // No graph at all, and an empty canvas.
    _Orbit3DPainter nothing;
    nothing.cam = ref.cam;
    nothing.pivot = 1817;
    EXPECT_EQ(o3Paint(nothing), o3Paint(empty));
    QImage tiny(1, 1, QImage::Format_ARGB32);
    QPainter tp(&tiny);
    ref.paint(tp, QSizeF(0, 0));
    ref.paint(tp, QSizeF(nan, 10));
}

// On the raster engine the dots come from kept pictures over a kept sky and the links from the
// bands' rasteriser; recorded in a QPicture the same frame is drawn as shapes. Played back, the
// two agree but for edge pixels of a dot and a link's shade.
TEST_F(O3Painter, KeptPicturesStandWhereTheDrawnShapesWould) {
    auto data = std::make_shared<_O3Data>();
    for (int i = 0; i < 60; ++i) {
        const double a = i * 0.61, r = 0.15 + 0.012 * i;
        data->items << o3At(QByteArray::number(i).constData(), r * std::cos(a), r * std::sin(a) * 0.8, 0.3 * std::sin(i * 1.7),
                           i % 5 - 2, i % 2 ? 0xFF64B5F6 : 0xFFFFB74D);
        if (i > 0) data->edges << QPair<int, int>(i - 1, i);
    }
    _Orbit3DPainter painter = o3Frame(data);
    painter.cam = _O3Cam(QSizeF(kO3Side, kO3Side), {}, 0.7, 0.5, 1.3);
    const QImage kept = o3Paint(painter);
    QPicture recorded;
    {
        QPainter rp(&recorded);
        painter.paint(rp, QSizeF(kO3Side, kO3Side));
    }
    QImage drawn(kO3Side, kO3Side, QImage::Format_ARGB32);
    drawn.fill(Qt::black);
    {
        QPainter dp(&drawn);
        recorded.play(&dp);
    }
    int far = 0, inked = 0;
    for (int y = 0; y < kO3Side; ++y)
        for (int x = 0; x < kO3Side; ++x) {
            const QColor a = kept.pixelColor(x, y), b = drawn.pixelColor(x, y);
            const int d = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
            if (d > 0) ++inked;
            if (d > 90) ++far;
        }
    EXPECT_LT(far, 400) << "pixels far apart of " << inked << " that differ at all";
    // Each dot's centre has the dot's colour in both.
    for (int i = 0; i < 60; ++i) {
        const _O3Proj pr = painter.cam.project(data->items[i].x, data->items[i].y, data->items[i].z);
        const QColor a = o3Px(kept, pr.point), b = o3Px(drawn, pr.point);
        EXPECT_NEAR(a.red(), b.red(), 40) << i;
        EXPECT_NEAR(a.blue(), b.blue(), 40) << i;
    }
}

TEST_F(O3Painter, StarsTwinkleWithTheClockAndStandStillWithout) {
    _Orbit3DPainter a = o3Frame(std::make_shared<_O3Data>()), b = a;
    a.twinkle = 0.1, b.twinkle = 0.35;
    EXPECT_NE(o3Paint(a), o3Paint(b));
    b.twinkle = 0.1;
    EXPECT_EQ(o3Paint(a), o3Paint(b));
}

// While the twinkle holds still the sky is kept with its stars: every frame, the one that keeps
// them and the ones laying the kept picture, is the frame a painter of its own draws, on each kind
// of picture a window paints on; a new twinkle shows its own stars, not the kept ones.
TEST_F(O3Painter, StarsKeptWithTheSkyAreTheStarsDrawnOverIt) {
    for (const auto format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32, QImage::Format_ARGB32}) {
        SCOPED_TRACE(int(format));
        auto paint = [format](const _Orbit3DPainter& painter) {
            QImage img(kO3Side, kO3Side, format);
            img.fill(Qt::black);
            QPainter p(&img);
            painter.paint(p, QSizeF(kO3Side, kO3Side));
            p.end();
            return img;
        };
        auto fresh = [&](double twinkle) {
            _Orbit3DPainter own = o3Frame(o3Trio());
            own.twinkle = twinkle;
            return paint(own);
        };
        _Orbit3DPainter kept = o3Frame(o3Trio());
        kept.twinkle = 0.25;
        const QImage still = fresh(0.25);
        for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(paint(kept), still) << "frame " << frame;
        ASSERT_FALSE(kept.cache->skyStars.isNull());
        kept.twinkle = 0.6;
        const QImage moved = fresh(0.6);
        EXPECT_NE(moved, still);
        for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(paint(kept), moved) << "frame " << frame;
    }
}

TEST_F(O3Painter, TextIsOneLineCutToItsWidth) {
    QImage img(400, 60, QImage::Format_ARGB32);
    auto inkRight = [&img] {
        int right = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qAlpha(img.pixel(x, y)) > 0) right = std::max(right, x);
        return right;
    };
    auto inkRows = [&img] {
        int top = img.height(), bottom = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qAlpha(img.pixel(x, y)) > 0) top = std::min(top, y), bottom = std::max(bottom, y);
        return bottom - top;
    };
    const QString longText = QStringLiteral("A very long title that runs far past its room\nand a second line");
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        _Orbit3DPainter::_text(p, longText, QPointF(10, 10), 0xFFFFFFFF, 11, false, 120);
    }
    EXPECT_LE(inkRight(), 10 + 121);
    EXPECT_GT(inkRight(), 10 + 60);
    EXPECT_LT(inkRows(), 20) << "one line";
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        _Orbit3DPainter::_text(p, QStringLiteral("mid"), QPointF(200, 30), 0xFFFFFFFF, 11);
    }
    const int right = inkRight();
    EXPECT_GT(right, 200);
    EXPECT_LT(right, 230) << "centred on the point";
}

// Frames to look at: each mode in both languages, a selection, the playback caption.
TEST_F(O3Painter, Shots) {
    RsOrbitNodes nodes;
    const QRgb palette[] = {0xFFE57373, 0xFF64B5F6, 0xFF81C784, 0xFFFFB74D};
    for (int i = 0; i < 160; ++i) {
        const QString who = QStringLiteral("p%1").arg(i % 23);
        auto n = o3Node(QStringLiteral("shot-%1").arg(i), 0.13 + 0.87 * std::fmod(i * 0.618, 1.0),
                        -std::numbers::pi / 2 + (i % 4) * std::numbers::pi / 2 + std::fmod(i * 0.37, 1.4), {who},
                        {QStringLiteral("l%1").arg(i % 17)}, palette[i % 4]);
        n->yearDelta = i % 9 == 0 ? 0 : i % 3 == 0 ? 4 : 40;
        n->event->title = i % 2 ? QStringLiteral("사건 %1 · 서울 모임").arg(i) : QStringLiteral("Event %1 in Seoul").arg(i);
        n->event->year = QString::number(1817 + i);
        nodes << n;
    }
    const QStringList tracks = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
    const QList<OrbRing> rings = {{0.13, 0.4, QStringLiteral("1817–1844 · 솔바르 탄생"), 0xFF8D6E63, 40},
                                  {0.4, 0.7, QStringLiteral("영웅 1기 · 오케브"), 0xFF6D4C41, 60},
                                  {0.7, 1.0, QStringLiteral("영웅 2기 · 솔바르"), 0xFF7E57C2, 60}};
    for (const char* lang : {"ko", "en"}) {
        ui(lang);
        for (const _OrbMode m : {_OrbMode::universe, _OrbMode::galaxy, _OrbMode::network}) {
            _Orbit3DPainter p = o3Frame(std::make_shared<_O3Data>(_o3Build(nodes, tracks, m)), m);
            p.cam = _O3Cam(QSizeF(1100, 760), {}, 0.6, m == _OrbMode::galaxy ? 1.1 : 0.55, 1);
            p.rings = rings;
            p.twinkle = 0.3;
            const QImage img = o3Paint(p, 1100, 760);
            o3Shot(img, QStringLiteral("%1_%2").arg(QString::fromLatin1(lang), QString::fromLatin1(o3ModeShotName(m))));
        }
    }
    ui("en");
    auto data = std::make_shared<_O3Data>(_o3Build(nodes, tracks, _OrbMode::network));
    _Orbit3DPainter p = o3Frame(data, _OrbMode::network);
    p.cam = _O3Cam(QSizeF(1100, 760), {}, 0.6, 0.55, 1.6);
    p.rings = rings;
    p.selected = 23;
    for (const auto& e : data->edges)
        if (e.first == 23 || e.second == 23) p.neighbours.insert(e.first == 23 ? e.second : e.first);
    EXPECT_FALSE(p.neighbours.isEmpty());
    o3Shot(o3Paint(p, 1100, 760), QStringLiteral("en_selection"));
    _Orbit3DPainter play = o3Frame(data, _OrbMode::network);
    play.cam = p.cam;
    play.rings = rings;
    play.shown = 91;
    play.reveal = 90.4;
    o3Shot(o3Paint(play, 1100, 760), QStringLiteral("en_playback"));
}

} // namespace
} // namespace zelvora::test
