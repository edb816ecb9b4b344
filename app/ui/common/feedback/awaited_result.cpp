/*
 * Stores a single result and wakes the coroutines that were suspended waiting for it.
 */
#include "ui/common/feedback/awaited_result.h"

#include <QCoreApplication>

namespace zelvora {

std::shared_ptr<AwaitedResult> AwaitedResult::create() {
    return std::shared_ptr<AwaitedResult>(new AwaitedResult());
}

bool AwaitedResult::complete(const QVariant& value) {
    if (_done) return false;
    _done = true;
    _value = value;
    std::vector<std::coroutine_handle<>> waiters;
    // Moved to a local list so the loop stays valid even if a directly resumed waiter drops the
    // last reference to this object.
    waiters.swap(_waiters);
    for (std::coroutine_handle<> waiter : waiters) {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        else
            waiter.resume();
    }
    return true;
}

// The by-value parameter lives in the coroutine frame and keeps the awaiter's plain pointer valid.
QCoro::Task<QVariant> AwaitedResult::wait(std::shared_ptr<AwaitedResult> result) {
    Awaiter awaiter{result.get()};
    QVariant value = co_await awaiter;
    co_return value;
}

} // namespace zelvora
