/*
 * Edits the ordered list of dock items and leaves building the widgets to whoever hears the
 * signal.
 */
#include "ui/reader/revision/rev_dock_ctl.h"

#include <algorithm>

namespace zelvora {

void RevDockCtl::open(const QString& slot, const QString& key, std::function<QWidget*()> build) {
    _items.removeIf([&slot](const Item& item) { return item.slot == slot; });
    _items.append({slot, key, std::move(build)});
    // Stable, so other slots keep their opening order: opening "notes" over "hist", "talk" gives
    // "hist", "notes", "talk".
    std::stable_partition(_items.begin(), _items.end(), [](const Item& item) { return item.slot != u"talk"; });
    emit changed();
}

void RevDockCtl::close(const QString& slot) {
    if (_items.removeIf([&slot](const Item& item) { return item.slot == slot; }) > 0) emit changed();
}

} // namespace zelvora
