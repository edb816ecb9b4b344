#pragma once

#include "services/shell/signal_wait.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace zelvora {

namespace detail {

template <class T> struct LimitedRun {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QObject* marker = new QObject;
};

template <class T> QCoro::Task<> runLimited(QCoro::Task<T> task, std::shared_ptr<LimitedRun<T>> run) {
    try {
        run->value = co_await std::move(task);
    } catch (...) {
        run->error = std::current_exception();
    }
    run->done = true;
    // Ends the waiter's SignalWait, which watches the marker's deletion.
    delete run->marker;
    run->marker = nullptr;
}

} // namespace detail

// Waits for `task` at most `limit`: its value, or none when the time ran out first. The task is
// not cancelled; it runs on and its late result is dropped. Its error reaches the caller.
template <class T>
QCoro::Task<std::optional<T>> awaitWithin(QCoro::Task<T> task, std::chrono::milliseconds limit) {
    auto run = std::make_shared<detail::LimitedRun<T>>();
    QCoro::Task<> runner = detail::runLimited<T>(std::move(task), run);
    if (!run->done) {
        SignalWait wait(limit);
        wait.endWhenGone(run->marker);
        co_await wait;
    }
    if (!run->done) co_return std::nullopt;
    if (run->error) std::rethrow_exception(run->error);
    co_return std::move(run->value);
}

} // namespace zelvora

namespace zelvora {

// A task without a value as one that answers true, so that it can be limited too.
inline QCoro::Task<bool> completionOf(QCoro::Task<> task) {
    co_await std::move(task);
    co_return true;
}

} // namespace zelvora
