#include "ui/shell/shared_gl_context.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QPointer>
#include <QSurfaceFormat>

// Qt's own setter of the context that Qt::AA_ShareOpenGLContexts makes when the application object
// is built; QtGui exports it, and the web engine sets its context through it the same way.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace zelvora {

namespace {

void releaseSharedGlContext() {
    QOpenGLContext* context = QOpenGLContext::globalShareContext();
    qt_gl_set_global_share_context(nullptr);
    delete context;
}

// Watches every widget's polish, which comes before its first show and so before an OpenGL or Qt
// Quick widget makes its own context; gone once the shared context is there.
class FirstGlWidgetWatch : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish && watched->isWidgetType() &&
            (watched->inherits("QOpenGLWidget") || watched->inherits("QQuickWidget"))) {
            ensureSharedGlContext();
            QCoreApplication::instance()->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

} // namespace

QOpenGLContext* ensureSharedGlContext() {
    if (QOpenGLContext* existing = QOpenGLContext::globalShareContext()) return existing;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
    // As the application object makes it under Qt::AA_ShareOpenGLContexts.
    auto* context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
    // OpenGL widgets and the web engine read the attribute to share with it.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Before the platform that made it is gone, as the application object deletes its own.
    qAddPostRoutine(releaseSharedGlContext);
    return context;
}

void makeSharedGlContextForTheFirstGlWidget() {
    static QPointer<FirstGlWidgetWatch> watch;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || watch || QOpenGLContext::globalShareContext()) return;
    watch = new FirstGlWidgetWatch(app);
    app->installEventFilter(watch);
}

void releaseSharedGlContextForTests() {
    releaseSharedGlContext();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, false);
}

} // namespace zelvora
