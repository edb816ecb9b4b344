#pragma once

#include <QSize>
#include <QString>
#include <functional>

class QPainter;
class QWidget;

// GL surfaces (QOpenGLWidget) are made by a library of its own beside the application, loaded when
// the first one is, so that a start does not load Qt OpenGL Widgets and Qt OpenGL.

namespace zelvora {

// What a surface does; each hook runs with the surface's context current.
struct GlSurfaceHooks {
    QString objectName;
    // Multisampling; 0 keeps the default format.
    int samples = 0;
    // Once its context exists, and again after a move to another window made it anew.
    std::function<void()> initialize;
    // A frame through a painter over the surface, in its logical size...
    std::function<void(QPainter&, const QSize&)> paint;
    // ...or, without a painter, straight into its framebuffer of that many device pixels.
    std::function<void(int framebuffer, const QSize& devicePixels)> render;
    // Whether `release` has anything to give back, asked before the context is made current for it.
    std::function<bool()> holdsGl;
    // Before its context goes, and when the surface goes.
    std::function<void()> release;
};

// Raised whenever the types above change, so that an engine library left from another build is
// refused instead of misread.
inline constexpr int kGlSurfaceEngineAbi = 1;

} // namespace zelvora

// The engine library's entries, found by name.
extern "C" {
using ZelvoraGlSurfaceAbiFn = int (*)();
// A new surface in `parent`; the mouse's events pass through it to what lies beneath.
using ZelvoraGlSurfaceMakeFn = QWidget* (*)(const zelvora::GlSurfaceHooks& hooks, QWidget* parent);
using ZelvoraGlSurfaceEngineFn = ZelvoraGlSurfaceMakeFn (*)();
}
