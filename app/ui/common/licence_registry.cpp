/*
 * Stores callbacks and runs them in the order they were added on each request for entries, so
 * nothing is cached between two requests.
 */
#include "ui/common/licence_registry.h"

namespace zelvora {

LicenceRegistry& LicenceRegistry::instance() {
    static LicenceRegistry registry;
    return registry;
}

void LicenceRegistry::addCollector(std::function<LicenceEntry()> collector) {
    _collectors << std::move(collector);
}

QList<LicenceEntry> LicenceRegistry::entries() const {
    QList<LicenceEntry> out;
    for (const auto& collect : _collectors)
        out << collect();
    return out;
}

} // namespace zelvora
