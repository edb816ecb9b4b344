/*
 * Gathers the user's lists and agenda documents into one JSON object, writes it to a .zeqrec file
 * and merges such a file back in. Saving builds the object first and hands only a path and bytes
 * to a worker. Restoring adds what is missing locally: where both sides have an entry with the
 * same id or key, the local one stays, except that link lists are joined. The merge helpers return
 * the new text with the number of additions, and a list is stored again only when that number is
 * above zero.
 */
#include "services/records/my_records.h"

#include "models/agenda_doc.h"
#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/backup/device_backup_service.h"
#include "util/json_text.h"
#include "services/settings/l10n_service.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/state_error.h"
#include "util/capped_read.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

// Each of these four needs a merge rule of its own, so the texts must stay the same as in
// `myRecordsListKeys()`.
constexpr char kTagsKey[] = "reflect_tags_v1";
constexpr char kTrayKey[] = "ref_tray_cards_v1";
constexpr char kPrayDoneKey[] = "pray_done_v1";
constexpr char kReadKey[] = "dr_read_v1";
// A records file is text the user keeps; anything far larger is not one.
constexpr qint64 kMaxFileBytes = 256LL << 20;

QString two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// Exact to the minute: at 9:07 the stamp ends in _0907, and a second save by hand within that
// minute replaces the first file.
QString stampOf(const QDateTime& t) {
    const QDate d = t.date();
    const QTime h = t.time();
    return QString::number(d.year()) + two(d.month()) + two(d.day()) + QLatin1Char('_') + two(h.hour()) +
           two(h.minute());
}

bool isLineKey(const QString& key) { return key == QLatin1String(kPrayDoneKey) || key == QLatin1String(kReadKey); }

// Empty lines are no records, so a line feed at the end of the text does not add to the count.
QStringList nonEmptyLines(const QString& text) {
    QStringList out;
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (!line.isEmpty()) out << line;
    return out;
}

// A daily-reading mark is known by its reading; a prayer mark by the whole line.
QString lineKeyOf(const QString& key, const QString& line) {
    if (key != QLatin1String(kReadKey)) return line;
    const qsizetype bar = line.indexOf(QLatin1Char('|'));
    return bar < 0 ? line : line.left(bar);
}

// Anything without an id answers "null", so the merges treat all such elements as one and the
// same.
QString idText(const Json& element) {
    if (element.is_object()) {
        const auto it = element.find("id");
        if (it != element.end()) return JsonText::of(*it);
    }
    return QStringLiteral("null");
}

// Topics by id, links by item key (each grown list counts once), pairs by key.
std::pair<Json, int> mergeTags(const Json& local, const Json& incoming) {
    // Two new topics, one link list grown by three ids and one new pair make 4.
    int added = 0;
    Json tags = local.contains("tags") && local["tags"].is_array() ? local["tags"] : Json::array();
    QSet<QString> known;
    for (const Json& t : tags) known.insert(idText(t));
    if (incoming.contains("tags") && incoming["tags"].is_array()) {
        for (const Json& t : incoming["tags"]) {
            const QString id = idText(t);
            if (known.contains(id)) continue;
            known.insert(id);
            tags.push_back(t);
            ++added;
        }
    }

    Json links = local.contains("links") && local["links"].is_object() ? local["links"] : Json::object();
    if (incoming.contains("links") && incoming["links"].is_object()) {
        for (const auto& [item, ids] : incoming["links"].items()) {
            // Local ids come first, without repeats, then the new ones: [a, b] and [b, c] give [a,
            // b, c].
            QStringList merged;
            if (links.contains(item) && links[item].is_array())
                for (const Json& id : links[item])
                    if (!merged.contains(JsonText::of(id))) merged << JsonText::of(id);
            const qsizetype before = merged.size();
            if (ids.is_array())
                for (const Json& id : ids)
                    if (!merged.contains(JsonText::of(id))) merged << JsonText::of(id);
            if (merged.size() == before) continue;
            Json list = Json::array();
            for (const QString& id : merged) list.push_back(JsonText::str(id));
            links[item] = std::move(list);
            ++added;
        }
    }

    Json pairs = local.contains("pairs") && local["pairs"].is_object() ? local["pairs"] : Json::object();
    if (incoming.contains("pairs") && incoming["pairs"].is_object()) {
        for (const auto& [k, v] : incoming["pairs"].items()) {
            if (pairs.contains(k)) continue;
            pairs[k] = v;
            ++added;
        }
    }

    Json out = Json::object();
    out["tags"] = std::move(tags);
    out["links"] = std::move(links);
    out["pairs"] = std::move(pairs);
    // Whatever else the owner keeps there stays as it was.
    for (const auto& [k, v] : local.items())
        if (!out.contains(k)) out[k] = v;
    return {std::move(out), added};
}

