#pragma once

#include <cstddef>
#include <cstdint>

namespace zelvora::fuzz {

// A replay program carries the entries of many targets: each target's LLVMFuzzerTestOneInput is
// compiled under a name of its own, and the program's table (written by fuzz/CMakeLists.txt) maps
// the target's name to it.
using ReplayEntry = int (*)(const uint8_t* data, size_t size);

struct ReplayTarget {
    const char* name;
    ReplayEntry entry;
};

// Ends with a null name.
extern const ReplayTarget replayTargets[];

} // namespace zelvora::fuzz
