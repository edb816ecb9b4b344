/*
 * Copies suggestion rows aside as "kept" rows before they change, reopens the latest accepted
 * suggestion of a paragraph, and reads a paragraph's current text. Copies are made in
 * revKeepVersion, and both reopening functions share reopenLatest, which copies first and updates
 * afterwards. The functions that take a database begin no transaction themselves and leave that to
 * their caller. The coroutines fetch the session database, do their work without suspending, and
 * log most failures instead of raising them.
 */
#include "services/analysis/rev_versions.h"

#include "models/app_database.h"
#include "services/analysis/paragraph_suggestion_store.h"
#include "services/packages/book_opkg_service.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/workspace/paragraph_extras_service.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/json_text.h"

namespace zelvora {

namespace {

using json = nlohmann::ordered_json;

// A column missing from the row reads like NULL, because QVariantMap::value then gives an invalid
// variant.
QString keptText(const QVariantMap& row, const char* column) {
    const QVariant v = row.value(QString::fromLatin1(column));
    return v.isNull() ? QString() : v.toString();
}

} // namespace

void revKeepVersion(AppDatabase& db, const QString& sid, const QString& label) {
    // The whole row is selected because the overload below copies nearly all of its columns; one
    // left out would be stored empty.
    const std::optional<QVariantMap> row =
        db.sql().queryOne(QStringLiteral("SELECT * FROM kqz_suggestions WHERE sid = ?"), {sid});
    if (row) revKeepVersion(db, *row, label);
}

void revKeepVersion(AppDatabase& db, const QVariantMap& row, const QString& label) {
    const QString sid = keptText(row, "sid");
    const auto [human, items] = revSplitNote(keptText(row, "note"));
    // A suggestion that was never decided has a blank decided_at; its copy takes the creation time
    // instead.
    const QString decided = keptText(row, "decided_at").trimmed().isEmpty() ? keptText(row, "created_at")
                                                                          : keptText(row, "decided_at");
    // The label goes between the human part and the items: "text · 이전 판(label)", the separator,
    // then the JSON array. revEditStepsOf reads the label back up to the first ")", so a label
    // should hold none. Items that are not an array are stored as an empty one.
    const QString note = human.trimmed() + QStringLiteral(" \u00B7 이전 판(") + label + u')' +
                         KqzBridge::kItemsSeparator + JsonText::dump(items.is_array() ? items : json::array());
    // The new sid is the old one, "v" and the microseconds: "s1" becomes "s1v1700000000000000".
    // revEditStepsOf finds the copies by that prefix and takes their time from the digits. The
    // fixed status 'kept' keeps copies out of the search for accepted rows in reopenLatest.
    db.sql().exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, book_uid, text, base, author, author_name, "
                                 "created_at, status, decided_by, decided_name, decided_at, note) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'kept', ?, ?, ?, ?)"),
                  {sid + u'v' + QString::number(nowMicros()), keptText(row, "uid"), keptText(row, "book_uid"),
                   keptText(row, "text"), keptText(row, "base"), keptText(row, "author"), keptText(row, "author_name"),
                   keptText(row, "created_at"), keptText(row, "decided_by"), keptText(row, "decided_name"), decided, note});
}

QCoro::Task<> revArchiveVersion(QString sid, QString label) {
    try {
        if (const std::shared_ptr<AppDatabase> db = sessionDatabase()) revKeepVersion(*db, sid, label);
    } catch (const std::exception& e) {
        debugLog("REV", QStringLiteral("kept version not made: ") + QString::fromUtf8(e.what()));
    }
    co_return;
}

