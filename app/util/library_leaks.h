#pragma once

// A few library calls leak memory the library keeps no pointer to (Qt's PDF view never deletes the
// render thread it makes). Allocations inside such a call are left out of the sanitizer's leak
// check; everywhere else a leak is ours and is mended.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define ZELVORA_LIBRARY_LEAKS_IGNORED __lsan::ScopedDisabler zelvoraLibraryLeaksIgnored
#else
#define ZELVORA_LIBRARY_LEAKS_IGNORED (void)0
#endif
