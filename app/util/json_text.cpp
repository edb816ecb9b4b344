#include "util/json_text.h"

#include "util/json_reader.h"
#include "util/json_writer.h"

#include <cmath>
#include <limits>

namespace zelvora {

QString JsonText::of(const nlohmann::ordered_json& value) {
    if (value.is_string()) return qstr(value.get_ref<const std::string&>());
    // Ids and times are read as text for every card a view shows: the writer's decimal form
    // without a document written for it.
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) return QString::number(value.get<nlohmann::ordered_json::number_unsigned_t>());
        return QString::number(value.get<nlohmann::ordered_json::number_integer_t>());
    }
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

namespace {

// Stored text was written by this program: no caps on its texts or numbers, only the depth.
const JsonReader::Limits& storedLimits() {
    static const JsonReader::Limits stored = [] {
        JsonReader::Limits l;
        l.refuseHugeNumbers = false;
        return l;
    }();
    return stored;
}

} // namespace

nlohmann::ordered_json JsonText::parse(const QString& text) {
    JsonReader::Result r = JsonReader::read(text.toUtf8(), storedLimits());
    return r.ok() ? std::move(r.value) : nullptr;
}

nlohmann::ordered_json JsonText::parseUtf8(const QByteArray& bytes) {
    if (!QByteArrayView(bytes).isValidUtf8()) return parse(QString::fromUtf8(bytes));
    JsonReader::Result r = JsonReader::read(bytes, storedLimits());
    return r.ok() ? std::move(r.value) : nullptr;
}

std::optional<qint64> JsonText::saturatedInt(const nlohmann::ordered_json& value) {
    constexpr qint64 hi = std::numeric_limits<qint64>::max();
    constexpr qint64 lo = std::numeric_limits<qint64>::min();
    if (value.is_number_unsigned()) {
        const auto u = value.get<quint64>();
        return u > quint64(hi) ? hi : qint64(u);
    }
    if (value.is_number_integer()) return value.get<qint64>();
    if (!value.is_number_float()) return std::nullopt;
    const double d = std::trunc(value.get<double>());
    if (!std::isfinite(d)) return std::nullopt;
    // 2^63 itself is already out of range; -2^63 is the lowest value and converts exactly.
    if (d >= 9223372036854775808.0) return hi;
    if (d <= -9223372036854775808.0) return lo;
    return qint64(d);
}

QString JsonText::dump(const nlohmann::ordered_json& value) {
    return qstr(JsonWriter::compact(value));
}

} // namespace zelvora
