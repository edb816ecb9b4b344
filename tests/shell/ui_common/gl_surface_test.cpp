// GL surfaces come from the GL engine library: runs where an OpenGL context can be made, which the
// GlSurfaceUnderXvfb entry gives it (Xvfb with Mesa's software renderer); elsewhere it says why it
// did not run.
#include "ui/common/gl/gl_surface.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

class GlSurface : public ::testing::Test {
  protected:
    void SetUp() override {
        const QString platform = QGuiApplication::platformName();
        QOpenGLContext probe;
        if (platform != u"offscreen" && platform != u"minimal" && probe.create()) return;
        // The Xvfb entry asks for GL: a missing context there is a failure, not a skip.
        if (qEnvironmentVariableIsSet("ZELVORA_REQUIRE_GL"))
            FAIL() << "no OpenGL context on the " << platform.toStdString() << " platform";
        GTEST_SKIP() << "needs an OpenGL context; the GlSurfaceUnderXvfb entry runs it under Xvfb";
    }
};

struct Seen {
    int initialized = 0;
    int rendered = 0;
    int released = 0;
    bool contextEachTime = true;
    QSize pixels;
};

void noteContext(Seen& seen) {
    if (!QOpenGLContext::currentContext()) seen.contextEachTime = false;
}

// A surface without a painter: the frame it renders into its framebuffer is the one shown, and what
// it holds is given back, with its context current, when the surface goes.
TEST_F(GlSurface, RendersIntoItsFramebufferAndReleasesWithItsContextCurrent) {
    Seen seen;
    bool holds = false;
    GlSurfaceHooks hooks;
    hooks.initialize = [&] {
        noteContext(seen);
        ++seen.initialized;
        holds = true;
    };
    hooks.render = [&](int framebuffer, const QSize& pixels) {
        noteContext(seen);
        ++seen.rendered;
        seen.pixels = pixels;
        QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
        gl->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
        gl->glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    };
    hooks.holdsGl = [&] { return holds; };
    hooks.release = [&] {
        noteContext(seen);
        ++seen.released;
        holds = false;
    };
    {
        QWidget window;
        window.resize(120, 80);
        QWidget* surface = makeGlSurface(hooks, &window);
        ASSERT_TRUE(surface);
        auto* gl = qobject_cast<QOpenGLWidget*>(surface);
        ASSERT_TRUE(gl);
        // The pointer passes through to what lies beneath.
        EXPECT_TRUE(surface->testAttribute(Qt::WA_TransparentForMouseEvents));
        surface->setGeometry(window.rect());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QImage frame = gl->grabFramebuffer();
        EXPECT_EQ(seen.initialized, 1);
        EXPECT_GE(seen.rendered, 1);
        EXPECT_EQ(seen.pixels, surface->size() * surface->devicePixelRatio());
        ASSERT_FALSE(frame.isNull());
        EXPECT_EQ(frame.pixelColor(frame.width() / 2, frame.height() / 2), QColor(0, 255, 0));
        EXPECT_EQ(seen.released, 0);
    }
    EXPECT_EQ(seen.released, 1);
    EXPECT_TRUE(seen.contextEachTime);
}

// A surface with a painter draws through it over its whole logical size; with nothing held, its
// going gives nothing back.
TEST_F(GlSurface, PaintsThroughAPainterOverItsSize) {
    QSize painted;
    int released = 0;
    GlSurfaceHooks hooks;
    hooks.objectName = QStringLiteral("paintedSurface");
    hooks.samples = 4;
    hooks.paint = [&](QPainter& p, const QSize& size) {
        painted = size;
        p.fillRect(QRect(QPoint(), size), QColor(200, 0, 0));
    };
    hooks.holdsGl = [] { return false; };
    hooks.release = [&] { ++released; };
    {
        QWidget window;
        window.resize(90, 70);
        QWidget* surface = makeGlSurface(hooks, &window);
        ASSERT_TRUE(surface);
        EXPECT_EQ(surface->objectName(), QStringLiteral("paintedSurface"));
        auto* gl = qobject_cast<QOpenGLWidget*>(surface);
        ASSERT_TRUE(gl);
        EXPECT_EQ(gl->format().samples(), 4);
        surface->setGeometry(window.rect());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QImage frame = gl->grabFramebuffer();
        EXPECT_EQ(painted, surface->size());
        ASSERT_FALSE(frame.isNull());
        EXPECT_EQ(frame.pixelColor(frame.width() / 2, frame.height() / 2), QColor(200, 0, 0));
    }
    EXPECT_EQ(released, 0);
}

} // namespace
} // namespace zelvora::test
