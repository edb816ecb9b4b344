#pragma once

// Readable text of a fetched message body, for the reader, the message menu and the reply quotes.
// Every conversion is a forward scan over UTF-16 code units that gives what the JavaScript patterns
// it was designed with give, in time linear in the body, however the markup is broken.

#include <QString>
#include <optional>

namespace zelvora {

// The plain part when it is clean, else the HTML part converted.
QString mailBodyAsText(const std::optional<QString>& text, const std::optional<QString>& html);

// Character references decoded, invisible characters dropped, no-break spaces made plain.
QString mailDecodeEntities(const QString& text);

// Decoded, long bracketed URLs dropped, long bare ones shortened, blanks and blank lines tidied.
QString mailCleanText(const QString& text);

// "scheme://host/…", or the first 40 characters of a long text that names no host.
QString _mailShortUrl(const QString& url);

QString mailHtmlToText(const QString& html);

// Scripts, styles, head, title and comments gone; tables turned into divisions.
QString mailHtmlForView(const QString& html);

namespace mailtext {
// White space of the body texts' trim (includes U+0085, which the pattern class does not).
bool isTrimSpace(char16_t c);
// White space of the patterns' class.
bool isPatternSpace(char16_t c);
QString trimmed(const QString& s);
QString trimmedRight(const QString& s);
} // namespace mailtext

} // namespace zelvora
