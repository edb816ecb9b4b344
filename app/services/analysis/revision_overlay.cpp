/*
 * Keeps the analysis suggestions of each paragraph in memory and carries out accepting, rejecting
 * and undoing them. Rows pass from SQL into byte batches, are decoded on the thread pool, merged
 * per paragraph in display order, and then replace entries of _byPara, after which changed() is
 * emitted. Reload requests that arrive during a read are gathered in _rerun and _pending and
 * served by the same _drain loop. Decisions write an undo record to the preferences, then the
 * database; they leave _byPara alone, so a reload has to follow, which only revUndoCell does
 * itself. Edit steps are rebuilt from the "kept" copies among the rows.
 */
#include "services/analysis/revision_overlay.h"

#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/ai/revision_rules/revision_rules_store.h"
#include "services/analysis/paragraph_suggestion_store.h"
#include "services/analysis/rev_items.h"
#include "services/analysis/rev_usage_stats.h"
#include "services/analysis/rev_versions.h"
#include "services/analysis/suggestion_overlay.h"
#include "services/analysis/var_analysis_store.h"
#include "services/packages/book_opkg_service.h"
#include "services/research/cards/sr_card_refresh.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/adapters/lex_sync.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "util/debug_log.h"
#include "util/json_reader.h"
#include "util/json_text.h"
#include "util/run_logged.h"
#include "util/state_error.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace zelvora {

