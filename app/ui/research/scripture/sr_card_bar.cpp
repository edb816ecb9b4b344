/*
 * Builds the control row that stands over a local paragraph's text, runs the re-analysis and
 * refresh of one card, and keeps the highlight of the words a check touched. A tap on the
 * re-analysis chip runs _reanalyzeCell, which corrects terms first and then hands the cell to
 * _refreshCell; that reads the outcome from srCardState() and reports it to the user and through
 * refreshEnded. The engine chip redraws itself from two notifiers, while the flip and flash chips
 * write to the page state. The coroutines hold QPointers to the host and to this object, since
 * either may be deleted while they wait.
 */
#include "ui/research/scripture/sr_cards.h"

#include "services/research/cards/sr_card_engine.h"
#include "services/research/cards/sr_card_refresh.h"
#include "services/research/cards/sr_cell_refix.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/flow_layout.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/reader/revision/rev_talk_panel.h"
#include "ui/research/scripture/sr_page_state.h"
#include "ui/research/scripture/sr_card_widgets.h"
#include "ui/research/scripture/sr_text.h"
#include "ui/research/scripture/sr_tr.h"
#include "ui/research/sr_card_engine_dialog.h"
#include "ui/settings/ai_setup_notice.h"
#include "util/run_logged.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <algorithm>

namespace zelvora {

namespace {

bool barKo() { return L10nService::instance().uiLanguage() == QLatin1String("ko"); }

} // namespace

// The limit includes the ellipsis: a reason of exactly kSrReasonBarMax characters comes back
// whole, while one character more loses its last two and gains "…", which makes it kSrReasonBarMax
// long again. Sizes count UTF-16 units, as QString does.
QString srReasonForBar(const QString& reason) {
    if (reason.size() <= kSrReasonBarMax) return reason;
    return reason.left(kSrReasonBarMax - 1) + QStringLiteral("…");
}

// Shows the bar first and then switches its labels to plain text, because a QLabel left to detect
// the format would render a message such as "<b>x</b>" as markup. The optional action is a label
// paired with its callback; without one the bar has no action set.
void srPlainSnack(QWidget* host, const QString& message, std::optional<std::pair<QString, std::function<void()>>> action) {
    TimedSnackBarOptions options;
    if (action) options.action = SnackBarAction{action->first, action->second};
    TimedSnackBar* bar = TimedSnackBar::showIn(host, message, options);
    // A provider's reason is no markup: shown as the characters it holds.
    if (bar)
        for (QLabel* l : bar->findChildren<QLabel*>()) l->setTextFormat(Qt::PlainText);
}

// The page's state object is both the QObject parent, so this object dies with the page, and the
// host widget for snack bars and dialogs. _host is null if that object is not a widget.
SrCards::SrCards(SrPageState* page)
    : QObject(page->stateObject()), _page(page), _host(qobject_cast<QWidget*>(page->stateObject())) {}

// Puts the controls and the tool icons into the same grid cell so that they overlap instead of
// taking two rows. The controls go in first, and the icons are optional: with tools null the bar
// holds the controls alone.
QWidget* SrCards::_reanalyzeBar(const SrCell& cell, QWidget* tools, QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("srReanalyzeBar"));
    auto* stack = new QGridLayout(bar);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(_reanalyzeWrap(cell, bar), 0, 0);
    // The tool icons lie over the room the controls keep free at their bottom right.
    if (tools) stack->addWidget(tools, 0, 0, Qt::AlignRight | Qt::AlignBottom);
    return bar;
}

