/*
 * Takes a glossary change from a scan, through a modal dialog, to an applied plan that can be
 * undone. showGlossBroadcast builds the dialog, starts runScan beside it and waits for the overlay
 * to close; runScan reaches the dialog through a QPointer and fills it with the plan or with the
 * reason of a failure. The apply button copies the plan into a holder shared with the waiting
 * coroutine before the overlay finishes, so the apply step no longer needs the dialog. The onDone
 * callback is awaited after applying and again after an undo.
 */
#include "ui/research/gloss_broadcast_dialog.h"

#include "services/settings/l10n_service.h"
#include "ui/common/plain_label.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/sheets/modal_overlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace zelvora {

namespace {

// The function-local static starts empty, and runScan falls back to glbScan while it is.
GlbScanFn& scanOverride() {
    static GlbScanFn fn;
    return fn;
}

QString tx(const char* key) { return l10n().tr(QString::fromLatin1(key)); }


// Runs the scan and hands its result to the dialog while it is open; a closed dialog drops it.
QCoro::Task<> runScan(QPointer<GlossBroadcastDialog> dialog, QString en, QStringList olds, QString replacement,
                      QString label) {
    // The caller discards this task, so an exception has to end here; it becomes the text of
    // showFailed.
    try {
        // Named tasks, no co_await in a conditional or on a temporary: g++ 12 miscompiles both.
        QCoro::Task<GlbPlan> scanning =
            scanOverride() ? scanOverride()(en, olds, replacement, label) : glbScan(en, olds, replacement, label);
        const GlbPlan plan = co_await std::move(scanning);
        // The dialog may have been deleted while the scan was suspended; the QPointer is null then
        // and the plan is dropped.
        if (dialog) dialog->showPlan(plan);
    } catch (const std::exception& e) {
        if (dialog) dialog->showFailed(QString::fromUtf8(e.what()));
    }
}

// Works on its own copy of the undo record. onDone runs even when the context widget is gone; only
// the failure message needs it. An exception from onDone is reported like one from the undo
// itself.
QCoro::Task<> undoFrom(QPointer<QWidget> context, GlbUndo undo, GlbOnDone onDone) {
    try {
        QCoro::Task<> undoing = glbUndo(std::move(undo));
        co_await std::move(undoing);
        if (onDone) {
            QCoro::Task<> after = onDone();
            co_await std::move(after);
        }
    } catch (const std::exception& e) {
        if (context) TimedSnackBar::showIn(context, l10n().t(QStringLiteral("glbApplyFailed"),
                                                             {{QStringLiteral("reason"), QString::fromUtf8(e.what())}}));
    }
}

} // namespace

void glbSetScanForTests(GlbScanFn scan) { scanOverride() = std::move(scan); }

QString glbPairLine(const QStringList& olds, const QString& replacement) {
    const QString to = replacement.trimmed();
    QStringList parts;
    QStringList seen;
    for (const QString& raw : olds) {
        const QString old = raw.trimmed();
        // For olds "grace", " grace ", "a", "mercy" and replacement "mercy " only 'grace' →
        // 'mercy' remains: the second is a duplicate once trimmed, "a" is under two UTF-16 units,
        // and "mercy" already equals the new text. When nothing remains the line is empty, and
        // showPlan then heads its result with the label alone.
        if (old.size() < 2 || old == to || seen.contains(old)) continue;
        seen << old;
        parts << u'\'' + old + QStringLiteral("' → '") + to + u'\'';
    }
    return parts.join(QStringLiteral(" · "));
}

