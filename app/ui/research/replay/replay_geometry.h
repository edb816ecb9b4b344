#pragma once

#include "ui/research/replay/replay_dot.h"
#include "ui/research/orbit/orbit_state.h"

namespace zelvora {

inline constexpr int kBbPreLinks = 1200;
inline constexpr int kBbPostLinks = 3000;

// Direction, distance and depth of each dot, and at most `maxLinks` threads: the 3D layout's own
// links when `layoutLinks`, each dot with the one before it, and each with its k nearest.
_BbGeo _bbGeo(const BbDots& dots, const QStringList& tracks, _OrbMode mode, int maxLinks, int k, bool layoutLinks);

} // namespace zelvora
