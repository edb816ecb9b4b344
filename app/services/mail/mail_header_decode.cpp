#include "services/mail/mail_header_decode.h"

#include "util/cp949.h"

#include <QStringDecoder>
#include <unicode/ucnv.h>

namespace zelvora {

namespace {

// JavaScript's \s: every Unicode space, not only ASCII ones.
#define MAIL_JS_SPACE "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}"

const QRegularExpression& mailRfc2231() {
    static const QRegularExpression re(QStringLiteral("^([A-Za-z0-9_\\-]+)'[A-Za-z\\-]*'(.*)$"),
                                       QRegularExpression::DotMatchesEverythingOption);
    return re;
}

int mailHexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// The byte of two hex digits at `i`, or -1.
int mailHexPair(const QString& s, qsizetype i) {
    if (i + 1 >= s.size()) return -1;
    const int hi = mailHexDigit(s[i]), lo = mailHexDigit(s[i + 1]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

int mailBase64Digit(char16_t u) {
    if (u >= 'A' && u <= 'Z') return u - 'A';
    if (u >= 'a' && u <= 'z') return u - 'a' + 26;
    if (u >= '0' && u <= '9') return u - '0' + 52;
    if (u == '+') return 62;
    if (u == '/') return 63;
    return -1;
}

// Every character that is no base64 digit dropped ("=" signs too), then decoded as if padded to a
// multiple of four: a remainder of one digit cannot be decoded. The bytes are added to `out`; on
// failure `out` is left as it was.
bool mailWordBase64(QStringView payload, QByteArray& out) {
    const qsizetype start = out.size();
    out.resize(start + payload.size() * 3 / 4 + 3);
    char* w = out.data() + start;
    quint32 acc = 0;
    int bits = 0;
    qsizetype digits = 0;
    for (QChar c : payload) {
        const int d = mailBase64Digit(c.unicode());
        if (d < 0) continue;
        ++digits;
        acc = (acc << 6) | quint32(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            *w++ = char((acc >> bits) & 0xFF);
        }
    }
    if (digits % 4 == 1) {
        out.truncate(start);
        return false;
    }
    out.truncate(w - out.constData());
    return true;
}

// The next `first` directly followed by `second` at or after `from`, or -1. A search for one
// character runs far faster than one for a two-character string.
qsizetype mailIndexOfPair(QStringView text, char16_t first, char16_t second, qsizetype from) {
    const qsizetype n = text.size();
    for (qsizetype i = text.indexOf(QChar(first), from); i >= 0 && i + 1 < n; i = text.indexOf(QChar(first), i + 1))
        if (text[i + 1] == second) return i;
    return -1;
}

} // namespace

const QRegularExpression& _encodedWord() {
    static const QRegularExpression re(QStringLiteral("=\\?([^?" MAIL_JS_SPACE "]+)\\?([bBqQ])\\?([^?]*)\\?="));
    return re;
}

const QRegularExpression& _hex2() {
    static const QRegularExpression re(QStringLiteral("^[0-9A-Fa-f]{2}$"));
    return re;
}

namespace {

// For a label already trimmed, lower-cased and without quotes.
bool mailKoreanLabel(QStringView l) {
    static const QStringList korean = {
        QStringLiteral("euc-kr"),          QStringLiteral("euckr"),         QStringLiteral("euc_kr"),
        QStringLiteral("x-euc-kr"),        QStringLiteral("ks_c_5601-1987"), QStringLiteral("ks_c_5601"),
        QStringLiteral("ksc5601"),         QStringLiteral("ksc_5601"),      QStringLiteral("ks_c_5601-1989"),
        QStringLiteral("cp949"),           QStringLiteral("x-windows-949"), QStringLiteral("windows-949"),
        QStringLiteral("ms949"),           QStringLiteral("uhc"),           QStringLiteral("korean"),
        QStringLiteral("csksc56011987")};
    for (const QString& k : korean)
        if (l == k) return true;
    return false;
}

} // namespace

bool isKoreanCharset(const std::optional<QString>& label) {
    if (!label) return false;
    QString l = label->trimmed().toLower();
    l.remove(QLatin1Char('"'));
    return mailKoreanLabel(l);
}

QByteArray _qpBytes(const QString& text, bool underscore) {
    QByteArray out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'_' && underscore) {
            out.append(' ');
        } else if (c == u'=') {
            const int byte = mailHexPair(text, i + 1);
            if (byte >= 0) {
                out.append(char(byte));
                i += 2;
            } else if (i + 2 < n && text[i + 1] == u'\r' && text[i + 2] == u'\n') {
                i += 2;
            } else if (i + 1 < n && text[i + 1] == u'\n') {
                i += 1;
            } else {
                out.append('=');
            }
        } else {
            out.append(char(c.unicode() & 0xFF));
        }
    }
    return out;
}

std::optional<QString> _decodeWith(const QString& label, const QByteArray& bytes) {
    bool lower = true;
    for (QChar c : label) lower = lower && !c.isUpper();
    const QString l = lower ? label : label.toLower();
    if (l.contains(u'"') || l.trimmed().size() != l.size() ? isKoreanCharset(l) : mailKoreanLabel(l)) return Cp949::decode(bytes);
    if (l == u"utf-8" || l == u"utf8") return QString::fromUtf8(bytes);
    if (l == u"us-ascii" || l == u"ascii" || l == u"iso-8859-1" || l == u"latin1" || l == u"iso8859-1")
        return QString::fromLatin1(bytes);
    return mailDecodeCharset(l, bytes);
}

std::optional<QString> mailDecodeCharset(const QString& label, const QByteArray& bytes) {
    const QByteArray name = label.trimmed().toLatin1();
    if (name.isEmpty() || name.contains('\0')) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    UConverter* conv = ucnv_open(name.constData(), &status);
    if (U_FAILURE(status) || !conv) {
        if (conv) ucnv_close(conv);
        return std::nullopt;
    }
    // One unit per byte holds the text of UTF-8 and of nearly every other charset; the rare text
    // that needs more is converted again at the size the first pass found. The text is written in
    // place: room for twice the units would be written to as well, and stay in memory.
    QString out(bytes.size() + 16, Qt::Uninitialized);
    status = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(conv, reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), bytes.constData(),
                              int32_t(bytes.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out = QString(qsizetype(n) + 1, Qt::Uninitialized);
        status = U_ZERO_ERROR;
        n = ucnv_toUChars(conv, reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), bytes.constData(),
                          int32_t(bytes.size()), &status);
    }
    ucnv_close(conv);
    if (U_FAILURE(status)) return std::nullopt;
    out.truncate(n);
    out.squeeze();
    return out;
}

