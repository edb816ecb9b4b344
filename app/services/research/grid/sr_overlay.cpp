/*
 * Keeps generated card fields in the workspace table sr_overlay and lays them over cards after
 * these are read. A write stores the new fields along with the ones they replace, which gives
 * restore a single step back. On reading, applyOverlay fetches the rows for all cards at once,
 * deletes those made for another research version and passes the others to srApplyFields. That
 * function either refreshes the Korean sides of the card or builds most of its parts anew,
 * depending on the "mode" field. The cards are changed in memory only; the research databases are
 * not written.
 */
#include "services/research/grid/sr_overlay.h"

#include "models/app_database.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/json_text.h"

#include <QHash>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

// Bounds the placeholders in one IN list, as SQLite limits how many parameters a statement may
// bind. For example, 1200 uids are read in statements of 500, 500 and 200.
constexpr qsizetype kOverlayChunk = 500;

QString ovText(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// NULL, unreadable text and JSON that is no object all give none. For prev_json this means there
// is no earlier state to go back to.
std::optional<Json> objectOf(const QVariant& v) {
    if (v.isNull()) return std::nullopt;
    Json j = JsonText::parse(v.toString());
    if (!j.is_object()) return std::nullopt;
    return j;
}

SrOverlayRow rowOf(const QVariantMap& r) {
    SrOverlayRow row;
    row.dbVersion = ovText(r.value(QStringLiteral("db_version")));
    row.model = ovText(r.value(QStringLiteral("model")));
    row.at = ovText(r.value(QStringLiteral("at")));
    // Without a usable object the row keeps its default empty one, which changes no card field
    // when applied.
    if (std::optional<Json> f = objectOf(r.value(QStringLiteral("fields_json")))) row.fields = std::move(*f);
    row.prev = objectOf(r.value(QStringLiteral("prev_json")));
    row.baseKoHash = ovText(r.value(QStringLiteral("base_ko_hash")));
    return row;
}

// An empty array counts as present, so an overlay can empty a keyword list; a missing value or
// another type leaves the list as read.
const Json* arrayAt(const Json& fields, const char* key) {
    const Json* v = JsonText::member(fields, key);
    return v && v->is_array() ? v : nullptr;
}

// A text value not blank after trimming, stored untrimmed.
std::optional<QString> notBlank(const Json& fields, const char* key) {
    const Json* v = JsonText::member(fields, key);
    if (!v) return std::nullopt;
    const QString t = JsonText::of(*v);
    if (t.trimmed().isEmpty()) return std::nullopt;
    return t;
}

// The member when present and not null, else `old`.
QString orOld(const Json& o, const char* key, const QString& old) {
    const Json* v = JsonText::member(o, key);
    return v ? JsonText::of(*v) : old;
}

// Touches Korean keywords, the Korean meaning and the Korean sides of terms and people. Everything
// else on the card stays as the database gave it.
void refresh(SrCell& cell, const Json& fields) {
    if (const Json* a = arrayAt(fields, "keywords_ko")) cell.keywordsKo = srTextsOf(*a);
    if (const Json* a = arrayAt(fields, "keywords_detail")) {
        const QList<Json> l = srObjectsOf(*a);
        // Terms are paired by position, so the overlay must list them in the card's order. With 3
        // terms and 2 objects the third term stays as read; with 4 objects the fourth is ignored.
        for (qsizetype i = 0; i < cell.terms.size() && i < l.size(); ++i) {
            SrTerm& t = cell.terms[i];
            // The English sides are carried over from the card even if the overlay holds others.
            // An empty text under "ko" does replace the old one, while a blank "meaning_ko" below
            // does not.
            t = SrTerm{t.en, orOld(l[i], "ko", t.ko), t.noteEn, orOld(l[i], "note_ko", t.noteKo)};
        }
    }
    if (const std::optional<QString> m = notBlank(fields, "meaning_ko")) cell.meaningKo = *m;
    if (const Json* a = arrayAt(fields, "people")) {
        const QList<Json> l = srObjectsOf(*a);
        for (qsizetype i = 0; i < cell.people.size() && i < l.size(); ++i) {
            SrPerson& p = cell.people[i];
            p = SrPerson{p.en, orOld(l[i], "ko", p.ko), p.roleEn, orOld(l[i], "role_ko", p.roleKo)};
        }
    }
}

// Replaces lists whole, English sides included, instead of pairing them with the old entries. A
// part the fields do not give stays as read, and events are never touched.
void build(SrCell& cell, const Json& fields) {
    if (const Json* a = arrayAt(fields, "keywords_en")) cell.keywordsEn = srTextsOf(*a);
    if (const Json* a = arrayAt(fields, "keywords_ko")) cell.keywordsKo = srTextsOf(*a);
    if (const Json* a = arrayAt(fields, "keywords_detail")) {
        // Cleared only once the array is known to be there, so a missing or malformed value does
        // not cost the card its terms.
        cell.terms.clear();
        for (const Json& o : srObjectsOf(*a)) cell.terms << srTermOf(o);
    }
    if (const std::optional<QString> m = notBlank(fields, "meaning_en")) cell.meaningEn = *m;
    if (const std::optional<QString> m = notBlank(fields, "meaning_ko")) cell.meaningKo = *m;
    if (const Json* a = arrayAt(fields, "people")) {
        cell.people.clear();
        for (const Json& o : srObjectsOf(*a)) cell.people << srPersonOf(o);
    }
    if (const Json* a = arrayAt(fields, "themes_en")) cell.themesEn = srTextsOf(*a);
    if (const Json* a = arrayAt(fields, "themes_ko")) cell.themesKo = srTextsOf(*a);
    if (const Json* a = arrayAt(fields, "crossrefs")) {
        cell.crossrefs.clear();
        for (const Json& o : srObjectsOf(*a)) {
            // A built card's references carry no quote, target or auto mark of their own.
            SrRef r = srRefOf(o);
            r.quoteEn.clear();
            r.target = Json::object();
            r.isAuto = false;
            cell.crossrefs << r;
        }
    }
}

} // namespace

