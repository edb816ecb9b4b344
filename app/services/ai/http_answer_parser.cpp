/*
 * Turns the raw bytes of one HTTP answer into a status, headers and an unframed body, by a state
 * machine that can stop at any byte and go on in the next call. `feed` loops over the input: head
 * lines go to `_headLine`, the empty line after them to `_startBody`, which picks the body state
 * from the headers, and chunk size lines to `_chunkSizeLine`. A line cut by the network waits in
 * `_line`, which is shared by the line states and must be empty whenever one of them begins.
 * Errors go through `_fail` and are final. The owner calls `finish` once the connection closes, as
 * only then is a body without a length known to be whole.
 */
#include "services/ai/http_answer_parser.h"

#include <algorithm>
#include <optional>

namespace zelvora {

namespace {

// The characters a header name may hold. Anything else, a space included, makes the header
// malformed, so "Name : x" is refused.
bool isHttpTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-': case '.':
    case '^': case '_': case '`': case '|': case '~': return true;
    default: return false;
    }
}

// Strips spaces and tabs only. The result is a view into the caller's bytes, so it lasts no longer
// than they do.
QByteArrayView httpTrimmed(QByteArrayView text) {
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t')) text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t')) text.chop(1);
    return text;
}

bool sameHttpWord(QByteArrayView a, QByteArrayView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The comma-separated items of a header's values, trimmed, empty ones left out.
QList<QByteArrayView> httpListItems(const QList<QByteArrayView>& values) {
    // The items are views into `values`, so the bytes behind those must outlive the list. Several
    // headers of one name and one header with commas give the same result: "a, b" equals "a"
    // followed by "b".
    QList<QByteArrayView> items;
    for (QByteArrayView value : values) {
        while (true) {
            const qsizetype comma = value.indexOf(',');
            const QByteArrayView item = httpTrimmed(comma < 0 ? value : value.first(comma));
            if (!item.isEmpty()) items.append(item);
            if (comma < 0) break;
            value = value.sliced(comma + 1);
        }
    }
    return items;
}

} // namespace

// The switch has no default, so a compiler can warn when a new error has no text. The last return
// only serves a value outside the enum.
const char* HttpAnswerParser::describe(Error error) {
    switch (error) {
    case Error::none: return "no error";
    case Error::badStatusLine: return "malformed HTTP status line";
    case Error::badHeader: return "malformed HTTP header";
    case Error::headTooLarge: return "HTTP head too large";
    case Error::tooManyHeaders: return "too many HTTP headers";
    case Error::badLength: return "invalid HTTP body length";
    case Error::badChunk: return "malformed HTTP chunk";
    case Error::trailersTooLarge: return "HTTP trailers too large";
    case Error::encoded: return "unsupported HTTP content encoding";
    case Error::cutShort: return "connection closed before the end of the HTTP answer";
    }
    return "HTTP error";
}

QByteArray HttpAnswerParser::header(QByteArrayView name) const {
    // A header that is present but empty looks the same as a missing one. Headers of an interim
    // answer are gone by the time the final head is read, as `_headLine` clears them.
    for (const auto& [key, value] : _headers)
        if (sameHttpWord(key, name)) return value;
    return {};
}

// Returns false so that a caller can record the error and leave in one statement. It clears
// `_line`, which the `line` argument of `_headLine` and `_chunkSizeLine` views, so those must not
// read `line` after calling it.
bool HttpAnswerParser::_fail(Error error) {
    _error = error;
    _line.clear();
    return false;
}

bool HttpAnswerParser::_takeLine(QByteArrayView& bytes) {
    const qsizetype end = bytes.indexOf('\n');
    if (end < 0) {
        // Without an LF the whole input is used up and kept for the next call. Nothing is limited
        // here: each caller checks its own bound right after.
        _line.append(bytes);
        bytes = {};
        return false;
    }
    _line.append(bytes.first(end));
    bytes = bytes.sliced(end + 1);
    // The CR is looked for in `_line`, not in the new bytes, because CR and LF may arrive apart:
    // "ab\r" and then "\n" still gives "ab". A bare LF ends a line as well.
    if (_line.endsWith('\r')) _line.chop(1);
    return true;
}

