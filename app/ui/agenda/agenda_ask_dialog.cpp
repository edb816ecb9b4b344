/*
 * Builds a one-question dialog in code and lets a coroutine wait for its outcome. The buttons end
 * the dialog, its finished signal turns the result code into a QVariant, and the shared
 * AwaitedResult carries that to the suspended caller, so the event loop keeps running meanwhile.
 */
#include "ui/agenda/agenda_ask_dialog.h"

#include "ui/common/feedback/awaited_result.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvora {

// The texts are taken by value, since a coroutine may outlive the caller's temporaries.
QCoro::Task<QVariant> AgendaAskDialog::ask(QWidget* parent, QString objectName, QString title, QString text,
                                           std::optional<QString> field, QString cancel, QString ok, QColor okColour,
                                           QString fieldLabel, QString fieldHint, bool submitOnEnter) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(objectName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new QLabel(title, dialog);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    if (!text.isEmpty()) {
        auto* body = new QLabel(text, dialog);
        body->setWordWrap(true);
        layout->addWidget(body);
    }
    QLineEdit* line = nullptr;
    if (field) {
        if (!fieldLabel.isEmpty()) layout->addWidget(new QLabel(fieldLabel, dialog));
        line = new QLineEdit(*field, dialog);
        line->setObjectName(QStringLiteral("agendaAskField"));
        line->setPlaceholderText(fieldHint);
        layout->addWidget(line);
    }
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    QPushButton* yes = buttons->addButton(ok, QDialogButtonBox::AcceptRole);
    yes->setObjectName(QStringLiteral("agendaAskYes"));
    yes->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; padding: 4px 14px; }")
                           .arg(okColour.name()));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    if (line && submitOnEnter) QObject::connect(line, &QLineEdit::returnPressed, dialog, &QDialog::accept);
    // Qt makes a push button in a dialog an auto-default one, so Enter in the field would press it
    // even without the returnPressed connection. Both flags go off to leave Enter without an
    // answer.
    if (!submitOnEnter)
        for (QAbstractButton* b : buttons->buttons())
            if (auto* push = qobject_cast<QPushButton*>(b)) {
                push->setAutoDefault(false);
                push->setDefault(false);
            }
    auto done = AwaitedResult::create();
    // The field is read while the dialog still exists. An accepted empty field gives an empty but
    // valid string, which differs from the invalid value of a cancel.
    QObject::connect(dialog, &QDialog::finished, dialog, [done, line](int code) {
        if (code != QDialog::Accepted) done->complete();
        else done->complete(line ? QVariant(line->text()) : QVariant(QStringLiteral("yes")));
    });
    // Covers a dialog destroyed with its parent before it finished, which would otherwise leave
    // the caller waiting for ever.
    QObject::connect(dialog, &QObject::destroyed, [done] { done->complete(); });
    dialog->open();
    if (line) {
        line->setFocus();
        line->selectAll();
    }
    co_return co_await AwaitedResult::Awaiter{done.get()};
}

} // namespace zelvora
