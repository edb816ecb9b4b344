#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

// The custom-column bundle that travels inside a book's display settings under
// "_embeddedCustomColumns". Other keys of the settings are kept as they are, in their order.
class CustomColumnsService {
  public:
    using Json = nlohmann::ordered_json;

    static CustomColumnsService& instance();

    std::optional<Json>
    embeddedBundleJsonFromDisplaySettings(const std::optional<QString>& displaySettings) const;
    // The settings text unchanged when the bundle is not a non-empty object.
    std::optional<QString> storeEmbeddedBundleInDisplaySettings(const std::optional<QString>& displaySettings,
                                                                const Json& bundle) const;

  private:
    CustomColumnsService() = default;
    static std::optional<Json> _decodeObjectMap(const std::optional<QString>& text);
    static std::optional<Json> _normalizeObjectMap(const Json& value);
};

CustomColumnsService& customColumnsService();

} // namespace zelvora
