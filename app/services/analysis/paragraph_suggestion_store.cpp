/*
 * Stores suggestions for paragraphs, lists them for the review screens and carries out decisions
 * on them. New suggestions come in through `addSuggestion`, which recognises repeats by sid and
 * may fold a new analysis revision into an existing row through `evolveRevision`, archiving the
 * old version as "kept". The lists join suggestions to paragraphs through `kqz_ids` and drop texts
 * that the optional filter rejects. Decisions first pass `checkOwnDecision`, then change the
 * translation where needed, and mark the suggestion row last.
 */
#include "services/analysis/paragraph_suggestion_store.h"

#include "util/when_finished.h"

#include "models/app_database.h"
#include "util/json_text.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "services/analysis/sug_lang.h"
#include "services/packages/book_opkg_service.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/state_error.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvora {

namespace {

// The SQL side of the test for an analysis note. `addSuggestion` makes the same test in code with
// `kAnalysisMark`, so the two have to name the same mark.
const QString kLikeMark = QStringLiteral("%\u27E6R\u27E7%");

// Rows of the book's paragraphs joined to their suggestions; the book's paragraphs come first so
// the suggestion index on uid does the work.
const QString kBookRows = QStringLiteral(
    "SELECT p.id AS pid, s.sid, s.uid, s.book_uid, s.text, s.base, s.author, s.author_name, s.created_at, "
    "s.status, s.decided_by, s.decided_name, s.decided_at, s.note FROM paragraphs p "
    "CROSS JOIN kqz_ids i ON i.kind = 'para' AND i.local = CAST(p.id AS TEXT) "
    "CROSS JOIN kqz_suggestions s ON s.uid = i.uid WHERE p.book_id = ? ");

bool passesFilter(const QString& text) {
    // With no filter set, each text passes.
    const SuggestionTextFilter& filter = suggestionTextFilter();
    return !filter || filter(text);
}

ParagraphSuggestion rowOf(const QVariantMap& r) {
    ParagraphSuggestion s;
    s.id = r.value(QStringLiteral("sid")).toString();
    // A `SELECT *` on the suggestions table has no `pid` column, which leaves 0 here; callers that
    // need the paragraph fill it in afterwards.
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

// The same from a cursor over kBookRows, in its column order.
ParagraphSuggestion rowOf(const SqlCursor& c) {
    ParagraphSuggestion s;
    // Read by position, so a column added to or moved within `kBookRows` shifts these numbers, and
    // also the 0 and 4 that the per-book readers below use for paragraph and text.
    s.paragraphId = c.int64(0);
    s.id = c.text(1);
    s.paraUid = c.text(2);
    s.bookUid = c.text(3);
    s.textAfter = c.text(4);
    s.textBefore = c.text(5);
    s.author = c.text(6);
    s.authorName = c.text(7);
    s.createdAt = c.text(8);
    s.status = c.text(9);
    s.decidedBy = c.text(10);
    s.decidedName = c.text(11);
    s.decidedAt = c.text(12);
    s.note = c.text(13);
    return s;
}

// Suggestion rows of paragraphs whose book is placed in a folder below "root", the trash and
// everything below it left out; in list order, each paragraph's rows oldest first.
const QString kLiveRows = QStringLiteral(
    "WITH RECURSIVE live(id) AS (SELECT id FROM library_nodes WHERE parent_id = 'root' AND id <> 'library-trash' "
    "UNION SELECT n.id FROM library_nodes n JOIN live l ON n.parent_id = l.id WHERE n.id <> 'library-trash') "
    "SELECT p.id AS pid, p.book_id AS bid, p.number AS num, p.body_en AS en, p.body_ko AS ko, "
    "p.order_index AS ord, b.title_ko AS bko, b.title_en AS ben, s.text, s.status, s.author, s.author_name, "
    "s.created_at FROM kqz_suggestions s "
    "CROSS JOIN kqz_ids i ON i.kind = 'para' AND i.uid = s.uid "
    "CROSS JOIN paragraphs p ON p.id = CAST(i.local AS INTEGER) "
    "CROSS JOIN books b ON b.id = p.book_id "
    "WHERE p.book_id IN (SELECT k.book_id FROM library_book_links k WHERE k.node_id IN (SELECT id FROM live)) ");
// Kept apart from `kLiveRows` so a further AND condition fits between the two. Ordering by
// paragraph id before time puts a paragraph's rows side by side, which both grouping loops need;
// rowid settles equal times.
const QString kLiveOrder =
    QStringLiteral(" ORDER BY b.title_ko, b.title_en, p.order_index, p.id, s.created_at, s.rowid");

QString str(const QVariantMap& r, const char* key) {
    return r.value(QLatin1StringView(key)).toString();
}

// Paragraph rows in list order, each with its suggestion rows oldest first.
template <class Visit> void forEachParagraph(const QList<QVariantMap>& rows, Visit visit) {
    qsizetype i = 0;
    while (i < rows.size()) {
        const qint64 pid = rows[i].value(QStringLiteral("pid")).toLongLong();
        // Finds the end of the run with this paragraph id. Ids 5, 5, 7 give one visit with two
        // rows and one with a single row; an id that came back later in the list would be visited
        // again as a separate paragraph.
        qsizetype end = i;
        while (end < rows.size() && rows[end].value(QStringLiteral("pid")).toLongLong() == pid)
            ++end;
        visit(rows.mid(i, end - i));
        i = end;
    }
}

// Every suggestion of the paragraph, newest first, before the filter.
QList<ParagraphSuggestion> historyRows(AppDatabase& db, qint64 paragraphId) {
    // Rows of any status are returned, archives included. The filter is left to the callers
    // because `suggestionHistoryLater` runs this function on a worker thread.
    QList<ParagraphSuggestion> out;
    const std::optional<QString> uid = KqzBridge::uidOf(db, QStringLiteral("para"), paragraphId);
    if (!uid) return out;
    for (const QVariantMap& r : db.sql().query(
             QStringLiteral("SELECT * FROM kqz_suggestions WHERE uid = ? ORDER BY created_at DESC, rowid DESC"),
             {*uid})) {
        ParagraphSuggestion row = rowOf(r);
        row.paragraphId = paragraphId;
        out.append(row);
    }
    return out;
}

QString authorOf(AppDatabase& db) {
    const QString author = KqzBridge::meta(db, QStringLiteral("author")).value_or(QString());
    // A device without an author id proposes as "me". The author is part of the sid, so setting an
    // id later gives the same text a new sid.
    return author.isEmpty() ? QStringLiteral("me") : author;
}

} // namespace

// --- writing --------------------------------------------------------------------------------------

QString KqzBridge::sidOf(const QString& paraUid, const QString& author, const QString& text) {
    // The id follows from paragraph, author and text, so the same proposal made twice gets the
    // same sid and is found by `addSuggestion`. The base is not part of it: the same text against
    // another base counts as the same suggestion.
    return QStringLiteral("s") + hashOf(paraUid + u'|' + author + u'|' + text);
}

bool KqzBridge::addSuggestion(AppDatabase& db, const QString& author, const QString& authorName,
                              const QString& base, const QString& bookUid, const QString& text,
                              const QString& paraUid, const SuggestionOptions& options) {
    Database& sql = db.sql();
    // A sid given by the caller wins over the derived one, so a suggestion that already has an id
    // keeps it.
    const QString sid = options.sid.value_or(sidOf(paraUid, author, text));
    QString note = options.note;
    // The rationale becomes the note's item list only when the note has none yet; a second
    // separator would end up inside the JSON that readers decode.
    if (options.rationale && options.rationale->is_array() && !note.contains(kItemsSeparator))
        note += kItemsSeparator + JsonText::dump(*options.rationale);

    // A known sid inserts nothing and gives false. Its note is still filled in when it was empty,
    // or replaced when the new one carries the analysis mark and the old one does not: "" to "x"
    // is written, "x" to "y" without a mark is not.
    if (const auto stored = sql.queryOne(QStringLiteral("SELECT note FROM kqz_suggestions WHERE sid = ?"), {sid})) {
        const QString old = stored->value(QStringLiteral("note")).toString();
        const bool richer = note.contains(kAnalysisMark) && !old.contains(kAnalysisMark);
        if (!note.isEmpty() && (old.isEmpty() || richer))
            sql.exec(QStringLiteral("UPDATE kqz_suggestions SET note = ? WHERE sid = ?"), {note, sid});
        return false;
    }

    const QString status = options.status.isEmpty() ? QStringLiteral("open") : options.status;
    // An open analysis suggestion may continue an earlier one of the same paragraph. An empty
    // result from `evolveRevision` means there was none to continue, and the plain insert below
    // takes over.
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

std::optional<bool> KqzBridge::evolveRevision(AppDatabase& db, const QString& author, const QString& authorName,
                                              const QString& base, const QString& note, const QString& sid,
                                              const QString& text, const QString& paraUid) {
    // The result has three states: true when an existing row took over the new text, false when
    // there was nothing to change, and empty when the paragraph has no analysis row to continue.
    Database& sql = db.sql();
    sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS rev_imported (sid TEXT PRIMARY KEY, into_sid TEXT, at TEXT)"));
    // A folded revision does not get a row under its own sid, so looking in the suggestions alone
    // would not recognise it. `rev_imported` remembers it, and a repeated import stops here
    // instead of replacing newer text.
    if (!sid.isEmpty() &&
        (sql.queryOne(QStringLiteral("SELECT 1 FROM kqz_suggestions WHERE sid = ?"), {sid}) ||
         sql.queryOne(QStringLiteral("SELECT 1 FROM rev_imported WHERE sid = ?"), {sid})))
        return false;

    // The comparison `status = 'open'` yields 1 or 0, so descending order puts open rows before
    // accepted ones. Within each group the latest decision time, or creation time when undecided,
    // wins. Archived rows and other statuses are not candidates.
    const auto found = sql.queryOne(
        QStringLiteral("SELECT * FROM kqz_suggestions WHERE uid = ? AND status IN ('open', 'accepted') AND note "
                       "LIKE ? ORDER BY status = 'open' DESC, CASE WHEN decided_at = '' THEN created_at ELSE "
                       "decided_at END DESC LIMIT 1"),
        {paraUid, kLikeMark});
    if (!found) return std::nullopt;
    const ParagraphSuggestion target = rowOf(*found);
    const qint64 micros = nowMicros();
    const QString at = isoTime(QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::UTC));

    // Called on both ways out that settle the revision, so its sid is known next time. Without a
    // sid there is nothing to remember.
    const auto recordImport = [&] {
        if (sid.isEmpty()) return;
        sql.exec(QStringLiteral("INSERT OR REPLACE INTO rev_imported (sid, into_sid, at) VALUES (?, ?, ?)"),
                 {sid, target.id, at});
    };
    // Same text and same base: no archive is made and the existing row, with its status and note,
    // stays as it is.
    if (target.textAfter == text && target.textBefore == base) {
        recordImport();
        return false;
    }

    const qsizetype cut = target.note.indexOf(kItemsSeparator);
    const QString human = cut < 0 ? target.note : target.note.left(cut);
    // Cut at the separator and not behind it, so the archived note still has its items in the form
    // the readers expect.
    const QString items = cut < 0 ? QString() : target.note.mid(cut);
    const QString label = target.status == u"open" ? QStringLiteral("대기본 · 개정안 들여오기 전")
                                                   : QStringLiteral("수락본 · 개정안 들여오기 전");
    // `AnalysisReview::keptVersions` reads the label back from between these parentheses, so the
    // wording before them and the absence of ")" in the label matter.
    const QString archivedNote = human.trimmed() + QStringLiteral(" · 이전 판(") + label + u')' + items;
    // An undecided version has no decision time; its creation time stands in.
    const QString archivedAt = target.decidedAt.trimmed().isEmpty() ? target.createdAt : target.decidedAt;
    // Copies the old version before the UPDATE below overwrites it. Its sid is the target's sid,
    // "v" and the microseconds, for example "s1v5000000"; `keptVersions` finds archives by that
    // prefix and takes their time from the number.
    sql.exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, book_uid, text, base, author, author_name, "
                            "created_at, status, decided_by, decided_name, decided_at, note) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'kept', ?, ?, ?, ?)"),
             {target.id + u'v' + QString::number(micros), target.paraUid, target.bookUid, target.textAfter,
              target.textBefore, target.author, target.authorName, target.createdAt, target.decidedBy,
              target.decidedName, archivedAt, archivedNote});

    // The row keeps its sid, its paragraph and its creation time, so references to the proposal
    // stay valid. An accepted proposal becomes open again, with the former decision preserved in
    // the archive alone.
    sql.exec(QStringLiteral("UPDATE kqz_suggestions SET text = ?, base = ?, author = ?, author_name = ?, "
                            "status = 'open', decided_by = '', decided_name = '', decided_at = '', note = ? "
                            "WHERE sid = ?"),
             {text, base, author, authorName.isEmpty() ? author : authorName, note, target.id});
    recordImport();
    return true;
}

