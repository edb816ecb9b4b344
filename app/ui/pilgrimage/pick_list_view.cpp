/*
 * Sets a fixed scroll step after the base class, whose own update would overwrite it.
 */
#include "ui/pilgrimage/pick_list_view.h"

#include <QScrollBar>

namespace zelvora {

namespace {

constexpr int kPvStep = 20;

} // namespace

void PickListView::updateGeometries() {
    QListView::updateGeometries();
    verticalScrollBar()->setSingleStep(kPvStep);
}

} // namespace zelvora