// Builds the searching state: the busy bar and status text show, while the result area and the
// apply button stay hidden until showPlan needs them.
GlossBroadcastDialog::GlossBroadcastDialog(const QString& label, const QString& pairLine, QWidget* parent)
    : QWidget(parent), _label(label), _pairLine(pairLine) {
    setObjectName(QStringLiteral("glbDialog"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    auto* title = plainWrappedLabel(tx("glbTitle"), QStringLiteral("glbTitle"), this);
    QFont f = title->font();
    f.setPixelSize(16);
    f.setBold(true);
    title->setFont(f);
    column->addWidget(title);

    auto* progress = new QHBoxLayout;
    progress->setSpacing(10);
    _busy = new QProgressBar(this);
    _busy->setObjectName(QStringLiteral("glbBusy"));
    // Equal minimum and maximum make the bar an endless busy indicator, since the scan reports no
    // progress.
    _busy->setRange(0, 0);
    _busy->setTextVisible(false);
    _busy->setFixedSize(40, 8);
    progress->addWidget(_busy, 0, Qt::AlignTop);
    _status = plainWrappedLabel(tx("glbSearching") + u'\n' + _pairLine, QStringLiteral("glbStatus"), this);
    progress->addWidget(_status, 1);
    column->addLayout(progress);

    _result = new QWidget(this);
    _result->setObjectName(QStringLiteral("glbResult"));
    _resultColumn = new QVBoxLayout(_result);
    _resultColumn->setContentsMargins(0, 0, 0, 0);
    _resultColumn->setSpacing(6);
    _result->hide();
    column->addWidget(_result);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    _later = new QPushButton(tx("glbLater"), this);
    _later->setObjectName(QStringLiteral("glbLater"));
    _apply = new QPushButton(tx("glbApplyAll"), this);
    _apply->setObjectName(QStringLiteral("glbApply"));
    _apply->setDefault(true);
    _apply->hide();
    buttons->addWidget(_later);
    buttons->addWidget(_apply);
    column->addLayout(buttons);
    // The invalid QVariant is what showGlossBroadcast reads as "do not apply".
    connect(_later, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, QVariant()); });
    // The plan is handed over before finishFrom, because the dialog and its _plan may not outlive
    // the closing overlay.
    connect(_apply, &QPushButton::clicked, this, [this] {
        if (_onApply) _onApply(_plan);
        ModalOverlay::finishFrom(this, true);
    });
}

// _plan stays empty and the apply button stays hidden, so a failed scan can only be dismissed.
void GlossBroadcastDialog::showFailed(const QString& reason) {
    _searching = false;
    _busy->hide();
    _status->setText(l10n().t(QStringLiteral("glbScanFailed"), {{QStringLiteral("reason"), reason}}));
    _later->setText(tx("glbLater"));
    _apply->hide();
    relayoutOverlay();
}

// The dialog takes its new size first, so that the overlay lays out the current one. There may be
// no overlay yet: a scan that finishes without suspending reports before showGlossBroadcast has
// opened it.
void GlossBroadcastDialog::relayoutOverlay() {
    adjustSize();
    if (ModalOverlay* overlay = ModalOverlay::of(this)) overlay->relayout();
}