void SrOverlay::ensure(AppDatabase& db) {
    db.sql().exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS sr_overlay (para_uid TEXT PRIMARY KEY, db_version TEXT, fields_json TEXT, "
        "base_ko_hash TEXT, model TEXT, at TEXT, run_id TEXT, prev_json TEXT)"));
}

// The whole row is replaced, so the earlier fields survive only if the caller passes them as
// `prev`. Without them prev_json is NULL, and a later restore deletes the row.
void SrOverlay::put(AppDatabase& db, const QString& paraUid, const QString& dbVersion, const Json& fields,
                    const QString& baseKoHash, const QString& model, const QString& runId,
                    const std::optional<Json>& prev) {
    ensure(db);
    db.sql().exec(QStringLiteral("INSERT OR REPLACE INTO sr_overlay (para_uid, db_version, fields_json, base_ko_hash, "
                                 "model, at, run_id, prev_json) VALUES (?,?,?,?,?,?,?,?)"),
                  {paraUid, dbVersion, JsonText::dump(fields), baseKoHash, model, isoUtcNow(3), runId,
                   prev ? QVariant(JsonText::dump(*prev)) : QVariant()});
}

QHash<QString, SrOverlayRow> SrOverlay::forUids(AppDatabase& db, const QStringList& uids) {
    QHash<QString, SrOverlayRow> out;
    QVariantList wanted;
    for (const QString& u : uids)
        if (!u.isEmpty()) wanted << u;
    // Besides saving a query, this leaves the database untouched when every uid is empty.
    if (wanted.isEmpty()) return out;
    // The try spans table creation and all chunks: if the second chunk of 1200 uids fails, the
    // rows of the first 500 are still returned.
    try {
        ensure(db);
        for (qsizetype at = 0; at < wanted.size(); at += kOverlayChunk) {
            const QVariantList chunk = wanted.mid(at, kOverlayChunk);
            // Sized by the chunk, not by the constant, because mid() returns fewer entries at the
            // end of the list and the marks must match the bound values.
            QStringList marks(chunk.size(), QStringLiteral("?"));
            for (const QVariantMap& r : db.sql().query(
                     QStringLiteral("SELECT * FROM sr_overlay WHERE para_uid IN (") + marks.join(QLatin1Char(',')) +
                         QLatin1Char(')'),
                     chunk))
                out.insert(ovText(r.value(QStringLiteral("para_uid"))), rowOf(r));
        }
    } catch (const std::exception& e) {
        debugLog("SRO", QStringLiteral("overlay rows not read: error=%1").arg(QString::fromUtf8(e.what())));
    }
    return out;
}

