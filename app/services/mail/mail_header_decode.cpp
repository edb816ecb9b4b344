#include "services/mail/mail_header_decode.h"

#include "util/cp949.h"

#include <QStringDecoder>

namespace zelvora {

namespace {

// JavaScript's \s: every Unicode space, not only ASCII ones.
#define MAIL_JS_SPACE "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}"

const QRegularExpression& mailWordGap() {
    static const QRegularExpression re(QStringLiteral("(\\?=)[" MAIL_JS_SPACE "]+(=\\?)"));
    return re;
}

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

std::optional<QByteArray> mailWordBase64(const QString& payload) {
    QByteArray clean;
    clean.reserve(payload.size() + 3);
    for (QChar c : payload) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/')
            clean.append(char(u));
    }
    if (clean.size() % 4 == 1) return std::nullopt;
    while (clean.size() % 4 != 0) clean.append('=');
    auto decoded = QByteArray::fromBase64Encoding(clean, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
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

bool isKoreanCharset(const std::optional<QString>& label) {
    if (!label) return false;
    QString l = label->trimmed().toLower();
    l.remove(QLatin1Char('"'));
    static const QStringList korean = {
        QStringLiteral("euc-kr"),          QStringLiteral("euckr"),         QStringLiteral("euc_kr"),
        QStringLiteral("x-euc-kr"),        QStringLiteral("ks_c_5601-1987"), QStringLiteral("ks_c_5601"),
        QStringLiteral("ksc5601"),         QStringLiteral("ksc_5601"),      QStringLiteral("ks_c_5601-1989"),
        QStringLiteral("cp949"),           QStringLiteral("x-windows-949"), QStringLiteral("windows-949"),
        QStringLiteral("ms949"),           QStringLiteral("uhc"),           QStringLiteral("korean"),
        QStringLiteral("csksc56011987")};
    return korean.contains(l);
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
    const QString l = label.toLower();
    if (isKoreanCharset(l)) return Cp949::decode(bytes);
    if (l == u"utf-8" || l == u"utf8") return QString::fromUtf8(bytes);
    if (l == u"us-ascii" || l == u"ascii" || l == u"iso-8859-1" || l == u"latin1" || l == u"iso8859-1")
        return QString::fromLatin1(bytes);
    return std::nullopt;
}

QString mailDecodeEncodedWords(const QString& input) {
    if (!input.contains(QStringLiteral("=?"))) return input;
    QString text = input;
    text.replace(mailWordGap(), QStringLiteral("\\1\\2"));

    QString out;
    out.reserve(text.size());
    QString runLabel;
    QByteArray runBytes;
    QString runRaw;
    bool pending = false;
    const auto flush = [&] {
        if (!pending) return;
        const std::optional<QString> decoded = _decodeWith(runLabel, runBytes);
        out += decoded ? *decoded : runRaw;
        runBytes.clear();
        runRaw.clear();
        pending = false;
    };
    qsizetype last = 0;
    auto it = _encodedWord().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart() > last) {
            flush();
            out += QStringView(text).mid(last, m.capturedStart() - last);
        }
        last = m.capturedEnd();
        QString label = m.captured(1);
        const qsizetype star = label.indexOf(QLatin1Char('*'));
        if (star >= 0) label.truncate(star);
        label = label.toLower();
        const bool base64 = m.captured(2).toLower() == u"b";
        std::optional<QByteArray> bytes = base64 ? mailWordBase64(m.captured(3)) : std::optional(_qpBytes(m.captured(3), true));
        if (!bytes) {
            flush();
            out += m.captured(0);
            continue;
        }
        if (pending && runLabel != label) flush();
        runLabel = label;
        runBytes += *bytes;
        runRaw += m.captured(0);
        pending = true;
    }
    flush();
    out += QStringView(text).mid(last);
    return out;
}

QString mailFixHeader(const std::optional<QString>& value, const std::optional<QString>& raw) {
    const QString v = value.value_or(QString());
    if (_encodedWord().match(v).hasMatch()) return mailDecodeEncodedWords(v);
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
