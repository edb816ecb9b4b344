#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace zelvora {

// `work` on a worker of the global pool. Its result is moved back, not copied (a file chunk is most
// of a megabyte, and a future hands out copies), and what it throws is thrown to the awaiting
// coroutine as it was thrown: exceptions do not cross QFuture unless they are QExceptions.
template <typename T, typename F> QCoro::Task<T> onSyncWorker(F work) {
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

// The same; what it throws comes back as an `Error` with its message.
template <typename T, typename Error, typename F> QCoro::Task<T> runOnSyncWorker(F work) {
    // Named, not a temporary of the co_await: g++ 12 may destroy such temporaries twice.
    QCoro::Task<T> running = onSyncWorker<T>(std::move(work));
    try {
        co_return co_await std::move(running);
    } catch (const std::exception& e) {
        throw Error(std::string(e.what()));
    }
}

} // namespace zelvora