namespace {

using json = nlohmann::ordered_json;

json ovReadUndo() {
    const QString text = Preferences::instance().getString(RevisionOverlay::kUndoPref).value_or(QString());
    const json doc = text.isEmpty() ? json::object() : JsonText::parse(text);
    // A record map that is not an object is read as empty; the next decision writes a fresh one.
    return doc.is_object() ? doc : json::object();
}

void ovWriteUndo(const json& map) {
    Preferences::instance().setString(RevisionOverlay::kUndoPref, JsonText::dump(map));
}

// The whole map is read, changed and written back. Each paragraph has one record, so a newer
// decision replaces the older one and only the last can be undone. A failure is just logged: the
// decision goes on without an undo record.
void ovStoreUndo(qint64 paragraphId, const json& record) {
    try {
        json map = ovReadUndo();
        map[std::to_string(paragraphId)] = record;
        ovWriteUndo(map);
    } catch (const std::exception& e) {
        debugLog("REV", QStringLiteral("undo record not stored: ") + QString::fromUtf8(e.what()));
    }
}

QString ovText(const json& item, const char* key) {
    return JsonText::field(item, key);
}

// The separator is searched in raw UTF-8 bytes, so it is converted once, on first use, and shared
// by the decoding threads; C++ makes that initialization thread-safe.
const QByteArray& ovItemsMark() {
    static const QByteArray mark = KqzBridge::kItemsSeparator.toUtf8();
    return mark;
}

// As stored notes are read everywhere: only the depth is capped.
const JsonReader::Limits& ovStoredLimits() {
    static const JsonReader::Limits limits = [] {
        JsonReader::Limits l;
        l.refuseHugeNumbers = false;
        return l;
    }();
    return limits;
}

// Open rows come first, oldest first; then decided rows, latest decision first, with equal times
// ordered by creation. Times are compared as text. openOf and shownOf rely on this order when they
// take the first match.
bool ovShownBefore(const RevRow& a, const RevRow& b) {
    if (a.open() != b.open()) return a.open();
    if (a.open()) return a.createdAt < b.createdAt;
    if (a.decidedAt != b.decidedAt) return a.decidedAt > b.decidedAt;
    return a.createdAt < b.createdAt;
}

// Stable; a paragraph holds a few rows, which an insertion sort orders without a buffer.
void ovSortRows(QList<RevRow>& rows) {
    if (rows.size() > 32) {
        std::stable_sort(rows.begin(), rows.end(), ovShownBefore);
        return;
    }
    // A row moves forward only while it strictly precedes its neighbour, so rows of equal rank
    // keep their reading order, as with std::stable_sort.
    const auto begin = rows.begin();
    for (auto i = begin + 1; i < rows.end(); ++i)
        for (auto j = i; j != begin && ovShownBefore(*j, *(j - 1)); --j)
            std::iter_swap(j, j - 1);
}

// One statement row as offsets into its batch's buffer: sid, text, base, note, author,
// author_name, status, created_at, decided_at, decided_name.
struct OvRaw {
    // Must equal the number of columns after the paragraph id in kOvColumns, and in the same
    // order.
    static constexpr int kCols = 10;
    qint64 pid = 0;
    qsizetype at[kCols] = {};
    qsizetype len[kCols] = {};
    // A NULL and an empty text both arrive with length 0. The flag tells them apart, so that a
    // NULL status leaves the default of RevRow in place.
    bool nullStatus = false;
};

struct OvBatch {
    static constexpr size_t kRows = 256;
    QByteArray bytes;
    std::vector<OvRaw> rows;
};

// The rows of one paragraph that were read one after another, in the shown order.
using OvRun = std::pair<qint64, QList<RevRow>>;

RevRow ovDecodeRow(const QByteArray& bytes, const OvRaw& r) {
    // Gives a view into the batch buffer; fromUtf8 copies the characters, so the finished row no
    // longer depends on the batch.
    const auto col = [&](int i) { return QByteArrayView(bytes.constData() + r.at[i], r.len[i]); };
    RevRow row;
    row.sid = QString::fromUtf8(col(0));
    row.text = QString::fromUtf8(col(1));
    row.base = QString::fromUtf8(col(2));
    row.author = QString::fromUtf8(col(4));
    row.authorName = QString::fromUtf8(col(5));
    if (!r.nullStatus) row.status = QString::fromUtf8(col(6));
    row.createdAt = QString::fromUtf8(col(7));
    row.decidedAt = QString::fromUtf8(col(8));
    row.decidedName = QString::fromUtf8(col(9));
    // The items are read from the stored bytes: no round trip through UTF-16.
    const QByteArrayView note = col(3);
    row.rawNote = QString::fromUtf8(note);
    // The human note is what stands before the items mark, or the whole note without one.
    // `rawNote` keeps the full text in both cases.
    const qsizetype cut = note.indexOf(ovItemsMark());
    row.note = (cut < 0 ? row.rawNote : QString::fromUtf8(note.first(cut))).trimmed();
    if (cut < 0) return row;
    const QByteArrayView tail = note.sliced(cut + ovItemsMark().size());
    // fromRawData copies nothing; the bytes belong to the batch, which outlives this call.
    JsonReader::Result items = JsonReader::read(QByteArray::fromRawData(tail.data(), tail.size()), ovStoredLimits());
    // Unreadable JSON leaves the row without items instead of dropping the row, and array entries
    // that are not objects are left out.
    if (items.ok() && items.value.is_array())
        for (json& item : items.value)
            if (item.is_object()) row.items.append(std::move(item));
    return row;
}

// Takes the batch by value, so a worker owns the bytes it decodes. Rows of the paragraphs 5, 5, 7,
// 5 give three runs, 5, 7 and 5; finish() joins the two runs of paragraph 5.
std::vector<OvRun> ovDecodeBatch(OvBatch batch) {
    std::vector<OvRun> runs;
    for (const OvRaw& r : batch.rows) {
        if (runs.empty() || runs.back().first != r.pid) runs.emplace_back(r.pid, QList<RevRow>());
        runs.back().second.append(ovDecodeRow(batch.bytes, r));
    }
    for (OvRun& run : runs)
        ovSortRows(run.second);
    return runs;
}

// The order is fixed by position: the paragraph id is column 0, and the ten others follow in the
// order OvRaw lists them. ovDecodeRow and the status test in add() use these numbers.
const QString kOvColumns = QStringLiteral(
    "CAST(i.local AS INTEGER), s.sid, s.text, s.base, s.note, s.author, s.author_name, s.status, s.created_at, "
    "s.decided_at, s.decided_name");

// Groups the rows of a statement by paragraph in the shown order. The statement only copies
// bytes; each full batch is decoded on the pool while it goes on.
class OvReader {
  public:
    void add(const SqlCursor& c) {
        if (_batch.rows.empty()) _batch.bytes.reserve(OvBatch::kRows * 256);
        OvRaw r;
        r.pid = c.int64(0);
        for (int i = 0; i < OvRaw::kCols; ++i) {
            const QByteArray v = c.blob(i + 1);
            // Offsets are stored instead of pointers because the buffer may move when an append
            // makes it grow.
            r.at[i] = _batch.bytes.size();
            r.len[i] = v.size();
            _batch.bytes.append(v);
        }
        // Column 7 is the status: the paragraph id is 0, and the OvRaw columns start at 1.
        r.nullStatus = c.isNull(7);
        _batch.rows.push_back(r);
        ++_total;
        if (_batch.rows.size() >= OvBatch::kRows) _dispatch();
    }

