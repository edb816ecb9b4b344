/*
 * Reads book packages, zip archives with a JSON manifest and perhaps one attachment, and writes
 * them into the open workspace as new books. Archive reading runs on a worker thread and hands
 * back plain result structs; the awaiting coroutine turns their errors into exceptions and does
 * the database work. A single import goes through load, an optional question about a book already
 * held, attachment copy, rows in one transaction, then placement, extras and sync ids, with the
 * written book undone if that last stage throws. A bundle is unpacked to a temporary folder and
 * its packages go through the same single import one after another. Old package ids are translated
 * to new row ids through the maps that the row writer fills.
 */
#include "services/book_package_service.h"

#include "models/app_database.h"
#include "platform/standard_folders.h"
#include "repositories/library_tree_repository.h"
#include "repositories/scripture_repository.h"
#include "services/bilingual_text.h"
#include "services/custom_columns_service.h"
#include "services/database_workspace_service.h"
#include "services/device_backup_zip.h"
#include "services/json_text.h"
#include "services/kqz_bridge.h"
#include "services/l10n_service.h"
#include "services/paragraph_extras_package.h"
#include "services/paragraph_extras_service.h"
#include "util/private_temp.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/state_error.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <nlohmann/json.hpp>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

const QString kManifestName = QStringLiteral("book_package.json");
// Thrown as it stands, without localisation, both for an archive without a manifest and for a
// bundle without packages, so callers can compare against this exact text.
const QString kNotAPackage = QStringLiteral("not-a-package");

// Packages are read whole into memory; these bound what an archive from outside may cost.
ZipLimits packageLimits() {
    // 256 MiB for one entry and 512 MiB for the whole archive. The entry limit also bounds the
    // name listing that loadBundle does before it reads any content.
    ZipLimits limits;
    limits.maxEntries = 20'000;
    limits.maxEntryBytes = 256LL * 1024 * 1024;
    limits.maxTotalBytes = 512LL * 1024 * 1024;
    return limits;
}

