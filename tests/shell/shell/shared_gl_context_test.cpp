#include "ui/shell/shared_gl_context.h"

#include <QCoreApplication>
#include <QLabel>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QScopeGuard>
#include <gtest/gtest.h>

using namespace zelvora;

// The start makes no shared OpenGL context: it would load the GL driver before the first frame.
// The first GL widget gets it before it can make a context of its own that shares with nothing.
TEST(SharedGlContext, MadeWhenTheFirstGlWidgetIsPolishedAndNotBefore) {
    // The context lives until the process ends: the case that made it lets it go for the next.
    const auto released = qScopeGuard(releaseSharedGlContextForTests);
    ASSERT_EQ(QOpenGLContext::globalShareContext(), nullptr) << "the program made it before the test";
    makeSharedGlContextForTheFirstGlWidget();
    makeSharedGlContextForTheFirstGlWidget();

    QLabel plain(QStringLiteral("no GL here"));
    plain.ensurePolished();
    QCoreApplication::processEvents();
    EXPECT_EQ(QOpenGLContext::globalShareContext(), nullptr);
    EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));

    QOpenGLWidget gl;
    gl.ensurePolished();
    QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
    // One context for the whole program, however often it is asked for.
    EXPECT_EQ(ensureSharedGlContext(), shared);
    QOpenGLWidget second;
    second.ensurePolished();
    EXPECT_EQ(QOpenGLContext::globalShareContext(), shared);
}

// The web engine reads the context when its library loads, before any widget of it exists.
TEST(SharedGlContext, AskedForDirectlyItIsMadeOnce) {
    const auto released = qScopeGuard(releaseSharedGlContextForTests);
    ASSERT_EQ(QOpenGLContext::globalShareContext(), nullptr);
    QOpenGLContext* made = ensureSharedGlContext();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(QOpenGLContext::globalShareContext(), made);
    EXPECT_EQ(ensureSharedGlContext(), made);
}
