/*
 * Builds one SQL text that turns a para_extras key into a portable mark row, and shares it between
 * the triggers, seeding and reconciling, so all three derive the same ids. Local edits reach
 * sync_marks through the triggers. The way back resolves a row to a book, then to a paragraph by
 * its number, and writes through ParagraphExtrasService under a quiet marker. The tables must
 * exist first, so install comes before the other passes. Marks older than the triggers have no row
 * until they are seeded, and a reconcile run before that can remove them.
 */
#include "services/sync/bridge/qrv_marks_bridge.h"

#include "services/workspace/paragraph_extras_service.h"
#include "util/debug_log.h"

#include <QHash>
#include <QSet>
#include <optional>

namespace zelvora {

namespace {

// The primary key allows one row per kind, book code and paragraph number. The titles are stored
// beside the code because a device that lacks the code can still find the book by title.
const char* const kMarksTable =
    "CREATE TABLE IF NOT EXISTS sync_marks (id TEXT PRIMARY KEY, kind TEXT NOT NULL, book TEXT NOT NULL, book_ko "
    "TEXT NOT NULL DEFAULT '', book_en TEXT NOT NULL DEFAULT '', num TEXT NOT NULL, snippet TEXT NOT NULL DEFAULT "
    "'', v TEXT NOT NULL DEFAULT '')";

// The mark row of a para_extras key; %K% stands for the key (?1, NEW.k or OLD.k). id2 is the same id
// built from the book's own code, so a row made before the book got its origin code is found too.
const char* const kMarkRow =
    "SELECT (CASE WHEN substr(%K%,1,9)='bookmark:' THEN 'bm' ELSE 'hl' END) || '|' || COALESCE(NULLIF((SELECT v "
    "FROM para_extras WHERE k = 'bookcode:' || b.id), ''), b.code) || '|' || trim(p.number) AS id, (CASE WHEN "
    "substr(%K%,1,9)='bookmark:' THEN 'bm' ELSE 'hl' END) AS kind, COALESCE(NULLIF((SELECT v FROM para_extras "
    "WHERE k = 'bookcode:' || b.id), ''), b.code) AS book, (CASE WHEN substr(%K%,1,9)='bookmark:' THEN 'bm' ELSE "
    "'hl' END) || '|' || b.code || '|' || trim(p.number) AS id2, b.title_ko AS book_ko, b.title_en AS book_en, "
    "trim(p.number) AS num, substr(trim(CASE WHEN trim(p.body_ko) <> '' THEN p.body_ko ELSE p.body_en END), 1, "
    "60) AS snippet FROM paragraphs p JOIN books b ON b.id = p.book_id WHERE p.id = CAST(substr(%K%, instr(%K%, "
    "':') + 1) AS INTEGER) AND trim(IFNULL(p.number, '')) <> ''";

// The key is pasted in as SQL, so pass an expression such as ?1 or NEW.k, not a key's value. ?1 is
// a numbered parameter, so callers bind one value however often the template repeats it.
QString markRow(const char* key) {
    return QString::fromLatin1(kMarkRow).replace(QStringLiteral("%K%"), QLatin1String(key));
}

// The row template gives kind 'hl' to every key without the bookmark prefix, so this test must
// keep other keys, such as 'bookcode:3', away from the trigger bodies.
QString markKeyTest(const char* key) {
    return QStringLiteral("(%K% LIKE 'bookmark:%' OR %K% LIKE 'highlight:%')").replace(QStringLiteral("%K%"), QLatin1String(key));
}

// Drops the row under both ids: with origin code X, own code B and number 7, a deleted highlight
// clears 'hl|X|7' and 'hl|B|7'. The ids come from a join on paragraphs and books, so if the
// paragraph is already gone the lookup is empty and the row stays.
QString deleteTrigger() {
    const QString r = markRow("OLD.k");
    return QStringLiteral("CREATE TRIGGER IF NOT EXISTS qvs01_px_ad AFTER DELETE ON para_extras WHEN ") +
           markKeyTest("OLD.k") +
           QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM sync_marks_quiet) BEGIN DELETE FROM sync_marks WHERE id IN "
                          "(SELECT id FROM (") +
           r + QStringLiteral(") UNION SELECT id2 FROM (") + r + QStringLiteral(")); END");
}

QString markText(const QVariant& v) {
    return v.isNull() ? QString() : v.toString();
}