QString lastComponent(const QString& name) {
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole name; "a/b/x.json" gives
    // "x.json".
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

bool isManifestName(const QString& name) {
    // The manifest may sit below a wrapping folder: "mybook/book_package.json" counts as well as
    // the bare name.
    return name == kManifestName || lastComponent(name) == kManifestName;
}

// What the worker hands back: errors travel as text and become exceptions on the UI thread,
// where their messages can be localised.
struct LoadedPackage {
    enum class Error { none, unreadable, notAPackage, badManifest };
    Error error = Error::none;
    QString detail;
    Json manifest;
    // Kept apart from the bytes so that an attachment of zero length still counts as present.
    std::optional<QString> attachmentName;
    QByteArray attachment;
};

// Runs on a worker thread, so it touches neither the database nor the localisation service.
// Failures in reading or parsing are caught and put in `error`, and the caller must check that
// before it uses `manifest`.
LoadedPackage loadPackage(const QString& path) {
    LoadedPackage out;
    QList<ZipFileEntry> entries;
    try {
        entries = readZipFileEntries(path, packageLimits(), [](const QString& name) {
            return isManifestName(name) || name.contains(QLatin1String("attachment/"));
        });
    } catch (const std::exception& e) {
        out.error = LoadedPackage::Error::unreadable;
        out.detail = QString::fromUtf8(e.what());
        return out;
    }
    // Points into `entries`, which must stay unchanged until parsing is done. The first manifest
    // and the first attachment in the list win; later ones are ignored.
    const ZipFileEntry* manifest = nullptr;
    for (const ZipFileEntry& e : std::as_const(entries)) {
        if (!manifest && isManifestName(e.name)) manifest = &e;
        if (!out.attachmentName && e.name.contains(QLatin1String("attachment/"))) {
            out.attachmentName = e.name;
            out.attachment = e.bytes;
        }
    }
    if (!manifest) {
        out.error = LoadedPackage::Error::notAPackage;
        return out;
    }
    try {
        // Strict: malformed UTF-8 inside the text is a parse error.
        out.manifest = Json::parse(manifest->bytes.constBegin(), manifest->bytes.constEnd());
    } catch (const std::exception& e) {
        out.error = LoadedPackage::Error::badManifest;
        out.detail = QString::fromUtf8(e.what());
        return out;
    }
    // The iterators are compared with end() below, so a manifest that is not an object has to be
    // ruled out first. "book" must be an object because later code indexes it without checking;
    // "bookImages" may be missing or null, but otherwise must be a list.
    const auto book = out.manifest.is_object() ? out.manifest.find("book") : out.manifest.end();
    const auto images = out.manifest.is_object() ? out.manifest.find("bookImages") : out.manifest.end();
    if (!out.manifest.is_object() || book == out.manifest.end() || !book->is_object()) {
        out.error = LoadedPackage::Error::badManifest;
        out.detail = QStringLiteral("no book object");
    } else if (images != out.manifest.end() && !images->is_null() && !images->is_array()) {
        out.error = LoadedPackage::Error::badManifest;
        out.detail = QStringLiteral("bookImages is not a list");
    }
    return out;
}

// Call it only with an error set: the default branch takes whatever is not named above it, so
// `none` would be reported as a bad manifest.
[[noreturn]] void throwLoadError(const LoadedPackage& loaded) {
    auto& l10n = L10nService::instance();
    switch (loaded.error) {
    case LoadedPackage::Error::notAPackage:
        throw StateError(kNotAPackage);
    case LoadedPackage::Error::unreadable:
        throw StateError(l10n.t(QStringLiteral("pkgUnreadable"), {{QStringLiteral("error"), loaded.detail}}));
    default:
        throw StateError(l10n.t(QStringLiteral("pkgBadManifest"), {{QStringLiteral("error"), loaded.detail}}));
    }
}

// --- reading manifest values ---

const Json* member(const Json& object, const char* key) {
    // A JSON null is treated like a missing key, which spares the readers below a case of their
    // own. The pointer leads into `object` and is good only while that lives unchanged.
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// Numbers and booleans are accepted as text, so a book code written as 12 without quotes is not
// lost. Objects and lists count as absent, while an empty string counts as present.
std::optional<QString> textOf(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (!v) return std::nullopt;
    if (v->is_string()) return JsonText::qstr(v->get<std::string>());
    if (v->is_number() || v->is_boolean()) return JsonText::of(*v);
    return std::nullopt;
}

QString textOr(const Json& object, const char* key, const QString& fallback = {}) {
    // The fallback stands in for an absent value, not for an empty one: a code of "" stays "" and
    // does not become "pkg".
    return textOf(object, key).value_or(fallback);
}

// Integers or decimal texts of integers; anything else ("12.0", 1.5) counts as absent.
std::optional<qint64> intOf(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (!v) return std::nullopt;
    if (v->is_number_integer()) return v->get<qint64>();
    if (v->is_number_unsigned()) {
        const auto u = v->get<quint64>();
        if (u <= quint64(std::numeric_limits<qint64>::max())) return qint64(u);
        return std::nullopt;
    }
    // Surrounding blanks are allowed, so " 42 " reads as 42. Empty text and numbers beyond 64 bits
    // fail the conversion and count as absent.
    if (v->is_string()) {
        bool ok = false;
        const qint64 n = JsonText::qstr(v->get<std::string>()).trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

// A missing or unreadable time becomes `now`, which the caller takes once, so all rows of one
// import that lack a time share the same stamp.
QDateTime timeOr(const Json& object, const char* key, const QDateTime& now) {
    const std::optional<QString> text = textOf(object, key);
    if (!text) return now;
    const QDateTime t = parseIsoTime(*text);
    return t.isValid() ? t : now;
}

const Json& arrayOf(const Json& object, const char* key) {
    // Static because a reference is returned: the empty list has to outlive the call. Both arms of
    // the conditional below are const lvalues, so no temporary copy is made.
    static const Json empty = Json::array();
    const Json* v = member(object, key);
    return v && v->is_array() ? *v : empty;
}

// The id of the new book and, for its parts, maps from the package's old ids to the new row ids. A
// row that had no usable id in the package is written but has no entry here, so nothing can refer
// to it.
struct WrittenBook {
    qint64 bookId = 0;
    QHash<qint64, qint64> chapters;
    QHash<qint64, qint64> paragraphs;
    QHash<qint64, qint64> histories;
};

bool codeTaken(Database& db, const QString& code) {
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM books WHERE code = ?"), {code}).toLongLong() > 0;
}

// Stores the package's column bundle in the display settings, then makes its default columns
// visible. With visible ids ["a"] and columns a and b marked defaultVisible but c not, the list
// becomes ["a", "b"].
std::optional<QString> displaySettingsWithColumns(const Json& manifest) {
    const Json& book = manifest["book"];
    std::optional<QString> settings = textOf(book, "displaySettings");
    // `settings` is replaced as the steps succeed, so the catch returns the last good state: the
    // package's own settings if storing the bundle failed, or the settings with the bundle if a
    // later step did.
    try {
        const Json* bundle = member(manifest, "customColumns");
        settings = customColumnsService().storeEmbeddedBundleInDisplaySettings(settings, bundle ? *bundle : Json());
        if (!settings || settings->isEmpty()) return settings;
        Json parsed = JsonText::parse(*settings);
        if (!parsed.is_object()) return settings;
        auto visible = parsed.find("visibleCustomColumnIds");
        auto embedded = parsed.find("_embeddedCustomColumns");
        // Without a list of visible columns there is nothing to extend, so the settings go back
        // with the bundle stored and no list invented.
        if (visible == parsed.end() || !visible->is_array() || embedded == parsed.end() || !embedded->is_object())
            return settings;
        QStringList ids;
        for (const Json& id : *visible)
            ids << (id.is_string() ? JsonText::qstr(id.get<std::string>()) : JsonText::of(id));
        // One arm of the conditional is a temporary, so `columns` is bound to a copy. Pushing into
        // `visible` below therefore cannot disturb the loop over it.
        const Json& columns = (*embedded).contains("columns") ? (*embedded)["columns"] : Json();
        if (columns.is_array()) {
            for (const Json& c : columns) {
                // The contains check must come first, because reading a missing key of a const
                // object is undefined. A value such as 1 or "true" does not count as true.
                if (!c.is_object() || !c.contains("defaultVisible") || c["defaultVisible"] != true) continue;
                const std::optional<QString> id = textOf(c, "id");
                if (!id || ids.contains(*id)) continue;
                ids << *id;
                visible->push_back(JsonText::str(*id));
            }
        }
        return JsonText::dump(parsed);
    } catch (const std::exception&) {
        return settings;
    }
}

// The book's rows, all in one transaction of the session database.
WrittenBook writeBookRows(const Json& manifest, const std::optional<QString>& attachmentPath) {
    AppDatabase& db = database();
    const Json& book = manifest["book"];
    const QDateTime now = QDateTime::currentDateTime();
    WrittenBook w;
    // The order follows the ids: the book gives the id that chapters and paragraphs carry,
    // chapters fill the map that paragraphs look up, and paragraphs fill the one that histories
    // and keywords need.
    db.sql().transaction([&] {
        QString code = textOr(book, "code", QStringLiteral("pkg"));
        // The new code is made only on a clash, so a package usually keeps its own code.
        // finishImport later records the package's code as the origin code whichever was used.
        if (codeTaken(db.sql(), code)) code = BookPackageService::_uniqueBookCode(code);
        auto b = BooksCompanion::insert(code, textOr(book, "titleEn"), textOr(book, "titleKo"));
        b.collection = textOr(book, "collection", QStringLiteral("solvard"));
        b.author = textOf(book, "author");
        b.year = intOf(book, "year");
        b.description = textOf(book, "description");
        b.displaySettings = displaySettingsWithColumns(manifest);
        b.orderIndex = intOf(book, "orderIndex").value_or(0);
        b.pdfPath = attachmentPath;
        b.createdAt = now;
        w.bookId = db.insertRecord(b);

        const Json& chapters = arrayOf(manifest, "chapters");
        for (const Json& c : chapters) {
            if (!c.is_object()) continue;
            auto r = ChaptersCompanion::insert(w.bookId, textOr(c, "code"), textOr(c, "titleEn"), textOr(c, "titleKo"));
            r.level = intOf(c, "level").value_or(0);
            r.orderIndex = intOf(c, "orderIndex").value_or(0);
            const qint64 id = db.insertRecord(r);
            // If two chapters carry the same old id, both rows are written but the later one takes
            // over the map entry, and paragraphs with that id go to it.
            if (const auto old = intOf(c, "id")) w.chapters.insert(*old, id);
        }
        // Parents are set in a second pass because a child may stand before its parent in the
        // list. For old ids 5 under 9, the row for 9 need not exist yet when 5 is inserted. A
        // chapter whose parent is unknown keeps no parent.
        for (const Json& c : chapters) {
            const auto old = intOf(c, "id");
            const auto parent = intOf(c, "parentId");
            if (!old || !parent || !w.chapters.contains(*old) || !w.chapters.contains(*parent)) continue;
            db.sql().exec(QStringLiteral("UPDATE chapters SET parent_id = ? WHERE id = ?"),
                          {w.chapters.value(*parent), w.chapters.value(*old)});
        }
        for (const Json& p : arrayOf(manifest, "paragraphs")) {
            if (!p.is_object()) continue;
            auto r = ParagraphsCompanion::insert(w.bookId);
            const auto chapter = intOf(p, "chapterId");
            // A paragraph whose chapter is unknown is kept, attached to the book without a
            // chapter, so its text is not lost.
            r.chapterId = chapter && w.chapters.contains(*chapter) ? std::optional<qint64>(w.chapters.value(*chapter))
                                                                    : std::nullopt;
            r.number = textOf(p, "number");
            r.bodyEn = ParagraphExtrasPackage::wv525NormalizeIndent(textOr(p, "bodyEn"));
            r.bodyKo = ParagraphExtrasPackage::wv525NormalizeIndent(textOr(p, "bodyKo"));
            r.bodyOriginal = textOf(p, "bodyOriginal");
            r.note = textOf(p, "note");
            r.orderIndex = intOf(p, "orderIndex").value_or(0);
            r.updatedAt = timeOr(p, "updatedAt", now);
            const qint64 id = db.insertRecord(r);
            if (const auto old = intOf(p, "id")) w.paragraphs.insert(*old, id);
        }
        // Unlike a paragraph without its chapter, a history without its paragraph is skipped. If
        // old paragraph 7 became row 310, a history for 7 is written for 310, and one for an id
        // that is not in the map is dropped.
        for (const Json& h : arrayOf(manifest, "histories")) {
            const auto para = intOf(h, "paragraphId");
            if (!para || !w.paragraphs.contains(*para)) continue;
            auto r = ParagraphHistoriesCompanion::insert(w.paragraphs.value(*para), textOr(h, "fieldName"),
                                                         textOr(h, "oldValue"), textOr(h, "newValue"));
            r.note = textOf(h, "note");
            r.changedAt = timeOr(h, "changedAt", now);
            const qint64 id = db.insertRecord(r);
            if (const auto old = intOf(h, "id")) w.histories.insert(*old, id);
        }
        for (const Json& k : arrayOf(manifest, "keywords")) {
            const auto para = intOf(k, "paragraphId");
            if (!para || !w.paragraphs.contains(*para)) continue;
            auto r = KeyWordsCompanion::insert(w.paragraphs.value(*para), textOr(k, "word"));
            r.meaning = textOf(k, "meaning");
            r.orderIndex = intOf(k, "orderIndex").value_or(0);
            r.createdAt = timeOr(k, "createdAt", now);
            db.insertRecord(r);
        }
    });
    return w;
}

// Adds up the entries of all extras kinds in the manifest: two kinds holding 2 and 1 entries give
// 3. It feeds the summary and counts what the package carries, not what was stored.
qint64 extrasCount(const Json& manifest) {
    const Json* extras = member(manifest, "extras");
    if (!extras || !extras->is_object()) return 0;
    qint64 n = 0;
    for (const auto& [kind, value] : extras->items())
        if (value.is_object()) n += qint64(value.size());
    return n;
}

QString titleOf(const Json& manifest) {
    const Json& book = manifest["book"];
    const QString ko = textOr(book, "titleKo");
    // A Korean title of blanks alone counts as missing. The result can still be empty when the
    // package has neither title.
    return ko.trimmed().isEmpty() ? textOr(book, "titleEn") : ko;
}

// The local book that carries the package's sync book uid, while it still exists.
std::optional<qint64> liveBookOf(AppDatabase& db, const QString& uid) {
    // An empty uid identifies nothing and must not reach the lookup.
    if (uid.isEmpty()) return std::nullopt;
    const std::optional<QString> local = KqzBridge::localOf(db, QStringLiteral("book"), uid);
    if (!local) return std::nullopt;
    bool ok = false;
    const qint64 id = local->toLongLong(&ok);
    // The uid mapping can remain after its book is gone, so the book itself is looked up before
    // the id is trusted.
    if (!ok || !ScriptureRepository::instance().getBook(id)) return std::nullopt;
    return id;
}

// The new book and its paragraphs take the package's sync uids, where no local item holds them.
void adoptSyncIds(AppDatabase& db, const Json& sync, const WrittenBook& w) {
    KqzBridge::install(db);
    const QString bookUid = textOr(sync, "book");
    // A uid stays with the local item that already holds it, and the new book then does not take
    // the package's. This keeps one uid from standing for two local books.
    if (!bookUid.isEmpty() && !KqzBridge::localOf(db, QStringLiteral("book"), bookUid))
        KqzBridge::ensureUid(db, QStringLiteral("book"), QString::number(w.bookId), bookUid);
    const Json* paras = member(sync, "paras");
    if (!paras || !paras->is_object()) return;
    for (const auto& [key, value] : paras->items()) {
        bool ok = false;
        // The keys are the package's old paragraph ids as text, and the map turns them into the
        // new rows. Entries that are not numbers, name a paragraph that was not written or hold
        // something other than text are skipped.
        const qint64 old = JsonText::qstr(key).toLongLong(&ok);
        if (!ok || !w.paragraphs.contains(old) || !value.is_string()) continue;
        const QString uid = JsonText::qstr(value.get<std::string>());
        if (uid.isEmpty() || KqzBridge::localOf(db, QStringLiteral("para"), uid)) continue;
        KqzBridge::ensureUid(db, QStringLiteral("para"), QString::number(w.paragraphs.value(old)), uid);
    }
}

// The attachment lands in the workspace's "sources" under a free name: "name(2).ext" and so on.
QString writeAttachment(const QString& entryName, const QByteArray& bytes) {
    auto& ws = DatabaseWorkspaceService::instance();
    QString folder;
    // Outside a workspace there is no "sources" folder, so the copy goes to a private temporary
    // one.
    if (ws.activeWorkspace()) {
        folder = ws.ensureActiveStorageDirectory(QStringLiteral("sources"));
    } else {
        folder = QDir(privateTempFolder()).filePath(QStringLiteral("kelmrun_pkg"));
        QDir().mkpath(folder);
    }
    // The entry name comes from the archive, so it is reduced to a file name before it is joined
    // to the folder.
    QString name = safeEntryFileName(entryName);
    if (name.isEmpty()) name = QStringLiteral("attachment");
    const QFileInfo info(name);
    // A name with a leading dot is taken whole as the stem, so ".cfg" is followed by ".cfg(2)".
    // For "scan.tar.gz" the suffix is the last part alone, which gives "scan.tar(2).gz".
    const QString suffix = info.suffix().isEmpty() || name.startsWith(QLatin1Char('.'))
                               ? QString()
                               : QLatin1Char('.') + info.suffix();
    const QString stem = suffix.isEmpty() ? name : name.left(name.size() - suffix.size());
    QString target = QDir(folder).filePath(name);
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = QDir(folder).filePath(QStringLiteral("%1(%2)%3").arg(stem).arg(n).arg(suffix));
    // QSaveFile writes to a temporary file and puts it under the target name at commit, so a
    // failed or short write leaves no partial attachment behind.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw StateError(L10nService::instance().t(QStringLiteral("pkgUnreadable"),
                                                   {{QStringLiteral("error"), file.errorString()}}));
    return target;
}

// Undoes a book whose import failed after its rows were written.
void dropBook(qint64 bookId) {
    // Called while another exception is being handled, so its own failure is logged and not
    // thrown; otherwise it would replace the error that caused the undo.
    try {
        ScriptureRepository::instance().deleteBook(bookId);
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("package import undo"), e);
    }
}

// Placement, extras, origin code, mark sources and sync ids of a book whose rows are written.
// The placement comes first and the rows keyed by the book's id last, so that an error on the
// way leaves nothing that deleting the book would not take with it.
void finishImport(const Json& manifest, const WrittenBook& written, bool adopt,
                  const std::optional<QString>& folderNodeId) {
    auto& tree = LibraryTreeRepository::instance();
    if (!folderNodeId)
        tree.ensureImportedBookInInbox(written.bookId);
    else
        tree.linkBookToNode(written.bookId, *folderNodeId);
    // Stays null when the package has no extras, and the mark sources below are then skipped.
    Json mapped;
    if (const Json* block = member(manifest, "extras"); block && block->is_object()) {
        // The block is keyed by the package's paragraph ids; mapKeys gets the map to the new rows,
        // so the rows must be written before this.
        mapped = ParagraphExtrasPackage::mapKeys(*block, written.paragraphs);
        // One transaction: a failure leaves no extras behind.
        ParagraphExtrasPackage::importForPackage(mapped);
    }
    ParagraphExtrasService::instance().setBookOriginCode(written.bookId,
                                                         textOr(manifest["book"], "code", QStringLiteral("pkg")));
    // From here on an error costs only the detail in question: mark sources and sync ids are
    // logged when they fail, and the book stands. An error in the steps above leaves this function
    // and makes importPackage undo the book.
    try {
        const Json* origin = member(manifest, "origin");
        if (!mapped.is_null()) ParagraphExtrasPackage::applyMarkSource(mapped, origin ? *origin : Json());
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("package mark sources"), e);
    }
    const Json* sync = member(manifest, "sync");
    if (adopt && sync && sync->is_object()) {
        try {
            adoptSyncIds(database(), *sync, written);
        } catch (const std::exception& e) {
            logStepFailure(QStringLiteral("package sync ids"), e);
        }
    }
}