// Adds its widgets to the result column without clearing it, so it is meant to run once per
// dialog.
void GlossBroadcastDialog::showPlan(const GlbPlan& plan) {
    _searching = false;
    _plan = plan;
    _busy->hide();
    _status->hide();
    // Repeats the pair line because the status label that showed it has just been hidden.
    auto* header = plainWrappedLabel(_pairLine.isEmpty() ? _label : _label + QStringLiteral("  ·  ") + _pairLine,
                        QStringLiteral("glbHeader"), _result);
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    header->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _resultColumn->addWidget(header);
    // With nothing to change the only way out is the close button, which finishes with the same
    // invalid value as "Later".
    if (plan.empty()) {
        _resultColumn->addWidget(plainWrappedLabel(tx("glbNothingLeft"), QStringLiteral("glbEmpty"), _result));
        _later->setText(tx("glbClose"));
        _apply->hide();
    } else {
        const auto count = [&](const char* key, qsizetype n) {
            return QStringLiteral("• ") + tx(key) + QStringLiteral(": ") + QString::number(n);
        };
        _resultColumn->addWidget(plainWrappedLabel(count("glbEdits", plan.edits.size()) + u'\n' + count("glbMakes", plan.makes.size()) +
                                          u'\n' + count("glbCards", plan.cards.size()),
                                      QStringLiteral("glbCounts"), _result));
        // Sorts a copy, so the plan kept for applying holds its own order. Larger counts come
        // first and equal counts go by label: B 2, A 2, C 5 becomes C, A, B.
        QList<QPair<QString, int>> places = plan.byPlace;
        std::stable_sort(places.begin(), places.end(), [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second > b.second : a.first < b.first;
        });
        QStringList lines;
        for (const auto& [label, n] : places) lines << QStringLiteral("  ") + label + QStringLiteral(" — ") + QString::number(n);
        auto* scroll = new QScrollArea(_result);
        scroll->setObjectName(QStringLiteral("glbPlaces"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* placesText = plainWrappedLabel(lines.join(u'\n'), QStringLiteral("glbPlacesText"), scroll);
        placesText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        scroll->setWidget(placesText);
        scroll->setMaximumHeight(kPlacesHeight);
        // A short list takes just its text height plus 4, while a long one is held at
        // kPlacesHeight and scrolls: a hint of 60 gives 64, a hint of 400 gives 180.
        scroll->setMinimumHeight(std::min(kPlacesHeight, placesText->sizeHint().height() + 4));
        _resultColumn->addWidget(scroll);
        auto* note = plainWrappedLabel(tx("glbInCode"), QStringLiteral("glbNote"), _result);
        QFont small = note->font();
        small.setPixelSize(12);
        note->setFont(small);
        _resultColumn->addWidget(note);
        _later->setText(tx("glbLater"));
        _apply->show();
    }
    _result->show();
    relayoutOverlay();
}

QCoro::Task<> showGlossBroadcast(QWidget* context, QString en, QString label, QString replacement, QStringList olds,
                                 GlbOnDone onDone) {
    // The widget can be destroyed during any of the awaits below, so it is watched instead of kept
    // as a bare pointer. A null context ends the call before a dialog is made.
    QPointer<QWidget> from(context);
    if (!from) co_return;
    auto* dialog = new GlossBroadcastDialog(label, glbPairLine(olds, replacement));
    QPointer<GlossBroadcastDialog> watched(dialog);
    (void)runScan(watched, en, olds, replacement, label);
    // The overlay owns the dialog; the plan is taken before it goes.
    auto chosen = std::make_shared<GlbPlan>();
    // The holder is shared between the dialog's callback and this coroutine, so the copied plan
    // survives the dialog.
    dialog->setOnApply([chosen](const GlbPlan& plan) { *chosen = plan; });
    QCoro::Task<QVariant> closing = ModalOverlay::open(from, dialog, false);
    const QVariant result = co_await std::move(closing);
    // "Later" and "Close" give an invalid result; the second test also stops when no plan was
    // handed over.
    if (!result.isValid() || chosen->empty()) co_return;
    try {
        QCoro::Task<GlbUndo> applying = glbApply(*chosen);
        const GlbUndo undo = co_await std::move(applying);
        // The callback is awaited even if the context is gone by now; that check follows it and
        // guards the message alone.
        if (onDone) {
            QCoro::Task<> after = onDone();
            co_await std::move(after);
        }
        if (!from) co_return;
        // Reopened entries count as edited: 3 edited and 2 reopened are shown as 5.
        const QString message =
            l10n().t(QStringLiteral("glbSummary"), {{QStringLiteral("edited"), int(undo.edited.size() + undo.reopened.size())},
                                                    {QStringLiteral("created"), int(undo.created.size())},
                                                    {QStringLiteral("cards"), int(undo.cards.size())}});
        TimedSnackBarOptions options;
        options.duration = TimedSnackBar::kMaxDuration;
        // The action holds its own copy of the undo record, as it can be clicked after this
        // coroutine has ended.
        options.action = SnackBarAction{tx("glbUndo"), [from, undo, onDone] { (void)undoFrom(from, undo, onDone); }};
        TimedSnackBar::showIn(from, message, options);
    } catch (const std::exception& e) {
        if (from)
            TimedSnackBar::showIn(from, l10n().t(QStringLiteral("glbApplyFailed"),
                                                 {{QStringLiteral("reason"), QString::fromUtf8(e.what())}}));
    }
}

} // namespace zelvora
