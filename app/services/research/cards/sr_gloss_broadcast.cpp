/*
 * Replaces old glossary renderings with a new one across a workspace, as a scan, an apply and an
 * undo that pass plain value objects between them. The scan only reads: on a worker it plans
 * rewrites of open proposals, new proposals for final texts and overlay rows for research cards.
 * The apply writes that plan in one transaction and returns a record of what it touched, and the
 * undo takes that record to put things back. Plan and record both hold the workspace weakly, and
 * it is checked again after suspension points, because another workspace may be opened while a
 * coroutine waits. Every text change goes through _swap, so particles and guarded longer terms are
 * treated alike in all three kinds of text.
 */
#include "services/research/cards/sr_gloss_broadcast.h"

#include "models/app_database.h"
#include "services/analysis/paragraph_suggestion_store.h"
#include "services/analysis/rev_engine_call.h"
#include "services/analysis/rev_talk_store.h"
#include "services/analysis/rev_versions.h"
#include "services/analysis/revision_overlay.h"
#include "services/packages/book_opkg_service.h"
#include "services/research/cards/sr_cell_refix.h"
#include "services/research/cards/sr_gloss.h"
#include "services/research/cards/sr_particle_swap.h"
#include "services/research/hub/research_db_hub.h"
#include "services/research/grid/scripture_research.h"
#include "services/research/grid/sr_card_read.h"
#include "services/research/grid/sr_overlay.h"
#include "services/settings/l10n_service.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/workspace/paragraph_extras_service.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/json_text.h"
#include "util/kill_point.h"
#include "util/state_error.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;
using Pairs = QList<QPair<QString, QString>>;

// Paragraph ids per IN list in scanTexts: 1000 ids make three statements, of 400, 400 and 200.
constexpr int kPlaceChunk = 400;

// A column absent from the row gives an invalid QVariant, which also counts as null, so an absent
// column and an SQL NULL both read as a null QString.
QString col(const QVariantMap& row, const char* column) {
    const QVariant v = row.value(QString::fromLatin1(column));
    return v.isNull() ? QString() : v.toString();
}

// Builds the note item that records one replacement. The JSON type is ordered, so the keys are
// stored in the order they are set here. The reason is fixed Korean text kept with the data; it
// does not follow the interface language.
Json broadcastItem(const QString& en, const QString& old, const QString& replacement, const QString& label) {
    Json item = Json::object();
    item["type"] = 3;
    item["old"] = old.toStdString();
    item["new"] = replacement.toStdString();
    item["en"] = en.toStdString();
    item["reason"] = (QStringLiteral("용어집이 '") + replacement + QStringLiteral("' 로 갱신되어 '") + old +
                      QStringLiteral("' 를 바꿨다(용어집 일괄 반영)."))
                         .toStdString();
    item["glossary"] = label.toStdString();
    item["deviates"] = false;
    item["rule"] = "";
    item["article"] = "";
    item["refix"] = true;
    item["broadcast"] = true;
    return item;
}

// A cheap substring test ahead of the real work. It can be true where _swap then changes nothing,
// for instance inside a guarded longer term, so callers still compare the text before and after.
bool containsAny(const QString& text, const Pairs& pairs) {
    return std::any_of(pairs.begin(), pairs.end(), [&](const auto& p) { return text.contains(p.first); });
}

// Each pair works on the text the pair before it left, so the longest-first order from glbPairs
// matters here.
QString swapAll(QString text, const Pairs& pairs, const QSet<QString>& guarded) {
    for (const auto& [old, replacement] : pairs) text = _swap(text, old, replacement, guarded);
    return text;
}

// Everything the worker needs, copied on the calling side beforehand, so that the scan does not
// ask the glossary or the user notes service from another thread.
struct ScanInput {
    QString en;
    QString label;
    Pairs pairs;
    QSet<QString> guarded;
    // Paragraph id and user translation, in the service's order.
    QList<QPair<qint64, QString>> userNotes;
};

