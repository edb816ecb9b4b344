/*
 * Turns JSON bytes into an ordered tree while holding text sizes, nesting depth and number ranges
 * to the given limits. read() first tries a quick pass that builds the tree itself; when that
 * gives up, the document is read again from its start by the library's parser, whose events fill
 * the tree and name the fault. The quick pass may therefore refuse a good document at the cost of
 * time, but must not accept one that the second pass would refuse or build differently.
 * readEvents() uses the same string and number scanners to feed a caller's handler instead of
 * building a tree.
 */
#include "util/json_reader.h"

#include "util/json_utf8.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <limits>
#include <vector>

namespace zelvora {

// A cap listed for the key wins over maxText, even when it is larger. The callers take 0 as no
// cap, so an entry of 0 lifts the limit for that key. Without a key, maxText applies.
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
        // The smallest cap that is not 0, used to pass short strings without a hash lookup. With
        // maxText 0 and key caps of 100 and 50 it is 50; it stays 0 only when no cap is set at
        // all.
        _smallestCap = limits.maxText;
        for (const auto& [k, cap] : limits.textByKey)
            if (cap && (!_smallestCap || cap < _smallestCap)) _smallestCap = cap;
    }

    Json result;
    Fault fault = Fault::none;
    // Holds the key for a string value that is too long, the library's message for a syntax fault,
    // and nothing for the other faults.
    std::string detail;

    bool null() { return put(nullptr); }
    bool boolean(bool v) { return put(v); }
    bool number_integer(Json::number_integer_t v) { return put(v); }
    bool number_unsigned(Json::number_unsigned_t v) {
        if (_limits.refuseHugeNumbers && v > Json::number_unsigned_t(std::numeric_limits<qint64>::max()))
            return fail(Fault::numberOutOfRange);
        return put(v);
    }
    // The bound is 2^63. -9223372036854775809 does not fit an integer, arrives rounded to -2^63
    // and is refused, while 1e18 passes. The negated comparison would refuse a NaN as well.
    bool number_float(Json::number_float_t v, const std::string&) {
        // An integer literal past 64 bits arrives here as a float: neither can be stored as it was written.
        if (_limits.refuseHugeNumbers && !(std::fabs(v) < 9.2233720368547758e18)) return fail(Fault::numberOutOfRange);
        return put(v);
    }
    bool string(std::string& v) {
        // Sizes are counted in UTF-8 bytes, not characters. Passing the smallest cap proves
        // nothing yet: the string's own key may allow more, so its cap is looked up before
        // refusing.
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
        // The index stores a position and not a pointer, because the member list moves its entries
        // when it grows. For {"a":1,"b":2,"a":3} the second "a" finds position 0, its value is
        // aimed at again, and the result is a = 3, then b = 2.
        const auto [at, fresh] = top.index.try_emplace(k, map.size());
        if (!fresh) {
            auto& entry = *(map.begin() + std::ptrdiff_t(at->second));
            _target = &entry.second;
            _targetKey = &entry.first;
            return true;
        }
        // k was copied into the index above, so it can be moved from here. The two pointers taken
        // next hold until this object gains another member, and by then the value has been filled
        // in.
        map.emplace_back(std::move(k), nullptr);
        _target = &map.back().second;
        _targetKey = &map.back().first;
        return true;
    }
    // _target and _targetKey may still point into the closed container. That does no harm: in an
    // object the next value is preceded by key(), which sets both again, and an array does not use
    // them.
    bool end_object() {
        _stack.pop_back();
        return true;
    }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_array() { return end_object(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        // A fault that is already set stays, so a limit that was hit is not reported as a syntax
        // error.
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
    // Names the member whose cap applies to the next string. Items of an array count under the key
    // of the array, and nested arrays pass it on: in {"tags":[["x"]]} the "x" is measured against
    // the cap for "tags". At the top level there is no key.
    const std::string* currentKey() const {
        if (_stack.empty()) return nullptr;
        return _stack.back().value->is_object() ? _targetKey : _stack.back().key;
    }
    bool open(Json&& empty) {
        // Tested before the push, so maxDepth counts the open containers: with 2, "[[]]" is read
        // and a third level is refused.
        if (int(_stack.size()) >= _limits.maxDepth) return fail(Fault::tooDeep);
        // Must be read before the new frame is pushed, since currentKey() looks at the innermost
        // frame.
        const std::string* key = currentKey();
        Json* s = slot();
        *s = std::move(empty);
        _stack.push_back(Frame{s, key, {}});
        return true;
    }
    // Where the next value goes. In an array the call itself appends an empty item, so it must be
    // made once per value. A pointer into the parent stays good while the child is open, because
    // the parent gains no entries until the child has closed.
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

int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Moves p past the four digits only on success; "00e9" gives 0xE9.
bool hex4(const unsigned char*& p, const unsigned char* end, std::uint32_t& out) {
    if (end - p < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
        const int h = hexValue(p[i]);
        if (h < 0) return false;
        out = out << 4 | std::uint32_t(h);
    }
    p += 4;
    return true;
}

// Expects a code point up to 0x10FFFF that is no surrogate, which the escape handling in
// quickString() ensures. U+AC00 takes the three-byte branch and becomes EA B0 80.
void putUtf8(std::string& s, std::uint32_t cp) {
    if (cp < 0x80) {
        s.push_back(char(cp));
    } else if (cp < 0x800) {
        s.push_back(char(0xC0 | (cp >> 6)));
        s.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        s.push_back(char(0xE0 | (cp >> 12)));
        s.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        s.push_back(char(0xF0 | (cp >> 18)));
        s.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        s.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(char(0x80 | (cp & 0x3F)));
    }
}

// At the opening quote; the text without escapes. Raw bytes must be UTF-8 and no control.
bool quickString(const unsigned char*& p, const unsigned char* const end, std::string& out) {
    // On success p ends up behind the closing quote and out holds the decoded text. On failure p
    // and out are left half way, so the callers give up the whole pass instead of trying again
    // from there.
    ++p;
    // Start of the bytes not yet copied to out. A string without escapes is copied once, at the
    // end.
    const unsigned char* run = p;
    bool escaped = false;
    for (;;) {
        // A text of Korean is mostly multi-byte sequences: the run up to the next quote,
        // backslash or control byte is found and checked as a whole, not a character at a
        // time. No sequence holds one of those bytes, so a run never splits one.
        const unsigned char* stop = json_utf8::nextEscape(p, end);
        if (!json_utf8::wellFormed(p, stop)) return false;
        p = stop;
        if (p == end) return false;
        const unsigned char c = *p;
        if (c == '"') break;
        if (c < 0x20) return false;
        // The first piece replaces what out held before, since a caller may reuse the buffer for
        // one token after another; later pieces are added to it.
        if (!escaped) {
            out.assign(reinterpret_cast<const char*>(run), std::size_t(p - run));
            escaped = true;
        } else {
            out.append(reinterpret_cast<const char*>(run), std::size_t(p - run));
        }
        ++p;
        if (p == end) return false;
        const unsigned char e = *p++;
        switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
            std::uint32_t cp = 0;
            if (!hex4(p, end, cp)) return false;
            // A low surrogate may come only as the second half of a pair. The next test requires a
            // high one to be followed at once by an escaped low one.
            if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                std::uint32_t low = 0;
                if (end - p < 2 || p[0] != '\\' || p[1] != 'u') return false;
                p += 2;
                if (!hex4(p, end, low) || low < 0xDC00 || low > 0xDFFF) return false;
                // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            putUtf8(out, cp);
            break;
        }
        default: return false;
        }
        run = p;
    }
    if (escaped)
        out.append(reinterpret_cast<const char*>(run), std::size_t(p - run));
    else
        out.assign(reinterpret_cast<const char*>(run), std::size_t(p - run));
    ++p;
    return true;
}

