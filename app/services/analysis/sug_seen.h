#pragma once

#include "services/analysis/paragraph_suggestion_store.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace zelvora {

class AppDatabase;

// Which suggestion times the user has seen in the suggestion list, per paragraph, kept in the
// preference "sug_seen_v2" (a JSON object of paragraph id to the newest suggestion time seen).
// One set per process.
class SugSeen {
  public:
    // Refreshes this user's author id and, on the first call of the process, loads the seen map;
    // when none is stored yet, paragraphs whose newest suggestion is older than 72 hours start as
    // seen and the map is stored.
    static void load(AppDatabase& db, const QList<SuggestionParaRow>& rows);
    // Not before the map is loaded, never for the user's own suggestions; otherwise when the
    // paragraph has no seen time or its newest suggestion came after it.
    static bool isNew(const SuggestionParaRow& row);
    // Records the row's time as seen and stores the map (a failing write is ignored).
    static void markSeen(const SuggestionParaRow& row);

    static bool isLoaded();
    static std::optional<QString> seenAt(qint64 paragraphId);
    static void resetForTests();

  private:
    static void _store();
};

} // namespace zelvora
