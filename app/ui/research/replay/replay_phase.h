#pragma once

#include "ui/research/replay/replay_dot.h"

#include <QtGlobal>

namespace zelvora {

// The replay's full run for a speed: 18 s at ×1, the speed held within ×0.001..×12.
qint64 _bbDurFor(double playSpeed);
// The index of the present dot of a list of n at phase position u; -1 for an empty list.
int _bbDotAt(double u, int n);

} // namespace zelvora