// Three outcomes besides a filled list: `single` means the archive is itself a package,
// `unreadable` carries its reason in `detail`, and an empty list with neither flag means no
// packages were found.
struct BundleLoad {
    bool single = false;
    bool unreadable = false;
    QString detail;
    QList<ZipFileEntry> packages;
};

BundleLoad loadBundle(const QString& path) {
    BundleLoad out;
    try {
        // The names are enough to recognise a single package, so that case returns before any
        // content is read; importPackage then opens the same path itself. Packages inside a bundle
        // are archives of their own, so their manifests do not show up among these names.
        const QStringList names = zipFileEntryNames(path, packageLimits().maxEntries);
        for (const QString& n : names) {
            if (isManifestName(n)) {
                out.single = true;
                return out;
            }
        }
        out.packages = readZipFileEntries(path, packageLimits(), [](const QString& n) { return isPkgFileName(n); });
    } catch (const std::exception& e) {
        out.unreadable = true;
        out.detail = QString::fromUtf8(e.what());
    }
    return out;
}

// The library folder for a bundle entry's folder path, made under `base` when missing.
std::optional<QString> folderFor(const QString& entryName, const std::optional<QString>& base,
                                 QHash<QString, QString>& cache) {
    QString name = entryName;
    // Some archives write backslashes in their entry names; without this "A\B\x.qrvpkg" would
    // count as having no folder.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype cut = name.lastIndexOf(QLatin1Char('/'));
    const QString dir = cut < 0 ? QString() : name.left(cut);
    // An entry at the top of the bundle goes where the caller asked. If that is nothing,
    // importPackage places the book in the Inbox.
    if (dir.isEmpty() || dir == QLatin1String(".")) return base;
    auto& tree = LibraryTreeRepository::instance();
    QString parent = base.value_or(LibraryTreeRepository::rootId);
    // The path walked so far, such as "/A/B", below the starting folder. It does not include
    // `base`, so one cache must serve one base, as it does within a single importPackages call.
    QString key;
    for (const QString& raw : dir.split(QLatin1Char('/'))) {
        const QString segment = raw.trimmed();
        // Dot segments are dropped and not followed, so "../A" means the folder A below the base
        // and cannot climb out of it.
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) continue;
        key += QLatin1Char('/') + segment;
        if (cache.contains(key)) {
            parent = cache.value(key);
            continue;
        }
        // A segment can hold both titles, Korean before the bar and English after it: "역사|History"
        // gives 역사 and History. Without a bar the same text serves as both.
        const qsizetype bar = segment.indexOf(QLatin1Char('|'));
        const QString ko = bar < 0 ? segment : segment.left(bar).trimmed();
        const QString en = bar < 0 ? segment : segment.mid(bar + 1).trimmed();
        // Looks among the children of the current `parent`, which it captures by reference, so it
        // has to run before `parent` moves on. One matching title is enough, and the first match
        // wins.
        auto find = [&]() -> std::optional<QString> {
            for (const LibraryNode& n : tree.childrenOf(parent))
                if (n.titleKo == ko || n.titleEn == en) return n.id;
            return std::nullopt;
        };
        std::optional<QString> found = find();
        if (!found) {
            // The folder is searched for again after creation to get its id. If it still cannot be
            // found, the book falls back to the base; folders made for earlier segments stay.
            tree.createFolder(parent, en, ko);
            found = find();
        }
        if (!found) return base;
        parent = *found;
        cache.insert(key, parent);
    }
    return parent;
}

} // namespace

