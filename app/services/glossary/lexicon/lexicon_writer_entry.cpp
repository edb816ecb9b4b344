/*
 * Adds, edits, deletes and restores single lexicon entries, and reads one entry or its history
 * back. Each write goes through `_run`, so the entry row, its history row and a change to the
 * matching rule share one transaction and either all land or none do. Inside a body, a throw is
 * how a write stops: `Unchanged` backs out without an error, a runtime error becomes the text the
 * caller gets. The two readers skip `_run`; they open the file themselves, close it before
 * returning and turn a failure into an empty answer.
 */
#include "db/outside_database.h"
#include "services/glossary/lexicon/lex_text.h"
#include "services/glossary/lexicon/lexicon_writer.h"

#include <stdexcept>

namespace zelvora {

// Builds the history reason for a chosen method. A method other than the two named here, such as
// "delete", is shown as it was passed.
QString LexWriter::_methodWhy(const QString& method) {
    QString name = method;
    if (method == QLatin1String("rule")) name = QStringLiteral("룰(r개정)");
    else if (method == QLatin1String("idiom")) name = QStringLiteral("관용어");
    return QStringLiteral("처리 방법 선택: ") + name;
}

std::optional<QString> LexWriter::add(const QString& path, const QString& glossary, const QString& term,
                                      const QString& value, const QString& note, const QString& source,
                                      const QString& author, const QString& reason) {
    // Set inside the body but kept outside it, because `_run` reports success after `Unchanged`
    // and the refusal would be lost.
    std::optional<QString> refused;
    const auto result = _run(path, [&](Database& db, const QString& version) {
        std::optional<std::pair<QString, bool>> found;
        // The lookup does not filter on `deleted`: a deleted entry keeps its row, and finding it
        // is what leads to the restore offer instead of a second row.
        db.forEach(QStringLiteral("SELECT id, deleted FROM lx_entry WHERE glossary = ? AND term = ? LIMIT 1"),
                   {glossary, term}, [&found](const SqlCursor& c) {
                       found = std::make_pair(c.optText(0).value_or(QString()), c.optInt64(1).value_or(0) == 1);
                   });
        if (found) {
            refused = found->second ? QStringLiteral("RESTORE:") + found->first : lexMsg(QStringLiteral("lexWrExists"));
            // Rolled back: no row, no version.
            throw Unchanged{};
        }
        const QString id = _newId();
        db.exec(QStringLiteral("INSERT INTO lx_entry (id, glossary, term, value, deleted, updated_at, author, note, "
                               "source, ver) VALUES (?, ?, ?, ?, 0, ?, ?, ?, ?, ?)"),
                {id, glossary, term, value, _nowIso(), author, note, source, version});
        _hist(db, id, glossary, term, QStringLiteral("add"), QString(), value, author, reason, version);
    });
    // The refusal goes first, since `result` holds no error in that case.
    if (refused) return refused;
    return result;
}

std::optional<QString> LexWriter::edit(const QString& path, const LexEntryRow& row, const QString& value,
                                       const QString& note, const QString& source, const QString& author,
                                       const QString& reason, const std::optional<QString>& method) {
    return _run(path, [&](Database& db, const QString& version) {
        // The row is found by id alone; glossary and term are not changed here.
        const int n = db.execChanges(QStringLiteral("UPDATE lx_entry SET value = ?, note = ?, source = ?, updated_at = ?, "
                                                    "author = ?, ver = ? WHERE id = ?"),
                                     {value, note, source, _nowIso(), author, version, row.id});
        // No matching id means the entry is gone. Throwing here keeps a new version and a history
        // row from being stored for an edit that touched nothing.
        if (n == 0) throw std::runtime_error(lexMsg(QStringLiteral("lexWrNoEntry"), {row.term}).toStdString());
        QString why = reason;
        if (method) {
            // The method text leads and the caller's reason follows after a dot; with an empty
            // reason the method text stands alone.
            why = reason.isEmpty() ? _methodWhy(*method) : _methodWhy(*method) + QStringLiteral(" · ") + reason;
        } else if (value == row.value) {
            // With the value unchanged, the history line would show the same text twice, so the
            // reason says that note or source was edited. `trimmed` drops the joining space when
            // the reason is empty.
            why = (lexMsg(QStringLiteral("lexWrNoteSource")) + QLatin1Char(' ') + reason).trimmed();
        }
        // The old value is the one in `row`, not read again from the database, so the caller's row
        // must be current for the history to be right.
        _hist(db, row.id, row.glossary, row.term, QStringLiteral("edit"), row.value, value, author, why, version);
        if (method) _ruleMethod(db, row, *method, author);
    });
}

std::optional<QString> LexWriter::setDeleted(const QString& path, const LexEntryRow& row, bool deleted,
                                             const QString& author, const QString& reason, bool ruleDelete) {
    return _run(path, [&](Database& db, const QString& version) {
        // Deleting only sets a flag, so the same call with `deleted` false brings the entry back
        // with its value, note and source intact.
        const int n = db.execChanges(
            QStringLiteral("UPDATE lx_entry SET deleted = ?, updated_at = ?, author = ?, ver = ? WHERE id = ?"),
            {deleted ? 1 : 0, _nowIso(), author, version, row.id});
        if (n == 0) throw std::runtime_error(lexMsg(QStringLiteral("lexWrNoEntry"), {row.term}).toStdString());
        // Old and new value are the same because only the flag moved; the op tells the two
        // directions apart.
        _hist(db, row.id, row.glossary, row.term, deleted ? QStringLiteral("delete") : QStringLiteral("restore"),
              row.value, row.value, author, reason, version);
        if (ruleDelete) _ruleMethod(db, row, QStringLiteral("delete"), author);
    });
}

// Runs on the caller's open transaction. It matches by glossary and term, not by entry id, and an
// entry without a rule is no error: the update then changes no row.
void LexWriter::_ruleMethod(Database& db, const LexEntryRow& row, const QString& method, const QString& author) {
    db.exec(QStringLiteral("UPDATE lx_rule SET method = ?, decided_at = ?, decided_by = ? WHERE glossary = ? AND term = ?"),
            {method, _nowIso(), author, row.glossary, row.term});
}

QList<LexHist> LexWriter::history(const QString& path, const QString& entryId) {
    QList<LexHist> out;
    std::shared_ptr<Database> db;
    try {
        db = openOutsideDatabase(path);
        // `hid` gives the order rather than the `at` text, so rows with equal times still have a
        // fixed order.
        db->forEach(QStringLiteral("SELECT op, old_value, new_value, at, author, reason FROM lx_history "
                                   "WHERE entry_id = ? ORDER BY hid DESC"),
                    {entryId}, [&out](const SqlCursor& c) {
                        out << LexHist{c.optText(0).value_or(QString()), c.optText(1).value_or(QString()),
                                       c.optText(2).value_or(QString()), c.optText(3).value_or(QString()),
                                       c.optText(4).value_or(QString()), c.optText(5).value_or(QString())};
                    });
    } catch (const std::exception&) {
        // Rows read before the failure are dropped, so a caller never gets a partial history.
        out.clear();
    }
    // Outside the try so that the file is closed after a failed query too; `db` is null when
    // opening itself failed.
    if (db) closeOutsideQuietly(db);
    return out;
}

std::optional<LexEntryRow> LexWriter::entry(const QString& path, const QString& entryId) {
    std::optional<LexEntryRow> out;
    std::shared_ptr<Database> db;
    try {
        db = openOutsideDatabase(path);
        db->forEach(QStringLiteral("SELECT id, glossary, term, value, updated_at, note, source, deleted FROM lx_entry WHERE id = ?"),
                    {entryId}, [&out](const SqlCursor& c) {
                        // NULL text columns become empty strings and a NULL `deleted` counts as
                        // not deleted.
                        out = LexEntryRow{c.optText(0).value_or(QString()), c.optText(1).value_or(QString()),
                                          c.optText(2).value_or(QString()), c.optText(3).value_or(QString()),
                                          c.optText(4).value_or(QString()), c.optText(5).value_or(QString()),
                                          c.optText(6).value_or(QString()), !c.isNull(7) && c.int64(7) != 0};
                    });
    } catch (const std::exception&) {
        out.reset();
    }
    if (db) closeOutsideQuietly(db);
    return out;
}

} // namespace zelvora
