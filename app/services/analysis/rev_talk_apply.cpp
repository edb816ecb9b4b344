/*
 * Carries a change agreed in an analysis discussion from the answer text into a stored suggestion.
 * _splitUpdate cuts the update object out of the answer, and _apply then changes one item of the
 * room's suggestion or hands over to _applyWhole for the full paragraph. An open suggestion is
 * edited in place, after a backup and an archived version; otherwise _reopenOrCreate tries to
 * reopen an earlier suggestion and inserts a new row if there is none. Changes that go through end
 * in _finish, while handled refusals end in _say and a result of false. The final text itself is
 * only read here.
 */
#include "services/analysis/rev_talk_apply.h"

#include "models/app_database.h"
#include "services/analysis/paragraph_suggestion_store.h"
#include "services/analysis/rev_engine_call.h"
#include "services/analysis/rev_plan.h"
#include "services/analysis/rev_talk_store.h"
#include "services/analysis/rev_versions.h"
#include "services/analysis/revision_overlay.h"
#include "services/library/bilingual_text.h"
#include "services/packages/book_opkg_service.h"
#include "services/settings/l10n_service.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/json_text.h"
#include "util/state_error.h"
#include "util/text_diff.h"

#include <QRegularExpression>

namespace zelvora {

namespace {

using json = nlohmann::ordered_json;

// Appended straight after a given reason, hence the leading space.
const QString kTalkReason = QStringLiteral(" (분석 토론 반영)");
const QString kLabel = QStringLiteral("분석 토론 반영");
const QString kLabelBefore = QStringLiteral("분석 토론 반영 전");
// Above this number of changed phrases, derivedItems folds them into one item.
constexpr int kMaxDerived = 20;

// A NULL column and a column missing from the row both come back as an empty string, so callers
// test only for emptiness.
QString cell(const QVariantMap& row, const char* column) {
    const QVariant v = row.value(QString::fromLatin1(column));
    return v.isNull() ? QString() : v.toString();
}

// Throws StateError when no session database is there. Callers fetch it again after a co_await,
// because the session can change while the coroutine is suspended.
std::shared_ptr<AppDatabase> needDatabase() {
    std::shared_ptr<AppDatabase> db = sessionDatabase();
    if (!db) throw StateError(L10nService::instance().tr(QStringLiteral("rev_noWorkspace")));
    return db;
}

json talkItem(int type, const QString& oldText, const QString& newText, const QString& reason) {
    json item = json::object();
    item["type"] = type;
    item["old"] = oldText.toStdString();
    item["new"] = newText.toStdString();
    item["reason"] = reason.toStdString();
    // Marks the item as coming from a discussion; _apply sets the same key on the items it edits.
    item["talk"] = true;
    return item;
}

// The initial values sign a suggestion when no plan can be loaded.
struct Author {
    QString id = QStringLiteral("qrv-intelligence");
    QString name = QStringLiteral("QRV Intelligence");
};

// A missing plan or an exception from building it does not stop the change: the defaults stay in
// `out`, and the exception is only logged.
QCoro::Task<Author> authorOfPlan() {
    Author out;
    try {
        QCoro::Task<std::optional<RevPlan>> making = revMakePlan();
        const std::optional<RevPlan> plan = co_await making;
        if (plan) {
            out.id = plan->authorId();
            out.name = plan->authorName();
        }
    } catch (const std::exception& e) {
        debugLog("REV", QStringLiteral("talk author from defaults: ") + QString::fromUtf8(e.what()));
    }
    co_return out;
}

// A new open analysis suggestion of the paragraph, based on its final text; gives its sid.
QString createSuggestion(AppDatabase& db, qint64 pid, const QString& base, const QString& text, const json& items,
                         const Author& author) {
    KqzBridge::install(db);
    // Microseconds followed by the paragraph id, so two paragraphs handled in the same microsecond
    // still get different sids: paragraphs 41 and 42 differ in the ending.
    const QString sid = u's' + QString::number(nowMicros()) + QString::number(pid);
    const QString uid = KqzBridge::ensureUid(db, QStringLiteral("para"), QString::number(pid));
    // Stays empty when the paragraph row is not found or its book has no uid; the suggestion is
    // inserted all the same.
    QString bookUid;
    if (const auto p = db.sql().queryOne(QStringLiteral("SELECT book_id FROM paragraphs WHERE id = ?"), {pid}))
        bookUid = KqzBridge::uidOf(db, QStringLiteral("book"), p->value(QStringLiteral("book_id")).toLongLong())
                      .value_or(QString());
    // The note column holds two parts, readable text and the dumped item list, joined by the
    // separator. Every write here keeps this layout, since revSplitNote takes the note apart again
    // before an edit.
    const QString note = QStringLiteral("분석 토론 반영 [") + author.name + QStringLiteral(" \u00B7 talk]") +
                         KqzBridge::kItemsSeparator + JsonText::dump(items);
    db.sql().exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, book_uid, text, base, author, author_name, "
                                 "created_at, status, decided_by, decided_name, decided_at, note) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'open', '', '', '', ?)"),
                  {sid, uid, bookUid, text, base, author.id, author.name, isoUtcNow(), note});
    return sid;
}