    // A last short batch is decoded here when `lastHere`: a small read then never waits for the pool.
    QHash<qint64, QList<RevRow>> finish(bool lastHere) {
        // Full batches have already left in add(), so at most one short batch remains here.
        if (!lastHere && !_batch.rows.empty()) _dispatch();
        std::vector<OvRun> last = _batch.rows.empty() ? std::vector<OvRun>() : ovDecodeBatch(std::move(_batch));
        QHash<qint64, QList<RevRow>> out;
        // The row count is an upper bound for the number of paragraphs, so the table need not grow
        // while it is filled.
        out.reserve(_total);
        QSet<qint64> mixed;
        const auto take = [&](std::vector<OvRun>& runs) {
            for (OvRun& run : runs) {
                auto it = out.find(run.first);
                if (it == out.end()) {
                    out.insert(run.first, std::move(run.second));
                    continue;
                }
                // A paragraph whose rows were not read one after another.
                for (RevRow& row : run.second)
                    it->append(std::move(row));
                // This also happens to a paragraph whose rows straddle two batches, for example as
                // rows 256 and 257 of the statement. Both parts are sorted, but their
                // concatenation need not be, so it is sorted again at the end.
                mixed.insert(run.first);
            }
        };
        // The results are taken in the order the batches were sent, not as they finish. Rows of
        // equal rank thus stay in reading order, which the stable sort then preserves. takeResult
        // waits for the worker.
        for (QFuture<std::vector<OvRun>>& f : _decoding) {
            std::vector<OvRun> runs = f.takeResult();
            take(runs);
        }
        take(last);
        for (const qint64 pid : mixed)
            ovSortRows(out[pid]);
        return out;
    }

  private:
    void _dispatch() {
        _decoding.push_back(QtConcurrent::run(ovDecodeBatch, std::move(_batch)));
        // A moved-from batch is in an unspecified state, so the next rows start in a fresh one.
        _batch = OvBatch();
    }

    std::vector<QFuture<std::vector<OvRun>>> _decoding;
    OvBatch _batch;
    qsizetype _total = 0;
};

} // namespace

RevisionOverlay& RevisionOverlay::instance() {
    static RevisionOverlay overlay;
    return overlay;
}

RevisionOverlay& revisionOverlay() {
    return RevisionOverlay::instance();
}

QHash<qint64, QList<RevRow>> RevisionOverlay::readAll(AppDatabase& db) {
    OvReader reader;
    // Joins each suggestion to its paragraph through kqz_ids; one without a 'para' entry there
    // does not appear.
    db.sql().forEach(QStringLiteral("SELECT ") + kOvColumns +
                         QStringLiteral(" FROM kqz_suggestions s JOIN kqz_ids i ON i.kind = 'para' AND i.uid = s.uid "
                                        "WHERE instr(s.note, ?) > 0"),
                     {KqzBridge::kAnalysisMark}, [&](const SqlCursor& c) { reader.add(c); });
    return reader.finish(false);
}

