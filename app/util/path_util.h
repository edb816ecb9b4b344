#pragma once

#include <QString>

namespace zelvora {

// True when `path` names an existing entry strictly inside the existing `folder`, compared on
// canonical paths: ".." and symbolic links are resolved first, so neither can lead out of the
// folder, and "/a/work2/x" is not inside "/a/work".
bool isInsideFolder(const QString& path, const QString& folder);

} // namespace zelvora
