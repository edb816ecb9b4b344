/*
 * Carries changed glossary renderings into a paragraph's revision proposals. cellRefixTerms
 * gathers on the calling thread what the write needs: the paragraph uid, the pairs from
 * _collectPairs, the guarded renderings, the final text and the author. It then runs refixIn in
 * one transaction on a worker, which edits the open proposals or, when none is open, reopens or
 * creates one. Applied pairs travel as indexes into the pair list, so the item texts and guard
 * lists built beside it must keep its order and length. After the transaction the overlay takes
 * over the rows read inside it.
 */
#include "services/research/cards/sr_cell_refix.h"

#include "models/app_database.h"
#include "services/analysis/paragraph_suggestion_store.h"
#include "services/analysis/rev_engine_call.h"
#include "services/analysis/rev_plan.h"
#include "services/analysis/rev_talk_store.h"
#include "services/analysis/rev_versions.h"
#include "services/analysis/revision_overlay.h"
#include "services/packages/book_opkg_service.h"
#include "services/research/cards/sr_gloss.h"
#include "services/research/cards/sr_particle_swap.h"
#include "services/settings/l10n_service.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/workspace/paragraph_extras_service.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/json_text.h"
#include "util/json_writer.h"
#include "util/state_error.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

// True when the text holds at least one precomposed Hangul syllable, U+AC00 to U+D7A3; single jamo
// do not count. _collectPairs uses it to tell which side of a term line is Korean.
bool hasSyllable(const QString& s) {
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3; });
}

// A missing column and a NULL one both read as an empty string.
QString text(const QVariantMap& row, const char* column) {
    const QVariant v = row.value(QString::fromLatin1(column));
    return v.isNull() ? QString() : v.toString();
}

// The stamp goes in first because ordered_json keeps insertion order, and a record's own "at" is
// skipped so that it cannot overwrite it. A record that is no object yields a line with the stamp
// alone.
Json backupLine(const Json& record) {
    Json line = Json::object();
    line["at"] = isoLocalNow().toStdString();
    if (record.is_object())
        for (const auto& [key, value] : record.items())
            if (key != "at") line[key] = value;
    return line;
}

void backupTo(const QString& dir, const Json& record) {
    RevTalkStore::appendBackupLine(dir, backupLine(record));
}

// A proposal's text and items after every pair: the pairs that changed it, by index.
struct Rewrite {
    QString cur;
    Json existing = Json::array();
    // Ascending positions in the pair list, not in `existing`.
    QList<qsizetype> hits;
};

// `longer` holds each pair's protected renderings that begin with its old one.
Rewrite rewrite(const QString& start, Json existing, const QList<RefixPair>& pairs, const QList<QStringList>& longer) {
    Rewrite r{start, std::move(existing), {}};
    // Pairs run one after another on the same text, so a later pair also sees what an earlier one
    // wrote. With the pairs A→B and B→C a text of A can end as C, and both count as hits.
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        const RefixPair& p = pairs.at(i);
        const QString next = _swapGuarded(r.cur, p.from, p.to, longer.at(i));
        if (next == r.cur) continue;
        r.hits.push_back(i);
        // Earlier items quote the proposal's wording in "new"; it is rewritten with the same
        // guards so that they go on matching the text.
        for (Json& item : r.existing) {
            const QString value = JsonText::field(item, "new");
            if (value.contains(p.from)) item["new"] = _swapGuarded(value, p.from, p.to, longer.at(i)).toStdString();
        }
        r.cur = next;
    }
    return r;
}

// The hits that the base explains: old in the base, new in the rewritten text (an item's old and
// new are its pair's from and to).
QList<qsizetype> keptOf(const QList<qsizetype>& hits, const QList<RefixPair>& pairs, const QString& base,
                        const QString& cur) {
    QList<qsizetype> kept;
    // Take the pairs A→B and B→C on a base that holds only A, ending as C: the first fails because
    // B is gone from the result, the second because B was never in the base, so neither is kept.
    for (const qsizetype i : hits)
        if (base.contains(pairs.at(i).from) && cur.contains(pairs.at(i).to)) kept.push_back(i);
    return kept;
}

Json itemsAt(const QList<RefixPair>& pairs, const QList<qsizetype>& at) {
    Json out = Json::array();
    for (const qsizetype i : at) out.push_back(_item(pairs.at(i)));
    return out;
}