bool KqzBridge::proposeEdit(AppDatabase& db, qint64 paragraphId, const QString& text, const QString& base) {
    // Comes first because the uid lookups and the insert below work on the bridge's tables.
    install(db);
    const QString local = QString::number(paragraphId);
    const QString paraUid = ensureUid(db, QStringLiteral("para"), local);
    // Stays empty when the paragraph row is missing or its book has no uid; the suggestion is
    // stored all the same, tied to the paragraph's uid.
    QString bookUid;
    if (const auto p = db.sql().queryOne(QStringLiteral("SELECT book_id FROM paragraphs WHERE id = ?"), {paragraphId}))
        bookUid = uidOf(db, QStringLiteral("book"), p->value(QStringLiteral("book_id")).toLongLong()).value_or(QString());
    const QString author = authorOf(db);
    // An empty name is passed on as it is: `addSuggestion` then stores the author id in its place.
    const QString name =
        meta(db, QStringLiteral("author_name")).value_or(meta(db, QStringLiteral("author")).value_or(QString()));
    return addSuggestion(db, author, name, base, bookUid, text, paraUid);
}

void KqzBridge::decideSuggestion(AppDatabase& db, const QString& sid, const QString& status, const QString& note) {
    install(db);
    const QString author = meta(db, QStringLiteral("author")).value_or(QString());
    const QString name = meta(db, QStringLiteral("author_name")).value_or(author);
    // The stored note is replaced by the given one, so callers that want to keep the analysis
    // items must pack them in first, as `withItemsOf` does. The paragraph's translation is not
    // touched here.
    db.sql().exec(QStringLiteral("UPDATE kqz_suggestions SET status = ?, decided_by = ?, decided_name = ?, "
                                 "decided_at = ?, note = ? WHERE sid = ?"),
                  {status, author, name, isoUtcNow(), note, sid});
}