// "highlight:42" gives 42; text after the colon that is not a whole number gives nullopt.
std::optional<qint64> paragraphIdOfKey(const QString& key) {
    bool ok = false;
    const qint64 id = key.mid(key.indexOf(QLatin1Char(':')) + 1).toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

// Lookups from a row's book code and titles to a local book id; the first book wins a collision.
struct BookMaps {
    QHash<QString, qint64> byCode;
    QHash<QString, qint64> byKo;
    QHash<QString, qint64> byEn;

    explicit BookMaps(Database& sql) {
        sql.forEach(QStringLiteral("SELECT b.id AS id, b.code AS code, b.title_ko AS ko, b.title_en AS en, (SELECT v "
                                   "FROM para_extras WHERE k = 'bookcode:' || b.id) AS origin FROM books b"),
                    {}, [&](const SqlCursor& c) {
                        const qint64 id = c.int64(0);
                        const QString origin = c.isNull(4) ? QString() : c.text(4);
                        // QHash::insert overwrites, so the value already held is written back. If
                        // books 3 and 5 share a code, the second insert looks it up, gets 3 and
                        // stores 3 again. Origin codes and own codes share this map, so a row made
                        // under either one finds the book.
                        if (!origin.isEmpty()) byCode.insert(origin, byCode.value(origin, id));
                        const QString code = c.isNull(1) ? QString() : c.text(1);
                        byCode.insert(code, byCode.value(code, id));
                        const QString ko = c.isNull(2) ? QString() : c.text(2).trimmed();
                        // Empty titles stay out of the map; otherwise a row whose title column is
                        // '' would match an untitled book.
                        if (!ko.isEmpty()) byKo.insert(ko, byKo.value(ko, id));
                        const QString en = c.isNull(3) ? QString() : c.text(3).trimmed();
                        if (!en.isEmpty()) byEn.insert(en, byEn.value(en, id));
                    });
    }

    // Tries the code first and the titles only after it, because a title match is the weaker
    // evidence. Titles are trimmed here as they were when the maps were filled.
    std::optional<qint64> bookOf(const QVariantMap& row) const {
        if (const auto it = byCode.constFind(markText(row.value(QStringLiteral("book")))); it != byCode.cend()) return *it;
        if (const auto it = byKo.constFind(markText(row.value(QStringLiteral("book_ko"))).trimmed()); it != byKo.cend())
            return *it;
        if (const auto it = byEn.constFind(markText(row.value(QStringLiteral("book_en"))).trimmed()); it != byEn.cend())
            return *it;
        return std::nullopt;
    }
};

// Both sides of a comparison pass through the same encoder, so it is the decoded highlights that
// are compared and not the stored text.
QString canonical(const QList<WqmHighlight>& list) {
    return WqmHighlight::encodeList(list);
}

// Clears the quiet marker however the pass ends.
struct QuietMarker {
    Database& sql;
    explicit QuietMarker(Database& s) : sql(s) { sql.exec(QStringLiteral("INSERT INTO sync_marks_quiet (x) VALUES (1)")); }
    // Destructors are noexcept by default, so an exception leaving this one would end the process;
    // it is logged instead. The delete empties the whole table, so markers must not be nested: the
    // inner one would end the silence for the outer.
    ~QuietMarker() {
        try {
            sql.exec(QStringLiteral("DELETE FROM sync_marks_quiet"));
        } catch (const std::exception& e) {
            debugLog("QVS", QStringLiteral("quiet marker not cleared: ") + QString::fromUtf8(e.what()));
        }
    }
};

} // namespace

// Replaces the mark's row by deleting it under both ids and inserting it under the current one,
// which also moves a row from the book's own code to its origin code. Nothing happens when the row
// already holds the same value. A paragraph with a blank number yields no row, so its mark stays
// local.
QString QrvMarksBridge::_upsertTrigger(const QString& name, const QString& event) {
    const QString r = markRow("NEW.k");
    return QStringLiteral("CREATE TRIGGER IF NOT EXISTS ") + name + QStringLiteral(" AFTER ") + event +
           QStringLiteral(" ON para_extras WHEN ") + markKeyTest("NEW.k") +
           QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM sync_marks_quiet) AND NOT EXISTS (SELECT 1 FROM sync_marks m "
                          "WHERE m.id = (SELECT id FROM (") +
           r + QStringLiteral(")) AND m.v = NEW.v) BEGIN DELETE FROM sync_marks WHERE id IN (SELECT id FROM (") + r +
           QStringLiteral(") UNION SELECT id2 FROM (") + r +
           QStringLiteral(")); INSERT INTO sync_marks (id, kind, book, book_ko, book_en, num, snippet, v) SELECT id, kind, "
                          "book, book_ko, book_en, num, snippet, NEW.v FROM (") +
           r + QStringLiteral(") LIMIT 1; END");
}

