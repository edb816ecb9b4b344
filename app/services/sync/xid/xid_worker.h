#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace zelvora {

// `work` on a worker of the global pool. Its result is moved back, not copied (a file chunk is most
// of a megabyte, and a future hands out copies), and what it throws is thrown to the awaiting
// coroutine as it was thrown.
template <typename T, typename F> QCoro::Task<T> xidOnWorker(F work) {
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    auto running = QtConcurrent::run([outcome, work = std::move(work)]() mutable {
        try {
            outcome->value.emplace(work());
        } catch (...) {
            outcome->error = std::current_exception();
        }
    });
    co_await running;
    if (outcome->error) std::rethrow_exception(outcome->error);
    co_return std::move(*outcome->value);
}

} // namespace zelvora
