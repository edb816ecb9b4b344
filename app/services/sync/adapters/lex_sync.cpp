/*
 * Carries lexicon entry changes through the shared table lx_sync_rows in both directions. Pushing
 * replaces one row per glossary and normalised term. Pulling takes the rows written by other
 * devices, drops those whose mark in kqz_seen is unchanged, and applies the rest to each existing
 * lexicon file in its own transaction. While a file is worked on, an in-memory index of its
 * entries stands in for lookups and is kept in step with each change. Marks are written only after
 * the files, so an interrupted pull is repeated rather than lost.
 */
#include "services/sync/adapters/lex_sync.h"

#include "db/outside_database.h"
#include "services/glossary/lexicon/lexicon_db.h"
#include "services/glossary/lexicon/lexicon_writer.h"
#include "services/sync/adapters/seen_marks.h"
#include "util/crypto/crypto.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/kill_point.h"

#include <QCoro/QCoroTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <chrono>
#include <deque>

namespace zelvora {

namespace {

using namespace std::chrono_literals;

// NULL columns and columns missing from the row both come out as an empty string.
QString lxText(const QVariant& v) {
    return v.isNull() ? QString() : v.toString();
}

// Identifies one state of a row by time, device and deletion flag, for example "5000|devA|0". The
// row counts as new again once one of the three differs; the value itself is not part of the mark.
QString markOf(const QVariantMap& row) {
    return QString::number(row.value(QStringLiteral("updated_ms")).toLongLong()) + QLatin1Char('|') +
           lxText(row.value(QStringLiteral("dev"))) + QLatin1Char('|') +
           QString::number(row.value(QStringLiteral("deleted")).toLongLong());
}

// SQLite's trim(): spaces only, at both ends.
QString sqliteTrim(const QString& s) {
    // The range is half open: in "  a b " from stops at 2 and to at 5, which gives "a b". With
    // spaces only, both meet and the result is empty. Tabs stay, unlike with QString::trimmed().
    qsizetype from = 0, to = s.size();
    while (from < to && s.at(from) == QLatin1Char(' ')) ++from;
    while (to > from && s.at(to - 1) == QLatin1Char(' ')) --to;
    return s.mid(from, to - from);
}

// The separator keeps the two parts apart: "ab" with "c" and "a" with "bc" would otherwise give
// the same key.
QString entryKey(const QString& glossary, const QString& term) {
    return glossary + QChar(31) + term;
}

// In-memory copy of one lx_entry row. Its glossary and term live only in the index keys.
struct LocalEntry {
    QString id;
    QString value;
    bool deleted = false;
    QString note;
    QString source;
    QString updatedAt;
};

// The entries of the kept glossaries read once, found as the two lookups by term would find them:
// the exact term first, then the term trimmed; the first entry in table order wins either way.
class EntryIndex {
  public:
    // Must be called in table order, since a key that is already present is never replaced.
    void addFirst(LocalEntry entry, const QString& glossary, const QString& term) {
        const QString exact = entryKey(glossary, term);
        const QString trimmed = entryKey(glossary, sqliteTrim(term));
        // Taken before the push, so it is the position the new entry will get. The maps store
        // positions, and both may point to the same entry.
        const qsizetype at = qsizetype(_entries.size());
        _entries.push_back(std::move(entry));
        if (!_exact.contains(exact)) _exact.insert(exact, at);
        if (!_trimmed.contains(trimmed)) _trimmed.insert(trimmed, at);
    }
    // Returns a pointer into the index, so the caller can update the entry in place, or null when
    // neither lookup hits. A row term " foo " first finds an entry spelled just so, and only then
    // one whose trimmed term is "foo".
    LocalEntry* find(const QString& glossary, const QString& term, const QString& normalised) {
        if (const auto it = _exact.constFind(entryKey(glossary, term)); it != _exact.cend()) return &_entries[size_t(*it)];
        if (const auto it = _trimmed.constFind(entryKey(glossary, normalised)); it != _trimmed.cend())
            return &_entries[size_t(*it)];
        return nullptr;
    }