// --- reading --------------------------------------------------------------------------------------

QSet<qint64> KqzBridge::decidedParasForBook(AppDatabase& db, qint64 bookId) {
    QSet<qint64> out;
    db.sql().forEach(kBookRows + QStringLiteral("AND s.status <> 'open'"), {bookId}, [&](const SqlCursor& c) {
        if (passesFilter(c.text(4))) out.insert(c.int64(0));
    });
    return out;
}

QHash<qint64, QString> KqzBridge::latestOpenForBook(AppDatabase& db, qint64 bookId) {
    QHash<qint64, QString> out;
    // Rows come oldest first and each insert replaces the one before, so the newest accepted by
    // the filter remains. If the newest is rejected, an older one that passes is shown.
    db.sql().forEach(kBookRows + QStringLiteral("AND s.status = 'open' ORDER BY s.created_at, s.rowid"), {bookId},
                     [&](const SqlCursor& c) {
                         const QString text = c.text(4);
                         if (passesFilter(text)) out.insert(c.int64(0), text);
                     });
    return out;
}

QHash<qint64, int> KqzBridge::openCountsForBook(AppDatabase& db, qint64 bookId) {
    QHash<qint64, int> out;
    db.sql().forEach(kBookRows + QStringLiteral("AND s.status = 'open'"), {bookId}, [&](const SqlCursor& c) {
        // Paragraphs without a passing open row get no entry at all, rather than a count of 0.
        if (passesFilter(c.text(4))) ++out[c.int64(0)];
    });
    return out;
}

