#pragma once

#include "platform/sqlite_plugin.h"

namespace zelvora::host {

// The SQLite library the program is linked with.
class SqliteLibraryPlugin final : public SqlitePlugin {
  public:
    QString libraryVersion() const override;
};

} // namespace zelvora::host