// The proposal and final-text steps and their places: statements and swaps, for a worker.
void scanTexts(AppDatabase& db, const ScanInput& in, GlbPlan& plan) {
    // Paragraphs that already have an open proposal of this kind. They are collected even when
    // that proposal holds no old rendering, because the second half must not make another proposal
    // for them.
    QSet<qint64> withOpen;
    db.sql().forEach(
        QStringLiteral("SELECT s.sid, s.text, s.base, s.note, CAST(i.local AS INTEGER) AS pid FROM kqz_suggestions s "
                       "JOIN kqz_ids i ON i.kind = 'para' AND i.uid = s.uid WHERE s.status = 'open' AND "
                       "s.note LIKE '%' || ? || '%'"),
        {KqzBridge::kAnalysisMark}, [&](const SqlCursor& c) {
            // A null local id becomes 0. Such a proposal is still rewritten, but 0 is left out of
            // the place counts and of the paragraphs to reload.
            const qint64 pid = c.isNull(4) ? 0 : c.int64(4);
            withOpen.insert(pid);
            const QString text = c.text(1);
            if (!containsAny(text, in.pairs)) return;
            GlbEdit e;
            e.sid = c.text(0);
            e.text = text;
            e.base = c.text(2);
            e.note = c.text(3);
            e.pid = pid;
            // The note is a head followed by a JSON list of items. They are split here so that
            // items can be changed one by one; applyIn joins them again with the same separator.
            auto [head, items] = revSplitNote(e.note);
            e.head = head;
            e.items = items;
            e.cur = text;
            for (const auto& [old, replacement] : in.pairs) {
                const QString next = _swap(e.cur, old, replacement, in.guarded);
                if (next == e.cur) continue;
                e.cur = next;
                // Items that proposed the old rendering earlier must follow the text, or the note
                // would name a word the proposal no longer contains.
                for (Json& item : e.items) {
                    const QString value = JsonText::field(item, "new");
                    if (value.contains(old)) item["new"] = _swap(value, old, replacement, in.guarded).toStdString();
                }
                // If the base has the old rendering, the swap is a change against the base and
                // gets its own item. If not, an earlier edit of the proposal brought the word in,
                // and the updated items above already cover it, so it is only counted. With base
                // "A", text "B" and the pair B to C, no item is added and refreshed becomes 1.
                if (e.base.contains(old))
                    e.added.push_back(broadcastItem(in.en, old, replacement, in.label));
                else
                    ++e.refreshed;
            }
            // A proposal whose occurrences were all guarded or refused by the particle rules ends
            // with the same text and is dropped.
            if (e.cur != e.text) plan.edits.push_back(std::move(e));
        });

    QList<QPair<qint64, QString>> candidates;
    QSet<qint64> taken;
    QHash<qint64, QString> own;
    // User translations come first and claim their paragraph in `taken`, so the query on stored
    // bodies below cannot add it a second time.
    for (const auto& [pid, note] : in.userNotes) {
        own.insert(pid, note);
        if (withOpen.contains(pid) || !containsAny(note, in.pairs)) continue;
        candidates.push_back({pid, note});
        taken.insert(pid);
    }
    for (const auto& [old, replacement] : in.pairs) {
        Q_UNUSED(replacement);
        // LIKE is a coarse filter: it ignores ASCII case and reads "_" and "%" in a rendering as
        // wildcards. Rows it returns in excess fall out below, where _swap leaves them unchanged.
        db.sql().forEach(QStringLiteral("SELECT id, body_ko FROM paragraphs WHERE body_ko LIKE '%' || ? || '%'"), {old},
                         [&](const SqlCursor& c) {
                             const qint64 pid = c.int64(0);
                             if (withOpen.contains(pid) || taken.contains(pid)) return;
                             // A paragraph with a non-blank user translation is judged by that
                             // text alone, even when its stored body still holds the old
                             // rendering.
                             if (!own.value(pid).trimmed().isEmpty()) return;
                             candidates.push_back({pid, c.text(1)});
                             taken.insert(pid);
                         });
    }
    QHash<qint64, bool> foreign;
    for (const auto& [pid, base] : candidates) {
        GlbMake m{pid, base, base, Json::array()};
        for (const auto& [old, replacement] : in.pairs) {
            const QString next = _swap(m.cur, old, replacement, in.guarded);
            if (next == m.cur) continue;
            m.cur = next;
            // An old rendering missing from the base can only have come from an earlier pair's
            // replacement, so it gets no item: items describe the way from base to text.
            if (base.contains(old)) m.items.push_back(broadcastItem(in.en, old, replacement, in.label));
        }
        // Tested before the ownership lookup, so that the database is asked only about paragraphs
        // that would change.
        if (m.cur == base || m.items.empty()) continue;
        // A partner decides their own book: no proposal is made for it here.
        if (!foreign.contains(pid)) foreign.insert(pid, ParagraphSuggestionStore::foreignOwnerOfParagraph(db, pid).has_value());
        if (foreign.value(pid)) continue;
        plan.makes.push_back(std::move(m));
    }

    // Edits and makes share one list of distinct ids, so a paragraph with several proposals counts
    // once in its book's total.
    QList<qint64> ids;
    QSet<qint64> seen;
    for (const GlbEdit& e : plan.edits)
        if (e.pid > 0 && !seen.contains(e.pid)) {
            seen.insert(e.pid);
            ids.push_back(e.pid);
        }
    for (const GlbMake& m : plan.makes)
        if (m.pid > 0 && !seen.contains(m.pid)) {
            seen.insert(m.pid);
            ids.push_back(m.pid);
        }
    for (qsizetype at = 0; at < ids.size(); at += kPlaceChunk) {
        QStringList chunk;
        for (qsizetype i = at; i < std::min<qsizetype>(ids.size(), at + kPlaceChunk); ++i)
            chunk << QString::number(ids.at(i));
        // The ids are integers from the plan, so they are joined straight into the statement. A
        // book spread over two chunks returns one row from each, say 3 and 2, and addPlace adds
        // them up to 5.
        db.sql().forEach(QStringLiteral("SELECT COALESCE(NULLIF(b.title_ko, ''), b.title_en) AS t, COUNT(*) AS n FROM "
                                        "paragraphs p JOIN books b ON b.id = p.book_id WHERE p.id IN (") +
                             chunk.join(u',') + QStringLiteral(") GROUP BY b.id"),
                         {}, [&](const SqlCursor& c) { plan.addPlace(c.text(0), int(c.int64(1))); });
    }
}

