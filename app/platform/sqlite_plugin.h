#pragma once

#include "platform/native_plugin.h"

namespace zelvora {

// The SQLite library the databases run on.
class SqlitePlugin : public NativePlugin {
public:
    PluginId id() const override { return PluginId::Sqlite; }
    QString registrarName() const override { return QStringLiteral("SqliteLibraryPlugin"); }
    // The version text of the SQLite library in use, e.g. "3.40.1".
    virtual QString libraryVersion() const = 0;
};

} // namespace zelvora
