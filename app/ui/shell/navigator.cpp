/*
 * Holds one process-wide pointer that owns nothing. A navigator being destroyed clears it only if
 * it is still the current one, so a successor stays registered.
 */
#include "ui/shell/navigator.h"

namespace zelvora {

namespace {

Navigator* gCurrentNavigator = nullptr;

} // namespace

Navigator::~Navigator() {
    clearCurrent(this);
}

Navigator* Navigator::current() {
    return gCurrentNavigator;
}

void Navigator::setCurrent(Navigator* navigator) {
    gCurrentNavigator = navigator;
}

void Navigator::clearCurrent(Navigator* navigator) {
    if (gCurrentNavigator == navigator) gCurrentNavigator = nullptr;
}

} // namespace zelvora
