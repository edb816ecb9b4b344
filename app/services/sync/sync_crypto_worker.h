#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace zelvora {

// What a worker hands back: exceptions do not cross QFuture unless they are QExceptions.
template <typename T> struct SyncWorkerOutcome {
    std::optional<T> value;
    std::string error;
};

// `work` on a worker of the global pool; what it throws comes back as an `Error` with its message.
template <typename T, typename Error, typename F> QCoro::Task<T> runOnSyncWorker(F work) {
    auto running = QtConcurrent::run([work = std::move(work)]() mutable {
        SyncWorkerOutcome<T> out;
        try {
            out.value.emplace(work());
        } catch (const std::exception& e) {
            out.error = e.what();
        }
        return out;
    });
    co_await running;
    SyncWorkerOutcome<T> outcome = running.result();
    if (!outcome.value) throw Error(outcome.error);
    co_return std::move(*outcome.value);
}

} // namespace zelvora
