#pragma once

#include <functional>

class QWidget;

namespace zelvora {

// The start-up benchmark's mark: with ZELVORA_FIRST_CONTENT set, the first paint of `content` at
// which `ready` holds prints "first content <milliseconds since the epoch>" to standard output,
// once per process. Without the variable it does nothing at all.
void reportFirstContent(QWidget* content, std::function<bool()> ready);

} // namespace zelvora
