/*
 * Drives a keyboard-answerable dialog with key events and checks which callback runs. One test
 * sends each key straight to a fresh dialog and counts both callbacks. The other opens the dialog
 * over an owner window and types into whichever widget has the focus.
 */
#include "support/qtry.h"
#include "ui/mail/keyboard_actions_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

TEST(KeyboardActions, KeysAnswerTheDialog) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool autoRepeat;
        int confirms;
        int cancels;
    };
    // The keypad flag alone is accepted, but Ctrl, Shift, Alt or Meta leaves both counts at 0,
    // even with the keypad flag beside it. An auto-repeated Enter still confirms once.
    const Case cases[] = {
        {"Enter", Qt::Key_Return, Qt::NoModifier, false, 1, 0},
        {"numpad Enter", Qt::Key_Enter, Qt::KeypadModifier, false, 1, 0},
        {"repeated Enter", Qt::Key_Return, Qt::NoModifier, true, 1, 0},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, false, 0, 1},
        {"Ctrl+Enter", Qt::Key_Return, Qt::ControlModifier, false, 0, 0},
        {"Shift+Enter", Qt::Key_Return, Qt::ShiftModifier, false, 0, 0},
        {"Alt+Enter", Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier, false, 0, 0},
        {"Meta+Escape", Qt::Key_Escape, Qt::MetaModifier, false, 0, 0},
        {"a letter", Qt::Key_A, Qt::NoModifier, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardActionsDialog dialog;
        int confirms = 0, cancels = 0;
        dialog.setOnConfirm([&] { ++confirms; });
        dialog.setOnCancel([&] { ++cancels; });
        dialog.show();
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, QString(), c.autoRepeat);
        // sendEvent delivers before it returns, so the counts can be read at once.
        QApplication::sendEvent(&dialog, &press);
        EXPECT_EQ(confirms, c.confirms);
        EXPECT_EQ(cancels, c.cancels);
        // The plain dialog's own answers never run behind the callbacks.
        EXPECT_TRUE(dialog.isVisible());
    }
}

TEST(KeyboardActions, TheDialogHasTheFocusWhenItOpens) {
    QWidget owner;
    owner.show();
    auto* dialog = new KeyboardActionsDialog(&owner);
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(new QLabel(QStringLiteral("text"), dialog));
    bool confirmed = false;
    dialog->setOnConfirm([&] { confirmed = true; });
    dialog->open();
    QTRY_VERIFY_WITH_TIMEOUT(dialog->isActiveWindow() || QApplication::focusWidget() == dialog, 10000);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Return);
    EXPECT_TRUE(confirmed);
    // The callback holds a reference to `confirmed`, which goes out of scope before `owner` does.
    // Deleting the dialog here ends it before that reference dangles.
    delete dialog;
}

} // namespace
} // namespace zelvora::test
