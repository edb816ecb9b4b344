#pragma once

#include <QString>
#include <QStringList>

namespace zelvora {

// Copies `source` to `target` through a temporary file beside the target, flushed to disk and
// renamed over it, so a failed or killed copy leaves whatever was at the target whole. When both
// name one file (same canonical path) nothing is copied. Returns the system's error text, empty on
// success; the caller words it for the user. Blocking: call it from a worker.
//
// While a copy runs its target is listed in the pending-copies journal, so the start after a kill
// can remove the temporary (removeAbandonedCopies).
QString copyFileSafely(const QString& source, const QString& target);

// The most one step of a copy moves; a "copy.chunk" kill point follows each step. Tests make it
// small so that a small file is copied in many steps; 0 gives back the default.
void setCopyChunkBytesForTests(qint64 bytes);

// The journal of pending copies: "pending_copies.json" in the application's support folder.
QString pendingCopiesJournalPath();

// The start of a copy's temporary name beside a target of that file name; six letters or digits
// follow it. Hidden, and never the name of anything the user saved.
QString copyTemporaryPrefix(const QString& targetFileName);

// At start, before any copy runs: for every target the journal lists, the temporaries beside it
// (regular files named by copyTemporaryPrefix and six letters or digits) are removed; nothing
// else, the targets least of all. A journal that does not parse removes nothing. The journal is
// emptied. Returns the paths removed.
QStringList removeAbandonedCopies();

} // namespace zelvora
