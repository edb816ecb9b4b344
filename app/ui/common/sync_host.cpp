/*
 * Wraps one child widget, starts the sync service on first show and turns the service's signals
 * into prompts. Join requests run through _onServiceChanged to _onPending, cross-ID partners
 * through xidSignalled to _onXid; both coroutines share _promptShowing and return at once when it
 * is set. A partner that arrives meanwhile stays in _xRequest or _xOffer for a later pass. ask()
 * works apart from that flag and remembers an answer given for all books. The coroutines wait on
 * the user, so they check a QPointer before touching the host again.
 */
#include "ui/common/sync_host.h"

#include "services/sync/sync_service.h"
#include "ui/settings/sync_prompts.h"
#include "ui/sync/xid_offer_picker.h"
#include "ui/sync/xid_request_prompt.h"
#include "util/debug_log.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvora {

SyncHost::SyncHost(QWidget* child, QWidget* parent)
    : QWidget(parent), _child(child), _lastAnswerAt(QDate(2000, 1, 1), QTime(0, 0)),
      _clock([] { return QDateTime::currentDateTime(); }), _pending([] { return syncService().pendingJoin(); }) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) layout->addWidget(child);
    connect(&syncService(), &SyncService::changed, this, &SyncHost::_onServiceChanged);
    // Only the value that changed is read: the other one may still hold a partner already taken.
    connect(&syncService(), &SyncService::xidRequestSignalChanged, this, [this] {
        if (const std::optional<QString> pid = syncService().xidRequestSignal()) xidSignalled(true, *pid);
    });
    connect(&syncService(), &SyncService::xidOfferSignalChanged, this, [this] {
        if (const std::optional<QString> pid = syncService().xidOfferSignal()) xidSignalled(false, *pid);
    });
    // Partners set before the connections existed raised no signal here, so they are fetched now
    // and wait for the next pass of _onXid.
    _xRequest = syncService().xidRequestSignal();
    _xOffer = syncService().xidOfferSignal();
    SameBookAsk::setCurrent(this);
}

// The question's base class clears the hook when it goes, so an import after the host is gone
// merges without asking instead of reaching a deleted host.
SyncHost::~SyncHost() = default;

void SyncHost::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget is shown again after each hide; the service must be started only once.
    if (_started) return;
    _started = true;
    // After the first frame: binding reads the credential store, which may take a moment.
    QPointer<SyncHost> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        try {
            auto task = syncService().init();
            Q_UNUSED(task);
        } catch (const std::exception& e) {
            debugLog("LSY", QStringLiteral("init: ") + QString::fromUtf8(e.what()));
        }
    });
}

void SyncHost::_onServiceChanged() {
    const std::optional<SyncPending> pending = _pending();
    const QString id = pending ? pending->deviceId : QString();
    // The service's change signal may come for other reasons, so only a different device id leads
    // to a prompt. With no request waiting the id becomes empty, which lets the same device ask
    // again later.
    if (id == _lastPending) return;
    _lastPending = id;
    // The coroutine starts at once and runs on after its task object is dropped.
    auto prompt = _onPending();
    Q_UNUSED(prompt);
}

QCoro::Task<> SyncHost::_onPending() {
    const std::optional<SyncPending> pending = _pending();
    if (!pending || !isVisible() || _promptShowing) co_return;
    _promptShowing = true;
    QPointer<SyncHost> self(this);
    try {
        auto shown = showSyncApprovalPrompt(this, *pending);
        co_await std::move(shown);
    } catch (const std::exception& e) {
        debugLog("LSY", QStringLiteral("approval prompt: ") + QString::fromUtf8(e.what()));
    }
    if (!self) co_return;
    _promptShowing = false;
    // Partners signalled during the approval were only stored. The flag has to be cleared before
    // this call, or _onXid would return at once.
    if (_xRequest || _xOffer) {
        auto prompts = _onXid();
        Q_UNUSED(prompts);
    }
}

void SyncHost::xidSignalled(bool request, const QString& pid) {
    (request ? _xRequest : _xOffer) = pid;
    auto prompts = _onXid();
    Q_UNUSED(prompts);
}

QCoro::Task<> SyncHost::_onXid() {
    if (!isVisible() || _promptShowing) co_return;
    _promptShowing = true;
    QPointer<SyncHost> self(this);
    try {
        for (int i = 0; i < kXidPromptsInARow; ++i) {
            if (!self || !isVisible() || (!_xRequest && !_xOffer)) break;
            if (_xRequest) {
                const QString pid = *_xRequest;
                // Emptied before the wait, so a partner signalled while this prompt is open is
                // kept for the next round instead of being erased.
                _xRequest.reset();
                auto shown = showXidRequestPrompt(this, pid);
                co_await std::move(shown);
            } else {
                const QString pid = *_xOffer;
                _xOffer.reset();
                auto shown = showXidOfferPicker(this, pid);
                co_await std::move(shown);
            }
        }
    } catch (const std::exception& e) {
        debugLog("XID", QStringLiteral("prompt: ") + QString::fromUtf8(e.what()));
    }
    if (self) _promptShowing = false;
}

QCoro::Task<QString> SyncHost::ask(QString title, QString where) {
    if (!isVisible()) co_return QStringLiteral("merge");
    const QDateTime now = _clock();
    if (_allAnswer && _lastAnswerAt.secsTo(now) < kAllBooksWindowSecs) {
        // Each remembered answer renews the window: books at 0, 80 and 160 seconds are all
        // answered, while a gap of 90 seconds asks again.
        _lastAnswerAt = now;
        // A copy: g++ 12 moves from the expression of a co_return, which would empty the
        // remembered answer.
        const QString remembered = *_allAnswer;
        co_return remembered;
    }
    _allAnswer.reset();
    QPointer<SyncHost> self(this);
    auto asking = showSameBookDialog(this, title, where);
    const SameBookAnswer answer = co_await std::move(asking);
    if (self && answer.all) {
        _allAnswer = answer.answer;
        // Read anew, since the dialog may have been open for long after `now` was taken.
        _lastAnswerAt = _clock();
    }
    co_return answer.answer;
}

} // namespace zelvora
