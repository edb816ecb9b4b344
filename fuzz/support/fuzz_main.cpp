// libFuzzer's side of the set-up the replay driver does before its first input: the private HOME,
// the offscreen application and the in-memory stores exist before any target runs, so a target
// never reaches the user's own folders or preferences, and never waits on an event loop that has
// no application behind it.
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zelvora::fuzz::setUpProcess();
    return 0;
}