// The quick pass as a stream of the library's events. It hands each token over as soon as it is
// read whole, as the library's parser does, so a handler that stops stops where it would have.
class QuickEvents {
  public:
    using Events = JsonReader::Events;

    QuickEvents(const QByteArray& bytes, nlohmann::json_sax<Json>& handler)
        : _p(reinterpret_cast<const unsigned char*>(bytes.constData())), _end(_p + bytes.size()), _h(handler) {}

    // The outer loop stands where a value is due, the inner one behind a value. The limits for
    // depth and text size and the check for repeated keys are left to the handler. leftToLibrary
    // can come after events have already been handed over, so the handler may then hold part of a
    // document.
    Events read() {
        skipBlank();
        // No JSON value begins with 0xEF. It is the first byte of a UTF-8 byte order mark, which
        // the library's parser deals with.
        if (_p == _end || *_p == 0xEF) return Events::leftToLibrary;
        std::vector<bool> objects; // the open containers, innermost last
        for (;;) {
            if (_p == _end) return Events::leftToLibrary;
            const unsigned char c = *_p;
            if (c == '{' || c == '[') {
                const bool object = c == '{';
                ++_p;
                // The library's convention for a size not known in advance, as JSON text gives no
                // count.
                if (!(object ? _h.start_object(std::size_t(-1)) : _h.start_array(std::size_t(-1)))) return Events::stopped;
                objects.push_back(object);
                skipBlank();
                if (_p < _end && *_p == (object ? '}' : ']')) {
                    ++_p;
                    objects.pop_back();
                    if (!(object ? _h.end_object() : _h.end_array())) return Events::stopped;
                } else {
                    if (object)
                        if (const Events e = key(); e != Events::done) return e;
                    continue;
                }
            } else if (const Events e = scalar(); e != Events::done) {
                return e;
            }
            // After a value: the next member or item, or the end of containers.
            for (;;) {
                skipBlank();
                // The outermost value is complete; anything but blanks behind it is no single
                // document.
                if (objects.empty()) return _p == _end ? Events::done : Events::leftToLibrary;
                if (_p == _end) return Events::leftToLibrary;
                const bool object = objects.back();
                // A comma must be followed by another entry. In "[1,]" the outer loop meets the
                // bracket where a value is due and scalar() refuses it; in an object key() finds
                // no quote.
                if (*_p == ',') {
                    ++_p;
                    skipBlank();
                    if (object)
                        if (const Events e = key(); e != Events::done) return e;
                    break;
                }
                if (*_p != (object ? '}' : ']')) return Events::leftToLibrary;
                ++_p;
                objects.pop_back();
                if (!(object ? _h.end_object() : _h.end_array())) return Events::stopped;
            }
        }
    }

