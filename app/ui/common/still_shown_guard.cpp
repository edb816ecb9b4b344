/*
 * Tells a resumed coroutine whether its page may still be used, from a closed mark kept as a
 * dynamic property on widgets.
 */
#include "ui/common/still_shown_guard.h"

#include "ui/desk/desk_navigator.h"

#include <QVariant>

namespace zelvora {

namespace {

const char* const kClosedProperty = "zelvoraClosed";

} // namespace

bool StillShownGuard::alive() const {
    if (!_page) return false;
    for (const QWidget* w = _page; w; w = w->parentWidget())
        if (isClosed(w)) return false;
    return true;
}

bool StillShownGuard::shown() const {
    if (!alive()) return false;
    // Within a navigator the top page counts as shown whatever its visibility.
    if (DeskNavigator* nav = DeskNavigator::of(_page)) return nav->top() == DeskNavigator::pageOf(_page);
    return _page->isVisible();
}

void StillShownGuard::markClosed(QWidget* widget) {
    if (widget) widget->setProperty(kClosedProperty, true);
}

bool StillShownGuard::isClosed(const QWidget* widget) {
    // A widget never marked has no such property, which reads as false.
    return widget && widget->property(kClosedProperty).toBool();
}

} // namespace zelvora
