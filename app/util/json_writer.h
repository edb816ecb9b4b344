#pragma once

#include <QStringView>
#include <nlohmann/json.hpp>
#include <string>

namespace zelvora {

// Compact JSON text of a value, byte for byte what
// `value.dump(-1, ' ', false, error_handler_t::replace)` writes (stored data and sealed payloads
// depend on that), several times faster: plain runs of a text are copied whole instead of being
// decoded one byte at a time.
class JsonWriter {
  public:
    static std::string compact(const nlohmann::ordered_json& value);
    // Appends to `out`.
    static void appendCompact(std::string& out, const nlohmann::ordered_json& value);
    // Appends one text value, quoted and escaped as compact() writes it.
    static void appendString(std::string& out, const std::string& text);
    // The same for a Qt text, the same bytes as appending its toStdString(), without that copy.
    static void appendString(std::string& out, QStringView text);
};

} // namespace zelvora
