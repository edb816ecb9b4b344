/*
 * Folds Qt's application state and whether the visible windows are all minimised into one
 * lifecycle state, announced through stateChanged. Both inputs are stored as they arrive and lead
 * to _apply, which picks a target; _moveTo then walks there one state at a time. Quitting skips
 * the walk and goes straight to detached, which is final.
 */
#include "services/shell/app_lifecycle.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

namespace zelvora {

QString lifecycleStateName(AppLifecycleState state) {
    switch (state) {
    case AppLifecycleState::resumed:
        return QStringLiteral("resumed");
    case AppLifecycleState::inactive:
        return QStringLiteral("inactive");
    case AppLifecycleState::hidden:
        return QStringLiteral("hidden");
    case AppLifecycleState::paused:
        return QStringLiteral("paused");
    case AppLifecycleState::detached:
        return QStringLiteral("detached");
    }
    return {};
}

AppLifecycle& AppLifecycle::instance() {
    // The constructor makes the application object its parent, which deletes it. The first call
    // must come after the application exists, as the signals are connected only then.
    static AppLifecycle* lifecycle = new AppLifecycle();
    return *lifecycle;
}

AppLifecycle::AppLifecycle() : QObject(QCoreApplication::instance()) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return;
    _qtState = QGuiApplication::applicationState();
    connect(app, &QGuiApplication::applicationStateChanged, this, &AppLifecycle::handleQtState);
    connect(app, &QCoreApplication::aboutToQuit, this, [this] { _moveTo(AppLifecycleState::detached); });
    // Minimising reaches us as a window-state change of a top-level window.
    app->installEventFilter(this);
}

// Installed on the application, so it sees events of all its objects; it only watches and passes
// them on.
bool AppLifecycle::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        // Read after the change has settled on every window.
        QTimer::singleShot(0, this, [this] { handleWindowsMinimised(_allWindowsMinimised()); });
    }
    return QObject::eventFilter(watched, event);
}

bool AppLifecycle::_allWindowsMinimised() {
    // Stays false when no window counts, so an application with nothing on screen is not taken for
    // minimised.
    bool any = false;
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (!w->isVisible() || w->type() == Qt::ToolTip || w->type() == Qt::Popup) continue;
        any = true;
        if (!(w->windowStates() & Qt::WindowMinimized)) return false;
    }
    return any;
}

void AppLifecycle::handleQtState(Qt::ApplicationState state) {
    _qtState = state;
    _apply();
}

void AppLifecycle::handleWindowsMinimised(bool allMinimised) {
    _minimised = allMinimised;
    _apply();
}

// The minimised flag matters only while Qt reports inactive or hidden: inactive and minimised
// gives paused, active gives resumed regardless.
void AppLifecycle::_apply() {
    if (_state == AppLifecycleState::detached) return;
    AppLifecycleState target = AppLifecycleState::resumed;
    switch (_qtState) {
    case Qt::ApplicationActive:
        target = AppLifecycleState::resumed;
        break;
    case Qt::ApplicationInactive:
        target = _minimised ? AppLifecycleState::paused : AppLifecycleState::inactive;
        break;
    case Qt::ApplicationHidden:
        target = _minimised ? AppLifecycleState::paused : AppLifecycleState::hidden;
        break;
    case Qt::ApplicationSuspended:
        target = AppLifecycleState::paused;
        break;
    }
    _moveTo(target);
}

void AppLifecycle::_moveTo(AppLifecycleState target) {
    if (target == _state) return;
    if (target == AppLifecycleState::detached) {
        _state = target;
        Q_EMIT stateChanged(_state);
        return;
    }
    // resumed, inactive, hidden and paused lie in a line; every state between is passed.
    const int step = int(target) > int(_state) ? 1 : -1;
    while (_state != target) {
        _state = AppLifecycleState(int(_state) + step);
        Q_EMIT stateChanged(_state);
    }
}

} // namespace zelvora
