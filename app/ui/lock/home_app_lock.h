#pragma once

#include "ui/shell/navigator.h"
#include "services/shell/app_lifecycle.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

namespace zelvora {

class AppLockScreen;

// The home page's app lock: reading the lock settings at start, locking at a pause, the lock
// screen and its unlock, the two password dialogs and the settings switch. It works on the
// home page's state (the require-unlock, minutes and locked flags) and lives as its child.
class HomeAppLock : public QObject {
    Q_OBJECT
  public:
    explicit HomeAppLock(Navigator* home);

    // Reads the lock switch and the minutes flag; with the lock on, locks at once.
    QCoro::Task<> loadSecurityPrefs();
    // Starts following the application's life cycle.
    void observeLifecycle();
    void didChangeAppLifecycleState(AppLifecycleState state);

    // The lock screen for the home page's lock face (made anew for each lock).
    AppLockScreen* makeLockScreen();
    AppLockScreen* lockScreen() const;
    // The lock screen's unlock action.
    QCoro::Task<> deskUnlock();

    // Asks for a new password and stores it; true when one was stored.
    QCoro::Task<bool> deskPwSet();
    // Asks for the current password; true when it was typed right.
    QCoro::Task<bool> deskPwAsk();
    // The settings switch: on asks for a new password, off for the current one; only then the
    // switch is written (and, going off, the password removed). True when it changed.
    QCoro::Task<bool> switchLock(bool on);

  private:
    void _setLocked(bool locked);
    void _showWrong(const QString& text);

    NavigatorRef _home;
    QPointer<AppLockScreen> _screen;
};

} // namespace zelvora
