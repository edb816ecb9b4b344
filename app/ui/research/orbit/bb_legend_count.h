#pragma once

#include <vector>

namespace zelvora {

// How many values of an ascending list are ≤ x, by binary search; a value unordered with x (NaN)
// counts as above it.
int _bbUb(const std::vector<double>& list, double x);
int _bbUbI(const std::vector<int>& list, int x);

// What a legend chip says of its track: not picked (only while a pick exists), not yet arrived,
// present, a dot in flight, all landed.
enum BbChipState { kBbChipNotPicked = -2, kBbChipNone = -1, kBbChipPresent = 0, kBbChipArriving = 1, kBbChipDone = 2 };

} // namespace zelvora
