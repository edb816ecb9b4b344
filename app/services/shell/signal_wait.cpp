#include "services/shell/signal_wait.h"

#include <algorithm>
#include <utility>

namespace zelvora {

SignalWait::SignalWait(std::chrono::milliseconds timeout) {
    if (timeout.count() < 0) return;
    _timer.setSingleShot(true);
    // A wait of so long must not end early, as a coarse timer may by 5%.
    _timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&_timer, &QTimer::timeout, &_timer, [this] { _finish(End::timeout); });
    _timer.start(timeout);
}

void SignalWait::endWhenGone(const QObject* object) {
    if (!object) {
        _finish(End::gone);
        return;
    }
    _connections.push_back(
        QObject::connect(object, &QObject::destroyed, &_timer, [this] { _finish(End::gone); }));
}

void SignalWait::_finish(End end) {
    if (_ended) return;
    _ended = true;
    _end = end;
    _timer.stop();
    for (const QMetaObject::Connection& c : _connections)
        QObject::disconnect(c);
    _connections.clear();
    if (end == End::signal)
        QMetaObject::invokeMethod(
            &_timer, [this] { _resume(); }, Qt::QueuedConnection);
    else
        _resume();
}

void SignalWait::_resume() {
    // The waiter may finish and free this wait with its frame: nothing touches it after.
    if (std::coroutine_handle<> waiter = std::exchange(_waiter, {})) waiter.resume();
}

QCoro::Task<bool> sleepFor(std::chrono::milliseconds duration, const QObject* endsWith) {
    SignalWait wait(std::max(duration, std::chrono::milliseconds(0)));
    if (endsWith) wait.endWhenGone(endsWith);
    const SignalWait::End end = co_await wait;
    co_return end == SignalWait::End::timeout;
}

} // namespace zelvora
