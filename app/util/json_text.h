#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

// Text form of stored JSON values, the way the stored data was written: strings as they are,
// whole numbers without a fraction, other values as their compact JSON.
class JsonText {
  public:
    static QString of(const nlohmann::ordered_json& value);
    // Null for text that does not parse or nests too deep (JsonReader); never throws.
    static nlohmann::ordered_json parse(const QString& text);
    // The same for UTF-8 bytes, read as they are; ill-formed bytes are first replaced as
    // QString::fromUtf8 replaces them.
    static nlohmann::ordered_json parseUtf8(const QByteArray& bytes);
    // Compact, non-ASCII characters as they are; invalid text is replaced rather than thrown.
    static QString dump(const nlohmann::ordered_json& value);
    // A number as a whole 64-bit number: fractions cut toward zero, values beyond ±2^63 held at the
    // nearest bound. None for anything that is not a finite number.
    static std::optional<qint64> saturatedInt(const nlohmann::ordered_json& value);
    static nlohmann::ordered_json str(const QString& text) { return text.toStdString(); }
    static QString qstr(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
    // An object's member; none when it is missing or null, or `object` is no object.
    static const nlohmann::ordered_json* member(const nlohmann::ordered_json& object, const char* key) {
        const auto it = object.is_object() ? object.find(key) : object.end();
        return it == object.end() || it->is_null() ? nullptr : &*it;
    }
    // The text form of an object's member; `fallback` when the member is missing or null.
    static QString field(const nlohmann::ordered_json& object, const char* key, const QString& fallback = {}) {
        const nlohmann::ordered_json* v = member(object, key);
        return v ? of(*v) : fallback;
    }
};

} // namespace zelvora