// With kind "proper", from 모세 and to 모쉐 the reason reads: 음차 규칙이 '모쉐' 로 갱신되어 '모세' 를 바꿨다(셀 재분석).
// Other kinds name the glossary value instead of the transliteration rule.
QString itemReason(const RefixPair& pair) {
    return (pair.kind == u"proper" ? QStringLiteral("음차 규칙이 '") : QStringLiteral("용어집 값이 '")) + pair.to +
           QStringLiteral("' 로 갱신되어 '") + pair.from + QStringLiteral("' 를 바꿨다(셀 재분석).");
}

// The compact array of `existing` followed by the items at `at`, each written once per re-fix.
QString itemsText(const Json& existing, const QStringList& written, const QList<qsizetype>& at) {
    // The closing bracket is cut off, the new items are appended as text and the bracket is put
    // back: "[{a}]" with item {b} becomes "[{a},{b}]", and an empty array without new items
    // becomes "[]".
    QString out = existing.empty() ? QStringLiteral("[") : JsonText::dump(existing).chopped(1);
    bool first = existing.empty();
    for (const qsizetype i : at) {
        if (!std::exchange(first, false)) out += u',';
        out += written.at(i);
    }
    return out + u']';
}

const QString kOpenAnalysis = QStringLiteral("SELECT * FROM kqz_suggestions WHERE uid = ? AND status = 'open' AND "
                                             "note LIKE '%' || ? || '%' ORDER BY created_at");

// Must keep the same filter as kOpenAnalysis: this query decides whether an author is looked up,
// the other one what is edited.
const QString kOpenNotes = QStringLiteral("SELECT note FROM kqz_suggestions WHERE uid = ? AND status = 'open' AND "
                                          "note LIKE '%' || ? || '%' ORDER BY created_at");

struct RefixInput {
    qint64 pid = 0;
    // The paragraph's uid, made before the write if it had none.
    QString uid;
    QList<RefixPair> pairs;
    // The glossaries' renderings, from which srLongerGuards picks the ones a pair has to respect.
    QSet<QString> guarded;
    // Trimmed; serves as both base and starting text when no proposal is open.
    QString finalText;
    QString authorId;
    QString authorName;
    QString dataDir;
};

struct RefixOutcome {
    CellRefixResult result;
    // Stays empty unless a new proposal was inserted; a reopened one does not set it.
    QString createdSid;
    // The paragraph's rows as the transaction left them, for the overlay.
    QHash<qint64, QList<RevRow>> rows;
};

