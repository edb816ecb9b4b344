#pragma once

#include "ui/common/gl/gl_surface_engine.h"

namespace zelvora {

// A GL surface in `parent` doing what `hooks` say; null when the GL engine cannot be loaded
// (logged), and the caller then draws without GL.
QWidget* makeGlSurface(const GlSurfaceHooks& hooks, QWidget* parent);

} // namespace zelvora
