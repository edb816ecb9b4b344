/*
 * Exchanges proofreading work on a book as a zip package with a JSON manifest. Both exports
 * collect suggestions, history and the paragraph map in _revBlock(), named by shared uids because
 * row ids differ between databases. importOpkg() checks the manifest, finds or installs the book,
 * and then merges in one transaction: differing text becomes a suggestion, a later decision wins,
 * known history is skipped, and highlights are compared with the state saved at the last exchange.
 * _ensure() has to run before the opkg_ tables are touched, and the database is fetched again
 * after a co_await.
 */
#include "services/packages/book_opkg_service.h"

#include "models/app_database.h"
#include "platform/standard_folders.h"
#include "repositories/library_tree_repository.h"
#include "repositories/scripture_repository.h"
#include "services/settings/app_settings.h"
#include "services/packages/book_package_service.h"
#include "services/packages/package_json.h"
#include "services/workspace/database_workspace_service.h"
#include "services/backup/device_backup_zip.h"
#include "util/crypto/crypto.h"
#include "util/json_text.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "services/reading/wqm_highlight.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/state_error.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QSysInfo>
#include <QTime>
#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <zip.h>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

// An updates package holds nothing but the first manifest. A whole-book package keeps the second
// name, because importOpkg() hands the same file to bookPackageService().importPackage() when the
// book is not here yet.
const QString kUpdatesManifest = QStringLiteral("book_opkg.json");
const QString kBookManifest = QStringLiteral("book_package.json");
// A package's manifest is read whole; a whole book's text stays well below this.
constexpr qint64 kMaxManifestBytes = 128LL * 1024 * 1024;

// Compares the last component of the name, so a manifest inside a folder of the archive is found
// too.
bool isOpkgManifestName(const QString& name) {
    const QString last = zipEntryLastComponent(name);
    return last == kUpdatesManifest || last == kBookManifest;
}

// A key whose value is null counts as present, so a null where checkShape() expects an object or
// array is refused.
bool has(const Json& object, const char* key) {
    return object.is_object() && object.contains(key);
}

// Gives the object under the key, or a shared empty one when the key is missing or holds another
// type, so that lookups can be chained without tests. The result is a reference into the argument:
// it must not outlive it.
const Json& objOr(const Json& object, const char* key) {
    static const Json empty = Json::object();
    if (!object.is_object()) return empty;
    const auto it = object.find(key);
    return it != object.end() && it->is_object() ? *it : empty;
}

// The same for arrays: a missing list is read as an empty one, and loops over it simply do
// nothing.
const Json& arrOr(const Json& object, const char* key) {
    static const Json empty = Json::array();
    if (!object.is_object()) return empty;
    const auto it = object.find(key);
    return it != object.end() && it->is_array() ? *it : empty;
}

// Keeps integers and floating-point numbers as JSON numbers and SQL NULL as null; each other type
// is written as its text.
Json fromVariant(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return nullptr;
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) return v.toLongLong();
    if (v.typeId() == QMetaType::Double) return v.toDouble();
    return JsonText::str(v.toString());
}

// Everything the merge reads must have the type it is read as; checked before anything is written,
// so a malformed package changes nothing.
void checkShape(const Json& m) {
    const auto bad = [] { throw StateError(L10nService::instance().tr(QStringLiteral("opkgBadShape"))); };
    // A missing key passes; only a key that is present with the wrong type is refused.
    const auto object = [&](const Json& o, const char* key) {
        if (has(o, key) && !o[key].is_object()) bad();
    };
    const auto arrayOfObjects = [&](const Json& o, const char* key) {
        if (!has(o, key)) return;
        if (!o[key].is_array()) bad();
        for (const Json& e : o[key])
            if (!e.is_object()) bad();
    };
    // The outer objects need their own check because objOr() hides a wrong type: a "sync" that is
    // a list would read as empty, and the package would appear to hold no suggestions instead of
    // being refused.
    for (const char* key : {"sync", "opkg", "book", "extras"}) object(m, key);
    object(objOr(m, "sync"), "paras");
    object(objOr(m, "extras"), "highlights");
    object(objOr(m, "extras"), "userNote");
    arrayOfObjects(objOr(m, "sync"), "suggestions");
    arrayOfObjects(m, "opkgHist");
    arrayOfObjects(m, "paragraphs");
}

// A time from a package that may stand against local data: a valid time, never later than now.
std::optional<QDateTime> trustedTime(const QString& text) {
    const QDateTime t = parseIsoTime(text);
    if (!t.isValid() || t > QDateTime::currentDateTimeUtc()) return std::nullopt;
    return t;
}

// Writes the entries from memory; the bytes must live until the archive is closed.
void writeZipEntries(const QString& path, const QList<ZipFileEntry>& entries) {
    // libzip names its temporary file with OpenSSL's random source, on whatever thread writes.
    crypto::freeThreadStateWhenThreadFinishes();
    int err = 0;
    ::zip* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    // No archive exists at this point, so the message has to be built from the error code; the
    // later failures can ask the archive itself.
    if (!za) {
        zip_error_t e;
        zip_error_init_with_code(&e, err);
        const QString msg = QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
        throw ZipError(msg);
    }
    // The message is copied before zip_discard(), which frees the archive that owns it. Discarding
    // also drops all pending changes.
    const auto fail = [za]() {
        const QString msg = QString::fromUtf8(zip_strerror(za));
        zip_discard(za);
        throw ZipError(msg);
    };
    for (const ZipFileEntry& entry : entries) {
        // The closing 0 tells libzip not to free the buffer, which still belongs to the entry. Its
        // bytes are read in zip_close(), not here.
        zip_source_t* src = zip_source_buffer(za, entry.bytes.constData(), zip_uint64_t(entry.bytes.size()), 0);
        if (!src) fail();
        const zip_int64_t index =
            zip_file_add(za, entry.name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // The archive takes over the source only when adding succeeds; after a failure it
            // still belongs to this code and has to be freed here.
            zip_source_free(src);
            fail();
        }
        if (zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, 6) != 0) fail();
    }
    // The real writing happens here, so a full disk shows up at this point. A failed zip_close()
    // leaves the archive open, and fail() then discards it.
    if (zip_close(za) != 0) fail();
}

// Into a fresh file beside the target, then moved into place: no half-written package is left
// under the target's name. `replace` allows an existing target to go.
void writePackage(const QString& path, const QList<ZipFileEntry>& entries, bool replace) {
    const QString part = path + QStringLiteral(".part");
    // Clears what an interrupted earlier export may have left under the temporary name.
    QFile::remove(part);
    try {
        writeZipEntries(part, entries);
    } catch (...) {
        QFile::remove(part);
        throw;
    }
    // QFile::rename() does not overwrite, so an old target has to go first. Without `replace`, an
    // existing target makes the rename fail and the export throws, leaving that file untouched.
    if (replace) QFile::remove(path);
    if (!QFile::rename(part, path)) {
        QFile::remove(part);
        throw StateError(L10nService::instance().t(QStringLiteral("opkgWriteFailed"), {{QStringLiteral("path"), path}}));
    }
}