// Lays out the analysis mark, engine chip, re-analysis chip, talk button, flip switch and an empty
// spacer in a flow that wraps when the column is narrow.
QWidget* SrCards::_reanalyzeWrap(const SrCell& cell, QWidget* parent) {
    auto* wrap = new QWidget(parent);
    wrap->setObjectName(QStringLiteral("srReanalyzeWrap"));
    auto* flow = new FlowLayout(wrap, 6, 4);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->addWidget(_anaMark(cell, wrap));
    flow->addWidget(_engineChip(wrap));

    // Read once, while the row is built: the chip stays disabled until the row is built again
    // after the state has left "busy". This keeps a second run from being started here while one
    // is under way.
    const bool busy = srCardState().value().value(cell.paraUid) == QLatin1String("busy");
    auto* again = new SrTapChip(QStringLiteral("⟳ ") + srTr("srReanalyze"), QColor::fromRgba(0xFF00796B), Qt::transparent,
                                Qt::transparent, 1, 6, srEnFont(11), wrap);
    again->setObjectName(QStringLiteral("srReanalyze"));
    again->setBold(true);
    again->setEnabled(!busy);
    QPointer<QWidget> page(_host);
    // The cell is captured by value, since the reference passed to this method need not outlive
    // the row.
    connect(again, &SrTapChip::clicked, this, [this, cell] { runLogged(QStringLiteral("sr.reanalyze"), _reanalyzeCell(cell)); });
    flow->addWidget(again);

    if (cell.pid > 0) {
        // The button is created on the host and then moved into the row, so it is laid out and
        // deleted with the row. A cell without a positive pid gets no talk button.
        QToolButton* talk = revCellTalkButton(_host, cell.pid, 14, _page->dock());
        talk->setParent(wrap);
        flow->addWidget(talk);
    }

    const bool on = _page->_flipOn;
    auto* flip = new SrTapChip((on ? QStringLiteral("◉ ") : QStringLiteral("○ ")) + srTr("srFlip"),
                               QColor::fromRgba(on ? 0xFF00695C : 0xFF90A4AE), Qt::transparent, Qt::transparent, 1, 6,
                               srEnFont(11), wrap);
    flip->setObjectName(QStringLiteral("srFlipSwitch"));
    flip->setToolTip(srTr("srFlipTip"));
    // state is a raw pointer, so the QPointer to the host is checked before it is used: both stand
    // for the same page.
    connect(flip, &SrTapChip::clicked, this, [page, state = _page] {
        if (page) state->_setFlipOn(!state->_flipOn);
    });
    flow->addWidget(flip);

    // An invisible spacer at the end of the flow. The text tools drawn over it are up to four
    // buttons of 22 pixels, 88 by 22 in total, so 104 by 26 leaves them free of the controls even
    // when the flow wraps.
    auto* room = new QWidget(wrap);
    room->setObjectName(QStringLiteral("srToolRoom"));
    room->setFixedSize(104, 26);
    flow->addWidget(room);
    return wrap;
}

namespace {

// True when at least one listed engine is ready; an empty list gives false, which hides the engine
// chip.
bool srAnyEngineReady() {
    const QList<SrEngineEntry> engines = srCardEngineList().value();
    return std::any_of(engines.cbegin(), engines.cend(), [](const SrEngineEntry& e) { return e.ready; });
}

} // namespace

