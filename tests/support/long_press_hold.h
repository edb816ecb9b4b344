#pragma once

// Holds a press on a button with a long press until its timer has fired, however slow the machine.
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace zelvora::test {

// Presses `w` at `at` and returns once the long press ran; the caller releases (the long press may
// have rebuilt the screen and deleted `w`).
inline void holdUntilLongPress(QWidget* w, QPoint at) {
    ASSERT_NE(w, nullptr);
    QPointer<QTimer> timer = w->findChild<QTimer*>(QStringLiteral("longPressTimer"));
    ASSERT_TRUE(timer) << "the widget has no long press";
    QTest::mousePress(w, Qt::LeftButton, {}, at);
    ASSERT_TRUE(timer && timer->isActive()) << "the press started no long press";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !timer || !timer->isActive(); }, 15000));
}

} // namespace zelvora::test