namespace {

// JavaScript's \s.
bool mailIsJsSpace(char16_t c) {
    return c == 0x09 || c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x20 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 ||
           c == 0xFEFF;
}

// "(\?=)\s+(=\?)" replaced by its two groups, matched left to right without overlap.
QString mailJoinAdjacentWords(const QString& text) {
    QString out;
    const qsizetype n = text.size();
    qsizetype copied = 0;
    for (qsizetype i = mailIndexOfPair(text, u'?', u'=', 0); i >= 0 && i + 1 < n; i = mailIndexOfPair(text, u'?', u'=', i)) {
        qsizetype j = i + 2;
        while (j < n && mailIsJsSpace(text[j].unicode())) ++j;
        if (j > i + 2 && j + 1 < n && text[j] == u'=' && text[j + 1] == u'?') {
            out += QStringView(text).mid(copied, i + 2 - copied);
            copied = j;
            i = j + 2;
            continue;
        }
        i += 2;
    }
    if (copied == 0) return text;
    out += QStringView(text).mid(copied);
    return out;
}

} // namespace

std::optional<std::pair<qsizetype, qsizetype>> mailNextEncodedWord(QStringView text, qsizetype from) {
    const qsizetype n = text.size();
    for (qsizetype start = mailIndexOfPair(text, u'=', u'?', from); start >= 0; start = mailIndexOfPair(text, u'=', u'?', start + 1)) {
        qsizetype i = start + 2;
        const qsizetype labelStart = i;
        while (i < n && text[i] != u'?' && !mailIsJsSpace(text[i].unicode())) ++i;
        if (i == labelStart || i >= n || text[i] != u'?') continue;
        ++i;
        if (i >= n) continue;
        const char16_t enc = text[i].unicode();
        if (enc != 'b' && enc != 'B' && enc != 'q' && enc != 'Q') continue;
        ++i;
        if (i >= n || text[i] != u'?') continue;
        ++i;
        while (i < n && text[i] != u'?') ++i;
        if (i + 1 >= n || text[i + 1] != u'=') continue;
        return std::pair{start, i + 2};
    }
    return std::nullopt;
}

