#pragma once

#include "platform/native_plugin.h"

namespace zelvora::host {

// A registered plug-in that the application does not ask anything of yet: it answers to its id
// and registrar name. Its caller's interface goes in app/platform/, its implementation here,
// and its row in register_plugins.cpp then makes that object instead.
class NamedPlugin final : public NativePlugin {
  public:
    NamedPlugin(PluginId id, QString registrarName) : _id(id), _registrarName(std::move(registrarName)) {}
    PluginId id() const override { return _id; }
    QString registrarName() const override { return _registrarName; }

  private:
    PluginId _id;
    QString _registrarName;
};

} // namespace zelvora::host