// `before` is the text and note about to be overwritten. A newly created suggestion has no earlier
// state, so its entry carries just kind and sid.
void backup(const QString& kind, const QString& sid, const std::optional<std::pair<QString, QString>>& before) {
    json entries = json::object();
    entries["kind"] = kind.toStdString();
    entries["sid"] = sid.toStdString();
    if (before) {
        entries["text"] = before->first.toStdString();
        entries["note"] = before->second.toStdString();
    }
    RevTalkStore::backup(revDataDir(), entries);
}

} // namespace

// Returns the answer without its update block, plus the update object. If there is no match,
// "update" is not an object, or both "new" and "text" are blank, the whole trimmed answer is
// returned with no update, so nothing disappears from view.
RevTalkSplit RevTalkApply::_splitUpdate(const QString& answer) {
    // The lazy match must run up to a brace followed by the closing fence. In {"update": {"new":
    // "x"}} the inner brace therefore does not end it, and the capture holds both levels.
    static const QRegularExpression fenced(
        QStringLiteral("```(?:json)?\\s*(\\{[\\s\\S]*?\"update\"[\\s\\S]*?\\})\\s*```"),
        QRegularExpression::UseUnicodePropertiesOption);
    // "$" of the answer's end only, not before a final line break.
    static const QRegularExpression bare(QStringLiteral("(\\{\\s*\"update\"\\s*:\\s*\\{[\\s\\S]*?\\}\\s*\\})\\s*\\z"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    QRegularExpressionMatch match = fenced.match(answer);
    if (!match.hasMatch()) match = bare.match(answer);
    if (!match.hasMatch()) return {answer.trimmed(), std::nullopt};
    const json decoded = JsonText::parse(match.captured(1));
    const json* update = decoded.is_object() ? JsonText::member(decoded, "update") : nullptr;
    if (!update || !update->is_object()) return {answer.trimmed(), std::nullopt};
    // Either key is enough: _apply uses "new" for a single item, _applyWhole uses "text" for the
    // paragraph.
    const bool usable = !JsonText::field(*update, "new").trimmed().isEmpty() ||
                        !JsonText::field(*update, "text").trimmed().isEmpty();
    if (!usable) return {answer.trimmed(), std::nullopt};
    QString visible = answer;
    // Removes the full match, not just the captured object, so the fence marks go too.
    visible.remove(match.capturedStart(0), match.capturedLength(0));
    return {visible.trimmed(), *update};
}

// Finds the one stretch that differs, widened to whole words. For "the red fox" and "the rod fox"
// the common prefix is "the r" and the common suffix "d fox"; widening to the spaces on both sides
// gives "red" and "rod".
std::pair<QString, QString> RevTalkApply::_span(const QString& a, const QString& b) {
    const qsizetype la = a.size();
    const qsizetype lb = b.size();
    qsizetype p = 0;
    while (p < la && p < lb && a[p] == b[p])
        ++p;
    qsizetype s = 0;
    // Bounding the suffix by what the prefix left over keeps the two from overlapping. From "go
    // on" to "go on on" the prefix takes all of the first text, so the suffix is 0 and the result
    // is "on" and "on on".
    while (s < la - p && s < lb - p && a[la - 1 - s] == b[lb - 1 - s])
        ++s;
    while (p > 0 && a[p - 1] != u' ')
        --p;
    qsizetype ea = la - s;
    qsizetype eb = lb - s;
    // Both ends move together because the characters passed over belong to the common suffix and
    // are the same in both texts.
    while (ea < la && a[ea] != u' ') {
        ++ea;
        ++eb;
    }
    eb = std::min(eb, lb);
    return {a.mid(p, ea - p).trimmed(), b.mid(p, std::max<qsizetype>(0, eb - p)).trimmed()};
}

// Gives one item per changed phrase, up to 20. With 21 or more, a single item covers everything
// from the first change to the last. The list can be empty, which _applyWhole handles.
json RevTalkApply::derivedItems(const QString& base, const QString& revised, const QString& reason) {
    json items = json::array();
    for (const auto& [o, n] : changedPhrases(base, revised)) items.push_back(talkItem(7, o, n, reason));
    if (items.size() > kMaxDerived) {
        const auto [o, n] = _span(base, revised);
        items = json::array({talkItem(7, o, n, reason)});
    }
    return items;
}

// Reports a refusal: the warning is stored as a note in the room and also returned, so the caller
// can show the same message.
RevTalkMessage RevTalkApply::_say(const RevTalkRoom& room, const QString& text) {
    RevTalkMessage note{QStringLiteral("note"), QStringLiteral("\u26A0 ") + text, isoLocalNow(), 0, 0, false};
    RevTalkStore::_dbAdd(room, note, QString());
    return note;
}

// Parameters are taken by value so that they live in the coroutine frame across each suspension.
QCoro::Task<RevApplyResult> RevTalkApply::_apply(RevTalkRoom room, qint64 messageId, json update) {
    const QString newWording = JsonText::field(update, "new").trimmed();
    // A room without an item index, or an update without "new", concerns the whole paragraph. An
    // update with neither usable wording is then refused by _applyWhole.
    if (room.idx < 0 || newWording.isEmpty()) {
        QCoro::Task<RevApplyResult> whole = _applyWhole(room, messageId, update);
        co_return co_await whole;
    }
    const QString reason = JsonText::field(update, "reason").trimmed();
    // The wording the item has now. It is the anchor for finding the place to change in the text.
    const QString current = JsonText::field(room.item, "new");
    const std::shared_ptr<AppDatabase> db = needDatabase();
    KqzBridge::install(*db);
    const std::optional<QVariantMap> row =
        db->sql().queryOne(QStringLiteral("SELECT text, note, status FROM kqz_suggestions WHERE sid = ?"), {room.sid});
    if (!row) co_return RevApplyResult{false, _say(room, koOrE("이 제안을 찾지 못했습니다", "Proposal not found")), {}};
    const QString text = cell(*row, "text");
    const QString note = cell(*row, "note");
    // A row with an empty status counts as open.
    const QString status = cell(*row, "status").isEmpty() ? QStringLiteral("open") : cell(*row, "status");
    auto [human, items] = revSplitNote(note);

    if (status == u"open") {
        // The empty check is needed because contains() is true for an empty string, and the new
        // wording would then be inserted at the start of the text. Past this test indexOf cannot
        // return -1.
        if (current.isEmpty() || !text.contains(current)) {
            co_return RevApplyResult{
                false,
                _say(room, koOrE(QStringLiteral("제안 문장에서 '") + current + QStringLiteral("' 를 찾지 못해 반영하지 못했습니다"),
                                 QStringLiteral("Could not find the item in the proposal text"))),
                {}};
        }
        QString changed = text;
        changed.replace(changed.indexOf(current), current.size(), newWording);
        // The stored list can be shorter than the room's index; then the text changes and the list
        // stays as it is.
        if (room.idx < int(items.size())) {
            json item = items[size_t(room.idx)];
            // "old" is left alone, so an item that led from A to B now leads from A to C.
            item["new"] = newWording.toStdString();
            if (!reason.isEmpty()) item["reason"] = (reason + kTalkReason).toStdString();
            item["talk"] = true;
            items[size_t(room.idx)] = item;
        }
        // Backup and archive come before the UPDATE. revArchiveVersion is given only the sid, so
        // it has to run while the row still holds the earlier text.
        backup(QStringLiteral("talk-edit"), room.sid, std::pair{text, note});
        QCoro::Task<> keeping = revArchiveVersion(room.sid, kLabelBefore);
        co_await keeping;
        const std::shared_ptr<AppDatabase> after = needDatabase();
        after->sql().exec(QStringLiteral("UPDATE kqz_suggestions SET text = ?, note = ? WHERE sid = ?"),
                          {changed, human + KqzBridge::kItemsSeparator + JsonText::dump(items), room.sid});
        QCoro::Task<RevApplyResult> finishing =
            _finish(room, messageId,
                    koOrE("대기 중인 상세 분석 제안에 반영했습니다 — 수락하면 최종본이 바뀝니다",
                          "Applied to the pending proposal — accept to update the final text"),
                    newWording);
        co_return co_await finishing;
    }

    // The suggestion is no longer open, so its row is left alone and the change starts from the
    // paragraph's current final text.
    QCoro::Task<QString> reading = revCurrentOf(room.pid);
    const QString finalText = co_await reading;
    if (current.isEmpty() || !finalText.contains(current)) {
        co_return RevApplyResult{
            false,
            _say(room, koOrE(QStringLiteral("최종본에서 '") + current + QStringLiteral("' 를 찾지 못해 새 제안을 만들지 못했습니다"),
                             QStringLiteral("Could not find the item in the final text"))),
            {}};
    }
    json item = room.item.is_object() ? room.item : json::object();
    // The accepted wording becomes the starting point: after A to B was accepted, agreeing on C
    // gives an item from B to C. Other keys of the room's item are kept.
    item["old"] = current.toStdString();
    item["new"] = newWording.toStdString();
    item["reason"] = (reason.isEmpty() ? QStringLiteral("분석 토론에서 합의") : reason + kTalkReason).toStdString();
    item["talk"] = true;
    QString changed = finalText;
    changed.replace(changed.indexOf(current), current.size(), newWording);
    QCoro::Task<RevApplyResult> placing =
        _reopenOrCreate(room, messageId, json::array({item}), finalText, changed,
                        koOrE("이미 수락된 분석이라 최종본을 고친 새 상세 분석 제안을 만들었습니다 — 수락하면 반영됩니다",
                              "Already accepted — created a new proposal from the final text; accept to apply"),
                        QStringLiteral("talk-create"), newWording);
    co_return co_await placing;
}

// Replaces the paragraph text as a whole. The newest open analysis suggestion is revised if there
// is one; otherwise the text goes to _reopenOrCreate.
QCoro::Task<RevApplyResult> RevTalkApply::_applyWhole(RevTalkRoom room, qint64 messageId, json update) {
    const QString revised = JsonText::field(update, "text").trimmed();
    if (revised.isEmpty())
        co_return RevApplyResult{false, _say(room, koOrE("고친 문단이 비어 있습니다", "The revised paragraph is empty")), {}};
    const QString reason = JsonText::field(update, "reason").trimmed();
    QCoro::Task<QString> reading = revCurrentOf(room.pid);
    const QString finalText = co_await reading;
    const std::shared_ptr<AppDatabase> db = needDatabase();
    KqzBridge::install(*db);
    const QString uid = KqzBridge::ensureUid(*db, QStringLiteral("para"), QString::number(room.pid));
    const std::optional<QVariantMap> open = db->sql().queryOne(
        QStringLiteral("SELECT sid, text, note FROM kqz_suggestions WHERE uid = ? AND status = 'open' AND "
                       "instr(note, ?) > 0 ORDER BY created_at DESC LIMIT 1"),
        {uid, KqzBridge::kAnalysisMark});
    // An open suggestion may already differ from the final text, so the comparison runs against
    // its text and the derived items show only what this update adds.
    const QString base = open ? cell(*open, "text") : finalText;
    if (base.trimmed() == revised)
        co_return RevApplyResult{
            false, _say(room, koOrE("지금 글과 같아 고칠 것이 없습니다", "Same as the current text — nothing to change")), {}};
    const QString derivedReason = reason.isEmpty() ? QStringLiteral("분석 토론에서 합의(셀 전체)") : reason + kTalkReason;
    json derived = derivedItems(base, revised, derivedReason);

    if (open) {
        const QString sid = cell(*open, "sid");
        const QString note = cell(*open, "note");
        auto [human, items] = revSplitNote(note);
        // New items go at the end, so the indexes by which rooms refer to existing items stay
        // valid.
        for (const json& item : derived)
            items.push_back(item);
        backup(QStringLiteral("talk-cell-edit"), sid, std::pair{cell(*open, "text"), note});
        QCoro::Task<> keeping = revArchiveVersion(sid, kLabelBefore);
        co_await keeping;
        const std::shared_ptr<AppDatabase> after = needDatabase();
        after->sql().exec(QStringLiteral("UPDATE kqz_suggestions SET text = ?, note = ? WHERE sid = ?"),
                          {revised, human.trimmed() + KqzBridge::kItemsSeparator + JsonText::dump(items), sid});
        QCoro::Task<RevApplyResult> finishing =
            _finish(room, messageId,
                    koOrE("대기 중인 상세 분석 제안을 고쳤습니다 — 수락하면 최종본이 바뀝니다",
                          "Revised the pending proposal — accept to update the final text"),
                    std::nullopt);
        co_return co_await finishing;
    }

    // A difference that yields no changed phrases would leave the new suggestion without items, so
    // one with empty wording carries the reason.
    if (derived.empty()) derived = json::array({talkItem(7, QString(), QString(), reason)});
    QCoro::Task<RevApplyResult> placing =
        _reopenOrCreate(room, messageId, derived, finalText, revised,
                        koOrE("새 상세 분석 제안을 만들었습니다 — 수락하면 최종본이 바뀝니다",
                              "Created a new proposal — accept to update the final text"),
                        QStringLiteral("talk-cell-create"), std::nullopt);
    co_return co_await placing;
}

// Tries to reopen first and inserts a row only when revReopenLatest returns nothing. `created` and
// `backupKind` matter only for the insert.
QCoro::Task<RevApplyResult> RevTalkApply::_reopenOrCreate(RevTalkRoom room, qint64 messageId, json items,
                                                         QString finalText, QString text, QString created,
                                                         QString backupKind, std::optional<QString> itemNew) {
    std::optional<QString> reopened;
    try {
        QCoro::Task<std::optional<QString>> reopening = revReopenLatest(room.pid, items, finalText, text, kLabel);
        reopened = co_await reopening;
    } catch (const StateError& e) {
        // A partner's accepted suggestion stays decided.
        co_return RevApplyResult{false, _say(room, QString::fromUtf8(e.what())), {}};
    }
    if (reopened) {
        QCoro::Task<RevApplyResult> finishing =
            _finish(room, messageId,
                    koOrE("수락된 상세 분석을 다시 열어 고쳤습니다 — 수락하면 최종본이 바뀝니다",
                          "Reopened the accepted proposal with the fix — accept to update the final text"),
                    itemNew);
        co_return co_await finishing;
    }
    QCoro::Task<Author> authoring = authorOfPlan();
    const Author author = co_await authoring;
    // Fetched after the author is known, so no suspension lies between getting the database and
    // the insert.
    const std::shared_ptr<AppDatabase> after = needDatabase();
    const QString sid = createSuggestion(*after, room.pid, finalText, text, items, author);
    // The backup follows the insert here because the sid is made there.
    backup(backupKind, sid, std::nullopt);
    QCoro::Task<RevApplyResult> finishing = _finish(room, messageId, created, itemNew);
    co_return co_await finishing;
}

QCoro::Task<RevApplyResult> RevTalkApply::_finish(RevTalkRoom room, qint64 messageId, QString result,
                                                  std::optional<QString> itemNew) {
    // Changes only this coroutine's copy of the room, before the note is added with it. The caller
    // learns the new wording from the result.
    if (itemNew) room.itemNew = *itemNew;
    // The suggestion has already been written, so a failed mark is only logged; letting it through
    // would report a completed change as failed.
    try {
        if (const std::shared_ptr<AppDatabase> db = sessionDatabase()) RevTalkStore::markApplied(*db, messageId);
    } catch (const std::exception& e) {
        debugLog("REV", QStringLiteral("talk answer not marked applied: ") + QString::fromUtf8(e.what()));
    }
    RevTalkMessage note{QStringLiteral("note"), QStringLiteral("\u2713 ") + result, isoLocalNow(), 0, 0, false};
    RevTalkStore::_dbAdd(room, note, QString());
    // Waits for the overlay to reload, so it has read the stored change before the caller sees
    // success.
    QCoro::Task<> reloading = revisionOverlay().reload();
    co_await reloading;
    co_return RevApplyResult{true, note, itemNew};
}

} // namespace zelvora
