#pragma once

#include "services/records/json_list_store.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace zelvora {

// The one history of searches, shared by the scripture search and the research screens: one
// entry per (mode, query) pair in the synced list store `searchHistory()`, counting its searches.

// Upserts the entry of "mode|query" (trimmed query; a blank one records nothing).
void recordSearch(const QString& query, const QString& mode, const QString& lang);
// Pinned first, then the most recent first. Does not load the store.
std::vector<JsonListStore::Json> searchHistorySorted();
// The distinct trimmed categories, in code-unit order. Does not load the store.
QStringList searchCategories();

struct SearchItemUpdate {
    std::optional<QString> cat;
    bool clearCat = false;
    std::optional<QString> q;
};
// Sets or clears the category, or changes the query (merging into an entry that already holds
// the new pair). An unknown id changes nothing.
void updateSearchItem(const QString& id, const SearchItemUpdate& change);
void deleteSearchItem(const QString& id);

} // namespace zelvora
