/*
 * Carries the app lock from the settings to the screen. The flags on the home state decide whether
 * a pause locks, one private setter changes the locked state and rebuilds the page, and the unlock
 * coroutine asks the lock service and then clears it. The settings switch goes through the same
 * service by way of two dialogs. Coroutines can outlive the widgets they began with, so references
 * are tested again after a wait before they are used.
 */
#include "ui/lock/home_app_lock.h"

#include "platform/preferences.h"
#include "services/settings/app_lock_service.h"
#include "services/settings/app_lock_state.h"
#include "services/library/bilingual_text.h"
#include "services/shell/share_in_service.h"
#include "ui/desk/desk_navigator.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/lock/app_lock_screen.h"
#include "ui/lock/app_password_ask_dialog.h"
#include "ui/lock/app_password_set_dialog.h"
#include "ui/shell/navigator.h"
#include "ui/reader/reader_place.h"
#include "util/debug_log.h"

#include <QLineEdit>

namespace zelvora {

namespace {

QString wrongPasswordText() {
    return koOrE("비밀번호가 맞지 않습니다", "Wrong password");
}

} // namespace

// Being a child of the navigator's widget, it is destroyed with it. A null home leaves it without
// a parent, and the methods that need the home page then do nothing.
HomeAppLock::HomeAppLock(Navigator* home) : QObject(home ? home->navigatorWidget() : nullptr), _home(home) {}

QCoro::Task<> HomeAppLock::loadSecurityPrefs() {
    NavigatorRef home = _home;
    if (!home) co_return;
    const bool require = AppLockService::instance().requireUnlock();
    home->homeState().requireUnlock = require;
    home->homeState().minutes = Preferences::instance().getBool(QStringLiteral("opt_minutes")).value_or(true);
    if (require && home->navigatorWidget()->isVisible()) {
        _setLocked(true);
        home->deskSideShow(false);
    }
    // PhoneCalendarSyncService::syncIfEnabled() is started here, unawaited, once the phone
    // calendar sync exists; on this platform it does nothing.
}

void HomeAppLock::observeLifecycle() {
    // Call this once: a second connection would run the handler twice for each state change.
    connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this, &HomeAppLock::didChangeAppLifecycleState);
}

void HomeAppLock::didChangeAppLifecycleState(AppLifecycleState state) {
    // Runs ahead of the lock checks, so it happens on each resume whether or not the lock is in
    // use.
    if (state == AppLifecycleState::resumed) ShareInService::i().drain();
    if (!_home || !_home->homeState().requireUnlock) return;
    if (state != AppLifecycleState::paused) return;
    if (DeskNavigator* nav = vqDeskNavKey().currentNavigator()) nav->popToFirst();
    _home->deskSideShow(false);
    if (_home) _setLocked(true);
}

void HomeAppLock::_setLocked(bool locked) {
    if (!_home) return;
    // The flag is kept both in the home state and in AppLockState. The call is skipped only when
    // both already hold the wanted value, so a mismatch between them is brought back in line.
    if (_home->homeState().locked == locked && AppLockState::instance().locked() == locked) return;
    // A reader made again after the lock reopens where it was.
    if (!locked && _home->homeState().scriptureFace && _home->homeState().openBook) readerRestorePending() = true;
    _home->homeState().locked = locked;
    AppLockState::instance().setLocked(locked);
    debugLog("LOCK", QStringLiteral("locked=%1").arg(locked ? 1 : 0));
    _home->rebuild();
}

AppLockScreen* HomeAppLock::lockScreen() const {
    return _screen;
}

// Made without a parent, so the caller has to place it. A wait still running in the service is
// started on the new screen too, so making the screen again does not hide it.
AppLockScreen* HomeAppLock::makeLockScreen() {
    auto* screen = new AppLockScreen;
    _screen = screen;
    connect(screen, &AppLockScreen::unlockRequested, this, [this] { (void)deskUnlock(); });
    const qint64 wait = AppLockService::instance().retryWaitMs();
    if (wait > 0) screen->startWait(wait);
    return screen;
}

