#pragma once

#include <QString>

namespace zelvora {

// One row of a pick list: what it shows, what it inserts, and what the search reads.
struct PickRow {
    QString title;
    QString subtitle;
    QString insert;
    QString search;
    bool operator==(const PickRow&) const = default;
};

} // namespace zelvora
