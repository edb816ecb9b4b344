#pragma once

#include <QString>

namespace zelvora {

class Database;

// The outside online library whose abbreviation "OOL" the term fix writes out.
inline constexpr char16_t spiritFixLibraryEnglish[] = u"Online Orsolan Library";
inline constexpr char16_t spiritFixLibraryKorean[] = u"온라인 오르솔란 도서관";
// A family name: "영성" right after it is a given name and stays.
inline constexpr char16_t spiritFixGuardSyllable[] = u"김";

// The rewrite of one text by the term-fix rules, in their order.
QString spiritFixText(const QString& text);

// Once per file (marker "spirit1012" in db_info): rewrites the old renderings of "spirit" in every
// text cell, in one transaction. Returns the number of changed cells; 0 when the marker is there,
// the file has no db_info, or anything failed (then nothing was changed).
int spiritFixDb(Database& db);

// A file up to this size is migrated where it is opened, in a few milliseconds; a larger one on a
// worker, so the UI thread never waits for the scan of a big research or index file.
inline constexpr qint64 spiritFixInlineBytes = 1024 * 1024;

// Whether the file has its meta table but not yet the marker: the migration is still due.
bool spiritFixDue(Database& db);
// The migration of a file on a connection of its own (defensive, writable), for a worker thread;
// 0 when the file cannot be opened for writing, is damaged or was done before.
int spiritFixFile(const QString& path);

} // namespace zelvora
