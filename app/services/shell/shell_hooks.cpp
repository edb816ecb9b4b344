/*
 * Holds the single ShellHooks shared by every caller, built on first use.
 */
#include "services/shell/shell_hooks.h"

namespace zelvora {

ShellHooks& shellHooks() {
    static ShellHooks hooks;
    return hooks;
}

} // namespace zelvora