// Only whole top-level members are added, and a shared key keeps its local value: {x: 1} with {x:
// 2, y: 3} gives {x: 1, y: 3} and a count of 1.
std::pair<Json, int> mergeObjects(const Json& local, const Json& incoming) {
    Json out = local;
    int added = 0;
    for (const auto& [k, v] : incoming.items()) {
        if (out.contains(k)) continue;
        out[k] = v;
        ++added;
    }
    return {std::move(out), added};
}

// Local elements keep their places and new ones go to the end. An incoming element that is not an
// object is skipped, as it has no id to compare; local ones of that sort are carried along.
std::pair<Json, int> mergeLists(const Json& local, const Json& incoming) {
    Json out = local;
    QSet<QString> known;
    for (const Json& e : local)
        if (e.is_object()) known.insert(idText(e));
    int added = 0;
    for (const Json& e : incoming) {
        if (!e.is_object()) continue;
        const QString id = idText(e);
        if (known.contains(id)) continue;
        known.insert(id);
        out.push_back(e);
        ++added;
    }
    return {std::move(out), added};
}

// The shapes of both texts choose the merge. When they differ, or are neither objects nor lists,
// the local text comes back with 0, which `restoreMyRecords()` takes as nothing to store.
std::pair<QString, int> mergeJson(const QString& key, const QString& local, const QString& incoming) {
    const Json l = JsonText::parse(local);
    const Json in = JsonText::parse(incoming);
    if (l.is_object() && in.is_object()) {
        auto [out, n] = key == QLatin1String(kTagsKey) ? mergeTags(l, in) : mergeObjects(l, in);
        return {JsonText::dump(out), n};
    }
    if (l.is_array() && in.is_array()) {
        if (key == QLatin1String(kTrayKey)) {
            // The tray is one arrangement: it is taken whole, and only into an empty tray.
            if (!l.empty()) return {local, 0};
            return {JsonText::dump(in), int(in.size())};
        }
        auto [out, n] = mergeLists(l, in);
        return {JsonText::dump(out), n};
    }
    return {local, 0};
}

QString readText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw StateError(L10nService::instance().tr(QStringLiteral("myRecordsReadFailed")).replace(QStringLiteral("{path}"), QDir::toNativeSeparators(path)));
    if (f.size() > kMaxFileBytes) throw StateError(L10nService::instance().tr(QStringLiteral("myRecordsNotRecords")));
    const QByteArray bytes = readCapped(f, kMaxFileBytes);
    // The file can grow after its size was asked, so the bytes in hand are measured too.
    if (bytes.size() > kMaxFileBytes) throw StateError(L10nService::instance().tr(QStringLiteral("myRecordsNotRecords")));
    return QString::fromUtf8(bytes);
}

// Writes through a temporary file that replaces the target only when complete. Runs on a
// worker: only the path and the bytes come in, and it answers "ok" or the failure's text.
QString writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return f.errorString();
    if (f.write(bytes) != bytes.size()) {
        // Taken before cancelling, which sets an error text of its own.
        const QString error = f.errorString();
        f.cancelWriting();
        return error;
    }
    if (!f.commit()) return f.errorString();
    return QStringLiteral("ok");
}