  private:
    void skipBlank() {
        while (_p < _end && (*_p == ' ' || *_p == '\n' || *_p == '\r' || *_p == '\t')) ++_p;
    }

    Events key() {
        if (_p == _end || *_p != '"' || !quickString(_p, _end, _text)) return Events::leftToLibrary;
        if (!_h.key(_text)) return Events::stopped;
        skipBlank();
        if (_p == _end || *_p != ':') return Events::leftToLibrary;
        ++_p;
        skipBlank();
        return Events::done;
    }

    // Does not look at what follows the word: "truex" passes here and is refused by the test for a
    // comma, a closing bracket or the end.
    bool literal(const char* word, std::size_t n) {
        if (std::size_t(_end - _p) < n || std::memcmp(_p, word, n) != 0) return false;
        _p += n;
        return true;
    }

    Events scalar() {
        bool going = true;
        switch (*_p) {
        case '"':
            if (!quickString(_p, _end, _text)) return Events::leftToLibrary;
            going = _h.string(_text);
            break;
        case 't':
            if (!literal("true", 4)) return Events::leftToLibrary;
            going = _h.boolean(true);
            break;
        case 'f':
            if (!literal("false", 5)) return Events::leftToLibrary;
            going = _h.boolean(false);
            break;
        case 'n':
            if (!literal("null", 4)) return Events::leftToLibrary;
            going = _h.null();
            break;
        default: {
            const unsigned char* const start = _p;
            Json n;
            if (!JsonReader::readNumber(_p, _end, kAnyNumber, n)) return Events::leftToLibrary;
            // The unsigned test has to come first, because the library's is_number_integer() is
            // true for unsigned numbers too. 5 goes out as unsigned, -5 as integer and 5.0 as
            // float with its source text.
            if (n.is_number_unsigned()) going = _h.number_unsigned(n.get<Json::number_unsigned_t>());
            else if (n.is_number_integer()) going = _h.number_integer(n.get<Json::number_integer_t>());
            else going = _h.number_float(n.get<Json::number_float_t>(),
                                         std::string(reinterpret_cast<const char*>(start), std::size_t(_p - start)));
        }
        }
        return going ? Events::done : Events::stopped;
    }