// Runs inside the caller's transaction. Open proposals are edited in place and end the work there;
// with none open, the final text itself is rewritten and the result goes into a reopened or a new
// proposal. count tells how many proposals were edited, made marks the second path, and pairs is
// filled by both.
RefixOutcome refixIn(AppDatabase& db, const RefixInput& in) {
    RefixOutcome out;
    QStringList pairWritten;
    QList<QStringList> longer;
    pairWritten.reserve(in.pairs.size());
    longer.reserve(in.pairs.size());
    for (const RefixPair& p : in.pairs) {
        pairWritten << _itemText(p);
        longer << srLongerGuards(p.from, in.guarded);
    }
    const QString& uid = in.uid;
    // Read again inside the transaction, since proposals may have been opened or decided after
    // cellRefixTerms looked at them.
    const QList<QVariantMap> rows = db.sql().query(kOpenAnalysis, {uid, KqzBridge::kAnalysisMark});
    const std::string at = isoLocalNow().toStdString();
    QList<Json> backup;
    for (const QVariantMap& row : rows) {
        const QString sid = text(row, "sid");
        const QString before = text(row, "text");
        const QString note = text(row, "note");
        auto [head, items] = revSplitNote(note);
        const Rewrite r = rewrite(before, std::move(items), in.pairs, longer);
        // An untouched proposal gets no backup line, no version and no update.
        if (r.cur == before) continue;
        // Hits that the base does not explain get no item and are only counted in the head: 3 hits
        // of which 1 is kept add " · 음차 갱신 2건".
        const QList<qsizetype> kept = keptOf(r.hits, in.pairs, text(row, "base"), r.cur);
        if (kept.size() < r.hits.size())
            head += QStringLiteral(" \u00B7 음차 갱신 ") + QString::number(r.hits.size() - kept.size()) +
                    QStringLiteral("건");
        backup << Json{{"at", at},
                       {"kind", "edit"},
                       {"sid", sid.toStdString()},
                       {"text", before.toStdString()},
                       {"note", note.toStdString()}};
        // Must come before the update: the row passed in still carries the old text and note.
        revKeepVersion(db, row, QStringLiteral("셀 재분석 전"));
        db.sql().exec(QStringLiteral("UPDATE kqz_suggestions SET text = ?, note = ? WHERE sid = ?"),
                      {r.cur, head + KqzBridge::kItemsSeparator + itemsText(r.existing, pairWritten, kept), sid});
        // Takes the hits whether kept or not, and repeats a pair for each proposal it changed.
        for (const qsizetype i : r.hits) out.result.pairs.push_back({in.pairs.at(i).from, in.pairs.at(i).to});
        ++out.result.count;
    }
    // One write for the whole re-fix, flushed before the commit: a killed process leaves every
    // line of what the transaction changed.
    RevTalkStore::appendBackupLines(in.dataDir, backup);
    // An open proposal rules out a new one, even when no pair changed its text.
    if (!rows.isEmpty()) return out;

    const QString base = in.finalText;
    const Rewrite r = rewrite(base, Json::array(), in.pairs, longer);
    const Json kept = itemsAt(in.pairs, keptOf(r.hits, in.pairs, base, r.cur));
    // Without a kept pair a new proposal would have no item to explain its change, so nothing is
    // written.
    if (r.cur == base || kept.empty()) return out;
    for (const qsizetype i : r.hits) out.result.pairs.push_back({in.pairs.at(i).from, in.pairs.at(i).to});
    out.result.made = true;
    // A reopened proposal returns with createdSid empty, so the caller logs no creation.
    if (revReopenLatestIn(db, in.pid, kept, base, r.cur, QStringLiteral("셀 재분석(용어집·음차 갱신)"))) return out;

    // Stays empty when the paragraph row is missing, its book is NULL or the book has no uid.
    QString bookUid;
    if (const std::optional<QVariantMap> p =
            db.sql().queryOne(QStringLiteral("SELECT book_id FROM paragraphs WHERE id = ?"), {in.pid});
        p && !p->value(QStringLiteral("book_id")).isNull())
        bookUid = KqzBridge::uidOf(db, QStringLiteral("book"), p->value(QStringLiteral("book_id")).toLongLong())
                      .value_or(QString());
    // The clock value and the paragraph id are joined as digits: 1000 and 42 give "s100042".
    out.createdSid = QStringLiteral("s") + QString::number(nowMicros()) + QString::number(in.pid);
    // Same layout as an edited note (head, separator, item array), so that revSplitNote can take
    // it apart on the next re-fix.
    const QString note = QStringLiteral("용어집·음차 갱신 반영(셀 재분석) [") + in.authorName +
                         QStringLiteral(" \u00B7 local/glossary]") + KqzBridge::kItemsSeparator + JsonText::dump(kept);
    db.sql().exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, book_uid, text, base, author, author_name, "
                                 "created_at, status, decided_by, decided_name, decided_at, note) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'open', '', '', '', ?)"),
                  {out.createdSid, uid, bookUid, r.cur, base, in.authorId, in.authorName, isoUtcNow(), note});
    return out;
}

} // namespace

