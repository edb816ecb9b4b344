/*
 * Resolves a JSON reference to a book and paragraph of the session database and remembers the
 * answer. A lookup goes through the memory cache, then a snapshot table in the database, then the
 * queries, whose answer is stored in both. Snapshot rows carry a stamp made from the books table
 * and the open research files, and a row with another stamp is not used. The same stamp plus a
 * caller's tag guards a second table with one index per book. The functions share one process-wide
 * state without a lock, so calls must not overlap between threads.
 */
#include "services/reading/src_link_snap.h"

#include "services/reading/src_focus.h"

#include "models/app_database.h"
#include "util/json_text.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/research/hub/research_db_hub.h"
#include "util/debug_log.h"
#include "util/iso_time.h"

#include <QFileInfo>
#include <algorithm>
#include <memory>

namespace zelvora {

namespace {

// How long a computed stamp is reused; a change to the books or research files can go unnoticed by
// the snapshots for up to 15 seconds.
constexpr qint64 kStampMs = 15000;

struct LinkState {
    // A stored empty value is a remembered miss, which differs from a key that is absent.
    QHash<QString, std::optional<SrcLinkHit>> cache;
    // By book id, the paragraph ids with their folded English bodies in reading order, filled when
    // a text search first needs the book.
    QHash<qint64, QList<std::pair<qint64, QString>>> normBodies;
    std::optional<QString> stamp;
    qint64 stampAtMs = 0;
    // Weak, like the other database pointers here, so that this state does not keep a closed
    // session's database alive.
    std::weak_ptr<AppDatabase> stampDb;
    // Answers name rows of one database; another session database starts them afresh.
    std::weak_ptr<AppDatabase> cacheDb;
    // The databases the two tables were made in: a switch brings a database without them.
    QList<std::weak_ptr<AppDatabase>> installed;
};

LinkState& state() {
    static LinkState s;
    return s;
}

// The whole text must be a number in range: "12" passes, while "12a" and an empty text give none.
std::optional<qint64> wholeOf(const QString& text) {
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return v;
}

void install(const std::shared_ptr<AppDatabase>& db) {
    LinkState& s = state();
    s.installed.removeIf([](const std::weak_ptr<AppDatabase>& w) { return w.expired(); });
    for (const auto& w : std::as_const(s.installed))
        if (w.lock() == db) return;
    db->sql().exec(QStringLiteral("CREATE TABLE IF NOT EXISTS src_link_snap (k TEXT PRIMARY KEY, stamp TEXT NOT NULL, "
                                  "code TEXT, para_id INTEGER, num TEXT, book_id INTEGER)"));
    db->sql().exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS src_rev_snap (book_id INTEGER PRIMARY KEY, stamp TEXT NOT NULL, json TEXT NOT NULL)"));
    // Noted only after both statements ran, so a database on which one of them threw is tried
    // again at the next call.
    s.installed << db;
}

// Joins one part for the books and one for each open research file. Three books with a highest id
// of 7 give "b3.7"; a file adds its uuid, version and modification time, with 0 for a file that is
// not there. If the books query throws, its part is left out.
QString stampOf(AppDatabase& db) {
    QStringList parts;
    try {
        if (const auto row = db.sql().queryOne(
                QStringLiteral("SELECT COUNT(*) AS n, COALESCE(MAX(id), 0) AS m FROM books")))
            parts << QStringLiteral("b%1.%2")
                         .arg(row->value(QStringLiteral("n")).toLongLong())
                         .arg(row->value(QStringLiteral("m")).toLongLong());
    } catch (const std::exception&) {
    }
    for (const RdbFile& f : ResearchDbHub::instance().openFiles()) {
        const QFileInfo info(f.path);
        const qint64 ms = info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0;
        parts << f.uuid() + QLatin1Char('@') + QString::number(f.version()) + QLatin1Char('.') + QString::number(ms);
    }
    // Sorted so that the order in which the files were opened does not alter the stamp.
    std::sort(parts.begin(), parts.end());
    return parts.join(QLatin1Char('|'));
}

// Tells a stored miss (found is false) from a stored hit. That no row fits the current stamp is
// told by the empty optional around it.
struct SnapRow {
    bool found = false;
    SrcLinkHit hit;
};

std::optional<SnapRow> snapGet(const std::shared_ptr<AppDatabase>& db, const QString& key) {
    try {
        install(db);
        const auto row = db->sql().queryOne(
            QStringLiteral("SELECT code, para_id, num, book_id FROM src_link_snap WHERE k = ? AND stamp = ?"),
            {key, srcSnapStamp()});
        if (!row) return std::nullopt;
        SnapRow out;
        // A null paragraph marks a stored miss. A hit that knows only its book has paragraph 0 and
        // so passes this test.
        if (row->value(QStringLiteral("para_id")).isNull()) return out;
        out.found = true;
        out.hit.paraId = row->value(QStringLiteral("para_id")).toLongLong();
        out.hit.bookId = row->value(QStringLiteral("book_id")).toLongLong();
        out.hit.code = row->value(QStringLiteral("code")).toString();
        out.hit.num = row->value(QStringLiteral("num")).toString();
        return out;
    } catch (const std::exception&) {
        // An error counts as no row, and the caller then resolves the reference afresh.
        return std::nullopt;
    }
}

void snapPut(const std::shared_ptr<AppDatabase>& db, const QString& key, const std::optional<SrcLinkHit>& hit) {
    try {
        install(db);
        // The key alone is the primary key, so a row with an outdated stamp is overwritten and
        // each reference keeps one row. A miss is written as nulls.
        db->sql().exec(QStringLiteral("INSERT OR REPLACE INTO src_link_snap (k, stamp, code, para_id, num, book_id) "
                                      "VALUES (?, ?, ?, ?, ?, ?)"),
                       {key, srcSnapStamp(), hit ? QVariant(hit->code) : QVariant(),
                        hit ? QVariant(hit->paraId) : QVariant(), hit ? QVariant(hit->num) : QVariant(),
                        hit ? QVariant(hit->bookId) : QVariant()});
    } catch (const std::exception& e) {
        debugLog("SRC", QStringLiteral("snapshot not stored: error=") + QString::fromUtf8(e.what()));
    }
}

struct FoundBook {
    qint64 id = 0;
    QString code;
};

SrcLinkHit hitOf(Database& sql, const FoundBook& book, qint64 paraId) {
    const auto row = sql.queryOne(QStringLiteral("SELECT number FROM paragraphs WHERE id = ?"), {paraId});
    const QString num = row ? row->value(QStringLiteral("number")).toString().trimmed() : QString();
    return SrcLinkHit{book.code, paraId, num, book.id};
}

// Escapes the LIKE wildcards and the escape character itself, so that a code containing "_" or "%"
// matches only literally.
QString likeEscaped(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_')) out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// Throws on a database error.
std::optional<SrcLinkHit> resolve(AppDatabase& db, const nlohmann::ordered_json& ref) {
    // The clues are tried from the most exact to the loosest: the paragraph's uid, then within a
    // book its place in a chapter, its number and its text. A clue that leads nowhere falls
    // through to the next one.
    Database& sql = db.sql();
    const QString paraUid = JsonText::field(ref, "paraUid");
    if (!paraUid.isEmpty()) {
        if (const auto local = KqzBridge::localOf(db, QStringLiteral("para"), paraUid)) {
            if (const auto id = wholeOf(*local)) {
                // The mapped id may have no row here. The join returns one only if both paragraph
                // and book exist; otherwise the remaining clues are used.
                const auto row = sql.queryOne(
                    QStringLiteral("SELECT p.id AS id, p.book_id AS book_id, p.number AS number, b.code AS code "
                                   "FROM paragraphs p JOIN books b ON b.id = p.book_id WHERE p.id = ?"),
                    {*id});
                if (row)
                    return SrcLinkHit{row->value(QStringLiteral("code")).toString(),
                                      row->value(QStringLiteral("id")).toLongLong(),
                                      row->value(QStringLiteral("number")).toString().trimmed(),
                                      row->value(QStringLiteral("book_id")).toLongLong()};
            }
        }
    }

    std::optional<FoundBook> book;
    const QString bookUid = JsonText::field(ref, "bookUid");
    if (!bookUid.isEmpty()) {
        if (const auto local = KqzBridge::localOf(db, QStringLiteral("book"), bookUid)) {
            if (const auto id = wholeOf(*local)) {
                if (const auto row = sql.queryOne(QStringLiteral("SELECT code FROM books WHERE id = ?"), {*id}))
                    book = FoundBook{*id, row->value(QStringLiteral("code")).toString()};
            }
        }
    }
    const QString code = JsonText::field(ref, "code");
    // The code counts only when the uid gave no book. An exact code goes first, then one extended
    // by an underscore: "AB" finds "AB_2" but not "ABC", since the underscore in the pattern is
    // escaped. The lowest id wins.
    if (!book && !code.isEmpty()) {
        auto row = sql.queryOne(QStringLiteral("SELECT id, code FROM books WHERE code = ? ORDER BY id LIMIT 1"), {code});
        if (!row)
            row = sql.queryOne(
                QStringLiteral("SELECT id, code FROM books WHERE code LIKE ? ESCAPE '\\' ORDER BY id LIMIT 1"),
                {likeEscaped(code) + QStringLiteral("\\_%")});
        if (row)
            book = FoundBook{row->value(QStringLiteral("id")).toLongLong(), row->value(QStringLiteral("code")).toString()};
    }
    if (!book) return std::nullopt;

    const QString ch = JsonText::field(ref, "ch").trimmed();
    const std::optional<qint64> pos = wholeOf(JsonText::field(ref, "pos"));
    // Positions count from 1, so position 3 becomes OFFSET 2 below. One past the chapter's end
    // returns no row, and the number is tried next.
    if (!ch.isEmpty() && pos && *pos > 0) {
        const QList<QVariantMap> chapters =
            sql.query(QStringLiteral("SELECT id, code FROM chapters WHERE book_id = ?"), {book->id});
        std::optional<qint64> chapter;
        // All chapters are checked for the exact code before any looser match, so that "3" is not
        // taken by "1-3" when a chapter "3" exists.
        for (const QVariantMap& c : chapters)
            if (c.value(QStringLiteral("code")).toString() == ch) {
                chapter = c.value(QStringLiteral("id")).toLongLong();
                break;
            }
        if (!chapter) {
            for (const QVariantMap& c : chapters) {
                const QString cc = c.value(QStringLiteral("code")).toString();
                // Either code may carry a prefix the other lacks: "2-5" and "5" match both ways.
                // The hyphen keeps "15" from matching "5".
                if (cc.endsWith(QLatin1Char('-') + ch) || ch.endsWith(QLatin1Char('-') + cc)) {
                    chapter = c.value(QStringLiteral("id")).toLongLong();
                    break;
                }
            }
        }
        if (chapter) {
            if (const auto row = sql.queryOne(QStringLiteral("SELECT id FROM paragraphs WHERE book_id = ? AND "
                                                             "chapter_id = ? ORDER BY order_index, id LIMIT 1 OFFSET ?"),
                                              {book->id, *chapter, *pos - 1}))
                return hitOf(sql, *book, row->value(QStringLiteral("id")).toLongLong());
        }
    }

    const QString num = JsonText::field(ref, "num").trimmed();
    if (!num.isEmpty()) {
        // Two rows are enough to show that a number is not unique in the book. In that case the
        // text decides.
        const QList<QVariantMap> rows = sql.query(
            QStringLiteral("SELECT id FROM paragraphs WHERE book_id = ? AND TRIM(number) = ? LIMIT 2"), {book->id, num});
        if (rows.size() == 1) return hitOf(sql, *book, rows.first().value(QStringLiteral("id")).toLongLong());
    }

    // Folded in the same way as the bodies below; otherwise quotes, case or spacing could prevent
    // a match.
    const QString hl = srcNormalize(JsonText::field(ref, "hl"));
    if (!hl.isEmpty()) {
        LinkState& s = state();
        // Folding a whole book is done once, and the result is kept until the session database
        // changes or the cache is reset.
        if (!s.normBodies.contains(book->id)) {
            QList<std::pair<qint64, QString>> bodies;
            sql.forEach(QStringLiteral("SELECT id, body_en FROM paragraphs WHERE book_id = ? ORDER BY order_index, id"),
                        {book->id}, [&](const SqlCursor& c) {
                            bodies.append({c.int64(0), srcNormalize(c.isNull(1) ? QString() : c.text(1))});
                        });
            s.normBodies.insert(book->id, bodies);
        }
        // The first paragraph in reading order that contains the text is taken, even if others do
        // too.
        for (const auto& [id, body] : s.normBodies.value(book->id))
            if (body.contains(hl)) return hitOf(sql, *book, id);
    }
    // The book is known but no paragraph was found; paragraph 0 says so, and the answer is still
    // cached and stored as a hit.
    return SrcLinkHit{book->code, 0, num, book->id};
}

} // namespace

// Holds every field that resolve() reads, in a fixed order, so references that differ in one of
// them do not share an answer. An absent field keeps its empty place: code "AB" with num "3" gives
// "||AB|3|||". A new clue in resolve() must be added here as well.
QString srcRefKey(const nlohmann::ordered_json& ref) {
    QStringList parts;
    for (const char* key : {"paraUid", "bookUid", "code", "num", "ch", "pos", "hl"})
        parts << JsonText::field(ref, key);
    return parts.join(QLatin1Char('|'));
}

QString srcSnapStamp() {
    LinkState& s = state();
    const std::shared_ptr<AppDatabase> db = sessionDatabase();
    const qint64 now = nowMs();
    // Building a stamp queries the books and checks every open file, so a recent one is reused if
    // it belongs to the same database.
    if (s.stamp && now - s.stampAtMs < kStampMs && s.stampDb.lock() == db) return *s.stamp;
    // Without a session database the stamp is an empty text, held for the same time.
    s.stamp = db ? stampOf(*db) : QString();
    s.stampAtMs = now;
    s.stampDb = db;
    return *s.stamp;
}

std::optional<SrcLinkHit> resolveSrcRef(const nlohmann::ordered_json& ref) {
    LinkState& s = state();
    const std::shared_ptr<AppDatabase> db = sessionDatabase();
    if (!db) return std::nullopt;
    // The stamp needs no clearing here, because srcSnapStamp() compares its own database.
    if (s.cacheDb.lock() != db) {
        s.cache.clear();
        s.normBodies.clear();
        s.cacheDb = db;
    }
    const QString key = srcRefKey(ref);
    // Answers in memory are not compared with the stamp. They hold until the session database
    // changes or resetSrcLinkCache() runs.
    if (const auto it = s.cache.constFind(key); it != s.cache.constEnd()) return *it;
    if (const auto row = snapGet(db, key)) {
        std::optional<SrcLinkHit> hit;
        if (row->found) hit = row->hit;
        s.cache.insert(key, hit);
        return hit;
    }
    std::optional<SrcLinkHit> hit;
    try {
        hit = resolve(*db, ref);
    } catch (const std::exception& e) {
        debugLog("SRC", QStringLiteral("resolve failed: key=%1 error=%2").arg(key, QString::fromUtf8(e.what())));
        // A failure is remembered as a miss in memory only. With no row written, the reference is
        // tried again after a reset or in a new process.
        s.cache.insert(key, std::nullopt);
        return std::nullopt;
    }
    s.cache.insert(key, hit);
    // Storing comes last and only logs its own errors, so a failed write does not cost the caller
    // the answer.
    snapPut(db, key, hit);
    return hit;
}

// Returns the stored index of a book only if both the stamp and the caller's tag still match. The
// tag must be the one given to srcRevPut().
std::optional<QHash<qint64, QStringList>> srcRevGet(qint64 bookId, const QString& tag) {
    const std::shared_ptr<AppDatabase> db = sessionDatabase();
    if (!db) return std::nullopt;
    try {
        install(db);
        const auto row = db->sql().queryOne(QStringLiteral("SELECT json FROM src_rev_snap WHERE book_id = ? AND stamp = ?"),
                                            {bookId, srcSnapStamp() + QLatin1Char('#') + tag});
        if (!row) return std::nullopt;
        const nlohmann::ordered_json j = JsonText::parse(row->value(QStringLiteral("json")).toString());
        if (!j.is_object()) return std::nullopt;
        QHash<qint64, QStringList> out;
        for (const auto& [k, v] : j.items()) {
            const std::optional<qint64> id = wholeOf(JsonText::qstr(k));
            // One malformed entry rejects the whole index, so the caller gets either a complete
            // one or none.
            if (!id || !v.is_array()) return std::nullopt;
            QStringList texts;
            for (const auto& e : v)
                texts << JsonText::of(e);
            out.insert(*id, texts);
        }
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void srcRevPut(qint64 bookId, const QString& tag, const QList<std::pair<qint64, QStringList>>& map) {
    const std::shared_ptr<AppDatabase> db = sessionDatabase();
    if (!db) return;
    try {
        install(db);
        nlohmann::ordered_json j = nlohmann::ordered_json::object();
        for (const auto& [id, texts] : map) {
            nlohmann::ordered_json list = nlohmann::ordered_json::array();
            for (const QString& t : texts)
                list.push_back(t.toStdString());
            // JSON keys are texts, so ids are written in decimal and read back by srcRevGet():
            // paragraph 12 with two texts becomes "12" with a list of two. If an id occurs twice,
            // its last list stays.
            j[QString::number(id).toStdString()] = std::move(list);
        }
        // There is one row per book, so storing under another tag replaces the earlier index.
        db->sql().exec(QStringLiteral("INSERT OR REPLACE INTO src_rev_snap (book_id, stamp, json) VALUES (?, ?, ?)"),
                       {bookId, srcSnapStamp() + QLatin1Char('#') + tag, JsonText::dump(j)});
    } catch (const std::exception& e) {
        debugLog("SRC", QStringLiteral("book index not stored: book=%1 error=%2").arg(bookId).arg(QString::fromUtf8(e.what())));
    }
}

// Forgets what is in memory and forces a new stamp at the next use. The snapshot tables stay, so a
// row whose stamp equals the new one is used again.
void resetSrcLinkCache() {
    LinkState& s = state();
    s.cache.clear();
    s.normBodies.clear();
    s.stamp.reset();
}

} // namespace zelvora
