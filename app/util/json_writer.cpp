#include "util/json_writer.h"

#include "util/json_utf8.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

// Room is made before each piece, so the pieces are written without checks of their own.
class Out {
  public:
    explicit Out(std::string& target) : _target(target) {}
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;
    ~Out() { std::free(_data); }

    void room(std::size_t n) {
        if (_size + n <= _cap) return;
        std::size_t cap = _cap ? _cap * 2 : 4096;
        while (cap < _size + n) cap *= 2;
        auto* grown = static_cast<char*>(std::realloc(_data, cap));
        if (!grown) throw std::bad_alloc();
        _data = grown;
        _cap = cap;
    }
    char* at() { return _data + _size; }
    void grew(std::size_t n) { _size += n; }
    void put(char c) {
        room(1);
        _data[_size++] = c;
    }
    void put(const char* s, std::size_t n) {
        room(n);
        std::memcpy(_data + _size, s, n);
        _size += n;
    }
    void flush() { _target.append(_data, _size); }

  private:
    std::string& _target;
    char* _data = nullptr;
    std::size_t _size = 0;
    std::size_t _cap = 0;
};

// Writes the escape of an ASCII character that JSON text escapes (a quote, a backslash or a
// control character) at `o`, as the library's dump writes it; the end of what was written.
char* writeEscape(char* o, unsigned c) {
    *o++ = '\\';
    switch (c) {
    case '"': *o++ = '"'; break;
    case '\\': *o++ = '\\'; break;
    case '\b': *o++ = 'b'; break;
    case '\t': *o++ = 't'; break;
    case '\n': *o++ = 'n'; break;
    case '\f': *o++ = 'f'; break;
    case '\r': *o++ = 'r'; break;
    default: {
        static constexpr char hex[] = "0123456789abcdef";
        const char esc[5] = {'u', '0', '0', hex[c >> 4], hex[c & 15]};
        std::memcpy(o, esc, 5);
        o += 5;
    }
    }
    return o;
}

// Writes the quoted text at `o`, which has room for six characters per byte and two more; the
// end of what was written, or none on text that is not UTF-8. Each run between two escapes is
// found sixteen bytes at a time and copied whole.
char* writeString(char* o, const std::string& s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    // The escapes are ASCII, so the text is UTF-8 exactly when every run between them is: one
    // pass over the whole keeps the check in long blocks.
    if (!json_utf8::wellFormed(p, end)) return nullptr;
    *o++ = '"';
    for (;;) {
        const unsigned char* const run = p;
        p = json_utf8::nextEscape(p, end);
        std::memcpy(o, run, std::size_t(p - run));
        o += p - run;
        if (p == end) break;
        o = writeEscape(o, *p);
        ++p;
    }
    *o++ = '"';
    return o;
}

// False on text that is not UTF-8: the library's own replacement rules then write the value.
bool putString(Out& out, const std::string& s) {
    // An escape is at most six characters for one byte.
    out.room(s.size() * 6 + 2);
    char* const begin = out.at();
    char* const end = writeString(begin, s);
    if (!end) return false;
    out.grew(std::size_t(end - begin));
    return true;
}

template <typename T> void putNumber(Out& out, T v) {
    out.room(24);
    const auto r = std::to_chars(out.at(), out.at() + 24, v);
    out.grew(std::size_t(r.ptr - out.at()));
}

bool write(Out& out, const Json& value) {
    // The walk keeps its own stack: a deep document costs no C++ stack.
    struct Frame {
        const Json* container;
        std::size_t next;
    };
    std::vector<Frame> stack;
    const Json* v = &value;
    for (;;) {
        if (v) {
            switch (v->type()) {
            case Json::value_t::object:
            case Json::value_t::array:
                if (v->empty()) {
                    out.put(v->is_object() ? "{}" : "[]", 2);
                    break;
                }
                out.put(v->is_object() ? '{' : '[');
                stack.push_back({v, 0});
                v = nullptr;
                continue;
            case Json::value_t::string:
                if (!putString(out, v->get_ref<const std::string&>())) return false;
                break;
            case Json::value_t::boolean:
                if (v->get<bool>())
                    out.put("true", 4);
                else
                    out.put("false", 5);
                break;
            case Json::value_t::number_integer: putNumber(out, v->get<Json::number_integer_t>()); break;
            case Json::value_t::number_unsigned: putNumber(out, v->get<Json::number_unsigned_t>()); break;
            case Json::value_t::null: out.put("null", 4); break;
            // Floats keep the library's own shortest form; binary and discarded values its own text.
            default: {
                const std::string text = v->dump(-1, ' ', false, Json::error_handler_t::replace);
                out.put(text.data(), text.size());
            }
            }
        }
        if (stack.empty()) return true;
        Frame& top = stack.back();
        const bool isObject = top.container->is_object();
        if (top.next == top.container->size()) {
            out.put(isObject ? '}' : ']');
            stack.pop_back();
            v = nullptr;
            continue;
        }
        if (top.next > 0) out.put(',');
        if (isObject) {
            const auto& member = *(top.container->get_ref<const Json::object_t&>().begin() + std::ptrdiff_t(top.next));
            if (!putString(out, member.first)) return false;
            out.put(':');
            v = &member.second;
        } else {
            v = &top.container->get_ref<const Json::array_t&>()[top.next];
        }
        ++top.next;
    }
}

} // namespace

