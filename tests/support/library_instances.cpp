/*
 * Emits the shared definitions behind the extern declarations of ZELVORA_TEST_INSTANCES.
 */
#include "support/library_instances.h"

#if defined(__GNUC__) && !defined(__clang__)
#define ZELVORA_DEFINE_INSTANCE(...) template __VA_ARGS__;
ZELVORA_TEST_INSTANCES(ZELVORA_DEFINE_INSTANCE)
#endif