QList<WqmHighlight> QrvMarksBridge::_parseHl(const QString& value) {
    return WqmHighlight::decodeList(value);
}

QCoro::Task<> QrvMarksBridge::install(std::shared_ptr<AppDatabase> db) {
    Database& sql = db->sql();
    sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS para_extras (k TEXT PRIMARY KEY, v TEXT NOT NULL)"));
    sql.exec(QString::fromLatin1(kMarksTable));
    sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS sync_marks_quiet (x INTEGER)"));
    sql.exec(QStringLiteral("DELETE FROM sync_marks_quiet"));
    // IF NOT EXISTS keeps a trigger that is already in the database, so a changed trigger body
    // takes effect there only under a new name or after a drop.
    sql.exec(_upsertTrigger(QStringLiteral("qvs01_px_ai"), QStringLiteral("INSERT")));
    sql.exec(_upsertTrigger(QStringLiteral("qvs01_px_au"), QStringLiteral("UPDATE")));
    sql.exec(deleteTrigger());
    co_return;
}

QCoro::Task<int> QrvMarksBridge::seed(std::shared_ptr<AppDatabase> db) {
    co_return _seedNow(db->sql());
}

int QrvMarksBridge::_seedNow(Database& sql) {
    const QString rowSql = markRow("?1");
    int added = 0;
    const QList<QVariantMap> marks = sql.query(QStringLiteral(
        "SELECT x.k AS k, x.v AS v FROM para_extras x WHERE x.k LIKE 'bookmark:%' OR x.k LIKE 'highlight:%'"));
    for (const QVariantMap& mark : marks) {
        const QString key = markText(mark.value(QStringLiteral("k")));
        const QString value = markText(mark.value(QStringLiteral("v")));
        // An empty highlight value marks nothing, while a bookmark with an empty value is still a
        // bookmark, one without a label.
        if (key.startsWith(QLatin1String("highlight:")) && value.isEmpty()) continue;
        const std::optional<QVariantMap> row = sql.queryOne(rowSql, {key});
        // No row means that the paragraph or its book is gone, or that its number is blank.
        if (!row) continue;
        const QString id = markText(row->value(QStringLiteral("id")));
        // Also covers two paragraphs of one book with the same number: they share an id, and the
        // first one seeded keeps it.
        if (sql.scalar(QStringLiteral("SELECT 1 FROM sync_marks WHERE id = ?"), {id}).isValid()) continue;
        sql.exec(QStringLiteral("INSERT INTO sync_marks (id, kind, book, book_ko, book_en, num, snippet, v) VALUES (?, ?, "
                                "?, ?, ?, ?, ?, ?)"),
                 {id, markText(row->value(QStringLiteral("kind"))), markText(row->value(QStringLiteral("book"))),
                  markText(row->value(QStringLiteral("book_ko"))), markText(row->value(QStringLiteral("book_en"))),
                  markText(row->value(QStringLiteral("num"))), markText(row->value(QStringLiteral("snippet"))), value});
        ++added;
    }
    return added;
}

// Runs without a single await from the marker's insert to its delete: the UI thread cannot set a
// mark of its own while the triggers are silent, so no user edit is lost to the quiet window.
QCoro::Task<int> QrvMarksBridge::reconcile(std::shared_ptr<AppDatabase> db) {
    co_return _reconcileNow(db->sql());
}

