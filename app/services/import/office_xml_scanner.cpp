/*
 * Moves one pointer forward through UTF-16 markup. Each call of next() looks at the first
 * characters there and hands over to the reader for that construct, which steps past it and leaves
 * a name, attributes or text in members for the accessors. The stack of open names decides whether
 * tags match, whether text may appear and whether the document may end. Names, raw attribute
 * values and unaltered text are views into the caller's markup; text is copied to a buffer when a
 * reference or carriage return changes it. The first failure is final: next() then keeps returning
 * error.
 */
#include "services/import/office_xml_scanner.h"

namespace zelvora {

namespace {

bool isSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// Characters XML 1.0 forbids anywhere in a document (a UTF-16 unit; pairs come whole from UTF-8).
bool isBadChar(char16_t c) { return c < 0x20 ? (c != u'\t' && c != u'\n' && c != u'\r') : c >= 0xFFFE; }

// Surrogate units lie above 0x80, so a name character beyond U+FFFF passes as its two units.
bool isNameStart(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u':' || c >= 0x80;
}

bool isNameChar(char16_t c) { return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.'; }

// Applied to the value of a character reference. The surrogate range D800 to DFFF is left out, so
// &#xD800; is refused although it is a well-formed number.
bool isLegalCodePoint(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

bool startsWith(const QChar* p, const QChar* end, QLatin1StringView s) {
    // The length is compared first, so the view never reaches past the end of the markup.
    return end - p >= s.size() && QStringView(p, s.size()) == s;
}

// The first `needle` at or after `p`, or `end`.
const QChar* findNeedle(const QChar* p, const QChar* end, QLatin1StringView needle) {
    const qsizetype at = QStringView(p, end).indexOf(needle);
    return at < 0 ? end : p + at;
}

// Appends the reference at `p` (just past its '&') to `out` and moves past it; false on a bad one.
bool readReference(const QChar*& p, const QChar* end, QString& out) {
    // The span up to the next ';' may run across a quote or a tag. It then is neither a known name
    // nor all digits, so the reference is refused.
    const QChar* semi = p;
    while (semi < end && *semi != u';') ++semi;
    if (semi >= end || *semi != u';') return false;
    const QStringView ref(p, semi);
    p = semi + 1;
    if (ref.startsWith(u'#')) {
        // Only a lowercase x marks hexadecimal. In &#X41; the X is taken for a decimal digit and
        // refused.
        const bool hex = ref.size() > 1 && ref[1] == u'x';
        const QStringView digits = ref.mid(hex ? 2 : 1);
        if (digits.isEmpty()) return false;
        char32_t value = 0;
        for (QChar d : digits) {
            const char16_t c = d.unicode();
            int v;
            if (c >= u'0' && c <= u'9') v = c - u'0';
            else if (hex && c >= u'a' && c <= u'f') v = c - u'a' + 10;
            else if (hex && c >= u'A' && c <= u'F') v = c - u'A' + 10;
            else return false;
            value = value * (hex ? 16 : 10) + char32_t(v);
            // Tested after each digit, so the next multiplication by 16 cannot overflow 32 bits,
            // however many digits follow.
            if (value > 0x10FFFF) return false;
        }
        if (!isLegalCodePoint(value)) return false;
        // One code point beyond U+FFFF becomes two units: &#x1F600; appends D83D and then DE00.
        if (QChar::requiresSurrogates(value)) {
            out += QChar(QChar::highSurrogate(value));
            out += QChar(QChar::lowSurrogate(value));
        } else {
            out += QChar(char16_t(value));
        }
        return true;
    }
    if (ref == u"amp") out += u'&';
    else if (ref == u"lt") out += u'<';
    else if (ref == u"gt") out += u'>';
    else if (ref == u"quot") out += u'"';
    else if (ref == u"apos") out += u'\'';
    else return false;
    return true;
}

} // namespace

OfficeXmlScanner::OfficeXmlScanner(QStringView markup)
    : _begin(markup.data()), _p(markup.data()), _end(markup.data() + markup.size()) {}

// Returns the error token so that a reader can end with "return fail(...)". The bool helpers
// discard that token with a comma and return false. The position reported is where the pointer
// stands at the time of the call.
OfficeXmlScanner::Token OfficeXmlScanner::fail(const char* why) {
    if (_token != Token::error)
        _error = QString::fromLatin1(why) + QStringLiteral(" (at character %1)").arg(qint64(_p - _begin));
    _token = Token::error;
    return _token;
}

void OfficeXmlScanner::skipSpace() {
    while (_p < _end && isSpace(_p->unicode())) ++_p;
}

// On failure neither the pointer nor `out` has changed.
bool OfficeXmlScanner::readName(QStringView& out) {
    const QChar* start = _p;
    if (_p >= _end || !isNameStart(_p->unicode())) return false;
    ++_p;
    while (_p < _end && isNameChar(_p->unicode())) ++_p;
    out = QStringView(start, _p);
    return true;
}

OfficeXmlScanner::Token OfficeXmlScanner::next() {
    if (_token == Token::error) return _token;
    // An empty-element tag such as <a/> gives two tokens. The call that read it returned
    // startElement and left the name on the stack; this call takes it off and returns endElement
    // without reading any markup.
    if (_closePending) {
        _closePending = false;
        _name = _open.back();
        _open.pop_back();
        return _token = Token::endElement;
    }
    for (;;) {
        if (_p >= _end) {
            // Empty markup, markup without an element and an element still open all end here.
            if (!_rootSeen || !_open.empty()) return fail("premature end of document");
            return _token = Token::end;
        }
        if (*_p != u'<') {
            const Token t = readText();
            // Empty text means white space outside the root, which is passed over. An empty CDATA
            // section is returned directly below and does reach the caller, with empty text.
            if (t == Token::characters && _text.isEmpty()) continue;
            return t;
        }
        if (_end - _p < 2) return fail("premature end of document");
        const char16_t c = _p[1].unicode();
        if (c == u'/') return readEndTag();
        if (c == u'?') {
            // False means that fail() has already set the token to error.
            if (!skipInstruction()) return _token;
            continue;
        }
        if (c == u'!') {
            if (startsWith(_p, _end, QLatin1StringView("<!--"))) {
                if (!skipComment()) return _token;
                continue;
            }
            if (startsWith(_p, _end, QLatin1StringView("<![CDATA["))) return readCData();
            return fail("a document type or markup declaration is not read here");
        }
        return readStartTag();
    }
}

OfficeXmlScanner::Token OfficeXmlScanner::readStartTag() {
    // The stack is empty again once the root has closed, so the second element in <a/><b/> is
    // refused.
    if (_rootSeen && _open.empty()) return fail("extra content at end of document");
    ++_p;
    if (!readName(_name)) return fail("invalid element name");
    _attributes.clear();
    for (;;) {
        // Remembered to tell whether white space was skipped. It may be missing before '>' or '/',
        // which are tested first, but not before an attribute: <a b="1"c="2"> is refused.
        const QChar* before = _p;
        skipSpace();
        if (_p >= _end) return fail("premature end of document");
        if (*_p == u'/') {
            ++_p;
            if (_p >= _end || *_p != u'>') return fail("expected '>'");
            ++_p;
            _closePending = true;
            break;
        }
        if (*_p == u'>') {
            ++_p;
            break;
        }
        if (before == _p) return fail("expected whitespace before an attribute");
        Attribute a;
        if (!readName(a.name)) return fail("invalid attribute name");
        skipSpace();
        if (_p >= _end || *_p != u'=') return fail("expected '='");
        ++_p;
        skipSpace();
        if (_p >= _end || (*_p != u'"' && *_p != u'\'')) return fail("expected a quoted attribute value");
        const QChar quote = *_p++;
        const QChar* start = _p;
        // Takes the resolved references and is thrown away. Reading them here checks them, and
        // attribute() resolves the value again when it is asked for.
        QString scratch;
        while (_p < _end && *_p != quote) {
            const char16_t v = _p->unicode();
            if (v == u'<' || isBadChar(v)) return fail("invalid character in an attribute value");
            if (v == u'&') {
                ++_p;
                if (!readReference(_p, _end, scratch)) return fail("undeclared or malformed entity reference");
                continue;
            }
            ++_p;
        }
        if (_p >= _end) return fail("premature end of document");
        // The view excludes the quotes and still holds its references and line ends as written.
        a.raw = QStringView(start, _p);
        ++_p;
        for (const Attribute& seen : _attributes)
            if (seen.name == a.name) return fail("attribute redefined");
        _attributes.push_back(a);
    }
    // Pushed for an empty-element tag too, because next() takes the name for its endElement from
    // the stack.
    _open.push_back(_name);
    _rootSeen = true;
    return _token = Token::startElement;
}

OfficeXmlScanner::Token OfficeXmlScanner::readEndTag() {
    _p += 2;
    QStringView name;
    if (!readName(name)) return fail("invalid element name");
    skipSpace();
    if (_p >= _end || *_p != u'>') return fail("expected '>'");
    ++_p;
    // Names are compared as written, prefix included, and only the innermost open element may
    // close.
    if (_open.empty() || _open.back() != name) return fail("opening and ending tag mismatch");
    _open.pop_back();
    _name = name;
    return _token = Token::endElement;
}

OfficeXmlScanner::Token OfficeXmlScanner::readText() {
    const bool outside = _open.empty();
    // Start of the stretch not yet copied. While no reference or carriage return turns up, the
    // whole text stays a view of the markup.
    const QChar* segment = _p;
    bool copied = false;
    while (_p < _end) {
        const char16_t c = _p->unicode();
        if (c == u'<') break;
        if (outside && !isSpace(c)) return fail(_rootSeen ? "extra content at end of document" : "start tag expected");
        if (c == u'&' || c == u'\r') {
            // Cleared at the first change only, since later changes append to the same text. This
            // also ends the validity of an earlier text() that pointed into the buffer.
            if (!copied) _buffer.clear();
            copied = true;
            _buffer.append(QStringView(segment, _p));
            ++_p;
            if (c == u'&') {
                if (!readReference(_p, _end, _buffer)) return fail("undeclared or malformed entity reference");
            } else {
                // Both "\r\n" and a lone "\r" become one "\n": a line feed that follows is stepped
                // over.
                _buffer += u'\n';
                if (_p < _end && *_p == u'\n') ++_p;
            }
            segment = _p;
            continue;
        }
        if (isBadChar(c)) return fail("invalid XML character");
        // The look back stays within the current stretch, so a bracket that came from a reference
        // does not count: &#93;]> is accepted, ]]> is not.
        if (c == u'>' && _p - segment >= 2 && _p[-1] == u']' && _p[-2] == u']')
            return fail("sequence ']]>' not allowed in content");
        ++_p;
    }
    if (outside) {
        _text = {};
        return _token = Token::characters;
    }
    if (copied) {
        _buffer.append(QStringView(segment, _p));
        _text = _buffer;
    } else {
        _text = QStringView(segment, _p);
    }
    return _token = Token::characters;
}

OfficeXmlScanner::Token OfficeXmlScanner::readCData() {
    if (_open.empty()) return fail("CDATA outside the root element");
    // Steps over the nine characters of "<![CDATA[", which next() has already matched.
    _p += 9;
    const QChar* close = findNeedle(_p, _end, QLatin1StringView("]]>"));
    if (close >= _end) return fail("premature end of document");
    const QStringView body(_p, close);
    bool hasCr = false;
    for (QChar ch : body) {
        if (isBadChar(ch.unicode())) return fail("invalid XML character");
        hasCr = hasCr || ch == u'\r';
    }
    // The pairs are replaced before the single returns; the other way round "\r\n" would turn into
    // two line ends.
    if (hasCr) {
        _buffer = body.toString();
        _buffer.replace(QLatin1StringView("\r\n"), QLatin1StringView("\n"));
        _buffer.replace(u'\r', u'\n');
        _text = _buffer;
    } else {
        _text = body;
    }
    _p = close + 3;
    return _token = Token::characters;
}

bool OfficeXmlScanner::skipComment() {
    _p += 4;
    // The first "--" must be the one that closes the comment, so both <!-- a -- b --> and <!-- a
    // ---> are refused.
    const QChar* close = findNeedle(_p, _end, QLatin1StringView("--"));
    if (close >= _end) return fail("premature end of document"), false;
    if (close + 2 >= _end || close[2] != u'>') return fail("'--' not allowed in a comment"), false;
    for (const QChar* q = _p; q < close; ++q)
        if (isBadChar(q->unicode())) return fail("invalid XML character"), false;
    _p = close + 3;
    return true;
}

bool OfficeXmlScanner::skipInstruction() {
    const QChar* at = _p;
    _p += 2;
    QStringView target;
    if (!readName(target)) return fail("invalid processing instruction"), false;
    // An XML declaration is read like any other instruction and its contents are ignored, but it
    // must be the very first thing in the markup.
    if (target.compare(QLatin1StringView("xml"), Qt::CaseInsensitive) == 0 && at != _begin)
        return fail("XML declaration not at start of document"), false;
    if (_p < _end && !isSpace(_p->unicode()) && !startsWith(_p, _end, QLatin1StringView("?>")))
        return fail("invalid processing instruction"), false;
    // The search starts right after the target, so <?a?> without any content closes correctly.
    const QChar* close = findNeedle(_p, _end, QLatin1StringView("?>"));
    if (close >= _end) return fail("premature end of document"), false;
    for (const QChar* q = _p; q < close; ++q)
        if (isBadChar(q->unicode())) return fail("invalid XML character"), false;
    _p = close + 2;
    return true;
}

QString OfficeXmlScanner::attribute(QStringView name) const {
    for (const Attribute& a : _attributes) {
        if (a.name != name) continue;
        QString out;
        out.reserve(a.raw.size());
        const QChar* p = a.raw.data();
        const QChar* end = p + a.raw.size();
        while (p < end) {
            const char16_t c = p->unicode();
            if (c == u'&') {
                // Checked when the tag was read, so the reference is well formed.
                ++p;
                // Appended as it is, past the white space rule below: &#10; stays a line feed,
                // while a line feed typed in the value becomes a space.
                readReference(p, end, out);
                continue;
            }
            // A typed "\r\n" counts as one line end and gives one space, not two.
            if (c == u'\r' && p + 1 < end && p[1] == u'\n') ++p;
            out += isSpace(c) ? QChar(u' ') : *p;
            ++p;
        }
        return out;
    }
    return {};
}

} // namespace zelvora
