/*
 * Drives application-wide input hooks with synthetic messages, keys and wheel turns, and checks
 * what still reaches the widgets or the previous message handler. The recovery cases log or send
 * contradicting key reports, let the event loop run and count the resynchronized signals. The
 * wheel and undo cases install their hook, send events through the application and read what a
 * recording widget or a scroll bar got. Message handler, recovery instance and undo target are
 * shared by the whole process, so the cases set up the part they depend on themselves.
 */
#include "ui/shell/keyboard_state_recovery.h"
#include "ui/root/keyboard_state_recovery_scope.h"

#include <QGuiApplication>
#include <QPointingDevice>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <vector>

using namespace zelvora;

namespace {

// A global, because a Qt message handler is a plain function pointer and can carry no state of its
// own. RecoveryOverCapture empties it at the start of a case.
QStringList g_passedOn;
void capturingHandler(QtMsgType, const QMessageLogContext&, const QString& message) {
    g_passedOn << message;
}

// Recovery in front of a handler that records what reaches it, for one case: the recovery wraps
// the handler it finds once, so a case that found it installed would put the capture over it.
class RecoveryOverCapture {
  public:
    RecoveryOverCapture() {
        g_passedOn.clear();
        KeyboardStateRecovery::instance().uninstallForTests();
        // The capture goes in before install(), so that the handler the recovery finds and wraps
        // is the capture. The handler it replaces is kept for the destructor.
        _before = qInstallMessageHandler(capturingHandler);
        KeyboardStateRecovery::instance().install();
    }
    // Undoes the constructor in reverse: the recovery comes off while the capture is still the
    // handler under it, then the saved handler goes back.
    ~RecoveryOverCapture() {
        KeyboardStateRecovery::instance().uninstallForTests();
        qInstallMessageHandler(_before);
    }
    // A copy would put the saved handler back a second time when it is destroyed.
    RecoveryOverCapture(const RecoveryOverCapture&) = delete;
    RecoveryOverCapture& operator=(const RecoveryOverCapture&) = delete;

  private:
    QtMessageHandler _before = nullptr;
};

// Runs the event loop until the spy holds at least count signals, or gives up after two seconds.
// More signals than asked for also pass, so a case that needs an exact number checks spy.count()
// itself.
bool waitForResyncs(QSignalSpy& spy, int count) {
    return QTest::qWaitFor([&] { return spy.count() >= count; }, 2000);
}

} // namespace

