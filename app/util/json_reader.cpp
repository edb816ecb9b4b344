#include "util/json_reader.h"

#include <cmath>
#include <limits>
#include <vector>

namespace zelvora {

std::size_t JsonReader::Limits::capFor(const std::string* key) const {
    if (key) {
        const auto it = textByKey.find(*key);
        if (it != textByKey.end()) return it->second;
    }
    return maxText;
}

namespace {

using Json = JsonReader::Json;
using Fault = JsonReader::Fault;

// Sax handler that builds the ordered tree. The library's own builder checks every key of an
// ordered object against all earlier ones (quadratic); here a hash per open object finds a
// repeated key, which keeps its first place and takes the last value, as the library does.
class OrderedJsonBuilder {
  public:
    explicit OrderedJsonBuilder(const JsonReader::Limits& limits) : _limits(limits) {
        _smallestCap = limits.maxText;
        for (const auto& [k, cap] : limits.textByKey)
            if (cap && (!_smallestCap || cap < _smallestCap)) _smallestCap = cap;
    }

    Json result;
    Fault fault = Fault::none;
    std::string detail;

    bool null() { return put(nullptr); }
    bool boolean(bool v) { return put(v); }
    bool number_integer(Json::number_integer_t v) { return put(v); }
    bool number_unsigned(Json::number_unsigned_t v) {
        if (_limits.refuseHugeNumbers && v > Json::number_unsigned_t(std::numeric_limits<qint64>::max()))
            return fail(Fault::numberOutOfRange);
        return put(v);
    }
    bool number_float(Json::number_float_t v, const std::string&) {
        // An integer literal past 64 bits arrives here as a float: neither can be stored as it was written.
        if (_limits.refuseHugeNumbers && !(std::fabs(v) < 9.2233720368547758e18)) return fail(Fault::numberOutOfRange);
        return put(v);
    }
    bool string(std::string& v) {
        if (_smallestCap && v.size() > _smallestCap) {
            const std::size_t cap = _limits.capFor(currentKey());
            if (cap && v.size() > cap) {
                const std::string* key = currentKey();
                return fail(Fault::textTooLong, key ? *key : std::string());
            }
        }
        return put(std::move(v));
    }
    bool binary(Json::binary_t&) { return put(nullptr); }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool key(std::string& k) {
        if (_limits.maxKey && k.size() > _limits.maxKey) return fail(Fault::textTooLong);
        Frame& top = _stack.back();
        auto& map = top.value->get_ref<Json::object_t&>();
        const auto [at, fresh] = top.index.try_emplace(k, map.size());
        if (!fresh) {
            auto& entry = *(map.begin() + std::ptrdiff_t(at->second));
            _target = &entry.second;
            _targetKey = &entry.first;
            return true;
        }
        map.emplace_back(std::move(k), nullptr);
        _target = &map.back().second;
        _targetKey = &map.back().first;
        return true;
    }
    bool end_object() {
        _stack.pop_back();
        return true;
    }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_array() { return end_object(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        if (fault == Fault::none) {
            fault = Fault::syntax;
            detail = e.what();
        }
        return false;
    }

  private:
    struct Frame {
        Json* value;
        const std::string* key;   // the member this container is the value of; none at the top
        std::unordered_map<std::string, std::size_t> index;
    };

    bool fail(Fault f, std::string what = {}) {
        fault = f;
        detail = std::move(what);
        return false;
    }
    const std::string* currentKey() const {
        if (_stack.empty()) return nullptr;
        return _stack.back().value->is_object() ? _targetKey : _stack.back().key;
    }
    bool open(Json&& empty) {
        if (int(_stack.size()) >= _limits.maxDepth) return fail(Fault::tooDeep);
        const std::string* key = currentKey();
        Json* s = slot();
        *s = std::move(empty);
        _stack.push_back(Frame{s, key, {}});
        return true;
    }
    Json* slot() {
        if (_stack.empty()) return &result;
        Json* top = _stack.back().value;
        if (top->is_array()) {
            top->get_ref<Json::array_t&>().emplace_back();
            return &top->back();
        }
        return _target;
    }
    template <class V> bool put(V&& v) {
        *slot() = Json(std::forward<V>(v));
        return true;
    }

    const JsonReader::Limits& _limits;
    std::size_t _smallestCap = 0;
    std::vector<Frame> _stack;
    Json* _target = nullptr;
    const std::string* _targetKey = nullptr;
};

} // namespace

JsonReader::Result JsonReader::read(const QByteArray& bytes, const Limits& limits) {
    Result out;
    OrderedJsonBuilder builder(limits);
    bool parsed = false;
    try {
        parsed = Json::sax_parse(bytes.constBegin(), bytes.constEnd(), &builder);
    } catch (const std::exception& e) {
        // The library throws on a few faults even through a handler (out-of-memory aside).
        builder.fault = Fault::syntax;
        builder.detail = e.what();
    }
    if (!parsed || builder.fault != Fault::none) {
        out.fault = builder.fault == Fault::none ? Fault::syntax : builder.fault;
        out.detail = builder.detail;
        return out;
    }
    out.value = std::move(builder.result);
    return out;
}

} // namespace zelvora