QList<RefixPair> _collectPairs(const SrCell& card, const Json& items) {
    // Candidates keep the order terms, keywords, people, term map, proposal items. It matters
    // below, where the first candidate for a replacement supplies its English name and glossary
    // line.
    QList<QPair<QString, QString>> candidates;
    QSet<QPair<QString, QString>> seen;
    const auto add = [&](const QString& en, const QString& ko) {
        const QPair<QString, QString> c{en, ko};
        if (!seen.contains(c)) {
            seen.insert(c);
            candidates.push_back(c);
        }
    };
    for (const SrTerm& t : card.terms) add(t.en, t.ko);
    // Keywords pair up by position; with 3 English and 2 Korean ones the third is ignored.
    for (qsizetype i = 0; i < std::min(card.keywordsEn.size(), card.keywordsKo.size()); ++i)
        add(card.keywordsEn.at(i), card.keywordsKo.at(i));
    for (const SrPerson& p : card.people) add(p.en, p.ko);
    for (const QString& line : card.termMap.split(u'\n')) {
        const qsizetype at = line.indexOf(u'→');
        if (at < 0) continue;
        QString a = line.left(at).trimmed();
        QString b = line.mid(at + 1).trimmed();
        // A line may be written either way round: 모세 → Moses is turned into Moses and 모세. With
        // Hangul on both sides or on neither, the left side is taken as the English.
        if (hasSyllable(a) && !hasSyllable(b)) std::swap(a, b);
        add(a, b);
    }
    // A proposal may hold renderings that the card does not, so its items are checked too.
    if (items.is_array())
        for (const Json& item : items) add(JsonText::field(item, "en"), JsonText::field(item, "new"));

    QList<RefixPair> pairs;
    QSet<QPair<QString, QString>> taken;
    for (const auto& [en, koRaw] : candidates) {
        const QString ko = koRaw.trimmed();
        // A one-character rendering is skipped, since it would turn up inside many unrelated
        // words.
        if (en.trimmed().isEmpty() || ko.size() < 2) continue;
        const SrGlossResult checked = SrGloss::check(en.trimmed(), ko);
        // SrGloss reports a mismatch only while the UI language is Korean, so under another
        // language no pair comes out and cellRefixTerms changes no proposal.
        if (checked.state != SrGlossState::mismatch || !checked.hit) continue;
        const SrGlossHit& hit = *checked.hit;
        const QString to = hit.first().trimmed();
        if (to.isEmpty()) continue;
        // A "proper" entry may list several renderings and still give a pair. For the other kind
        // they leave the choice open, so a line such as "term = A, B" gives none.
        if (hit.kind != u"proper") {
            const auto filled = std::count_if(hit.values.begin(), hit.values.end(),
                                              [](const QString& v) { return !v.trimmed().isEmpty(); });
            if (filled != 1) continue;
        }
        // Two English names with the same old and new rendering need one replacement, as the swap
        // looks at the Korean alone.
        if (taken.contains({ko, to})) continue;
        taken.insert({ko, to});
        pairs.push_back({en, ko, to, hit.glossary + QStringLiteral(" | ") + hit.term + QStringLiteral(" = ") +
                                         hit.values.join(QStringLiteral(", ")),
                         hit.kind});
    }
    // Longer renderings go first so that 아브라함 is replaced before a pair for 아브라 could alter its
    // beginning. The stable sort keeps equal lengths in candidate order.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const RefixPair& a, const RefixPair& b) { return a.from.size() > b.from.size(); });
    return pairs;
}

// Keys and their order must match the text that _itemText writes by hand: edited proposals get
// that text, new and reopened ones get this object.
Json _item(const RefixPair& pair) {
    const QString reason = itemReason(pair);
    Json item = Json::object();
    item["type"] = 3;
    item["old"] = pair.from.toStdString();
    item["new"] = pair.to.toStdString();
    item["en"] = pair.en.toStdString();
    item["reason"] = reason.toStdString();
    item["glossary"] = pair.glossary.toStdString();
    item["deviates"] = false;
    item["rule"] = "";
    item["article"] = "";
    item["refix"] = true;
    return item;
}

QString _itemText(const RefixPair& pair) {
    // The texts as the compact writer quotes them: as they are when nothing in them is escaped or
    // replaced, else through the writer itself.
    const auto quoted = [](QString& out, const QString& text) {
        // Surrogates go through the writer even when validly paired; the shortcut is for text that
        // needs no change.
        const bool plain = std::none_of(text.begin(), text.end(), [](QChar c) {
            return c.unicode() < 0x20 || c == u'"' || c == u'\\' || c.isSurrogate();
        });
        if (plain) {
            out += u'"';
            out += text;
            out += u'"';
            return;
        }
        std::string written;
        JsonWriter::appendString(written, text.toStdString());
        out += QString::fromUtf8(written.data(), qsizetype(written.size()));
    };
    const QString reason = itemReason(pair);
    QString out;
    out.reserve(pair.from.size() + pair.to.size() + pair.en.size() + reason.size() + pair.glossary.size() + 128);
    out += QStringLiteral(R"({"type":3,"old":)");
    quoted(out, pair.from);
    out += QStringLiteral(R"(,"new":)");
    quoted(out, pair.to);
    out += QStringLiteral(R"(,"en":)");
    quoted(out, pair.en);
    out += QStringLiteral(R"(,"reason":)");
    quoted(out, reason);
    out += QStringLiteral(R"(,"glossary":)");
    quoted(out, pair.glossary);
    out += QStringLiteral(R"(,"deviates":false,"rule":"","article":"","refix":true})");
    return out;
}

