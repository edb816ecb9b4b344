/*
 * Gives other screens the merged chronology and, for one book, the events that cite each
 * paragraph. chronologyLite compares a key of its sources with the cached one; on a change it
 * merges the documents, waits for the name tables, then applies the user's entries and drops
 * absorbed events. The documents must come first, because they fill the alias table through which
 * user entries find their event. chronologyEventsForBook builds on that list and takes a stored
 * index of ids when there is one, else it scans the source references. The remembered view at the
 * end is separate, process-wide state.
 */
#include "services/records/chronology_lookups.h"

#include "models/app_database.h"
#include "services/records/chronology_docs.h"
#include "util/insertion_ordered_map.h"
#include "util/json_text.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/research/hub/research_db_hub.h"
#include "services/reading/src_link_snap.h"
#include "services/research/tavir_i18n.h"
#include "util/debug_log.h"

#include <QSet>

namespace zelvora {

namespace {

const QString kUserKey = QStringLiteral("chronology_user_v1");

// The last list built and the key it was built under; the list is null until the first build ends.
struct LiteCache {
    ChronoLiteList list;
    QString rev;
};

LiteCache& liteCache() {
    static LiteCache c;
    return c;
}

// A store that is not ready and a key that is missing both give an empty text, which
// applyUserEntries reads as an empty list.
QString storedUserText() {
    ListDbSyncService& store = ListDbSyncService::instance();
    if (!store.isReady()) return {};
    return store.get(kUserKey).value_or(QString());
}

// Changes with the user's entries and with every change of the research files that are on. The
// entries are taken as their stored bytes and hashed fast: the key is made at every call, over
// every entry, and only has to tell a changed text from the same.
QString liteKey() {
    ListDbSyncService& store = ListDbSyncService::instance();
    const QByteArray userUtf8 = store.isReady() ? store.getUtf8(kUserKey).value_or(QByteArray()) : QByteArray();
    const ResearchDbHub& hub = ResearchDbHub::instance();
    const QList<RdbFile> on = hub.onFiles();
    QStringList files;
    for (const RdbFile& f : on)
        files << f.uuid() + QLatin1Char('@') + QString::number(f.version());
    const auto hash = [](QByteArrayView bytes) { return QString::number(qHash(bytes, size_t(0x9e3779b97f4a7c15ULL)), 16); };
    // For the user text "[]", research present, three files on and a change counter of 7 the key
    // reads 2|hash|1|3|hash|7. The length beside the hash means that only texts of equal size
    // could be confused.
    return QStringList{QString::number(userUtf8.size()),
                       hash(userUtf8),
                       hub.hasResearch() ? QStringLiteral("1") : QStringLiteral("0"),
                       QString::number(on.size()),
                       hash(files.join(QLatin1Char('\n')).toUtf8()),
                       QString::number(hub.changeCounter())}
        .join(QLatin1Char('|'));
}

// One merge in progress. The map's insertion order becomes the order of the finished list;
// `removed` gathers absorbed ids until finishMerge.
struct Merge {
    InsertionOrderedMap<nlohmann::ordered_json> events;
    QSet<QString> removed;
    bool koreaOn = false;
};

// The events of one document; a value of the wrong kind stops the document where it is.
void addDoc(Merge& m, const std::optional<QString>& text, bool builtIn) {
    if (!text) return;
    const nlohmann::ordered_json doc = JsonText::parse(*text);
    if (!doc.is_object()) return;
    const auto events = doc.find("events");
    if (events == doc.end() || events->is_null()) return;
    if (!events->is_array()) return;
    const QStringList& tracks = ChronologyDocs::tracks();
    for (const auto& ev : *events) {
        if (!ev.is_object()) continue;
        const QString track = JsonText::field(ev, "track");
        if (!tracks.contains(track)) continue;
        if (!m.koreaOn && track == ChronologyDocs::koreaTrack()) continue;
        if (!builtIn) {
            const auto merged = ev.find("mergedIds");
            if (merged != ev.end() && !merged->is_null()) {
                if (!merged->is_array()) return;
                const QString into = JsonText::field(ev, "id");
                for (const auto& x : *merged) {
                    const QString old = x.is_null() ? QString() : JsonText::of(x);
                    // Only noted here and removed at the end, since the absorbed event may come
                    // later in the document. If event r5 lists a1 in its mergedIds, a1 is dropped
                    // and the alias sends a user entry for a1 to r5.
                    m.removed.insert(old);
                    ChronologyDocs::alias().insert(old, into);
                }
            }
        }
        QString id = JsonText::field(ev, "id");
        nlohmann::ordered_json copy = ev;
        if (id.isEmpty()) {
            // The number is the count of events merged so far: after 12 events the id is "x12".
            id = QStringLiteral("x") + QString::number(m.events.size());
            // The event carries the id it is known by, so lookups and selections can tell it apart.
            copy["id"] = id.toStdString();
        }
        // Must be set before the insert below, after which the id would always be found and no
        // event could be "new".
        if (!builtIn) copy["_rs"] = m.events.contains(id) ? "plus" : "new";
        m.events.insert(id, std::move(copy));
    }
}

void applyUserEntries(Merge& m, const QString& text) {
    const nlohmann::ordered_json list = JsonText::parse(text.isEmpty() ? QStringLiteral("[]") : text);
    if (!list.is_array()) return;
    for (const auto& entry : list) {
        if (!entry.is_object()) continue;
        // A missing flag reads as null, which does not equal true; the text "true" does not count
        // either.
        if (entry.value("hidden", nlohmann::ordered_json()) == true) continue;
        const QString own = JsonText::field(entry, "id");
        const QString id = ChronologyDocs::alias().value(own, own);
        if (entry.value("del", nlohmann::ordered_json()) == true) {
            if (id != own) m.events.remove(id);
            continue;
        }
        nlohmann::ordered_json copy = entry;
        // The entry takes the id of the event that absorbed its own, so that an edit made before
        // the absorption still reaches it.
        copy["id"] = id.toStdString();
        copy["_user"] = true;
        m.events.insert(id, std::move(copy));
    }
}

// The documents' part of the merge, before the English name tables are awaited.
Merge startMerge() {
    Merge m;
    m.koreaOn = ResearchDbHub::instance().koreaOn();
    addDoc(m, ChronologyDocs::builtInText(), true);
    // The built-in events are already in `m`, so a failure here costs research events only, and
    // those added before it stay.
    try {
        ChronologyDocs::ensureHub();
        if (ResearchDbHub::instance().hasResearch())
            addDoc(m, ChronologyDocs::researchText(ChronologyDocs::tracks()), false);
    } catch (const std::exception& e) {
        debugLog("CHRONO", QStringLiteral("research events left out: error=") + QString::fromUtf8(e.what()));
    }
    return m;
}

ChronoLiteList finishMerge(Merge& m, const QString& userText) {
    applyUserEntries(m, userText);
    for (const QString& id : std::as_const(m.removed))
        m.events.remove(id);
    auto list = std::make_shared<QList<ChronoLite>>();
    list->reserve(m.events.size());
    for (const QString& id : m.events.keys())
        list->append(ChronoLite(m.events.value(id)));
    return list;
}

// Gathers the events that cite paragraphs of the book into `out` (`order`: paragraphs as first
// found). False when the book does not exist; a database error propagates and leaves what was
// gathered.
bool gatherBook(AppDatabase& db, const QList<ChronoLite>& events, qint64 bookId,
                QHash<qint64, QList<ChronoLite>>& out, QList<qint64>& order) {
    const auto book = db.sql().queryOne(QStringLiteral("SELECT code FROM books WHERE id = ?"), {bookId});
    if (!book) return false;
    const QString code = book->value(QStringLiteral("code")).toString();
    const std::optional<QString> bookUid = KqzBridge::uidOf(db, QStringLiteral("book"), bookId);
    // Paragraph uid to row id for the whole book, read once so that a reference with a known uid
    // needs no query of its own.
    QHash<QString, qint64> paraOfUid;
    db.sql().forEach(QStringLiteral("SELECT s.uid AS uid, p.id AS id FROM kqz_ids s JOIN paragraphs p ON p.id = "
                                    "CAST(s.local AS INTEGER) WHERE s.kind='para' AND p.book_id = ?"),
                     {bookId}, [&](const SqlCursor& c) { paraOfUid.insert(c.text(0), c.int64(1)); });

    for (const ChronoLite& ev : events) {
        const auto refs = ev.map().find("srcRefs");
        if (refs == ev.map().end() || !refs->is_array()) continue;
        const QString id = ev.id();
        for (const auto& ref : *refs) {
            if (!ref.is_object()) continue;
            std::optional<qint64> para;
            const QString paraUid = JsonText::field(ref, "paraUid");
            if (!paraUid.isEmpty() && paraOfUid.contains(paraUid)) {
                para = paraOfUid.value(paraUid);
            } else {
                // A reference without a known paragraph uid must name this book, by uid or by
                // code, before it is resolved.
                if (!(bookUid && *bookUid == JsonText::field(ref, "bookUid"))) {
                    const QString refCode = JsonText::field(ref, "code");
                    if (refCode.isEmpty()) continue;
                    // The code "abc" fits the books "abc" and "abc_2" but not "abcd".
                    if (refCode != code && !code.startsWith(refCode + QLatin1Char('_'))) continue;
                }
                const std::optional<SrcLinkHit> hit = resolveSrcRef(ref);
                // The resolver may land in another book or find no paragraph; neither belongs in
                // this index.
                if (hit && hit->bookId == bookId && hit->paraId > 0) para = hit->paraId;
            }
            if (!para) continue;
            // This creates the entry, and an empty list always takes the event below, so no
            // paragraph is left with an empty list.
            QList<ChronoLite>& list = out[*para];
            if (list.isEmpty() && !order.contains(*para)) order << *para;
            // An event that cites the same paragraph twice is listed once.
            if (std::none_of(list.cbegin(), list.cend(), [&id](const ChronoLite& e) { return e.id() == id; }))
                list << ev;
        }
    }
    return true;
}

// Turns stored ids back into events of the current list. Ids that are no longer in it are skipped,
// and a paragraph that loses all its events gets no entry. The lookup holds pointers into
// `events`, which must not change meanwhile.
QHash<qint64, QList<ChronoLite>> fromStored(const QList<ChronoLite>& events, const QHash<qint64, QStringList>& stored) {
    QHash<qint64, QList<ChronoLite>> out;
    QHash<QString, const ChronoLite*> byId;
    for (const ChronoLite& e : events)
        byId.insert(e.id(), &e);
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        QList<ChronoLite> list;
        for (const QString& id : it.value())
            if (const ChronoLite* e = byId.value(id)) list << *e;
        if (!list.isEmpty()) out.insert(it.key(), list);
    }
    return out;
}

QHash<qint64, QList<ChronoLite>> eventsForBook(const QList<ChronoLite>& events, qint64 bookId) {
    // With 120 events the tag is "e120", so an index stored under another count is not asked for.
    const QString tag = QStringLiteral("e") + QString::number(events.size());
    if (const std::optional<QHash<qint64, QStringList>> stored = srcRevGet(bookId, tag))
        return fromStored(events, *stored);
    QHash<qint64, QList<ChronoLite>> out;
    const std::shared_ptr<AppDatabase> db = sessionDatabase();
    if (!db) return out;
    QList<qint64> order;
    try {
        if (!gatherBook(*db, events, bookId, out, order)) return out;
    } catch (const std::exception& e) {
        debugLog("CHRONO",
                 QStringLiteral("events of book %1 cut short: error=%2").arg(bookId).arg(QString::fromUtf8(e.what())));
        // What was gathered is returned but not stored, so a later call scans again instead of
        // keeping a partial index.
        return out;
    }
    QList<std::pair<qint64, QStringList>> index;
    // `order` supplies the sequence, because the hash `out` has none.
    for (const qint64 para : std::as_const(order)) {
        QStringList ids;
        for (const ChronoLite& e : out.value(para))
            ids << e.id();
        index.append({para, ids});
    }
    srcRevPut(bookId, tag, index);
    return out;
}

} // namespace

