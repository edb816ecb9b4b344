/*
 * Hooks filters into the application for three jobs: recording which physical keys are down,
 * turning Ctrl+wheel into horizontal scrolling, and undo on Ctrl/Meta+Z. The key record repairs
 * itself through the message handler: _record reports a contradiction with qCritical,
 * recoveringMessageHandler recognises the text and queues scheduleResync, and _resync empties the
 * record and asks the platform for the modifiers. The two free install functions do nothing until
 * an application object exists, while KeyboardStateRecovery::install wraps the message handler
 * even without one.
 */
#include "ui/shell/keyboard_state_recovery.h"

#include "ui/common/wheel_relay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPointingDevice>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <cstdio>

namespace zelvora {

namespace {

QtMessageHandler g_previousHandler = nullptr;

void recoveringMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (isRecoverableKeyboardStateError(message)) {
        // May come from any thread; the record lives on the UI thread.
        QMetaObject::invokeMethod(
            &KeyboardStateRecovery::instance(), [] { KeyboardStateRecovery::instance().scheduleResync(); },
            Qt::QueuedConnection);
        return;
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
        return;
    }
    // With no earlier handler to pass it to, the message is formatted and written here, so that it
    // is not lost.
    const QByteArray text = qFormatLogMessage(type, context, message).toLocal8Bit();
    std::fprintf(stderr, "%s\n", text.constData());
    std::fflush(stderr);
}

bool isModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}

class CtrlWheelFilter : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return false;
        // The window forwards to the widget under the pointer; convert there, where parents are known.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget) return false;
        auto* wheel = static_cast<QWheelEvent*>(event);
        const Qt::KeyboardModifiers mods = wheel->modifiers();
        if (!(mods & Qt::ControlModifier) || (mods & Qt::MetaModifier)) return false;
        const QPointingDevice* device = wheel->pointingDevice();
        const bool fromMouse = !device || device->type() == QInputDevice::DeviceType::Mouse;
        // Touchpads and scrolls with phases pass through unchanged; an event that names no device
        // counts as a mouse.
        if (!fromMouse || wheel->phase() != Qt::NoScrollPhase) return false;
        const QPoint angle = wheel->angleDelta();
        // Only a purely vertical turn is converted; one with a horizontal part keeps its own
        // direction.
        if (angle.y() == 0 || angle.x() != 0) return false;
        deliverHorizontal(widget, *wheel);
        // Propagation to the parents was done here; the original must not travel on.
        wheel->accept();
        return true;
    }

  private:
    static void deliverHorizontal(QWidget* target, const QWheelEvent& src) {
        // The vertical amounts move to x: an angle of (0, -120) becomes (-120, 0), and the pixel
        // delta moves the same way.
        const QPoint angle(src.angleDelta().y(), 0);
        const QPoint pixel(src.pixelDelta().y(), 0);
        // Control is dropped so that views do not read the turn as a zoom request.
        const Qt::KeyboardModifiers mods = src.modifiers() & ~Qt::ControlModifier;
        relayWheel(target, src.position(), src, pixel, angle, mods);
    }
};

class UndoKeyFilter : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        // True stops the press here, so the focused widget does not act on it as well; when no
        // undo was started, the press goes on to that widget.
        return handleLibraryUndoKey(*static_cast<QKeyEvent*>(event));
    }
};

bool g_wheelInstalled = false;
bool g_undoInstalled = false;

LibraryUndoTarget& undoTarget() {
    static LibraryUndoTarget target;
    return target;
}

} // namespace

bool isRecoverableKeyboardStateError(const QString& text) {
    for (const char* needle :
         {kKeyDownWhilePressedText, kKeyRepeatWhileReleasedText, kKeyUpWhileReleasedText}) {
        if (text.contains(QLatin1String(needle), Qt::CaseSensitive)) return true;
    }
    return false;
}

KeyboardStateRecovery& KeyboardStateRecovery::instance() {
    // Allocated once and not deleted, so the message handler can still reach it while static
    // objects are destroyed. It belongs to the thread of the first call, where its timers and
    // queued calls then run.
    static auto* recovery = new KeyboardStateRecovery();
    return *recovery;
}

void KeyboardStateRecovery::install() {
    if (_installed) return;
    _installed = true;
    g_previousHandler = qInstallMessageHandler(recoveringMessageHandler);
    if (qApp) qApp->installEventFilter(this);
}

