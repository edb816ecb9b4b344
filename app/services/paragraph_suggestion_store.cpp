/*
 * Keeps proposed text changes to book paragraphs in the kqz_suggestions table and works out what
 * the reader shows from them. A proposal goes from proposeEdit to addSuggestion, which refreshes a
 * known row's note, hands an analysis revision to evolveRevision, or inserts a new row;
 * decideSuggestion later overwrites status and note. The reading half joins a book's paragraphs to
 * those rows and folds them into sets and hashes keyed by paragraph id. Stored rows hold a
 * paragraph uid rather than the local id, so the kqz_ids mapping must exist before a row can be
 * found for a book. Calls that may meet a fresh workspace run install first.
 */
#include "services/paragraph_suggestion_store.h"

#include "models/app_database.h"
#include "services/json_text.h"
#include "services/l10n_service.h"
#include "services/sug_lang.h"
#include "util/iso_time.h"
#include "util/state_error.h"

namespace zelvora {

namespace {

// LIKE pattern for notes that carry the analysis mark anywhere in them. It is bound as a
// parameter, both when looking for a row to evolve and when listing a book's analysis rows.
const QString kLikeMark = QStringLiteral("%\u27E6R\u27E7%");

// Rows of the book's paragraphs joined to their suggestions; the book's paragraphs come first so
// the suggestion index on uid does the work.
const QString kBookRows = QStringLiteral(
    "SELECT p.id AS pid, s.sid, s.uid, s.book_uid, s.text, s.base, s.author, s.author_name, s.created_at, "
    "s.status, s.decided_by, s.decided_name, s.decided_at, s.note FROM paragraphs p "
    "CROSS JOIN kqz_ids i ON i.kind = 'para' AND i.local = CAST(p.id AS TEXT) "
    "CROSS JOIN kqz_suggestions s ON s.uid = i.uid WHERE p.book_id = ? ");

// An unset filter lets everything through. The counts, the latest texts and the decided set all
// use this test, while analysisRowsForBook does not, so a paragraph can have an analysis row and
// still no open count.
bool passesFilter(const QString& text) {
    const SuggestionTextFilter& filter = suggestionTextFilter();
    return !filter || filter(text);
}

// Reads columns by name, so it also accepts a plain SELECT * row. Such a row has no pid column and
// paragraphId then becomes 0, which is why evolveRevision works with paraUid instead.
ParagraphSuggestion rowOf(const QVariantMap& r) {
    ParagraphSuggestion s;
    s.id = r.value(QStringLiteral("sid")).toString();
    s.paragraphId = r.value(QStringLiteral("pid")).toLongLong();
    s.paraUid = r.value(QStringLiteral("uid")).toString();
    s.bookUid = r.value(QStringLiteral("book_uid")).toString();
    s.status = r.value(QStringLiteral("status")).toString();
    s.textBefore = r.value(QStringLiteral("base")).toString();
    s.textAfter = r.value(QStringLiteral("text")).toString();
    s.author = r.value(QStringLiteral("author")).toString();
    s.authorName = r.value(QStringLiteral("author_name")).toString();
    s.createdAt = r.value(QStringLiteral("created_at")).toString();
    s.decidedBy = r.value(QStringLiteral("decided_by")).toString();
    s.decidedName = r.value(QStringLiteral("decided_name")).toString();
    s.decidedAt = r.value(QStringLiteral("decided_at")).toString();
    s.note = r.value(QStringLiteral("note")).toString();
    return s;
}

// A missing and an empty author both become "me", so a proposal has a non-empty author to put into
// its id.
QString authorOf(AppDatabase& db) {
    const QString author = KqzBridge::meta(db, QStringLiteral("author")).value_or(QString());
    return author.isEmpty() ? QStringLiteral("me") : author;
}

} // namespace

// --- writing --------------------------------------------------------------------------------------

QString KqzBridge::sidOf(const QString& paraUid, const QString& author, const QString& text) {
    // The id depends on paragraph, author and text but not on the base text. The same author
    // proposing the same text again gets the same id, even over a changed base, and addSuggestion
    // then finds the stored row.
    return QStringLiteral("s") + hashOf(paraUid + u'|' + author + u'|' + text);
}

// Returns true when a row was inserted or evolved, and false when the suggestion was already
// known, even if its note was refreshed.
bool KqzBridge::addSuggestion(AppDatabase& db, const QString& author, const QString& authorName,
                              const QString& base, const QString& bookUid, const QString& text,
                              const QString& paraUid, const SuggestionOptions& options) {
    Database& sql = db.sql();
    const QString sid = options.sid.value_or(sidOf(paraUid, author, text));
    QString note = options.note;
    // The rationale is joined to the note before the lookup below, so a known row can receive it
    // too. A note that already holds the separator keeps its own items and gets no second list.
    if (options.rationale && options.rationale->is_array() && !note.contains(kItemsSeparator))
        note += kItemsSeparator + JsonText::dump(*options.rationale);

    if (const auto stored = sql.queryOne(QStringLiteral("SELECT note FROM kqz_suggestions WHERE sid = ?"), {sid})) {
        const QString old = stored->value(QStringLiteral("note")).toString();
        // A stored note gives way in two cases: it is empty, or the new note has the analysis mark
        // and the old one lacks it. With old "x" and new "y", both unmarked, "x" stays. Text,
        // status and decision are not touched here.
        const bool richer = note.contains(kAnalysisMark) && !old.contains(kAnalysisMark);
        if (!note.isEmpty() && (old.isEmpty() || richer))
            sql.exec(QStringLiteral("UPDATE kqz_suggestions SET note = ? WHERE sid = ?"), {note, sid});
        return false;
    }

    const QString status = options.status.isEmpty() ? QStringLiteral("open") : options.status;
    // Suggestions that arrive already decided skip this step and get a row of their own. An empty
    // result from evolveRevision means there was no row to evolve, so the insert below runs; true
    // or false is final.
    if (options.evolve && note.contains(kAnalysisMark) && status == u"open") {
        if (const auto evolved = evolveRevision(db, author, authorName, base, note, sid, text, paraUid))
            return *evolved;
    }

    sql.exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, book_uid, text, base, author, author_name, "
                            "created_at, status, decided_by, decided_name, decided_at, note) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {sid, paraUid, bookUid, text, base, author, authorName.isEmpty() ? author : authorName,
              options.at.value_or(isoUtcNow()), status, options.decidedBy, options.decidedName, options.decidedAt,
              note});
    return true;
}

