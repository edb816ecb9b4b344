/*
 * Takes a set of research cells from a request to a running analysis: prepare, ask, show progress,
 * run. The coroutine builds one shared batch, stops early if preparation does not report ready,
 * then awaits a modal whose text is read from that prepared batch. A Start answer opens the
 * floating panel, which shares the batch and follows it while run() is awaited here. The context
 * widget can vanish while the coroutine is suspended, so it is held through a guarded pointer.
 */
#include "ui/research/sr_card_batch_dialog.h"

#include "services/library/bilingual_text.h"
#include "services/research/cards/sr_card_batch.h"
#include "ui/common/plain_label.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/research/sr_card_batch_panel.h"
#include "util/debug_log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvora {

QWidget* srCardBatchConfirm(const SrCardBatch& batch) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("srBatchConfirm"));
    box->setMinimumWidth(460);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(22, 18, 22, 16);
    column->setSpacing(8);
    auto* title = plainWrappedLabel(koOrE("연구 카드 분석", "Research card analysis") + QStringLiteral(" \u00B7 ") + batch.scope(),
                       QStringLiteral("srBatchConfirmTitle"), box);
    title->setStyleSheet(QStringLiteral("font-size:17px;font-weight:700;"));
    column->addWidget(title);
    const QString dot = QStringLiteral(" \u00B7 ");
    QStringList body;
    body << koOrE("셀", "Cells") + u' ' + QString::number(batch.n()) + QStringLiteral(" \u2014 ") +
                koOrE("한국어 칸만 다시", "Korean fields only") + u' ' + QString::number(batch.refreshCount()) + dot +
                koOrE("카드 전체 다시(영어 판 다름)", "whole card (English differs)") + u' ' +
                QString::number(batch.buildCount());
    body << koOrE("엔진", "Engine") + QStringLiteral(": ") + batch.engineName() + dot + batch.engine().target.model;
    // The test is whether an estimate exists, not how large it is: an estimate of 0 shows as
    // US$0.00, and the "no price" text is kept for a missing one.
    body << (batch.estimate() ? koOrE("예상 금액", "Estimate") + QStringLiteral(": US$") + QString::number(*batch.estimate(), 'f', 2)
                              : koOrE("예상 금액: 단가 없음", "Estimate: no price"));
    // A limit of 0 or less adds no line, which shifts the numbering below: the overlay note is
    // srBatchLine4 without a limit and srBatchLine5 with one.
    if (batch.limit() > 0)
        body << koOrE("지출 한도", "Spend limit") + QStringLiteral(": US$") + QString::number(batch.limit(), 'f', 2);
    body << koOrE("결과는 이 기기의 덮어쓰기 층에 들어가고, 검사를 지난 것만 반영됩니다.",
                  "Results go to this device\u2019s overlay; only validated ones apply.");
    for (int i = 0; i < body.size(); ++i)
        column->addWidget(plainWrappedLabel(body[i], QStringLiteral("srBatchLine%1").arg(i + 1), box));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(koOrE("취소", "Cancel"), box);
    cancel->setObjectName(QStringLiteral("srBatchCancel"));
    auto* start = new QPushButton(koOrE("시작", "Start"), box);
    start->setObjectName(QStringLiteral("srBatchStart"));
    start->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(start);
    column->addLayout(buttons);
    // The bool given here comes back as the QVariant that srCardRunBatch awaits; an invalid
    // QVariant would also read as false there, so nothing but a true value starts the run.
    QObject::connect(cancel, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, false); });
    QObject::connect(start, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, true); });
    return box;
}

QCoro::Task<> srCardRunBatch(QWidget* context, QList<SrCell> cards, QString bookTitle,
                             std::function<QString(const QString&)> chapterLabel, QString scope) {
    const QPointer<QWidget> from(context);
    auto batch = std::make_shared<SrCardBatch>(cards, std::move(bookTitle), std::move(chapterLabel), std::move(scope));
    const SrCardBatch::Prep prep = batch->prepare();
    if (prep != SrCardBatch::Prep::ready) {
        // An empty whyNot() ends the request silently, as does a context that is already gone.
        if (from && !batch->whyNot().isEmpty()) SnackBarHost::showMessage(from, batch->whyNot());
        co_return;
    }
    if (!from) co_return;
    QCoro::Task<QVariant> asking = ModalOverlay::open(from, srCardBatchConfirm(*batch));
    const QVariant answer = co_await asking;
    if (!from || !answer.toBool()) co_return;
    // The panel lives on the window's top layer, not on the screen: it outlives the screen.
    SrCardBatchPanel::open(from, batch);
    // A std::exception from the run ends in the log and does not reach the awaiting caller. The
    // coroutine's own shared pointer keeps the batch alive for the whole run, even if the panel
    // was not created.
    try {
        QCoro::Task<> running = batch->run();
        co_await running;
    } catch (const std::exception& e) {
        debugLog("SRB", QStringLiteral("batch failed: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace zelvora
