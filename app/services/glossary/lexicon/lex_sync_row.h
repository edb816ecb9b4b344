#pragma once

#include <QString>

namespace zelvora {

// One lexicon entry as a lexicon write reports it to sync.
struct LexSyncRow {
    QString glossary;
    QString term;
    QString value;
    QString note;
    QString source;
    QString author;
    bool deleted = false;
    // Milliseconds since 1970 UTC; 0 when the stored time is unreadable.
    qint64 updatedMs = 0;

    bool operator==(const LexSyncRow&) const = default;
};

} // namespace zelvora