// --- lists of the review screens -----------------------------------------------------------------

QList<ParagraphSuggestion> ParagraphSuggestionStore::suggestionsFor(AppDatabase& db, qint64 paragraphId) {
    QList<ParagraphSuggestion> out;
    // A paragraph without a uid has not been linked to a suggestion yet, so the list is empty.
    // Looking up does not create a uid, unlike `ensureUid` in `proposeEdit`.
    const std::optional<QString> uid = KqzBridge::uidOf(db, QStringLiteral("para"), paragraphId);
    if (!uid) return out;
    for (const QVariantMap& r : db.sql().query(QStringLiteral("SELECT * FROM kqz_suggestions WHERE uid = ? AND "
                                                              "status = 'open' ORDER BY created_at, rowid"),
                                               {*uid})) {
        ParagraphSuggestion row = rowOf(r);
        row.paragraphId = paragraphId;
        if (passesFilter(row.textAfter)) out.append(row);
    }
    return out;
}

QList<ParagraphSuggestion> ParagraphSuggestionStore::suggestionHistoryFor(AppDatabase& db, qint64 paragraphId) {
    KqzBridge::install(db);
    QList<ParagraphSuggestion> out = historyRows(db, paragraphId);
    // Unlike the per-paragraph open list, this one runs newest first and covers decided rows too.
    out.removeIf([](const ParagraphSuggestion& row) { return !passesFilter(row.textAfter); });
    return out;
}

