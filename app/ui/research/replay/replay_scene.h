#pragma once

#include "ui/research/replay/replay_dot.h"

#include <QString>
#include <utility>

namespace zelvora {

// The Latin letter a Dannor glyph turns into: a letter of the English title, else a hashed one.
int _bbLatinOf(const ResearchEvent& event);
// The life track of Dannor, by its own name or its column's.
bool _bbIsDannor(const QString& track);
// How many of e before and f after the pivot the scene keeps: 2,000 at most, the before side never
// below min(e, 300) or its share.
std::pair<int, int> _bbCap(int e, int f);
// The indices a list of n keeps when sampled down to k, spread evenly.
std::vector<qint32> _bbSample(int n, int k);

} // namespace zelvora
