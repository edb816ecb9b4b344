#pragma once

#include <QObject>
#include <QString>

namespace zelvora {

// The application's life-cycle states, in the order the application passes through them when it
// goes to the background (and back in reverse).
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

QString lifecycleStateName(AppLifecycleState state);

// Turns the toolkit's reports into the life-cycle states. On this desktop:
//  - Qt::ApplicationActive (a window of ours has the focus) is resumed;
//  - Qt::ApplicationInactive (the focus went to another program) is inactive; while every
//    shown window of ours is minimised it is paused;
//  - Qt::ApplicationHidden is hidden; Qt::ApplicationSuspended is paused;
//  - the end of the event loop is detached.
// Minimising the last window therefore pauses the application and bringing a window back
// resumes it. A move of several steps passes every state in between, one notification each.
class AppLifecycle : public QObject {
    Q_OBJECT
  public:
    static AppLifecycle& instance();

    AppLifecycleState state() const { return _state; }

    // What the toolkit reported; public so the mapping can be driven without a window system.
    void handleQtState(Qt::ApplicationState state);
    void handleWindowsMinimised(bool allMinimised);

  Q_SIGNALS:
    void stateChanged(AppLifecycleState state);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    AppLifecycle();
    void _apply();
    void _moveTo(AppLifecycleState target);
    static bool _allWindowsMinimised();

    Qt::ApplicationState _qtState = Qt::ApplicationActive;
    bool _minimised = false;
    AppLifecycleState _state = AppLifecycleState::resumed;
};

} // namespace zelvora