// The research cards: one overlay row for each card whose Korean fields change. Runs on a worker
// with its own connections to the research files; a fault ends the card part.
std::function<void()>& cardStepHook() {
    // One function object for the process, returned by reference so the test setter can assign it.
    // glbScan copies it into the worker's closure, so a later assignment does not touch a scan
    // already started.
    static std::function<void()> hook;
    return hook;
}

GlbPlan scanCards(AppDatabase& db, const ScanInput& in, const SrCardReadPlan& source, const QString& suffix,
                  const std::function<void()>& hook) {
    // Called outside the try block: an exception from the hook is not taken for a card fault but
    // reaches whoever awaits the scan.
    if (hook) hook();
    GlbPlan part;
    try {
        srReadCards(source, db, [&](const SrBook& book, QList<SrCell>& cells) {
            QStringList uids;
            for (const SrCell& c : cells) uids << c.paraUid;
            // Overlay rows are fetched for the whole batch at once and then looked up by paragraph
            // uid.
            const QHash<QString, SrOverlayRow> rows = SrOverlay::forUids(db, uids);
            int planned = 0;
            for (const SrCell& card : cells) {
                // The swaps run on a copy, and comparing it with the card afterwards is what tells
                // whether the card needs an overlay row.
                SrCell next = card;
                for (SrTerm& t : next.terms) {
                    t.ko = swapAll(t.ko, in.pairs, in.guarded);
                    t.noteKo = swapAll(t.noteKo, in.pairs, in.guarded);
                }
                for (QString& k : next.keywordsKo) k = swapAll(k, in.pairs, in.guarded);
                next.meaningKo = swapAll(next.meaningKo, in.pairs, in.guarded);
                for (SrPerson& p : next.people) {
                    p.ko = swapAll(p.ko, in.pairs, in.guarded);
                    p.roleKo = swapAll(p.roleKo, in.pairs, in.guarded);
                }
                if (next.terms == card.terms && next.keywordsKo == card.keywordsKo && next.meaningKo == card.meaningKo &&
                    next.people == card.people)
                    continue;
                GlbCard g;
                g.paraUid = card.paraUid;
                g.dbVersion = card.version;
                const auto row = rows.constFind(card.paraUid);
                // An existing overlay row is the starting point, so fields not rewritten below
                // survive. Its old fields also go into `prev`, which applyIn hands to
                // SrOverlay::put. Without a row, `prev` stays unset and the base hash empty.
                if (row != rows.constEnd()) {
                    g.baseKoHash = row->baseKoHash;
                    g.fields = row->fields;
                    g.prev = row->fields;
                }
                // The list is replaced by a fresh array first, because the fields may come from an
                // older row and push_back would add to its keywords. All the Korean fields are
                // written even when just one of them changed.
                g.fields["keywords_ko"] = Json::array();
                for (const QString& k : next.keywordsKo) g.fields["keywords_ko"].push_back(k.toStdString());
                g.fields["keywords_detail"] = srTermsJson(next.terms);
                g.fields["meaning_ko"] = next.meaningKo.toStdString();
                g.fields["people"] = srPeopleJson(next.people);
                g.fields["gloss_broadcast"] = in.en.toStdString();
                part.cards.push_back(std::move(g));
                ++planned;
            }
            if (planned > 0) {
                // Cards are counted under the book title plus a suffix, which gives them an entry
                // apart from the paragraphs of a book with the same title.
                const QString title = book.titleKo.trimmed().isEmpty() ? book.titleEn : book.titleKo;
                part.addPlace(title + QStringLiteral(" (") + suffix + u')', planned);
            }
        });
    } catch (const std::exception& e) {
        debugLog("GLB", QStringLiteral("card scan ended: ") + QString::fromUtf8(e.what()));
    }
    return part;
}

