#pragma once

#include "services/sync/sync_crypto.h"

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

// `work` on a worker of the global pool; what it throws comes back as a SyncCryptoError.
template <typename T, typename F> QCoro::Task<T> runOnSyncWorker(F work) {
    auto running = QtConcurrent::run([work = std::move(work)]() {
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
    if (!outcome.value) throw SyncCryptoError(outcome.error);
    co_return std::move(*outcome.value);
}

} // namespace zelvora
