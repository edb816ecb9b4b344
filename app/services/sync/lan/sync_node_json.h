#pragma once

#include "util/json_text.h"
#include "util/json_writer.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

// Reading the members of a peer's JSON, which may hold anything: every reader says "none" for a
// missing member or one of the wrong type instead of throwing.
struct SyncNodeJson {
    using Json = nlohmann::ordered_json;

    // A member that must be a text.
    static std::optional<QString> text(const Json& object, const char* key) {
        const auto it = object.find(key);
        if (it == object.end() || !it->is_string()) return std::nullopt;
        return JsonText::qstr(it->get<std::string>());
    }
    // A member that may be absent or null ("" then); none when it is of another type.
    static std::optional<QString> optionalText(const Json& object, const char* key) {
        const auto it = object.find(key);
        if (it == object.end() || it->is_null()) return QString();
        if (!it->is_string()) return std::nullopt;
        return JsonText::qstr(it->get<std::string>());
    }
    // A number as a whole number (a fraction is cut off); none for other values and for numbers
    // outside the 64-bit range.
    static std::optional<qint64> integer(const Json& v) {
        if (v.is_number_integer()) return v.get<qint64>();
        if (v.is_number_unsigned()) {
            const auto u = v.get<std::uint64_t>();
            if (u > std::uint64_t(std::numeric_limits<qint64>::max())) return std::nullopt;
            return qint64(u);
        }
        if (v.is_number_float()) {
            const double d = v.get<double>();
            if (!(d > -9.0e18 && d < 9.0e18)) return std::nullopt;
            return qint64(d);
        }
        return std::nullopt;
    }
    static std::optional<qint64> integer(const Json& object, const char* key) {
        const auto it = object.find(key);
        if (it == object.end()) return std::nullopt;
        return integer(*it);
    }
    static bool isTrue(const Json& object, const char* key) {
        const auto it = object.find(key);
        return it != object.end() && it->is_boolean() && it->get<bool>();
    }
    // Compact UTF-8; text that is no valid UTF-8 is replaced rather than thrown.
    static QByteArray dump(const Json& value) {
        // The same bytes as nlohmann's dump with replacement, without decoding long texts byte by byte.
        const std::string s = JsonWriter::compact(value);
        return QByteArray(s.data(), qsizetype(s.size()));
    }
};

} // namespace zelvora