bool isPkgFileName(const QString& name) {
    static const char* const endings[] = {".zip",     ".qrvpkg",  ".xrpkg",   ".qrvcpkg", ".qrvtpkg",
                                          ".qrvmpkg", ".xrcpkg",  ".xrtpkg",  ".xrmpkg"};
    // The comparison ignores case, so "Book.ZIP" counts.
    const QString lower = name.toLower();
    for (const char* e : endings)
        if (lower.endsWith(QLatin1String(e))) return true;
    return false;
}

SameBookAskHook& sameBookAskHook() {
    // One hook for the whole program, returned by reference so that it can be assigned. While it
    // is empty, importPackage asks nothing and goes on with the import.
    static SameBookAskHook hook;
    return hook;
}

BookPackageService& BookPackageService::instance() {
    static BookPackageService s;
    return s;
}

BookPackageService& bookPackageService() {
    return BookPackageService::instance();
}

QString BookPackageService::_uniqueBookCode(const QString& code) {
    // Strips suffixes from earlier imports, also several in a row, so codes do not grow with
    // repeated imports: "gen_imp1a2b_dup3c4d" goes back to "gen" before the new suffix is added.
    static const QRegularExpression suffixes(QStringLiteral("(_(?:imp|dup)[0-9a-z]{4,})+$"));
    QString base = code;
    base.remove(suffixes);
    if (base.isEmpty()) base = QStringLiteral("book");
    const QString suffix = QStringLiteral("_imp") + QString::number(nowMs(), 36).toLower();
    // The base is cut, not the suffix, because the time stamp in the suffix is what sets the code
    // apart. With an eight-digit stamp the suffix takes 12 characters and leaves at most 52 for
    // the base.
    if (base.size() + suffix.size() > 64) base = base.left(64 - suffix.size());
    return base + suffix;
}