void KeyboardStateRecovery::uninstallForTests() {
    if (!_installed) return;
    _installed = false;
    qInstallMessageHandler(g_previousHandler);
    g_previousHandler = nullptr;
    if (qApp) qApp->removeEventFilter(this);
    _pressed.clear();
}

// Bit 32 marks a scan code and keeps the two kinds of number apart: scan code 30 gives
// 0x10000001E, while a logical key stays below 0x100000000.
quint64 KeyboardStateRecovery::physicalKeyOf(const QKeyEvent& e) {
    // The scan code names the physical key; without one the logical key stands in.
    if (e.nativeScanCode() != 0) return (quint64(1) << 32) | e.nativeScanCode();
    return quint64(uint(e.key()));
}

bool KeyboardStateRecovery::eventFilter(QObject* watched, QEvent* event) {
    // A window sees each key event once; widgets may see it again while it propagates.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        watched->isWindowType()) {
        _record(*static_cast<QKeyEvent*>(event));
    }
    // The record only observes; false lets the event travel on.
    return false;
}

void KeyboardStateRecovery::_record(const QKeyEvent& e) {
    const quint64 key = physicalKeyOf(e);
    // Read before the record changes, because the checks below compare the event with the state
    // that preceded it.
    const bool down = _pressed.contains(key);
    _modifiers = e.modifiers();
    if (e.type() == QEvent::KeyPress) {
        if (!e.isAutoRepeat() && down) qCritical("%s", kKeyDownWhilePressedText);
        if (e.isAutoRepeat() && !down) qCritical("%s", kKeyRepeatWhileReleasedText);
        // Inserted after a contradiction too, so the record follows the newest event until the
        // resynchronisation runs.
        _pressed.insert(key);
        return;
    }
    // Leaves the key recorded as down, so the repeat press that follows raises no report.
    if (e.isAutoRepeat()) return; // the release half of a repeat pair
    // A modifier held since before the last resynchronisation is known only as a modifier.
    if (!down && !isModifierKey(e.key())) qCritical("%s", kKeyUpWhileReleasedText);
    _pressed.remove(key);
}

void KeyboardStateRecovery::scheduleResync() {
    if (_pending) return;
    _pending = true;
    // The timer lets the current event finish first; reports that come before it fires share this
    // one pass.
    QTimer::singleShot(1, this, [this] { _resync(); });
}

void KeyboardStateRecovery::_resync() {
    _pressed.clear();
    // The platform answers only for the modifiers; other keys count as up until pressed again.
    _modifiers = QGuiApplication::queryKeyboardModifiers();
    // Cleared before the signal, so that a slot connected to it can schedule another pass.
    _pending = false;
    Q_EMIT resynchronized();
}

void installCtrlWheelHorizontal() {
    if (g_wheelInstalled) return;
    // Checked before the flag is set, so a call made too early can be repeated once the
    // application exists.
    if (!qApp) return;
    g_wheelInstalled = true;
    qApp->installEventFilter(new CtrlWheelFilter(qApp));
}

bool isCtrlWheelHorizontalInstalled() {
    return g_wheelInstalled;
}

double wheelDy(const QWheelEvent& e) {
    const QPoint angle = e.angleDelta();
    if (angle.y() != 0) return angle.y();
    return angle.x();
}

void setLibraryUndoTarget(LibraryUndoTarget target) {
    // Replaces the earlier target; a default-constructed one turns the undo key off, since both
    // functions are then empty.
    undoTarget() = std::move(target);
}

void installLibraryUndoKeyHandler() {
    if (g_undoInstalled || !qApp) return;
    g_undoInstalled = true;
    qApp->installEventFilter(new UndoKeyFilter(qApp));
}

bool handleLibraryUndoKey(const QKeyEvent& e) {
    // Repeats are left out, so holding the keys down undoes one step, not a series.
    if (e.type() != QEvent::KeyPress || e.isAutoRepeat()) return false;
    if (e.key() != Qt::Key_Z) return false;
    if (!(e.modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) return false;
    const LibraryUndoTarget& target = undoTarget();
    // canUndo is asked afresh at each press; a false answer leaves the key unhandled.
    if (!target.canUndo || !target.undo || !target.canUndo()) return false;
    target.undo();
    return true;
}

} // namespace zelvora
