#pragma once

// Helpers shared by the app_settings*.cpp files; not part of the store's interface.

#include <QJsonValue>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora::settings_detail {

using OrderedJson = nlohmann::ordered_json;

// Trims the white space and line terminators that JavaScript's trim removes (U+FEFF among them,
// U+0085 not), which differ from QString::trimmed.
QString jsTrim(const QString& s);
inline bool isBlank(const QString& s) {
    return jsTrim(s).isEmpty();
}

// Number to text as JavaScript prints it: 3 for 3.0, 1e+21, 1e-7, 0.000001.
QString jsNumberText(double d);

// Decodes JSON text keeping the order of object keys; nothing for bad or absurdly nested text.
std::optional<OrderedJson> parseJson(const QString& text);
// Compact JSON text, as JSON.stringify writes it.
QString toJsonText(const OrderedJson& j);
OrderedJson toJson(const QString& s);
QString fromJson(const std::string& s);

// The text form of a decoded value: strings as they are, numbers as JavaScript prints them,
// null as "null", booleans as "true"/"false", arrays and objects as compact JSON.
QString textForm(const OrderedJson& j);
QString textForm(const QJsonValue& v);

} // namespace zelvora::settings_detail
