#pragma once

#include "services/sync/store/sync_store.h"
#include "support/same_json.h"

#include <exception>
#include <optional>
#include <string>

namespace zelvora::test {

// Two pages alike change by change, rows in value and kind.
inline bool sameSyncPage(const SyncPage& a, const SyncPage& b) {
    if (a.upto != b.upto || a.more != b.more || a.changes.size() != b.changes.size()) return false;
    for (qsizetype i = 0; i < a.changes.size(); ++i) {
        const SyncChange& x = a.changes[i];
        const SyncChange& y = b.changes[i];
        if (x.table != y.table || x.rid != y.rid || x.op != y.op || x.ts != y.ts || x.origin != y.origin) return false;
        if (x.row.has_value() != y.row.has_value() || (x.row && !sameJsonTree(*x.row, *y.row))) return false;
    }
    return true;
}

// What reading a page gave: the page, or the fault's words.
struct PageOutcome {
    std::optional<SyncPage> page;
    std::string fault;
};

template <typename Read> PageOutcome pageOutcomeOf(Read read) {
    try {
        return {read(), {}};
    } catch (const std::exception& e) {
        return {std::nullopt, e.what()};
    }
}

} // namespace zelvora::test