QHash<qint64, QList<RevRow>> RevisionOverlay::readParas(AppDatabase& db, const QList<qint64>& paragraphIds) {
    OvReader reader;
    // Limits a statement to 401 bound values, 400 ids and the mark: 1000 ids run as three
    // statements of 400, 400 and 200. An id repeated in two chunks would bring its rows twice;
    // _reloadSome takes its ids from a set.
    constexpr qsizetype kChunk = 400;
    for (qsizetype at = 0; at < paragraphIds.size(); at += kChunk) {
        QVariantList binds;
        QStringList marks;
        for (qsizetype i = at; i < std::min(paragraphIds.size(), at + kChunk); ++i) {
            // The ids are bound as text; the statement casts `local` back to an integer for the
            // result.
            binds << QString::number(paragraphIds.at(i));
            marks << QStringLiteral("?");
        }
        binds << KqzBridge::kAnalysisMark;
        // No order asked: rows of equal shown rank have equal creation times, and by either index or
        // row id they then come in row id order, as in the whole read.
        db.sql().forEach(QStringLiteral("SELECT ") + kOvColumns +
                             QStringLiteral(" FROM kqz_ids i JOIN kqz_suggestions s ON s.uid = i.uid WHERE i.kind = "
                                            "'para' AND i.local IN (") +
                             marks.join(u',') + QStringLiteral(") AND instr(s.note, ?) > 0"),
                         binds, [&](const SqlCursor& c) { reader.add(c); });
    }
    return reader.finish(true);
}

namespace {

// Both arguments are taken by value, so the worker keeps the database and the id list alive for as
// long as it reads.
QHash<qint64, QList<RevRow>> ovReadParasOn(std::shared_ptr<AppDatabase> db, QList<qint64> ids) {
    return RevisionOverlay::readParas(*db, ids);
}

} // namespace

QCoro::Task<> RevisionOverlay::reload() {
    // Set before the test, so that a drain already running sees the request and reads once more.
    // The caller in that case returns at once, without waiting for the new rows.
    _rerun = true;
    if (_loading) co_return;
    QCoro::Task<> draining = _drain();
    co_await draining;
}

QCoro::Task<> RevisionOverlay::reloadParas(QList<qint64> paragraphIds) {
    for (const qint64 pid : paragraphIds)
        _pending.insert(pid);
    if (_loading) co_return;
    QCoro::Task<> draining = _drain();
    co_await draining;
}

QCoro::Task<> RevisionOverlay::_drain() {
    _loading = true;
    while (_rerun || !_pending.isEmpty()) {
        // Both requests are cleared before the read, not after it, so one that arrives during the
        // wait causes another round. Three reload() calls during one read lead to a single further
        // read. Paragraphs already queued when a full read starts are covered by it and dropped.
        const bool full = std::exchange(_rerun, false);
        // Paragraphs asked for during a full read are read again after it: their write may have
        // come after its statement.
        QSet<qint64> some = std::exchange(_pending, {});
        try {
            if (full) {
                QCoro::Task<> once = _reloadOnce();
                co_await once;
            } else {
                QCoro::Task<> once = _reloadSome(std::move(some));
                co_await once;
            }
        } catch (const std::exception& e) {
            // Catching here lets the loop reach the line that resets _loading. If that stayed
            // true, later requests would only be queued and no read would start again. The failed
            // round itself is not repeated.
            debugLog("REV", QStringLiteral("overlay reload failed: ") + QString::fromUtf8(e.what()));
        }
    }
    _loading = false;
}

QCoro::Task<> RevisionOverlay::_reloadSome(QSet<qint64> paragraphIds) {
    const std::shared_ptr<AppDatabase> db = sessionDatabase();
    if (!db || paragraphIds.isEmpty()) co_return;
    const QList<qint64> ids(paragraphIds.begin(), paragraphIds.end());
    // Started from a plain function: g++ 12 mishandles lambdas made in a coroutine for the pool.
    QFuture<QHash<qint64, QList<RevRow>>> reading = QtConcurrent::run(ovReadParasOn, db, ids);
    QHash<qint64, QList<RevRow>> rows = co_await reading;
    _patch(ids, std::move(rows));
}