  private:
    std::deque<LocalEntry> _entries;
    QHash<QString, qsizetype> _exact;
    QHash<QString, qsizetype> _trimmed;
};

// A time that is empty or can't be parsed counts as 0, so any row with a time of 1 or more is
// later than such an entry.
qint64 entryMillis(const QString& updatedAt) {
    const QDateTime t = parseIsoTime(updatedAt.trimmed());
    return t.isValid() ? t.toMSecsSinceEpoch() : 0;
}

} // namespace

// The Unicode option lets \s match spaces such as the ideographic one too. A tab between two words
// becomes one space, and trimming last removes the single space left at either end.
QString LexSync::normTerm(const QString& term) {
    static const QRegularExpression spaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return QString(term).replace(spaces, QStringLiteral(" ")).trimmed();
}

QString LexSync::keyOf(const LexSyncRow& row) {
    return row.glossary.trimmed() + QChar(31) + normTerm(row.term);
}

// Gives "L" followed by 12 hex digits, from 6 random bytes.
QString LexSync::_newId() {
    return QStringLiteral("L") + QString::fromLatin1(crypto::randomBytes(6).toHex());
}

// Can be repeated at no cost to existing data, which is why push and pull both call it and don't
// rely on install having run. An existing table is left as it is, so a column added here would not
// reach it.
void LexSync::_installNow(Database& sql) {
    sql.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS lx_sync_rows (id TEXT PRIMARY KEY, glossary TEXT NOT NULL, term TEXT NOT NULL, "
        "value TEXT NOT NULL DEFAULT '', note TEXT NOT NULL DEFAULT '', source TEXT NOT NULL DEFAULT '', author TEXT "
        "NOT NULL DEFAULT '', updated_ms INTEGER NOT NULL DEFAULT 0, deleted INTEGER NOT NULL DEFAULT 0, dev TEXT NOT "
        "NULL DEFAULT '')"));
    // Shared with the glossary sync; the id prefixes "lx|" and "gl|" keep the two sets of marks
    // apart.
    sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS kqz_seen (id TEXT PRIMARY KEY, edited_at TEXT NOT NULL)"));
}

QCoro::Task<> LexSync::install(std::shared_ptr<AppDatabase> db) {
    _installNow(db->sql());
    co_return;
}

