#pragma once

#include <QByteArray>
#include <QString>

namespace zelvora {

// Writes `bytes` through a temporary file beside `path`, flushed to disk before it is renamed
// over the old file, so a failed or killed write leaves the old file whole. Returns the system's
// error text, empty on success; the caller words it for the user.
QString writeWholeFile(const QString& path, const QByteArray& bytes, const char* killPointName);

// A write killed between linking its new copy and renaming it over `path` leaves that copy
// ("<name>.XXXXXX") beside it. The file itself is whole, so the copy is only clutter and goes; a
// suffix of lowercase letters only (".backup") is more likely the user's own copy and stays.
void removeKilledWriteCopies(const QString& path);

} // namespace zelvora