void ParagraphSuggestionStore::suggestionHistoryLater(std::shared_ptr<AppDatabase> db, qint64 paragraphId,
                                                      QObject* context,
                                                      std::function<void(std::optional<QList<ParagraphSuggestion>>)> done) {
    using Rows = std::optional<QList<ParagraphSuggestion>>;
    // Starts as a finished, empty result. A missing database or a failed table set-up therefore
    // takes the same way to `done` as a failed read, with no value; a paragraph without
    // suggestions gives an empty list instead.
    QFuture<Rows> read = QtFuture::makeReadyFuture(Rows());
    try {
        // Tables are made here, not beside another thread's statements.
        if (db) KqzBridge::install(*db);
        if (db)
            read = QtConcurrent::run([db, paragraphId]() -> Rows {
                try {
                    return historyRows(*db, paragraphId);
                } catch (const std::exception& e) {
                    debugLog("SUG", QStringLiteral("history not read: ") + QString::fromUtf8(e.what()));
                    return std::nullopt;
                }
            });
    } catch (const std::exception& e) {
        debugLog("SUG", QStringLiteral("history not read: ") + QString::fromUtf8(e.what()));
    }
    whenFinished(read, context, [done = std::move(done)](Rows rows) {
        // The filter is applied after the read and not in the worker, so the filter function is
        // not called from that thread.
        if (rows) rows->removeIf([](const ParagraphSuggestion& row) { return !passesFilter(row.textAfter); });
        done(std::move(rows));
    });
}