// Builds the chip that names the current engine and opens the engine menu. An empty engine name
// counts as the warning case: orange colours, the generic label and srWarn set to true.
QWidget* SrCards::_engineChip(QWidget* parent) {
    // The chosen engine's name only when it can run; "engine" to choose another when one can.
    const QString name = srCardEngineName().value();
    const bool warn = name.isEmpty();
    const QString text = (name.isEmpty() ? srTr("srEngine") : name) + QStringLiteral(" ▾");
    auto* chip = new SrTapChip(text, QColor::fromRgba(warn ? 0xFFE65100 : 0xFF00695C),
                               QColor::fromRgba(warn ? 0xFFFFF3E0 : 0xFFF1F5F4),
                               QColor::fromRgba(warn ? 0xFFFFB74D : 0xFFB2DFDB), 1, 10, srEnFont(10.5), parent);
    chip->setObjectName(QStringLiteral("srEngineChip"));
    chip->setProperty("srWarn", warn);
    chip->setToolTip(srTr("srEngineTip"));
    // No engine at all: no chip; the analysis itself says where to set one.
    chip->setVisible(srAnyEngineReady());
    // The name and the engines change through their notifiers: the chip follows them without a
    // rebuild of the row.
    const auto follow = [chip] {
        // Reads the notifiers again instead of using captured values, so each change is drawn from
        // the current name and list. The colours and the visibility rule must stay the same as
        // those set at creation, or the chip would change its look at the first notification.
        const QString n = srCardEngineName().value();
        const bool w = n.isEmpty();
        chip->setText((n.isEmpty() ? srTr("srEngine") : n) + QStringLiteral(" ▾"));
        chip->setColours(QColor::fromRgba(w ? 0xFFE65100 : 0xFF00695C), QColor::fromRgba(w ? 0xFFFFF3E0 : 0xFFF1F5F4),
                         QColor::fromRgba(w ? 0xFFFFB74D : 0xFFB2DFDB));
        chip->setProperty("srWarn", w);
        chip->setVisible(srAnyEngineReady());
    };
    // The chip is the context object of both connections, so they end with it and follow never
    // runs on a deleted chip.
    connect(&srCardEngineName(), &ChangeNotifier::changed, chip, follow);
    connect(&srCardEngineList(), &ChangeNotifier::changed, chip, follow);
    QPointer<QWidget> page(_host);
    connect(chip, &SrTapChip::clicked, this, [chip, page] {
        // Called before the current id and the list are read, so that the menu marks the row of
        // the engine chosen by then.
        srLoadEngineName();
        auto* menu = new QMenu(chip);
        menu->setObjectName(QStringLiteral("srEngineMenu"));
        // A new menu is made for each tap; this attribute deletes it on closing, so that menus do
        // not pile up under the chip.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const QString current = srCardEngineId().value();
        for (const SrEngineEntry& e : srCardEngineList().value()) {
            auto* action = new QWidgetAction(menu);
            auto* row = new SrEngineMenuRow(e, e.id == current, barKo() ? QStringLiteral("키 없음") : L10nService::instance().tE(QStringLiteral("no key")), menu);
            action->setDefaultWidget(row);
            // An engine that is not ready stays in the list, with its missing key named in the
            // row, but cannot be picked.
            action->setEnabled(e.ready);
            action->setData(e.id);
            // The row is a widget inside a QWidgetAction and reports the choice through its own
            // signal, so the menu has to be closed by hand. The id is copied, as the loop entry is
            // gone by then.
            connect(row, &SrEngineMenuRow::chosen, menu, [menu, id = e.id] {
                menu->close();
                srSetCardEngine(id);
            });
            menu->addAction(action);
        }
        menu->addSeparator();
        QAction* all = menu->addAction(srTr("srEngineChoose"));
        all->setObjectName(QStringLiteral("srEngineDialogEntry"));
        connect(all, &QAction::triggered, menu, [page] {
            // The host goes in as a parameter, not as a capture: parameters are copied into the
            // coroutine frame, while captures would die with the temporary lambda at the first
            // suspension.
            if (page) runLogged(QStringLiteral("sr.pickEngine"), [](QPointer<QWidget> p) -> QCoro::Task<> {
                if (!p) co_return;
                QCoro::Task<bool> picking = srPickEngine(p);
                co_await picking;
            }(page));
        });
        menu->popup(chip->mapToGlobal(QPoint(0, chip->height())));
    });
    return chip;
}

