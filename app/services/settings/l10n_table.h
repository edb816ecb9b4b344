#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

namespace zelvora {

// A table file's text as key -> text: strings as they are, other values in their compact JSON
// form. With `expandLineBreaks` a "\n" written in a text (backslash, n) becomes a line break.
// Throws with the reason when the bytes are not a JSON object.
QHash<QString, QString> readL10nTable(const QByteArray& bytes, bool expandLineBreaks);
// The same read by its quick reader alone, which takes an object of strings (the shipped tables)
// straight into the hash; none where it leaves the bytes to the full parser.
std::optional<QHash<QString, QString>> readPlainL10nTable(const QByteArray& bytes, bool expandLineBreaks);

} // namespace zelvora