// Has to run before the import touches the database or the library tree. An open workspace is
// kept; otherwise the first known one is opened, and one is created when there is none.
void BookPackageService::_ensureWorkspaceOpen() {
    auto& ws = DatabaseWorkspaceService::instance();
    if (ws.activeWorkspace()) return;
    const QList<DatabaseWorkspace> all = ws.workspaces();
    if (!all.isEmpty()) {
        ws.openWorkspace(all.first().id());
        return;
    }
    const QString parent = DatabaseWorkspaceService::legacyWorkspacesFolder();
    QDir().mkpath(parent);
    ws.createWorkspaceInParentFolder(parent, L10nService::instance().tr(QStringLiteral("pkgAutoWorkspaceTitle")), true);
}

// Builds the text that tells the user where the local book is. A book may be linked in several
// places: Inbox and a folder 역사 give "수신함 · 역사" in the Korean UI. Inbox and Trash are recognised
// by fixed id and named in the UI's language, while other folders show their Korean title if they
// have one.
QString BookPackageService::_whereOf(qint64 bookId) {
    const bool ko = koreanUi();
    auto& l10n = L10nService::instance();
    QStringList names;
    const QList<QVariantMap> rows = database().sql().query(
        QStringLiteral("SELECT n.id AS id, n.title_ko AS ko, n.title_en AS en FROM library_book_links l "
                       "JOIN library_nodes n ON n.id = l.node_id WHERE l.book_id = ?"),
        {bookId});
    for (const QVariantMap& r : rows) {
        const QString id = r.value(QStringLiteral("id")).toString();
        if (id == LibraryTreeRepository::inboxId)
            names << (ko ? QStringLiteral("수신함") : l10n.tE(QStringLiteral("Inbox")));
        else if (id == LibraryTreeRepository::trashId)
            names << (ko ? QStringLiteral("휴지통") : l10n.tE(QStringLiteral("Trash")));
        else {
            const QString k = r.value(QStringLiteral("ko")).toString();
            names << (k.isEmpty() ? r.value(QStringLiteral("en")).toString() : k);
        }
    }
    return names.join(QStringLiteral(" · "));
}

