#pragma once

#include <QString>

namespace zelvora {

// Copies `source` to `target` through a temporary file beside the target, flushed to disk and
// renamed over it, so a failed or killed copy leaves whatever was at the target whole. When both
// name one file (same canonical path) nothing is copied. Returns the system's error text, empty on
// success; the caller words it for the user. Blocking: call it from a worker.
QString copyFileSafely(const QString& source, const QString& target);

} // namespace zelvora
