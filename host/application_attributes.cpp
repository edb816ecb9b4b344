#include "application_attributes.h"

#include <QByteArray>

namespace zelvora::host {

void setAttributesBeforeApplication() {
    // The web engine's views are Qt Quick scenes that must render through OpenGL, as the engine
    // would choose when loaded at start, unless the user chose a back end. The OpenGL context its
    // views share with the application's windows is not made here: made with the application
    // object it loads the GL driver at every start; the program makes it before its first GL
    // surface instead (ui/shell/shared_gl_context).
    if (qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")) qputenv("QSG_RHI_BACKEND", "opengl");
}

} // namespace zelvora::host