TEST(KeyboardStateRecovery, RecognisesTheThreeContradictionsInsideLongerTexts) {
    struct Case {
        QString text;
        bool recoverable;
    };
    // The match is a substring one and respects case: text before or after the known phrase does
    // no harm, while the same phrase in lower case is refused. An empty text is not recoverable.
    const std::vector<Case> cases = {
        {QString::fromLatin1(kKeyDownWhilePressedText), true},
        {QStringLiteral("Assertion: ") + QLatin1String(kKeyRepeatWhileReleasedText) +
             QStringLiteral(" (key 0x41)"),
         true},
        {QStringLiteral("framework: ") + QLatin1String(kKeyUpWhileReleasedText) +
             QStringLiteral("\nstack..."),
         true},
        {QString::fromLatin1(kKeyUpWhileReleasedText).toLower(), false},
        {QStringLiteral("KeyRelease dispatched"), false},
        {QString(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isRecoverableKeyboardStateError(c.text), c.recoverable) << c.text.toStdString();
}

TEST(KeyboardStateRecovery, ABurstResynchronisesOnceAndOtherMessagesPassOn) {
    const RecoveryOverCapture recovery;
    QSignalSpy spy(&KeyboardStateRecovery::instance(), &KeyboardStateRecovery::resynchronized);

    // The three reports are logged without returning to the event loop, so they all arrive before
    // the scheduled resynchronisation can run.
    for (int i = 0; i < 3; ++i)
        qCritical("%s", kKeyUpWhileReleasedText);
    qWarning("disk full");
    ASSERT_TRUE(waitForResyncs(spy, 1));
    EXPECT_FALSE(KeyboardStateRecovery::instance().isPending()) << "the burst scheduled one";
    EXPECT_EQ(spy.count(), 1);
    // The list holds the unrelated warning and nothing else: the three recoverable reports were
    // swallowed, not forwarded.
    EXPECT_EQ(g_passedOn, QStringList{QStringLiteral("disk full")});

    // A fourth report after the first finished schedules another.
    qCritical("wrapped: %s!", kKeyDownWhilePressedText);
    // The spy keeps counting through the case, so 2 means one for the burst and one for this
    // report. The capture staying at one message shows that this report was swallowed too.
    ASSERT_TRUE(waitForResyncs(spy, 2));
    EXPECT_EQ(g_passedOn.size(), 1);
}

TEST(KeyboardStateRecovery, ContradictingKeyEventsRebuildTheRecord) {
    const RecoveryOverCapture recovery;
    QSignalSpy spy(&KeyboardStateRecovery::instance(), &KeyboardStateRecovery::resynchronized);
    QWidget w;
    w.resize(100, 100);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The native window exists only once the widget has been shown; before that windowHandle() is
    // null.
    QWindow* window = w.windowHandle();

    QTest::keyPress(window, Qt::Key_A);
    EXPECT_TRUE(KeyboardStateRecovery::instance().isPressed(quint64(Qt::Key_A)));
    QTest::keyRelease(window, Qt::Key_A);
    EXPECT_FALSE(KeyboardStateRecovery::instance().isPressed(quint64(Qt::Key_A)));
    EXPECT_FALSE(KeyboardStateRecovery::instance().isPending());
    EXPECT_EQ(spy.count(), 0) << "a consistent press and release needs no resynchronisation";

    // B goes down twice without a release: the record is wrong and is rebuilt.
    QTest::keyPress(window, Qt::Key_B);
    // The second press contradicts the record, which already holds B from the first.
    QTest::keyPress(window, Qt::Key_B);
    ASSERT_TRUE(waitForResyncs(spy, 1));
    // No release of B was ever sent, so the key can have left the record only through the rebuild.
    EXPECT_FALSE(KeyboardStateRecovery::instance().isPressed(quint64(Qt::Key_B)));
    // Any message at all during the case lands in g_passedOn, so the failure text prints what came
    // through.
    EXPECT_TRUE(g_passedOn.isEmpty()) << g_passedOn.join(QLatin1Char('|')).toStdString();

    // A release of a key the record does not hold.
    QTest::keyRelease(window, Qt::Key_C);
    ASSERT_TRUE(waitForResyncs(spy, 2));
    EXPECT_TRUE(g_passedOn.isEmpty());
}

TEST(KeyboardStateRecovery, ScopeResynchronisesAfterFirstFrameAndOnActiveOrInactive) {
    QSignalSpy spy(&KeyboardStateRecovery::instance(), &KeyboardStateRecovery::resynchronized);
    KeyboardStateRecoveryScope scope(new QWidget());
    scope.show();
    // Showing the scope causes the first resynchronisation. It has to be over before the loop, or
    // it would be counted for one of the states below.
    ASSERT_TRUE(waitForResyncs(spy, 1));

    struct Case {
        Qt::ApplicationState state;
        bool resyncs;
    };
    const std::vector<Case> cases = {{Qt::ApplicationInactive, true},
                                     {Qt::ApplicationHidden, false},
                                     {Qt::ApplicationActive, true},
                                     {Qt::ApplicationSuspended, false}};
    for (const Case& c : cases) {
        // Read anew for each row, because the spy accumulates over the whole case.
        const int before = spy.count();
        // Emitting the signal directly reaches its listeners without the platform changing the
        // application's real state.
        Q_EMIT qGuiApp->applicationStateChanged(c.state);
        if (c.resyncs) {
            EXPECT_TRUE(waitForResyncs(spy, before + 1)) << int(c.state);
        } else {
            // These rows do not wait: a scheduled resynchronisation would show as pending, and one
            // already done would show in the count.
            EXPECT_FALSE(KeyboardStateRecovery::instance().isPending()) << int(c.state);
            EXPECT_EQ(spy.count(), before) << int(c.state);
        }
    }
}

namespace {

// Accepts every wheel event and keeps the last one's deltas and modifiers.
class WheelRecorder : public QWidget {
  public:
    // A value no case expects, so a recorder that got no event cannot pass by accident.
    QPoint angle{-1, -1};
    QPoint pixel{-1, -1};
    Qt::KeyboardModifiers mods;
    int count = 0;

  protected:
    void wheelEvent(QWheelEvent* e) override {
        angle = e->angleDelta();
        pixel = e->pixelDelta();
        mods = e->modifiers();
        ++count;
        e->accept();
    }
};

// Sends one wheel turn synchronously through the application, so installed event filters see it
// before the target does. The pixel delta is a quarter of the angle: an angle of (0, 100) carries
// pixels (0, 25).
void sendWheel(QWidget* target, QPoint angle, Qt::KeyboardModifiers mods,
               Qt::ScrollPhase phase = Qt::NoScrollPhase,
               const QPointingDevice* device = QPointingDevice::primaryPointingDevice()) {
    QWheelEvent e(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(angle.x() / 4, angle.y() / 4),
                  angle, Qt::NoButton, mods, phase, false, Qt::MouseEventNotSynthesized, device);
    QCoreApplication::sendEvent(target, &e);
}

} // namespace

TEST(CtrlWheelHorizontal, ConvertsOnlyControlledVerticalMouseTurns) {
    installCtrlWheelHorizontal();
    ASSERT_TRUE(isCtrlWheelHorizontalInstalled());
    // A device of touch pad type. Its row also carries a scroll phase, as a finger scroll does,
    // and must come through unconverted although Control is held.
    QPointingDevice trackpad(QStringLiteral("trackpad"), 77, QInputDevice::DeviceType::TouchPad,
                             QPointingDevice::PointerType::Finger, QInputDevice::Capability::Scroll, 2, 0);
    struct Case {
        const char* what;
        QPoint angle;
        Qt::KeyboardModifiers mods;
        Qt::ScrollPhase phase;
        // Null stands for the primary pointing device; the loop puts it in.
        const QPointingDevice* device;
        QPoint expected;
    };
    const std::vector<Case> cases = {
        {"ctrl, wheel down", {0, 100}, Qt::ControlModifier, Qt::NoScrollPhase, nullptr, {100, 0}},
        {"ctrl, wheel up", {0, -120}, Qt::ControlModifier, Qt::NoScrollPhase, nullptr, {-120, 0}},
        {"ctrl+shift",
         {0, 100},
         Qt::ControlModifier | Qt::ShiftModifier,
         Qt::NoScrollPhase,
         nullptr,
         {100, 0}},
        {"ctrl+meta", {0, 100}, Qt::ControlModifier | Qt::MetaModifier, Qt::NoScrollPhase, nullptr, {0, 100}},
        {"no modifier", {0, 100}, Qt::NoModifier, Qt::NoScrollPhase, nullptr, {0, 100}},
        {"already horizontal", {30, 100}, Qt::ControlModifier, Qt::NoScrollPhase, nullptr, {30, 100}},
        {"trackpad", {0, 100}, Qt::ControlModifier, Qt::ScrollUpdate, &trackpad, {0, 100}},
    };
    for (const Case& c : cases) {
        WheelRecorder w;
        sendWheel(&w, c.angle, c.mods, c.phase,
                  c.device ? c.device : QPointingDevice::primaryPointingDevice());
        EXPECT_EQ(w.count, 1) << c.what;
        EXPECT_EQ(w.angle, c.expected) << c.what;
        // For converted rows the pixel delta must turn as well, from (0, 25) to (25, 0), and
        // Control must be gone from the modifiers the widget sees.
        if (c.expected != c.angle) {
            EXPECT_EQ(w.pixel, QPoint(c.angle.y() / 4, 0)) << c.what;
            EXPECT_FALSE(w.mods & Qt::ControlModifier) << c.what << ": the turn must not read as a zoom";
        }
    }
}

TEST(CtrlWheelHorizontal, ScrollAreaUnderAnIgnoringChildScrollsSideways) {
    installCtrlWheelHorizontal();
    QScrollArea area;
    auto* content = new QWidget();
    // Larger than the 300 by 300 area in both directions, so both scroll bars have a range and a
    // zero value means the turn did not go that way.
    content->setMinimumSize(2000, 2000);
    area.setWidget(content);
    area.resize(300, 300);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));

    // A plain QWidget ignores wheel events, so the turn travels up to the scroll area and must
    // still be horizontal when it gets there.
    sendWheel(content, {0, -120}, Qt::ControlModifier);
    EXPECT_GT(area.horizontalScrollBar()->value(), 0);
    EXPECT_EQ(area.verticalScrollBar()->value(), 0);

    // Without Control the turn passes untouched.
    sendWheel(area.viewport(), {0, -120}, Qt::NoModifier);
    EXPECT_GT(area.verticalScrollBar()->value(), 0);
}

