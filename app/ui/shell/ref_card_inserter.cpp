/*
 * Holds one process-wide pointer, not owned, to the current inserter. Destroying an inserter
 * clears the pointer only if it still names that one, so a newer editor stays reachable.
 */
#include "ui/shell/ref_card_inserter.h"

namespace zelvora {

namespace {

RefCardInserter* gCurrentRefCardInserter = nullptr;

} // namespace

RefCardInserter::~RefCardInserter() {
    clearCurrent(this);
}

RefCardInserter* RefCardInserter::current() {
    return gCurrentRefCardInserter;
}

void RefCardInserter::setCurrent(RefCardInserter* inserter) {
    gCurrentRefCardInserter = inserter;
}

void RefCardInserter::clearCurrent(RefCardInserter* inserter) {
    if (gCurrentRefCardInserter == inserter) gCurrentRefCardInserter = nullptr;
}

} // namespace zelvora