QCoro::Task<> HomeAppLock::deskUnlock() {
    // The QPointer turns null if the screen is destroyed during the check, so it is tested again
    // after the await. A second request while a check is running ends at the busy test.
    QPointer<AppLockScreen> screen = _screen;
    if (!screen || screen->busy()) co_return;
    const QString typed = screen->passwordField()->text();
    screen->setBusy(true);
    AppLockService::Check result = AppLockService::Check::wrong;
    try {
        result = co_await AppLockService::instance().check(typed);
    } catch (const std::exception& e) {
        if (screen) {
            screen->setBusy(false);
            SnackBarHost::showError(screen, e);
        }
        co_return;
    }
    if (!screen) co_return;
    screen->setBusy(false);
    switch (result) {
    case AppLockService::Check::right:
        screen->passwordField()->clear();
        screen->setError(std::nullopt);
        if (_home && _home->navigatorWidget()->isVisible()) _setLocked(false);
        if (_home) _home->deskSideShow(true);
        break;
    case AppLockService::Check::wrong:
        // The typed text stays, so a slip can be mended.
        if (_home && _home->navigatorWidget()->isVisible()) {
            screen->setError(wrongPasswordText());
            screen->startWait(AppLockService::instance().retryWaitMs());
        }
        break;
    case AppLockService::Check::waiting:
        screen->startWait(AppLockService::instance().retryWaitMs());
        break;
    }
}

QCoro::Task<bool> HomeAppLock::deskPwSet() {
    NavigatorRef home = _home;
    if (!home) co_return false;
    const QVariant answer = co_await ModalOverlay::open(home, new AppPasswordSetDialog);
    if (!home || answer.userType() != QMetaType::QString) co_return false;
    try {
        co_await AppLockService::instance().setPassword(answer.toString());
    } catch (const std::exception& e) {
        if (home) SnackBarHost::showError(home, e);
        co_return false;
    }
    co_return true;
}

void HomeAppLock::_showWrong(const QString& text) {
    if (_home && _home->navigatorWidget()->isVisible()) SnackBarHost::showMessage(_home, text);
}

QCoro::Task<bool> HomeAppLock::deskPwAsk() {
    NavigatorRef home = _home;
    if (!home) co_return false;
    const QVariant answer = co_await ModalOverlay::open(home, new AppPasswordAskDialog);
    // Cancel comes back as something other than a QString; an empty entry is still a QString and
    // goes on to the check.
    if (!home || answer.userType() != QMetaType::QString) co_return false;
    AppLockService::Check result = AppLockService::Check::wrong;
    try {
        result = co_await AppLockService::instance().check(answer.toString());
    } catch (const std::exception& e) {
        if (home) SnackBarHost::showError(home, e);
        co_return false;
    }
    // Read after the check, so a wait caused by this try is included. With 4200 ms left, a wrong
    // password shows both lines and 5 seconds; if the wait has just run out, the waiting result
    // falls back to the wrong-password text.
    const qint64 wait = AppLockService::instance().retryWaitMs();
    const QString waitText = wait > 0 ? appLockWaitText((wait + 999) / 1000) : QString();
    if (result == AppLockService::Check::wrong)
        _showWrong(waitText.isEmpty() ? wrongPasswordText() : wrongPasswordText() + QStringLiteral("\n") + waitText);
    else if (result == AppLockService::Check::waiting)
        _showWrong(waitText.isEmpty() ? wrongPasswordText() : waitText);
    co_return result == AppLockService::Check::right;
}

QCoro::Task<bool> HomeAppLock::switchLock(bool on) {
    NavigatorRef home = _home;
    bool agreed = false;
    if (on) agreed = co_await deskPwSet();
    else agreed = co_await deskPwAsk();
    // On a cancel or a failure the switch keeps its old value. The service and the home flag are
    // set together, as the pause handler reads only the home flag.
    if (!agreed || !home) co_return false;
    AppLockService::instance().setRequireUnlock(on);
    home->homeState().requireUnlock = on;
    home->scheduleRebuild();
    co_return true;
}

} // namespace zelvora
