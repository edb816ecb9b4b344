/*
 * Builds the password prompt and reports through the overlay that holds it. OK and Enter share one
 * handler that finishes the overlay with the text; Cancel finishes it with an invalid QVariant,
 * which is how the opener tells the two apart.
 */
#include "ui/lock/app_password_ask_dialog.h"

#include "services/library/bilingual_text.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/lock/password_dialog_parts.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvora {

AppPasswordAskDialog::AppPasswordAskDialog(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("appPasswordAskDialog"));
    auto* column = new QVBoxLayout(this);
    passwordDialogFrame(this, column, koOrE("앱 비밀번호 확인", "Confirm app password"));
    _field = passwordDialogField(this, column, koOrE("앱 비밀번호", "App password"));
    _field->setObjectName(QStringLiteral("pwAsk"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    _cancel = passwordDialogButton(this, koOrE("취소", "Cancel"), false);
    _ok = passwordDialogButton(this, koOrE("확인", "OK"), true);
    buttons->addWidget(_cancel);
    buttons->addWidget(_ok);
    column->addLayout(buttons);
    // The text goes out unchecked, so an empty field gives an empty QString, not a cancel.
    const auto submit = [this] { ModalOverlay::finishFrom(this, QVariant(_field->text())); };
    connect(_cancel, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, {}); });
    connect(_ok, &QPushButton::clicked, this, submit);
    connect(_field, &QLineEdit::returnPressed, this, submit);
}

void AppPasswordAskDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Deferred to the event loop, so the field takes focus after the show event is done.
    QTimer::singleShot(0, _field, [f = _field] { f->setFocus(Qt::OtherFocusReason); });
}

} // namespace zelvora
