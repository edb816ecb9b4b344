// The GL canvas: runs where an OpenGL context can be made, which the OrbitGlUnderXvfb entry gives
// it (Xvfb with Mesa's software renderer); elsewhere it says why it did not run.
#include "orbit_fixture.h"

#include "support/qtry.h"
#include "ui/research/orbit/rs_orbit_view.h"

#include <QGuiApplication>
#include <QOpenGLWidget>
#include <QTest>
#include <cmath>

namespace zelvora::test {
namespace {

class OrbitGl : public OrbitTest {
  protected:
    void SetUp() override {
        OrbitTest::SetUp();
        if (_RsOrbitCanvas::glAvailable()) return;
        // The Xvfb entry asks for the GL canvas: a missing context there is a failure, not a skip.
        if (qEnvironmentVariableIsSet("ZELVORA_REQUIRE_GL"))
            FAIL() << "no OpenGL context on the " << QGuiApplication::platformName().toStdString() << " platform";
        GTEST_SKIP() << "needs an OpenGL context; the OrbitGlUnderXvfb entry runs it under Xvfb";
    }
};

RsEventList orbGlBoard() {
    RsEventList evs;
    const char* tracks[] = {"오케브 생애", "솔바르 생애", "메로넬 생애"};
    const char* years[] = {"1817", "1812", "1790", "1750", "1817", "1600", "1805", "1817", "1700", "1769"};
    int i = 0;
    for (const char* y : years) {
        const QByteArray id = "gl" + QByteArray::number(i);
        evs.push_back(orbEv(id.constData(), tracks[i % 3], y));
        ++i;
    }
    return evs;
}

int orbGlDiff(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

TEST_F(OrbitGl, TheGlCanvasDrawsWhatTheRasterPainterDraws) {
    reveal(1817, false, {0, 1, 2});
    RsOrbitView view(orbParams(orbGlBoard()));
    view.resize(801, 601);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.state()._setSpin(false);
    auto* gl = qobject_cast<QOpenGLWidget*>(view.canvas()->glSurface());
    ASSERT_TRUE(gl);
    ASSERT_EQ(gl->size(), view.size());
    const _RsOrbitPainter painter = view.canvas()->painter();
    ASSERT_EQ(painter.rings.size(), 3);
    ASSERT_GE(painter.nodes.size(), 8);
    const QImage shot = gl->grabFramebuffer().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(shot.size(), gl->size() * gl->devicePixelRatio());
    QImage ref(gl->size(), QImage::Format_ARGB32);
    ref.fill(Qt::white);
    {
        QPainter p(&ref);
        painter.paint(p, gl->size());
    }
    // The core, inside each ring's tint away from its label and rim, and every dot's centre or rim.
    const QPointF o(gl->width() / 2.0, gl->height() / 2.0);
    const double R = std::min(gl->width(), gl->height()) / 2.0 * 0.92;
    QList<QPointF> probes = {o + QPointF(12, 3)};
    for (const OrbRing& r : painter.rings) probes.append(o + QPointF(0, (r.inner + r.outer) / 2 * R));
    QList<QPointF> rims;
    for (const auto& n : painter.nodes) {
        const QPointF at = _orbFlatAt(*n, o, o, R, painter.expansion, painter.rotation, painter.zoom);
        (n->yearDelta < 0 ? rims : probes).append(at);
    }
    for (const QPointF& q : probes) {
        const QPoint px(int(std::floor(q.x())), int(std::floor(q.y())));
        EXPECT_LE(orbGlDiff(shot.pixel(px), ref.pixel(px)), 40) << px.x() << "," << px.y();
    }
    // A hollow dot: its thin rim's strongest pixel, whose place the engines' smoothing may move by one.
    auto strongest = [](const QImage& img, QPointF at) {
        QRgb best = qRgb(255, 255, 255);
        for (int dy = -5; dy <= 5; ++dy)
            for (int dx = -5; dx <= 5; ++dx) {
                const QRgb c = img.pixel(int(std::floor(at.x())) + dx, int(std::floor(at.y())) + dy);
                if (qGray(c) < qGray(best)) best = c;
            }
        return best;
    };
    for (const QPointF& q : rims) {
        const QRgb a = strongest(shot, q), b = strongest(ref, q);
        EXPECT_LE(orbGlDiff(a, b), 40) << q.x() << "," << q.y();
        EXPECT_LT(qGray(a), 200) << q.x() << "," << q.y();
    }
    // Beyond the edges (anti-aliasing and text differ between the engines) the frames agree.
    qsizetype off = 0;
    for (int y = 0; y < ref.height(); ++y)
        for (int x = 0; x < ref.width(); ++x)
            if (orbGlDiff(shot.pixel(x, y), ref.pixel(x, y)) > 64) ++off;
    EXPECT_LT(double(off) / (ref.width() * ref.height()), 0.01);
}

TEST_F(OrbitGl, TheCanvasKeepsThePointerOverTheGlSurface) {
    RsOrbitView view(orbParams(orbGlBoard()));
    view.resize(900, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(view.canvas()->glSurface());
    // A tap on the core switches the side, as on the raster canvas.
    QTest::mouseClick(view.canvas(), Qt::LeftButton, {}, QPoint(450, 350));
    QTRY_VERIFY_WITH_TIMEOUT(view.state().after, 15000);
}

} // namespace
} // namespace zelvora::test
