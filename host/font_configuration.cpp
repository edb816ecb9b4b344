#include "font_configuration.h"

#include <QtGui/qtguiglobal.h>

#if QT_CONFIG(fontconfig)
#include <QtConcurrent/QtConcurrentRun>
#include <clocale>
#include <fontconfig/fontconfig.h>
#endif

namespace zelvora::host {

QFuture<void> startReadingFontConfiguration() {
#if QT_CONFIG(fontconfig)
    // fontconfig reads the numbers in its rules through the C library's locale, which the
    // application object sets from the environment as it starts: set the same here, so that it
    // does not change under the worker while it reads.
    std::setlocale(LC_ALL, "");
    return QtConcurrent::run([] { (void)FcInit(); });
#else
    return QtFuture::makeReadyFuture();
#endif
}

} // namespace zelvora::host
