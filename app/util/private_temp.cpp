#include "util/private_temp.h"

#include <QTemporaryDir>

namespace zelvora {

QString privateTempFolder() {
    // QTemporaryDir makes its folder with owner-only access and removes it at destruction.
    static QTemporaryDir dir;
    return dir.isValid() ? dir.path() : QString();
}

} // namespace zelvora