// The arguments are taken by value because the coroutine suspends, and references to a caller's
// strings could be gone when it resumes.
QCoro::Task<qint64> BookPackageService::importPackage(QString path, std::optional<QString> folderNodeId) {
    _ensureWorkspaceOpen();
    QFuture<LoadedPackage> future = QtConcurrent::run(&loadPackage, path);
    co_await future;
    const LoadedPackage loaded = future.result();
    if (loaded.error != LoadedPackage::Error::none) throwLoadError(loaded);
    // `manifest` and `sync` point into `loaded`, which lives in the coroutine frame and so stays
    // valid while the user is being asked.
    const Json& manifest = loaded.manifest;
    const Json* sync = member(manifest, "sync");
    const bool hasSync = sync && sync->is_object();

    // Stays empty when no question was put: no sync block, no hook, or no live local book with the
    // package's uid.
    QString answer;
    if (hasSync && sameBookAskHook()) {
        KqzBridge::install(database());
        if (const std::optional<qint64> local = liveBookOf(database(), textOr(*sync, "book"))) {
            const QString title = titleOf(manifest);
            const QString where = _whereOf(*local);
            // A copy, so the call does not depend on the shared hook staying the same while this
            // coroutine is suspended.
            SameBookAskHook hook = sameBookAskHook();
            answer = co_await hook(title, where);
            // Nothing has been imported at this point. The caller gets the id of the book already
            // there, and the empty summary shows that no import took place.
            if (answer == QLatin1String("cancel")) {
                _summary.clear();
                Q_EMIT changed();
                co_return *local;
            }
        }
    }
    // Merging into the local book as suggestions needs the sync bridge's merge; without it the
    // package comes in as a book of its own, which keeps everything it carries.

    // A folder that takes files only refuses books: refuse before anything is written.
    auto& tree = LibraryTreeRepository::instance();
    // The folder checks below look things up in the tree, so it must be loaded first.
    if (!tree.isLoaded()) tree.reload();
    if (folderNodeId && tree.isPlainFolder(*folderNodeId))
        throw StateError(L10nService::instance().tr(QStringLiteral("plainNoBooks")));
    // A placement in a folder that is gone would hide the book from every view.
    if (folderNodeId && !tree.nodeById(*folderNodeId))
        throw StateError(L10nService::instance().tr(QStringLiteral("pkgNoSuchFolder")));

    std::optional<QString> attachmentPath;
    // Written before the rows because the book row stores its path. From here on each failure path
    // has to remove the file.
    if (loaded.attachmentName) attachmentPath = writeAttachment(*loaded.attachmentName, loaded.attachment);

    WrittenBook written;
    try {
        written = writeBookRows(manifest, attachmentPath);
    } catch (const StateError&) {
        // A StateError is passed on unchanged; other exceptions are wrapped below in a localised
        // message.
        if (attachmentPath) QFile::remove(*attachmentPath);
        throw;
    } catch (const std::exception& e) {
        if (attachmentPath) QFile::remove(*attachmentPath);
        // A value the book table refuses, or a database failure: the detail goes along, so a
        // caller can still tell a closed connection.
        throw StateError(L10nService::instance().t(QStringLiteral("pkgBadManifest"),
                                                   {{QStringLiteral("error"), QString::fromUtf8(e.what())}}));
    }
    try {
        // Sync ids are taken over unless the user asked for a separate copy, and so also when no
        // question was asked.
        finishImport(manifest, written, answer != QLatin1String("copy"), folderNodeId);
    } catch (...) {
        // deleteBook also removes the attachment copy and the placement.
        dropBook(written.bookId);
        // The placement was made through the library tree, so the tree is read again after the
        // book is deleted. A failure here is only logged, so that the `throw` below passes on the
        // original error.
        try {
            LibraryTreeRepository::instance().reload();
        } catch (const std::exception& e) {
            logStepFailure(QStringLiteral("package import undo"), e);
        }
        // Covers the case where dropBook failed and left the copy in place; removing a file that
        // is already gone does no harm.
        if (attachmentPath) QFile::remove(*attachmentPath);
        throw;
    }
    // Gives a line such as "제목 · 장 12 · 문단 340 · 부가 25": title, then chapters, paragraphs and
    // extras.
    _summary = titleOf(manifest) + QStringLiteral(" · 장 ") + QString::number(written.chapters.size()) +
               QStringLiteral(" · 문단 ") + QString::number(written.paragraphs.size()) + QStringLiteral(" · 부가 ") +
               QString::number(extrasCount(manifest));
    debugLog("PKG", QStringLiteral("imported: book=%1 %2").arg(written.bookId).arg(_summary));
    Q_EMIT changed();
    co_return written.bookId;
}

