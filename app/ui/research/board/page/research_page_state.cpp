/*
 * Holds what the research page and its full-screen copy work on, and carries out the operations
 * they share: filtering events and stories, moving views to the anchor year, recording searches,
 * and adding or deleting columns. Two process-wide structs keep view choices across pages, while
 * the rest belongs to one page and dies with it. Changes go through rebuild(), which applies them
 * and then tells the page and the copy. Coroutines keep a QPointer to the state and test mounted()
 * before they redraw.
 */
#include "ui/research/board/page/research_page_state.h"

#include "services/reading/search_history.h"
#include "services/research/board/research_cells.h"
#include "services/research/board/research_store.h"
#include "services/settings/l10n_service.h"
#include "services/research/board/research_tracks.h"
#include "services/research/board/rs_presets.h"
#include "services/shell/signal_wait.h"
#include "ui/research/board/page/research_track_dialogs.h"

#include <QDateTime>
#include <QTimer>

namespace zelvora {

// One instance, made at the first call. It is returned by reference, so callers write through
// accessors such as rsMvMode() directly.
RsViewState& rsView() {
    static RsViewState state;
    return state;
}

RsPageVars& rsPage() {
    static RsPageVars vars;
    return vars;
}

// The text controls are children of the state, so what they hold survives a rebuild of the widgets
// that show them.
TavirResearchPageState::TavirResearchPageState(QWidget* page)
    : QObject(page), _stTitleCtl(new RsTextCtl(this)), _stYearCtl(new RsTextCtl(this)), _stMonCtl(new RsTextCtl(this)),
      _stDayCtl(new RsTextCtl(this)), _stPeriodCtl(new RsTextCtl(this)), _stBodyCtl(new RsTextCtl(this)), _page(page) {
    _mvFilter.setGradeSorter(&rsSortByGrade);
}

// The change runs synchronously and before the mounted check, so callers may capture locals by
// reference, and shared values are updated even after the page has gone.
void TavirResearchPageState::rebuild(const std::function<void()>& change) {
    if (change) change();
    if (!mounted()) return;
    Q_EMIT rebuilt();
    if (_fullRebuild) _fullRebuild();
}

// Created at first use and then reused, so the typed query stays when the view is rebuilt. The two
// controls below work the same way.
RsTextCtl* TavirResearchPageState::_sbQueryCtl() {
    if (!_sbQuery) _sbQuery = new RsTextCtl(this);
    return _sbQuery;
}

RsTextCtl* TavirResearchPageState::_mvQueryCtl() {
    if (!_mvQuery) _mvQuery = new RsTextCtl(this);
    return _mvQuery;
}

RsTextCtl* TavirResearchPageState::_yearJumpCtl() {
    if (!_yearJump) _yearJump = new RsTextCtl(this);
    return _yearJump;
}

std::shared_ptr<const RsEventList> TavirResearchPageState::_mvEventsFor(const RsMvCondition& cond) {
    const ResearchStore& store = researchStore();
    // The last argument is true while database cards are loaded but the one-time switch-off of the
    // columns has not yet run.
    return _mvFilter.events(store, _books, cond, store.fromDb && !rsMvAllOffDone());
}

// Combines the caller's query with the process-wide column, kind and grade choices; _warmPresets
// takes a preset's condition instead and goes through the same filter.
std::shared_ptr<const RsEventList> TavirResearchPageState::_mvEvents(const QString& query) {
    return _mvEventsFor({query, rsMvOffG(), rsKindOn(), rsGradeOn(), zelvora::rsGradeSort()});
}

std::shared_ptr<const RsStoryList> TavirResearchPageState::_mvStories(const QString& query) {
    return _mvFilter.stories(researchStore(), _books, query, _mvStoriesOn);
}

QCoro::Task<> TavirResearchPageState::_warmPresets() {
    QPointer<TavirResearchPageState> self(this);
    // A copy: the list may be replaced while the warming waits.
    const QList<RsPreset> presets = rsPresets();
    for (const RsPreset& preset : presets) {
        auto waiting = sleepFor(std::chrono::milliseconds(kWarmStepMs), self.data());
        const bool waited = co_await std::move(waiting);
        // The state may have been destroyed or disposed during the pause, so this is checked
        // before each filter run.
        if (!waited || !self || !self->mounted()) co_return;
        const std::optional<RsMvCondition> cond = rsPresetCondition(preset);
        if (!cond) co_return;
        (void)self->_mvEventsFor(*cond);
    }
}

// Starting the timer again restarts its 2 s: edits at 0 and 1.5 s give one record at 3.5 s, with
// the later text.
void TavirResearchPageState::_rsHistLater(const QString& text) {
    if (!_rsHistTimer) {
        _rsHistTimer = new QTimer(this);
        _rsHistTimer->setSingleShot(true);
        _rsHistTimer->setInterval(2000);
        connect(_rsHistTimer, &QTimer::timeout, this, &TavirResearchPageState::_rsHistFire);
    }
    _rsHistPending = text;
    _rsHistTimer->start();
}

void TavirResearchPageState::_rsHistFire() {
    // A copy: _rsHistNow clears the pending text before it reads its argument.
    const QString text = _rsHistPending;
    _rsHistNow(text);
}

// Stops the timer and drops the pending text first, so a submit is not recorded a second time when
// the delay would have ended.
void TavirResearchPageState::_rsHistNow(const QString& text) {
    if (_rsHistTimer) _rsHistTimer->stop();
    _rsHistPending.clear();
    const QString q = text.trimmed();
    // Counted after trimming, so "a " has one character and is not recorded.
    if (q.size() < 2) return;
    const bool ko = L10nService::instance().uiLanguage() == QLatin1String("ko");
    recordSearch(q, QStringLiteral("research"), ko ? QStringLiteral("ko") : QStringLiteral("en"));
}

void TavirResearchPageState::_anchorOnce(const QString& view) {
    if (_anchoredViews.contains(view)) return;
    // Marked at once, not when the timer fires, so a second build in the same frame queues no
    // second jump.
    _anchoredViews.insert(view);
    // After the current frame: the view's rows exist by then.
    QPointer<TavirResearchPageState> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->_applyAnchor();
    });
}