QByteArray encodedRecords() { return JsonText::dump(buildMyRecords()).toUtf8(); }

// The encoded records, or nothing when there are neither lists nor documents to keep.
std::optional<QByteArray> autoContent() {
    const Json content = buildMyRecords();
    // The automatic copy has a fixed name, so writing an empty one would replace the last copy
    // that held something.
    if (content["lists"].empty() && content["docs"].empty()) return std::nullopt;
    return JsonText::dump(content).toUtf8();
}

QCoro::Task<QString> writeRecords(bool automatic, QByteArray bytes) {
    const QString dir = recordsDir();
    const QString name = automatic ? QString::fromLatin1(kMyRecordsAutoName)
                                   : QStringLiteral("MyRecords_") + stampOf(QDateTime::currentDateTime()) +
                                         QStringLiteral(".zeqrec");
    const QString path = QDir(dir).filePath(name);
    QString failed = L10nService::instance().tr(QStringLiteral("myRecordsWriteFailed"));
    failed.replace(QStringLiteral("{path}"), QDir::toNativeSeparators(path));
    // The lambda takes its own path and bytes, so the worker depends on nothing in this
    // coroutine's frame; `co_await` waits without blocking the thread.
    QFuture<QString> work = QtConcurrent::run([path, bytes] { return writeWhole(path, bytes); });
    const QString answer = co_await work;
    if (answer != QLatin1String("ok")) throw StateError(failed.replace(QStringLiteral("{error}"), answer));
    // Only a finished file moves the time on; after a failed write the copy stays due. If the time
    // cannot be stored, that is just logged, as the file is already in place.
    if (automatic) {
        try {
            Preferences::instance().setString(QString::fromLatin1(kMyRecordsAutoAtKey), isoLocalNow());
        } catch (const std::exception& e) {
            logStepFailure(QStringLiteral("My Records time"), e);
        }
    }
    debugLog("REC", QStringLiteral("saved: file=%1 bytes=%2").arg(name).arg(bytes.size()));
    co_return path;
}

bool dueNow() {
    const std::optional<QString> last = Preferences::instance().getString(QString::fromLatin1(kMyRecordsAutoAtKey));
    if (!last) return true;
    const QDateTime at = parseIsoTime(*last);
    if (!at.isValid()) return true;
    // `msecsTo()` gives milliseconds while the period is in microseconds: one hour is 3600000,
    // times 1000 is 3600000000.
    return at.msecsTo(QDateTime::currentDateTime()) * 1000 >= kMyRecordsAutoPeriodMicros;
}

} // namespace

// The lists that go into a records file. Their order here is their order in the file, as
// ordered_json keeps the order of insertion.
const QStringList& myRecordsListKeys() {
    static const QStringList keys{
        QStringLiteral("reflect_tags_v1"),     QStringLiteral("reflect_study_books_v1"),
        QStringLiteral("reflect_study_meets_v1"), QStringLiteral("reflect_service_v1"),
        QStringLiteral("gem_library_v1"),      QStringLiteral("bookmark_library_v1"),
        QStringLiteral("prayer_intents_v1"),   QStringLiteral("my_prayers_v1"),
        QStringLiteral("meditation_notes_v1"), QStringLiteral("minutes_meta_v1"),
        QStringLiteral("service_bodies_v1"),   QStringLiteral("search_history_v1"),
        QStringLiteral("pray_done_v1"),        QStringLiteral("dr_read_v1"),
        QStringLiteral("ref_tray_cards_v1"),   QStringLiteral("reflect_activity_v1")};
    return keys;
}

