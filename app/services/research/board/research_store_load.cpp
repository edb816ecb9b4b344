// The board's load with the user's columns and the column order after it. Apart from the store
// itself, since the column code reads the store's events.
#include "services/research/board/research_col_order.h"
#include "services/research/board/research_store.h"
#include "services/research/board/research_tracks.h"

namespace zelvora {

QCoro::Task<> ResearchStore::load() {
    co_await _load0();
    QCoro::Task<> users = rsUserTracksLoad();
    co_await std::move(users);
    QCoro::Task<> order = rsColOrderLoad();
    co_await std::move(order);
}

} // namespace zelvora