QList<SuggestionParaRow> ParagraphSuggestionStore::suggestionParaList(AppDatabase& db) {
    KqzBridge::install(db);
    QList<SuggestionParaRow> out;
    // Streamed from the statement: the list covers every suggestion of the library.
    std::optional<SuggestionParaRow> current;
    // The newest suggestion decides for the whole paragraph: if the filter rejects its text, the
    // paragraph is left out with its counts.
    const auto flush = [&] {
        if (current && passesFilter(current->lastText)) out.append(std::move(*current));
        current.reset();
    };
    db.sql().forEach(kLiveRows + kLiveOrder, {}, [&](const SqlCursor& c) {
        const qint64 pid = c.int64(0);
        // A change of id closes the previous paragraph and starts the next. This works because
        // `kLiveOrder` keeps a paragraph's rows together.
        if (!current || current->pid != pid) {
            flush();
            current.emplace();
            current->pid = pid;
            current->bid = c.int64(1);
            current->num = c.text(2);
            current->en = c.text(3);
            current->ko = c.text(4);
            // Column 5 is the order index, which is skipped because the rows already arrive in
            // that order.
            current->bko = c.text(6);
            current->ben = c.text(7);
        }
        // Anything that is not open counts as done. Rows accepted, rejected, open give `nopen` 1,
        // `ndone` 2 and a last status of "open".
        const QString status = c.text(9);
        if (status == u"open")
            ++current->nopen;
        else
            ++current->ndone;
        current->at = std::max(current->at, c.text(12));
        // Overwritten with each row; as they come oldest first, the values left at the end belong
        // to the newest suggestion.
        current->lastText = c.text(8);
        current->lastStatus = status;
        current->lastAuthor = c.text(10);
        current->lastWho = c.text(11);
    });
    // The last paragraph has no following row to close it, so it is added here. With no rows at
    // all this does nothing.
    flush();
    return out;
}

QList<OpenSuggestionRow> ParagraphSuggestionStore::openSuggestionList(AppDatabase& db) {
    KqzBridge::install(db);
    QList<OpenSuggestionRow> out;
    forEachParagraph(db.sql().query(kLiveRows + QStringLiteral("AND s.status = 'open'") + kLiveOrder),
                     [&](const QList<QVariantMap>& rows) {
                         const QVariantMap& first = rows.first();
                         // The last row is the newest open suggestion. Its text is shown and also
                         // decides whether the paragraph is listed, while `n` counts all open
                         // rows, including those the filter would reject on their own.
                         const QString sug = str(rows.last(), "text");
                         if (!passesFilter(sug)) return;
                         OpenSuggestionRow p;
                         p.pid = first.value(QStringLiteral("pid")).toLongLong();
                         p.bid = first.value(QStringLiteral("bid")).toLongLong();
                         p.num = str(first, "num");
                         p.en = str(first, "en");
                         p.ord = first.value(QStringLiteral("ord")).toLongLong();
                         p.bko = str(first, "bko");
                         p.ben = str(first, "ben");
                         p.n = int(rows.size());
                         QStringList who;
                         for (const QVariantMap& r : rows) {
                             p.at = std::max(p.at, str(r, "created_at"));
                             const QString name = str(r, "author_name");
                             // Names keep the order of their first suggestion and appear once: A,
                             // B, A becomes "A,B".
                             if (!name.isEmpty() && !who.contains(name)) who << name;
                         }
                         p.who = who.join(u',');
                         p.sug = sug;
                         out.append(p);
                     });
    return out;
}

QSet<qint64> ParagraphSuggestionStore::decidedParaIds(AppDatabase& db) {
    KqzBridge::install(db);
    QSet<qint64> out;
    // No order is appended, since the result is a set and the rows are not grouped.
    for (const QVariantMap& r : db.sql().query(kLiveRows + QStringLiteral("AND s.status <> 'open'")))
        if (passesFilter(str(r, "text"))) out.insert(r.value(QStringLiteral("pid")).toLongLong());
    return out;
}

namespace {

// A decision replaces the note; an analysis suggestion keeps its items behind the new one, or it
// would no longer count as one.
QString withItemsOf(const ParagraphSuggestion& row, const QString& note) {
    // The new text takes the place of the summary, and the second half of the old note, its items,
    // is packed behind it.
    return revPackNote(note, revSplitNote(row.note).second);
}

} // namespace

