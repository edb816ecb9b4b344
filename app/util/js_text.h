#pragma once

#include <QChar>
#include <QString>

namespace zelvora {

// Character classes as JavaScript reads them. The stored texts were matched and split with these,
// and they differ from Qt's: QChar::isSpace takes U+0085 and leaves out the byte-order mark.

// JavaScript's \s: the Unicode space separators, tab, line and paragraph breaks, and U+FEFF.
bool isJsSpace(QChar c);
// JavaScript's line terminators, where "." stops: LF, CR, U+2028 and U+2029.
bool isJsLineTerminator(QChar c);
// No character outside \s (so an empty text is blank too).
bool isJsBlank(const QString& text);
// String.prototype.trim.
QString jsTrimmed(const QString& text);

// For QRegularExpression patterns, spelled out because PCRE's \s and "." read differently:
// the members of \s for use inside a character class ("[_" + jsSpaceClassMembers() + "-]"),
QString jsSpaceClassMembers();
// \s as a class of its own,
QString jsSpaceClass();
// and "." (any character but a line terminator).
QString jsAnyButLineTerminator();

} // namespace zelvora
