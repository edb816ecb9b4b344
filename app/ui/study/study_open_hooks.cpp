/*
 * Holds the single hook object that callers read or assign.
 */
#include "ui/study/study_open_hooks.h"

namespace zelvora {

// Returns a reference to a function-local static, built empty on the first call, so a caller must
// test it before running it.
StudyOpenTextScripture& studyOpenTextScripture() {
    static StudyOpenTextScripture hook;
    return hook;
}

} // namespace zelvora
