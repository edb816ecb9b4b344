/*
 * Keeps extras of paragraphs and books, such as notes, bookmarks and highlights, in the table
 * para_extras and mirrors them in memory. Getters mostly read the caches; setters go through
 * _store, which writes the row, updates the cache and leaves the signal to its caller.
 * ensureTableAndReload binds the database and has to run before anything can be saved: it repairs
 * old text, fills the caches, then takes over entries from the preferences and backfills the
 * human-edit marks. markedParagraphs queries the database instead, as it joins paragraphs and
 * books.
 */
#include "services/workspace/paragraph_extras_service.h"

#include "platform/preferences.h"
#include "util/json_text.h"
#include "services/sync/store/sync_quiet_tables.h"
#include "util/debug_log.h"

#include <QSet>
#include <algorithm>

namespace zelvora {

namespace {
using Caches = ParagraphExtrasCaches;

const QString kCreateTable =
    QStringLiteral("CREATE TABLE IF NOT EXISTS para_extras (k TEXT NOT NULL PRIMARY KEY, v TEXT NOT NULL)");
// Stored as the id of a HumanEdit row to record that the backfill ran. It is not a number, so it
// cannot collide with a paragraph id.
const QString kBackfillId = QStringLiteral("__backfill_v1");
// U+2011, the non-breaking hyphen, which notes and repaired columns replace by the plain "-".
constexpr QChar kNbh(0x2011);

QString idText(qint64 id) {
    return QString::number(id);
}

std::optional<qint64> parseId(const QString& text) {
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

QString errorText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}
} // namespace

// --- change signal ---------------------------------------------------------------------------------

UserNoteChangeSignal& UserNoteChangeSignal::instance() {
    static UserNoteChangeSignal s;
    return s;
}

// The paragraph id is not passed on: listeners learn only that some user note changed and have to
// read again what they show.
void UserNoteChangeSignal::fire(qint64 /*paragraphId*/) {
    ++_counter;
    Q_EMIT changed();
}

UserNoteChangeSignal& userNoteChanged() {
    return UserNoteChangeSignal::instance();
}

// --- service -------------------------------------------------------------------------------------

ParagraphExtrasService& ParagraphExtrasService::instance() {
    static ParagraphExtrasService s;
    return s;
}

ParagraphExtrasService& paragraphExtrasService() {
    return ParagraphExtrasService::instance();
}

// Gives new notes the same plain hyphens that _repairHyphens puts into stored text, which matters
// because that repair runs only once per database.
QString ParagraphExtrasService::nbh(const QString& text) {
    QString out = text;
    out.replace(kNbh, QLatin1Char('-'));
    return out;
}

// An unknown kind yields a shared empty cache, so callers can iterate without a check. "cells"
// counts as unknown here too, since its values are lists and live in a cache of their own.
const ExtrasCache<QString>& ParagraphExtrasService::kindCache(const QString& kind) const {
    static const ExtrasCache<QString> empty;
    const int k = Caches::textKindOf(kind);
    return k < 0 ? empty : _caches.text(TextKind(k));
}

// An empty value normally means that the row goes away. keepEmpty is for bookmarks, where the row
// itself is the mark and the label may be empty. Without a bound database nothing is written,
// though _store still updates the cache.
void ParagraphExtrasService::_writeRow(TextKind kind, const QString& id, const QString& value,
                                       bool keepEmpty) {
    if (!_db) return;
    const QString key = Caches::kindName(kind) + QLatin1Char(':') + id;
    // One statement per row, so the triggers other owners keep on this table see every change.
    if (value.isEmpty() && !keepEmpty)
        _db->exec(QStringLiteral("DELETE FROM para_extras WHERE k = ?"), {key});
    else
        _db->exec(QStringLiteral("INSERT OR REPLACE INTO para_extras (k, v) VALUES (?, ?)"), {key, value});
}

void ParagraphExtrasService::_store(TextKind kind, const QString& id, const QString& value, bool keepEmpty) {
    // The row goes first: if the statement throws, the cache keeps its old value and still agrees
    // with the table.
    _writeRow(kind, id, value, keepEmpty);
    if (value.isEmpty() && !keepEmpty)
        _caches.text(kind).remove(id);
    else
        _caches.text(kind).set(id, value);
    // allBookmarks returns a sorted copy it made earlier, so any bookmark change has to drop that
    // copy or the old list would be shown.
    if (kind == TextKind::Bookmark) _sortedBookmarks.reset();
}

// A note of nothing but white space deletes the row. Any other text is stored untrimmed, with only
// its hyphens changed.
void ParagraphExtrasService::_setNoteKind(TextKind kind, qint64 paragraphId, const QString& text) {
    _store(kind, idText(paragraphId), text.trimmed().isEmpty() ? QString() : nbh(text));
}

QString ParagraphExtrasService::userNoteOf(qint64 paragraphId) const {
    return _caches.text(TextKind::UserNote).value(idText(paragraphId));
}

// Fires two signals, the general one of the service and the one for user notes alone. The
// human-edit mark is not touched here; markHumanEdited is a separate call.
void ParagraphExtrasService::setUserNote(qint64 paragraphId, const QString& text) {
    _setNoteKind(TextKind::UserNote, paragraphId, text);
    Q_EMIT changed();
    userNoteChanged().fire(paragraphId);
}

QList<qint64> ParagraphExtrasService::userNoteParaIds() const {
    QList<qint64> ids;
    _caches.text(TextKind::UserNote).forEach([&](const QString& key, const QString& value) {
        // _setNoteKind stores no blank notes, but rows that were loaded or imported did not pass
        // through it, so blank ones are left out here.
        if (value.trimmed().isEmpty()) return;
        if (auto id = parseId(key); id && *id > 0) ids << *id;
    });
    return ids;
}

QString ParagraphExtrasService::note2Of(qint64 paragraphId) const {
    return _caches.text(TextKind::Note2).value(idText(paragraphId));
}

void ParagraphExtrasService::setNote2(qint64 paragraphId, const QString& text) {
    _setNoteKind(TextKind::Note2, paragraphId, text);
    Q_EMIT changed();
}

QString ParagraphExtrasService::termMapOf(qint64 paragraphId) const {
    return _caches.text(TextKind::TermMap).value(idText(paragraphId));
}

// The value is a comma-separated set of field names. With "finer" stored, the result is
// "finer,userNote"; a second call finds the name and writes nothing. No changed signal is sent.
void ParagraphExtrasService::markHumanEdited(qint64 paragraphId) {
    const QString id = idText(paragraphId);
    const QStringList items =
        _caches.text(TextKind::HumanEdit).value(id).split(QLatin1Char(','), Qt::SkipEmptyParts);
    QSet<QString> fields(items.cbegin(), items.cend());
    if (fields.contains(QStringLiteral("userNote"))) return;
    fields.insert(QStringLiteral("userNote"));
    // A QSet has no fixed order, so sorting makes the same set of fields always give the same
    // text.
    QStringList sorted(fields.cbegin(), fields.cend());
    std::sort(sorted.begin(), sorted.end());
    _store(TextKind::HumanEdit, id, sorted.join(QLatin1Char(',')));
}

// Asks whether the row exists, not what it holds, because a bookmark without a label has an empty
// value.
bool ParagraphExtrasService::isBookmarked(qint64 paragraphId) const {
    return _caches.text(TextKind::Bookmark).contains(idText(paragraphId));
}

// No value means that there is no bookmark; an empty text means a bookmark without a label.
std::optional<QString> ParagraphExtrasService::bookmarkLabel(qint64 paragraphId) const {
    const QString* v = _caches.text(TextKind::Bookmark).find(idText(paragraphId));
    return v ? std::optional<QString>(*v) : std::nullopt;
}

// Returns the new state: true when the bookmark was set, false when it was taken away. The label
// is used only when setting.
bool ParagraphExtrasService::toggleBookmark(qint64 paragraphId, const QString& label) {
    const QString id = idText(paragraphId);
    const bool wasBookmarked = _caches.text(TextKind::Bookmark).contains(id);
    if (wasBookmarked)
        _store(TextKind::Bookmark, id, QString());
    else
        _store(TextKind::Bookmark, id, label, /*keepEmpty=*/true);
    Q_EMIT changed();
    return !wasBookmarked;
}

void ParagraphExtrasService::removeBookmark(qint64 paragraphId) {
    _store(TextKind::Bookmark, idText(paragraphId), QString());
    Q_EMIT changed();
}

// Sorted by paragraph id and kept until the next bookmark change, import or reload. Keys that are
// not numbers are left out.
QList<std::pair<qint64, QString>> ParagraphExtrasService::allBookmarks() const {
    if (_sortedBookmarks) return *_sortedBookmarks;
    QList<std::pair<qint64, QString>> out;
    _caches.text(TextKind::Bookmark).forEach([&](const QString& key, const QString& label) {
        if (auto id = parseId(key); id && *id >= 0) out.append({*id, label});
    });
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    _sortedBookmarks = out;
    return out;
}

QList<WqmHighlight> ParagraphExtrasService::highlightsOf(qint64 paragraphId) const {
    return WqmHighlight::decodeList(_caches.text(TextKind::Highlight).value(idText(paragraphId)));
}

// An empty list removes the row instead of storing an encoded empty list. addHighlight and
// removeHighlight both end here, so the signal is sent in this one place.
void ParagraphExtrasService::setHighlights(qint64 paragraphId, const QList<WqmHighlight>& highlights) {
    _store(TextKind::Highlight, idText(paragraphId),
           highlights.isEmpty() ? QString() : WqmHighlight::encodeList(highlights));
    Q_EMIT changed();
}

void ParagraphExtrasService::addHighlight(qint64 paragraphId, const WqmHighlight& highlight) {
    const QString quote = highlight.q.trimmed();
    if (quote.isEmpty()) return;
    QList<WqmHighlight> list = highlightsOf(paragraphId);
    // An entry with the same quote and the same l is replaced and moves to the end of the list;
    // the same quote with another l stays beside it. The comparison uses the trimmed quote, which
    // is also the form stored below.
    list.removeIf([&](const WqmHighlight& h) { return h.q == quote && h.l == highlight.l; });
    list << WqmHighlight{quote, highlight.c, highlight.l};
    setHighlights(paragraphId, list);
}

void ParagraphExtrasService::removeHighlight(qint64 paragraphId, const QString& quote) {
    const QString q = quote.trimmed();
    // Every text contains the empty one: a blank quote would wipe all highlights of the paragraph.
    if (q.isEmpty()) return;
    QList<WqmHighlight> list = highlightsOf(paragraphId);
    const qsizetype before = list.size();
    // Overlap in either direction counts: removing "red fox" also takes out "fox" and "the red
    // fox", whatever their c and l are, but leaves "red hen".
    list.removeIf([&](const WqmHighlight& h) { return h.q == q || h.q.contains(q) || q.contains(h.q); });
    // When nothing matched, there is neither a write nor a signal.
    if (list.size() == before) return;
    setHighlights(paragraphId, list);
}

QList<qint64> ParagraphExtrasService::highlightedParagraphIds() const {
    QList<qint64> ids;
    _caches.text(TextKind::Highlight).forEach([&](const QString& key, const QString& value) {
        if (value.isEmpty()) return;
        if (auto id = parseId(key); id && *id > 0) ids << *id;
    });
    return ids;
}

// Reads stored rows, not the caches. Rows whose paragraph or book no longer exists drop out
// through the inner joins, and the result follows the books by id and the paragraphs by their
// position in the book.
QList<ParagraphExtrasService::MarkedParagraph> ParagraphExtrasService::markedParagraphs(const QString& kind) {
    const QList<QVariantMap> rows = database().sql().query(
        QStringLiteral("SELECT x.v AS phrase, p.id AS pid, p.book_id AS bid, p.chapter_id AS cid, p.number AS num, "
                       "p.body_en AS en, p.body_ko AS ko2, b.title_en AS ten, b.title_ko AS tko "
                       "FROM para_extras x JOIN paragraphs p ON x.k = ? || p.id "
                       "JOIN books b ON b.id = p.book_id WHERE x.k LIKE ? ORDER BY b.id, p.order_index"),
        {kind + QLatin1Char(':'), kind + QStringLiteral(":%")});
    QList<MarkedParagraph> out;
    out.reserve(rows.size());
    for (const QVariantMap& row : rows) {
        MarkedParagraph m;
        m.phrase = row.value(QStringLiteral("phrase")).toString();
        m.paragraphId = row.value(QStringLiteral("pid")).toLongLong();
        m.bookId = row.value(QStringLiteral("bid")).toLongLong();
        const QVariant cid = row.value(QStringLiteral("cid"));
        // Left unset for a paragraph without a chapter, so that it is not mistaken for chapter 0.
        if (!cid.isNull() && cid.isValid()) m.chapterId = cid.toLongLong();
        m.number = row.value(QStringLiteral("num")).toString();
        m.bodyEn = row.value(QStringLiteral("en")).toString();
        m.bodyKo = row.value(QStringLiteral("ko2")).toString();
        m.titleEn = row.value(QStringLiteral("ten")).toString();
        m.titleKo = row.value(QStringLiteral("tko")).toString();
        out.append(m);
    }
    return out;
}

void ParagraphExtrasService::setMarkSource(qint64 paragraphId, const QString& source) {
    const QString id = idText(paragraphId);
    // An unchanged source costs no write and no signal. This counts during a package import, where
    // applyMarkSource calls this method once per marked paragraph.
    if (_caches.text(TextKind::MarkSource).value(id) == source) return;
    _store(TextKind::MarkSource, id, source);
    Q_EMIT changed();
}

// The key is a book id here, not a paragraph id. The kind name in front of it keeps book 5 and
// paragraph 5 apart in the shared table.
std::optional<QString> ParagraphExtrasService::bookOriginCode(qint64 bookId) const {
    const QString v = _caches.text(TextKind::BookCode).value(idText(bookId));
    return v.isEmpty() ? std::nullopt : std::optional<QString>(v);
}

void ParagraphExtrasService::setBookOriginCode(qint64 bookId, const QString& code) {
    const QString trimmed = code.trimmed();
    // A blank code is ignored, so an origin code can be replaced through this method but not
    // cleared.
    if (trimmed.isEmpty()) return;
    const QString id = idText(bookId);
    if (_caches.text(TextKind::BookCode).value(id) == trimmed) return;
    _store(TextKind::BookCode, id, trimmed);
    Q_EMIT changed();
}

// --- reload --------------------------------------------------------------------------------------

void ParagraphExtrasService::ensureTableAndReload(AppDatabase& adb) {
    // Binds the service: from here on _writeRow reaches the table, which the backfill below
    // already relies on.
    _db = adb.connection();
    Database& db = *_db;
    db.exec(kCreateTable);
    _caches.clear();
    _sortedBookmarks.reset();
    // Has to come before the rows are read, or the caches would be filled with the text as it was
    // before the repair.
    _repairHyphens(db);
    bool anyRow = false;
    db.forEach(QStringLiteral("SELECT k, v FROM para_extras"), {}, [&](const SqlCursor& c) {
        anyRow = true;
        _caches.loadRow(c.text(0), c.text(1));
    });
    // Runs only on an empty table. One stored row of whatever kind is enough to skip it, so old
    // preferences cannot overwrite newer rows.
    if (!anyRow) _migrateFromPreferences(db);
    // Comes after the migration because it looks up the current user notes in the caches, which
    // the migration may just have filled.
    if (!_caches.text(TextKind::HumanEdit).contains(kBackfillId)) _backfillHumanEdits(db);
    _sortedBookmarks.reset();
    Q_EMIT changed();
}

void ParagraphExtrasService::_repairHyphens(Database& db) {
    const QString nbhText(kNbh);
    auto replaceIn = [&](const QString& table, const QString& column) {
        // Table and column names cannot be bound as parameters, so they are put into the text;
        // they come from the constants below. The WHERE clause limits the update to rows that hold
        // the character, so update triggers do not fire for the others.
        db.exec(QStringLiteral("UPDATE %1 SET %2 = replace(%2, ?, '-') WHERE instr(%2, ?) > 0")
                    .arg(table, column),
                {nbhText, nbhText});
    };
    // Repairs two columns in one statement, so a row with the character in both is updated once. A
    // NULL column stays NULL and does not hide a hit in the other one, since NULL OR true is true
    // in SQL.
    auto replaceInPair = [&](const QString& table, const QString& a, const QString& b) {
        db.exec(QStringLiteral("UPDATE %1 SET %2 = replace(%2, ?, '-'), %3 = replace(%3, ?, '-') "
                               "WHERE instr(%2, ?) > 0 OR instr(%3, ?) > 0")
                    .arg(table, a, b),
                {nbhText, nbhText, nbhText, nbhText});
    };
    // Runs a step once per database, with its marker in app_once as the record. A failed step is
    // logged and gets no marker, so the next load tries it again while the other steps go on.
    // Repeating one is harmless, as rows already repaired no longer match.
    auto runStep = [&](const char* marker, const std::function<void()>& step) {
        const QString m = QString::fromLatin1(marker);
        try {
            if (db.scalar(QStringLiteral("SELECT 1 FROM app_once WHERE k = ?"), {m}).isValid()) return;
            step();
            db.exec(QStringLiteral("INSERT OR IGNORE INTO app_once (k) VALUES (?)"), {m});
        } catch (const std::exception& e) {
            debugLog("PXS", QStringLiteral("hyphen repair %1 failed: %2").arg(m, errorText(e)));
        }
    };
    try {
        db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS app_once (k TEXT PRIMARY KEY)"));
    } catch (const std::exception& e) {
        debugLog("PXS", QStringLiteral("hyphen repair skipped: %1").arg(errorText(e)));
        // Without the marker table no step could be recorded as done, so none is started.
        return;
    }
    runStep("nbh01", [&] {
        // The scope object lives until the end of the step and so covers all three updates.
        SyncQuietTables::Scope quiet(db, QStringLiteral("kqz_quiet"));
        replaceIn(QStringLiteral("para_extras"), QStringLiteral("v"));
        replaceIn(QStringLiteral("paragraphs"), QStringLiteral("body_ko"));
        replaceIn(QStringLiteral("paragraphs"), QStringLiteral("body_en"));
    });
    runStep("nbh02", [&] {
        replaceInPair(QStringLiteral("paragraph_histories"), QStringLiteral("old_value"),
                      QStringLiteral("new_value"));
    });
    runStep("nbh03", [&] {
        // A database without this table has nothing to repair; the step then still counts as done.
        if (!db.tableExists(QStringLiteral("kqz_suggestions"))) return;
        SyncQuietTables::Scope applying(db, QStringLiteral("sync_applying"));
        replaceInPair(QStringLiteral("kqz_suggestions"), QStringLiteral("text"), QStringLiteral("base"));
        replaceInPair(QStringLiteral("kqz_paras"), QStringLiteral("text"), QStringLiteral("base"));
    });
}

// Moves entries from the old preferences into the table, but only those whose paragraph exists;
// the rest is written back to the preferences. The preferences are changed after the commit, so a
// failed transaction leaves them complete. Errors are logged and do not stop the reload.
void ParagraphExtrasService::_migrateFromPreferences(Database& db) {
    struct TextSource {
        const char* pref;
        TextKind kind;
        QList<std::pair<QString, QString>> entries;
    };
    std::vector<TextSource> sources{{"paragraphFinerOutputs", TextKind::Finer, {}},
                                    {"paragraphAiRefine", TextKind::AiRefine, {}},
                                    {"paragraphTermMap", TextKind::TermMap, {}},
                                    {"paragraphTermMapPrev", TextKind::TermMapPrev, {}},
                                    {"paragraphUserNote", TextKind::UserNote, {}},
                                    {"paragraphNote2", TextKind::Note2, {}},
                                    {"paragraphCustomColumnOverrides", TextKind::Custom, {}},
                                    {"paragraphBookmarks", TextKind::Bookmark, {}},
                                    {"paragraphMultilingual", TextKind::Multilingual, {}}};
    const QString cellsPref = QStringLiteral("paragraphUserCells");
    QList<std::pair<QString, QStringList>> cells;

    try {
        Preferences& prefs = Preferences::instance();
        // A missing, empty or non-object preference becomes an empty object, so the loops below
        // simply find nothing in it.
        auto readObject = [&](const QString& key) {
            const auto text = prefs.getString(key);
            if (!text || text->isEmpty()) return nlohmann::ordered_json::object();
            auto j = JsonText::parse(*text);
            return j.is_object() ? j : nlohmann::ordered_json::object();
        };
        bool anyEntry = false;
        for (auto& src : sources) {
            const auto obj = readObject(QString::fromLatin1(src.pref));
            for (auto it = obj.begin(); it != obj.end(); ++it)
                src.entries.append({JsonText::qstr(it.key()), JsonText::of(it.value())});
            anyEntry = anyEntry || !src.entries.isEmpty();
        }
        {
            const auto obj = readObject(cellsPref);
            for (auto it = obj.begin(); it != obj.end(); ++it) {
                QStringList list;
                // A value that is not an array becomes an empty list, so the entry is still moved,
                // as "[]".
                if (it.value().is_array())
                    for (const auto& e : it.value())
                        list << JsonText::of(e);
                cells.append({JsonText::qstr(it.key()), list});
            }
            anyEntry = anyEntry || !cells.isEmpty();
        }
        if (!anyEntry) return;

        QSet<QString> ids;
        // Ids are collected as text because the preference keys they are compared with are text.
        db.forEach(QStringLiteral("SELECT id FROM paragraphs"), {},
                   [&](const SqlCursor& c) { ids.insert(c.text(0)); });

        // Rows reach the caches only after the transaction committed.
        QList<std::pair<QString, QString>> moved;
        db.transaction([&] {
            const QString insert = QStringLiteral("INSERT OR REPLACE INTO para_extras (k, v) VALUES (?, ?)");
            for (auto& src : sources) {
                const QString kind = Caches::kindName(src.kind);
                // The predicate does the writing as well: an entry stored in the table returns
                // true and leaves the list, so src.entries ends up holding just the leftovers.
                // With paragraph 12 present and 99 gone, "12" is moved and "99" stays.
                src.entries.removeIf([&](const std::pair<QString, QString>& e) {
                    const QString pid =
                        src.kind == TextKind::Custom ? e.first.section(QStringLiteral("::"), 0, 0) : e.first;
                    if (!ids.contains(pid)) return false;
                    const QString key = kind + QLatin1Char(':') + e.first;
                    db.exec(insert, {key, e.second});
                    moved.append({key, e.second});
                    return true;
                });
            }
            cells.removeIf([&](const std::pair<QString, QStringList>& e) {
                if (!ids.contains(e.first)) return false;
                nlohmann::ordered_json arr = nlohmann::ordered_json::array();
                for (const auto& s : e.second)
                    arr.push_back(JsonText::str(s));
                const QString key = QStringLiteral("cells:") + e.first;
                const QString value = JsonText::dump(arr);
                db.exec(insert, {key, value});
                moved.append({key, value});
                return true;
            });
        });
        for (const auto& [key, value] : moved)
            _caches.loadRow(key, value);
        _sortedBookmarks.reset();
        // If no entry found its paragraph, the preferences already hold what would be written
        // back.
        if (moved.isEmpty()) return;

        for (const auto& src : sources) {
            nlohmann::ordered_json rest = nlohmann::ordered_json::object();
            for (const auto& [k, v] : src.entries)
                rest[k.toStdString()] = JsonText::str(v);
            prefs.setString(QString::fromLatin1(src.pref), JsonText::dump(rest));
        }
        nlohmann::ordered_json rest = nlohmann::ordered_json::object();
        for (const auto& [k, list] : cells) {
            nlohmann::ordered_json arr = nlohmann::ordered_json::array();
            for (const auto& s : list)
                arr.push_back(JsonText::str(s));
            rest[k.toStdString()] = arr;
        }
        prefs.setString(cellsPref, JsonText::dump(rest));
        debugLog("PXS", QStringLiteral("migrated from preferences: rows=%1").arg(moved.size()));
    } catch (const std::exception& e) {
        debugLog("PXS", QStringLiteral("migration from preferences failed: %1").arg(errorText(e)));
    }
}

// Marks user notes that were edited by hand before such marks were kept, judged by the history.
// Only the newest userNote entry of a paragraph counts: with entries 5 and 9, the note text of 9
// decides.
void ParagraphExtrasService::_backfillHumanEdits(Database& db) {
    int marked = 0;
    try {
        QList<std::pair<QVariant, QString>> latest;
        // SQLite takes the bare columns from the row that holds MAX(id).
        db.forEach(QStringLiteral("SELECT paragraph_id, note, MAX(id) FROM paragraph_histories "
                                  "WHERE field_name = 'userNote' GROUP BY paragraph_id"),
                   {}, [&](const SqlCursor& c) {
                       latest.append({c.value(0), c.text(1)});
                   });
        // The rows were gathered first, so the writes of markHumanEdited happen after the query
        // has ended and not in the middle of it.
        for (const auto& [pid, note] : latest) {
            if (note != QStringLiteral("human-edit") && !note.startsWith(QStringLiteral("재윤문")) &&
                note != QStringLiteral("어체 변환"))
                continue;
            bool ok = false;
            const qint64 id = pid.toLongLong(&ok);
            if (!ok) continue;
            // A note that is empty by now has no edit left to mark.
            if (userNoteOf(id).trimmed().isEmpty()) continue;
            markHumanEdited(id);
            ++marked;
        }
        debugLog("PXS", QStringLiteral("human-edit backfill: marked=%1").arg(marked));
    } catch (const std::exception& e) {
        debugLog(
            "PXS",
            QStringLiteral("human-edit backfill failed after marked=%1: %2").arg(marked).arg(errorText(e)));
    }
    // Stored after a failure too, so the pass is not repeated on each load. Only the presence of
    // the row is checked, not its value.
    _store(TextKind::HumanEdit, kBackfillId, QStringLiteral("done"));
}

// Takes complete row keys such as "note2:7". The caches follow only after the commit, so if a row
// fails, the exception leaves table and caches as they were and no signal is sent. Unlike
// _writeRow, an empty value is stored and deletes nothing.
void ParagraphExtrasService::importRows(const QList<std::pair<QString, QString>>& rows) {
    if (!_db) throw DatabaseClosedError(QString());
    _db->transaction([&] {
        for (const auto& [k, v] : rows)
            _db->exec(QStringLiteral("INSERT OR REPLACE INTO para_extras (k, v) VALUES (?, ?)"), {k, v});
    });
    for (const auto& [k, v] : rows)
        _caches.loadRow(k, v);
    // The rows may include bookmarks and did not pass through _store, which would have dropped the
    // sorted list.
    _sortedBookmarks.reset();
    emit changed();
}

} // namespace zelvora