// Turns the weak reference into a strong one, or throws when the workspace is gone, is no longer
// the session's or has been closed. The returned pointer keeps the database alive while the
// caller's worker uses it.
std::shared_ptr<AppDatabase> sameWorkspace(const std::weak_ptr<AppDatabase>& bound) {
    std::shared_ptr<AppDatabase> db = bound.lock();
    if (!db || db != sessionDatabase() || db->isClosed())
        throw StateError(l10n().tr(QStringLiteral("glbWorkspaceChanged")));
    return db;
}

// Fixed before the worker starts, so author, batch name and data directory are the same for all
// rows of one apply.
struct ApplyInput {
    GlbPlan plan;
    QString batch;
    QString authorId;
    QString authorName;
    QString dataDir;
};

// Runs inside the caller's transaction and fills the undo record next to each write. An exception
// here leaves through the transaction, and the half-filled record is never returned.
GlbUndo applyIn(AppDatabase& db, const ApplyInput& in) {
    GlbUndo undo;
    QSet<qint64> touched;
    // Gathers the distinct paragraph ids in the order met; glbApply and glbUndo later reload just
    // these.
    const auto touch = [&](qint64 pid) {
        if (pid > 0 && !touched.contains(pid)) {
            touched.insert(pid);
            undo.pids.push_back(pid);
        }
    };
    for (const GlbEdit& e : in.plan.edits) {
        // Counted refreshes have no item of their own, so the head mentions them: refreshed = 2
        // adds " · 음차 갱신 2건".
        const QString head = e.refreshed == 0 ? e.head
                                              : e.head + QStringLiteral(" \u00B7 음차 갱신 ") +
                                                    QString::number(e.refreshed) + QStringLiteral("건");
        Json all = e.items;
        for (const Json& item : e.added) all.push_back(item);
        // The text and note from before the rewrite go to the backup, and a version is kept, ahead
        // of the UPDATE that overwrites them.
        Json line = Json::object();
        line["at"] = isoLocalNow().toStdString();
        line["by"] = "broadcast";
        line["kind"] = "edit";
        line["batch"] = in.batch.toStdString();
        line["sid"] = e.sid.toStdString();
        line["text"] = e.text.toStdString();
        line["note"] = e.note.toStdString();
        RevTalkStore::appendBackupLine(in.dataDir, line);
        revKeepVersion(db, e.sid, QStringLiteral("용어집 일괄 반영 전"));
        db.sql().exec(QStringLiteral("UPDATE kqz_suggestions SET text = ?, note = ? WHERE sid = ?"),
                      {e.cur, head + KqzBridge::kItemsSeparator + JsonText::dump(all), e.sid});
        // Holds the old text and note, which undoIn writes back under the same sid.
        undo.edited.push_back({e.sid, e.text, e.note});
        touch(e.pid);
        killPoint("glb.apply.edit");
    }
    // Caches the uid for each book, including the empty one for a book without a uid, so many
    // paragraphs of one book cost one lookup.
    QHash<qint64, QString> bookUids;
    for (const GlbMake& m : in.plan.makes) {
        touch(m.pid);
        const QString label = QStringLiteral("용어집 일괄 반영(") + in.plan.en + u')';
        // When an earlier proposal for the paragraph can be opened again, no new row is inserted.
        // Its sid goes into a list of its own, because undoing a reopening means restoring the
        // row, not deleting it.
        if (const std::optional<QString> sid = revReopenLatestIn(db, m.pid, m.items, m.base, m.cur, label)) {
            undo.reopened.push_back(*sid);
            continue;
        }
        const QString uid = KqzBridge::ensureUid(db, QStringLiteral("para"), QString::number(m.pid));
        QString bookUid;
        const std::optional<QVariantMap> p =
            db.sql().queryOne(QStringLiteral("SELECT book_id FROM paragraphs WHERE id = ?"), {m.pid});
        if (p && !p->value(QStringLiteral("book_id")).isNull()) {
            const qint64 bookId = p->value(QStringLiteral("book_id")).toLongLong();
            const auto known = bookUids.constFind(bookId);
            bookUid = known != bookUids.constEnd()
                          ? *known
                          : *bookUids.insert(bookId, KqzBridge::uidOf(db, QStringLiteral("book"), bookId).value_or(QString()));
        }
        // The paragraph id after the microseconds keeps the sids of different paragraphs apart
        // even when two are made in the same microsecond.
        const QString sid = QStringLiteral("s") + QString::number(nowMicros()) + QString::number(m.pid);
        const QString note = label + QStringLiteral(" [") + in.authorName + QStringLiteral(" \u00B7 local/glossary]") +
                             KqzBridge::kItemsSeparator + JsonText::dump(m.items);
        db.sql().exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, book_uid, text, base, author, author_name, "
                                     "created_at, status, decided_by, decided_name, decided_at, note) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'open', '', '', '', ?)"),
                      {sid, uid, bookUid, m.cur, m.base, in.authorId, in.authorName, isoUtcNow(), note});
        undo.created.push_back(sid);
        killPoint("glb.apply.make");
    }
    // `prev` is the row's state as the scan saw it, or unset when the card had no overlay then; it
    // is passed with the batch name so that the overlay store gets both.
    for (const GlbCard& c : in.plan.cards) {
        SrOverlay::put(db, c.paraUid, c.dbVersion, c.fields, c.baseKoHash, QStringLiteral("local/glossary-broadcast"),
                       in.batch, c.prev);
        undo.cards.push_back(c.paraUid);
        killPoint("glb.apply.card");
    }
    return undo;
}

