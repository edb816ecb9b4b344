/*
 * Keeps the host's plug-ins in one process-wide list, in order of registration, and finds them by
 * id with a linear search.
 */
#include "platform/plugin_registry.h"

namespace zelvora {

PluginRegistry& PluginRegistry::instance() {
    static PluginRegistry r;
    return r;
}

void PluginRegistry::registerPlugin(NativePlugin* plugin) {
    // Owned before the check, so a refused duplicate is deleted on return.
    std::unique_ptr<NativePlugin> owned(plugin);
    if (!plugin || find(plugin->id())) return;
    _plugins.push_back(std::move(owned));
}

NativePlugin* PluginRegistry::find(PluginId id) const {
    for (const auto& p : _plugins)
        if (p->id() == id) return p.get();
    return nullptr;
}

QList<PluginId> PluginRegistry::registrationOrder() const {
    QList<PluginId> out;
    for (const auto& p : _plugins) out << p->id();
    return out;
}

void PluginRegistry::clear() { _plugins.clear(); }

} // namespace zelvora
