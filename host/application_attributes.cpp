#include "application_attributes.h"

#include <QCoreApplication>

namespace zelvora::host {

void setAttributesBeforeApplication() {
    // The web engine draws through an OpenGL context shared with the application's windows. The
    // application object makes that shared context only when this is set before it exists; a web
    // view made without it crashes in the engine's first frame.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Its views are Qt Quick scenes that must render through OpenGL too; what the engine would
    // choose when loaded at start, unless the user chose a back end.
    if (qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")) qputenv("QSG_RHI_BACKEND", "opengl");
}

} // namespace zelvora::host