bool SrOverlay::restore(AppDatabase& db, const QString& paraUid) {
    // The explicit list selects the overload for many uids, so both share one undo path.
    return restore(db, QStringList{paraUid}) > 0;
}

int SrOverlay::restore(AppDatabase& db, const QStringList& paraUids) {
    // Only the previous fields are read: an undo of thousands of cards never decodes the rows' own.
    QHash<QString, std::optional<Json>> prevs;
    QVariantList wanted;
    for (const QString& u : paraUids)
        if (!u.isEmpty()) wanted << u;
    if (wanted.isEmpty()) return 0;
    // Not guarded as in forUids: here a failure reaches the caller, so a failed read is not
    // mistaken for having nothing to restore.
    ensure(db);
    for (qsizetype at = 0; at < wanted.size(); at += kOverlayChunk) {
        const QVariantList chunk = wanted.mid(at, kOverlayChunk);
        const QStringList marks(chunk.size(), QStringLiteral("?"));
        // The map tells two cases apart: a uid without an entry has no row, while an entry holding
        // none is a row with no earlier fields.
        db.sql().forEach(QStringLiteral("SELECT para_uid, prev_json FROM sr_overlay WHERE para_uid IN (") +
                             marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                         chunk, [&](const SqlCursor& c) { prevs.insert(c.text(0), objectOf(c.value(1))); });
    }
    int restored = 0;
    for (const QString& paraUid : paraUids) {
        const auto it = prevs.constFind(paraUid);
        if (it == prevs.cend()) continue;
        // Suppose a row holds fields B with A as its previous ones. The first restore writes A
        // back and sets prev_json to NULL; a second call then deletes the row, and the card shows
        // its own data again.
        if (!*it)
            db.sql().exec(QStringLiteral("DELETE FROM sr_overlay WHERE para_uid = ?"), {paraUid});
        else
            db.sql().exec(QStringLiteral("UPDATE sr_overlay SET fields_json = ?, prev_json = NULL WHERE para_uid = ?"),
                          {JsonText::dump(**it), paraUid});
        // A uid listed twice goes back one step only.
        prevs.erase(it);
        ++restored;
    }
    // Counts the rows changed back or deleted; empty uids, uids without a row and repeats are left
    // out.
    return restored;
}

QList<QVariantMap> SrOverlay::all(AppDatabase& db) {
    ensure(db);
    return db.sql().query(QStringLiteral("SELECT * FROM sr_overlay ORDER BY at"));
}

// Expects cards whose uid and version are already filled in. One read serves the whole list, and
// cards without a row are left alone.
void applyOverlay(AppDatabase& db, QList<SrCell>& cells) {
    if (cells.isEmpty()) return;
    QStringList uids;
    uids.reserve(cells.size());
    for (const SrCell& c : cells) uids << c.paraUid;
    const QHash<QString, SrOverlayRow> rows = SrOverlay::forUids(db, uids);
    if (rows.isEmpty()) return;
    for (SrCell& c : cells) {
        const auto it = rows.constFind(c.paraUid);
        if (it == rows.cend()) continue;
        // Versions are compared only when both are known. A row for "3" on a card of "4" is
        // deleted, but a row without a version, or a user book's card, passes.
        if (!it->dbVersion.isEmpty() && !c.version.isEmpty() && it->dbVersion != c.version) {
            db.sql().exec(QStringLiteral("DELETE FROM sr_overlay WHERE para_uid = ?"), {c.paraUid});
            // Skips the lines below, so the card does not take on the model and time of the row
            // just deleted.
            continue;
        }
        srApplyFields(c, it->fields);
        // Set even when the row's fields change nothing, so a card shows that an overlay row
        // belongs to it.
        c.model = it->model;
        c.at = it->at;
    }
}

void srApplyFields(SrCell& cell, const Json& fields) {
    if (!fields.is_object()) return;
    // Only the exact text "build" replaces whole parts. A missing or unknown mode falls to the
    // refresh, which leaves the English sides alone.
    if (JsonText::field(fields, "mode") == QLatin1String("build"))
        build(cell, fields);
    else
        refresh(cell, fields);
}

} // namespace zelvora
