#include "plugins/sqlite_library_plugin.h"

#include <sqlite3.h>

namespace zelvora::host {

QString SqliteLibraryPlugin::libraryVersion() const {
    return QString::fromLatin1(sqlite3_libversion());
}

} // namespace zelvora::host
