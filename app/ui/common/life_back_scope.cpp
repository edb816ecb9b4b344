/*
 * Runs the host's back action, if one was given, and finds a scope by climbing from a widget's
 * parent, so a scope never finds itself.
 */
#include "ui/common/life_back_scope.h"

namespace zelvora {

LifeBackScope::LifeBackScope(std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), _onBack(std::move(onBack)) {}

void LifeBackScope::back() const {
    if (_onBack) _onBack();
}

LifeBackScope* LifeBackScope::maybeOf(const QWidget* widget) {
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* scope = qobject_cast<LifeBackScope*>(w)) return scope;
    return nullptr;
}

} // namespace zelvora