// Writes compact JSON. With the replace handler, bytes that are not valid UTF-8 become the
// replacement character; the default handler would throw and end the export.
QByteArray jsonBytes(const Json& j) {
    return QByteArray::fromStdString(j.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The local paragraph of a uid, only when it is a paragraph of the given book: a package names
// the paragraphs of its own book and nothing else.
std::optional<qint64> localParaIn(AppDatabase& db, const QString& uid, qint64 bookId) {
    // An empty uid, an unknown uid and a mapping that is not a number all give no paragraph, and
    // callers skip or count such entries.
    if (uid.isEmpty()) return std::nullopt;
    const std::optional<QString> local = KqzBridge::localOf(db, QStringLiteral("para"), uid);
    if (!local) return std::nullopt;
    bool ok = false;
    const qint64 id = local->toLongLong(&ok);
    if (!ok) return std::nullopt;
    // The mapping alone is not enough, as its paragraph may be gone or sit elsewhere. If a uid
    // maps to paragraph 40 of book 3 while book 2 is being imported, the result is empty.
    const QVariant book = db.sql().scalar(QStringLiteral("SELECT book_id FROM paragraphs WHERE id = ?"), {id});
    if (!book.isValid() || book.isNull() || book.toLongLong() != bookId) return std::nullopt;
    return id;
}

// Two entries are the same highlight when "l" and "q" agree, with "ko" standing in for a missing
// "l": {"q": "abc"} gives "ko|abc". The value "c" is left out, so a change of it shows as a change
// to the same entry.
QString hlKey(const Json& e) {
    const QString l = has(e, "l") ? JsonText::field(e, "l") : QStringLiteral("ko");
    return l + QLatin1Char('|') + JsonText::field(e, "q");
}

// Highlight entries by key, keeping the place of a key's first entry.
struct HlIndex {
    QStringList keys;
    QHash<QString, Json> byKey;

    // For a repeated key the last entry wins, but it stays at the place of the first.
    void set(const Json& e) {
        const QString k = hlKey(e);
        if (!byKey.contains(k)) keys << k;
        byKey.insert(k, e);
    }
    // Both containers have to change together: `keys` holds the order and `byKey` the values. A
    // key that is set again after removal goes to the end.
    void remove(const QString& k) {
        keys.removeAll(k);
        byKey.remove(k);
    }
    bool contains(const QString& k) const { return byKey.contains(k); }
    Json at(const QString& k) const { return byKey.value(k); }
};

HlIndex indexOf(const QList<Json>& list) {
    HlIndex out;
    for (const Json& e : list) out.set(e);
    return out;
}

// Accepts seconds since 1970 or ISO text and gives UTC text with milliseconds: 86400 becomes
// midnight on 2 January 1970. A value that is neither, NULL included, becomes the epoch, so an
// exported history row still carries a readable time.
QString historyTimeText(const QVariant& v) {
    bool ok = false;
    const qint64 secs = v.toLongLong(&ok);
    QDateTime t = ok ? QDateTime::fromSecsSinceEpoch(secs, Qt::UTC) : parseIsoTime(v.toString());
    if (!t.isValid()) t = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    return isoTime(t.toUTC(), 3);
}

} // namespace

// --- the note convention ---

std::pair<QString, Json> revSplitNote(const QString& note) {
    // A stored note is the human text, then the separator, then a JSON array of items. Without a
    // separator the whole note is human text and the items are empty.
    const qsizetype at = note.indexOf(KqzBridge::kItemsSeparator);
    if (at < 0) return {note, Json::array()};
    const QString human = note.left(at);
    const Json decoded = JsonText::parse(note.mid(at + KqzBridge::kItemsSeparator.size()));
    // Text after the separator that is no array, and elements that are no objects, are dropped, so
    // callers can rely on a list of objects.
    Json items = Json::array();
    if (decoded.is_array())
        for (const Json& e : decoded)
            if (e.is_object()) items.push_back(e);
    return {human, items};
}

// The inverse of revSplitNote(). Items already packed into the note are replaced, not added to:
// "typo" with items A, packed again with items B, ends up as "typo", the separator and B. Without
// items, or with something that is no array, the note comes back unchanged.
QString revPackNote(const QString& note, const Json& items) {
    if (!items.is_array() || items.empty()) return note;
    const qsizetype at = note.indexOf(KqzBridge::kItemsSeparator);
    return (at < 0 ? note : note.left(at)) + KqzBridge::kItemsSeparator + JsonText::dump(items);
}

// In a package the items travel as a field of their own, "rationale", beside the plain note.
// _mergeSuggestions() packs them together again on the receiving side. A row without items is
// passed on as it is.
Json revExportRow(const Json& row) {
    auto [human, items] = revSplitNote(JsonText::field(row, "note"));
    if (items.empty()) return row;
    Json out = row;
    out["note"] = JsonText::str(human);
    out["rationale"] = items;
    return out;
}

// --- the service ---

BookOpkgService& BookOpkgService::instance() {
    static BookOpkgService s;
    return s;
}

BookOpkgService& bookOpkgService() {
    return BookOpkgService::instance();
}

// May be called any number of times, since each statement leaves an existing table alone. The
// export, import and lookup methods call it first because the session database can be a different
// one from the last call.
void BookOpkgService::_ensure(AppDatabase& db) {
    KqzBridge::install(db);
    auto& sql = db.sql();
    // Key and value pairs of this service; identity() keeps its generated author id here.
    sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS opkg_meta (k TEXT PRIMARY KEY, v TEXT NOT NULL)"));
    sql.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS opkg_log (id INTEGER PRIMARY KEY AUTOINCREMENT, at TEXT NOT NULL, dir TEXT NOT "
        "NULL, kind TEXT NOT NULL, book_uid TEXT NOT NULL, title TEXT NOT NULL DEFAULT '', who TEXT NOT NULL DEFAULT "
        "'', n_sug INTEGER NOT NULL DEFAULT 0, n_dec INTEGER NOT NULL DEFAULT 0, n_hist INTEGER NOT NULL DEFAULT 0, "
        "file TEXT NOT NULL DEFAULT '')"));
    // The highlights of each paragraph as they stood at the last whole-book exchange.
    // _saveHlBase() writes them and _mergeHighlights() reads them to tell which side changed
    // something.
    sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS opkg_hl_base (book_uid TEXT NOT NULL, puid TEXT NOT NULL, v "
                            "TEXT NOT NULL, PRIMARY KEY (book_uid, puid))"));
    // The updates package of each book, so that the next export finds its own earlier file.
    sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS opkg_filed (book_uid TEXT PRIMARY KEY, path TEXT NOT NULL "
                            "DEFAULT '', file_id TEXT NOT NULL DEFAULT '')"));
}

