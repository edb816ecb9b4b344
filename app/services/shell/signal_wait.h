#pragma once

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <vector>

namespace zelvora {

// One wait for the next of some signals, at most for a time. A coroutine keeps it as a named
// local and awaits it:
//
//     SignalWait stateChange(std::chrono::seconds(5));
//     stateChange.endOn(&process, &QProcess::stateChanged);
//     if (co_await stateChange == SignalWait::End::signal) …
//
// After a watched signal the waiter resumes on a later turn of the event loop, never inside the
// emission, where the sender may be half-way through a change. When the time runs out it resumes
// in the timer's turn; when a watched object is destroyed first, inside the deletion, so nothing
// is left waiting for a turn that may never come. The signal's slot takes no arguments, so a
// private signal's tag is never bound (QCoro's signal awaiter binds it to a null reference).
class SignalWait {
  public:
    enum class End { signal, timeout, gone };

    // A negative timeout never runs out.
    explicit SignalWait(std::chrono::milliseconds timeout = std::chrono::milliseconds(-1));
    SignalWait(const SignalWait&) = delete;
    SignalWait& operator=(const SignalWait&) = delete;

    // Ends at `sender`'s next `signal`, or when `sender` is destroyed. A null sender ends the
    // wait at once, as one destroyed.
    template <typename Sender, typename Signal> void endOn(const Sender* sender, Signal signal) {
        if (!sender) {
            _finish(End::gone);
            return;
        }
        _connections.push_back(QObject::connect(sender, signal, &_timer, [this] { _finish(End::signal); }));
        endWhenGone(sender);
    }
    // Ends when `object` is destroyed; a null one ends the wait at once.
    void endWhenGone(const QObject* object);

    // QCoro's await_transform takes a copy of what is awaited: the wait hands out a pointer to itself.
    struct Awaiter {
        SignalWait* wait;
        bool await_ready() const noexcept { return wait->_ended; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { wait->_waiter = waiter; }
        End await_resume() const noexcept { return wait->_end; }
    };
    Awaiter operator co_await() noexcept { return Awaiter{this}; }

  private:
    void _finish(End end);
    void _resume();

    QTimer _timer; // also the context of every connection, so none outlives the wait
    std::vector<QMetaObject::Connection> _connections;
    std::coroutine_handle<> _waiter;
    bool _ended = false;
    End _end = End::gone;
};

// Waits for `duration`: true when it passed, false as soon as `endsWith` is destroyed first. A
// null `endsWith` never ends the wait early.
QCoro::Task<bool> sleepFor(std::chrono::milliseconds duration, const QObject* endsWith = nullptr);

} // namespace zelvora