void undoIn(AppDatabase& db, const GlbUndo& undo) {
    // The status condition protects decisions: a proposal accepted or rejected since the apply is
    // no longer open, and its text and note stay as decided.
    for (const auto& [sid, text, note] : undo.edited)
        db.sql().exec(QStringLiteral("UPDATE kqz_suggestions SET text = ?, note = ? WHERE sid = ? AND status = 'open'"),
                      {text, note, sid});
    // Deleted only while still open, for the same reason.
    for (const QString& sid : undo.created)
        db.sql().exec(QStringLiteral("DELETE FROM kqz_suggestions WHERE sid = ? AND status = 'open'"), {sid});
    SrOverlay::restore(db, undo.cards);
    for (const QString& sid : undo.reopened) {
        // The prefix compared as it is: "_" or "%" in a synced sid would match other copies in a LIKE.
        // The range lets the sid index find the copies; "v" to "w" bounds every text that begins so.
        const QString prefix = sid + u'v';
        const std::optional<QVariantMap> copy = db.sql().queryOne(
            QStringLiteral("SELECT * FROM kqz_suggestions WHERE sid >= ? AND sid < ? AND substr(sid, 1, length(?)) = ? "
                           "AND status = 'kept' ORDER BY sid DESC LIMIT 1"),
            {prefix, sid + u'w', prefix, prefix});
        // Without a kept copy there is nothing to restore from, and the reopened row stays as it
        // stands.
        if (!copy) continue;
        auto [head, items] = revSplitNote(col(*copy, "note"));
        // Takes off the marker at the end of the copy's head, so "A · 이전 판(x)" becomes "A". The
        // last occurrence is used, and a head that does not end in a bracket is left whole.
        const qsizetype cut = head.lastIndexOf(QStringLiteral(" \u00B7 이전 판("));
        if (cut >= 0 && head.endsWith(u')')) head = head.left(cut);
        // The row gets back its accepted state together with who decided it and when, all read
        // from the copy.
        db.sql().exec(QStringLiteral("UPDATE kqz_suggestions SET text = ?, base = ?, status = 'accepted', decided_by = ?, "
                                     "decided_name = ?, decided_at = ?, note = ? WHERE sid = ?"),
                      {col(*copy, "text"), col(*copy, "base"), col(*copy, "decided_by"), col(*copy, "decided_name"),
                       col(*copy, "decided_at"), head + KqzBridge::kItemsSeparator + JsonText::dump(items), sid});
        // The copy's content is in the row again, so the copy goes; this must follow the UPDATE.
        db.sql().exec(QStringLiteral("DELETE FROM kqz_suggestions WHERE sid = ?"), {col(*copy, "sid")});
    }
}

} // namespace

