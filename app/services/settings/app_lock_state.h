#pragma once

#include <QObject>

namespace zelvora {

// Whether the application is behind its lock screen now. The home page sets it; the desk frame,
// its tabs, openers and the shell hooks read it and do nothing while it is set.
class AppLockState : public QObject {
    Q_OBJECT
  public:
    static AppLockState& instance();

    bool locked() const { return _locked; }
    // Notifies only on a change.
    void setLocked(bool locked);

  Q_SIGNALS:
    void changed(bool locked);

  private:
    AppLockState() = default;
    bool _locked = false;
};

inline bool appLocked() {
    return AppLockState::instance().locked();
}

} // namespace zelvora
