/*
 * A yes/no dialog answered by buttons, Enter or Escape, with the result delivered to a callback.
 * Both the buttons and the keys end in QDialog::done(), and its finished signal is the one place
 * where the caller's callback runs. The dialog is opened without blocking and deletes itself on
 * closing, so a caller that keeps the returned pointer needs a QPointer.
 */
#include "ui/mail/keyboard_actions_dialog.h"
#include "ui/theme/scaled_font.h"

#include "services/settings/l10n_service.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvora {

KeyboardActionsDialog::KeyboardActionsDialog(QWidget* parent) : QDialog(parent) {}

void KeyboardActionsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Its keys answer it only while it holds the focus, so it takes it as it opens.
    activateWindow();
    // A child that was already given the focus keeps it. Otherwise the dialog takes it itself, so
    // that key presses reach keyPressEvent().
    if (!focusWidget()) setFocus(Qt::ActiveWindowFocusReason);
}

void KeyboardActionsDialog::keyPressEvent(QKeyEvent* event) {
    // The keypad flag is left out of the mask on purpose: Enter on the number pad carries it and
    // must still count as unmodified. Ctrl+Enter does leave a bit set, so it skips the callbacks
    // and is swallowed further down.
    const Qt::KeyboardModifiers held =
        event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held == Qt::NoModifier) {
        // With no callback set, the key falls through to the block that accepts it without an
        // answer.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && _onConfirm) {
            _onConfirm();
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Escape && _onCancel) {
            _onCancel();
            event->accept();
            return;
        }
    }
    // QDialog's own Enter and Escape would answer behind the callbacks' back.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The callback gets true only for the confirm button or Enter, and may be empty. The parent's
// window is blocked while the question is open.
KeyboardActionsDialog* KeyboardActionsDialog::confirm(QWidget* parent, const QString& title, const QString& text,
                                                      const QString& confirmLabel, std::function<void(bool)> done) {
    auto* dialog = new KeyboardActionsDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(title);
    auto* column = new QVBoxLayout(dialog);
    auto* heading = new QLabel(title, dialog);
    QFont bold = heading->font();
    bold.setBold(true);
    scaleFontSize(bold, bold, 1.2);
    heading->setFont(bold);
    heading->setTextFormat(Qt::PlainText);
    column->addWidget(heading);
    auto* body = new QLabel(text, dialog);
    // The text may contain names typed by the user, which must not be read as markup.
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    column->addWidget(body);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(l10n().tr(QStringLiteral("commonCancel")), dialog);
    cancel->setAutoDefault(false);
    auto* ok = new QPushButton(confirmLabel, dialog);
    ok->setAutoDefault(false);
    ok->setStyleSheet(QStringLiteral("QPushButton{background:#d32f2f;color:white;border-radius:4px;padding:6px 14px;}"));
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    dialog->_confirmButton = ok;
    dialog->_cancelButton = cancel;
    dialog->setOnConfirm([dialog] { dialog->done(QDialog::Accepted); });
    dialog->setOnCancel([dialog] { dialog->done(QDialog::Rejected); });
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(QDialog::Rejected); });
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog] { dialog->done(QDialog::Accepted); });
    // Closing the window by its title bar also arrives here, as a rejection, so it reports false
    // just as Cancel does.
    QObject::connect(dialog, &QDialog::finished, dialog, [done = std::move(done)](int result) {
        if (done) done(result == QDialog::Accepted);
    });
    dialog->open();
    // Comes after open(), since showEvent() may have put the focus on the dialog itself. From here
    // Space presses the confirm button.
    ok->setFocus();
    return dialog;
}

} // namespace zelvora