QCoro::Task<int> BookPackageService::importPackages(QString path, std::optional<QString> folderNodeId) {
    // Needed here as well as in importPackage, because folderFor creates library folders before
    // the first package is imported.
    _ensureWorkspaceOpen();
    QFuture<BundleLoad> future = QtConcurrent::run(&loadBundle, path);
    co_await future;
    const BundleLoad loaded = future.result();
    if (loaded.unreadable)
        throw StateError(
            L10nService::instance().t(QStringLiteral("pkgUnreadable"), {{QStringLiteral("error"), loaded.detail}}));
    if (loaded.single) {
        co_await importPackage(path, folderNodeId);
        co_return 1;
    }
    if (loaded.packages.isEmpty()) throw StateError(kNotAPackage);
    // Private to this process (mode 0700) and removed with its content when this frame ends.
    QTemporaryDir temp(QDir(StandardFolders::temporary()).filePath(QStringLiteral("qrv_pkgs-XXXXXX")));
    if (!temp.isValid())
        throw StateError(L10nService::instance().t(QStringLiteral("pkgUnreadable"),
                                                   {{QStringLiteral("error"), temp.errorString()}}));
    QHash<QString, QString> cache;
    int count = 0;
    for (qsizetype i = 0; i < loaded.packages.size(); ++i) {
        const ZipFileEntry& entry = loaded.packages.at(i);
        QString name = safeEntryFileName(entry.name);
        // An entry whose cleaned name is empty or has lost its ending gets a name from its
        // position: the third becomes "package_3.qrvpkg".
        if (name.isEmpty() || !isPkgFileName(name)) name = QStringLiteral("package_%1.qrvpkg").arg(i + 1);
        const QString file = temp.filePath(name);
        {
            // The block ends the file object before importPackage opens the path. Entries from
            // different folders may share a name, such as "A/x.qrvpkg" and "B/x.qrvpkg"; the
            // second then replaces the first, which is fine because the first import has finished
            // by then.
            QSaveFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(entry.bytes) != entry.bytes.size() || !out.commit())
                throw StateError(L10nService::instance().t(QStringLiteral("pkgUnreadable"),
                                                           {{QStringLiteral("error"), out.errorString()}}));
        }
        const std::optional<QString> target = folderFor(entry.name, folderNodeId, cache);
        // Awaited one at a time. An exception ends the whole run: packages imported before it
        // stay, and those after it are not tried.
        co_await importPackage(file, target);
        ++count;
    }
    co_return count;
}

} // namespace zelvora