// The vertical part wins whenever it is not zero: (25, -40) gives -40, while (25, 0) falls back to
// the horizontal 25.
TEST(CtrlWheelHorizontal, WheelDyPrefersTheVerticalDelta) {
    const std::vector<std::pair<QPoint, double>> cases = {
        {{0, 40}, 40}, {{25, 0}, 25}, {{25, -40}, -40}, {{0, 0}, 0}};
    for (const auto& [angle, dy] : cases) {
        QWheelEvent e(QPointF(), QPointF(), QPoint(), angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
        EXPECT_EQ(wheelDy(e), dy);
    }
}

TEST(LibraryUndoKey, HandlesOnlyControlOrMetaZWithSomethingToUndo) {
    int undos = 0;
    bool canUndo = true;
    setLibraryUndoTarget({[&] { return canUndo; }, [&] { ++undos; }});
    struct Case {
        const char* what;
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers mods;
        bool repeat;
        bool handled;
    };
    const std::vector<Case> cases = {
        {"ctrl+z", QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, false, true},
        {"meta+z", QEvent::KeyPress, Qt::Key_Z, Qt::MetaModifier, false, true},
        {"ctrl+shift+z", QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, false, true},
        {"ctrl+alt+z", QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier, false, true},
        {"z alone", QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, false, false},
        {"shift+z", QEvent::KeyPress, Qt::Key_Z, Qt::ShiftModifier, false, false},
        {"ctrl+y", QEvent::KeyPress, Qt::Key_Y, Qt::ControlModifier, false, false},
        {"repeat", QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, true, false},
        {"key up", QEvent::KeyRelease, Qt::Key_Z, Qt::ControlModifier, false, false},
    };
    for (const Case& c : cases) {
        const int before = undos;
        QKeyEvent e(c.type, c.key, c.mods, QString(), c.repeat);
        EXPECT_EQ(handleLibraryUndoKey(e), c.handled) << c.what;
        // A handled key undoes exactly once, and a refused one must not touch the target.
        EXPECT_EQ(undos - before, c.handled ? 1 : 0) << c.what;
    }

    // The same key as the first row, so the target's answer alone makes the difference.
    canUndo = false;
    QKeyEvent e(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(handleLibraryUndoKey(e)) << "nothing to undo";
    // The empty target also replaces the callbacks, which refer to local variables of this case.
    setLibraryUndoTarget({});
    EXPECT_FALSE(handleLibraryUndoKey(e)) << "no undo store registered";
    // Control+Z, Meta+Z, Control+Shift+Z and Control+Alt+Z from the table; the two refused calls
    // above add nothing.
    EXPECT_EQ(undos, 4);
}

TEST(LibraryUndoKey, AHandledKeyNeverReachesTheFocusedWidget) {
    installLibraryUndoKeyHandler();
    int undos = 0;
    setLibraryUndoTarget({[] { return true; }, [&] { ++undos; }});
    struct KeyRecorder : QWidget {
        QList<int> keys;
        void keyPressEvent(QKeyEvent* e) override {
            // QTest sends the Control key itself as a press when a click carries that modifier, so
            // it is left out of the record.
            if (e->key() != Qt::Key_Control) keys << e->key();
            e->accept();
        }
    } w;
    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&w, Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(&w, Qt::Key_Z);
    EXPECT_EQ(undos, 1);
    // Control+Z is missing because the handler took it. Control+X and a plain Z arrive, so neither
    // the modifier nor the letter alone is enough to be caught.
    EXPECT_EQ(w.keys, (QList<int>{Qt::Key_X, Qt::Key_Z}));
}
