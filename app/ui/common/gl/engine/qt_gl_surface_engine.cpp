/*
 * Implements the GL surface as a QOpenGLWidget that forwards its life cycle to the caller's hooks,
 * and exports two C functions through which the library is checked and its maker obtained. GL
 * resources are given back through one method, reached both from the context's destruction signal
 * and from the destructor.
 */
#include "ui/common/gl/gl_surface_engine.h"

#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPainter>
#include <QSurfaceFormat>

namespace zelvora {

namespace {

class HookedGlSurface : public QOpenGLWidget {
  public:
    HookedGlSurface(const GlSurfaceHooks& hooks, QWidget* parent) : QOpenGLWidget(parent), _hooks(hooks) {
        if (!_hooks.objectName.isEmpty()) setObjectName(_hooks.objectName);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        if (_hooks.samples > 0) {
            // The format has to be set before the widget is first shown, as the context is created
            // from it.
            QSurfaceFormat f = format();
            f.setSamples(_hooks.samples);
            setFormat(f);
        }
    }
    ~HookedGlSurface() override {
        // The base's destructor destroys the context, whose signal would otherwise call release on
        // an object whose hooks are already gone.
        if (QOpenGLContext* c = context()) disconnect(c, nullptr, this, nullptr);
        // Called here while the hooks and the context still exist; both are gone once the base
        // destructor has run.
        release();
    }

  protected:
    void initializeGL() override {
        // The context is made again when the surface moves to another window (full screen).
        if (_hooks.release)
            connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &HookedGlSurface::release,
                    Qt::UniqueConnection);
        if (_hooks.initialize) _hooks.initialize();
    }
    void paintGL() override {
        // A paint hook takes precedence: when it is set, the render hook is not called.
        if (_hooks.paint) {
            QPainter p(this);
            _hooks.paint(p, size());
            return;
        }
        if (!_hooks.render) return;
        const qreal dpr = devicePixelRatioF();
        // A 300 by 200 widget at a ratio of 1.5 passes 450 by 300; fractions are cut off.
        _hooks.render(int(defaultFramebufferObject()), QSize(int(width() * dpr), int(height() * dpr)));
    }

  private:
    void release() {
        // Without a holdsGl hook, release is assumed to have something to free.
        if (!_hooks.release || (_hooks.holdsGl && !_hooks.holdsGl())) return;
        makeCurrent();
        _hooks.release();
        doneCurrent();
    }

    const GlSurfaceHooks _hooks;
};

QWidget* makeSurface(const GlSurfaceHooks& hooks, QWidget* parent) {
    return new HookedGlSurface(hooks, parent);
}

} // namespace

} // namespace zelvora

extern "C" Q_DECL_EXPORT int zelvora_gl_surface_abi() {
    return zelvora::kGlSurfaceEngineAbi;
}

extern "C" Q_DECL_EXPORT ZelvoraGlSurfaceMakeFn zelvora_gl_surface_engine() {
    return &zelvora::makeSurface;
}