bool HttpAnswerParser::feed(QByteArrayView bytes, QByteArray& body) {
    if (failed()) return false;
    while (!bytes.isEmpty()) {
        switch (_state) {
        case State::head: {
            const qsizetype before = bytes.size();
            const bool whole = _takeLine(bytes);
            // Counts what was consumed, line ends included, so many short lines reach the bound
            // just as one long line does.
            _headBytes += before - bytes.size();
            if (_headBytes > kMaxHeadBytes) return _fail(Error::headTooLarge);
            if (whole && !_headLine(_line)) return false;
            // Cleared only after `_headLine` has used its view of it. An unfinished line stays for
            // the next call.
            if (whole) _line.clear();
            break;
        }
        case State::lengthBody:
        case State::chunkData: {
            // Takes no more than the body or chunk still owes, so bytes of the next chunk in the
            // same piece are left for the next round. With 10 left and 25 given, 10 go to `body`
            // and 15 stay in `bytes`.
            const qsizetype n = qsizetype(std::min<qint64>(_left, bytes.size()));
            body.append(bytes.first(n));
            bytes = bytes.sliced(n);
            _left -= n;
            // Both states are entered only with `_left` above zero, since a length of 0 goes
            // straight to `done` and a chunk of 0 to the trailers.
            if (_left == 0) _state = _state == State::lengthBody ? State::done : State::chunkDataEnd;
            break;
        }
        case State::chunkDataEnd: {
            // Exactly CR LF after the data, which may come apart from it.
            static constexpr char kEnd[] = "\r\n";
            // The size of `_line` tells how many of the two bytes have matched, also across calls.
            // Unlike in `_takeLine`, a bare LF is refused here.
            while (!bytes.isEmpty() && _line.size() < 2) {
                if (bytes.front() != kEnd[_line.size()]) return _fail(Error::badChunk);
                _line.append(bytes.front());
                bytes = bytes.sliced(1);
            }
            if (_line.size() == 2) {
                _line.clear();
                _state = State::chunkSize;
            }
            break;
        }
        case State::chunkSize: {
            const bool whole = _takeLine(bytes);
            // Checked for unfinished lines too, so a size line that never ends is refused before
            // its LF comes.
            if (_line.size() > kMaxChunkLine) return _fail(Error::badChunk);
            if (whole && !_chunkSizeLine(_line)) return false;
            if (whole) _line.clear();
            break;
        }
        case State::trailers: {
            const qsizetype before = bytes.size();
            const bool whole = _takeLine(bytes);
            _trailerBytes += before - bytes.size();
            if (_trailerBytes > kMaxTrailerBytes) return _fail(Error::trailersTooLarge);
            // Trailer lines are counted and dropped; none reaches `_headers`. The empty line ends
            // the answer.
            if (whole && _line.isEmpty()) _state = State::done;
            if (whole) _line.clear();
            break;
        }
        case State::closeBody:
            body.append(bytes);
            bytes = {};
            break;
        // Emptying the view is what ends the loop once the answer is complete.
        case State::done: bytes = {}; break;
        }
    }
    return true;
}

bool HttpAnswerParser::_headLine(QByteArrayView line) {
    // A CR still here is not part of the line end, as `_takeLine` removed that one.
    if (line.contains('\r') || line.contains('\0')) return _fail(_statusSeen ? Error::badHeader : Error::badStatusLine);
    if (!_statusSeen) {
        // "HTTP/1.x 200 reason", the reason optional.
        if (line.size() < 12 || !line.startsWith("HTTP/1.") || line.at(7) < '0' || line.at(7) > '9' || line.at(8) != ' ')
            return _fail(Error::badStatusLine);
        // The shortest valid line, "HTTP/1.1 200", has 12 characters: the minor version at index
        // 7, a space at 8 and the code at 9 to 11. The size check above makes these fixed
        // positions valid.
        const QByteArrayView code = line.sliced(9, 3);
        if (!std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) return _fail(Error::badStatusLine);
        if (line.size() > 12 && line.at(12) != ' ') return _fail(Error::badStatusLine);
        _status = (code.at(0) - '0') * 100 + (code.at(1) - '0') * 10 + (code.at(2) - '0');
        if (_status < 100 || _status > 599) return _fail(Error::badStatusLine);
        _statusSeen = true;
        return true;
    }
    if (line.isEmpty()) {
        // 101 is left out because no second answer follows it; `_startBody` ends it without a
        // body.
        if (_status >= 100 && _status < 200 && _status != 101) {
            // An interim answer: the real one follows. Its bytes count against the same bound.
            _statusSeen = false;
            _headers.clear();
            return true;
        }
        return _startBody();
    }
    // A folded line continues the one before; a server has no business sending one.
    if (line.front() == ' ' || line.front() == '\t') return _fail(Error::badHeader);
    const qsizetype colon = line.indexOf(':');
    // Refuses a line without a colon as well as one with an empty name.
    if (colon <= 0) return _fail(Error::badHeader);
    const QByteArrayView name = line.first(colon);
    if (!std::all_of(name.begin(), name.end(), isHttpTokenChar)) return _fail(Error::badHeader);
    // Tested before the append, so the 100th header is taken and the 101st refused.
    if (_headers.size() >= kMaxHeaders) return _fail(Error::tooManyHeaders);
    // Copies are needed, as `line` views `_line`, which is cleared for the next line.
    _headers.append({name.toByteArray(), httpTrimmed(line.sliced(colon + 1)).toByteArray()});
    return true;
}

