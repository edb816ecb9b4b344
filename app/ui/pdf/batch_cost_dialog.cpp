/*
 * Shows what a translation batch will cost and waits for the user's decision. The dialog works out
 * the price range while it is built, and its buttons end the overlay with true or false.
 * confirmBatchWithSnapshot opens it, awaits that value and hands the texts to the request service
 * when the batch is to start.
 */
#include "ui/pdf/batch_cost_dialog.h"

#include "services/ai/usage/batch_cost.h"
#include "services/ai/deep_seek_service.h"
#include "services/settings/l10n_service.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/lock/password_dialog_parts.h"
#include "ui/theme/palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvora {

BatchCostDialog::BatchCostDialog(qint64 chars, qint64 cells, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("batchCostDialog"));
    // Needed for a QWidget subclass to paint the white of its own style sheet.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("background: white; color: %1;").arg(palette::hex(palette::kSheetInk)));
    setMinimumWidth(340);
    const L10nService& l = L10nService::instance();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 14);
    column->setSpacing(10);
    auto* title = new QLabel(l.tr(QStringLiteral("transEstTitle")), this);
    title->setObjectName(QStringLiteral("batchCostTitle"));
    QFont f = title->font();
    f.setPixelSize(18);
    f.setBold(true);
    title->setFont(f);
    column->addWidget(title);
    // The estimate takes cells before chars, the reverse of this constructor; both are qint64, so
    // the compiler would not notice a swap.
    const QString range = batchCostRange(estimateBatchCost(cells, chars));
    auto* body = new QLabel(l.t(QStringLiteral("transEstBody"), {{QStringLiteral("chars"), QString::number(chars)},
                                                                 {QStringLiteral("cells"), QString::number(cells)},
                                                                 {QStringLiteral("cost"), range}}),
                            this);
    body->setObjectName(QStringLiteral("batchCostBody"));
    body->setWordWrap(true);
    column->addWidget(body);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    _cancel = passwordDialogButton(this, l.tr(QStringLiteral("commonCancel")), false);
    _start = passwordDialogButton(this, l.tr(QStringLiteral("transEstStart")), true);
    buttons->addWidget(_cancel);
    buttons->addWidget(_start);
    column->addLayout(buttons);
    connect(_cancel, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, QVariant(false)); });
    connect(_start, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, QVariant(true)); });
}

// Texts and language come by value, as they are used only after the wait, when the caller's own
// strings may be gone.
QCoro::Task<bool> confirmBatchWithSnapshot(QString texts, QWidget* screen, qint64 chars, QString targetLang,
                                           qint64 cells) {
    QPointer<QWidget> caller(screen);
    if (!caller || !caller->isVisible()) co_return false;
    auto* dialog = new BatchCostDialog(chars, cells);
    const QVariant answer = co_await ModalOverlay::open(caller, dialog);
    // An overlay that ends with an invalid value counts as Cancel.
    const bool start = answer.isValid() && answer.toBool();
    // Set before returning true, so the snapshot is in place when the caller goes on; after a
    // Cancel the former one stays untouched.
    if (start) DeepSeekService::instance().setBatchSnapshot(texts, targetLang);
    co_return start;
}

} // namespace zelvora
