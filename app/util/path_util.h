#pragma once

#include <QString>

namespace zelvora {

// True when `path` names an existing entry strictly inside the existing `folder`, compared on
// canonical paths: ".." and symbolic links are resolved first, so neither can lead out of the
// folder, and "/a/work2/x" is not inside "/a/work".
bool isInsideFolder(const QString& path, const QString& folder);

// True when `name` is one plain path component: not empty, not "." or "..", with no separator and
// no NUL. `refuseColon` also refuses ":", which names a drive or a stream on other systems.
bool isPlainPathComponent(const QString& name, bool refuseColon = false);

} // namespace zelvora