bool HttpAnswerParser::_startBody() {
    QList<QByteArrayView> encodings, transfers, lengths;
    for (const auto& [name, value] : _headers) {
        if (sameHttpWord(name, "content-encoding")) encodings.append(value);
        else if (sameHttpWord(name, "transfer-encoding")) transfers.append(value);
        else if (sameHttpWord(name, "content-length")) lengths.append(value);
    }
    // Runs before the framing is chosen, so an encoded answer fails at its head and no body byte
    // is handed out.
    for (QByteArrayView coding : httpListItems(encodings))
        if (!sameHttpWord(coding, "identity")) return _fail(Error::encoded);
    // These answers have no body whatever their headers say; a 304 may well name the length of the
    // content it does not send. Waiting for that many bytes would never end well.
    if (_status == 204 || _status == 304 || _status == 101) {
        _state = State::done;
        return true;
    }
    if (!transfers.isEmpty()) {
        // The framing wins over any length; only chunked frames a body, last.
        const QList<QByteArrayView> codings = httpListItems(transfers);
        // "gzip, chunked" fails as encoded and "chunked, identity" as a bad length, while
        // "identity" alone means a body up to the close.
        for (qsizetype i = 0; i < codings.size(); ++i) {
            if (sameHttpWord(codings[i], "chunked")) {
                if (i != codings.size() - 1) return _fail(Error::badLength);
            } else if (!sameHttpWord(codings[i], "identity")) {
                return _fail(Error::encoded);
            }
        }
        _state = !codings.isEmpty() && sameHttpWord(codings.back(), "chunked") ? State::chunkSize : State::closeBody;
        return true;
    }
    if (lengths.isEmpty()) {
        // Nothing marks the end of such a body, so the state becomes `done` only through `finish`.
        _state = State::closeBody;
        return true;
    }
    // Repeated lengths must agree.
    std::optional<qint64> length;
    const QList<QByteArrayView> items = httpListItems(lengths);
    // A Content-Length header was sent but held no value, which is not the same as sending none.
    if (items.isEmpty()) return _fail(Error::badLength);
    for (QByteArrayView item : items) {
        // Eighteen digits always fit a qint64, so the conversion below cannot overflow. Signs are
        // refused along with other non-digits.
        if (item.size() > 18 || !std::all_of(item.begin(), item.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return _fail(Error::badLength);
        const qint64 n = item.toLongLong();
        // "5, 5" is a length of 5, while "5, 6" is refused, since the end of the body would be in
        // doubt.
        if (length && *length != n) return _fail(Error::badLength);
        length = n;
    }
    _left = *length;
    _state = _left == 0 ? State::done : State::lengthBody;
    return true;
}

bool HttpAnswerParser::_chunkSizeLine(QByteArrayView line) {
    const qsizetype semicolon = line.indexOf(';');
    // Whatever follows a semicolon is an extension and is ignored: "1A;x=1" gives 1 * 16 + 10 = 26
    // bytes.
    const QByteArrayView size = httpTrimmed(semicolon < 0 ? line : line.first(semicolon));
    // Sixteen digits at most, and none past what a length can hold.
    if (size.isEmpty() || size.size() > 16) return _fail(Error::badChunk);
    qint64 value = 0;
    for (char c : size) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return _fail(Error::badChunk);
        // Keeps the next step within a qint64: from 2^58 it gives at most 2^62 + 15. So
        // "4000000000000000" passes as 2^62, and "5000000000000000" is refused at its last digit.
        if (value > (qint64(1) << 58)) return _fail(Error::badChunk);
        value = value * 16 + digit;
    }
    _left = value;
    _state = value == 0 ? State::trailers : State::chunkData;
    return true;
}

bool HttpAnswerParser::finish() {
    if (failed()) return false;
    // A body read to the close is complete now, and a finished answer stays so. Every other state
    // still expected bytes, even if only the last empty line.
    if (_state == State::closeBody || _state == State::done) {
        _state = State::done;
        return true;
    }
    return _fail(Error::cutShort);
}

} // namespace zelvora
