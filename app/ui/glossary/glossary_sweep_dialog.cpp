/*
 * Lists the rules that a sweep of one lexicon file would apply, with the hits of each, and runs
 * the sweep or undoes the last one. The state is _rules, _busy and _message, and _render rebuilds
 * the widgets from it. The first show starts a scan; scan, sweep and undo are coroutines that
 * raise _busy, await the service, make sure the dialog still exists, store the outcome, render and
 * emit settled. A successful undo runs a scan inside itself, so that the list is up to date again.
 */
#include "ui/glossary/glossary_sweep_dialog.h"

#include "services/glossary/lexicon/lex_text.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/theme/scaled_font.h"
#include "util/debug_log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvora {

SweepDialog::SweepDialog(LexFile file, QWidget* parent) : QWidget(parent), _file(std::move(file)) {
    setObjectName(QStringLiteral("sweepDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    auto* title = new QLabel(lexMsg(QStringLiteral("sweepTitle")), this);
    QFont tf = title->font();
    tf.setPixelSize(17);
    tf.setBold(true);
    title->setFont(tf);
    title->setWordWrap(true);
    column->addWidget(title);

    auto* body = new QWidget(this);
    // The fixed size keeps the overlay from jumping when the progress bar and the content take
    // turns.
    body->setFixedSize(620, 460);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    _progress = new QProgressBar(body);
    _progress->setObjectName(QStringLiteral("sweepProgress"));
    // A range of 0 to 0 turns the bar into a moving busy sign without a percentage.
    _progress->setRange(0, 0);
    _progress->setTextVisible(false);
    bodyColumn->addWidget(_progress);

    _content = new QWidget(body);
    _content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* contentColumn = new QVBoxLayout(_content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    auto* explain = new QLabel(lexMsg(QStringLiteral("sweepExplain")), _content);
    explain->setWordWrap(true);
    QFont small = explain->font();
    scaleFontSize(small, small, 0.85);
    explain->setFont(small);
    contentColumn->addWidget(explain);
    _messageLabel = new QLabel(_content);
    _messageLabel->setObjectName(QStringLiteral("sweepMessage"));
    QFont bold = _messageLabel->font();
    bold.setBold(true);
    _messageLabel->setFont(bold);
    _messageLabel->setWordWrap(true);
    contentColumn->addWidget(_messageLabel);
    _list = new QListWidget(_content);
    _list->setObjectName(QStringLiteral("sweepRules"));
    _list->setWordWrap(true);
    _list->setUniformItemSizes(false);
    _list->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    _list->setSpacing(2);
    contentColumn->addWidget(_list, 1);
    _empty = new QLabel(lexMsg(QStringLiteral("sweepNothingNew")), _content);
    _empty->setObjectName(QStringLiteral("sweepEmpty"));
    _empty->setAlignment(Qt::AlignCenter);
    contentColumn->addWidget(_empty, 1);
    bodyColumn->addWidget(_content, 1);
    column->addWidget(body);

    auto* buttons = new QHBoxLayout;
    _undoButton = new QPushButton(lexMsg(QStringLiteral("sweepUndoLast")), this);
    _undoButton->setObjectName(QStringLiteral("sweepUndo"));
    _closeButton = new QPushButton(lexMsg(QStringLiteral("sweepClose")), this);
    _closeButton->setObjectName(QStringLiteral("sweepClose"));
    _sweepButton = new QPushButton(this);
    _sweepButton->setObjectName(QStringLiteral("sweepApply"));
    buttons->addWidget(_undoButton);
    buttons->addStretch(1);
    buttons->addWidget(_closeButton);
    buttons->addWidget(_sweepButton);
    column->addLayout(buttons);

    connect(_list, &QListWidget::itemChanged, this, &SweepDialog::_onItemChanged);
    connect(_closeButton, &QPushButton::clicked, this, [this] {
        Q_EMIT closeRequested();
        // An invalid QVariant is a close without a result. The button works during a scan or sweep
        // too, so the dialog may be destroyed while a coroutine is still waiting.
        ModalOverlay::finishFrom(this, QVariant());
    });
    connect(_undoButton, &QPushButton::clicked, this, [this] {
        // The coroutine starts at the call and runs on after its task object is dropped, so nobody
        // has to hold it.
        auto task = _undo();
        Q_UNUSED(task);
    });
    connect(_sweepButton, &QPushButton::clicked, this, [this] {
        auto task = _apply();
        Q_UNUSED(task);
    });
    // _busy is true from the start, so this first drawing shows the progress bar with the sweep
    // and undo buttons off, before any scan has begun.
    _render();
}

// Counts the hits of ticked rules only: 3 + 2 ticked, 10 + 0 unticked and 0 + 4 ticked make 9.
int SweepDialog::total() const {
    int n = 0;
    for (const SweepRule& r : _rules)
        if (r.on) n += r.lib + r.db;
    return n;
}

void SweepDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again; only the first may scan, or the
    // user's ticks would be lost.
    if (_started) return;
    _started = true;
    auto task = _scan();
    Q_UNUSED(task);
}

// Must follow every change of _rules, _busy or _message made outside a tick; it reads that state
// and changes none of it.
void SweepDialog::_render() {
    // Setting up an item emits itemChanged. Without this flag, setFlags on a new item, which has
    // no index or check state yet, would read as index 0 unticked and switch the first rule off.
    _rendering = true;
    _progress->setVisible(_busy);
    _content->setVisible(!_busy);
    _messageLabel->setText(_message);
    _messageLabel->setVisible(!_message.isEmpty());
    _list->clear();
    for (qsizetype i = 0; i < _rules.size(); ++i) {
        const SweepRule& r = _rules[i];
        const QString kind = lexMsg(r.kind == QLatin1String("ko") ? QStringLiteral("sweepKindKo") : QStringLiteral("sweepKindTr"));
        const QString sub = r.glossary + QStringLiteral(" · ") + kind + QStringLiteral(" · ") + lexMsg(QStringLiteral("sweepLibrary")) +
                            QLatin1Char(' ') + QString::number(r.lib) + QStringLiteral(" · DB ") + QString::number(r.db);
        auto* item = new QListWidgetItem(r.label() + QLatin1Char('\n') + sub, _list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(r.on ? Qt::Checked : Qt::Unchecked);
        // The index leads a tick back to its rule. It holds because each replacement of _rules is
        // followed by a new rendering before control returns to the event loop.
        item->setData(Qt::UserRole, int(i));
        // Two lines each, whatever font the Korean text falls back to.
        item->setSizeHint(QSize(0, _list->fontMetrics().lineSpacing() * 2 + 14));
    }
    _list->setVisible(!_rules.isEmpty());
    _empty->setVisible(_rules.isEmpty());
    _undoButton->setEnabled(!_busy);
    _closeButton->setEnabled(true);
    const int n = total();
    _sweepButton->setText(lexMsg(QStringLiteral("sweepApplyN"), {QString::number(n)}));
    // Ticked rules without a single hit leave nothing to do, so a total of 0 disables the button
    // as well.
    _sweepButton->setEnabled(!_busy && !_rules.isEmpty() && n > 0);
    // Shown and hidden parts take their room now, not on a later turn of the event loop.
    for (QWidget* w : {static_cast<QWidget*>(_content), _content->parentWidget(), static_cast<QWidget*>(this)})
        if (w && w->layout()) w->layout()->activate();
    _rendering = false;
}

void SweepDialog::_onItemChanged(QListWidgetItem* item) {
    if (_rendering || !item) return;
    const int i = item->data(Qt::UserRole).toInt();
    if (i < 0 || i >= _rules.size()) return;
    _rules[i].on = item->checkState() == Qt::Checked;
    const int n = total();
    // Only the button is refreshed. A full _render would clear the list and delete the very item
    // whose signal is being handled.
    _sweepButton->setText(lexMsg(QStringLiteral("sweepApplyN"), {QString::number(n)}));
    _sweepButton->setEnabled(!_busy && !_rules.isEmpty() && n > 0);
}

// Has no early return on _busy, unlike the sweep and the undo, because _undo calls it while busy
// itself.
QCoro::Task<> SweepDialog::_scan() {
    QPointer<SweepDialog> self(this);
    _busy = true;
    _message.clear();
    _render();
    try {
        QList<SweepRule> pending = sweepPending(_file);
        auto preview = sweepPreview(std::move(pending));
        QList<SweepRule> counted = co_await std::move(preview);
        // The pointer is null once the dialog has been destroyed during the wait; no member may be
        // touched before this test.
        if (!self) co_return;
        _rules = std::move(counted);
    } catch (const std::exception& e) {
        debugLog("SWP", QStringLiteral("scan failed: %1").arg(QString::fromUtf8(e.what())));
        if (!self) co_return;
        // Drops the rules of an earlier scan, then joins the normal ending, so that _busy is
        // cleared and settled is emitted after a failure too.
        _rules.clear();
    }
    _busy = false;
    _render();
    Q_EMIT settled();
}

QCoro::Task<> SweepDialog::_apply() {
    if (_busy) co_return;
    QPointer<SweepDialog> self(this);
    _busy = true;
    _render();
    SweepResult result;
    try {
        // Unticked rules go along with their flag off. The list is hidden while busy, so no tick
        // can change during the sweep.
        auto sweep = sweepApply(_file, _rules);
        result = co_await std::move(sweep);
    } catch (const std::exception& e) {
        debugLog("SWP", QStringLiteral("sweep failed: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!self) co_return;
    _busy = false;
    // An empty list disables the sweep button, so the same rules can't be applied twice in a row.
    _rules.clear();
    _message = lexMsg(QStringLiteral("sweepApplied"), {QString::number(result.lib), QString::number(result.db)});
    _render();
    Q_EMIT settled();
}

QCoro::Task<> SweepDialog::_undo() {
    if (_busy) co_return;
    QPointer<SweepDialog> self(this);
    _busy = true;
    _render();
    int n = 0;
    try {
        auto undo = sweepUndoLast(_file);
        n = co_await std::move(undo);
    } catch (const std::exception& e) {
        debugLog("SWP", QStringLiteral("undo failed: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!self) co_return;
    // Kept in a local because the scan below clears _message; it is set only after that scan.
    const QString message = n > 0 ? lexMsg(QStringLiteral("sweepUndone"), {QString::number(n)})
                                  : lexMsg(QStringLiteral("sweepNothingToUndo"));
    if (n > 0) {
        // This scan emits settled by itself with a blank message, so a successful undo signals
        // twice, the second time with its message in place.
        auto scan = _scan();
        co_await std::move(scan);
        if (!self) co_return;
    }
    // The scan has already cleared the flag when something was undone; this line serves the case
    // where there was nothing to undo.
    _busy = false;
    _message = message;
    _render();
    Q_EMIT settled();
}

QCoro::Task<> showGlossarySweep(QWidget* from, LexFile file) {
    auto* dialog = new SweepDialog(std::move(file));
    auto open = ModalOverlay::open(from, dialog);
    // The overlay's result is dropped; callers learn only that the dialog has closed.
    co_await std::move(open);
}

} // namespace zelvora
