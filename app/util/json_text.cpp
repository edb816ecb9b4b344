#include "util/json_text.h"

#include <cmath>

namespace zelvora {

QString JsonText::of(const nlohmann::ordered_json& value) {
    if (value.is_string()) return qstr(value.get_ref<const std::string&>());
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // Whole numbers below 1e21 print without a fraction, as JavaScript prints them; a cast to
        // qint64 would overflow above 2^63.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e21) {
            if (d == 0) return QStringLiteral("0");
            return QString::number(d, 'f', 0);
        }
    }
    return dump(value);
}

nlohmann::ordered_json JsonText::parse(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    auto j = nlohmann::ordered_json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
    if (j.is_discarded()) return nullptr;
    return j;
}

QString JsonText::dump(const nlohmann::ordered_json& value) {
    return qstr(value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

} // namespace zelvora