// Uses the host name up to its first dot: "desk.lan" gives "desk · Zelvora". An empty first part
// gives "PC · Zelvora".
QString BookOpkgService::_hostDisplayName(const QString& hostName) {
    QString label = hostName.section(QLatin1Char('.'), 0, 0).trimmed();
    if (label.isEmpty()) label = QStringLiteral("PC");
    return label + QStringLiteral(" · Zelvora");
}

// Gives the author id and display name that mark a package. The user id from the settings comes
// first, then the author known to the bridge, then an id generated for this database. The import
// compares this id with a package's author to recognise the user's own packages, so it has to stay
// the same between calls.
std::pair<QString, QString> BookOpkgService::identity(AppDatabase& db) {
    _ensure(db);
    QString id = appSettings().userId().trimmed();
    if (!id.isEmpty()) {
        const QString name = appSettings().userName().trimmed();
        // An id without a name serves as its own display name, so a package always names a sender.
        return {id, name.isEmpty() ? id : name};
    }
    id = KqzBridge::meta(db, QStringLiteral("author")).value_or(QString()).trimmed();
    if (!id.isEmpty()) {
        const QString name = KqzBridge::meta(db, QStringLiteral("author_name")).value_or(QString()).trimmed();
        return {id, name.isEmpty() ? id : name};
    }
    id = db.sql().scalar(QStringLiteral("SELECT v FROM opkg_meta WHERE k = 'author'")).toString();
    // The id is made once and stored, so later calls find it. The alphabet has exactly 32
    // characters, matching bounded(32), and leaves out l, o, 0 and 1, which are easily confused.
    // Twelve characters of 5 bits give 60 random bits after the leading "o".
    if (id.isEmpty()) {
        static const QString alphabet = QStringLiteral("abcdefghijkmnpqrstuvwxyz23456789");
        id = QStringLiteral("o");
        for (int i = 0; i < 12; ++i) id += alphabet.at(int(QRandomGenerator::system()->bounded(32)));
        db.sql().exec(QStringLiteral("INSERT OR REPLACE INTO opkg_meta (k, v) VALUES ('author', ?)"), {id});
    }
    return {id, _hostDisplayName(QSysInfo::machineHostName())};
}

// Replaces the characters that Windows does not allow in file names, two of which would also act
// as path separators: "A/B: 1" becomes "A_B_ 1".
QString BookOpkgService::_safeTitle(const QString& title) {
    QString out = title;
    for (const QChar c : QStringLiteral("\\/:*?\"<>|")) out.replace(c, QLatin1Char('_'));
    return out.trimmed();
}

// Local time down to the minute. Two exports within one minute get the same stamp, and
// _uniquePath() then keeps their names apart.
QString BookOpkgService::_stamp() {
    const QDateTime now = QDateTime::currentDateTime();
    return QString::number(now.date().year()) + now.toString(QStringLiteral("MMdd_HHmm"));
}

// The "exports" folder of the active workspace, made on demand, or the temporary folder when no
// workspace is active. The result can thus change between two exports, which exportUpdates()
// allows for.
QString BookOpkgService::_outDir() {
    auto& ws = DatabaseWorkspaceService::instance();
    if (const auto active = ws.activeWorkspace()) {
        const QString dir = QDir(active->rootPath()).filePath(QStringLiteral("exports"));
        QDir().mkpath(dir);
        return dir;
    }
    return StandardFolders::temporary();
}

// Takes the first free name: "name.qrvpkg", then "name(2).qrvpkg", "name(3).qrvpkg" and so on.
QString BookOpkgService::_uniquePath(const QString& base) {
    const QDir dir(_outDir());
    QString path = dir.filePath(base + QStringLiteral(".qrvpkg"));
    for (int n = 2; QFileInfo::exists(path); ++n) path = dir.filePath(QStringLiteral("%1(%2).qrvpkg").arg(base).arg(n));
    return path;
}