// Corrects the terms of one cell and then refreshes its card. The cell is taken by value because
// the coroutine outlives the click that started it. A failed correction is reported but does not
// stop the refresh.
QCoro::Task<> SrCards::_reanalyzeCell(SrCell cell) {
    QPointer<QWidget> page(_host);
    QPointer<SrCards> self(this);
    std::optional<CellRefixResult> result;
    QString error;
    try {
        QCoro::Task<CellRefixResult> refixing = cellRefixTerms(cell.pid, cell);
        result = co_await refixing;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // result is empty exactly when the correction threw, so error holds the exception's text here.
    if (!result && page && page->isVisible())
        srPlainSnack(page, srTr("srRefixFailed") + QStringLiteral(": ") + srReasonForBar(error));
    const bool changed = result && (result->count > 0 || result->made);
    if (changed && page && page->isVisible()) {
        QStringList pairs;
        // At most four pairs are named, to keep the bar short: with seven corrections the first
        // four appear and the other three are left out.
        for (qsizetype i = 0; i < result->pairs.size() && i < 4; ++i)
            pairs << result->pairs[i].first + QStringLiteral(" → ") + result->pairs[i].second;
        srPlainSnack(page, srTr(result->made ? "srRefixMade" : "srRefixFixed") + QStringLiteral(" (") +
                               pairs.join(QStringLiteral(" · ")) + QLatin1Char(')'));
    }
    if (!self) co_return;
    // changed is passed as quietSame: once the user has read that terms were corrected, a notice
    // that the card stayed the same would contradict it.
    QCoro::Task<> refreshing = _refreshCell(cell, false, changed);
    co_await refreshing;
}

// Refreshes one card and reports the outcome. The options are filled before the first wait, while
// the page is known to exist. With quietSame set, the "same" result gives no notice; failures are
// still shown.
QCoro::Task<> SrCards::_refreshCell(SrCell cell, bool force, bool quietSame) {
    QPointer<QWidget> page(_host);
    QPointer<SrCards> self(this);
    SrRefreshOptions options;
    options.paraUid = cell.paraUid;
    options.bookTitle = _page->_srBookTitle();
    options.chapterTitle = _page->_chLabel(cell.ch);
    options.force = force;
    QCoro::Task<bool> refreshing = srCardRefresh(cell.pid, std::move(options));
    const bool ok = co_await refreshing;
    // The boolean alone does not say why a refresh ended as it did; the reason is in the state
    // text kept under the cell's paraUid, so it is read after the wait.
    const QString state = srCardState().value().value(cell.paraUid);
    if (state == QLatin1String("same") && page && page->isVisible() && !quietSame) {
        // Offers to run the refresh again with force set to true. The callback may run long after
        // this coroutine has ended, hence the copied cell and the guarded pointer.
        srPlainSnack(page, srTr("srCardSame"), std::pair{srTr("srCardSameAgain"), std::function<void()>([self, cell] {
                                                     if (self)
                                                         runLogged(QStringLiteral("sr.refresh"), self->_refreshCell(cell, true));
                                                 })});
    }
    if (!ok && state == QLatin1String("noai") && page && page->isVisible()) showAiSetupNotice(page);
    if (!ok && state.startsWith(QLatin1String("fail:")) && page && page->isVisible()) {
        // Drops the five characters of "fail:", so "fail:timeout" becomes "timeout". The bar shows
        // a shortened reason, and the details action receives the full one.
        const QString reason = state.mid(5);
        srPlainSnack(page, srTr("srCardFailed") + QStringLiteral(": ") + srReasonForBar(reason),
                     std::pair{srTr("srCardDetails"), std::function<void()>([self, reason] {
                                   if (self) self->_showCardFail(reason);
                               })});
    }
    // Sent after success and failure alike, and also when the page is hidden, so a listener learns
    // the end of the run even if no notice was shown.
    if (self) emit refreshEnded(cell.paraUid, ok);
}

// Shows the full reason in a modal box with a close button.
void SrCards::_showCardFail(const QString& reason) {
    // Created without a parent: it is handed to the overlay below, or deleted there if the page
    // has gone in the meantime.
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("srCardFailDialog"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(20, 18, 20, 14);
    col->setSpacing(10);
    auto* title = new QLabel(srTr("srCardFailTitle"), box);
    QFont f = title->font();
    f.setPixelSize(16);
    f.setBold(true);
    title->setFont(f);
    col->addWidget(title);
    // Plain, selectable and scrolling: a reason may be long and may hold anything.
    auto* text = new QPlainTextEdit(box);
    text->setObjectName(QStringLiteral("srCardFailReason"));
    text->setReadOnly(true);
    text->setPlainText(reason);
    text->setFixedWidth(520);
    text->setMaximumHeight(360);
    text->setMinimumHeight(80);
    col->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(srTr("srClose"), box);
    close->setObjectName(QStringLiteral("srCardFailClose"));
    buttons->addWidget(close);
    col->addLayout(buttons);
    connect(close, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, QVariant()); });
    runLogged(QStringLiteral("sr.cardFail"), [](QPointer<QWidget> page, QWidget* content) -> QCoro::Task<> {
        if (!page) {
            delete content;
            co_return;
        }
        QCoro::Task<QVariant> shown = ModalOverlay::open(page, content);
        co_await shown;
    }(QPointer<QWidget>(_host), box));
}

