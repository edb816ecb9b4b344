#pragma once

#include <QByteArray>
#include <QString>

namespace zelvora {

// Writes `bytes` through a temporary file beside `path`, flushed to disk before it is renamed
// over the old file, so a failed or killed write leaves the old file whole. Returns the system's
// error text, empty on success; the caller words it for the user.
QString writeWholeFile(const QString& path, const QByteArray& bytes, const char* killPointName);

} // namespace zelvora
