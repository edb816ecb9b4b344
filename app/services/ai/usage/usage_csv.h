#pragma once

#include <QString>
#include <QStringList>

namespace zelvora {

// One field of a usage log line: quoted as RFC 4180 asks when it holds a comma, a quote or a line
// break, and a text that a spreadsheet would run as a formula (= + - @) gets a leading apostrophe.
QString usageCsvField(const QString& text);
// Appends `fields` (already formed) as one line to `path`, writing `header` first when the file
// is new; one write, so lines of answers that arrive together never mix. False when it failed.
bool appendUsageCsvLine(const QString& path, const QString& header, const QStringList& fields);

} // namespace zelvora
