/*
 * Reads a box's JSON as it arrives in pieces and hands its members and documents to a handler one
 * at a time, so each is parsed alone. feed() appends bytes and run() walks the outer object and
 * the "minutes" list as a state machine; scanValue() finds where each key or value ends, and the
 * JSON reader then judges that slice. Buffer, offsets and state carry over between calls, so a
 * piece may end at any byte. finish() comes last and tells whether the object was complete; once
 * failed or stopped, both calls return false.
 */
#include "services/backup/minutes_box_reader.h"

#include "util/json_reader.h"
#include "util/json_utf8.h"

#include <QByteArray>

namespace zelvora {

namespace {

bool blank(unsigned char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Where a number or a literal ends: the JSON reader then says whether it is one. A zero byte ends
// it too, since the reader would take one as the end of its text.
bool endsScalar(unsigned char c) { return blank(c) || c == ',' || c == '}' || c == ']' || c == 0; }

// Looks at the first byte only: "-x" passes here and is left to the JSON reader to refuse.
bool startsValue(unsigned char c) {
    return c == '{' || c == '[' || c == '"' || c == '-' || (c >= '0' && c <= '9') || c == 't' || c == 'f' || c == 'n';
}

// A depth other than the member's gets the document limits. A key, which asks for 1 and nests
// nothing, needs no limits of its own.
const JsonReader::Limits& limitsAt(int maxDepth) {
    // A member's value sits inside the box's object, a document inside that and the list.
    static const JsonReader::Limits member = [] {
        JsonReader::Limits l;
        l.maxDepth = MinutesBoxReader::kMaxDepth - 1;
        return l;
    }();
    static const JsonReader::Limits document = [] {
        JsonReader::Limits l;
        l.maxDepth = MinutesBoxReader::kMaxDepth - 2;
        return l;
    }();
    return maxDepth == member.maxDepth ? member : document;
}

} // namespace

// True means only that nothing has gone wrong so far, not that the box is complete.
bool MinutesBoxReader::feed(const char* data, std::size_t size) {
    if (_state == State::failed || _state == State::stopped) return false;
    // What was read goes once it is the larger part, so each byte is moved about once.
    if (_pos > 0 && _pos >= _buffer.size() / 2) {
        // All offsets move together. With 10 bytes held and _pos at 6, a _scanAt of 8 becomes 2
        // and _dropped grows by 6. A value still being scanned starts at _pos, so its beginning is
        // never cut; offsets left over from an earlier value drop to 0 and are set anew by
        // startValue.
        _buffer.erase(0, _pos);
        _dropped += _pos;
        _valueStart = _valueStart >= _pos ? _valueStart - _pos : 0;
        _scanAt = _scanAt >= _pos ? _scanAt - _pos : 0;
        _pos = 0;
    }
    _buffer.append(data, size);
    return run(false);
}

// Running out of bytes now counts as a failure unless the outer object has closed; blanks after it
// are fine.
bool MinutesBoxReader::finish() {
    if (_state == State::failed || _state == State::stopped) return false;
    return run(true) && (_state == State::end || _state == State::ignored);
}

// False also when the handler stopped the reading, so the result alone does not tell a bad text
// from a stop.
bool MinutesBoxReader::read(const QByteArray& text, Handler& handler) {
    MinutesBoxReader reader(handler);
    return reader.feed(text.constData(), std::size_t(text.size())) && reader.finish();
}

namespace {

bool readSlice(const char* data, std::size_t size, int depth, MinutesBoxReader::Json& out) {
    // Wraps the bytes without copying them, so they must stay in place until the read is over. On
    // failure `out` is left as it was.
    const QByteArray slice = QByteArray::fromRawData(data, qsizetype(size));
    JsonReader::Result r = JsonReader::read(slice, limitsAt(depth));
    if (!r.ok()) return false;
    out = std::move(r.value);
    return true;
}

} // namespace

bool MinutesBoxReader::parse(std::size_t from, std::size_t to, int depth, Json& out) const {
    return readSlice(_buffer.data() + from, to - from, depth, out);
}

// Uses the depth limit run() applies to list items, and neither the buffer nor the state, so it
// also works on a copy of a text taken from documentText().
bool MinutesBoxReader::readDocument(const char* data, std::size_t size, Json& out) {
    return readSlice(data, size, kMaxDepth - 2, out);
}

// Needs at least one byte at _valueStart, which the callers ensure by skipping blanks first.
// valueEnd is set only with Scan::done and lies one past the value: for {"a":[1]} the depth goes
// 1, 2, 1, 0 and the end is 9.
MinutesBoxReader::Scan MinutesBoxReader::scanValue(bool atEnd, std::size_t& valueEnd) {
    const auto* const base = reinterpret_cast<const unsigned char*>(_buffer.data());
    const unsigned char* const end = base + _buffer.size();
    const unsigned char* p = base + _scanAt;
    const unsigned char first = base[_valueStart];
    if (!startsValue(first)) return Scan::bad;
    if (first != '"' && first != '{' && first != '[') {
        while (p < end && !endsScalar(*p)) ++p;
        // A number may go on in the next piece: "12" followed by "3," is 123, so only a delimiter
        // or the end of the input closes it.
        if (p == end && !atEnd) {
            _scanAt = std::size_t(p - base);
            return Scan::more;
        }
        valueEnd = std::size_t(p - base);
        return Scan::done;
    }
    // Equal offsets mean a value not yet begun; a resumed one is at least a byte further and keeps
    // its _inString and _depth. Depth 0 marks a bare text, which its closing quote ends.
    if (_scanAt == _valueStart) {
        ++p;
        _inString = first == '"';
        _depth = first == '"' ? 0 : 1;
    }
    // Only where a text starts and ends and how containers nest is followed here; whether what lies
    // between is JSON the reader says once the value is whole.
    for (;;) {
        if (_inString) {
            p = json_utf8::nextEscape(p, end);
            if (p == end) break;
            if (*p == '"') {
                _inString = false;
                ++p;
                if (_depth == 0) {
                    valueEnd = std::size_t(p - base);
                    return Scan::done;
                }
                continue;
            }
            if (*p == '\\') {
                // Stays on the backslash until the escaped byte is there; otherwise a quote
                // arriving next would be taken for the end of the text.
                if (end - p < 2) break;
                p += 2;
                continue;
            }
            return Scan::bad;   // a control character in a text
        }
        while (p < end && *p != '"' && *p != '{' && *p != '}' && *p != '[' && *p != ']') ++p;
        if (p == end) break;
        // Both kinds of bracket share one counter, so "[}" counts as closed here and is refused by
        // the JSON reader.
        const unsigned char c = *p++;
        if (c == '"') {
            _inString = true;
        } else if (c == '{' || c == '[') {
            ++_depth;
        } else if (--_depth == 0) {
            valueEnd = std::size_t(p - base);
            return Scan::done;
        }
    }
    // The next call goes on from here, so a long value spread over many pieces is not scanned
    // again from its start.
    _scanAt = std::size_t(p - base);
    return atEnd ? Scan::bad : Scan::more;
}

bool MinutesBoxReader::run(bool atEnd) {
    const auto byte = [this](std::size_t at) { return static_cast<unsigned char>(_buffer[at]); };
    const auto skipBlank = [&] {
        while (_pos < _buffer.size() && blank(byte(_pos))) ++_pos;
        return _pos < _buffer.size();
    };
    const auto startValue = [this](State next) {
        _valueStart = _scanAt = _pos;
        _state = next;
    };
    for (;;) {
        switch (_state) {
        case State::start:
            // Leading blanks can keep the reader in this state over several pieces; the flag keeps
            // later bytes from being tested as a mark. A first piece holding just 0xEF waits for
            // the other two bytes.
            if (!_bomChecked) {
                // A byte order mark is taken only before anything else, as the JSON library takes it.
                if (_buffer.size() < 3 && !atEnd && (_buffer.empty() || byte(0) == 0xEF)) return true;
                if (!_buffer.empty() && byte(0) == 0xEF) {
                    if (_buffer.size() < 3 || byte(1) != 0xBB || byte(2) != 0xBF) return fail();
                    _pos = 3;
                }
                _bomChecked = true;
            }
            if (!skipBlank()) return atEnd ? fail() : true;
            if (byte(_pos) != '{') return fail();
            ++_pos;
            _state = State::firstKey;
            break;
        case State::firstKey:
        case State::nextKey:
            if (!skipBlank()) return atEnd ? fail() : true;
            // Allowed only right after the opening brace, so {} passes while {"a":1,} fails for
            // want of a quote.
            if (_state == State::firstKey && byte(_pos) == '}') {
                ++_pos;
                _state = State::end;
                break;
            }
            if (byte(_pos) != '"') return fail();
            startValue(State::key);
            break;
        case State::key: {
            std::size_t valueEnd = 0;
            const Scan s = scanValue(atEnd, valueEnd);
            if (s == Scan::more) return true;
            Json key;
            // The key is parsed rather than compared raw, so one written with escapes still
            // matches "minutes".
            if (s == Scan::bad || !parse(_valueStart, valueEnd, 1, key) || !key.is_string()) return fail();
            _key = std::move(key.get_ref<std::string&>());
            _pos = valueEnd;
            _state = State::colon;
            break;
        }
        case State::colon:
            if (!skipBlank()) return atEnd ? fail() : true;
            if (byte(_pos) != ':') return fail();
            ++_pos;
            _state = State::value;
            break;
        case State::value:
            if (!skipBlank()) return atEnd ? fail() : true;
            if (_key == "minutes") {
                // Called before the value's type is known, and again for a repeated key. A value
                // that is not a list then goes to member() like any other.
                if (!_handler.documentsBegin()) return stop();
                if (byte(_pos) == '[') {
                    ++_pos;
                    _state = State::firstItem;
                    break;
                }
            }
            startValue(State::memberValue);
            break;
        case State::memberValue:
        case State::item: {
            std::size_t valueEnd = 0;
            const Scan s = scanValue(atEnd, valueEnd);
            if (s == Scan::more) return true;
            // Taken before the handler call, since _state changes below and both kinds share this
            // code.
            const bool item = _state == State::item;
            if (item && _documentsAsText) {
                if (s == Scan::bad) return fail();
                _pos = valueEnd;
                // The text is handed over unparsed, with its offset in the whole input: 4096
                // dropped and a start of 10 give 4106. The pointer leads into the buffer, which
                // the next feed() may move, so it holds only during the call.
                if (!_handler.documentText(_buffer.data() + _valueStart, _dropped + _valueStart, valueEnd - _valueStart)) return stop();
                _state = State::afterItem;
                break;
            }
            Json value;
            if (s == Scan::bad || !parse(_valueStart, valueEnd, item ? kMaxDepth - 2 : kMaxDepth - 1, value)) return fail();
            _pos = valueEnd;
            // _key is moved out here; the next key fills it again before it is read.
            if (!(item ? _handler.document(std::move(value)) : _handler.member(std::move(_key), std::move(value)))) return stop();
            _state = item ? State::afterItem : State::afterMember;
            break;
        }
        case State::afterMember:
            if (!skipBlank()) return atEnd ? fail() : true;
            if (byte(_pos) == ',') {
                ++_pos;
                _state = State::nextKey;
            } else if (byte(_pos) == '}') {
                ++_pos;
                _state = State::end;
            } else {
                return fail();
            }
            break;
        case State::firstItem:
        case State::nextItem:
            if (!skipBlank()) return atEnd ? fail() : true;
            // Only an empty list may close here. After a comma, "]" goes on to scanValue, which
            // refuses it as the start of a value.
            if (_state == State::firstItem && byte(_pos) == ']') {
                ++_pos;
                _state = State::afterMember;
                break;
            }
            startValue(State::item);
            break;
        case State::afterItem:
            if (!skipBlank()) return atEnd ? fail() : true;
            if (byte(_pos) == ',') {
                ++_pos;
                _state = State::nextItem;
            } else if (byte(_pos) == ']') {
                ++_pos;
                _state = State::afterMember;
            } else {
                return fail();
            }
            break;
        case State::end:
            if (!skipBlank()) return true;
            // The JSON library ends the text at a zero byte after the value, whatever follows it.
            if (byte(_pos) != 0) return fail();
            // From here on whatever is fed is accepted unread, and finish() still succeeds.
            _state = State::ignored;
            return true;
        case State::ignored:
            return true;
        case State::failed:
        case State::stopped:
            return false;
        }
    }
}

} // namespace zelvora
