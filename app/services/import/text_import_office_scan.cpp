/*
 * Pulls the paragraph text out of WordprocessingML bytes in one forward pass. The scanner walks
 * the markup and reports element starts, element ends and runs of text to a collector, which
 * appends the text to one shared string and records paragraphs as ranges of it. The scanner takes
 * only a narrow subset of XML: at the first construct outside it LeaveToReader is thrown, the
 * half-filled collector is dropped and the caller gets nullopt, so a full XML reader can start
 * afresh. That reader can feed the same collector through wordprocessingTag. Passing the text cap
 * is a StateError, not a fallback.
 */
#include "services/import/text_import_office_scan.h"

#include "services/settings/l10n_service.h"
#include "util/state_error.h"

#include <array>
#include <cstring>

namespace zelvora {

namespace {

// No document's text may grow past this (in UTF-16 units), counted once per paragraph it goes to.
constexpr qint64 kScanMaxTextChars = 64LL * 1024 * 1024;

[[noreturn]] void throwTooMuchText() {
    throw StateError(L10nService::instance().tr(QStringLiteral("textImportKeptTooMuchText")));
}

// How the scanner treats each byte of content.
enum : unsigned char { kPlain, kOpen, kAmp, kBracket, kRefused, kMaybeNonChar };

// Built at compile time. Bytes not named here keep the value 0, which is kPlain, so UTF-8 lead and
// continuation bytes run through like letters. A carriage return stays refused: XML turns line
// ends into "\n", and that is left to the reader.
struct ContentClasses {
    std::array<unsigned char, 256> of{};
    constexpr ContentClasses() {
        for (int c = 0; c < 0x20; ++c) of[std::size_t(c)] = kRefused;
        of['\t'] = kPlain;
        of['\n'] = kPlain;
        of['<'] = kOpen;
        of['&'] = kAmp;
        of[']'] = kBracket;
        // 0xEF also leads ordinary characters from U+F000 up, so the byte alone decides nothing
        // and isNonCharacterAt looks at the two after it.
        of[0xEF] = kMaybeNonChar;
    }
};
constexpr ContentClasses kContent;

// No carriage return here either, so markup with such line ends goes to the reader.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; }

// U+FFFE and U+FFFF are no XML characters.
bool isNonCharacterAt(QByteArrayView s, qsizetype at) {
    // The two are EF BF BE and EF BF BF in UTF-8; the length test keeps the look-ahead inside the
    // bytes.
    return at + 2 < s.size() && static_cast<unsigned char>(s[at + 1]) == 0xBF &&
           (static_cast<unsigned char>(s[at + 2]) == 0xBE || static_cast<unsigned char>(s[at + 2]) == 0xBF);
}

// A stand-in for a part the reader has to judge.
struct LeaveToReader {};

// Single use: the cursor _at only moves forward, and _names holds the elements still open. What a
// step cannot vouch for it throws as LeaveToReader, whatever the collector has received by then.
class WordprocessingScanner {
  public:
    WordprocessingScanner(QByteArrayView bytes, WordprocessingCollector& out) : _s(bytes), _out(out) {}

    void run() {
        declaration();
        spaces();
        if (_at >= _s.size() || _s[_at] != '<') throw LeaveToReader{};
        element();
        // A self-closing root never enters _names, so the loop is skipped for it.
        while (!_names.empty()) {
            content();
            // content() stops at "<" or at the end of the bytes. In the second case at() throws,
            // so an element left open goes to the reader.
            if (at(_at + 1) == '/')
                endTag();
            else
                element();
        }
        spaces();
        // A comment or a second root after the first one ends up here.
        if (_at != _s.size()) throw LeaveToReader{};
    }

  private:
    // Running out of bytes is a fallback like any other, so callers need no length test of their
    // own.
    char at(qsizetype i) const {
        if (i >= _s.size()) throw LeaveToReader{};
        return _s[i];
    }
    void expect(char c) {
        if (at(_at) != c) throw LeaveToReader{};
        ++_at;
    }
    void expectWord(QByteArrayView word) {
        if (!_s.sliced(std::min(_at, _s.size())).startsWith(word)) throw LeaveToReader{};
        _at += word.size();
    }
    bool spaces() {
        const qsizetype from = _at;
        while (_at < _s.size() && isSpace(_s[_at])) ++_at;
        return _at > from;
    }
    void equals() {
        spaces();
        expect('=');
        spaces();
    }
    // A quoted value of the declaration; its text.
    QByteArrayView quoted() {
        const char q = at(_at);
        if (q != '"' && q != '\'') throw LeaveToReader{};
        const qsizetype from = ++_at;
        while (at(_at) != q) ++_at;
        // The view leaves out the closing quote while the cursor steps past it.
        return _s.sliced(from, _at++ - from);
    }

