/*
 * Carries a scroll position from one view to the other as a fraction of its range, both directions
 * running through one handler that a shared flag keeps from re-entering.
 */
#include "ui/agenda/agenda_scroll_link.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace zelvora {

AgendaScrollLink::AgendaScrollLink(QAbstractScrollArea* first, QAbstractScrollArea* second, std::function<bool()> active,
                                   QObject* parent)
    : QObject(parent), _first(first), _second(second), _active(std::move(active)) {
    connect(first->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _follow(_first, _second); });
    connect(second->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _follow(_second, _first); });
}

void AgendaScrollLink::_follow(QAbstractScrollArea* moved, QAbstractScrollArea* other) {
    if (_syncing || (_active && !_active())) return;
    if (!moved || !other || !moved->isVisible() || !other->isVisible()) return;
    const QScrollBar* from = moved->verticalScrollBar();
    QScrollBar* to = other->verticalScrollBar();
    const int fromMax = from->maximum() - from->minimum();
    // A view with nothing to scroll counts as at its top, which also avoids dividing by zero.
    const double fraction = fromMax > 0 ? std::clamp(double(from->value() - from->minimum()) / fromMax, 0.0, 1.0) : 0.0;
    const double target = to->minimum() + (to->maximum() - to->minimum()) * fraction;
    if (std::abs(to->value() - target) < 0.5) return;
    // setValue emits valueChanged at once, calling back with the roles swapped. Unguarded, 333 of
    // 1000 would set 33 of 100, and that echo would pull the first view back to 330.
    _syncing = true;
    to->setValue(int(std::lround(target)));
    _syncing = false;
}

} // namespace zelvora
