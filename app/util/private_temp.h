#pragma once

#include <QString>

namespace zelvora {

// A folder of this process alone (mode 0700, random name) in the temporary folder, made on first
// use and removed when the process ends. Temporary copies go here, never under a predictable name
// in the shared temporary folder. Empty when it cannot be made.
QString privateTempFolder();

} // namespace zelvora
