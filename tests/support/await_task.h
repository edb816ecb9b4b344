#pragma once

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace zelvora::test {

// Not a std::runtime_error, so a test that expects one never takes a hang for it.
struct TaskTimedOut : std::exception {
    const char* what() const noexcept override { return "the task did not finish in time"; }
};

// Runs the event loop until `task` finishes, at most `ms`; returns its value or rethrows its
// error. Unlike QCoro::waitFor it also returns when the task throws before its first suspension.
// The loop sleeps until the next event, not in steps of 10 ms as QTest::qWaitFor does, so round
// trips measured through it cost what they cost.
template <typename T> T awaitTask(QCoro::Task<T>&& task, int ms = 5000) {
    struct State {
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
        std::exception_ptr error;
        bool done = false;
        QPointer<QEventLoop> loop;
    };
    auto state = std::make_shared<State>();
    auto run = [](QCoro::Task<T> awaited, std::shared_ptr<State> s) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(awaited);
            } else {
                T result = co_await std::move(awaited);
                s->value.emplace(std::move(result));
            }
        } catch (...) {
            s->error = std::current_exception();
        }
        s->done = true;
        if (s->loop) s->loop->quit();
    };
    auto runner = run(std::move(task), state);
    if (!state->done) {
        QEventLoop loop;
        state->loop = &loop;
        // A timer of this scope, not a single shot: that one outlives the loop until it fires, and
        // a run of many awaits would keep a registered timer for each.
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(ms);
        loop.exec();
        state->loop = nullptr;
        // What was deleted later meanwhile goes now, as after QTest::qWaitFor.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (!state->done) throw TaskTimedOut();
    if (state->error) std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>) return std::move(*state->value);
}

} // namespace zelvora::test
