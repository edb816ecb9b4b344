/*
 * Asks the user for one line of text in a modal overlay and hands it back to the awaiting
 * coroutine. The content widget ends the overlay with a QVariant: an invalid one for cancel, the
 * field's text for confirm. The coroutine resumes with that value and reduces both a cancel and a
 * blank entry to nullopt, so a caller gets either trimmed, non-empty text or nothing.
 */
#include "ui/research/tree/bt_ask.h"

#include "ui/common/sheets/modal_overlay.h"
#include "ui/research/tree/bt_labels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvora {

namespace {
// Returns the box without a parent; its child widgets and layouts belong to it and go when it is
// deleted.
QWidget* askContent(const QString& title, const QString& hint, const QString& initial) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("btAsk"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(12);
    auto* heading = new QLabel(title, box);
    heading->setObjectName(QStringLiteral("btAskTitle"));
    QFont f = heading->font();
    f.setPixelSize(16);
    f.setBold(true);
    heading->setFont(f);
    column->addWidget(heading);
    auto* field = new QLineEdit(initial, box);
    field->setObjectName(QStringLiteral("btAskField"));
    field->setPlaceholderText(hint);
    field->setFixedWidth(340);
    column->addWidget(field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(btText(QStringLiteral("취소"), QStringLiteral("Cancel")), box);
    cancel->setObjectName(QStringLiteral("btAskCancel"));
    auto* ok = new QPushButton(btText(QStringLiteral("확인"), QStringLiteral("OK")), box);
    ok->setObjectName(QStringLiteral("btAskOk"));
    ok->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, QVariant()); });
    // Sends the raw text, which makes a valid QVariant even when empty, so it stays distinct from
    // cancel until the coroutine trims it.
    const auto answer = [box, field] { ModalOverlay::finishFrom(box, field->text()); };
    QObject::connect(ok, &QPushButton::clicked, box, answer);
    QObject::connect(field, &QLineEdit::returnPressed, box, answer);
    // The overlay gives the focus to its panel when shown; the field takes it after that.
    QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
    return box;
}
} // namespace

QCoro::Task<std::optional<QString>> _btAsk(QWidget* context, QString title, QString hint, QString initial) {
    QWidget* content = askContent(title, hint, initial);
    const QVariant answer = co_await ModalOverlay::open(context, content);
    if (!answer.isValid()) co_return std::nullopt;
    const QString text = answer.toString().trimmed();
    // "  Ruth 1 " comes back as "Ruth 1", while "   " trims to nothing and counts as no answer, so
    // clearing `initial` can't be told from cancelling.
    if (text.isEmpty()) co_return std::nullopt;
    co_return text;
}

} // namespace zelvora
