/*
 * Reads and changes analysis proposals stored as rows of `kqz_suggestions`. A note holds a human
 * summary, then `KqzBridge::kItemsSeparator` and a JSON list of items; the reading helpers split
 * it, and `save` puts it together again. `decide` records a verdict and, on acceptance, also
 * writes the paragraph's translation. `save` archives the current version before overwriting the
 * row, and `keptVersions` later compares those archives with one another and with the current
 * text.
 */
#include "services/analysis/analysis_review.h"

#include "models/app_database.h"
#include "util/json_text.h"
#include "services/analysis/rev_items.h"
#include "services/analysis/rev_versions.h"
#include "services/research/cards/sr_card_refresh.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/workspace/paragraph_extras_service.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/run_logged.h"

#include <QRegularExpression>

namespace zelvora {

namespace {

using json = nlohmann::ordered_json;

// Gives an array in each case that returns, so `save` can append to the result even when the note
// had no items.
json decodedList(const QString& note) {
    const qsizetype cut = note.indexOf(KqzBridge::kItemsSeparator);
    if (cut < 0) return json::array();
    const json list = JsonText::parse(note.mid(cut + KqzBridge::kItemsSeparator.size()));
    return list.is_array() ? list : json::array();
}

QString dumped(const json& value) {
    // Invalid UTF-8 is replaced instead of throwing, so one damaged character in an item does not
    // stop a save.
    return QString::fromStdString(value.dump(-1, ' ', false, json::error_handler_t::replace));
}

} // namespace

QString AnalysisReview::humanPart(const QString& note) {
    const qsizetype cut = note.indexOf(KqzBridge::kItemsSeparator);
    return cut < 0 ? note : note.left(cut);
}

QString AnalysisReview::cleanSummary(const QString& note) {
    return revCleanNote(humanPart(note));
}

// Elements that are no objects are left out for display, while `save` works on the undecoded list
// and carries them along.
QList<json> AnalysisReview::itemsOf(const QString& note) {
    QList<json> out;
    for (const json& item : decodedList(note))
        if (item.is_object()) out.append(item);
    return out;
}

int AnalysisReview::typeOf(const json& item) {
    return item.is_object() ? revItemType(item) : 0;
}

QString AnalysisReview::field(const json& item, const char* key) {
    // `contains` must come first, because the const `[]` of the JSON library requires an existing
    // key. A number 3 reads as "3"; null reads as empty.
    if (!item.is_object() || !item.contains(key)) return QString();
    const json& v = item[key];
    QString text;
    if (v.is_string()) text = QString::fromStdString(v.get<std::string>());
    else if (!v.is_null()) text = QString::fromStdString(v.dump());
    return revDisp(text).trimmed();
}

QString AnalysisReview::itemsSummary(const QString& note) {
    QStringList lines;
    for (const json& item : itemsOf(note)) {
        // Takes the text as stored, without the display replacement and trimming that `field`
        // applies.
        const auto raw = [&item](const char* key) {
            if (!item.contains(key)) return QString();
            const json& v = item[key];
            return v.is_string() ? QString::fromStdString(v.get<std::string>())
                                 : (v.is_null() ? QString() : QString::fromStdString(v.dump()));
        };
        QString line = QStringLiteral("- ") + raw("old") + QStringLiteral(" \u2192 ") + raw("new");
        const QString reason = raw("reason");
        if (!reason.trimmed().isEmpty()) line += QStringLiteral(" \u2014 ") + reason;
        lines << line;
    }
    return lines.join(u'\n');
}

std::pair<QString, QString> AnalysisReview::changedMiddle(const QString& a, const QString& b) {
    qsizetype prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix])
        ++prefix;
    // The suffix may not reach into the prefix. For "aa" and "aaa" the prefix is 2, which leaves
    // no room for a suffix, so the result is "" and "a". For "abcd" and "abxd" it is "c" and "x".
    qsizetype suffix = 0;
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    return {a.mid(prefix, a.size() - prefix - suffix).trimmed(), b.mid(prefix, b.size() - prefix - suffix).trimmed()};
}

std::pair<QString, QString> AnalysisReview::decider(AppDatabase& db) {
    const QString author = KqzBridge::meta(db, QStringLiteral("author")).value_or(QString());
    const QString name = KqzBridge::meta(db, QStringLiteral("author_name")).value_or(QString());
    // With neither value set the result is "me" with an empty display name.
    return {author.isEmpty() ? QStringLiteral("me") : author, name.isEmpty() ? author : name};
}

void AnalysisReview::decide(AppDatabase& db, const ParagraphSuggestion& row, const QString& status,
                            const std::optional<QString>& text, const QString& previousFinal) {
    KqzBridge::install(db);
    // Throws when the book belongs to someone else, so it has to run before the first write.
    ParagraphSuggestionStore::checkOwnDecision(db, row.paragraphId);
    const auto [deciderId, deciderName] = decider(db);
    const QString stamp = isoUtcNow();
    if (status != u"accepted") {
        db.sql().exec(QStringLiteral("UPDATE kqz_suggestions SET status = ?, decided_by = ?, decided_name = ?, "
                                     "decided_at = ? WHERE sid = ?"),
                      {status, deciderId, deciderName, stamp, row.id});
        return;
    }
    // The reader may accept an edited wording; the proposal's own `text` column is not changed by
    // that.
    const QString accepted = text.value_or(row.textAfter).trimmed();
    ParagraphExtrasService::instance().setUserNote(row.paragraphId, accepted);
    try {
        db.recordHistory(row.paragraphId, QStringLiteral("userNote"), previousFinal, accepted,
                         QStringLiteral("상세 분석 수락 \u2190 ") + row.authorName);
    } catch (const std::exception& e) {
        debugLog("REV", QStringLiteral("accept history not recorded: ") + QString::fromUtf8(e.what()));
    }
    // The former translation goes into `base`, which is what `ParagraphSuggestionStore::revert`
    // puts back.
    db.sql().exec(QStringLiteral("UPDATE kqz_suggestions SET status = ?, decided_by = ?, decided_name = ?, "
                                 "decided_at = ?, base = ? WHERE sid = ?"),
                  {status, deciderId, deciderName, stamp, previousFinal, row.id});
    // The paragraph's research card follows the new text; the review never waits for it.
    runLogged(QStringLiteral("srCardAfterAccept"), srCardAfterAccept(row.paragraphId));
}

