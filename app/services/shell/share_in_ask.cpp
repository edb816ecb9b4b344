/*
 * Holds an unowned, process-wide pointer that an ask's destructor resets before it could dangle.
 */
#include "services/shell/share_in_ask.h"

namespace zelvora {

namespace {

ShareInAsk* gCurrentShareInAsk = nullptr;

} // namespace

ShareInAsk::~ShareInAsk() {
    clearCurrent(this);
}

ShareInAsk* ShareInAsk::current() {
    return gCurrentShareInAsk;
}

void ShareInAsk::setCurrent(ShareInAsk* ask) {
    gCurrentShareInAsk = ask;
}

void ShareInAsk::clearCurrent(ShareInAsk* ask) {
    // With B set after A, destroying A leaves B current.
    if (gCurrentShareInAsk == ask) gCurrentShareInAsk = nullptr;
}

} // namespace zelvora