void RevisionOverlay::takeParas(const QList<qint64>& paragraphIds, QHash<qint64, QList<RevRow>> rows) {
    if (_loading) {
        // Rows handed in during a read are not used: the running read may be older than they are
        // and would overwrite them when it ends. Their paragraphs are queued and read again
        // instead.
        for (const qint64 pid : paragraphIds) _pending.insert(pid);
        return;
    }
    _patch(paragraphIds, std::move(rows));
}

void RevisionOverlay::_patch(const QList<qint64>& paragraphIds, QHash<qint64, QList<RevRow>> rows) {
    // The loop goes over the ids asked for, not over the rows found: a paragraph whose suggestions
    // are gone is missing from `rows`, and its old entry has to be removed.
    for (const qint64 pid : paragraphIds) {
        const auto it = rows.find(pid);
        if (it == rows.end())
            _byPara.remove(pid);
        else
            _byPara.insert(pid, std::move(*it));
    }
    emit changed();
}

QCoro::Task<> RevisionOverlay::_reloadOnce() {
    revisionRules().ensure();
    try {
        // The copy that canUndo consults is refreshed only here, so a new undo record shows after
        // a full reload, not after reloadParas.
        _undo = ovReadUndo();
        _wordGroup = Preferences::instance().getBool(kWordGroupPref).value_or(true);
        QCoro::Task<> finishing = revFinalizePartials();
        co_await finishing;
    } catch (const std::exception& e) {
        debugLog("REV", QStringLiteral("overlay preferences not read: ") + QString::fromUtf8(e.what()));
    }
    const std::shared_ptr<AppDatabase> db = sessionDatabase();
    if (!db) co_return;
    using Rows = QHash<qint64, QList<RevRow>>;
    // Handed over by pointer: the future would copy every row on the way.
    QFuture<std::shared_ptr<Rows>> reading =
        QtConcurrent::run([db] { return std::make_shared<Rows>(readAll(*db)); });
    const std::shared_ptr<Rows> rows = co_await reading;
    auto old = std::make_shared<Rows>(std::move(*rows));
    // The new table is swapped in whole, with no wait before the signal, so listeners of changed()
    // find the complete new state.
    _byPara.swap(*old);
    // The previous rows are freed on a worker as well.
    (void)QtConcurrent::run([old = std::move(old)]() mutable { old.reset(); });
    emit changed();
}

std::optional<RevRow> RevisionOverlay::openOf(qint64 paragraphId) const {
    // The rows are in display order, so this finds the oldest open suggestion.
    for (const RevRow& r : _byPara.value(paragraphId))
        if (r.open()) return r;
    return std::nullopt;
}

std::optional<RevRow> RevisionOverlay::shownOf(qint64 paragraphId) const {
    const auto it = _byPara.constFind(paragraphId);
    if (it == _byPara.constEnd() || it->isEmpty()) return std::nullopt;
    if (std::optional<RevRow> open = openOf(paragraphId)) return open;
    // With no open row left, the first accepted one is the one decided last.
    for (const RevRow& r : *it)
        if (r.status == u"accepted") return r;
    // Reached when no row is open or accepted, for example when all were rejected; the first row
    // then has the latest decision.
    return it->first();
}

bool RevisionOverlay::canUndo(qint64 paragraphId) const {
    return _undo.contains(std::to_string(paragraphId));
}

void RevisionOverlay::setWordGroup(bool on) {
    // The switch takes effect in memory first, so it holds for this session even when it cannot be
    // stored.
    _wordGroup = on;
    try {
        Preferences::instance().setBool(kWordGroupPref, on);
    } catch (const std::exception& e) {
        debugLog("REV", QStringLiteral("word-group switch not stored: ") + QString::fromUtf8(e.what()));
    }
    emit changed();
}

