/*
 * Shows a running card batch as a small frame on the window's top layer, with one button that
 * first stops the batch and later closes the frame. The batch's changed signal drives _sync(),
 * which rereads the state, rewrites the texts, resizes the frame and repositions it. An event
 * filter on the layer repeats the positioning when the layer changes. The layer owns the panel as
 * its parent, while the batch is shared with the code that runs it.
 */
#include "ui/research/sr_card_batch_panel.h"

#include "services/library/bilingual_text.h"
#include "services/research/cards/sr_card_batch.h"
#include "ui/common/feedback/snack_bar_host.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvora {

// Returns null when the context yields no top layer; no panel exists then, and the batch itself is
// untouched.
SrCardBatchPanel* SrCardBatchPanel::open(QWidget* context, std::shared_ptr<SrCardBatch> batch) {
    QWidget* layer = SnackBarHost::surfaceFor(context);
    if (!layer) return nullptr;
    auto* panel = new SrCardBatchPanel(std::move(batch), layer);
    panel->show();
    panel->raise();
    return panel;
}

SrCardBatchPanel::SrCardBatchPanel(std::shared_ptr<SrCardBatch> batch, QWidget* layer)
    : QFrame(layer), _batch(std::move(batch)) {
    setObjectName(QStringLiteral("srBatchPanel"));
    setFixedWidth(kWidth);
    setStyleSheet(QStringLiteral("QFrame#srBatchPanel{background:#FFFFFF;border:1px solid #D0D0D0;border-radius:10px;}"));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 70));
    setGraphicsEffect(shadow);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 10, 12);
    column->setSpacing(6);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(QStringLiteral("\u27F3"), this);
    icon->setStyleSheet(QStringLiteral("font-size:18px;color:#6A1B9A;"));
    top->addWidget(icon);
    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("srBatchTitle"));
    _title->setTextFormat(Qt::PlainText);
    _title->setStyleSheet(QStringLiteral("font-weight:700;"));
    top->addWidget(_title, 1);
    _action = new QPushButton(this);
    _action->setObjectName(QStringLiteral("srBatchAction"));
    _action->setFlat(true);
    top->addWidget(_action);
    column->addLayout(top);
    _progress = new QLabel(this);
    _progress->setObjectName(QStringLiteral("srBatchProgress"));
    _progress->setTextFormat(Qt::PlainText);
    _progress->setWordWrap(true);
    column->addWidget(_progress);
    // The role is decided at click time from finished(), the same state that sets the button's
    // label. Stopping leaves the panel open so the outcome can still be read. Deletion is deferred
    // because the click comes from a child of this panel.
    connect(_action, &QPushButton::clicked, this, [this] {
        if (_batch->finished()) deleteLater();
        else _batch->stop();
    });
    connect(_batch.get(), &SrCardBatch::changed, this, [this] { _sync(); });
    layer->installEventFilter(this);
    // The labels and button have no text until this first call, which must come after all three
    // are created.
    _sync();
}

QString SrCardBatchPanel::title() const {
    return _title->text();
}

QString SrCardBatchPanel::progressText() const {
    return _progress->text();
}

void SrCardBatchPanel::_sync() {
    const bool done = _batch->finished();
    _title->setText(done ? koOrE("연구 카드 분석 끝", "Card analysis finished")
                         : koOrE("연구 카드 분석 중", "Analyzing cards") + QStringLiteral(" \u00B7 ") + _batch->scope());
    _action->setText(done ? koOrE("닫기", "Close") : koOrE("중지", "Stop"));
    _progress->setText(_batch->progress());
    // The size has to be settled first, because _place() computes the top edge from the current
    // height.
    adjustSize();
    _place();
}

void SrCardBatchPanel::_place() {
    QWidget* layer = parentWidget();
    if (!layer) return;
    // Anchors the lower left corner: with a layer 800 high and a panel 90 high, y is 800 - 90 - 16
    // = 694 and x is 16.
    move(kMargin, layer->height() - height() - kMargin);
    raise();
}

bool SrCardBatchPanel::eventFilter(QObject* watched, QEvent* event) {
    // A new child of the layer would stack above the panel, so that event also leads to _place()
    // and its raise(). The event is only observed and still goes to the base class.
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded))
        _place();
    return QFrame::eventFilter(watched, event);
}

} // namespace zelvora