// Mind the order of the counts: the parameters run history, suggestions, decisions, while the
// columns run suggestions, decisions, history. Exports pass no decision count.
void BookOpkgService::_log(AppDatabase& db, const QString& dir, const QString& kind, const QString& bookUid,
                           const QString& title, const QString& who, const QString& file, int nHist, int nSug,
                           int nDec) {
    db.sql().exec(QStringLiteral("INSERT INTO opkg_log (at, dir, kind, book_uid, title, who, n_sug, n_dec, n_hist, "
                                 "file) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {isoUtcNow(3), dir, kind, bookUid, title, who, nSug, nDec, nHist, file});
}

Json BookOpkgService::_revBlock(AppDatabase& db, qint64 bookId) {
    auto& sql = db.sql();
    // Has to come before the queries: they join kqz_ids, and a paragraph without an entry there
    // would be left out without notice.
    const QString bookUid = KqzBridge::ensureBookIds(db, bookId);
    // `local` holds the ids as text, so the paragraph id is cast to text for the join.
    const QList<QVariantMap> paras = sql.query(
        QStringLiteral("SELECT p.id AS pid, i.uid AS uid, p.number AS num, p.body_ko AS ko, p.body_en AS en FROM "
                       "paragraphs p JOIN kqz_ids i ON i.kind = 'para' AND i.local = CAST(p.id AS TEXT) WHERE "
                       "p.book_id = ? ORDER BY p.order_index, p.id"),
        {bookId});
    const QList<QVariantMap> sugs = sql.query(
        QStringLiteral("SELECT sid, uid, book_uid, text, base, author, author_name, created_at, status, decided_by, "
                       "decided_name, decided_at, note FROM kqz_suggestions WHERE book_uid = ? ORDER BY created_at"),
        {bookUid});
    QList<QVariantMap> hist;
    if (!paras.isEmpty())
        hist = sql.query(QStringLiteral("SELECT i.uid AS uid, h.field_name AS field, h.old_value AS old, h.new_value "
                                        "AS new, h.note AS note, h.changed_at AS at FROM paragraph_histories h JOIN "
                                        "paragraphs p ON p.id = h.paragraph_id JOIN kqz_ids i ON i.kind = 'para' AND "
                                        "i.local = CAST(h.paragraph_id AS TEXT) WHERE p.book_id = ? ORDER BY h.id"),
                         {bookId});

    // Collects the uids that have a suggestion or a history row. Only these paragraphs get their
    // text into "paraInfo" below, so an updates package does not carry the whole book.
    QSet<QString> touched;
    Json sugList = Json::array();
    for (const QVariantMap& r : sugs) {
        Json row = Json::object();
        for (const char* c : {"sid", "uid", "book_uid", "text", "base", "author", "author_name", "created_at",
                              "status", "decided_by", "decided_name", "decided_at", "note"})
            row[c] = fromVariant(r.value(QString::fromLatin1(c)));
        // revExportRow() moves packed items out of the note before the row enters the package.
        sugList.push_back(revExportRow(row));
        touched.insert(r.value(QStringLiteral("uid")).toString());
    }
    Json histList = Json::array();
    for (const QVariantMap& h : hist) {
        // A NULL note stays null in the package, whereas a NULL in the other text fields is
        // written as empty text.
        const QVariant note = h.value(QStringLiteral("note"));
        histList.push_back(Json{{"para", JsonText::str(h.value(QStringLiteral("uid")).toString())},
                                {"field", JsonText::str(h.value(QStringLiteral("field")).toString())},
                                {"old", JsonText::str(h.value(QStringLiteral("old")).toString())},
                                {"new", JsonText::str(h.value(QStringLiteral("new")).toString())},
                                {"note", note.isNull() ? Json(nullptr) : JsonText::str(note.toString())},
                                {"at", JsonText::str(historyTimeText(h.value(QStringLiteral("at"))))}});
        touched.insert(h.value(QStringLiteral("uid")).toString());
    }
    // A suggestion without a uid adds the empty text to the set, and that names no paragraph.
    touched.remove(QString());

    Json map = Json::object();
    Json info = Json::object();
    const auto& extras = ParagraphExtrasService::instance();
    for (const QVariantMap& p : paras) {
        const qint64 pid = p.value(QStringLiteral("pid")).toLongLong();
        const QString uid = p.value(QStringLiteral("uid")).toString();
        // Maps the sender's paragraph id to the shared uid, as in {"17": "<uid>"}, for every
        // paragraph found and not just the touched ones. The receiver needs it to translate the
        // ids used in the manifest's "paragraphs" and "extras".
        map[std::to_string(pid)] = JsonText::str(uid);
        if (!touched.contains(uid)) continue;
        // A user note that is not blank takes the place of the Korean body. _bodyDiffs() uses the
        // same rule, so both sides mean the same text.
        const QString note = extras.userNoteOf(pid);
        info[uid.toStdString()] =
            Json{{"number", JsonText::str(p.value(QStringLiteral("num")).toString())},
                 {"ko", JsonText::str(note.trimmed().isEmpty() ? p.value(QStringLiteral("ko")).toString() : note)},
                 {"en", JsonText::str(p.value(QStringLiteral("en")).toString())}};
    }
    // Both exports copy from this block; "paraInfo" goes into the updates package only.
    return Json{{"book", JsonText::str(bookUid)},
                {"paras", map},
                {"suggestions", sugList},
                {"hist", histList},
                {"paraInfo", info}};
}

QCoro::Task<QString> BookOpkgService::_exportBook(qint64 bookId) {
    if (_exporter) {
        // Copied into the coroutine's own frame, so that the callable stays alive across the
        // co_await even if the member is replaced meanwhile.
        BookExporter exporter = _exporter;
        co_return co_await exporter(bookId);
    }
    co_return co_await bookPackageService().exportBook(bookId);
}

// Lets the ordinary exporter write the book into a temporary file, then rebuilds that archive with
// an extended manifest. The other entries are moved over unchanged, so the result can still be
// installed as a book package.
QCoro::Task<QString> BookOpkgService::exportRoundTrip(qint64 bookId) {
    _ensure(database());
    const QString temp = co_await _exportBook(bookId);
    // The session database may have been switched while the book package was written.
    AppDatabase& db = database();
    QString path;
    try {
        QList<ZipFileEntry> entries = readZipFileEntries(temp);
        QList<ZipFileEntry> out;
        std::optional<Json> manifest;
        for (ZipFileEntry& e : entries) {
            if (zipEntryLastComponent(e.name) == kBookManifest) {
                JsonReader::Result parsed = PackageJson::read(e.bytes);
                if (!parsed.value.is_object())
                    throw StateError(L10nService::instance().tr(QStringLiteral("opkgNoManifest")));
                manifest = std::move(parsed.value);
            } else {
                out.append(std::move(e));
            }
        }
        if (!manifest) throw StateError(L10nService::instance().tr(QStringLiteral("opkgNoManifest")));
        const auto [author, name] = identity(db);
        const Json block = _revBlock(db, bookId);
        // Starts from the exporter's own "sync" object and overwrites single keys, so its other
        // fields survive.
        Json sync = objOr(*manifest, "sync");
        sync["book"] = block["book"];
        sync["paras"] = block["paras"];
        sync["suggestions"] = block["suggestions"];
        sync["author"] = JsonText::str(author);
        sync["authorName"] = JsonText::str(name);
        (*manifest)["sync"] = sync;
        (*manifest)["opkg"] = Json{{"v", 1},
                                   {"kind", "book"},
                                   {"author", JsonText::str(author)},
                                   {"authorName", JsonText::str(name)},
                                   {"at", JsonText::str(isoUtcNow(3))}};
        (*manifest)["opkgHist"] = block["hist"];
        // The manifest goes in last, under its plain name without a folder, after the original one
        // was held back in the loop above.
        out.append(ZipFileEntry{kBookManifest, jsonBytes(*manifest)});

        const Json& book = objOr(*manifest, "book");
        const QString ko = JsonText::field(book, "titleKo");
        const QString title = ko.isEmpty() ? JsonText::field(book, "titleEn") : ko;
        // The time stamp and the uniqueness check give each whole-book export a file of its own,
        // so the write below passes false for `replace`.
        path = _uniquePath(_safeTitle(title) + QLatin1Char('_') + _stamp());
        writePackage(path, out, false);
        const QString bookUid = JsonText::field(block, "book");
        // Saved once the package is written: what leaves now is the state that the next import's
        // highlights are compared with. Saving it before a write that fails would record an
        // exchange that did not take place.
        _saveHlBase(db, bookUid, bookId);
        _log(db, QStringLiteral("out"), QStringLiteral("book"), bookUid, title, name, path,
             int(block["hist"].size()), int(block["suggestions"].size()));
    } catch (...) {
        // The intermediate book package is removed on failure here and on success below.
        QFile::remove(temp);
        throw;
    }
    QFile::remove(temp);
    debugLog("OPKG", QStringLiteral("exported: kind=book path=%1").arg(path));
    co_return path;
}

QCoro::Task<QString> BookOpkgService::exportUpdates(qint64 bookId) {
    // This coroutine has no suspension point, so, unlike in exportRoundTrip(), one database
    // reference serves from start to end.
    AppDatabase& db = database();
    _ensure(db);
    const std::optional<Book> book = ScriptureRepository::instance().getBook(bookId);
    if (!book) throw StateError(L10nService::instance().tr(QStringLiteral("opkgNoBook")));
    const auto [author, name] = identity(db);
    const Json block = _revBlock(db, bookId);
    const QString title = book->titleKo.isEmpty() ? book->titleEn : book->titleKo;
    // The book's origin code goes first, if it has one; the local code is the fallback.
    const QString code = ParagraphExtrasService::instance().bookOriginCode(bookId).value_or(book->code);
    const QString at = isoUtcNow(3);
    // Carries no full text: the kind "updates" tells the receiver that the book has to be there
    // already, and importOpkg() refuses the package otherwise.
    const Json manifest{{"format", 1},
                        {"opkg",
                         Json{{"v", 1},
                              {"kind", "updates"},
                              {"author", JsonText::str(author)},
                              {"authorName", JsonText::str(name)},
                              {"at", JsonText::str(at)}}},
                        {"book",
                         Json{{"code", JsonText::str(code)},
                              {"titleKo", JsonText::str(book->titleKo)},
                              {"titleEn", JsonText::str(book->titleEn)}}},
                        {"sync",
                         Json{{"book", block["book"]},
                              {"paras", block["paras"]},
                              {"suggestions", block["suggestions"]},
                              {"author", JsonText::str(author)},
                              {"authorName", JsonText::str(name)}}},
                        {"opkgHist", block["hist"]},
                        {"paraInfo", block["paraInfo"]}};
    const QString bookUid = JsonText::field(block, "book");

    // This book's earlier file is found through the book, never through a name that another
    // book or the user may have used too.
    const QString dir = _outDir();
    const QString base = QStringLiteral("Proofreading_") + _safeTitle(title);
    const QString recorded =
        db.sql().scalar(QStringLiteral("SELECT path FROM opkg_filed WHERE book_uid = ?"), {bookUid}).toString();
    QString path;
    // The recorded file is used again only while it lies in the current output folder and its name
    // still begins with this title. After a switch of workspace or a new title a fresh name is
    // taken: "Proofreading_A" is not reused for a book now called B. The prefix test also accepts
    // a numbered name such as "Proofreading_A(2)".
    if (!recorded.isEmpty() && QFileInfo(recorded).absolutePath() == QFileInfo(dir).absoluteFilePath() &&
        QFileInfo(recorded).fileName().startsWith(base))
        path = recorded;
    else
        path = _uniquePath(base);
    // `replace` is true because a reused path normally has the previous export in it.
    writePackage(path, {ZipFileEntry{kUpdatesManifest, jsonBytes(manifest)}}, true);
    // On conflict only the path changes, so the file_id from an earlier export survives. The row
    // has to exist before _fileInLibrary(), which reads file_id from it and stores a new one with
    // a plain UPDATE.
    db.sql().exec(QStringLiteral("INSERT INTO opkg_filed (book_uid, path) VALUES (?, ?) ON CONFLICT(book_uid) DO "
                                 "UPDATE SET path = excluded.path"),
                  {bookUid, path});
    _fileInLibrary(db, bookUid, bookId, path);
    _log(db, QStringLiteral("out"), QStringLiteral("updates"), bookUid, title, name, path, int(block["hist"].size()),
         int(block["suggestions"].size()));
    co_return path;
}

// Keeps one copy of the updates package in the library. A copy filed earlier gets new content in
// place and so keeps its id and position; otherwise the package is added to a node the book is
// linked to.
void BookOpkgService::_fileInLibrary(AppDatabase& db, const QString& bookUid, qint64 bookId, const QString& path) {
    auto& sql = db.sql();
    auto& tree = LibraryTreeRepository::instance();
    const QString fileId =
        sql.scalar(QStringLiteral("SELECT file_id FROM opkg_filed WHERE book_uid = ?"), {bookUid}).toString();
    if (!fileId.isEmpty()) {
        // A copy that was deleted or lies in the trash is not found here, and a new one is filed
        // instead.
        const std::optional<QVariantMap> row =
            sql.queryOne(QStringLiteral("SELECT id, path FROM library_files WHERE id = ? AND node_id <> ?"),
                         {fileId, LibraryTreeRepository::trashId});
        if (row) {
            const QString target = row->value(QStringLiteral("path")).toString();
            // QFile::copy() refuses to overwrite, so the old copy has to be removed first.
            QFile::remove(target);
            if (!QFile::copy(path, target))
                throw StateError(
                    L10nService::instance().t(QStringLiteral("opkgWriteFailed"), {{QStringLiteral("path"), target}}));
            // The size is stored in the row, so it has to follow the new content, and the tree is
            // reloaded to show it.
            sql.exec(QStringLiteral("UPDATE library_files SET bytes = ? WHERE id = ?"), {QFileInfo(target).size(), fileId});
            tree.reload();
            return;
        }
    }
    const QVariant node =
        sql.scalar(QStringLiteral("SELECT node_id FROM library_book_links WHERE book_id = ? LIMIT 1"), {bookId});
    // A book that is linked to no node gets no library copy; the exported file itself stays where
    // it was written.
    if (!node.isValid() || node.isNull()) return;
    const std::optional<LibraryFileItem> item = tree.addFileToNode(node.toString(), path);
    // Remembering the id is what lets the next export take the branch above instead of filing a
    // second copy.
    if (item) sql.exec(QStringLiteral("UPDATE opkg_filed SET file_id = ? WHERE book_uid = ?"), {item->id, bookUid});
}

// --- reading ---

std::optional<Json> BookOpkgService::readManifest(const QString& path) {
    // For callers that only need a usable manifest: a file that cannot be read, faulty JSON and
    // JSON that is no object all give an empty result. importOpkg() uses the checked variant,
    // because it reports these cases differently.
    std::optional<JsonReader::Result> read = readManifestChecked(path);
    if (!read || !read->ok() || !read->value.is_object()) return std::nullopt;
    return std::move(read->value);
}

std::optional<JsonReader::Result> BookOpkgService::readManifestChecked(const QString& path) {
    QList<ZipFileEntry> entries;
    try {
        // Both limits are 128 MiB, or 134217728 bytes: the filter lets nothing but manifests
        // through, so the total needs no room for other entries.
        const ZipLimits limits{.maxEntryBytes = kMaxManifestBytes, .maxTotalBytes = kMaxManifestBytes};
        // Only manifest entries are inflated; the first of them in archive order counts.
        entries = readZipFileEntries(path, limits, [](const QString& name) { return isOpkgManifestName(name); });
    } catch (const std::exception& e) {
        // An archive that cannot be read, or one over the limits, is logged and becomes an empty
        // result, which importOpkg() reports as no proofreading package.
        debugLog("OPKG", QStringLiteral("unreadable: %1").arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
    if (entries.isEmpty()) return std::nullopt;
    return PackageJson::read(entries.first().bytes);
}

// A package without a kind counts as a whole book, so a plain book package without an "opkg"
// object is imported that way.
QString BookOpkgService::kindOf(const Json& manifest) {
    const Json& opkg = objOr(manifest, "opkg");
    return has(opkg, "kind") ? JsonText::field(opkg, "kind") : QStringLiteral("book");
}

// Finds the book through the shared uid, never through title or code. The row is looked up as
// well, because a mapping may still name a book that has been deleted; such a book counts as not
// being here.
std::optional<qint64> BookOpkgService::localBookOf(const Json& manifest) {
    const QString uid = JsonText::field(objOr(manifest, "sync"), "book");
    if (uid.isEmpty()) return std::nullopt;
    AppDatabase& db = database();
    _ensure(db);
    const std::optional<QString> local = KqzBridge::localOf(db, QStringLiteral("book"), uid);
    if (!local) return std::nullopt;
    bool ok = false;
    const qint64 id = local->toLongLong(&ok);
    if (!ok || !db.sql().queryOne(QStringLiteral("SELECT id FROM books WHERE id = ?"), {id})) return std::nullopt;
    return id;
}

// --- the import ---

QCoro::Task<OpkgResult> BookOpkgService::importOpkg(QString path) {
    _ensure(database());
    // Reading and parsing a large manifest takes time, so it runs on a pool thread while the
    // caller's thread stays free.
    QFuture<std::optional<JsonReader::Result>> future = QtConcurrent::run(&BookOpkgService::readManifestChecked, path);
    co_await future;
    // Taken, not copied: a copy of the tree would walk it recursively here.
    const std::optional<JsonReader::Result> found = future.takeResult();
    // Text that is no JSON at all is no proofreading package; JSON past the bounds is a damaged one.
    if (!found || found->fault == JsonReader::Fault::syntax) {
        if (found) debugLog("OPKG", QStringLiteral("no JSON: %1").arg(QString::fromStdString(found->detail)));
        throw StateError(L10nService::instance().tr(QStringLiteral("opkgNotOpkg")));
    }
    const JsonReader::Result& read = *found;
    if (!read.ok())
        throw StateError(L10nService::instance().t(QStringLiteral("opkgDamaged"),
                                                   {{QStringLiteral("error"), PackageJson::reason(read.fault, read.detail)}}));
    if (!read.value.is_object()) throw StateError(L10nService::instance().tr(QStringLiteral("opkgNotOpkg")));
    const Json& manifest = read.value;
    // Has to come before the book is installed or anything is merged, since the code below reads
    // the fields without testing their types again.
    checkShape(manifest);

    OpkgResult r;
    r.kind = kindOf(manifest);
    const Json& sync = objOr(manifest, "sync");
    const Json& opkg = objOr(manifest, "opkg");
    const QString bookUid = JsonText::field(sync, "book");
    // The "opkg" object is asked first and "sync" second. For the name, the author id is the last
    // resort.
    const QString author = has(opkg, "author") ? JsonText::field(opkg, "author") : JsonText::field(sync, "author");
    r.from = has(opkg, "authorName") ? JsonText::field(opkg, "authorName")
                                     : (has(sync, "authorName") ? JsonText::field(sync, "authorName") : author);
    const Json& book = objOr(manifest, "book");
    r.title = JsonText::field(book, "titleKo").isEmpty() ? JsonText::field(book, "titleEn") : JsonText::field(book, "titleKo");
    const bool roundTrip = r.kind == QLatin1String("book");

    // If the book is here, the package is merged into it. If not, only a whole-book package can
    // install it; an updates package has no text to build a book from and is refused.
    if (const std::optional<qint64> local = localBookOf(manifest)) {
        r.bookId = *local;
    } else {
        if (!roundTrip) throw StateError(L10nService::instance().tr(QStringLiteral("opkgBookNotHere")));
        r.bookId = co_await bookPackageService().importPackage(path);
        r.newBook = true;
    }

    // Fetched after the last co_await, because the session database may have been switched during
    // the waits. From here on nothing suspends.
    AppDatabase& db = database();
    const QString localAuthor = identity(db).first;
    // One transaction for all merges and the log row: an exception in any of them takes back the
    // database changes of the others.
    db.sql().transaction([&] {
        // A book installed a moment ago has its text from this very package, so there is nothing
        // to compare; the history merge below is left out for it too.
        if (roundTrip && !r.newBook)
            r.newSug += _bodyDiffs(db, manifest, bookUid, r.bookId, author, r.from, localAuthor);
        // Runs for both kinds of package and also for a new book. The count adds to what
        // _bodyDiffs() found.
        const auto [added, decided] = _mergeSuggestions(db, bookUid, arrOr(sync, "suggestions"));
        r.newSug += added;
        r.decided = decided;
        if (!r.newBook) {
            const auto [inserted, unmatched] =
                _mergeHist(db, arrOr(manifest, "opkgHist"), r.from, author, localAuthor, r.bookId);
            r.hist = inserted;
            r.unmatched = unmatched;
        }
        // Last: the highlights also live in the extras' memory, which a rollback would not restore.
        if (roundTrip) {
            if (r.newBook)
                _saveHlBase(db, bookUid, r.bookId);
            else
                _mergeHighlights(db, manifest, bookUid, r.bookId, r.from);
        }
        _log(db, QStringLiteral("in"), r.kind, bookUid, r.title, r.from, path, r.hist, r.newSug, r.decided);
    });
    debugLog("OPKG", QStringLiteral("imported: book=%1 sug=%2 dec=%3 hist=%4")
                         .arg(r.bookId)
                         .arg(r.newSug)
                         .arg(r.decided)
                         .arg(r.hist));
    co_return r;
}

int BookOpkgService::_bodyDiffs(AppDatabase& db, const Json& manifest, const QString& bookUid, qint64 bookId,
                                const QString& authorId, const QString& authorName, const QString& localAuthor) {
    // A package without an author gives no one to credit, and the user's own package would turn
    // older text of their own into suggestions.
    if (authorId.isEmpty() || authorId == localAuthor) return 0;
    const Json& paras = objOr(objOr(manifest, "sync"), "paras");
    const Json& notes = objOr(objOr(manifest, "extras"), "userNote");
    const auto& extras = ParagraphExtrasService::instance();
    int count = 0;
    for (const Json& p : arrOr(manifest, "paragraphs")) {
        // Goes from the sender's row id over the shared uid to the local row: their paragraph 17
        // may be 203 here. Paragraphs without a counterpart in this book are skipped.
        const std::string id = JsonText::field(p, "id").toStdString();
        const QString uid = JsonText::field(paras, id.c_str());
        const std::optional<qint64> local = localParaIn(db, uid, bookId);
        if (!local) continue;
        const QString note = JsonText::field(notes, id.c_str());
        // On both sides a user note that is not blank stands in for the body, so like is compared
        // with like.
        const QString theirs = note.trimmed().isEmpty() ? JsonText::field(p, "bodyKo") : note;
        QString mine = db.sql().scalar(QStringLiteral("SELECT body_ko FROM paragraphs WHERE id = ?"), {*local}).toString();
        const QString myNote = extras.userNoteOf(*local);
        if (!myNote.trimmed().isEmpty()) mine = myNote;
        // An empty text from the sender is not taken as a wish to delete, and a difference in
        // outer white space alone is no difference.
        if (theirs.trimmed().isEmpty() || theirs.trimmed() == mine.trimmed()) continue;
        // The local text goes in as the base of the suggestion, and only those that
        // addSuggestion() reports as added are counted.
        if (KqzBridge::addSuggestion(db, authorId, authorName, mine, bookUid, theirs, uid)) ++count;
    }
    return count;
}

// Suggestions are matched by sid. An unknown one is added, a locally open one takes over the
// sender's decision, and where both sides have decided, the later decision wins. Entries without a
// sid cannot be matched and are skipped. Returns the counts of added and newly decided ones.
std::pair<int, int> BookOpkgService::_mergeSuggestions(AppDatabase& db, const QString& bookUid, const Json& list) {
    auto& sql = db.sql();
    int added = 0;
    int decided = 0;
    const QString now = isoUtcNow(3);
    for (const Json& e : list) {
        const QString sid = JsonText::field(e, "sid");
        if (sid.isEmpty()) continue;
        // checkShape() does not cover this field, but revPackNote() ignores whatever is not an
        // array.
        const Json rationale = has(e, "rationale") ? e["rationale"] : Json();
        const QString note = revPackNote(JsonText::field(e, "note"), rationale);
        const QString status = JsonText::field(e, "status");
        const std::optional<QVariantMap> row =
            sql.queryOne(QStringLiteral("SELECT status, decided_at FROM kqz_suggestions WHERE sid = ?"), {sid});
        if (!row) {
            // An open suggestion with packed items is offered to evolveRevision() first. A result
            // with a value means it was dealt with there, and it is counted when that value is
            // true; an empty result falls through to the plain insert.
            if ((status.isEmpty() || status == QLatin1String("open")) && note.contains(KqzBridge::kItemsSeparator)) {
                const std::optional<bool> evolved =
                    KqzBridge::evolveRevision(db, JsonText::field(e, "author"), JsonText::field(e, "author_name"), JsonText::field(e, "base"), note, sid,
                                              JsonText::field(e, "text"), JsonText::field(e, "uid"));
                if (evolved) {
                    if (*evolved) ++added;
                    continue;
                }
            }
            // A decision time from the file that is not a past time of ours is not kept: it would
            // stand against every later decision.
            QString decidedAt = JsonText::field(e, "decided_at");
            if (!decidedAt.isEmpty() && !trustedTime(decidedAt)) decidedAt = now;
            sql.exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, book_uid, text, base, author, "
                                    "author_name, created_at, status, decided_by, decided_name, decided_at, note) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {sid, JsonText::field(e, "uid"), bookUid, JsonText::field(e, "text"), JsonText::field(e, "base"), JsonText::field(e, "author"),
                      JsonText::field(e, "author_name"), JsonText::field(e, "created_at"), status.isEmpty() ? QStringLiteral("open") : status,
                      JsonText::field(e, "decided_by"), JsonText::field(e, "decided_name"), decidedAt, note});
            ++added;
            continue;
        }
        // A missing status counts as open, here as well as in the package.
        const QString local = row->value(QStringLiteral("status")).isNull()
                                  ? QStringLiteral("open")
                                  : row->value(QStringLiteral("status")).toString();
        const QString localAt = row->value(QStringLiteral("decided_at")).toString();
        // A package can bring a decision but cannot take one back: an open status from the sender
        // leaves the local one as it is, and equal decisions need no update.
        if (status.isEmpty() || status == QLatin1String("open") || status == local) continue;
        QString theirAt = JsonText::field(e, "decided_at");
        const std::optional<QDateTime> trusted = trustedTime(theirAt);
        if (local != QLatin1String("open")) {
            // Only a valid, past time later than ours overrides a local decision.
            if (!trusted) continue;
            const QDateTime mine = parseIsoTime(localAt);
            // With a local decision at 10:00, one from 09:00 or 10:00 is ignored and one from
            // 11:00 is taken. If the local time does not parse, the two texts are compared
            // instead, and any trusted time wins over an empty one.
            if (mine.isValid() ? !(*trusted > mine) : !(theirAt > localAt)) continue;
        } else if (!trusted) {
            // Nothing local stands against this decision, so it is accepted, but with the time of
            // import in place of the time that could not be trusted.
            theirAt = now;
        }
        // Only the decision and the note are taken over; the text, base and author of the local
        // row stay.
        sql.exec(QStringLiteral("UPDATE kqz_suggestions SET status = ?, decided_by = ?, decided_name = ?, "
                                "decided_at = ?, note = ? WHERE sid = ?"),
                 {status, JsonText::field(e, "decided_by"), JsonText::field(e, "decided_name"), theirAt, note, sid});
        ++decided;
    }
    return {added, decided};
}

std::pair<int, int> BookOpkgService::_mergeHist(AppDatabase& db, const Json& list, const QString& authorName,
                                                const QString& authorId, const QString& localAuthor, qint64 bookId) {
    auto& sql = db.sql();
    int inserted = 0;
    int unmatched = 0;
    for (const Json& h : list) {
        const std::optional<qint64> local = localParaIn(db, JsonText::field(h, "para"), bookId);
        // Counted and reported in the result, so that the user can learn of history that found no
        // paragraph here.
        if (!local) {
            ++unmatched;
            continue;
        }
        // A time that does not parse, or lies ahead, becomes the moment of import.
        const qint64 at = trustedTime(JsonText::field(h, "at")).value_or(QDateTime::currentDateTimeUtc()).toSecsSinceEpoch();
        const QString field = JsonText::field(h, "field");
        const QString oldValue = JsonText::field(h, "old");
        const QString newValue = JsonText::field(h, "new");
        // The same change to the same field of the same paragraph is taken as already known. Time
        // and note are not compared, so importing a package twice adds nothing the second time.
        if (sql.queryOne(QStringLiteral("SELECT id FROM paragraph_histories WHERE paragraph_id = ? AND field_name = ? "
                                        "AND old_value = ? AND new_value = ? LIMIT 1"),
                         {*local, field, oldValue, newValue}))
            continue;
        QString note = JsonText::field(h, "note");
        // Marks another person's change with the sender's name, as "[name]", but only where the
        // entry has no note of its own.
        if (note.isEmpty() && authorId != localAuthor) note = QLatin1Char('[') + authorName + QLatin1Char(']');
        // An empty note is stored as NULL, and the time as whole seconds, the form
        // historyTimeText() turns back into text on export.
        sql.exec(QStringLiteral("INSERT INTO paragraph_histories (paragraph_id, field_name, old_value, new_value, "
                                "note, changed_at) VALUES (?, ?, ?, ?, ?, ?)"),
                 {*local, field, oldValue, newValue, note.isEmpty() ? QVariant() : QVariant(note), at});
        ++inserted;
    }
    return {inserted, unmatched};
}

// Tolerant on purpose of its input: blank text, JSON that is no array and elements that are no
// objects give an empty or shorter list instead of an error.
QList<Json> BookOpkgService::_hlList(const QString& text) {
    QList<Json> out;
    if (text.trimmed().isEmpty()) return out;
    const Json parsed = JsonText::parse(text);
    if (!parsed.is_array()) return out;
    for (const Json& e : parsed)
        if (e.is_object()) out.append(e);
    return out;
}

// Merges three states for each paragraph: the base saved at the last exchange, theirs from the
// package and mine from the local data. The base tells who changed what: without it, a highlight
// the sender removed could not be told from one added here since.
void BookOpkgService::_mergeHighlights(AppDatabase& db, const Json& manifest, const QString& bookUid, qint64 bookId,
                                       const QString& authorName) {
    auto& sql = db.sql();
    auto& extras = ParagraphExtrasService::instance();
    const Json& paras = objOr(objOr(manifest, "sync"), "paras");
    QStringList order;
    QHash<QString, QList<Json>> theirs;
    for (const auto& [key, value] : objOr(objOr(manifest, "extras"), "highlights").items()) {
        const QString uid = JsonText::field(paras, key.c_str());
        if (uid.isEmpty()) continue;
        if (!theirs.contains(uid)) order << uid;
        // The list may come as an array or as a string that contains the array's JSON; both end up
        // as the same text for _hlList().
        theirs.insert(uid, _hlList(value.is_string() ? JsonText::qstr(value.get<std::string>()) : JsonText::dump(value)));
    }
    QHash<QString, QList<Json>> base;
    for (const QVariantMap& row :
         sql.query(QStringLiteral("SELECT puid, v FROM opkg_hl_base WHERE book_uid = ?"), {bookUid})) {
        const QString uid = row.value(QStringLiteral("puid")).toString();
        base.insert(uid, _hlList(row.value(QStringLiteral("v")).toString()));
        // Adds the paragraphs that only the base knows. If the sender removed all highlights of a
        // paragraph, the package may not mention it at all, and the removal would go unnoticed
        // without this.
        if (!order.contains(uid)) order << uid;
    }
    for (const QString& uid : order) {
        const std::optional<qint64> pid = localParaIn(db, uid, bookId);
        if (!pid) continue;
        const HlIndex b = indexOf(base.value(uid));
        const HlIndex t = indexOf(theirs.value(uid));
        HlIndex mine;
        for (const WqmHighlight& h : extras.highlightsOf(*pid)) mine.set(h.toJson());
        QStringList adds;
        QStringList removes;
        for (const QString& k : t.keys) {
            const Json te = t.at(k);
            const QString tc = JsonText::field(te, "c");
            // Not in the base means that the sender added it. An identical local entry needs
            // nothing; a local entry with another "c" is replaced by theirs.
            if (!b.contains(k)) {
                if (mine.contains(k) && JsonText::field(mine.at(k), "c") == tc) continue;
                mine.set(te);
                adds << QStringLiteral("+[") + tc + QStringLiteral("] ") + JsonText::field(te, "q");
            } else {
                const QString bc = JsonText::field(b.at(k), "c");
                // The sender left this entry as it was, so a local change to it, or its local
                // removal, stands.
                if (bc == tc) continue;
                // The sender's change is applied only where the local entry still equals the base.
                // With base y, theirs g and mine y the result is g; with mine r it stays r.
                if (mine.contains(k) && JsonText::field(mine.at(k), "c") == bc) {
                    mine.set(te);
                    adds << QStringLiteral("~[") + tc + QStringLiteral("] ") + JsonText::field(te, "q");
                }
            }
        }
        // In the base but no longer in the package means that the sender removed it. It is removed
        // here too, even if its "c" was changed locally in the meantime.
        for (const QString& k : b.keys) {
            if (t.contains(k) || !mine.contains(k)) continue;
            mine.remove(k);
            removes << QStringLiteral("\u2212[") + JsonText::field(b.at(k), "c") + QStringLiteral("] ") + JsonText::field(b.at(k), "q");
        }
        // Without this, each import would store the same highlights again and add an empty history
        // row.
        if (adds.isEmpty() && removes.isEmpty()) continue;
        QList<WqmHighlight> list;
        // Entries that fromJson() cannot read are left out of the stored list.
        for (const QString& k : mine.keys)
            if (const auto h = WqmHighlight::fromJson(mine.at(k))) list << *h;
        extras.setHighlights(*pid, list);
        // Records the merge in the paragraph's history as one row, a line per change: "+" for
        // added, "~" for changed, a minus sign for removed. The note names the sender in brackets.
        sql.exec(QStringLiteral("INSERT INTO paragraph_histories (paragraph_id, field_name, old_value, new_value, "
                                "note, changed_at) VALUES (?, 'highlight', '', ?, ?, ?)"),
                 {*pid, (adds + removes).join(QLatin1Char('\n')), QLatin1Char('[') + authorName + QLatin1Char(']'),
                  nowSeconds()});
    }
    // The merged state becomes the new base, so the next import counts only what changes from here
    // on. It has to follow the loop, as it replaces the rows and reads the highlights just stored.
    _saveHlBase(db, bookUid, bookId);
}

// Replaces the whole base of the book with the current highlights. Deleting first matters: a
// paragraph that has lost its highlights would otherwise keep its old row.
void BookOpkgService::_saveHlBase(AppDatabase& db, const QString& bookUid, qint64 bookId) {
    auto& sql = db.sql();
    const auto& extras = ParagraphExtrasService::instance();
    sql.exec(QStringLiteral("DELETE FROM opkg_hl_base WHERE book_uid = ?"), {bookUid});
    for (const QVariantMap& row : sql.query(QStringLiteral("SELECT p.id AS pid, i.uid AS uid FROM paragraphs p JOIN "
                                                           "kqz_ids i ON i.kind = 'para' AND i.local = CAST(p.id AS "
                                                           "TEXT) WHERE p.book_id = ?"),
                                            {bookId})) {
        const QList<WqmHighlight> list = extras.highlightsOf(row.value(QStringLiteral("pid")).toLongLong());
        // No row and an empty list mean the same to _mergeHighlights(), so paragraphs without
        // highlights are not stored.
        if (list.isEmpty()) continue;
        sql.exec(QStringLiteral("INSERT OR REPLACE INTO opkg_hl_base (book_uid, puid, v) VALUES (?, ?, ?)"),
                 {bookUid, row.value(QStringLiteral("uid")).toString(), WqmHighlight::encodeList(list)});
    }
}

} // namespace zelvora