QList<DiffSpan> revDiffSpans(const QString& oldText, const QString& newText) {
    DiffSpanOptions options;
    options.grouped = revisionOverlay().wordGroup();
    return diffSpans(oldText, newText, options);
}

// Builds one line from the type label, the reason and the optional fields that are not blank. An
// item with the reason "r" and the rule "R3" gives "[label] r · 근거: R3".
QString _ratReason(const json& item) {
    QString out = u'[' + revTypeLabel(revItemType(item)) + QStringLiteral("] ") + ovText(item, "reason");
    const std::pair<const char*, const char*> parts[] = {
        {"en", " · 원문: "}, {"glossary", " · 용어집: "}, {"rule", " · 근거: "}, {"article", " · 규정: "}};
    for (const auto& [key, head] : parts) {
        const QString v = ovText(item, key);
        if (!v.trimmed().isEmpty()) out += QString::fromUtf8(head) + v;
    }
    const json* deviates = JsonText::member(item, "deviates");
    // Only a JSON true adds the mark; the text "true" or a number does not.
    if (deviates && deviates->is_boolean() && deviates->get<bool>()) out += QStringLiteral(" · ⚠ 번역가 판단");
    return out;
}

bool revBaseChanged(const QString& base, const QString& current) {
    const QString b = LexSync::normTerm(base);
    // A base that is empty after normalizing gives nothing to compare with and counts as
    // unchanged. Differences that normTerm evens out do not count as a change either.
    if (b.isEmpty()) return false;
    return b != LexSync::normTerm(current);
}

QCoro::Task<> _saveCellUndo(qint64 paragraphId, json record) {
    ovStoreUndo(paragraphId, record);
    co_return;
}

// The order matters: the ownership check, a copy of the proposal if it was edited, the undo
// record, the new text, its history with the item analysis, and the decision on the suggestion
// last. History and analysis may fail without stopping the accept; the check, the copy, the text
// and the decision raise their errors.
QCoro::Task<> revAccept(qint64 paragraphId, RevRow row, QString current, std::optional<QString> edited) {
    const std::shared_ptr<AppDatabase> db = sessionDatabase();
    if (!db) throw StateError(L10nService::instance().tr(QStringLiteral("rev_noWorkspace")));
    ParagraphSuggestionStore::checkOwnDecision(*db, paragraphId);
    const QString accepted = edited.value_or(row.text).trimmed();
    // An edit that differs only in outer spaces changes neither the stored proposal nor its
    // versions, though the history note still says it was edited.
    if (edited && accepted != row.text.trimmed()) {
        // The proposal is kept before its text is overwritten. If the copy cannot be made, the
        // error leaves here, before the paragraph's text or the status has changed.
        revKeepVersion(*db, row.sid, QStringLiteral("고쳐서 수락 전 제안"));
        try {
            db->sql().exec(QStringLiteral("UPDATE kqz_suggestions SET text = ? WHERE sid = ?"), {accepted, row.sid});
        } catch (const std::exception& e) {
            debugLog("REV", QStringLiteral("edited text not stored: ") + QString::fromUtf8(e.what()));
        }
    }
    json record = json::object();
    record["sid"] = row.sid.toStdString();
    record["st"] = "accepted";
    record["old"] = current.toStdString();
    // Stored before the text is replaced: "old" holds what revUndoCell will put back.
    ovStoreUndo(paragraphId, record);
    ParagraphExtrasService::instance().setUserNote(paragraphId, accepted);

    QString note = QStringLiteral("상세 분석 ") + (edited ? QStringLiteral("수정 수락") : QStringLiteral("수락")) + u' ' +
                   row.sid + u' ' + row.author;
    if (const QString cleaned = revCleanNote(row.note); !cleaned.isEmpty()) note += QStringLiteral(" · ") + cleaned;
    std::optional<qint64> historyId;
    try {
        historyId = db->recordHistory(paragraphId, QStringLiteral("userNote"), current, accepted, note);
    } catch (const std::exception& e) {
        debugLog("REV", QStringLiteral("accept history not recorded: ") + QString::fromUtf8(e.what()));
    }
    // The analysis is filed under the id of the history entry, so without that entry there is
    // nowhere to attach it.
    if (historyId && !row.items.isEmpty()) {
        try {
            if (const std::optional<ParagraphHistory> h = db->getHistoryById(*historyId)) {
                // The items that belong to the history entry come first; those of the suggestion
                // are appended to them.
                QList<VarItem> items = varAnalysisItemsFor(*h, varAnalysisRecordOf(*historyId));
                for (const json& item : row.items)
                    items.append({{QStringLiteral("before"), ovText(item, "old")},
                                  {QStringLiteral("after"), ovText(item, "new")},
                                  {QStringLiteral("box"), revTypeBox(revItemType(item))},
                                  {QStringLiteral("reason"), _ratReason(item)}});
                vaSet(varAnalysisKey(*historyId), encodeVarAnalysis(*h, items));
                // Sent after the analysis is stored, so that a listener reading it in answer finds
                // the new version.
                varAnalysisReloadBus().ping(*historyId);
            }
        } catch (const std::exception& e) {
            debugLog("REV", QStringLiteral("variant analysis not stored: ") + QString::fromUtf8(e.what()));
        }
    }
    json items = json::array();
    for (const json& item : row.items)
        items.push_back(item);
    // row.note holds only the human part, so the items have to be packed in again; otherwise the
    // decided row would lose them.
    KqzBridge::decideSuggestion(*db, row.sid, QStringLiteral("accepted"),
                                revPackNote(edited ? row.note + QStringLiteral(" · 수정 수락") : row.note, items));
    // The paragraph's research card follows the new text; the accept never waits for it.
    runLogged(QStringLiteral("srCardAfterAccept"), srCardAfterAccept(paragraphId));
    co_return;
}

