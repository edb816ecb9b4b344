/*
 * Records which library books the user has taken in, with one row per book and one cell row per
 * paragraph. Adding a book first gets its uid from the bridge, then copies its code and titles and
 * fills the cells straight from the paragraphs table. Cells take their ids from kqz_ids, so the
 * bridge calls have to come before the insert. Titles are held both here and in the library's
 * books table, and renaming writes both.
 */
#include "services/research/grid/sr_user_store.h"

#include "models/app_database.h"
#include "services/settings/l10n_service.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "util/iso_time.h"
#include "util/json_text.h"
#include "util/kill_point.h"
#include "util/state_error.h"

namespace zelvora {

namespace {

QString userText(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

} // namespace

void SrUserStore::ensure(AppDatabase& db) {
    Database& sql = db.sql();
    sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS sr_user_book (book_uid TEXT PRIMARY KEY, local_id INTEGER, "
                            "code TEXT, title_en TEXT, title_ko TEXT, added_at TEXT)"));
    // The paragraph's uid is the primary key, so a paragraph has at most one cell over all books;
    // the insert in addBook() relies on this to skip cells already there.
    sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS sr_user_cell (para_uid TEXT PRIMARY KEY, book_uid TEXT, "
                            "ch TEXT, pos INTEGER, num TEXT)"));
    // Matches the query in cells(), which picks by book and sorts by position.
    sql.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS sr_user_cell_book ON sr_user_cell(book_uid, pos)"));
}

QList<QVariantMap> SrUserStore::books(AppDatabase& db) {
    ensure(db);
    // The times are ISO texts in UTC, so sorting them as text puts them in order of time.
    return db.sql().query(QStringLiteral("SELECT * FROM sr_user_book ORDER BY added_at"));
}

QList<QVariantMap> SrUserStore::cells(AppDatabase& db, const QString& bookUid) {
    ensure(db);
    return db.sql().query(QStringLiteral("SELECT * FROM sr_user_cell WHERE book_uid = ? ORDER BY pos"), {bookUid});
}

std::optional<QString> SrUserStore::bookOfCell(AppDatabase& db, const QString& paraUid) {
    ensure(db);
    const std::optional<QVariantMap> r =
        db.sql().queryOne(QStringLiteral("SELECT book_uid FROM sr_user_cell WHERE para_uid = ?"), {paraUid});
    // None means there is no such cell; a cell whose book is NULL gives an empty text instead.
    if (!r) return std::nullopt;
    return userText(r->value(QStringLiteral("book_uid")));
}

QString SrUserStore::addBook(AppDatabase& db, qint64 bookId, const QSet<QString>& chapters) {
    ensure(db);
    KqzBridge::install(db);
    const QString uid = KqzBridge::ensureBookIds(db, bookId);
    Database& sql = db.sql();
    const std::optional<QVariantMap> book =
        sql.queryOne(QStringLiteral("SELECT code, title_en, title_ko FROM books WHERE id = ?"), {bookId});
    if (!book) throw StateError(l10n().t(QStringLiteral("srUserBookMissing"), {{QStringLiteral("id"), bookId}}));
    // The book row and its cells go in together: a failure halfway leaves the earlier rows as they were.
    sql.transaction([&] {
        // Adding a book again replaces its row with the library's present titles and a new time,
        // which moves it to the end of books().
        sql.exec(QStringLiteral("INSERT OR REPLACE INTO sr_user_book (book_uid, local_id, code, title_en, title_ko, "
                                "added_at) VALUES (?,?,?,?,?,?)"),
                 {uid, bookId, userText(book->value(QStringLiteral("code"))),
                  userText(book->value(QStringLiteral("title_en"))), userText(book->value(QStringLiteral("title_ko"))),
                  isoUtcNow(3)});
        killPoint("sr.userBook.row");
        // One statement over the paragraphs: the same rows as one insert each, in their order. A
        // paragraph counts when its English text has a character other than blanks; the pattern
        // stops at the first, where trimming would copy the whole text.
        nlohmann::ordered_json wanted = nlohmann::ordered_json::array();
        for (const QString& ch : chapters) wanted.push_back(JsonText::str(ch));
        // The number of wanted chapters switches the filter: 0 lets every paragraph through, while
        // {"1", "2"} binds 2 and ["1","2"] and keeps those two codes. A paragraph without a
        // chapter has the code '' and passes a non-empty filter only if that is in the set. One
        // without a row in kqz_ids gets no cell. An existing cell keeps its old chapter, position
        // and number, so adding another chapter later only adds cells.
        sql.exec(QStringLiteral(
                     "INSERT OR IGNORE INTO sr_user_cell (para_uid, book_uid, ch, pos, num) "
                     "SELECT i.uid, ?, COALESCE(c.code, ''), COALESCE(p.order_index, 0), COALESCE(p.number, '') "
                     "FROM paragraphs p LEFT JOIN chapters c ON c.id = p.chapter_id "
                     "JOIN kqz_ids i ON i.kind = 'para' AND i.local = CAST(p.id AS TEXT) "
                     "WHERE p.book_id = ? AND COALESCE(p.body_en, '') GLOB '*[^ ' || char(9) || char(10) || char(13) || ']*' "
                     "AND (? = 0 OR COALESCE(c.code, '') IN (SELECT value FROM json_each(?))) "
                     "ORDER BY p.order_index"),
                 {uid, bookId, qint64(wanted.size()), JsonText::dump(wanted)});
    });
    return uid;
}

void SrUserStore::rename(AppDatabase& db, const QString& bookUid, const QString& titleKo, const QString& titleEn) {
    ensure(db);
    Database& sql = db.sql();
    const std::optional<QVariantMap> r =
        sql.queryOne(QStringLiteral("SELECT local_id FROM sr_user_book WHERE book_uid = ?"), {bookUid});
    if (!r) return;
    // Both titles change in one transaction, so a failure cannot leave the user book and the
    // library book with different ones.
    sql.transaction([&] {
        sql.exec(QStringLiteral("UPDATE sr_user_book SET title_ko = ?, title_en = ? WHERE book_uid = ?"),
                 {titleKo, titleEn, bookUid});
        // Without a local id there is no library book to follow, and only the user book is
        // renamed.
        const QVariant local = r->value(QStringLiteral("local_id"));
        if (!local.isNull())
            sql.exec(QStringLiteral("UPDATE books SET title_ko = ?, title_en = ? WHERE id = ?"),
                     {titleKo, titleEn, local});
    });
}

} // namespace zelvora