// Folds a new analysis revision into the paragraph's current analysis row instead of adding a
// rival one. The result has three states: nullopt for no such row, false for nothing changed, true
// for evolved.
std::optional<bool> KqzBridge::evolveRevision(AppDatabase& db, const QString& author, const QString& authorName,
                                              const QString& base, const QString& note, const QString& sid,
                                              const QString& text, const QString& paraUid) {
    Database& sql = db.sql();
    sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS rev_imported (sid TEXT PRIMARY KEY, into_sid TEXT, at TEXT)"));
    // An absorbed revision never gets a row under its own sid, so rev_imported is what remembers
    // it. Without this check, importing the same revision again would evolve the row a second
    // time.
    if (!sid.isEmpty() &&
        (sql.queryOne(QStringLiteral("SELECT 1 FROM kqz_suggestions WHERE sid = ?"), {sid}) ||
         sql.queryOne(QStringLiteral("SELECT 1 FROM rev_imported WHERE sid = ?"), {sid})))
        return false;

    // The comparison status = 'open' yields 1 or 0, so an open row wins over a more recently
    // accepted one. Within the same status the latest decision time decides, or the creation time
    // where no decision was stored. Rows marked 'kept' are archives and are not candidates.
    const auto found = sql.queryOne(
        QStringLiteral("SELECT * FROM kqz_suggestions WHERE uid = ? AND status IN ('open', 'accepted') AND note "
                       "LIKE ? ORDER BY status = 'open' DESC, CASE WHEN decided_at = '' THEN created_at ELSE "
                       "decided_at END DESC LIMIT 1"),
        {paraUid, kLikeMark});
    if (!found) return std::nullopt;
    const ParagraphSuggestion target = rowOf(*found);
    const qint64 micros = nowMicros();
    const QString at = isoTime(QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::UTC));

    const auto recordImport = [&] {
        if (sid.isEmpty()) return;
        sql.exec(QStringLiteral("INSERT OR REPLACE INTO rev_imported (sid, into_sid, at) VALUES (?, ?, ?)"),
                 {sid, target.id, at});
    };
    // Same text on the same base leaves the row as it is, but the sid is still recorded so that
    // the next import stops at the check above.
    if (target.textAfter == text && target.textBefore == base) {
        recordImport();
        return false;
    }

    // Splits the note so the archive label can go between the human part and the items. The items
    // part keeps its leading separator: "ok" + separator + "[1]" gives "ok" and separator + "[1]".
    // Without a separator the whole note is the human part.
    const qsizetype cut = target.note.indexOf(kItemsSeparator);
    const QString human = cut < 0 ? target.note : target.note.left(cut);
    const QString items = cut < 0 ? QString() : target.note.mid(cut);
    // The labels say "pending version" and "accepted version", each "before the revision was
    // brought in". The query admits just these two statuses, so anything not open is accepted.
    const QString label = target.status == u"open" ? QStringLiteral("대기본 · 개정안 들여오기 전")
                                                   : QStringLiteral("수락본 · 개정안 들여오기 전");
    const QString archivedNote = human.trimmed() + QStringLiteral(" · 이전 판(") + label + u')' + items;
    // An open row usually has no decision time, so its creation time stands in and the archive row
    // still carries a date.
    const QString archivedAt = target.decidedAt.trimmed().isEmpty() ? target.createdAt : target.decidedAt;
    // The old content moves to a new row whose sid is the target's plus "v" and the microsecond
    // clock, such as "s12" and 1700 giving "s12v1700". Status 'kept' takes it out of the analysis
    // lists, though decidedParasForBook still counts it as not open.
    sql.exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, book_uid, text, base, author, author_name, "
                            "created_at, status, decided_by, decided_name, decided_at, note) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'kept', ?, ?, ?, ?)"),
             {target.id + u'v' + QString::number(micros), target.paraUid, target.bookUid, target.textAfter,
              target.textBefore, target.author, target.authorName, target.createdAt, target.decidedBy,
              target.decidedName, archivedAt, archivedNote});

    // The target keeps its sid and created_at, so references to it hold and it keeps its place in
    // the lists sorted by creation. Clearing the decision fields reopens a row that had been
    // accepted.
    sql.exec(QStringLiteral("UPDATE kqz_suggestions SET text = ?, base = ?, author = ?, author_name = ?, "
                            "status = 'open', decided_by = '', decided_name = '', decided_at = '', note = ? "
                            "WHERE sid = ?"),
             {text, base, author, authorName.isEmpty() ? author : authorName, note, target.id});
    recordImport();
    return true;
}