// --- decisions --------------------------------------------------------------------------------------

void ParagraphSuggestionStore::accept(AppDatabase& db, qint64 paragraphId, const ParagraphSuggestion& row,
                                      const QString& text, const QString& currentText, const QString& tag,
                                      const QString& note) {
    // The order matters: the ownership check throws before anything is written, and the suggestion
    // is marked accepted last, so an exception while storing the translation leaves it undecided.
    checkOwnDecision(db, paragraphId);
    const QString accepted = text.trimmed();
    ParagraphExtrasService::instance().setUserNote(paragraphId, accepted);
    QString history = QStringLiteral("TRK01 ") + tag + QStringLiteral(" ← ") + row.authorName;
    if (!note.isEmpty()) history += QStringLiteral(" · ") + note;
    // A missing history row is only logged. The translation has already been stored at this point,
    // and giving up here would leave the suggestion open although its text is in use.
    try {
        db.recordHistory(paragraphId, QStringLiteral("userNote"), currentText, accepted, history);
    } catch (const std::exception& e) {
        debugLog("KQZ", QStringLiteral("accept history not written: ") + QString::fromUtf8(e.what()));
    }
    KqzBridge::decideSuggestion(db, row.id, QStringLiteral("accepted"), withItemsOf(row, note));
}

void ParagraphSuggestionStore::decide(AppDatabase& db, const ParagraphSuggestion& row, const QString& status,
                                      const QString& note) {
    // Changes status and note alone. Rejecting, for example, leaves the paragraph's translation as
    // it is.
    checkOwnDecision(db, row.paragraphId);
    KqzBridge::decideSuggestion(db, row.id, status, withItemsOf(row, note));
}

void ParagraphSuggestionStore::revert(AppDatabase& db, qint64 paragraphId, const ParagraphSuggestion& row,
                                      const QString& currentText) {
    checkOwnDecision(db, paragraphId);
    // The base is the text to return to; for proposals accepted through `AnalysisReview::decide`
    // that is the translation which was final before. A blank base gives nothing to restore, so
    // neither translation nor status changes.
    const QString base = row.textBefore.trimmed();
    if (base.isEmpty()) return;
    ParagraphExtrasService::instance().setUserNote(paragraphId, base);
    try {
        db.recordHistory(paragraphId, QStringLiteral("userNote"), currentText, base,
                         QStringLiteral("SUGM02 reverted ← ") + row.authorName);
    } catch (const std::exception& e) {
        debugLog("KQZ", QStringLiteral("revert history not written: ") + QString::fromUtf8(e.what()));
    }
    // The note goes back unchanged, items included, so no packing is needed.
    KqzBridge::decideSuggestion(db, row.id, QStringLiteral("reverted"), row.note);
}

static ParagraphSuggestionStore::OwnerLookup& ownerLookup() {
    // Built on first use, so the lookup can be set during start-up without depending on the order
    // in which globals are created.
    static ParagraphSuggestionStore::OwnerLookup lookup;
    return lookup;
}

void ParagraphSuggestionStore::setForeignOwnerLookup(OwnerLookup lookup) {
    // Passing an empty function turns the ownership checks off.
    ownerLookup() = std::move(lookup);
}

