#pragma once

// Readable text of a fetched message body, for the reader, the message menu and the reply quotes.
// Every conversion is a forward scan over UTF-16 code units that gives what the JavaScript patterns
// it was designed with give, in time linear in the body, however the markup is broken.

#include "models/mail_body.h"

#include <QString>
#include <optional>

namespace zelvora {

// The plain part when it is clean, else the HTML part converted.
QString mailBodyAsText(const std::optional<QString>& text, const std::optional<QString>& html);
// The body's readable text: the one made with it when there is one, else its texts converted.
QString mailReadable(const MailBody& body);

// The beginning of a text that can be laid out at once: at most `maxChars` characters and
// `maxLines` lines, ended at a line's end near the cut, a run of `maxRun` characters without
// white space broken by a line end (laying out an unbroken run takes time by its square), and,
// with `maxLine`, a line that reaches it ended at its last space. `cut` when what is given
// differs from the text.
struct MailTextPiece {
    QString text;
    bool cut = false;
};
MailTextPiece mailTextPiece(const QString& text, qsizetype maxChars, int maxLines, qsizetype maxRun, qsizetype maxLine = 0);

// How deeply the HTML nests its block elements (divisions, tables and their parts, lists, quotes),
// counted no further than `stopAt`: laying out nested blocks takes time by the square of the depth.
int mailHtmlBlockDepth(const QString& html, int stopAt);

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
// The same in place when nothing else holds the text.
QString trimmed(QString&& s);
// The same standing on `whole`'s bytes, valid while `whole` lives unchanged: a copy of a large body
// would stand beside it.
QString trimmedOn(const QString& whole);
QString trimmedRight(const QString& s);
} // namespace mailtext

} // namespace zelvora