    // Turns off the range refusal, so 18446744073709551615 reaches the handler, which can judge
    // it.
    static inline const JsonReader::Limits kAnyNumber = [] {
        JsonReader::Limits l;
        l.refuseHugeNumbers = false;
        return l;
    }();

    const unsigned char* _p;
    const unsigned char* const _end;
    nlohmann::json_sax<Json>& _h;
    // One buffer for keys and strings. The handler gets it by reference and may move its content
    // away, as quickString() fills it anew for the next token.
    std::string _text;
};

// A quick pass for well-formed documents within the limits, building the same tree as the
// library's parser and the builder above. Members and items gather on two shared stacks and each
// container is made once at its close, at its final size: one allocation per container instead
// of one per growth step, and no per-object index. Anything unusual (a fault, a cap reached, a
// repeated key, a byte order mark, a number the library would round differently) makes it give
// up, and the library's parser reads the document and names the fault.
class QuickReader {
  public:
    // Borrows the stacks of the current thread and empties them, so two readers must not be alive
    // on one thread at the same time.
    QuickReader(const QByteArray& bytes, const JsonReader::Limits& limits)
        : _p(reinterpret_cast<const unsigned char*>(bytes.constData())), _end(_p + bytes.size()), _limits(limits),
          _scratch(scratch()), _frames(_scratch.frames), _members(_scratch.members), _items(_scratch.items) {
        _frames.clear();
        _members.clear();
        _items.clear();
        // The smallest cap set for any key, applied to every string value without asking for its
        // key. With maxText 1000 and one key capped at 50, a text of 60 bytes under another key
        // ends the quick pass, and the second pass then accepts it.
        _textCap = limits.maxText;
        for (const auto& [k, cap] : limits.textByKey)
            if (cap && (!_textCap || cap < _textCap)) _textCap = cap;
    }

    bool read(Json& result) {
        skipBlank();
        if (_p == _end || *_p == 0xEF) return false;
        for (;;) {
            // A value is expected here.
            if (_p == _end) return false;
            const unsigned char c = *_p;
            if (c == '{' || c == '[') {
                if (_frames.size() >= std::size_t(_limits.maxDepth)) return false;
                const bool object = c == '{';
                // Remembers how high the shared stack was when the container opened; the entries
                // above that mark will be its own. In {"a":[1,2],"b":3} the array opens at item 0,
                // closes over 1 and 2 and becomes the value of "a"; the object then closes over
                // its two members.
                _frames.push_back({object, object ? _members.size() : _items.size()});
                ++_p;
                skipBlank();
                if (_p < _end && *_p == (object ? '}' : ']')) {
                    ++_p;
                    if (!close()) return false;
                } else {
                    if (object && !memberKey()) return false;
                    continue;
                }
            } else {
                Json v;
                if (!scalar(v)) return false;
                place(std::move(v));
            }
            // After a value: the next member or item, or the end of containers.
            for (;;) {
                skipBlank();
                if (_frames.empty()) {
                    if (_p != _end) return false;
                    result = std::move(_result);
                    return true;
                }
                if (_p == _end) return false;
                // The reference lasts for this turn of the loop: memberKey() leaves the frames
                // alone, and close(), which pops the frame, comes last.
                const Frame& top = _frames.back();
                if (*_p == ',') {
                    ++_p;
                    skipBlank();
                    if (top.object && !memberKey()) return false;
                    break;
                }
                if (*_p != (top.object ? '}' : ']')) return false;
                ++_p;
                if (!close()) return false;
            }
        }
    }

    QuickReader(const QuickReader&) = delete;
    QuickReader& operator=(const QuickReader&) = delete;
    ~QuickReader() {
        // The stacks keep their room for the next document on this thread, unless it was a big one.
        if (_members.capacity() > kKeptRoom) std::vector<std::pair<std::string, Json>>().swap(_members);
        if (_items.capacity() > kKeptRoom) std::vector<Json>().swap(_items);
        // Also frees the values left behind when the pass gave up half way.
        _members.clear();
        _items.clear();
    }

  private:
    // Counted in entries, not bytes.
    static constexpr std::size_t kKeptRoom = 4096;