QCoro::Task<ChronoLiteList> chronologyLite() {
    // Taken before the wait below: if a source changes meanwhile, the list is cached under the
    // older key and the next call builds it anew.
    const QString key = liteKey();
    if (liteCache().list && liteCache().rev == key) {
        // A copy: co_return of a non-const lvalue moves it out, which would empty the cache.
        const ChronoLiteList cached = liteCache().list;
        co_return cached;
    }
    Merge m = startMerge();
    co_await tavirI18nEnsure();
    // The user's entries are read after the wait, so that changes made during it are included.
    ChronoLiteList list = finishMerge(m, storedUserText());
    LiteCache& now = liteCache();
    now.list = list;
    now.rev = key;
    co_return list;
}

QCoro::Task<QHash<qint64, QList<ChronoLite>>> chronologyEventsForBook(qint64 bookId) {
    // Holding the shared pointer keeps this list alive even if the cache moves on to a newer one.
    const ChronoLiteList events = co_await chronologyLite();
    co_return eventsForBook(*events, bookId);
}

QVariantMap& chronoMemo() {
    static QVariantMap memo;
    return memo;
}

void chronologyFocus(const QString& id, const QString& query) {
    QVariantMap& memo = chronoMemo();
    // Clearing first also drops "multi" and "mSel", so an earlier multiple choice cannot narrow
    // the view.
    memo.clear();
    // Must stay the same text as ChronologyFilter::all, or the filter would take it for a group of
    // its own.
    memo.insert(QStringLiteral("group"), QStringLiteral("전체"));
    memo.insert(QStringLiteral("q"), query);
    memo.insert(QStringLiteral("sel"), id);
    memo.insert(QStringLiteral("scroll"), 0.0);
    memo.insert(QStringLiteral("era"), -1);
}

} // namespace zelvora
