#pragma once

#include "services/glossary/lexicon/lexicon_db.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace zelvora {

class Database;

// One pending replacement drawn from a lexicon database's history since the last sweep.
struct SweepRule {
    QString glossary;
    QString term;
    QString kind;  // "ko": the Korean term itself is replaced; "tr": an old rendering is
    QString from;
    QString to;
    int lib = 0;   // library texts holding `from`, once previewed
    int db = 0;    // research values the rule would change, once previewed
    bool on = true;
    QString label() const;
};

// One value a rule changes in one research file.
struct SweepTarget {
    QString table;
    QString col;
    QString key;
    QString oldV;
    QString newV;
};

struct SweepResult {
    int db = 0;
    int lib = 0;
    std::optional<QString> log;  // the undo file, none when nothing changed
};

// A research file the sweep may read and write: its path, its open connection and uuid.
struct SweepResearchFile {
    QString path;
    QString uuid;
    std::shared_ptr<Database> handle;
    bool writable = false;
    bool research = false;
};

// Never fails: the rules read until a failure, longest `from` first.
QList<SweepRule> sweepPending(const LexFile& file);
// The rules with `lib` and `db` filled; the counting runs on a worker.
QCoro::Task<QList<SweepRule>> sweepPreview(QList<SweepRule> rules);
// Sweeps the rules that are on. The undo file is written before the first change; when it cannot
// be, nothing changes.
QCoro::Task<SweepResult> sweepApply(LexFile file, QList<SweepRule> rules);
// Undoes the newest sweep of that lexicon file; the number of changes written back.
QCoro::Task<int> sweepUndoLast(LexFile file);

QStringList _split(const QString& value);
QString _lk(const QString& text);
// The targets of a rule in one research file; read failures of its tables reach the caller.
QList<SweepTarget> _dbTargets(Database& db, const SweepRule& rule);
// The research files the hub has open now (switched-off ones included).
QList<SweepResearchFile> sweepResearchFiles();

} // namespace zelvora