    struct Frame {
        bool object;
        std::size_t start;
    };

    // Growing the stacks anew for each document cost more than reading it: they are kept per thread.
    struct Scratch {
        std::vector<Frame> frames;
        std::vector<std::pair<std::string, Json>> members;
        std::vector<Json> items;
    };
    static Scratch& scratch() {
        thread_local Scratch s;
        return s;
    }

    void skipBlank() {
        while (_p < _end && (*_p == ' ' || *_p == '\n' || *_p == '\r' || *_p == '\t')) ++_p;
    }

    // Must run after the frame of a finished container is popped, so that the value lands in its
    // parent. In an object memberKey() has already pushed the member with a null value, which is
    // replaced here.
    void place(Json&& v) {
        if (_frames.empty())
            _result = std::move(v);
        else if (_frames.back().object)
            _members.back().second = std::move(v);
        else
            _items.push_back(std::move(v));
    }

    bool memberKey() {
        std::string key;
        if (_p == _end || *_p != '"' || !string(key)) return false;
        if (_limits.maxKey && key.size() > _limits.maxKey) return false;
        skipBlank();
        if (_p == _end || *_p != ':') return false;
        ++_p;
        skipBlank();
        // Pushed before its value is read. Members of a nested object pile up above this one and
        // are gone again when that object closes, so it is the last entry when its value arrives.
        _members.emplace_back(std::move(key), nullptr);
        return true;
    }

    bool close() {
        // A copy, because the pop ends the frame itself.
        const Frame top = _frames.back();
        _frames.pop_back();
        Json made;
        if (top.object) {
            const std::size_t n = _members.size() - top.start;
            // The rule that the last value wins is left to the second pass; here a repeated key
            // ends the attempt.
            if (!distinctKeys(top.start)) return false;
            made = Json::object();
            auto& map = made.get_ref<Json::object_t&>();
            map.reserve(n);
            for (std::size_t i = top.start; i < _members.size(); ++i)
                map.emplace_back(std::move(_members[i].first), std::move(_members[i].second));
            // Drops the entries that were moved out and keeps those below the mark, which belong
            // to containers still open.
            _members.resize(top.start);
        } else {
            made = Json::array();
            auto& list = made.get_ref<Json::array_t&>();
            list.reserve(_items.size() - top.start);
            for (std::size_t i = top.start; i < _items.size(); ++i) list.push_back(std::move(_items[i]));
            _items.resize(top.start);
        }
        place(std::move(made));
        return true;
    }

    bool distinctKeys(std::size_t start) const {
        const std::size_t n = _members.size() - start;
        if (n < 2) return true;
        // Up to 16 keys need at most 120 comparisons and no allocation; larger objects pay for a
        // hash set.
        if (n <= 16) {
            for (std::size_t i = start; i < _members.size(); ++i)
                for (std::size_t j = i + 1; j < _members.size(); ++j)
                    if (_members[i].first == _members[j].first) return false;
            return true;
        }
        // The views point at the keys in _members, which does not change while the set lives.
        std::unordered_set<std::string_view> seen;
        seen.reserve(n);
        for (std::size_t i = start; i < _members.size(); ++i)
            if (!seen.insert(_members[i].first).second) return false;
        return true;
    }

    bool scalar(Json& v) {
        switch (*_p) {
        case '"': {
            std::string text;
            if (!string(text)) return false;
            if (_textCap && text.size() > _textCap) return false;
            v = std::move(text);
            return true;
        }
        // The comma gives true whatever was assigned; without it, reading false would look like a
        // failure.
        case 't': return literal("true", 4) && (v = true, true);
        case 'f': return literal("false", 5) && (v = false, true);
        case 'n': return literal("null", 4) && (v = nullptr, true);
        default: return number(v);
        }
    }

    bool literal(const char* word, std::size_t n) {
        if (std::size_t(_end - _p) < n || std::memcmp(_p, word, n) != 0) return false;
        _p += n;
        return true;
    }

    static bool digit(unsigned char c) { return c >= '0' && c <= '9'; }

    bool number(Json& v) { return JsonReader::readNumber(_p, _end, _limits, v); }

    bool string(std::string& out) { return quickString(_p, _end, out); }