// A linear search instead of a map keeps the labels in the order first met. Adding 2 and then 3
// under one label leaves a single entry of 5.
void GlbPlan::addPlace(const QString& label, int n) {
    for (auto& [l, count] : byPlace)
        if (l == label) {
            count += n;
            return;
        }
    byPlace.push_back({label, n});
}

Pairs glbPairs(const QStringList& olds, const QString& replacement) {
    const QString to = replacement.trimmed();
    Pairs pairs;
    for (const QString& raw : olds) {
        const QString old = raw.trimmed();
        // One-character renderings are refused because they would hit inside too many words; _swap
        // ignores them as well. A rendering equal to the new one would change nothing.
        if (old.size() < 2 || old == to) continue;
        if (std::any_of(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == old; })) continue;
        pairs.push_back({old, to});
    }
    // Longest first, so a short rendering cannot eat the start of a longer one. With "바리새" and
    // "바리새인" both old, running "바리새" first could replace it alone and leave "인" standing behind
    // the new word.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    return pairs;
}

// The arguments are taken by value because the coroutine goes on using them after it has
// suspended, when a caller's temporaries may be gone.
QCoro::Task<GlbPlan> glbScan(QString en, QStringList olds, QString replacement, QString label) {
    GlbPlan plan;
    plan.en = en;
    ScanInput in;
    in.en = en;
    in.label = label;
    in.pairs = glbPairs(olds, replacement);
    // This plan has no workspace set, so passing it to glbApply raises the workspace error instead
    // of writing nothing quietly.
    if (in.pairs.isEmpty()) co_return plan;
    const std::shared_ptr<AppDatabase> db = sessionDatabase();
    if (!db) throw StateError(l10n().tr(QStringLiteral("svcNoOpenDb")));
    plan.db = db;
    // Guarded terms and user notes are read here, before the first suspension, and travel to the
    // worker as copies.
    in.guarded = SrGloss::allValues();
    const ParagraphExtrasService& extras = ParagraphExtrasService::instance();
    for (const qint64 pid : extras.userNoteParaIds()) in.userNotes.push_back({pid, extras.userNoteOf(pid)});

    QCoro::Task<GlbPlan> reading = srOnWorker([db, in, plan]() mutable {
        scanTexts(*db, in, plan);
        return plan;
    });
    plan = co_await std::move(reading);
    // The session may have moved to another workspace while the worker read; a plan for the former
    // one must not be continued.
    if (sessionDatabase() != db) throw StateError(l10n().tr(QStringLiteral("glbWorkspaceChanged")));

    const SrCardReadPlan source = ScriptureResearch::instance().cardReadPlan();
    const QString suffix = l10n().uiLanguage() == u"ko" ? QStringLiteral("연구 카드") : QStringLiteral("research cards");
    // Taken before the card read begins, so that a change of the research files at any moment
    // during it shows as a different number below.
    const qint64 hubGeneration = ResearchDbHub::instance().generation();
    QCoro::Task<GlbPlan> carding = srOnWorker(
        [db, in, source, suffix, hook = cardStepHook()] { return scanCards(*db, in, source, suffix, hook); });
    const GlbPlan cards = co_await std::move(carding);
    if (sessionDatabase() != db) throw StateError(l10n().tr(QStringLiteral("glbWorkspaceChanged")));
    // Files switched, added or gone meanwhile: the cards read may be none of the hub's now.
    if (ResearchDbHub::instance().generation() != hubGeneration) {
        debugLog("GLB", QStringLiteral("card scan ended: the research files changed"));
        // The text part stays valid, since it came from the workspace database, and is returned
        // without cards.
        co_return plan;
    }
    plan.cards = cards.cards;
    // Merged only after both checks, so the counts never include cards that were left out of the
    // plan.
    for (const auto& [label, n] : cards.byPlace) plan.addPlace(label, n);
    co_return plan;
}

