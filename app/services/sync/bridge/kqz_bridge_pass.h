#pragma once

// The state one reconcile pass carries from step to step.

#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/bridge/kqz_bridge_state.h"

#include "models/app_database.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

namespace zelvora::kqz {

struct ReconcilePass {
    std::shared_ptr<AppDatabase> db;
    KqzBridge::NoteReader noteOf;
    KqzBridge::PackageImporter importPkg;
    KqzBridge::NoteWriter setNote;
    KqzBridge::ReconcileOptions options;

    QElapsedTimer watch;
    std::optional<RememberedState> ls;
    QHash<QString, QString> places;
    // Local folders with a sync uid, read once after the folder steps.
    QSet<QString> syncedFolders;
    // From the live-book step: the snapshot's alive map, for the file step.
    std::optional<QHash<QString, QString>> alive;
    bool deferred = false;
    int count = 0;

    Database& sql() { return db->sql(); }
    std::optional<QString> placeOf(const QString& uid) { return KqzBridge::_placeOf(*db, places, uid); }
};

// A received pkg or file value names a copy only when it is the kind's folder, a separator and a
// safe name, and the file is there with its canonical path (links resolved) in that folder. Gives
// that canonical path, or none.
std::optional<QString> receivedCopy(const QString& value, const QString& folder);

// The steps, in the order the pass runs them.
void reconcileLiveFolders(ReconcilePass& pass);
void reconcileRemovedFolders(ReconcilePass& pass);
void reconcileRemovedBooks(ReconcilePass& pass);
void reconcileSharedLooseItems(ReconcilePass& pass);
QCoro::Task<> reconcileLiveBooks(ReconcilePass& pass);
void reconcileFiles(ReconcilePass& pass);
QCoro::Task<> reconcileParagraphs(ReconcilePass& pass);

// Titles and names from another device: none with control characters or beyond 1,000 characters.
bool acceptableText(const QString& text);

// Deletes the book's links in every synced folder of the pass except `keep`.
void unlinkFromSynced(ReconcilePass& pass, qint64 bookId, const std::optional<QString>& keep);

} // namespace zelvora::kqz