// Returns false when this author already proposed the same text for the paragraph. A paragraph or
// book that cannot be resolved leaves bookUid empty, and the suggestion is stored all the same.
bool KqzBridge::proposeEdit(AppDatabase& db, qint64 paragraphId, const QString& text, const QString& base) {
    install(db);
    const QString local = QString::number(paragraphId);
    const QString paraUid = ensureUid(db, QStringLiteral("para"), local);
    QString bookUid;
    if (const auto p = db.sql().queryOne(QStringLiteral("SELECT book_id FROM paragraphs WHERE id = ?"), {paragraphId}))
        bookUid = uidOf(db, QStringLiteral("book"), p->value(QStringLiteral("book_id")).toLongLong()).value_or(QString());
    const QString author = authorOf(db);
    // Falls back from display name to author to empty. addSuggestion replaces an empty name with
    // the author, so with neither value set both columns read "me".
    const QString name =
        meta(db, QStringLiteral("author_name")).value_or(meta(db, QStringLiteral("author")).value_or(QString()));
    return addSuggestion(db, author, name, base, bookUid, text, paraUid);
}

// The note is replaced as a whole. A caller must pass the analysis mark and items back in, or the
// row drops out of the analysis lists. The previous status is not checked, and an unknown sid
// changes nothing.
void KqzBridge::decideSuggestion(AppDatabase& db, const QString& sid, const QString& status, const QString& note) {
    install(db);
    const QString author = meta(db, QStringLiteral("author")).value_or(QString());
    const QString name = meta(db, QStringLiteral("author_name")).value_or(author);
    db.sql().exec(QStringLiteral("UPDATE kqz_suggestions SET status = ?, decided_by = ?, decided_name = ?, "
                                 "decided_at = ?, note = ? WHERE sid = ?"),
                  {status, author, name, isoUtcNow(), note, sid});
}

// --- reading --------------------------------------------------------------------------------------

QSet<qint64> KqzBridge::decidedParasForBook(AppDatabase& db, qint64 bookId) {
    // Any status other than open counts, and several such rows give one entry. A paragraph may be
    // in this set and have open suggestions at the same time.
    QSet<qint64> out;
    for (const QVariantMap& r : db.sql().query(kBookRows + QStringLiteral("AND s.status <> 'open'"), {bookId}))
        if (passesFilter(r.value(QStringLiteral("text")).toString())) out.insert(r.value(QStringLiteral("pid")).toLongLong());
    return out;
}

// Rows come oldest first and insert replaces the earlier value, so the newest open text that
// passes the filter remains. The rowid settles equal creation times.
QHash<qint64, QString> KqzBridge::latestOpenForBook(AppDatabase& db, qint64 bookId) {
    QHash<qint64, QString> out;
    for (const QVariantMap& r : db.sql().query(
             kBookRows + QStringLiteral("AND s.status = 'open' ORDER BY s.created_at, s.rowid"), {bookId})) {
        const QString text = r.value(QStringLiteral("text")).toString();
        if (passesFilter(text)) out.insert(r.value(QStringLiteral("pid")).toLongLong(), text);
    }
    return out;
}

