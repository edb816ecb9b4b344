#pragma once

#include <functional>

namespace zelvora {

// A named step of a write (a commit, a rename, the gap between two parts of one write) where the
// killed-process tests end the program. ZELVORA_KILL_AT="name:n" raises SIGKILL at the n-th pass
// of that point; ZELVORA_KILL_TRACE=<file> appends the name of every pass to the file. With
// neither set, a pass costs one load of a flag.
void killPoint(const char* name);

// Calls `observer` at every pass of a point, on the thread that passes it, so that a test can act
// at one named step; an empty function ends it.
void setKillPointObserverForTests(std::function<void(const char*)> observer);

} // namespace zelvora
