#pragma once

#include <QString>
#include <QVariantList>
#include <functional>

namespace zelvora {

// Runs one statement with its arguments on the sync store's database (SyncStore::_x).
using SyncStatementRunner = std::function<void(const QString& sql, const QVariantList& args)>;

// Carries the analysis talk (rev_talk) between devices through rev_talk_sync, whose rows have a
// device-independent uid (the origin device id, "-" and the local id) and name the paragraph by its
// sync uid. Triggers copy new local messages out and incoming rows back in, and keep the "applied"
// mark equal both ways; the journal's applying flag tells the two directions apart.
//
// Creates rev_talk when missing, its sync_uid column and index, rev_talk_sync and the triggers.
// Running it again creates nothing and fails nowhere.
void revTalkSyncSchema(const SyncStatementRunner& run);
// Copies every message without a sync_uid into rev_talk_sync and gives it its uid.
void revTalkSyncSeed(const SyncStatementRunner& run);

} // namespace zelvora
