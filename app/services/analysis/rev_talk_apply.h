#pragma once

#include "services/analysis/rev_talk_room.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

namespace zelvora {

// An answer cut into what is shown and the agreement the engine appended, if any.
struct RevTalkSplit {
    QString visible;
    // The inner object of {"update": {...}}: "new" or "text" not blank, "reason".
    std::optional<nlohmann::ordered_json> update;
};

// The outcome of applying an agreement: on success the note "✓ …" and, for an item room, the
// wording that now stands for the item; else the warning note "⚠ …". Both notes are stored.
struct RevApplyResult {
    bool applied = false;
    RevTalkMessage note;
    std::optional<QString> itemNew;
};

// Applying what an analysis talk agreed to the paragraph's analysis suggestion: the open one, else
// the latest accepted one reopened, else a new open one. It needs no widget, so an answer that
// arrives after its talk was closed is applied all the same.
class RevTalkApply {
  public:
    static inline const QString kBackupFile = QStringLiteral("revision_refix_backup.jsonl");

    static RevTalkSplit _splitUpdate(const QString& answer);
    // The changed stretch of two texts widened to whole words (only " " separates words).
    static std::pair<QString, QString> _span(const QString& oldText, const QString& newText);
    // The items of a whole-paragraph change: one per run of changes, a single covering one when
    // there would be more than 20.
    static nlohmann::ordered_json derivedItems(const QString& base, const QString& revised, const QString& reason);

    // Applies `update` for the room: marks the answer (row id `messageId`) applied and stores the
    // note; a warning stores its note and writes nothing else. Throws what the database throws.
    static QCoro::Task<RevApplyResult> _apply(RevTalkRoom room, qint64 messageId, nlohmann::ordered_json update);
    // The warning note of a failed apply, stored without waiting for anything.
    static RevTalkMessage _say(const RevTalkRoom& room, const QString& text);

  private:
    static QCoro::Task<RevApplyResult> _applyWhole(RevTalkRoom room, qint64 messageId, nlohmann::ordered_json update);
    // Reopens the latest accepted analysis suggestion with `text`, else makes a new open one.
    static QCoro::Task<RevApplyResult> _reopenOrCreate(RevTalkRoom room, qint64 messageId, nlohmann::ordered_json items,
                                                      QString finalText, QString text, QString created,
                                                      QString backupKind, std::optional<QString> itemNew);
    static QCoro::Task<RevApplyResult> _finish(RevTalkRoom room, qint64 messageId, QString result,
                                              std::optional<QString> itemNew);
};

} // namespace zelvora
