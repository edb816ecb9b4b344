/*
 * Takes a new password twice and hands it to its overlay only when the pair passes the check.
 * Enter in the first field moves to the second, and Enter there submits just as the button does. A
 * refused submit leaves the dialog open with the message showing, so the entries can be mended.
 */
#include "ui/lock/app_password_set_dialog.h"

#include "services/library/bilingual_text.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/lock/password_dialog_parts.h"
#include "ui/theme/palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvora {

AppPasswordSetDialog::AppPasswordSetDialog(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("appPasswordSetDialog"));
    auto* column = new QVBoxLayout(this);
    passwordDialogFrame(this, column, koOrE("앱 비밀번호 정하기", "Set app password"));
    _first = passwordDialogField(this, column, koOrE("비밀번호(4자 이상)", "Password (4+ characters)"));
    _first->setObjectName(QStringLiteral("pwFirst"));
    _second = passwordDialogField(this, column, koOrE("한 번 더", "Again"));
    _second->setObjectName(QStringLiteral("pwSecond"));
    _error = new QLabel(this);
    _error->setObjectName(QStringLiteral("pwError"));
    _error->setStyleSheet(
        QStringLiteral("color: %1; font-size: 12px;").arg(palette::hex(palette::kFieldError)));
    _error->hide();
    column->addWidget(_error);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    _cancel = passwordDialogButton(this, koOrE("취소", "Cancel"), false);
    _set = passwordDialogButton(this, koOrE("정하기", "Set"), true);
    buttons->addWidget(_cancel);
    buttons->addWidget(_set);
    column->addLayout(buttons);

    // An invalid QVariant, not an empty string, marks the cancel for whoever awaits the overlay.
    connect(_cancel, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, {}); });
    connect(_set, &QPushButton::clicked, this, &AppPasswordSetDialog::_submit);
    connect(_first, &QLineEdit::returnPressed, this, [this] { _second->setFocus(); });
    connect(_second, &QLineEdit::returnPressed, this, &AppPasswordSetDialog::_submit);
}

// Length is tested first, so "abc" with "abcd" gives the length message and "abcd" with "abce" the
// mismatch. The 4 is written out in the message and in the first field's label, so a change of
// kMinLength must change those too.
QString AppPasswordSetDialog::validate(const QString& first, const QString& second) {
    // Counted in UTF-16 code units, as typed; blanks count too.
    if (first.size() < kMinLength) return koOrE("4자 이상으로 정하세요", "Use at least 4 characters");
    if (first != second) return koOrE("두 번 입력한 것이 다릅니다", "They do not match");
    return {};
}

// Uses the label's own hidden flag, so it works before the dialog is on screen.
QString AppPasswordSetDialog::errorText() const {
    return _error->isHidden() ? QString() : _error->text();
}

void AppPasswordSetDialog::_submit() {
    const QString error = validate(_first->text(), _second->text());
    if (!error.isEmpty()) {
        _error->setText(error);
        _error->show();
        return;
    }
    // Both fields are equal here, so the first stands for both.
    ModalOverlay::finishFrom(this, QVariant(_first->text()));
}

void AppPasswordSetDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QTimer::singleShot(0, _first, [f = _first] { f->setFocus(Qt::OtherFocusReason); });
}

} // namespace zelvora
