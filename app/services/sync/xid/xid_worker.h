#pragma once

#include "services/sync/sync_crypto_worker.h"

#include <utility>

namespace zelvora {

// `work` on a worker of the global pool, its result moved back and what it throws thrown as it was.
template <typename T, typename F> QCoro::Task<T> xidOnWorker(F work) {
    return onSyncWorker<T>(std::move(work));
}

} // namespace zelvora
