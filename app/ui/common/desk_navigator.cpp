/*
 * Keeps pushed pages above a home page that pop never removes, and shares one key through which
 * the current navigator is found.
 */
#include "ui/common/desk_navigator.h"

namespace zelvora {

DeskNavigator::DeskNavigator(QWidget* home, QWidget* parent) : QStackedWidget(parent) {
    setObjectName(QStringLiteral("deskNavigator"));
    addWidget(home);
}

void DeskNavigator::push(QWidget* route) {
    addWidget(route);
    setCurrentWidget(route);
}

bool DeskNavigator::pop() {
    if (count() <= 1) return false;
    QWidget* route = widget(count() - 1);
    removeWidget(route);
    // removeWidget only takes the page out of the stack; deletion waits for the event loop, as the
    // page's own handler may have called pop.
    route->deleteLater();
    setCurrentIndex(count() - 1);
    return true;
}

void DeskNavigatorKey::attach(DeskNavigator* navigator) {
    if (_navigator == navigator) return;
    _navigator = navigator;
    Q_EMIT navigatorChanged();
}

DeskNavigatorKey& vqDeskNavKey() {
    static auto* key = new DeskNavigatorKey();
    return *key;
}

} // namespace zelvora
