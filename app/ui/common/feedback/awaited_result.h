#pragma once

#include <QCoro/QCoroTask>
#include <QVariant>
#include <coroutine>
#include <memory>
#include <vector>

namespace zelvora {

// The one result a page, sheet, drawer or overlay hands back when it closes. Shared between what
// is shown and whoever awaits it, so it outlives both. The first completion wins; waiters resume
// on a later turn of the event loop, never inside the close that completed them, so a waiter can
// push or pop again without re-entering the closing code.
class AwaitedResult {
  public:
    static std::shared_ptr<AwaitedResult> create();

    bool isDone() const { return _done; }
    QVariant value() const { return _value; }
    // False when it was complete already; the first value stays.
    bool complete(const QVariant& value = {});

    // Completes with the value once `result` is done (at once when it is).
    static QCoro::Task<QVariant> wait(std::shared_ptr<AwaitedResult> result);

    // Holds a plain pointer: whoever awaits keeps the result alive. (A shared_ptr in a temporary
    // awaiter is destroyed twice by g++ 12 in `co_return co_await`.)
    struct Awaiter {
        AwaitedResult* result;
        bool await_ready() const noexcept { return result->_done; }
        void await_suspend(std::coroutine_handle<> waiter) { result->_waiters.push_back(waiter); }
        QVariant await_resume() const { return result->_value; }
    };

  private:
    AwaitedResult() = default;

    bool _done = false;
    QVariant _value;
    std::vector<std::coroutine_handle<>> _waiters;
};

} // namespace zelvora