void JsonWriter::appendCompact(std::string& out, const Json& value) {
    {
        Out o(out);
        if (write(o, value)) {
            o.flush();
            return;
        }
    }
    out.append(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void JsonWriter::appendString(std::string& out, const std::string& text) {
    // Written into scratch room first: growing `out` by the worst case would zero six bytes for
    // every byte of the text, far more than the one copy of what was written.
    const std::size_t room = text.size() * 6 + 2;
    constexpr std::size_t kOnStack = 4096;
    char stack[kOnStack];
    std::unique_ptr<char[]> heap;
    if (room > kOnStack) heap.reset(new char[room]);
    char* const begin = heap ? heap.get() : stack;
    if (char* const end = writeString(begin, text)) {
        out.append(begin, std::size_t(end - begin));
        return;
    }
    out.append(Json(text).dump(-1, ' ', false, Json::error_handler_t::replace));
}

namespace {
// Writes the quoted text at `o`, which has room for six characters per unit and two more; the end
// of what was written, or none where a surrogate stands alone (toStdString's own replacement then
// decides its bytes).
char* writeUtf16(char* o, const char16_t* u, const char16_t* end) {
    *o++ = '"';
    // After an ASCII unit a run of them is likely, and worth a look eight at a time; after any
    // other (Hangul, say) the next is most often another, and looked at alone.
    bool ascii = true;
    while (u < end) {
#if defined(__SSE2__) || defined(_M_X64)
        // A run of plain ASCII, narrowed and stored whole, up to the first unit that is not (the
        // room for six bytes a unit covers the eight stored).
        if (ascii && end - u >= 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u));
            const __m128i outside = _mm_or_si128(_mm_subs_epu16(v, _mm_set1_epi16(0x7F)), _mm_subs_epu16(_mm_set1_epi16(0x20), v));
            const __m128i plain = _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('"')), _mm_cmpeq_epi16(v, _mm_set1_epi16('\\'))),
                                                   _mm_cmpeq_epi16(outside, _mm_setzero_si128()));
            const int n = std::countr_one(unsigned(_mm_movemask_epi8(plain))) / 2;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(v, v));
            o += n;
            u += n;
            if (n == 8) continue;
        }
#endif
        const char16_t c = *u++;
        ascii = c < 0x80;
        if (c < 0x80) {
            if (!json_utf8::kEscaped[c]) {
                *o++ = char(c);
                continue;
            }
            o = writeEscape(o, c);
        } else if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3F));
        } else if (c < 0xD800 || c >= 0xE000) {
            *o++ = char(0xE0 | (c >> 12));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
        } else {
            if (c >= 0xDC00 || u == end || *u < 0xDC00 || *u >= 0xE000) return nullptr;
            const char32_t cp = 0x10000 + ((char32_t(c - 0xD800) << 10) | char32_t(*u++ - 0xDC00));
            *o++ = char(0xF0 | (cp >> 18));
            *o++ = char(0x80 | ((cp >> 12) & 0x3F));
            *o++ = char(0x80 | ((cp >> 6) & 0x3F));
            *o++ = char(0x80 | (cp & 0x3F));
        }
    }
    *o++ = '"';
    return o;
}
} // namespace

void JsonWriter::appendString(std::string& out, QStringView text) {
    const std::size_t room = std::size_t(text.size()) * 6 + 2;
    constexpr std::size_t kOnStack = 4096;
    char stack[kOnStack];
    std::unique_ptr<char[]> heap;
    if (room > kOnStack) heap.reset(new char[room]);
    char* const begin = heap ? heap.get() : stack;
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    if (char* const end = writeUtf16(begin, units, units + text.size())) {
        out.append(begin, std::size_t(end - begin));
        return;
    }
    appendString(out, text.toString().toStdString());
}

std::string JsonWriter::compact(const Json& value) {
    std::string out;
    appendCompact(out, value);
    return out;
}

} // namespace zelvora
