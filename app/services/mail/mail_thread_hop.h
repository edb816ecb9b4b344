#pragma once

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace zelvora {

// An object living on the calling thread, for work posted back to it. The thread must run an
// event loop.
QObject* mailThreadAnchor();

// Runs a coroutine on the thread of `home` and resumes the awaiting coroutine on its own thread,
// in a later turn of its event loop. The work starts only once the awaiting coroutine is
// suspended, so the two threads never touch one coroutine at the same time; its result or
// exception is handed over with the resumption.
template <class T> class MailThreadHop {
  public:
    using Work = std::function<QCoro::Task<T>()>;

  private:
    struct State {
        QObject* home = nullptr;
        Work work;
        QObject* back = nullptr; // lives as long as its thread
        std::coroutine_handle<> waiter;
        std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
        std::exception_ptr error;
    };

  public:
    MailThreadHop(QObject* home, Work work) : _state(std::make_shared<State>()) {
        _state->home = home;
        _state->work = std::move(work);
    }

    // QCoro's await_transform takes a copy of what is awaited: the copies share one state.
    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<> waiter) {
            state->waiter = waiter;
            state->back = mailThreadAnchor();
            const std::shared_ptr<State> s = state;
            if (QMetaObject::invokeMethod(s->home, [s] { MailThreadHop::_run(s); }, Qt::QueuedConnection)) return true;
            // A home that is gone runs nothing: the waiter goes on at once and hears it.
            s->error = std::make_exception_ptr(std::runtime_error("the connection's thread is gone"));
            return false;
        }
        T await_resume() {
            if (state->error) std::rethrow_exception(state->error);
            if constexpr (!std::is_void_v<T>) return std::move(*state->value);
        }
    };
    Awaiter operator co_await() noexcept { return Awaiter{_state}; }

  private:
    // On `home`'s thread, not awaited by anyone: it ends by posting the waiter's resumption.
    static QCoro::Task<> _run(std::shared_ptr<State> s) {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await s->work();
                s->value.emplace();
            } else {
                s->value.emplace(co_await s->work());
            }
        } catch (...) {
            s->error = std::current_exception();
        }
        // The work's own objects (its timers, its lambda's captures) end here, on this thread.
        s->work = nullptr;
        const std::coroutine_handle<> waiter = s->waiter;
        QMetaObject::invokeMethod(s->back, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

    std::shared_ptr<State> _state;
};

// `work` on `home`'s thread, at once when that is the calling thread. By reference, copied
// before the first suspension: g++ 12 destroys a by-value callable of a coroutine twice.
template <class T> QCoro::Task<T> mailOnThreadOf(QObject* home, const std::function<QCoro::Task<T>()>& given) {
    const std::function<QCoro::Task<T>()> work = given;
    if (home->thread() == QThread::currentThread()) co_return co_await work();
    MailThreadHop<T> hop(home, work);
    co_return co_await hop;
}

} // namespace zelvora