    const unsigned char* _p;
    const unsigned char* const _end;
    const JsonReader::Limits& _limits;
    std::size_t _textCap = 0;
    // Declared before the three references taken from it, as members are initialised in the order
    // of their declaration.
    Scratch& _scratch;
    std::vector<Frame>& _frames;
    std::vector<std::pair<std::string, Json>>& _members;
    std::vector<Json>& _items;
    Json _result;
};

} // namespace

// An empty result says nothing about whether the document is valid, just that the quick pass did
// not finish it.
std::optional<JsonReader::Json> JsonReader::readQuick(const QByteArray& bytes, const Limits& limits) {
    try {
        Json value;
        if (QuickReader(bytes, limits).read(value)) return value;
    } catch (const std::exception&) {
        // Out of memory half way: the library's pass reports it as it always did.
    }
    return std::nullopt;
}

// Walks the JSON number grammar first and converts afterwards, so forms that from_chars would take
// but JSON forbids, such as "1.", do not get through. On success p stands behind the number; on
// failure it may have moved.
bool JsonReader::readNumber(const unsigned char*& p, const unsigned char* end, const Limits& limits, Json& out) {
    const auto digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
    const unsigned char* const start = p;
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    if (p == end) return false;
    // A leading zero stands alone. "01" is read as 0 with p at the 1, and the caller refuses it
    // because no comma, closing bracket or end follows.
    if (*p == '0')
        ++p;
    else if (*p >= '1' && *p <= '9')
        while (p < end && digit(*p)) ++p;
    else
        return false;
    bool whole = true;
    if (p < end && *p == '.') {
        ++p;
        if (p == end || !digit(*p)) return false;
        while (p < end && digit(*p)) ++p;
        whole = false;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) ++p;
        if (p == end || !digit(*p)) return false;
        while (p < end && digit(*p)) ++p;
        whole = false;
    }
    const char* first = reinterpret_cast<const char*>(start);
    const char* last = reinterpret_cast<const char*>(p);
    // Whole numbers become signed after a minus and unsigned otherwise, so "-0" gives the integer
    // 0. One that does not fit 64 bits falls through to the double below: with the refusal off,
    // 18446744073709551616 becomes about 1.8e19.
    if (whole) {
        if (negative) {
            std::int64_t i = 0;
            const auto r = std::from_chars(first, last, i);
            if (r.ec == std::errc() && r.ptr == last) {
                out = i;
                return true;
            }
        } else {
            std::uint64_t u = 0;
            const auto r = std::from_chars(first, last, u);
            if (r.ec == std::errc() && r.ptr == last) {
                if (limits.refuseHugeNumbers && u > std::uint64_t(std::numeric_limits<qint64>::max()))
                    return false;
                out = u;
                return true;
            }
        }
    }
    // Correctly rounded, as the library's strtod is; out of range is left to the library.
    double d = 0;
    const auto r = std::from_chars(first, last, d);
    // 1e400 reports out of range here, so the number is not accepted by this pass.
    if (r.ec != std::errc() || r.ptr != last || !std::isfinite(d)) return false;
    if (limits.refuseHugeNumbers && !(std::fabs(d) < 9.2233720368547758e18)) return false;
    out = d;
    return true;
}

JsonReader::Events JsonReader::readEvents(const QByteArray& bytes, nlohmann::json_sax<Json>& handler) {
    return QuickEvents(bytes, handler).read();
}

JsonReader::Result JsonReader::read(const QByteArray& bytes, const Limits& limits) {
    // A document the quick pass refuses is read twice, since the second pass shares nothing with
    // the first.
    if (std::optional<Json> quick = readQuick(bytes, limits)) {
        Result out;
        out.value = std::move(*quick);
        return out;
    }
    return readWithLibrary(bytes, limits);
}

JsonReader::Result JsonReader::readWithLibrary(const QByteArray& bytes, const Limits& limits) {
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
    // Parsing also ends as not parsed when the builder returned false at a limit, so its own fault
    // goes first and syntax is the fallback. The half-built tree is not passed on.
    if (!parsed || builder.fault != Fault::none) {
        out.fault = builder.fault == Fault::none ? Fault::syntax : builder.fault;
        out.detail = builder.detail;
        return out;
    }
    out.value = std::move(builder.result);
    return out;
}

} // namespace zelvora