QString mailDecodeEncodedWords(const QString& input) {
    if (mailIndexOfPair(input, u'=', u'?', 0) < 0) return input;
    const QString text = mailJoinAdjacentWords(input);
    const QStringView view(text);

    QString out;
    out.reserve(text.size());
    QString runLabel;
    QByteArray runBytes;
    qsizetype runStart = -1, runEnd = -1; // the run's raw words, contiguous in `text`
    const auto flush = [&] {
        if (runStart < 0) return;
        const std::optional<QString> decoded = _decodeWith(runLabel, runBytes);
        if (decoded)
            out += *decoded;
        else
            out += view.mid(runStart, runEnd - runStart);
        runBytes.clear();
        runStart = runEnd = -1;
    };
    qsizetype last = 0;
    while (const auto word = mailNextEncodedWord(view, last)) {
        const auto [start, end] = *word;
        if (start > last) {
            flush();
            out += view.mid(last, start - last);
        }
        last = end;
        // "=?" label "?" letter "?" payload "?="
        const qsizetype labelEnd = view.indexOf(u'?', start + 2);
        QStringView label = view.mid(start + 2, labelEnd - start - 2);
        const qsizetype star = label.indexOf(u'*');
        if (star >= 0) label = label.left(star);
        // Most words repeat the run's label as written; only a new one is lower-cased.
        const QString labelText = runStart >= 0 && label == runLabel ? runLabel : label.toString().toLower();
        const char16_t letter = view[labelEnd + 1].unicode();
        const QStringView payload = view.mid(labelEnd + 3, end - 2 - (labelEnd + 3));
        if (runStart >= 0 && runLabel != labelText) flush();
        const bool decoded = (letter == 'b' || letter == 'B') ? mailWordBase64(payload, runBytes)
                                                              : (runBytes += _qpBytes(payload.toString(), true), true);
        if (!decoded) {
            // The run before it still decodes on its own; this word stays as it stood.
            flush();
            out += view.mid(start, end - start);
            continue;
        }
        if (runStart < 0) runStart = start;
        runLabel = labelText;
        runEnd = end;
        // A stateful charset's word ends in its initial state: words joined would put one escape
        // right after another, which its decoder refuses.
        if (labelText.startsWith(QStringLiteral("iso-2022")) || labelText == u"utf-7" || labelText.startsWith(QStringLiteral("hz"))) flush();
    }
    flush();
    out += view.mid(last);
    return out;
}

QString mailFixHeader(const std::optional<QString>& value, const std::optional<QString>& raw) {
    const QString v = value.value_or(QString());
    // Every row of a listing passes here twice; an encoded word starts with "=?", and a value
    // without one is spared the pattern.
    if (v.contains(QLatin1String("=?")) && _encodedWord().match(v).hasMatch()) return mailDecodeEncodedWords(v);
    if (v.isEmpty() && raw && raw->contains(QStringLiteral("=?"))) return mailDecodeEncodedWords(*raw);
    return v;
}

QString mailFixFileName(const QString& name) {
    if (name.contains(QStringLiteral("=?"))) return mailDecodeEncodedWords(name);
    const QRegularExpressionMatch m = mailRfc2231().match(name);
    if (!m.hasMatch()) return name;
    const QString encoded = m.captured(2);
    QByteArray bytes;
    bytes.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == u'%') {
            const int byte = mailHexPair(encoded, i + 1);
            if (byte >= 0) {
                bytes.append(char(byte));
                i += 2;
                continue;
            }
        }
        bytes.append(char(encoded[i].unicode() & 0xFF));
    }
    return _decodeWith(m.captured(1), bytes).value_or(name);
}

std::optional<QString> mailDecodeKoreanPart(const MailPartBytes& part) {
    if (!isKoreanCharset(part.charset)) return std::nullopt;
    const QString encoding = part.transferEncoding.value_or(QString()).trimmed().toLower();
    if (!part.content) return std::nullopt;
    QByteArray bytes = *part.content;
    if (encoding == u"quoted-printable") bytes = _qpBytes(QString::fromLatin1(bytes), false);
    return Cp949::decode(bytes);
}

} // namespace zelvora