// Builds a chip that turns the highlight of one group of terms on or off. The tooltip lists one
// entry per line, as "en  before → after", or without the arrow when both texts are equal.
QWidget* SrCards::_flashChip(const SrCell& cell, const QString& kind, const QString& label,
                             const QList<SrGlossTriple>& entries, QColor background, QColor ink, QWidget* parent) {
    // Kind and paraUid together name one chip. The page holds a single such key, so switching one
    // chip on replaces the highlight of another.
    const QString key = kind + QLatin1Char('|') + cell.paraUid;
    const bool active = _page->_flashKey == key;
    QStringList tip;
    for (const SrGlossTriple& e : entries)
        tip << (e.before == e.after ? e.en + QStringLiteral("  ") + e.before
                                    : e.en + QStringLiteral("  ") + e.before + QStringLiteral(" → ") + e.after);
    QColor fill = background;
    // The inactive chip is drawn faintly, while the click handler below keeps the unfaded
    // background for the text highlight.
    if (!active) fill.setAlphaF(0.18);
    QColor line = ink;
    line.setAlphaF(active ? 0.9 : 0.45);
    auto* chip = new SrTapChip(QStringLiteral("🖍 ") + label, ink, fill, line, active ? 1.4 : 1.0, 9, srEnFont(10), parent);
    chip->setObjectName(QStringLiteral("srFlash:") + kind);
    chip->setProperty("srActive", active);
    chip->setToolTip(tip.join(QLatin1Char('\n')));
    QPointer<QWidget> page(_host);
    QSet<QString> terms;
    // Terms shorter than two characters after trimming are left out, so a lone letter or syllable
    // does not light up across the paragraph. The set also merges equal texts, such as a before
    // that equals its after.
    for (const SrGlossTriple& e : entries)
        for (const QString& t : {e.en, e.before, e.after})
            if (t.trimmed().size() >= 2) terms.insert(t.trimmed());
    connect(chip, &SrTapChip::clicked, this, [page, state = _page, key, active, pid = cell.pid, background, terms] {
        if (!page) return;
        // active is the state at the time the chip was built; the rebuild that follows each tap is
        // what brings the new state into view.
        if (active) {
            state->_flashKey.clear();
            state->_flashPid = 0;
            state->_flashTerms.clear();
        } else {
            state->_flashKey = key;
            state->_flashPid = pid;
            state->_flashColor = background;
            state->_flashTerms = terms;
        }
        state->rebuild();
    });
    return chip;
}

// Matches the whole trimmed text against the terms, not parts of it: with "grace" in the set, "
// grace " matches and "graceful" does not. The pid check limits the highlight to one paragraph,
// and a pid below 1 never matches, which covers the cleared value 0.
bool SrCards::_flashOn(qint64 pid, const QString& text) const {
    if (pid < 1 || pid != _page->_flashPid) return false;
    const QString t = text.trimmed();
    return !t.isEmpty() && _page->_flashTerms.contains(t);
}

// Takes the format by value and hands it back, with the background set when the text is
// highlighted and otherwise unchanged.
QTextCharFormat SrCards::_flashSt(QTextCharFormat style, qint64 pid, const QString& text) const {
    if (_flashOn(pid, text)) style.setBackground(_page->_flashColor);
    return style;
}

} // namespace zelvora
