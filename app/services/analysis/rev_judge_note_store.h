#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>

namespace zelvora {

class AppDatabase;

// The translator's note on an analysis item whose judgement departs from the engine's. It lives
// in the item ("judge_note", "judge_at"), so it travels with the suggestion.
class RevJudgeNoteStore {
  public:
    // Stores the trimmed text as the note of the item at `index`, or removes the note for a blank
    // text; nothing for a missing row or an index outside its items. Throws what SQL throws.
    static void save(AppDatabase& db, const QString& sid, int index, const QString& text);
    // "judge_at": UTC with three fraction digits, six when the microseconds are not zero.
    static QString stamp();
};

QString revJudgeNoteOf(const nlohmann::ordered_json& item);
// The same on the session database, then the overlay reloaded. Errors reach the caller.
QCoro::Task<> revSaveJudgeNote(QString sid, int index, QString text);

} // namespace zelvora
