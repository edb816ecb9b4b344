#pragma once

#include <QString>

namespace zelvora {

// The app_lists values that sync merges instead of letting the last writer win: the research board
// document ("research_board_v1"), item maps ("syncmap:" keys) and the three id lists. All of these
// are pure functions over JSON texts; they never throw, and text that does not decode is ignored,
// kept or compared as text as each one says. Results are compact JSON.

// The key holds an item map: it begins with "syncmap:".
bool isItemMapKey(const QString& key);
// The key holds an id list: "chronology_user_v1", "chronology_cats_v1" or "research_tracks_user_v1".
bool isIdListKey(const QString& key);

// The local map with every incoming item it lacks added, and every object item replaced by an
// incoming object with a greater "ts". On equal times the item with the greater compact JSON text
// stays, on either side.
QString mergeItemMap(const QString& incoming, const QString& local);

// Plain name lists ("chronology_cats_v1", "research_tracks_user_v1"): the local list, then the
// incoming elements it lacks, each name once. Other keys: entries merged by "id", the greater "_ts" kept; equal
// times go to the incoming entry only when `incomingWins`.
QString mergeIdList(const QString& key, const QString& incoming, bool incomingWins, const QString& local);

// The preferred document (incoming when `incomingWins`) with the other's missing members added,
// "events" and "stories" merged by id (the preferred element whole, or the other's when both give
// the card a change time in "cardTimes" and the other's is later; "cardTimes" then holds the time
// of each card kept), "personTags" and "placeMaps" merged by name, "removed" united (later time
// kept) and the greater "seedVersion".
QString mergeResearchDoc(const QString& incoming, bool incomingWins, const QString& local);

// Same key count, and every item of `a` an object in both with the same "ts" and the same compact text.
bool sameItemMap(const QString& a, const QString& b);
// The same elements in any order (repetitions count); texts that are not both lists compare as text.
bool sameIdList(const QString& a, const QString& b);
// Equal as text, or equal once every object's members are sorted by name.
bool rsSameResearchDoc(const QString& a, const QString& b);
// Compact JSON of an object text; any other text unchanged.
QString canonicalResearchDoc(const QString& text);

} // namespace zelvora
