#pragma once

#include "platform/native_plugin.h"

#include <QString>
#include <optional>

namespace zelvora {

// The device's IANA zone name.
class TimeZoneNamePlugin : public NativePlugin {
  public:
    PluginId id() const override { return PluginId::TimeZoneName; }
    QString registrarName() const override { return QStringLiteral("TimeZoneNamePlugin"); }
    // None when the platform cannot tell.
    virtual std::optional<QString> localZoneId() = 0;
};

} // namespace zelvora
