#include "services/settings/app_lock_state.h"

namespace zelvora {

AppLockState& AppLockState::instance() {
    static AppLockState state;
    return state;
}

void AppLockState::setLocked(bool locked) {
    if (_locked == locked) return;
    _locked = locked;
    Q_EMIT changed(locked);
}

} // namespace zelvora
