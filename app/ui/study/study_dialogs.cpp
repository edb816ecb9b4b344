/*
 * Builds three small modal dialogs and offers each as a coroutine that a caller can await. They
 * share one pattern: build a box, connect its buttons so that they end the overlay with a value,
 * open the overlay, then turn the QVariant that comes back into the result type. An invalid
 * QVariant means that no answer was given. The two helpers supply the titled box and the button
 * row, and leave it to each dialog what its confirm button sends.
 */
#include "ui/study/study_dialogs.h"

#include "services/settings/l10n_service.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/theme/palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// Returns the box without a parent, as the caller passes it on to the overlay. The column comes
// back through the reference parameter for the caller to fill; with an empty title it starts
// without a heading.
QWidget* studyDialogBox(const QString& objectName, const QString& title, QVBoxLayout*& column) {
    auto* box = new QWidget;
    box->setObjectName(objectName);
    box->setMinimumWidth(320);
    column = new QVBoxLayout(box);
    column->setContentsMargins(20, 16, 20, 12);
    column->setSpacing(10);
    if (!title.isEmpty()) {
        auto* heading = new QLabel(title, box);
        heading->setObjectName(QStringLiteral("studyDialogTitle"));
        QFont f = heading->font();
        f.setBold(true);
        f.setPixelSize(16);
        heading->setFont(f);
        column->addWidget(heading);
    }
    return box;
}

// Cancel is wired here and finishes with an invalid variant. The confirm button is handed back
// unconnected, because one dialog answers with text and another with true; a caller that forgets
// to connect it gets a button that does nothing.
QHBoxLayout* studyDialogButtons(QWidget* box, QVBoxLayout* column, const QString& confirmText, bool destructive,
                                QPushButton*& confirm) {
    auto& l10n = L10nService::instance();
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(l10n.tr(QStringLiteral("commonCancel")), box);
    cancel->setObjectName(QStringLiteral("studyDialogCancel"));
    QObject::connect(cancel, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, {}); });
    row->addWidget(cancel);
    confirm = new QPushButton(confirmText, box);
    confirm->setObjectName(QStringLiteral("studyDialogConfirm"));
    confirm->setDefault(true);
    if (destructive)
        confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; padding: 6px 14px; }")
                                   .arg(palette::hex(palette::kRed700)));
    row->addWidget(confirm);
    column->addLayout(row);
    return row;
}

} // namespace

// Title, hint and button text arrive as translation keys and are looked up here, whereas
// studyConfirm takes finished text. Confirming an empty field gives an empty string, not a missing
// value, so a caller that needs some text has to check for it.
QCoro::Task<std::optional<QString>> studyAskText(QWidget* from, QString titleKey, QString hintKey, QString initial,
                                                 QString confirmKey) {
    auto& l10n = L10nService::instance();
    QVBoxLayout* column = nullptr;
    QWidget* box = studyDialogBox(QStringLiteral("studyAskText"), l10n.tr(titleKey), column);
    auto* field = new QLineEdit(initial, box);
    field->setObjectName(QStringLiteral("studyDialogField"));
    field->setPlaceholderText(l10n.tr(hintKey));
    column->addWidget(field);
    QPushButton* confirm = nullptr;
    studyDialogButtons(box, column, l10n.tr(confirmKey), false, confirm);
    QPointer<QLineEdit> fieldPtr(field);
    // The field is read when the user confirms, so the answer holds the edited text and not the
    // initial one. Button and Enter share this handler and can't drift apart.
    const auto accept = [box, fieldPtr] {
        if (fieldPtr) ModalOverlay::finishFrom(box, fieldPtr->text());
    };
    QObject::connect(confirm, &QPushButton::clicked, box, accept);
    QObject::connect(field, &QLineEdit::returnPressed, box, accept);
    field->setFocus();
    auto opened = ModalOverlay::open(from, box);
    const QVariant answer = co_await std::move(opened);
    if (!answer.isValid()) co_return std::nullopt;
    co_return answer.toString();
}

QCoro::Task<bool> studyConfirm(QWidget* from, QString title, QString body, QString confirmText, bool destructive) {
    QVBoxLayout* column = nullptr;
    QWidget* box = studyDialogBox(QStringLiteral("studyConfirm"), title, column);
    auto* text = new QLabel(body, box);
    text->setObjectName(QStringLiteral("studyDialogBody"));
    text->setWordWrap(true);
    column->addWidget(text);
    QPushButton* confirm = nullptr;
    studyDialogButtons(box, column, confirmText, destructive, confirm);
    QObject::connect(confirm, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, true); });
    auto opened = ModalOverlay::open(from, box);
    const QVariant answer = co_await std::move(opened);
    // Cancelling and dismissing both come back as an invalid variant and so count as no; the
    // confirm button is what sends true.
    co_return answer.isValid() && answer.toBool();
}

// There is no cancel button here, so leaving without a choice means dismissing the overlay. An
// empty list opens a dialog that shows just the title.
QCoro::Task<std::optional<QString>> studyPickOne(QWidget* from, QString titleKey, QStringList choices) {
    QVBoxLayout* column = nullptr;
    QWidget* box = studyDialogBox(QStringLiteral("studyPickOne"), L10nService::instance().tr(titleKey), column);
    for (const QString& choice : choices) {
        auto* b = new QPushButton(QStringLiteral("📁  ") + choice, box);
        b->setObjectName(QStringLiteral("studyChoice"));
        b->setProperty("choice", choice);
        b->setFlat(true);
        b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px; }"));
        // The answer is the bare entry, without the folder sign that the button text carries in
        // front. Each button holds its own copy of its entry.
        QObject::connect(b, &QPushButton::clicked, box, [box, choice] { ModalOverlay::finishFrom(box, choice); });
        column->addWidget(b);
    }
    auto opened = ModalOverlay::open(from, box);
    const QVariant answer = co_await std::move(opened);
    if (!answer.isValid()) co_return std::nullopt;
    co_return answer.toString();
}

} // namespace zelvora
