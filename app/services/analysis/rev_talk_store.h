#pragma once

#include "models/library_tables.h"
#include "services/analysis/paragraph_suggestion_store.h"
#include "services/analysis/rev_talk_room.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

class AppDatabase;

// One message of an analysis talk as rev_talk keeps it.
struct RevTalkRow {
    qint64 id = 0;
    QString sid;
    int idx = -1;
    qint64 pid = 0;
    QString cell;
    QString book;
    int type = 0;
    QString itemOld;
    QString itemNew;
    QString role; // "user", "assistant" or "note"
    QString content;
    QString at;   // local ISO-8601 with microseconds, sorts in time order
    QString engine;
    double usd = 0;
    bool applied = false;
};

// The analysis talks of the session database: one row per message in rev_talk. A room is
// (suggestion id, item index), or ("cell:" and the paragraph id, -1) for the whole paragraph.
// Rows are only inserted and marked applied, never changed otherwise or deleted. Database errors
// reach the caller; the talks swallow them.
class RevTalkStore {
  public:
    static QString cellSid(qint64 paragraphId) { return QStringLiteral("cell:") + QString::number(paragraphId); }

    // Creates rev_talk when missing; a table with later columns of the sync adapter stays usable.
    static void ensure(AppDatabase& db);
    // Gives the new row id.
    static qint64 insert(AppDatabase& db, const RevTalkRow& row);
    // A row of the room with no message yet: its sid, index, paragraph, cell, book and item.
    static RevTalkRow rowOf(const RevTalkRoom& room);
    // Inserts a message of the open workspace's room; its id stays 0 when that fails (logged).
    static void _dbAdd(const RevTalkRoom& room, RevTalkMessage& message, const QString& engine);
    // Does nothing for an id of 0 or below.
    static void markApplied(AppDatabase& db, qint64 id);

    // Appends one line to "revision_refix_backup.jsonl" in the data folder: "at" (local time),
    // "by": "talk", then `entries` in their order. A line that cannot be written is dropped.
    static void backup(const QString& dataDir, const nlohmann::ordered_json& entries);
    // The one writer of that file: appends `line` whole and flushed, under a lock, so lines of
    // several callers never interleave. False when the line could not be written (logged).
    static bool appendBackupLine(const QString& dataDir, const nlohmann::ordered_json& line);
    // The same for several lines, written together with one flush; none is written when `lines`
    // is empty.
    static bool appendBackupLines(const QString& dataDir, const QList<nlohmann::ordered_json>& lines);

    // A room of the desktop talk; the whole-cell room also takes every whole-cell row of the
    // paragraph, whatever its sid. Ordered by time, then id.
    static QList<RevTalkRow> room(AppDatabase& db, const QString& sid, int idx, qint64 paragraphId);
    // The whole-cell rows of a suggestion's mobile talk: its sid, or the paragraph (id above 0).
    static QList<RevTalkRow> mobileHistory(AppDatabase& db, const QString& sid, qint64 paragraphId);
    // Every row of the paragraph, of its "cell:" room and of the given suggestions (empty ids
    // dropped), in time order.
    static QList<RevTalkRow> log(AppDatabase& db, qint64 paragraphId, const QStringList& sids);
    // The same from the open workspace; none while no workspace is open.
    static QList<RevTalkRow> log(qint64 paragraphId, const QStringList& sids);

    // What a talk about a paragraph is told of it, from the open workspace: the paragraph, its
    // book's title (the Korean one unless blank, else the English) and, when asked for, the
    // analysis proposal the reader shows for it. Reading stops at the first failure, which is
    // logged; what was read until then stays.
    struct TalkCell {
        std::optional<Paragraph> paragraph;
        QString book;
        std::optional<ParagraphSuggestion> shown;
    };
    static TalkCell cellOf(qint64 paragraphId, bool withShownProposal);

    // --- the older talk files, one JSON file per room in "revision_talk" of the data folder ---

    // The room's file: the sid with ":" as "_", "_", the index and ".json"; empty for a sid that
    // is not one safe file name.
    static QString roomFile(const QString& dataDir, const QString& sid, int idx);
    // When the room has no rows yet and its file exists: inserts the file's messages with the
    // room's present values of `room` (its role, content and time from the file) and moves the
    // file aside as ".moved". Gives the number of rows inserted. Errors leave the file in place.
    static int migrateRoomFile(AppDatabase& db, const QString& dataDir, const RevTalkRow& room);
    // Moves every older file into the table; a room that has rows gets nothing inserted. Stops
    // silently at the first failure; files already handled keep their ".moved" name.
    static void migrateFiles(AppDatabase& db, const QString& dataDir);
};

} // namespace zelvora