void _backup(const Json& record) {
    // The folder lookup sits inside the try as well, so its failure is logged too.
    try {
        backupTo(revDataDir(), record);
    } catch (const std::exception& e) {
        debugLog("REV", QStringLiteral("backup line dropped: ") + QString::fromUtf8(e.what()));
    }
}

std::pair<QString, QString> srDefaultAuthor() {
    return {QStringLiteral("qrv-intelligence"), QStringLiteral("QRV Intelligence")};
}

// No plan and a failure to make one both leave the default author; only the failure is logged.
QCoro::Task<std::pair<QString, QString>> srProposalAuthor() {
    std::pair<QString, QString> author = srDefaultAuthor();
    try {
        QCoro::Task<std::optional<RevPlan>> planning = revMakePlan();
        if (const std::optional<RevPlan> plan = co_await std::move(planning)) author = {plan->authorId(), plan->authorName()};
    } catch (const std::exception& e) {
        debugLog("REV", QStringLiteral("proposal signed without a plan: ") + QString::fromUtf8(e.what()));
    }
    co_return author;
}

QCoro::Task<CellRefixResult> cellRefixTerms(qint64 paragraphId, SrCell card) {
    const std::shared_ptr<AppDatabase> db = sessionDatabase();
    if (!db) throw StateError(l10n().tr(QStringLiteral("svcNoOpenDb")));
    const QString local = QString::number(paragraphId);
    // A paragraph that has its uid is only read: the write lock is taken for a new one alone.
    std::optional<QString> known = KqzBridge::uidOf(*db, QStringLiteral("para"), local);
    const QString uid = known ? *std::move(known) : KqzBridge::ensureUid(*db, QStringLiteral("para"), local);
    Json items = Json::array();
    bool open = false;
    db->sql().forEach(kOpenNotes, {uid, KqzBridge::kAnalysisMark}, [&](const SqlCursor& c) {
        open = true;
        Json noted = revSplitNote(c.text(0)).second;
        for (Json& item : noted) items.push_back(std::move(item));
    });

    RefixInput in;
    in.pid = paragraphId;
    in.uid = uid;
    // Both glossary reads, this and allValues below, happen before the worker starts, as the
    // SrGloss memo has no lock.
    in.pairs = _collectPairs(card, items);
    // With no rendering to change, the author lookup, the worker and the transaction are skipped.
    if (in.pairs.isEmpty()) co_return CellRefixResult{};
    in.guarded = SrGloss::allValues();
    const QString own = ParagraphExtrasService::instance().userNoteOf(paragraphId);
    // The user's own text wins over the card's unless it is blank.
    in.finalText = (own.trimmed().isEmpty() ? card.ko : own).trimmed();
    in.dataDir = revDataDir();
    // The author signs a new proposal only: with open ones there is none to make. Should they be
    // decided before the write, a proposal made then is signed as when no plan can be made.
    std::pair<QString, QString> author = srDefaultAuthor();
    if (!open) {
        QCoro::Task<std::pair<QString, QString>> signing = srProposalAuthor();
        author = co_await std::move(signing);
    }
    in.authorId = author.first;
    in.authorName = author.second;

    // The database it started on, whatever the workspace meanwhile.
    QCoro::Task<RefixOutcome> writing =
        srOnWorker([db, in] {
            return db->sql().transaction([&] {
                RefixOutcome out = refixIn(*db, in);
                // Read within the write, so the overlay takes them without a second round.
                if (out.result.count > 0 || out.result.made) out.rows = RevisionOverlay::readParas(*db, {in.pid});
                return out;
            });
        });
    RefixOutcome out = co_await std::move(writing);
    // Written after the commit, so a rolled-back insert leaves no line; the lines for edits are
    // written inside the transaction instead.
    if (!out.createdSid.isEmpty())
        backupTo(in.dataDir, Json{{"kind", "create"}, {"sid", out.createdSid.toStdString()}});
    if (out.result.count > 0 || out.result.made) {
        // The rows the overlay held are freed on a worker, as its own reloads free theirs.
        QList<RevRow> held = RevisionOverlay::instance().byPara().value(paragraphId);
        RevisionOverlay::instance().takeParas({paragraphId}, std::move(out.rows));
        if (!held.isEmpty()) (void)QtConcurrent::run([held = std::move(held)]() mutable { held.clear(); });
    }
    co_return out.result;
}

} // namespace zelvora
