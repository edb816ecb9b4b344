#pragma once

#include <cmath>
#include <cstddef>
#include <nlohmann/json.hpp>

namespace zelvora::test {

// Two JSON values alike in value and kind, member order included: a whole number held unsigned
// is not the same as one held signed, nor 0.0 as -0.0.
inline bool sameJsonTree(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b) {
    if (a.type() != b.type() || a.size() != b.size()) return false;
    if (a.is_object()) {
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
            if (i.key() != j.key() || !sameJsonTree(*i, *j)) return false;
        return true;
    }
    if (a.is_array()) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameJsonTree(a[i], b[i])) return false;
        return true;
    }
    if (a.is_number_float()) return std::signbit(a.get<double>()) == std::signbit(b.get<double>()) && a == b;
    return a == b;
}

} // namespace zelvora::test
