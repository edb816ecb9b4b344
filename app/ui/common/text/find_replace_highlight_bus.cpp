/*
 * Keeps one process-wide highlight, stored before the signal goes out so that listeners read the
 * new value.
 */
#include "ui/common/text/find_replace_highlight_bus.h"

namespace zelvora {

void FindReplaceHighlightBus::setValue(std::optional<FindReplaceHighlight> value) {
    if (_value == value) return;
    _value = std::move(value);
    Q_EMIT changed();
}

FindReplaceHighlightBus& findReplaceHighlightBus() {
    static FindReplaceHighlightBus bus;
    return bus;
}

} // namespace zelvora