// The parameters are taken by value so that they live in the coroutine's own frame. If two
// reported rows share an id, the later one in the list stays, and both are counted.
QCoro::Task<int> LexSync::push(std::shared_ptr<AppDatabase> db, QList<LexSyncRow> rows, QString deviceId) {
    Database& sql = db->sql();
    _installNow(sql);
    int written = 0;
    for (const LexSyncRow& r : rows) {
        const QString glossary = r.glossary.trimmed();
        const QString term = normTerm(r.term);
        // Tested after normalising, so a term made only of white space is left out as well.
        if (glossary.isEmpty() || term.isEmpty()) continue;
        // Has to match the form that keyOf builds.
        const QString id = glossary + QChar(31) + term;
        // Without this, the insert would fail on the primary key for any term that was pushed
        // before.
        sql.exec(QStringLiteral("DELETE FROM lx_sync_rows WHERE id = ?"), {id});
        // The id holds the normalised term, but the term column keeps the spelling as reported,
        // because the receiving side looks for that exact spelling first.
        sql.exec(QStringLiteral("INSERT INTO lx_sync_rows (id, glossary, term, value, note, source, author, updated_ms, "
                                "deleted, dev) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {id, glossary, r.term, r.value, r.note, r.source, r.author, r.updatedMs, r.deleted ? 1 : 0, deviceId});
        ++written;
    }
    co_return written;
}

QCoro::Task<int> LexSync::pull(std::shared_ptr<AppDatabase> db, QString deviceId) {
    LexiconDb& hub = LexiconDb::instance();
    if (!hub.dirPath()) co_await hub.init();
    QStringList paths;
    for (const LexFile& f : hub.files())
        if (QFileInfo::exists(f.path)) paths << f.path;
    // Nothing is marked as seen here, so the rows stay pending until there is a file to apply them
    // to.
    if (paths.isEmpty()) co_return 0;

    Database& sql = db->sql();
    _installNow(sql);
    // Equal times in a stable order, so every device applies them alike.
    const QList<QVariantMap> rows =
        sql.query(QStringLiteral("SELECT * FROM lx_sync_rows WHERE dev <> ? ORDER BY updated_ms, id"), {deviceId});
    if (rows.isEmpty()) co_return 0;
    QHash<QString, QString> seen;
    sql.forEach(QStringLiteral("SELECT id, edited_at FROM kqz_seen WHERE id LIKE 'lx|%'"), {},
                [&](const SqlCursor& c) { seen.insert(c.text(0), c.text(1)); });
    QList<QVariantMap> pending;
    for (const QVariantMap& row : rows) {
        // A row is pending if it has no mark or its mark has changed: one seen as "5000|devA|0"
        // comes back as "6000|devA|0" after a later edit.
        const auto it = seen.constFind(QStringLiteral("lx|") + lxText(row.value(QStringLiteral("id"))));
        if (it == seen.cend() || *it != markOf(row)) pending << row;
    }
    if (pending.isEmpty()) co_return 0;

    QHash<QString, QString> names;
    // Names serve only as labels in authors and history. If the query fails, the pull goes on and
    // device ids are used instead.
    try {
        sql.forEach(QStringLiteral("SELECT device_id, name FROM sync_members"), {},
                    [&](const SqlCursor& c) { names.insert(c.text(0), c.optText(1).value_or(QString())); });
    } catch (const SqlError&) {
        names.clear();
    }

    int total = 0;
    QSet<QString> applied;
    for (const QString& path : std::as_const(paths)) {
        const FileResult r = _applyFile(path, pending, names);
        total += r.changes;
        applied.unite(r.ids);
        // Gives the event loop a turn between files. The loop walks its own list of paths, not the
        // hub's, so changes to the hub in the meantime don't disturb it.
        co_await QCoro::sleepFor(0ms);
    }

    // Only rows reported in some file's ids are marked. A row whose glossary is in none of the
    // files stays pending and is tried again at the next pull.
    QList<QPair<QString, QString>> marks;
    for (const QVariantMap& row : std::as_const(pending)) {
        const QString id = lxText(row.value(QStringLiteral("id")));
        if (applied.contains(id)) marks.append({QStringLiteral("lx|") + id, markOf(row)});
    }
    co_await writeSeenMarks(db, std::move(marks));
    // Rows that were only marked as seen don't reload the hub or raise the tick.
    if (total > 0) {
        co_await hub.init();
        hub.raiseSyncTick();
    }
    co_return total;
}

// The lambda fills result by reference, so the ids gathered before it throws Unchanged are still
// there afterwards.
LexSync::FileResult LexSync::_applyFile(const QString& path, const QList<QVariantMap>& rows,
                                        const QHash<QString, QString>& names) {
    FileResult result;
    // Through the lexicon writer's transaction, without reporting: these rows came from sync.
    const std::optional<QString> error = LexWriter::_run(path, [&](Database& db, const QString& version) {
        Database* file = &db;
        QSet<QString> glossaries;
        file->forEach(QStringLiteral("SELECT DISTINCT glossary FROM lx_entry"), {},
                      [&](const SqlCursor& c) { glossaries.insert(c.optText(0).value_or(QString())); });
        // Points into the caller's list, which outlives the transaction, so no row is copied.
        QList<const QVariantMap*> kept;
        for (const QVariantMap& row : rows)
            if (glossaries.contains(lxText(row.value(QStringLiteral("glossary"))))) kept << &row;
        // No ids have been gathered yet, so this file marks none of the rows as seen.
        if (kept.isEmpty()) throw LexWriter::Unchanged{};

        // One time for the whole pass: it stamps each history row and stands in for a missing row
        // time.
        const QString passTime = LexiconDb::msIso(nowMs());

        // Only entries a kept row can find are read in full: the first entry of each wanted
        // term stays the first, whatever else the glossary holds.
        std::vector<QString> normalised;
        // Runs parallel to kept: the loop below reads both at the same position.
        normalised.reserve(size_t(kept.size()));
        QSet<QString> wanted;
        // Holds both spellings of each term, because the index is searched by the exact one and by
        // the normalised one.
        QSet<QString> wantedTerms;
        for (const QVariantMap* row : kept) {
            const QString term = lxText(row->value(QStringLiteral("term")));
            normalised.push_back(normTerm(term));
            wanted.insert(lxText(row->value(QStringLiteral("glossary"))));
            wantedTerms.insert(term);
            wantedTerms.insert(normalised.back());
        }
        EntryIndex index;
        // The rowid order is what makes "first entry" in the index mean first in the table.
        file->forEach(QStringLiteral("SELECT glossary, term, id, value, deleted, note, source, updated_at FROM "
                                     "lx_entry ORDER BY rowid"),
                      {}, [&](const SqlCursor& c) {
                          const QString term = c.optText(1).value_or(QString());
                          // Tests the term before the other columns are read, which keeps the scan
                          // cheap for entries no row asks for.
                          if (!wantedTerms.contains(term) && !wantedTerms.contains(sqliteTrim(term))) return;
                          const QString glossary = c.optText(0).value_or(QString());
                          if (!wanted.contains(glossary)) return;
                          index.addFirst({c.optText(2).value_or(QString()), c.optText(3).value_or(QString()),
                                          c.optInt64(4).value_or(0) != 0, c.optText(5).value_or(QString()),
                                          c.optText(6).value_or(QString()), c.optText(7).value_or(QString())},
                                         glossary, term);
                      });

        // Rows come in order of time, and each sees the entries as the rows before it left them.
        for (qsizetype at = 0; at < kept.size(); ++at) {
            const QVariantMap& row = *kept[at];
            // Recorded before any of the skips below, so a row that loses to the local entry is
            // marked too and does not return at each pull.
            result.ids.insert(lxText(row.value(QStringLiteral("id"))));
            const QString glossary = lxText(row.value(QStringLiteral("glossary")));
            const QString term = lxText(row.value(QStringLiteral("term")));
            const QString value = lxText(row.value(QStringLiteral("value")));
            const QString note = lxText(row.value(QStringLiteral("note")));
            const QString source = lxText(row.value(QStringLiteral("source")));
            const QString dev = lxText(row.value(QStringLiteral("dev")));
            const qint64 rowMs = row.value(QStringLiteral("updated_ms")).toLongLong();
            const bool deletion = row.value(QStringLiteral("deleted")).toLongLong() != 0;
            QString author = lxText(row.value(QStringLiteral("author")));
            if (author.isEmpty()) author = names.contains(dev) ? names.value(dev) : dev;
            const QString deviceName = names.value(dev).isEmpty() ? dev : names.value(dev);
            // The text is Korean for "device sync", with the device in brackets.
            const QString reason = QStringLiteral("기기 동기화 (") + deviceName + QLatin1Char(')');
            // Matters mostly for new entries: a row with time 0 and no local match is added with
            // the time of this pass.
            const QString entryTime = rowMs < 1 ? passTime : LexiconDb::msIso(rowMs);

            QString op, oldValue, entryId;
            LocalEntry* local = index.find(glossary, term, normalised[size_t(at)]);
            if (local) {
                // A local time of 5000 beats a row of 5000 but yields to 5001. This holds for
                // deleted entries too, so an older edit can't bring back a later deletion.
                if (entryMillis(local->updatedAt) >= rowMs) continue;
                if (deletion) {
                    if (local->deleted) continue;
                    // The entry stays in the table with its value, so its time can still be
                    // compared with later rows and it can be restored.
                    file->exec(QStringLiteral("UPDATE lx_entry SET deleted=1, updated_at=?, author=?, ver=? WHERE id=?"),
                               {entryTime, author, version, local->id});
                    op = QStringLiteral("delete");
                    oldValue = local->value;
                    local->deleted = true;
                } else {
                    // Equal content adds no history and leaves the entry's own time and author
                    // alone.
                    if (!local->deleted && local->value == value && local->note == note && local->source == source)
                        continue;
                    file->exec(QStringLiteral("UPDATE lx_entry SET value=?, deleted=0, note=?, source=?, updated_at=?, "
                                              "author=?, ver=? WHERE id=?"),
                               {value, note, source, entryTime, author, version, local->id});
                    // The operation and old value must be read before *local is overwritten below,
                    // which clears the deleted flag and replaces the value.
                    op = local->deleted ? QStringLiteral("restore") : QStringLiteral("edit");
                    oldValue = local->value;
                    *local = {local->id, value, false, note, source, entryTime};
                }
                // Keeps the index level with the file, so a later row for this entry is compared
                // with the new time.
                local->updatedAt = entryTime;
                entryId = local->id;
            } else {
                // A deletion of an unknown term leaves no trace in the file.
                if (deletion) continue;
                entryId = _newId();
                file->exec(QStringLiteral("INSERT INTO lx_entry(id,glossary,term,value,deleted,updated_at,author,note,"
                                          "source,ver) VALUES(?,?,?,?,0,?,?,?,?,?)"),
                           {entryId, glossary, term, value, entryTime, author, note, source, version});
                op = QStringLiteral("add");
                // From here on, later rows find the new entry just like one read from the file.
                index.addFirst({entryId, value, false, note, source, entryTime}, glossary, term);
            }
            // A deletion records the same value as old and new, since the value stays in the
            // entry.
            const QString newValue = op == u"delete" ? oldValue : value;
            // The history holds the time of applying, while the entry holds the time of the edit
            // on the other device.
            file->exec(QStringLiteral("INSERT INTO lx_history(entry_id,glossary,term,op,old_value,new_value,at,author,"
                                      "reason,db_ver) VALUES(?,?,?,?,?,?,?,?,?,?)"),
                       {entryId, glossary, term, op, oldValue, newValue, passTime, author, reason, version});
            ++result.changes;
            killPoint("lexsync.change");
        }
        // Rows that change nothing are still seen; the file keeps its version.
        if (result.changes == 0) throw LexWriter::Unchanged{};
        killPoint("lexsync.commit");
    }, LexWriter::Report::no);
    // The ids gathered so far are dropped with the changes, so this file's failure marks no row as
    // seen. The caller goes on to the next file.
    if (error) {
        debugLog("LSY", QStringLiteral("lexicon file skipped: file=%1 error=%2").arg(path, *error));
        return {};
    }
    if (result.changes > 0) killPoint("lexsync.committed");
    return result;
}

} // namespace zelvora
