#pragma once

#include "platform/native_plugin.h"

#include <QList>
#include <memory>
#include <vector>

namespace zelvora {

// The one registry through which the application finds the host's plug-ins.
class PluginRegistry : public PluginRegistrar {
public:
    static PluginRegistry& instance();

    void registerPlugin(NativePlugin* plugin) override;
    NativePlugin* find(PluginId id) const;
    template <class T>
    T* get(PluginId id) const {
        return dynamic_cast<T*>(find(id));
    }
    // Ids in the order they were registered.
    QList<PluginId> registrationOrder() const;
    // Tests start from an empty registry.
    void clear();

private:
    std::vector<std::unique_ptr<NativePlugin>> _plugins;
};

} // namespace zelvora