// Each list has its own try, and the documents another, so one that cannot be read is logged and
// left out while the rest is still saved.
Json buildMyRecords() {
    Json lists = Json::object();
    for (const QString& key : myRecordsListKeys()) {
        try {
            const std::optional<QString> text = ListDbSyncService::instance().get(key);
            // Stored as text even when it is JSON, so line lists and JSON lists travel alike.
            // Empty ones are left out, which lets `autoContent()` see from an empty object that
            // there is nothing to keep.
            if (text && !text->isEmpty()) lists[key.toStdString()] = JsonText::str(*text);
        } catch (const std::exception& e) {
            logStepFailure(QStringLiteral("My Records list ") + key, e);
        }
    }
    Json docs = Json::array();
    try {
        Database& db = database().sql();
        ensureAgendaDocTables(db);
        db.forEach(QStringLiteral("SELECT id, kind, title, delta_ko, delta_en, updated_at FROM agenda_docs"), {},
                   [&](const SqlCursor& c) {
                       Json doc = Json::object();
                       // Six is the number of columns selected. Their names become the member
                       // names that `restoreMyRecords()` looks up, and a null becomes empty text.
                       for (int i = 0; i < 6; ++i)
                           doc[c.columnName(i).toStdString()] = JsonText::str(c.isNull(i) ? QString() : c.text(i));
                       docs.push_back(std::move(doc));
                   });
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("My Records documents"), e);
    }
    Json out = Json::object();
    out["kind"] = kMyRecordsKind;
    out["version"] = 1;
    out["at"] = JsonText::str(isoLocalNow());
    out["lists"] = std::move(lists);
    out["docs"] = std::move(docs);
    return out;
}

QCoro::Task<QString> saveMyRecords(bool automatic) {
    // Built before the first suspension, so stores and database are read on the calling thread and
    // only the writing is left to the worker.
    QByteArray bytes = encodedRecords();
    QString path = co_await writeRecords(automatic, std::move(bytes));
    co_return path;
}

QString recordsDir() { return DeviceBackupService::instance().backupsDir(); }

QList<QFileInfo> listMyRecords() {
    QList<QFileInfo> out;
    try {
        for (const QFileInfo& fi : QDir(recordsDir()).entryInfoList(QDir::Files | QDir::Hidden))
            if (fi.isFile() && fi.fileName().endsWith(QLatin1String(".zeqrec"))) out << fi;
    } catch (const std::exception&) {
        return {};
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() > b.lastModified(); });
    return out;
}