// Rejects the suggestion; accepting goes through revAccept. The paragraph's text stays untouched,
// so the undo record has no "old" entry.
QCoro::Task<> revDecide(RevRow row, qint64 paragraphId) {
    const std::shared_ptr<AppDatabase> db = sessionDatabase();
    if (!db) throw StateError(L10nService::instance().tr(QStringLiteral("rev_noWorkspace")));
    ParagraphSuggestionStore::checkOwnDecision(*db, paragraphId);
    json record = json::object();
    record["sid"] = row.sid.toStdString();
    record["st"] = "rejected";
    ovStoreUndo(paragraphId, record);
    json items = json::array();
    for (const json& item : row.items)
        items.push_back(item);
    KqzBridge::decideSuggestion(*db, row.sid, QStringLiteral("rejected"), revPackNote(row.note, items));
    co_return;
}

QCoro::Task<bool> revUndoCell(qint64 paragraphId) {
    // A refused undo reaches the caller: it is not a failure to swallow.
    if (const std::shared_ptr<AppDatabase> db = sessionDatabase())
        ParagraphSuggestionStore::checkOwnDecision(*db, paragraphId);
    try {
        const std::shared_ptr<AppDatabase> db = sessionDatabase();
        if (!db) co_return false;
        json map = ovReadUndo();
        const std::string key = std::to_string(paragraphId);
        // Without a record for the paragraph there is nothing to undo, and nothing has been
        // changed so far.
        if (!map.contains(key) || !map[key].is_object()) co_return false;
        const json record = map[key];
        const QString sid = ovText(record, "sid");
        // Only an accept replaced the text. For a rejection the undo just reopens the suggestion.
        if (ovText(record, "st") == u"accepted") {
            // Read before the old text goes back, because the history entry needs both the text
            // being replaced and the restored one.
            const QString current = revCurrentIn(*db, paragraphId);
            const QString restored = ovText(record, "old");
            ParagraphExtrasService::instance().setUserNote(paragraphId, restored);
            try {
                db->recordHistory(paragraphId, QStringLiteral("userNote"), current, restored,
                                  QStringLiteral("상세 분석 되돌림 ") + sid);
            } catch (const std::exception& e) {
                debugLog("REV", QStringLiteral("undo history not recorded: ") + QString::fromUtf8(e.what()));
            }
        }
        db->sql().exec(QStringLiteral("UPDATE kqz_suggestions SET status = 'open', decided_by = '', decided_name = '', "
                                      "decided_at = '' WHERE sid = ?"),
                       {sid});
        // The card goes back with the text; its failure never fails the undo.
        runLogged(QStringLiteral("srCardAfterUndo"), srCardAfterUndo(paragraphId));
        // The record is removed only after the text and the status are back. An error before this
        // point leaves it in place, so the undo can be tried again.
        map.erase(key);
        ovWriteUndo(map);
    } catch (const std::exception& e) {
        debugLog("REV", QStringLiteral("undo failed: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
    // A full reload rather than one of the paragraph alone, because only that also refreshes the
    // undo map behind canUndo.
    QCoro::Task<> reloading = revReloadAll();
    co_await reloading;
    co_return true;
}

QCoro::Task<> revReloadAll() {
    QCoro::Task<> reloading = revisionOverlay().reload();
    co_await reloading;
    suggestionOverlay().reload();
}

// Rebuilds the edits of each suggestion from its kept copies. Copies with the texts A and B and a
// present text C give the steps A to B and B to C, each labelled and dated by the older side.
QList<RevEditStep> revEditStepsOf(const QList<RevRow>& rows) {
    static const QRegularExpression labelRe(QStringLiteral("이전 판\\(([^)]*)\\)"));
    static const QRegularExpression before(QStringLiteral("\\s*전$"));
    QList<RevEditStep> steps;
    for (const RevRow& r : rows) {
        if (r.status == u"kept") continue;
        const QString prefix = r.sid + u'v';
        QList<std::pair<qint64, const RevRow*>> versions;
        for (const RevRow& k : rows) {
            if (k.status != u"kept" || !k.sid.startsWith(prefix)) continue;
            bool ok = false;
            const qint64 n = k.sid.mid(prefix.size()).toLongLong(&ok);
            // A sid whose ending is not a number gets time 0 and so sorts before the dated copies.
            // The pointers refer to `rows`, which stays unchanged throughout.
            versions.append({ok ? n : 0, &k});
        }
        std::stable_sort(versions.begin(), versions.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (qsizetype i = 0; i < versions.size(); ++i) {
            const QString& older = versions[i].second->text;
            const QString& newer = i + 1 < versions.size() ? versions[i + 1].second->text : r.text;
            // A copy is also made when only the items or the status change; equal texts give no
            // step.
            if (older == newer) continue;
            RevEditStep step;
            step.changes = changedPhrases(older, newer);
            // Takes the label back out of the note: "이전 판(수락본 · X 전)" yields "수락본 · X 전", and the
            // removals below leave "X". A note without that pattern gives an empty label.
            const QRegularExpressionMatch m = labelRe.match(versions[i].second->note);
            QString label = m.hasMatch() ? m.captured(1) : QString();
            label.remove(before);
            label.remove(QStringLiteral("수락본 · "));
            label.remove(QStringLiteral("대기본 · "));
            step.label = label.trimmed();
            // The sid counts microseconds and Qt expects milliseconds: 1700000000123456 becomes
            // 1700000000123.
            step.time = QDateTime::fromMSecsSinceEpoch(versions[i].first / 1000).toLocalTime();
            steps.append(std::move(step));
        }
    }
    // Puts the steps of all suggestions into one list, newest first; steps of equal time keep the
    // order in which they were built.
    std::stable_sort(steps.begin(), steps.end(), [](const RevEditStep& a, const RevEditStep& b) { return a.time > b.time; });
    return steps;
}

QList<RevEditStep> revEditSteps(qint64 paragraphId) {
    return revEditStepsOf(revisionOverlay().byPara().value(paragraphId));
}

} // namespace zelvora