namespace {

// Returns the sid of the reopened suggestion, or none when no accepted one carries the analysis
// mark. `keepMayFail` decides whether a failed copy stops the reopening or is only logged.
std::optional<QString> reopenLatest(AppDatabase& db, qint64 paragraphId, const json& items, const QString& base,
                                    const QString& text, const QString& label, bool keepMayFail) {
    // Reopening decides again: a partner's book refuses here, before the fallbacks of the callers.
    ParagraphSuggestionStore::checkOwnDecision(db, paragraphId);
    const QString uid = KqzBridge::ensureUid(db, QStringLiteral("para"), QString::number(paragraphId));
    const std::optional<QVariantMap> latest = db.sql().queryOne(
        QStringLiteral("SELECT sid, note FROM kqz_suggestions WHERE uid = ? AND status = 'accepted' AND "
                       "instr(note, ?) > 0 ORDER BY decided_at DESC LIMIT 1"),
        {uid, KqzBridge::kAnalysisMark});
    if (!latest) return std::nullopt;
    const QString sid = keptText(*latest, "sid");
    try {
        // Has to come before the UPDATE, which overwrites the accepted text and clears who decided
        // and when. revEditStepsOf strips the words added around the label here.
        revKeepVersion(db, sid, QStringLiteral("수락본 · ") + label + QStringLiteral(" 전"));
    } catch (const std::exception& e) {
        if (!keepMayFail) throw;
        debugLog("REV", QStringLiteral("kept version not made: ") + QString::fromUtf8(e.what()));
    }
    auto [human, kept] = revSplitNote(keptText(*latest, "note"));
    // The items already stored stay in front and the new ones follow, so the note gathers the
    // items of every round.
    json all = kept.is_array() ? kept : json::array();
    if (items.is_array())
        for (const json& item : items)
            all.push_back(item);
    const QString note =
        human.trimmed() + QStringLiteral(" \u00B7 ") + label + KqzBridge::kItemsSeparator + JsonText::dump(all);
    // Clearing the decision columns together with the status leaves the row like one that was
    // never decided.
    db.sql().exec(QStringLiteral("UPDATE kqz_suggestions SET text = ?, base = ?, status = 'open', decided_by = '', "
                                 "decided_name = '', decided_at = '', note = ? WHERE sid = ?"),
                  {text, base, note, sid});
    return sid;
}

} // namespace

std::optional<QString> revReopenLatestIn(AppDatabase& db, qint64 paragraphId, const json& items, const QString& base,
                                         const QString& text, const QString& label) {
    return reopenLatest(db, paragraphId, items, base, text, label, false);
}

QCoro::Task<std::optional<QString>> revReopenLatest(qint64 paragraphId, json items, QString base, QString text,
                                                    QString label) {
    const std::shared_ptr<AppDatabase> db = sessionDatabase();
    if (!db) co_return std::nullopt;
    // Checked outside the try block so that a refusal reaches the caller. The same check inside
    // reopenLatest would end in the catch below and look like "nothing to reopen".
    ParagraphSuggestionStore::checkOwnDecision(*db, paragraphId);
    try {
        co_return reopenLatest(*db, paragraphId, items, base, text, label, true);
    } catch (const std::exception& e) {
        debugLog("REV", QStringLiteral("suggestion not reopened: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

QString revCurrentIn(AppDatabase& db, qint64 paragraphId) {
    try {
        const QString own = ParagraphExtrasService::instance().userNoteOf(paragraphId);
        // Blankness is tested on a trimmed copy, but the text is returned as stored, with its
        // outer spaces.
        if (!own.trimmed().isEmpty()) return own;
        const std::optional<QVariantMap> row =
            db.sql().queryOne(QStringLiteral("SELECT body_ko FROM paragraphs WHERE id = ?"), {paragraphId});
        return row ? keptText(*row, "body_ko") : QString();
    } catch (const std::exception& e) {
        debugLog("REV", QStringLiteral("current text not read: ") + QString::fromUtf8(e.what()));
        return QString();
    }
}

QCoro::Task<QString> revCurrentOf(qint64 paragraphId) {
    const std::shared_ptr<AppDatabase> db = sessionDatabase();
    // Without a session database the user's own text can still answer; the Korean text of the
    // paragraph cannot, so the result is then empty.
    if (!db) {
        const QString own = ParagraphExtrasService::instance().userNoteOf(paragraphId);
        co_return own.trimmed().isEmpty() ? QString() : own;
    }
    co_return revCurrentIn(*db, paragraphId);
}

} // namespace zelvora