std::optional<QString> ParagraphSuggestionStore::foreignOwnerOfParagraph(AppDatabase& db, qint64 paragraphId) {
    // Answers who owns the book without blocking anything: a failed lookup reads like "no foreign
    // owner". Code that is about to write must use `checkOwnDecision`, which treats the same
    // failure as a refusal.
    if (!ownerLookup()) return std::nullopt;
    try {
        const auto p = db.sql().queryOne(QStringLiteral("SELECT book_id FROM paragraphs WHERE id = ?"), {paragraphId});
        if (!p) return std::nullopt;
        return ownerLookup()(db, p->value(QStringLiteral("book_id")).toLongLong());
    } catch (const std::exception& e) {
        debugLog("KQZ", QStringLiteral("owner lookup failed: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

void ParagraphSuggestionStore::checkOwnDecision(AppDatabase& db, qint64 paragraphId) {
    // Without a lookup, or for a paragraph that is not in the database, decisions are allowed.
    if (!ownerLookup()) return;
    std::optional<QString> owner;
    try {
        const auto p = db.sql().queryOne(QStringLiteral("SELECT book_id FROM paragraphs WHERE id = ?"), {paragraphId});
        if (!p) return;
        owner = ownerLookup()(db, p->value(QStringLiteral("book_id")).toLongLong());
    } catch (const std::exception& e) {
        debugLog("KQZ", QStringLiteral("owner lookup failed, decision refused: ") + QString::fromUtf8(e.what()));
        // An unknown owner refuses the decision, because letting it through could overrule the
        // real owner's choice.
        throw StateError(L10nService::instance().tr(QStringLiteral("sug_ownerUnknown")));
    }
    // A blank owner counts as none. Otherwise the message names the owner with "@" in front,
    // trimmed as in the test.
    if (owner && !owner->trimmed().isEmpty())
        throw StateError(L10nService::instance().t(QStringLiteral("xid_ownerDecides"),
                                                   {{QStringLiteral("id"), u'@' + owner->trimmed()}}));
}

// --- the reader's state ---------------------------------------------------------------------------

ParagraphSuggestionStore& ParagraphSuggestionStore::instance() {
    static ParagraphSuggestionStore store;
    return store;
}

QList<ParagraphSuggestion> ParagraphSuggestionStore::analysisRowsForBook(AppDatabase& db, qint64 bookId) {
    QList<ParagraphSuggestion> out;
    // Archived versions carry the analysis mark as well and would otherwise show up as proposals
    // of their own. The text filter is not applied here. Oldest first is what both callers below
    // rely on when they choose one row per paragraph.
    db.sql().forEach(kBookRows + QStringLiteral("AND s.note LIKE ? AND s.status <> 'kept' ORDER BY s.created_at, s.rowid"),
                     {bookId, kLikeMark}, [&](const SqlCursor& c) { out.append(rowOf(c)); });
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
    // Rows rejected A, open B, open C leave B: it replaces A, and the set then blocks C. Rows
    // rejected A, accepted B leave B as the newest.
    for (const ParagraphSuggestion& row : analysisRowsForBook(db, bookId)) {
        const qint64 pid = row.paragraphId;
        if (hasOpen.contains(pid)) continue;
        if (row.status == u"open") hasOpen.insert(pid);
        state.analysisRows.insert(pid, row);
    }
    return state;
}

ReaderSuggestionState ParagraphSuggestionStore::readerStateForBook(qint64 bookId) {
    try {
        return readerStateForBook(database(), bookId);
    } catch (const StateError&) {
        // Such an error already carries a message for the user and passes unchanged; wrapping it
        // would bury that text in the general read failure that other exceptions are turned into.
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
        const auto at = shown.constFind(row.paragraphId);
        // Makes the same choice as `readerStateForBook`, but reads the status from the row chosen
        // so far instead of keeping a set. The two have to stay in step, or the reader and its
        // review would show different proposals for one paragraph.
        if (at != shown.constEnd() && at->status == u"open") continue;
        shown.insert(row.paragraphId, row);
    }
    return shown;
}

QHash<qint64, ParagraphSuggestion> ParagraphSuggestionStore::shownAnalysisRows(qint64 bookId) {
    try {
        // Works on the database of the open workspace and reports errors the same way as the
        // reader state above.
        return shownAnalysisRows(database(), bookId);
    } catch (const StateError&) {
        throw;
    } catch (const std::exception& e) {
        throw StateError(L10nService::instance().t(QStringLiteral("svcSuggestionsReadFailed"),
                                                   {{QStringLiteral("error"), QString::fromUtf8(e.what())}}));
    }
}

} // namespace zelvora
