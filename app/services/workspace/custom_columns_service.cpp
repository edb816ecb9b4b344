/*
 * Reads and writes a bundle of custom columns held under one key inside the display settings,
 * which are themselves JSON text. Both directions decode the settings through the same helper, so
 * they agree on what counts as readable.
 */
#include "services/workspace/custom_columns_service.h"

#include "util/json_text.h"

namespace zelvora {

namespace {
const char* const kBundleKey = "_embeddedCustomColumns";
}

CustomColumnsService& CustomColumnsService::instance() {
    static CustomColumnsService s;
    return s;
}

CustomColumnsService& customColumnsService() {
    return CustomColumnsService::instance();
}

std::optional<CustomColumnsService::Json> CustomColumnsService::_normalizeObjectMap(const Json& value) {
    // JSON object keys are always texts.
    if (value.is_object()) return value;
    return std::nullopt;
}

// Missing, blank, unparsable, null and non-object texts all give the same empty result, so callers
// need only one check.
std::optional<CustomColumnsService::Json>
CustomColumnsService::_decodeObjectMap(const std::optional<QString>& text) {
    if (!text || text->trimmed().isEmpty()) return std::nullopt;
    const Json j = JsonText::parse(*text);
    if (j.is_discarded() || j.is_null()) return std::nullopt;
    return _normalizeObjectMap(j);
}

std::optional<CustomColumnsService::Json> CustomColumnsService::embeddedBundleJsonFromDisplaySettings(
    const std::optional<QString>& displaySettings) const {
    const auto settings = _decodeObjectMap(displaySettings);
    if (!settings) return std::nullopt;
    auto it = settings->find(kBundleKey);
    if (it == settings->end()) return std::nullopt;
    return _normalizeObjectMap(*it);
}

std::optional<QString>
CustomColumnsService::storeEmbeddedBundleInDisplaySettings(const std::optional<QString>& displaySettings,
                                                           const Json& bundle) const {
    const auto normalized = _normalizeObjectMap(bundle);
    // An empty or non-object bundle leaves the settings text untouched, including any bundle
    // already in it.
    if (!normalized || normalized->empty()) return displaySettings;
    // Other settings keep their values and an earlier bundle is replaced. Unreadable settings give
    // way to a new object holding only the bundle.
    Json settings = _decodeObjectMap(displaySettings).value_or(Json::object());
    settings[kBundleKey] = *normalized;
    return JsonText::dump(settings);
}

} // namespace zelvora