// An empty function switches the hook off again, since scanCards tests it before the call.
void glbSetCardStepHookForTests(std::function<void()> hook) {
    cardStepHook() = std::move(hook);
}

QCoro::Task<GlbUndo> glbApply(GlbPlan plan) {
    // Checked before asking for the author, so a plan of another workspace fails at once.
    std::shared_ptr<AppDatabase> db = sameWorkspace(plan.db);
    ApplyInput in;
    QCoro::Task<std::pair<QString, QString>> signing = srProposalAuthor();
    const std::pair<QString, QString> author = co_await std::move(signing);
    in.authorId = author.first;
    in.authorName = author.second;
    // Checked again because finding the author suspends, and the workspace may have changed in
    // between. From here to the start of the write nothing suspends.
    db = sameWorkspace(plan.db);
    // One name for the whole apply: it marks the backup lines and the overlay rows alike, so they
    // can be matched up later.
    in.batch = QStringLiteral("glb") + QString::number(QDateTime::currentMSecsSinceEpoch());
    in.dataDir = revDataDir();
    in.plan = std::move(plan);
    // The closure owns a copy of the input and a strong database reference, so neither depends on
    // what happens in the session while the worker writes.
    QCoro::Task<GlbUndo> writing =
        srOnWorker([db, in] { return db->sql().transaction([&] { return applyIn(*db, in); }); });
    GlbUndo undo = co_await std::move(writing);
    undo.db = db;
    // Creation lines are written after the transaction has returned, so they name only proposals
    // that were really stored.
    for (const QString& sid : undo.created) {
        Json line = Json::object();
        line["at"] = isoLocalNow().toStdString();
        line["by"] = "broadcast";
        line["kind"] = "create";
        line["batch"] = in.batch.toStdString();
        line["sid"] = sid.toStdString();
        RevTalkStore::appendBackupLine(in.dataDir, line);
    }
    // Reloaded last, when the rows are committed; an earlier reload would read the state before
    // the apply.
    QCoro::Task<> reloading = RevisionOverlay::instance().reloadParas(undo.pids);
    co_await std::move(reloading);
    co_return undo;
}

QCoro::Task<> glbUndo(GlbUndo undo) {
    const std::shared_ptr<AppDatabase> db = sameWorkspace(undo.db);
    // All steps of the undo share one transaction, so a failure cannot leave some proposals
    // restored and others not.
    QCoro::Task<> writing = srOnWorker([db, undo] { db->sql().transaction([&] { undoIn(*db, undo); }); });
    co_await std::move(writing);
    QCoro::Task<> reloading = RevisionOverlay::instance().reloadParas(undo.pids);
    co_await std::move(reloading);
}

} // namespace zelvora
