#pragma once

#include "services/records/json_list_store.h"
#include "services/writing/ref_tray_service.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace zelvora {

// The rules that keep the prayer screen's collections filled: the gem library, the bookmark
// library and the prayer intentions (all JsonListStore lists).

// Once per process (a later call returns at once, also while the first still runs): loads the
// gem library, bookmark library, legacy prayers, legacy meditation notes and prayer intentions,
// makes every card later added to the reference tray a gem, brings the tray's cards into the gem
// library and starts the bookmark copy. Never throws.
QCoro::Task<> initPrayerCollections();
// Tests that give a case fresh stores: the next initPrayerCollections() runs again.
void forgetPrayerCollectionsStartForTests();

// Copies the paragraph bookmarks into bookmarkLibrary(): adds missing entries, relabels entries
// whose label changed; never removes one. Ends silently at the first error.
QCoro::Task<> syncBookmarkLibrary();

// Moves the legacy lists myPrayers() and meditationNotes() into agenda documents of the kinds
// "prayer" and "meditation", with their reflection topics. Each entry is given its document id in
// the list before any document is written, so a start that stopped midway is taken up without a
// document made twice or one made then edited written over. Ends silently at an error.
QCoro::Task<> _migrateNotesToDocs();

// "ag-" and the current microseconds, stepped on while that id is in agenda_docs or was handed out
// earlier in this run: the repository's upsert would replace the older document. `fromMicros`
// starts the search elsewhere than now.
QString newAgendaDocId(std::optional<qint64> fromMicros = std::nullopt);

// Title of a document made from a legacy note: "기도 · 2023-05-05" / "Prayer · 2023-05-05", and
// "명상 · …" / "Meditation · …" for any other kind.
QString prayerDocTitle(const QString& kind, const QDateTime& at);

// Appends the gem of a tray card to gemLibrary()'s entries unless its text is blank or a gem with
// its id, or with its text and source, is there already. Does not save.
bool _addGemLocal(const RefCard& card);
// Loads gemLibrary(), adds the card's gem and saves when one was added.
void _gemFromCard(const RefCard& card);

// Whether the workspace has a book with exactly this code; false when the books cannot be read.
bool bookPresent(const QString& code);

// The prayer intentions due on the day of `at`, in list order, from memory (no load).
std::vector<nlohmann::ordered_json> intentsOn(const QDateTime& at);
// The same for `days` days from `first` (at least one list), each intention read once.
std::vector<std::vector<nlohmann::ordered_json>> intentsOnDays(const QDate& first, int days);
// The same as the store holds them, uncopied: valid until the intentions next change.
std::vector<std::vector<const nlohmann::ordered_json*>> intentsDueOnDays(const QDate& first, int days);
// Flips the done mark of the day of `at` on a copy of the intention and upserts it.
QCoro::Task<> toggleIntentDone(nlohmann::ordered_json intent, QDateTime at);

} // namespace zelvora