void TavirResearchPageState::_applyAnchor() {
    if (!mounted() || !_page->isVisible()) return;
    static const QStringList order = {QStringLiteral("hline"), QStringLiteral("spectrum"), QStringLiteral("table"),
                                      QStringLiteral("timeline"), QStringLiteral("board")};
    // A view that is not shown has no entry; value() then returns an empty function, which is
    // skipped.
    for (const QString& view : order) {
        // A mover may rebuild and so change the table: copy before calling.
        const std::function<void()> move = _anchorMovers.value(view);
        if (move) move();
    }
}

// The owner's address is kept as a property beside the mover. If A registers for "board" and then
// B does, A's end finds B's address and changes nothing; B's end removes the entry.
void rsHoldAnchorMover(TavirResearchPageState* state, const QString& view, QObject* owner, std::function<void()> move) {
    if (!state || !owner) return;
    const QByteArray tag = "rsAnchorOwner_" + view.toUtf8();
    state->_anchorMovers.insert(view, std::move(move));
    state->setProperty(tag.constData(), QVariant::fromValue(quintptr(owner)));
    QPointer<TavirResearchPageState> held(state);
    QObject::connect(owner, &QObject::destroyed, state, [held, view, tag, key = quintptr(owner)] {
        if (!held || held->property(tag.constData()).value<quintptr>() != key) return;
        held->_anchorMovers.remove(view);
        held->setProperty(tag.constData(), QVariant());
    });
}

QCoro::Task<> TavirResearchPageState::_rsNewTrack() {
    // The state may be gone when the dialog closes: only `self` is used after an await.
    QPointer<TavirResearchPageState> self(this);
    if (!mounted()) co_return;
    auto asking = rsAskNewTrack(_page);
    const std::optional<QString> name = co_await std::move(asking);
    if (!name) co_return;
    // From here on the column is added even if the page has closed; the page is needed just for
    // switching the column on and redrawing.
    auto adding = rsUserTrackAdd(*name);
    co_await std::move(adding);
    if (!self || !self->mounted()) co_return;
    const QString added = *name;
    self->rebuild([added] { rsMvOffG().remove(added); });
}

// Once the user agrees, the deletion runs to its end even if the page closes meanwhile; only the
// last rebuild depends on it.
QCoro::Task<> TavirResearchPageState::_rsDeleteUserTrack(QString name) {
    QPointer<TavirResearchPageState> self(this);
    if (!mounted()) co_return;
    ResearchStore& store = researchStore();
    // This count is for the question in the dialog; the events to delete are gathered again after
    // the answer.
    qsizetype held = 0;
    for (const auto& e : *store.events) held += e->track == name;
    auto asking = rsAskDeleteTrack(_page, name, int(held));
    const bool yes = co_await std::move(asking);
    if (!yes) co_return;
    // The list may have been replaced while the dialog was open: take the column's events from
    // the list as it is now.
    RsEventList gone;
    store.events->removeIf([&gone, &name](const std::shared_ptr<ResearchEvent>& e) {
        if (e->track != name) return false;
        gone.append(e);
        return true;
    });
    if (!gone.isEmpty()) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Each deleted id is noted with one common time before the save, so the store writes the
        // removals together with the shortened list.
        for (const auto& e : gone) store.removed.insert(e->id, now);
        auto saving = store.save();
        co_await std::move(saving);
    }
    // The name leaves the set of switched-off columns too, so a column added later under the same
    // name does not start hidden by this old entry.
    rsMvOffG().remove(name);
    auto removing = rsUserTrackRemove(name);
    co_await std::move(removing);
    if (self && self->mounted()) self->rebuild();
}

} // namespace zelvora
