#pragma once

#include <QObject>
#include <QSet>
#include <functional>

class QKeyEvent;
class QWheelEvent;

namespace zelvora {

// The three contradictions the key record reports, as parts of a message text.
inline constexpr char kKeyDownWhilePressedText[] =
    "KeyPress dispatched while the physical key is already pressed";
inline constexpr char kKeyRepeatWhileReleasedText[] =
    "KeyPress repeat dispatched while the physical key is not pressed";
inline constexpr char kKeyUpWhileReleasedText[] =
    "KeyRelease dispatched while the physical key is not pressed";

bool isRecoverableKeyboardStateError(const QString& text);

// Keeps a record of the physical keys that are down, taken from the key events the windows
// receive. A key event that contradicts the record is reported as a critical message; once
// `install` has run, those reports are swallowed and the record is rebuilt from the platform.
class KeyboardStateRecovery : public QObject {
    Q_OBJECT
  public:
    static KeyboardStateRecovery& instance();

    // Starts the record and wraps the message handler. Later calls do nothing.
    void install();
    bool isInstalled() const { return _installed; }
    // Puts back the message handler `install` wrapped and forgets the record, as before it ran,
    // so that each test wraps a handler of its own.
    void uninstallForTests();

    // Queues one resynchronisation; calls while one is pending are dropped.
    void scheduleResync();
    bool isPending() const { return _pending; }

    bool isPressed(quint64 physicalKey) const { return _pressed.contains(physicalKey); }
    QSet<quint64> pressedKeys() const { return _pressed; }
    Qt::KeyboardModifiers modifiers() const { return _modifiers; }
    static quint64 physicalKeyOf(const QKeyEvent& e);

  Q_SIGNALS:
    void resynchronized();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    KeyboardStateRecovery() = default;
    void _record(const QKeyEvent& e);
    void _resync();

    bool _installed = false;
    bool _pending = false;
    QSet<quint64> _pressed;
    Qt::KeyboardModifiers _modifiers;
};

// With Control held (and Meta not), a vertical mouse-wheel turn scrolls horizontally.
// Does nothing without an application object; later calls do nothing.
void installCtrlWheelHorizontal();
bool isCtrlWheelHorizontalInstalled();
// The vertical wheel delta when it is non-zero, else the horizontal one.
double wheelDy(const QWheelEvent& e);

// What Ctrl/Meta+Z calls. No library undo store exists yet: it registers itself here when built.
struct LibraryUndoTarget {
    std::function<bool()> canUndo;
    std::function<void()> undo;
};
void setLibraryUndoTarget(LibraryUndoTarget target);
// A process-wide key handler in front of every widget; later calls do nothing.
void installLibraryUndoKeyHandler();
// True when the event was Ctrl/Meta+Z and an undo was started.
bool handleLibraryUndoKey(const QKeyEvent& e);

} // namespace zelvora
