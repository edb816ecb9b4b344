#include "services/sync/dev_harness/dev_harness.h"

// Compiled only into a program built with ZELVORA_DEV_HARNESS: the harness starts with the library.
namespace {
const bool devHarnessInstalled = zelvora::DevHarness::install();
} // namespace