QHash<qint64, int> KqzBridge::openCountsForBook(AppDatabase& db, qint64 bookId) {
    QHash<qint64, int> out;
    // A missing key starts at 0, so three open rows with one filtered out give 2, and paragraphs
    // without a passing row have no entry.
    for (const QVariantMap& r : db.sql().query(kBookRows + QStringLiteral("AND s.status = 'open'"), {bookId}))
        if (passesFilter(r.value(QStringLiteral("text")).toString())) ++out[r.value(QStringLiteral("pid")).toLongLong()];
    return out;
}

// --- the reader's state ---------------------------------------------------------------------------

ParagraphSuggestionStore& ParagraphSuggestionStore::instance() {
    static ParagraphSuggestionStore store;
    return store;
}

// The placeholders are bound in text order: the book id belongs to the shared query, the pattern
// to the condition added here. Both row-picking loops below rely on the oldest-first order.
QList<ParagraphSuggestion> ParagraphSuggestionStore::analysisRowsForBook(AppDatabase& db, qint64 bookId) {
    QList<ParagraphSuggestion> out;
    for (const QVariantMap& r :
         db.sql().query(kBookRows + QStringLiteral("AND s.note LIKE ? AND s.status <> 'kept' "
                                                   "ORDER BY s.created_at, s.rowid"),
                        {bookId, kLikeMark}))
        out.append(rowOf(r));
    return out;
}

ReaderSuggestionState ParagraphSuggestionStore::readerStateForBook(AppDatabase& db, qint64 bookId) {
    // The tables may not exist yet in a workspace the bridge has not touched.
    KqzBridge::install(db);
    ReaderSuggestionState state;
    state.openCounts = KqzBridge::openCountsForBook(db, bookId);
    state.latestOpen = KqzBridge::latestOpenForBook(db, bookId);
    state.decided = KqzBridge::decidedParasForBook(db, bookId);
    // Oldest open row first; without one, the newest row of any other status.
    QSet<qint64> hasOpen;
    // For rows accepted, open, rejected in that order, the accepted one is entered, the open one
    // replaces it, and the rejected one is skipped because hasOpen now holds the paragraph.
    for (const ParagraphSuggestion& row : analysisRowsForBook(db, bookId)) {
        const qint64 pid = row.paragraphId;
        if (hasOpen.contains(pid)) continue;
        if (row.status == u"open") hasOpen.insert(pid);
        state.analysisRows.insert(pid, row);
    }
    return state;
}

// Runs on the current database and lets a StateError through unchanged. Other standard exceptions
// become a StateError with a translated message around the original text, so callers can show it
// directly.
ReaderSuggestionState ParagraphSuggestionStore::readerStateForBook(qint64 bookId) {
    try {
        return readerStateForBook(database(), bookId);
    } catch (const StateError&) {
        throw;
    } catch (const std::exception& e) {
        throw StateError(L10nService::instance().t(QStringLiteral("svcSuggestionsReadFailed"),
                                                   {{QStringLiteral("error"), QString::fromUtf8(e.what())}}));
    }
}

// --- the reader's analysis review ---------------------------------------------------------------

QHash<qint64, ParagraphSuggestion> ParagraphSuggestionStore::shownAnalysisRows(AppDatabase& db, qint64 bookId) {
    KqzBridge::install(db);
    QHash<qint64, ParagraphSuggestion> shown;
    // Oldest first: the first open row stays; until one comes, each later row replaces the last.
    for (const ParagraphSuggestion& row : analysisRowsForBook(db, bookId)) {
        // Picks the same row as readerStateForBook, but reads the state from the row already
        // entered instead of a second set. Change the two rules together, or the review and the
        // reader will disagree.
        const auto at = shown.constFind(row.paragraphId);
        if (at != shown.constEnd() && at->status == u"open") continue;
        shown.insert(row.paragraphId, row);
    }
    return shown;
}

QHash<qint64, ParagraphSuggestion> ParagraphSuggestionStore::shownAnalysisRows(qint64 bookId) {
    try {
        return shownAnalysisRows(database(), bookId);
    } catch (const StateError&) {
        throw;
    } catch (const std::exception& e) {
        throw StateError(L10nService::instance().t(QStringLiteral("svcSuggestionsReadFailed"),
                                                   {{QStringLiteral("error"), QString::fromUtf8(e.what())}}));
    }
}

} // namespace zelvora
