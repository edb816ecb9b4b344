/*
 * Keeps the switch in one function-local static that reader and setter both reach by reference.
 */
#include "services/records/life_edition.h"

namespace zelvora {

namespace {
bool& flag() {
    static bool on = false;
    return on;
}
} // namespace

bool LifeEdition::isOn() {
    return flag();
}

void LifeEdition::setOn(bool on) {
    flag() = on;
}

} // namespace zelvora
