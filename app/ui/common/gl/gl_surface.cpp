/*
 * Obtains the surface maker from the engine library through one static object shared by all calls;
 * a missing entry or maker yields null instead of a widget.
 */
#include "ui/common/gl/gl_surface.h"

#include "platform/engine_library.h"

namespace zelvora {

QWidget* makeGlSurface(const GlSurfaceHooks& hooks, QWidget* parent) {
    static EngineLibrary library(QStringLiteral("GL surface engine"), QStringLiteral("libapp_gl_surface"),
                                 "zelvora_gl_surface_abi", kGlSurfaceEngineAbi, "zelvora_gl_surface_engine");
    const auto entry = reinterpret_cast<ZelvoraGlSurfaceEngineFn>(library.entry());
    const ZelvoraGlSurfaceMakeFn make = entry ? entry() : nullptr;
    return make ? make(hooks, parent) : nullptr;
}

} // namespace zelvora