bool AnalysisReview::save(AppDatabase& db, const ParagraphSuggestion& row, const QString& newText,
                          const QString& reason, const QString& currentFinal) {
    if (newText.isEmpty() || newText == row.textAfter.trimmed()) return false;
    // Reopening a decided proposal undoes a decision and so needs the same right as making one;
    // editing an open proposal is not checked.
    const bool reopens = !row.status.isEmpty() && row.status != u"open";
    if (reopens) ParagraphSuggestionStore::checkOwnDecision(db, row.paragraphId);
    const QString summary = humanPart(row.note).trimmed();
    json items = decodedList(row.note);
    const bool wasOpen = row.status.isEmpty() || row.status == u"open";
    const QString label = wasOpen ? QStringLiteral("모바일 고침 전") : QStringLiteral("수락본 · 모바일 고침 전");
    // Has to precede the UPDATE below, which overwrites the text and note being archived. The
    // label tells whether that version was still open or already decided.
    revKeepVersion(db, row.id, label);

    const auto [oldPart, newPart] = changedMiddle(row.textAfter, newText);
    json polish = json::object();
    polish["type"] = 7;
    polish["old"] = oldPart.toStdString();
    polish["new"] = newPart.toStdString();
    polish["reason"] = reason.toStdString();
    polish["talk"] = true;
    items.push_back(std::move(polish));
    // An open proposal keeps its base. A decided one is compared with `currentFinal` from now on,
    // since the translation may have moved on since the decision.
    db.sql().exec(QStringLiteral("UPDATE kqz_suggestions SET text = ?, base = ?, status = 'open', decided_by = '', "
                                 "decided_name = '', decided_at = '', note = ? WHERE sid = ?"),
                  {newText, wasOpen ? row.textBefore : currentFinal,
                   summary + QStringLiteral(" \u00B7 모바일 고침") + KqzBridge::kItemsSeparator + dumped(items),
                   row.id});
    return true;
}

bool AnalysisReview::propose(AppDatabase& db, qint64 paragraphId, const QString& text, const QString& base) {
    QString proposal = text.trimmed();
    // `trimmed` does not remove a zero-width space, so it is taken out for the test. Blank
    // proposals thus share one text and, for the same author and paragraph, one sid, which lets
    // `addSuggestion` spot the repeat.
    if (QString(proposal).remove(QChar(0x200B)).trimmed().isEmpty()) proposal = QString(QChar(0x200B));
    return KqzBridge::proposeEdit(db, paragraphId, proposal, base);
}

QList<KeptVersion> AnalysisReview::keptVersions(AppDatabase& db, const ParagraphSuggestion& row) {
    // Archive sids are the proposal's sid, "v" and a time in microseconds. Comparing the start
    // with `substr` takes the prefix literally, where LIKE would treat some characters as
    // wildcards.
    const QString prefix = row.id + u'v';
    const QList<QVariantMap> rows = db.sql().query(
        QStringLiteral("SELECT sid, text, note FROM kqz_suggestions WHERE status = 'kept' AND "
                       "substr(sid, 1, length(?)) = ? ORDER BY sid"),
        {prefix, prefix});
    static const QRegularExpression labelRe(QStringLiteral("이전 판\\(([^)]*)\\)"));
    static const QRegularExpression before(QStringLiteral("\\s*전$"));
    QList<KeptVersion> out;
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        const QString earlier = rows[i].value(QStringLiteral("text")).toString();
        // Each version is compared with its successor, the newest with the current text. Archives
        // A and B under a current text C give B to C first, then A to B.
        const QString later = i + 1 < rows.size() ? rows[i + 1].value(QStringLiteral("text")).toString() : row.textAfter;
        if (earlier == later) continue;
        KeptVersion v;
        std::tie(v.removed, v.added) = changedMiddle(earlier, later);
        const QString sid = rows[i].value(QStringLiteral("sid")).toString();
        bool ok = false;
        // A sid "s1v5000000" gives 5000 ms. If the part after the last "v" is no number, `at`
        // stays invalid.
        const qint64 micros = sid.mid(sid.lastIndexOf(u'v') + 1).toLongLong(&ok);
        if (ok) v.at = QDateTime::fromMSecsSinceEpoch(micros / 1000).toLocalTime();
        const QRegularExpressionMatch m = labelRe.match(rows[i].value(QStringLiteral("note")).toString());
        // "수락본 · 모바일 고침 전" is shown as "모바일 고침": the closing "전" and the leading status are
        // dropped.
        if (m.hasMatch()) v.label = m.captured(1).remove(before).remove(QStringLiteral("수락본 · ")).trimmed();
        out.append(v);
    }
    return out;
}

QList<KeptVersion> AnalysisReview::keptVersions(const ParagraphSuggestion& row) {
    const std::shared_ptr<AppDatabase> db = sessionDatabase();
    return db ? keptVersions(*db, row) : QList<KeptVersion>();
}

} // namespace zelvora