// Answers none for a file that cannot be read or has another form, so a caller can try it on
// unknown content. It is stricter than restoring: both `lists` and `docs` must be there, while
// `restoreMyRecords()` passes over a missing one.
std::optional<MyRecordsSummary> inspectMyRecords(const QString& path) {
    try {
        const Json content = JsonText::parse(readText(path));
        if (!content.is_object()) return std::nullopt;
        const auto kind = content.find("kind");
        if (kind == content.end() || !kind->is_string() || *kind != kMyRecordsKind) return std::nullopt;
        const auto lists = content.find("lists");
        const auto docs = content.find("docs");
        if (lists == content.end() || !lists->is_object() || docs == content.end() || !docs->is_array())
            return std::nullopt;
        MyRecordsSummary s;
        s.lists = int(lists->size());
        s.docs = int(docs->size());
        const auto at = content.find("at");
        if (at != content.end() && !at->is_null()) s.at = JsonText::of(*at);
        return s;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

MyRecordsRestored restoreMyRecords(const QString& path) {
    const Json content = JsonText::parse(readText(path));
    const auto kind = content.is_object() ? content.find("kind") : content.end();
    if (!content.is_object() || kind == content.end() || !kind->is_string() || *kind != kMyRecordsKind)
        throw StateError(L10nService::instance().tr(QStringLiteral("myRecordsNotRecords")));
    MyRecordsRestored done;
    ListDbSyncService& store = ListDbSyncService::instance();
    const auto lists = content.find("lists");
    if (lists != content.end() && lists->is_object()) {
        for (const auto& [k, v] : lists->items()) {
            const QString key = JsonText::qstr(k);
            // Each list is merged with what the store holds now and put back at once. Restoring
            // the same file again finds its entries already known and adds nothing.
            const std::optional<QString> local = store.get(key);
            const auto [merged, added] = _merge(key, local, JsonText::of(v));
            if (added < 1 || merged == local.value_or(QString())) continue;
            store.put(key, merged);
            done.items += added;
        }
    }
    Database& db = database().sql();
    ensureAgendaDocTables(db);
    const auto docs = content.find("docs");
    if (docs != content.end() && docs->is_array()) {
        const auto textOf = [](const Json& doc, const char* name) {
            const auto it = doc.find(name);
            return it == doc.end() || it->is_null() ? QString() : JsonText::of(*it);
        };
        for (const Json& doc : *docs) {
            if (!doc.is_object()) continue;
            const QString id = textOf(doc, "id");
            // A document without an id could never be told apart from the next one.
            if (id.isEmpty()) continue;
            // A document already here is left as it is, even when the file's copy is newer.
            if (db.queryOne(QStringLiteral("SELECT id FROM agenda_docs WHERE id = ?"), {id})) continue;
            QString updated = textOf(doc, "updated_at");
            if (updated.isEmpty()) updated = isoLocalNow();
            // Adds the number of rows changed, so a row passed over by OR IGNORE does not count as
            // restored.
            done.docs += db.execChanges(
                QStringLiteral("INSERT OR IGNORE INTO agenda_docs (id, kind, title, delta_ko, delta_en, updated_at) "
                               "VALUES (?, ?, ?, ?, ?, ?)"),
                {id, textOf(doc, "kind"), textOf(doc, "title"), textOf(doc, "delta_ko"), textOf(doc, "delta_en"),
                 updated});
        }
    }
    debugLog("REC", QStringLiteral("restored: items=%1 docs=%2").arg(done.items).arg(done.docs));
    return done;
}

QCoro::Task<> autoMyRecordsIfDue() {
    // Covers the check, the build and the write, so an automatic copy that fails is logged and not
    // thrown at the caller. The due check comes first because it reads one preference, whereas
    // building reads all lists and documents.
    try {
        if (!dueNow()) co_return;
        std::optional<QByteArray> bytes = autoContent();
        if (!bytes) co_return;
        QString written = co_await writeRecords(true, std::move(*bytes));
        Q_UNUSED(written);
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("automatic My Records"), e);
    }
}

std::pair<QString, int> _merge(const QString& key, const std::optional<QString>& local, const QString& incoming) {
    // Nothing local to keep: the incoming text is taken as it is and all of its records count as
    // added.
    if (!local || local->trimmed().isEmpty()) return {incoming, _count(key, incoming)};
    try {
        if (isLineKey(key)) {
            // For `dr_read_v1`, local "a|1" with incoming "a|2" and "b|3" gives "a|1" and "b|3",
            // one added: the known reading keeps its local line.
            QStringList lines = nonEmptyLines(*local);
            QSet<QString> known;
            for (const QString& line : lines) known.insert(lineKeyOf(key, line));
            int added = 0;
            for (const QString& line : nonEmptyLines(incoming)) {
                const QString k = lineKeyOf(key, line);
                if (known.contains(k)) continue;
                known.insert(k);
                lines << line;
                ++added;
            }
            return {lines.join(QLatin1Char('\n')), added};
        }
        return mergeJson(key, *local, incoming);
    } catch (const std::exception&) {
        // On an error the local text stays, and 0 tells the caller not to store.
        return {*local, 0};
    }
}

// Counts what `_merge()` reports when an incoming text is taken whole: lines, list elements or
// object members. Of the tags only the topics count, so two topics with five link lists give 2;
// JSON of another shape counts as one.
int _count(const QString& key, const QString& text) {
    if (isLineKey(key)) return int(nonEmptyLines(text).size());
    const Json j = JsonText::parse(text);
    if (j.is_array()) return int(j.size());
    if (j.is_object()) {
        if (key != QLatin1String(kTagsKey)) return int(j.size());
        const auto tags = j.find("tags");
        return tags != j.end() && tags->is_array() ? int(tags->size()) : 0;
    }
    return 1;
}

} // namespace zelvora
