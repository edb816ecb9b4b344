#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <optional>

namespace zelvora {

// What the decoding needs of one MIME part: its Content-Type charset, its
// Content-Transfer-Encoding and its content with base64 undone and any other transfer encoding
// left as sent (one byte per character).
struct MailPartBytes {
    std::optional<QString> charset;
    std::optional<QString> transferEncoding;
    std::optional<QByteArray> content;
};

// RFC 2047 encoded words of a header decoded; adjacent words of one charset decode together, so a
// character split between them comes out whole. Words that do not decode stay as they stood.
QString mailDecodeEncodedWords(const QString& text);
// A header value the protocol layer already decoded: words it left are decoded here; an empty
// value falls back to the raw header's words.
QString mailFixHeader(const std::optional<QString>& value, const std::optional<QString>& raw = std::nullopt);
// An attachment name in encoded-word or RFC 2231 (charset'lang'%XX) form.
QString mailFixFileName(const QString& name);
bool isKoreanCharset(const std::optional<QString>& label);
// The part's text when its charset is Korean; none otherwise or when anything fails.
std::optional<QString> mailDecodeKoreanPart(const MailPartBytes& part);

const QRegularExpression& _encodedWord();
// The first match of `_encodedWord` at or after `from`, found without the regex engine (a subject
// list decodes thousands of these): start and end, or none.
std::optional<std::pair<qsizetype, qsizetype>> mailNextEncodedWord(QStringView text, qsizetype from);
const QRegularExpression& _hex2();
// Quoted-printable (or Q-word) bytes: "=XX" is a byte, "=" before a line break is dropped with
// it, any other "=" stays; with `underscore`, "_" is a space.
QByteArray _qpBytes(const QString& text, bool underscore);
// The bytes as text in the charset; none for a charset not handled here.
std::optional<QString> _decodeWith(const QString& label, const QByteArray& bytes);
// The bytes as text in any charset ICU knows by that label; none for a label it does not know or
// bytes it cannot convert. Bodies and encoded words both decode through this.
std::optional<QString> mailDecodeCharset(const QString& label, const QByteArray& bytes);

} // namespace zelvora
