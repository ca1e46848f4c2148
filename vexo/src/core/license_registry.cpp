/*
 * Keeps named licence sources in registration order and calls each of them anew on every
 * `licenses()` request, joining their entries into one list without caching.
 */
#include "vexo/src/core/license_registry.h"

namespace vexo {

void LicenseRegistry::addSource(const QString& name, Source source) {
    for (auto& [known, existing] : _sources) {
        if (known == name) {
            // Replacing in place keeps the source's position in the order.
            existing = std::move(source);
            return;
        }
    }
    _sources.emplace_back(name, std::move(source));
}

std::vector<LicenseEntry> LicenseRegistry::licenses() const {
    std::vector<LicenseEntry> all;
    for (const auto& [name, source] : _sources) {
        for (auto& entry : source()) {
            all.push_back(std::move(entry));
        }
    }
    return all;
}

LicenseRegistry& licenseRegistry() {
    static LicenseRegistry registry;
    return registry;
}

} // namespace vexo