// Works in two steps: first each row is applied to its paragraph, then local marks without a row
// are removed. The rows are read once at the start, and both steps judge by that snapshot.
int QrvMarksBridge::_reconcileNow(Database& sql) {
    ParagraphExtrasService& extras = ParagraphExtrasService::instance();
    const QList<QVariantMap> rows = sql.query(QStringLiteral("SELECT * FROM sync_marks"));
    QSet<QString> ids;
    for (const QVariantMap& row : rows) ids.insert(markText(row.value(QStringLiteral("id"))));
    const BookMaps books(sql);
    // Each book's numbers are read once: a lookup per mark scans the whole book, as trim() has no
    // index, and ten thousand marks of one book took minutes.
    QHash<qint64, QHash<QString, qint64>> numbersOf;
    const auto pidOf = [&](const QVariantMap& row) -> std::optional<qint64> {
        const std::optional<qint64> book = books.bookOf(row);
        if (!book) return std::nullopt;
        auto numbers = numbersOf.find(*book);
        if (numbers == numbersOf.end()) {
            // The empty entry goes in before the query, so a book without numbered paragraphs is
            // not read again for its next mark.
            numbers = numbersOf.insert(*book, {});
            sql.forEach(QStringLiteral("SELECT id, trim(number) FROM paragraphs WHERE book_id = ? AND number IS NOT NULL "
                                       "ORDER BY order_index, id"),
                        {*book}, [&](const SqlCursor& c) {
                            const QString number = c.text(1);
                            // Where a number repeats within a book, the paragraph that comes first
                            // by order_index, then id, takes the mark.
                            if (!numbers->contains(number)) numbers->insert(number, c.int64(0));
                        });
        }
        const auto id = numbers->constFind(markText(row.value(QStringLiteral("num"))));
        if (id == numbers->constEnd()) return std::nullopt;
        return *id;
    };

    int changes = 0;
    // Must stand before the first write and live until the return, because the removals below
    // would fire the triggers too.
    const QuietMarker quiet(sql);
    QSet<qint64> bookmarked, highlighted;
    for (const QVariantMap& row : rows) {
        const std::optional<qint64> pid = pidOf(row);
        // A row whose book or number is not on this device is passed over and stays in sync_marks.
        if (!pid) continue;
        const QString value = markText(row.value(QStringLiteral("v")));
        if (markText(row.value(QStringLiteral("kind"))) == u"bm") {
            bookmarked.insert(*pid);
            if (extras.isBookmarked(*pid)) {
                // A missing label counts as empty, so an unlabelled bookmark matches a row with v
                // ''. When the labels differ, the bookmark is removed first, so that the toggle
                // below sets it anew with the row's label.
                if (extras.bookmarkLabel(*pid).value_or(QString()) == value) continue;
                extras.removeBookmark(*pid);
            }
            extras.toggleBookmark(*pid, value);
            ++changes;
        } else {
            highlighted.insert(*pid);
            const QList<WqmHighlight> wanted = _parseHl(value);
            // Skipping equal lists avoids needless writes and keeps them out of the returned
            // count.
            if (canonical(wanted) == canonical(extras.highlightsOf(*pid))) continue;
            extras.setHighlights(*pid, wanted);
            ++changes;
        }
    }

    const QString rowSql = markRow("?1");
    const QList<QVariantMap> locals =
        sql.query(QStringLiteral("SELECT k FROM para_extras WHERE k LIKE 'bookmark:%' OR k LIKE 'highlight:%'"));
    for (const QVariantMap& local : locals) {
        const QString key = markText(local.value(QStringLiteral("k")));
        const std::optional<QVariantMap> row = sql.queryOne(rowSql, {key});
        // A mark with no portable id cannot have a row, so its absence proves nothing and the mark
        // is kept. Checking id2 spares marks whose row still carries the book's own code.
        if (!row || ids.contains(markText(row->value(QStringLiteral("id")))) ||
            ids.contains(markText(row->value(QStringLiteral("id2")))))
            continue;
        const std::optional<qint64> pid = paragraphIdOfKey(key);
        if (!pid) continue;
        if (key.startsWith(QLatin1String("bookmark:"))) {
            // Needed for books matched by title: row 'bm|X|7' may have landed on paragraph 42 of a
            // book coded Y here. The local id is then 'bm|Y|7', which is not in ids, and without
            // this check the bookmark just set would be removed again.
            if (bookmarked.contains(*pid)) continue;
            extras.removeBookmark(*pid);
            ++changes;
        } else if (!highlighted.contains(*pid) && !extras.highlightsOf(*pid).isEmpty()) {
            // Reached only when highlights are really there, so a key with an empty list is
            // neither rewritten nor counted.
            extras.setHighlights(*pid, {});
            ++changes;
        }
    }
    return changes;
}

} // namespace zelvora
