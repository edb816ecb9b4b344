#include "ui/common/sync_host.h"

#include "services/sync/sync_service.h"
#include "ui/settings/sync_prompts.h"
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
    SameBookAsk::setCurrent(this);
}

// The question's base class clears the hook when it goes, so an import after the host is gone
// merges without asking instead of reaching a deleted host.
SyncHost::~SyncHost() = default;

void SyncHost::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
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
    if (id == _lastPending) return;
    _lastPending = id;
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
    if (self) _promptShowing = false;
    // The cross-ID prompts would follow here; sharing with another ID is not built yet.
}

QCoro::Task<QString> SyncHost::ask(QString title, QString where) {
    if (!isVisible()) co_return QStringLiteral("merge");
    const QDateTime now = _clock();
    if (_allAnswer && _lastAnswerAt.secsTo(now) < kAllBooksWindowSecs) {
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
        _lastAnswerAt = _clock();
    }
    co_return answer.answer;
}

} // namespace zelvora