    // Only the plain declaration: version 1.0, an encoding name, standalone yes or no.
    void declaration() {
        if (!_s.startsWith("<?xml")) return;
        _at = 5;
        // Without this a processing instruction such as "<?xml-stylesheet" would pass for the
        // declaration.
        if (!spaces()) throw LeaveToReader{};
        expectWord("version");
        equals();
        if (quoted() != "1.0") throw LeaveToReader{};
        bool spaced = spaces();
        if (spaced && _s.sliced(_at).startsWith("encoding")) {
            _at += 8;
            equals();
            const QByteArrayView name = quoted();
            // Only the form of the name is checked. The bytes are read as UTF-8 whatever it says,
            // so the caller has to rule out other encodings first.
            if (name.isEmpty() || !((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
                throw LeaveToReader{};
            for (const char c : name)
                if (!(isNameChar(c) && c != ':')) throw LeaveToReader{};
            spaced = spaces();
        }
        if (spaced && _s.sliced(_at).startsWith("standalone")) {
            _at += 10;
            equals();
            const QByteArrayView value = quoted();
            if (value != "yes" && value != "no") throw LeaveToReader{};
            spaces();
        }
        expectWord("?>");
    }

    // A name of ASCII letters, digits and ".-_", with at most one ":" inside; its bytes.
    QByteArrayView name() {
        const qsizetype from = _at;
        if (!isNameStart(at(_at))) throw LeaveToReader{};
        while (_at < _s.size() && isNameChar(_s[_at])) ++_at;
        // The name goes on in non-ASCII letters; stopping here would cut it short.
        if (_at < _s.size() && static_cast<unsigned char>(_s[_at]) >= 0x80) throw LeaveToReader{};
        const QByteArrayView n = _s.sliced(from, _at - from);
        // "w:p" passes; ":p", "w:", "a:b:c" and "w:1" go to the reader.
        const qsizetype colon = n.indexOf(':');
        // The part after the prefix is a name of its own, so it starts as one.
        if (colon >= 0 && (colon == 0 || colon == n.size() - 1 || n.sliced(colon + 1).contains(':') ||
                           !isNameStart(n[colon + 1])))
            throw LeaveToReader{};
        return n;
    }

    // Prefixes are dropped, not resolved, so "w:t" and "a:t" count the same. The mapping has to
    // match wordprocessingTag, or a part's text would depend on which path read it.
    static WordprocessingTag tagOf(QByteArrayView qualified) {
        const qsizetype colon = qualified.lastIndexOf(':');
        const QByteArrayView local = colon < 0 ? qualified : qualified.sliced(colon + 1);
        if (local == "t") return WordprocessingTag::text;
        if (local == "p") return WordprocessingTag::paragraph;
        if (local == "tab") return WordprocessingTag::tab;
        if (local == "br" || local == "cr") return WordprocessingTag::lineBreak;
        return WordprocessingTag::other;
    }

    // One reference after "&"; its character goes to the text when `keep`.
    void reference(bool keep) {
        ++_at;
        char32_t c = 0;
        if (at(_at) == '#') {
            ++_at;
            const bool hex = at(_at) == 'x';
            if (hex) ++_at;
            const qsizetype from = _at;
            while (at(_at) != ';') {
                const char d = _s[_at];
                int v = -1;
                if (d >= '0' && d <= '9') v = d - '0';
                else if (hex && d >= 'a' && d <= 'f') v = d - 'a' + 10;
                else if (hex && d >= 'A' && d <= 'F') v = d - 'A' + 10;
                // Eight digits at most keep c within 32 bits. "&#x41;" gives 4 * 16 + 1 = 65, the
                // letter A.
                if (v < 0 || _at - from >= 8) throw LeaveToReader{};
                c = c * (hex ? 16 : 10) + char32_t(v);
                ++_at;
            }
            // "&#;" and "&#x;" have no digits.
            if (_at == from) throw LeaveToReader{};
            ++_at;
            // Control characters by reference, even the allowed ones, are left to the reader.
            if (c < 0x20 || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF || c > 0x10FFFF)
                throw LeaveToReader{};
        } else {
            // The names carry their semicolon, so one prefix test checks both. Any other entity
            // name is left to the reader.
            static constexpr struct {
                QByteArrayView name;
                char16_t c;
            } kPredefined[] = {{"lt;", u'<'}, {"gt;", u'>'}, {"amp;", u'&'}, {"quot;", u'"'}, {"apos;", u'\''}};
            const QByteArrayView rest = _s.sliced(_at);
            bool found = false;
            for (const auto& p : kPredefined) {
                if (rest.startsWith(p.name)) {
                    c = p.c;
                    _at += p.name.size();
                    found = true;
                    break;
                }
            }
            if (!found) throw LeaveToReader{};
        }
        // A reference in an attribute or outside a text element is still checked, then dropped.
        if (!keep) return;
        if (c < 0x10000) {
            const char16_t unit = char16_t(c);
            _out.text(QStringView(&unit, 1));
        } else {
            // U+1F600 becomes the pair D83D DE00.
            const char16_t pair[2] = {QChar::highSurrogate(c), QChar::lowSurrogate(c)};
            _out.text(QStringView(pair, 2));
        }
    }

    // Values are checked for form and thrown away. Returns with the cursor on ">" or "/", which
    // element() then reads.
    void attributes() {
        std::vector<QByteArrayView> seen;
        for (;;) {
            const bool spaced = spaces();
            const char c = at(_at);
            if (c == '>' || c == '/') return;
            // Attributes need a blank between them: a="1"b="2" is not well-formed.
            if (!spaced) throw LeaveToReader{};
            const QByteArrayView n = name();
            // A repeated attribute name is not well-formed either; names are compared with their
            // prefix.
            for (const QByteArrayView& other : seen)
                if (other == n) throw LeaveToReader{};
            seen.push_back(n);
            equals();
            const char q = at(_at);
            if (q != '"' && q != '\'') throw LeaveToReader{};
            ++_at;
            for (;;) {
                const char v = at(_at);
                if (v == q) break;
                const unsigned char k = kContent.of[static_cast<unsigned char>(v)];
                if (v == '<' || k == kRefused || (k == kMaybeNonChar && isNonCharacterAt(_s, _at))) throw LeaveToReader{};
                if (v == '&')
                    reference(false);
                else
                    ++_at;
            }
            ++_at;
        }
    }

    void element() {
        expect('<');
        const char first = at(_at);
        // Comments, CDATA sections, document types and processing instructions all begin this way.
        if (first == '!' || first == '?') throw LeaveToReader{};
        const QByteArrayView n = name();
        attributes();
        const WordprocessingTag tag = tagOf(n);
        _out.start(tag);
        if (at(_at) == '/') {
            ++_at;
            expect('>');
            // "<w:tab/>" reports its start and end together and never enters _names, since no end
            // tag will follow.
            _out.end(tag);
            return;
        }
        expect('>');
        _names.push_back(n);
    }

    void endTag() {
        // run() has already seen "</", and its loop condition keeps _names non-empty for back().
        _at += 2;
        const QByteArrayView n = name();
        spaces();
        expect('>');
        if (n != _names.back()) throw LeaveToReader{};
        _names.pop_back();
        _out.end(tagOf(n));
    }

    // Text up to the next markup; it counts only inside a text element.
    void content() {
        // Fixed for the whole call, as only start and end tags change it.
        const bool keep = _out.inText();
        const auto* p = reinterpret_cast<const unsigned char*>(_s.data());
        const qsizetype n = _s.size();
        for (;;) {
            // Runs end only at ASCII bytes, so each run is whole UTF-8.
            const qsizetype from = _at;
            while (_at < n) {
                const unsigned char k = kContent.of[p[_at]];
                if (k != kPlain && (k != kMaybeNonChar || isNonCharacterAt(_s, _at))) break;
                ++_at;
            }
            if (keep && _at > from) _out.textUtf8(_s.data() + from, _at - from);
            if (_at >= n) return;
            switch (kContent.of[p[_at]]) {
            case kOpen:
                return;
            case kAmp:
                reference(keep);
                break;
            case kBracket:
                // XML forbids "]]>" in content; a lone "]" is ordinary text.
                if (_s.sliced(_at).startsWith("]]>")) throw LeaveToReader{};
                if (keep) _out.textUtf8(_s.data() + _at, 1);
                ++_at;
                break;
            default:
                // Control bytes, U+FFFE and U+FFFF get this far.
                throw LeaveToReader{};
            }
        }
    }

    QByteArrayView _s;
    WordprocessingCollector& _out;
    qsizetype _at = 0;
    // Views into _s, so the bytes must stay in place during the scan.
    std::vector<QByteArrayView> _names;
};

} // namespace

// Expects the name without its prefix.
WordprocessingTag wordprocessingTag(QStringView localName) {
    if (localName == u"t") return WordprocessingTag::text;
    if (localName == u"p") return WordprocessingTag::paragraph;
    if (localName == u"tab") return WordprocessingTag::tab;
    if (localName == u"br" || localName == u"cr") return WordprocessingTag::lineBreak;
    return WordprocessingTag::other;
}

WordprocessingCollector::WordprocessingCollector(qsizetype markupSize) {
    // The text never outgrows the markup it comes from; untouched capacity costs no memory.
    _result.text.reserve(markupSize);
}

void WordprocessingCollector::start(WordprocessingTag tag) {
    // One entry per open element of whatever kind, so each start() needs its end() to keep the
    // stack in step.
    _inText.push_back(tag == WordprocessingTag::text);
    switch (tag) {
    case WordprocessingTag::paragraph:
        // Indices, not pointers, because the list may move as it grows. The -1 stands until end()
        // or finish() sets the real end. An outer paragraph over units 0 to 6 may hold a nested
        // one over 2 to 4.
        _open.push_back(_result.paragraphs.size());
        _result.paragraphs.emplace_back(_result.text.size(), -1);
        break;
    case WordprocessingTag::tab:
        // Tabs and breaks add their character without being inside a text element; text() still
        // drops them outside a paragraph.
        text(u"\t");
        break;
    case WordprocessingTag::lineBreak:
        text(u"\n");
        break;
    default:
        break;
    }
}

void WordprocessingCollector::end(WordprocessingTag tag) {
    if (!_inText.empty()) _inText.pop_back();
    if (tag == WordprocessingTag::paragraph && !_open.empty()) {
        _result.paragraphs[_open.back()].second = _result.text.size();
        _open.pop_back();
    }
}

// Nested paragraphs repeat their text in each one around them; the cap bounds that too.
void WordprocessingCollector::_counted(qsizetype added) {
    // Ten units inside two nested paragraphs count as twenty.
    _total += qint64(added) * qint64(_open.size());
    if (_total > kScanMaxTextChars) throwTooMuchText();
}

void WordprocessingCollector::text(QStringView s) {
    // Text outside paragraphs would belong to no range.
    if (_open.empty()) return;
    _counted(s.size());
    _result.text.append(s);
}

// Needs whole, valid UTF-8: the lead byte alone decides how many bytes are read, and the following
// ones are not checked. C3 A9 gives (3 << 6) | 0x29 = 0xE9.
void WordprocessingCollector::textUtf8(const char* bytes, qsizetype size) {
    if (_open.empty() || size == 0) return;
    const qsizetype had = _result.text.size();
    // UTF-16 never takes more units than UTF-8 takes bytes.
    _result.text.resize(had + size);
    // Taken after the resize, which may move the buffer.
    auto* o = reinterpret_cast<char16_t*>(_result.text.data()) + had;
    char16_t* const begin = o;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const auto* end = p + size;
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            *o++ = b;
            ++p;
        } else if (b < 0xE0) {
            *o++ = char16_t(((b & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (b < 0xF0) {
            *o++ = char16_t(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
        } else {
            const char32_t c = (char32_t(b & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
                               char32_t(p[3] & 0x3F);
            *o++ = QChar::highSurrogate(c);
            *o++ = QChar::lowSurrogate(c);
            p += 4;
        }
    }
    // Thirty bytes of Hangul make ten units, so the unused tail is cut off; the count is known
    // only now.
    const qsizetype added = o - begin;
    _result.text.resize(had + added);
    _counted(added);
}

WordprocessingText WordprocessingCollector::finish() {
    // A paragraph still open runs to the end of the text, so no range leaves with -1. The result
    // is moved out, which leaves the collector spent.
    for (const size_t i : _open) _result.paragraphs[i].second = _result.text.size();
    _open.clear();
    return std::move(_result);
}

std::optional<WordprocessingText> scanWordprocessingBytes(QByteArrayView bytes) {
    WordprocessingCollector out(bytes.size());
    try {
        WordprocessingScanner(bytes, out).run();
    } catch (const LeaveToReader&) {
        // This means only that the scanner would not judge the part, not that it is damaged.
        return std::nullopt;
    }
    return out.finish();
}

} // namespace zelvora
