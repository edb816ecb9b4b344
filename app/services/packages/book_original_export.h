#pragma once

#include "models/library_tables.h"

#include <QString>
#include <optional>

namespace zelvora {

// The document a book was made from (its stored attachment) and the name it leaves the library
// under. Exports are always independent copies: a hard link would let a change to the exported
// file reach the stored original.

// The stored attachment path when it is not empty and a file exists at exactly that path.
std::optional<QString> bookOriginalPath(const Book& book);

// The title made safe for file names (at most 120 characters) with the attachment's own extension,
// ".pdf" when it has none. A book without titles takes the attachment's own base name.
QString bookOriginalName(const Book& book);

// A copy of the attachment named `bookOriginalName` in "orig_export" of the temporary folder; none
// without an attachment. An unchanged earlier copy (same size, not older) is reused. Throws
// StateError when the copy cannot be written.
std::optional<QString> bookOriginalCopy(const Book& book);

// Copies `source` to `target` through a temporary file renamed over it; nothing when both are one
// file. Throws StateError on failure.
void copyOriginalTo(const QString& source, const QString& target);

} // namespace zelvora
