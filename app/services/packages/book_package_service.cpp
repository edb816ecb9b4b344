/*
 * Moves whole books between the session database and ZIP packages, both ways. An import loads and
 * checks the archive on a worker, then decides on the calling thread between merging into a book
 * already here and writing a new one, whose rows go in one transaction and whose remaining
 * material follows with an undo on failure. Ids in a manifest belong to the sender, so WrittenBook
 * maps them to new row ids, and parents must be written before the rows that name them. An export
 * gathers rows, extras and pictures into a PackagePlan and encodes that under a free name. Bundles
 * are archives of such packages and go through the single-book paths one after another.
 */
#include "services/packages/book_package_service.h"

#include "models/app_database.h"
#include "platform/standard_folders.h"
#include "repositories/library_tree_repository.h"
#include "repositories/scripture_repository.h"
#include "services/library/bilingual_text.h"
#include "services/library/book_images_service.h"
#include "services/workspace/custom_columns_service.h"
#include "services/workspace/database_workspace_service.h"
#include "services/backup/device_backup_zip.h"
#include "services/packages/package_json.h"
#include "services/packages/same_book_ask.h"
#include "services/packages/unfinished_imports.h"
#include "util/json_text.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/paragraph_extras_package.h"
#include "services/workspace/paragraph_extras_caches.h"
#include "services/workspace/paragraph_extras_service.h"
#include "services/analysis/var_analysis_store.h"
#include "util/private_temp.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/kill_point.h"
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
// A fixed marker text, not a localised message. importPackage and importPackages both throw it, so
// an archive without a manifest and a bundle without package entries look the same to a caller.
const QString kNotAPackage = QStringLiteral("not-a-package");

// This test also tells a single package from a bundle: loadBundle and holdsManifest treat an
// archive with one such entry at any depth as a package in itself.
bool isManifestName(const QString& name) {
    return zipEntryLastComponent(name) == kManifestName;
}

// A plain substring test, so "attachment/a.pdf" and "x/attachment/a.pdf" both match. The folder
// entry "attachment/" matches as well, which is why loadPackage skips directories before it asks.
bool isAttachmentName(const QString& name) {
    return name.contains(QLatin1String("attachment/"));
}

// What the worker hands back: errors travel as text and become exceptions on the UI thread,
// where their messages can be localised.
struct LoadedPackage {
    // badManifest covers two cases that throwLoadError tells apart by jsonFault: with a fault set
    // the JSON itself could not be read and jsonDetail explains it, with Fault::none the JSON was
    // read but had the wrong shape and detail says how.
    enum class Error { none, unreadable, notAPackage, badManifest };
    Error error = Error::none;
    QString detail;
    JsonReader::Fault jsonFault = JsonReader::Fault::none;
    std::string jsonDetail;
    Json manifest;
    // The attachment stays in the archive until it streams to its file; its share of the
    // archive's inflated total is what the other entries left.
    std::optional<QString> attachmentName;
    // The entry's position in the archive, -1 while there is no attachment. streamAttachment opens
    // the archive anew on another worker and finds the entry by this index, so the package file
    // must stay unchanged until that copy has ended.
    qint64 attachmentIndex = -1;
    qint64 attachmentRoom = 0;
    // By last path component; a later entry of the same name replaces an earlier one.
    QHash<QString, QByteArray> images;
};

// Reads the archive in two passes: the manifest and pictures into memory, then a walk over the
// entry list that merely notes where the attachment is. Archive errors come back in the result
// instead of being thrown, and the shape checks at the end are what later code relies on when it
// reads the manifest without asking again.
LoadedPackage loadPackage(const QString& path) {
    LoadedPackage out;
    QList<ZipFileEntry> entries;
    const ZipLimits limits = ZipLimits::package();
    try {
        // The filter decides what is inflated into memory. The attachment is left out on purpose,
        // since it can be far larger than the rest and is streamed to disk later.
        entries = readZipFileEntries(path, limits, [](const QString& name) {
            return isManifestName(name) || name.contains(QLatin1String("bookImages/"));
        });
        const ZipReader reader(path);
        // Stops at the first file entry that matches, so a package with several attachments brings
        // in the first one in archive order.
        for (qint64 i = 0; i < reader.count() && !out.attachmentName; ++i) {
            const ZipEntryInfo info = reader.info(i);
            if (info.directory || !isAttachmentName(info.name)) continue;
            out.attachmentName = info.name;
            out.attachmentIndex = i;
        }
    } catch (const std::exception& e) {
        out.error = LoadedPackage::Error::unreadable;
        out.detail = QString::fromUtf8(e.what());
        return out;
    }
    qint64 taken = 0;
    for (const ZipFileEntry& e : std::as_const(entries))
        taken += e.bytes.size();
    // Keeps the limit on the whole archive valid although the attachment is inflated separately.
    // With limits of 100 per entry and 250 in total and 180 bytes already taken, the attachment
    // may use min(100, 70) = 70 bytes.
    out.attachmentRoom = std::min(limits.maxEntryBytes, limits.maxTotalBytes - taken);
    const ZipFileEntry* manifest = nullptr;
    for (const ZipFileEntry& e : std::as_const(entries)) {
        // The first manifest in archive order counts, unlike pictures, where the last of a name
        // wins. The pointer refers into the entries list, which must not be changed until the
        // manifest has been parsed.
        if (!manifest && isManifestName(e.name)) manifest = &e;
        if (e.name.contains(QLatin1String("bookImages/"))) {
            // Pictures are keyed by bare file name, so the folder part of an entry has no
            // influence on where a picture is later written. An entry whose name leaves nothing
            // usable is dropped.
            const QString name = safeEntryFileName(e.name);
            if (!name.isEmpty()) out.images.insert(name, e.bytes);
        }
    }
    if (!manifest) {
        out.error = LoadedPackage::Error::notAPackage;
        return out;
    }
    JsonReader::Result read = PackageJson::read(manifest->bytes);
    if (!read.ok()) {
        out.error = LoadedPackage::Error::badManifest;
        out.jsonFault = read.fault;
        out.jsonDetail = std::move(read.detail);
        return out;
    }
    out.manifest = std::move(read.value);
    const auto book = out.manifest.is_object() ? out.manifest.find("book") : out.manifest.end();
    const auto images = out.manifest.is_object() ? out.manifest.find("bookImages") : out.manifest.end();
    // Later code reads manifest["book"] on a const value, and for a missing key nlohmann leaves
    // that undefined. This check is what makes those reads valid, so it has to stay ahead of every
    // use of the manifest in an import.
    if (!out.manifest.is_object() || book == out.manifest.end() || !book->is_object()) {
        out.error = LoadedPackage::Error::badManifest;
        out.detail = QStringLiteral("no book object");
    } else if (images != out.manifest.end() && !images->is_null() && !images->is_array()) {
        // A missing or null "bookImages" is accepted as a book without pictures; another kind of
        // value refuses the package here, before a row has been written.
        out.error = LoadedPackage::Error::badManifest;
        out.detail = QStringLiteral("bookImages is not a list");
    }
    return out;
}

// Shared by the import and the adoption. The reason text is built here, on the caller's thread,
// from the fault and detail that the worker handed over.
[[noreturn]] void throwBadManifest(JsonReader::Fault fault, const std::string& detail) {
    throw StateError(L10nService::instance().t(QStringLiteral("pkgBadManifest"),
                                               {{QStringLiteral("error"), PackageJson::reason(fault, detail)}}));
}

// Must be called with an error set: the default branch also catches Error::none and would report a
// bad manifest. The cases need no break because each one ends in a throw.
[[noreturn]] void throwLoadError(const LoadedPackage& loaded) {
    auto& l10n = L10nService::instance();
    switch (loaded.error) {
    case LoadedPackage::Error::notAPackage:
        throw StateError(kNotAPackage);
    case LoadedPackage::Error::unreadable:
        throw StateError(l10n.t(QStringLiteral("pkgUnreadable"), {{QStringLiteral("error"), loaded.detail}}));
    default:
        if (loaded.jsonFault != JsonReader::Fault::none) throwBadManifest(loaded.jsonFault, loaded.jsonDetail);
        throw StateError(l10n.t(QStringLiteral("pkgBadManifest"), {{QStringLiteral("error"), loaded.detail}}));
    }
}

// --- reading manifest values ---

std::optional<QString> textOf(const Json& object, const char* key) {
    // Numbers and booleans are taken as their text, so an id written as 12 and one written as "12"
    // compare equal, which the id lookups of the adoption depend on. Null, arrays and objects
    // count as absent.
    const Json* v = JsonText::member(object, key);
    if (!v) return std::nullopt;
    if (v->is_string()) return JsonText::qstr(v->get<std::string>());
    if (v->is_number() || v->is_boolean()) return JsonText::of(*v);
    return std::nullopt;
}

// The fallback stands in for an absent value, not for an empty one: a "code" of "" stays "", while
// a missing or null "code" becomes the fallback.
QString textOr(const Json& object, const char* key, const QString& fallback = {}) {
    return textOf(object, key).value_or(fallback);
}

// Integers or decimal texts of integers; anything else ("12.0", 1.5) counts as absent.
std::optional<qint64> intOf(const Json& object, const char* key) {
    const Json* v = JsonText::member(object, key);
    if (!v) return std::nullopt;
    if (v->is_number_integer()) return v->get<qint64>();
    if (v->is_number_unsigned()) {
        const auto u = v->get<quint64>();
        if (u <= quint64(std::numeric_limits<qint64>::max())) return qint64(u);
        return std::nullopt;
    }
    if (v->is_string()) {
        bool ok = false;
        // Blanks around the digits are tolerated, so " 12 " gives 12. A number too large for 64
        // bits leaves ok false and counts as absent, like text that is no number.
        const qint64 n = JsonText::qstr(v->get<std::string>()).trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

// Seconds since 1970 of a row's time, the import's own moment when it is missing or unreadable.
// A local time costs a look at the zone file in the C library on every conversion, and a
// package's rows mostly share their times, so each text is converted once per import.
class RowSeconds {
public:
    // The import's moment is turned into seconds once, so the rows that fall back to it all carry
    // the same time.
    explicit RowSeconds(const QDateTime& now) : _now(now.toSecsSinceEpoch()) {}

    // The cache is keyed by the text alone, so "updatedAt" of a paragraph and "changedAt" of a
    // history row share an entry when their texts agree. An unreadable text is cached too, with
    // the import's moment, and is not parsed a second time.
    qint64 of(const Json& object, const char* key) {
        const std::optional<QString> text = textOf(object, key);
        if (!text) return _now;
        const auto seen = _seen.constFind(*text);
        if (seen != _seen.cend()) return *seen;
        const QDateTime t = parseIsoTime(*text);
        const qint64 s = t.isValid() ? t.toSecsSinceEpoch() : _now;
        _seen.insert(*text, s);
        return s;
    }

private:
    qint64 _now;
    QHash<QString, qint64> _seen;
};

// Gives a reference into the manifest, or to one static empty array when the member is missing or
// no array, so callers can loop without a check or a copy. The object passed in must outlive the
// loop; the empty array is static because a reference to a local one would dangle.
const Json& arrayOf(const Json& object, const char* key) {
    static const Json empty = Json::array();
    const Json* v = JsonText::member(object, key);
    return v && v->is_array() ? *v : empty;
}

// Keeps absent and empty apart: no value becomes an invalid QVariant, the form these insert lists
// use for NULL, while an empty text stays a text.
QVariant orNull(const std::optional<QString>& v) {
    return v ? QVariant(*v) : QVariant();
}

// Most bodies hold no braille blank: they skip the expression.
QString normalizedIndent(const QString& text) {
    return text.contains(QChar(0x2800)) ? ParagraphExtrasPackage::wv525NormalizeIndent(text) : text;
}

// Maps the ids the manifest uses to the ids the new rows received. A row without a readable id is
// still written but is missing here, so nothing can refer to it. When two rows claim the same old
// id the later one takes the entry, and references go to that one.
struct WrittenBook {
    qint64 bookId = 0;
    QHash<qint64, qint64> chapters;
    QHash<qint64, qint64> paragraphs;
    QHash<qint64, qint64> histories;
};

// Asked inside the transaction that inserts the book, so the answer and the insert see the same
// state of the table.
bool codeTaken(Database& db, const QString& code) {
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM books WHERE code = ?"), {code}).toLongLong() > 0;
}

// Stores the package's custom columns inside the display settings and then makes the columns
// marked as visible by default visible. It fails softly: whatever cannot be read leaves the
// settings as they were at that point, because a book without its column layout is still worth
// importing.
std::optional<QString> displaySettingsWithColumns(const Json& manifest) {
    const Json& book = manifest["book"];
    std::optional<QString> settings = textOf(book, "displaySettings");
    try {
        const Json* bundle = JsonText::member(manifest, "customColumns");
        settings = customColumnsService().storeEmbeddedBundleInDisplaySettings(settings, bundle ? *bundle : Json());
        if (!settings || settings->isEmpty()) return settings;
        Json parsed = JsonText::parse(*settings);
        if (!parsed.is_object()) return settings;
        auto visible = parsed.find("visibleCustomColumnIds");
        auto embedded = parsed.find("_embeddedCustomColumns");
        // Without a list of visible ids there is nothing to extend, so the settings go back as
        // text untouched rather than being rewritten from the parsed form.
        if (visible == parsed.end() || !visible->is_array() || embedded == parsed.end() || !embedded->is_object())
            return settings;
        QStringList ids;
        for (const Json& id : *visible)
            ids << (id.is_string() ? JsonText::qstr(id.get<std::string>()) : JsonText::of(id));
        // The two branches differ in kind, so the conditional yields a copy, and the const
        // reference keeps that copy alive. Changing parsed below therefore cannot disturb the
        // columns being walked.
        const Json& columns = (*embedded).contains("columns") ? (*embedded)["columns"] : Json();
        if (columns.is_array()) {
            for (const Json& c : columns) {
                // Just the JSON value true counts; 1 or "true" does not. The contains test has to
                // come first, because c is const and reading a missing key from it is undefined.
                if (!c.is_object() || !c.contains("defaultVisible") || c["defaultVisible"] != true) continue;
                const std::optional<QString> id = textOf(c, "id");
                if (!id || ids.contains(*id)) continue;
                // Adding the id to the check list as well keeps a column that is listed twice from
                // being shown twice. With "a" visible and both "a" and "b" visible by default, the
                // stored list becomes "a", "b".
                ids << *id;
                visible->push_back(JsonText::str(*id));
            }
        }
        return JsonText::dump(parsed);
    } catch (const std::exception&) {
        // Returns the settings as far as they got: the package's own text if storing the bundle
        // failed, or the text with the bundle in it if a later step failed.
        return settings;
    }
}

// The book's rows, all in one transaction of the session database.
WrittenBook writeBookRows(const Json& manifest, const std::optional<QString>& attachmentPath, qint64 record) {
    // Inserts from the top down, book, chapters, paragraphs, then histories and keywords, since
    // each level needs the new ids of the one above. The manifest must have passed loadPackage. An
    // exception leaves through the transaction, and the caller then has no book id, so it must not
    // count on written values.
    AppDatabase& db = database();
    const Json& book = manifest["book"];
    const QDateTime now = QDateTime::currentDateTime();
    RowSeconds seconds(now);
    WrittenBook w;
    db.sql().transaction([&] {
        // The first try is the package's own code unchanged; a suffix is added just when a book
        // here already has that code.
        QString code = textOr(book, "code", QStringLiteral("pkg"));
        // The time-based suffix can repeat within one millisecond: try until a code is free.
        for (int step = 0; codeTaken(db.sql(), code); ++step)
            code = BookPackageService::_uniqueBookCode(textOr(book, "code", QStringLiteral("pkg")), step);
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
        // Ties the new book to the unfinished-import record inside the same transaction, so there
        // is no moment when the book exists in the database but the record does not know its id.
        UnfinishedImports::setBook(db.sql(), record, w.bookId);

        // Chapters are inserted without their parents at first, because a child may stand before
        // its parent in the list and the parent would have no new id yet.
        const Json& chapters = arrayOf(manifest, "chapters");
        for (const Json& c : chapters) {
            if (!c.is_object()) continue;
            auto r = ChaptersCompanion::insert(w.bookId, textOr(c, "code"), textOr(c, "titleEn"), textOr(c, "titleKo"));
            r.level = intOf(c, "level").value_or(0);
            r.orderIndex = intOf(c, "orderIndex").value_or(0);
            const qint64 id = db.insertRecord(r);
            if (const auto old = intOf(c, "id")) w.chapters.insert(*old, id);
        }
        // Second pass, with the map complete. A chapter with old id 7 and parent 3, mapped to 41
        // and 40, gets parent_id 40 on row 41. If the parent is not in the package, the chapter
        // stays as it was inserted.
        for (const Json& c : chapters) {
            const auto old = intOf(c, "id");
            const auto parent = intOf(c, "parentId");
            if (!old || !parent || !w.chapters.contains(*old) || !w.chapters.contains(*parent)) continue;
            db.sql().exec(QStringLiteral("UPDATE chapters SET parent_id = ? WHERE id = ?"),
                          {w.chapters.value(*parent), w.chapters.value(*old)});
        }
        // The many rows go through plain statements (the connection caches them); the values
        // are the columns' own kinds, so the table's checks have nothing to refuse here.
        Database& sql = db.sql();
        // The value list below is positional and must follow this column order; a new column needs
        // a change in both places.
        const QString paragraphSql = QStringLiteral(
            "INSERT INTO paragraphs (book_id, chapter_id, number, body_en, body_ko, body_original, note, "
            "order_index, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (const Json& p : arrayOf(manifest, "paragraphs")) {
            if (!p.is_object()) continue;
            const auto chapter = intOf(p, "chapterId");
            // A paragraph whose chapter is unknown is kept with no chapter, because its text would
            // be lost otherwise. The two translated bodies have their indent normalised, while
            // bodyOriginal goes in exactly as it came.
            const qint64 id = sql.insert(
                paragraphSql,
                {w.bookId, chapter && w.chapters.contains(*chapter) ? QVariant(w.chapters.value(*chapter)) : QVariant(),
                 orNull(textOf(p, "number")), normalizedIndent(textOr(p, "bodyEn")), normalizedIndent(textOr(p, "bodyKo")),
                 orNull(textOf(p, "bodyOriginal")), orNull(textOf(p, "note")), intOf(p, "orderIndex").value_or(0),
                 seconds.of(p, "updatedAt")});
            if (const auto old = intOf(p, "id")) w.paragraphs.insert(*old, id);
        }
        const QString historySql = QStringLiteral(
            "INSERT INTO paragraph_histories (paragraph_id, field_name, old_value, new_value, note, changed_at) "
            "VALUES (?, ?, ?, ?, ?, ?)");
        for (const Json& h : arrayOf(manifest, "histories")) {
            const auto para = intOf(h, "paragraphId");
            // Unlike a paragraph without a chapter, a history row without a known paragraph is
            // dropped, since it would have nothing to belong to. Keywords below follow the same
            // rule.
            if (!para || !w.paragraphs.contains(*para)) continue;
            const qint64 id = sql.insert(historySql, {w.paragraphs.value(*para), textOr(h, "fieldName"),
                                                      textOr(h, "oldValue"), textOr(h, "newValue"),
                                                      orNull(textOf(h, "note")),
                                                      seconds.of(h, "changedAt")});
            // Needed by importVarAnalysis, whose entries name history rows by their old ids.
            if (const auto old = intOf(h, "id")) w.histories.insert(*old, id);
        }
        const QString keywordSql = QStringLiteral(
            "INSERT INTO key_words (paragraph_id, word, meaning, order_index, created_at) VALUES (?, ?, ?, ?, ?)");
        for (const Json& k : arrayOf(manifest, "keywords")) {
            const auto para = intOf(k, "paragraphId");
            if (!para || !w.paragraphs.contains(*para)) continue;
            sql.exec(keywordSql, {w.paragraphs.value(*para), textOr(k, "word"), orNull(textOf(k, "meaning")),
                                  intOf(k, "orderIndex").value_or(0), seconds.of(k, "createdAt")});
        }
    });
    // Sent after the transaction has returned, so that a listener which queries at once finds the
    // rows. It names the tables that were filled through plain insert statements.
    db.sql().notifyTablesChanged({QStringLiteral("paragraphs"), QStringLiteral("paragraph_histories"),
                                  QStringLiteral("key_words")});
    return w;
}

// Counts the entries over the kinds of extras, for the summary text: three user notes and two
// bookmarks give 5. A kind whose value is no object adds nothing.
qint64 extrasCount(const Json& manifest) {
    const Json* extras = JsonText::member(manifest, "extras");
    if (!extras || !extras->is_object()) return 0;
    qint64 n = 0;
    for (const auto& [kind, value] : extras->items())
        if (value.is_object()) n += qint64(value.size());
    return n;
}

// Prefers the Korean title and takes the English one when the Korean is empty or blank. It reads
// manifest["book"] directly and so needs a manifest that has passed the shape check.
QString titleOf(const Json& manifest) {
    const Json& book = manifest["book"];
    const QString ko = textOr(book, "titleKo");
    return ko.trimmed().isEmpty() ? textOr(book, "titleEn") : ko;
}

// Where the attachment lands: the workspace's "sources" under a free name, "name(2).ext" and so on.
QString attachmentTarget(const QString& entryName) {
    // Chooses a path but creates no file; the file appears when streamAttachment commits. Without
    // an open workspace the private temporary folder is used instead.
    auto& ws = DatabaseWorkspaceService::instance();
    QString folder;
    if (ws.activeWorkspace()) {
        folder = ws.ensureActiveStorageDirectory(QStringLiteral("sources"));
    } else {
        folder = QDir(privateTempFolder()).filePath(QStringLiteral("kelmrun_pkg"));
        QDir().mkpath(folder);
    }
    // The entry name comes from the package, so it is reduced to a plain file name before it is
    // joined to the folder.
    QString name = safeEntryFileName(entryName);
    if (name.isEmpty()) name = QStringLiteral("attachment");
    // The counter goes before the last extension: "scan.tar.gz" becomes "scan.tar(2).gz". A name
    // that starts with a dot is treated as having no extension, so ".notes" becomes ".notes(2)"
    // and not "(2).notes".
    const QFileInfo info(name);
    const QString suffix = info.suffix().isEmpty() || name.startsWith(QLatin1Char('.'))
                               ? QString()
                               : QLatin1Char('.') + info.suffix();
    const QString stem = suffix.isEmpty() ? name : name.left(name.size() - suffix.size());
    QString target = QDir(folder).filePath(name);
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = QDir(folder).filePath(QStringLiteral("%1(%2)%3").arg(stem).arg(n).arg(suffix));
    return target;
}

// Runs on a worker: the entry inflates piece by piece into a temporary file beside the target,
// which is flushed to disk and then takes the target's name, so a crash leaves either no file or
// the whole one. Empty when the copy is on disk, the reason otherwise.
QString streamAttachment(const QString& package, qint64 index, qint64 maxBytes, const QString& target) {
    // Opens its own reader, because the one in loadPackage ended with that worker. QSaveFile gives
    // the guarantee described above: until commit the bytes sit in a temporary file, and the
    // target name is untouched.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    try {
        const ZipReader reader(package);
        reader.readInto(index, maxBytes, [&file](const char* data, qint64 size) { return file.write(data, size) == size; });
    } catch (const std::exception& e) {
        // A failed write, such as on a full disk, also ends up here as an exception from the
        // reader. The file's own error names the real cause, so it goes before the exception's
        // text.
        const QString reason = file.error() != QFileDevice::NoError ? file.errorString() : QString::fromUtf8(e.what());
        // Makes sure the temporary file is discarded and that a partial copy cannot take the
        // target's name.
        file.cancelWriting();
        return reason;
    }
    killPoint("package.attachment");
    if (!file.commit()) return file.errorString();
    return {};
}

// A failure to write the rows as the user reads it: a value the book table refuses, or a database
// failure, with the detail, so a caller can still tell a closed connection.
[[noreturn]] void rethrowRowsFailure(const std::exception_ptr& failure) {
    // The exception is thrown again just to sort it by type. A StateError already carries a text
    // for the user and passes unchanged; other standard exceptions are wrapped with their own text
    // as the detail.
    try {
        std::rethrow_exception(failure);
    } catch (const StateError&) {
        throw;
    } catch (const std::exception& e) {
        throw StateError(L10nService::instance().t(QStringLiteral("pkgBadManifest"),
                                                   {{QStringLiteral("error"), QString::fromUtf8(e.what())}}));
    }
}

// Undoes a book whose import failed after its rows were written.
void dropBook(qint64 bookId) {
    // Failures are logged and swallowed, because this runs while another error is on its way to
    // the user and must not replace it.
    try {
        ScriptureRepository::instance().deleteBook(bookId);
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("package import undo"), e);
    }
}

// Variant-analysis entries of the histories that came in; returns the keys it set.
QStringList importVarAnalysis(const Json& manifest, const WrittenBook& written) {
    // The object's keys are old history ids written as text. An entry "15" whose history became
    // row 203 is stored under the key for 203; an entry for a history that was not imported is
    // dropped. The caller keeps the returned keys, since deleting the store's entries again is its
    // task if a later step fails.
    QStringList keys;
    const Json* va = JsonText::member(manifest, "varAnalysis");
    if (!va || !va->is_object()) return keys;
    for (const auto& [key, value] : va->items()) {
        bool ok = false;
        const qint64 old = JsonText::qstr(key).trimmed().toLongLong(&ok);
        if (!ok || !written.histories.contains(old)) continue;
        const QString k = varAnalysisKey(written.histories.value(old));
        vaSet(k, value.is_string() ? JsonText::qstr(value.get<std::string>()) : JsonText::of(value));
        keys << k;
    }
    return keys;
}

// What an import wrote outside the book's rows, so a failure can take it away again.
struct ImportLeftovers {
    // Filled while the import runs and read by the catch block of importPackage, so it is declared
    // outside the try block there.
    QStringList varKeys;
    QStringList pictureFiles;
};

// Placement, extras, origin code, mark sources, sync ids and pictures of a book whose rows are
// written. The placement comes first and the rows keyed by the book's id after it, so that an
// error on the way leaves nothing that deleting the book would not take with it.
void finishImport(const Json& manifest, const LoadedPackage& loaded, const WrittenBook& written, bool adopt,
                  const std::optional<QString>& folderNodeId, ImportLeftovers& leftovers) {
    // Errors of placement, extras, origin code or pictures leave this function and make
    // importPackage undo the book. Mark sources and sync ids are caught and logged instead, since
    // the book is usable without them.
    auto& tree = LibraryTreeRepository::instance();
    if (!folderNodeId)
        tree.ensureImportedBookInInbox(written.bookId);
    else
        tree.linkBookToNode(written.bookId, *folderNodeId);
    // Stays null when the package has no extras block, and the mark-source step below uses that as
    // its test.
    Json mapped;
    if (const Json* block = JsonText::member(manifest, "extras"); block && block->is_object()) {
        // The keys of the block name the sender's paragraphs, so they are moved to the new
        // paragraph ids before anything is stored.
        mapped = ParagraphExtrasPackage::mapKeys(*block, written.paragraphs);
        // One transaction: a failure leaves no extras behind.
        ParagraphExtrasPackage::importForPackage(mapped);
    }
    // Remembers the code the package came with, which can differ from the book's own code if
    // writeBookRows had to add a suffix. adoptIntoExisting and the exports look at this one, so
    // the book stays recognisable under its first code.
    ParagraphExtrasService::instance().setBookOriginCode(written.bookId,
                                                         textOr(manifest["book"], "code", QStringLiteral("pkg")));
    try {
        const Json* origin = JsonText::member(manifest, "origin");
        if (!mapped.is_null()) ParagraphExtrasPackage::applyMarkSource(mapped, origin ? *origin : Json());
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("package mark sources"), e);
    }
    const Json* sync = JsonText::member(manifest, "sync");
    // adopt is false when the user asked for a separate copy. The package's sync ids then stay
    // with the book already here, as taking them over would give two books one identity.
    if (adopt && sync && sync->is_object()) {
        try {
            KqzBridge::install(database());
            KqzBridge::adoptImported(database(), *sync, written.paragraphs, written.bookId);
        } catch (const std::exception& e) {
            logStepFailure(QStringLiteral("package sync ids"), e);
        }
    }
    // Pictures come last because they are files outside the database: no later step in this
    // function can fail and leave them behind. They need the workspace's root folder, so without
    // an open workspace they are skipped.
    const Json* images = JsonText::member(manifest, "bookImages");
    const auto ws = DatabaseWorkspaceService::instance().activeWorkspace();
    if (ws && images && images->is_array() && !images->empty())
        leftovers.pictureFiles = BookImagesService::instance().importImagesFromPackage(
            written.bookId, *images, loaded.images, ws->rootPath(), written.chapters);
}

// At most one of three things holds: the archive is itself a package (single), it could not be
// read (unreadable with detail), or packages lists its inner packages. An empty list with both
// flags false means the archive holds nothing to import.
struct BundleLoad {
    bool single = false;
    bool unreadable = false;
    QString detail;
    QList<ZipFileEntry> packages;
};

BundleLoad loadBundle(const QString& path) {
    BundleLoad out;
    try {
        // Looks at the names first. A single package is recognised without inflating anything, and
        // importPackage then reads the file itself from its path.
        const QStringList names = zipFileEntryNames(path, ZipLimits::package().maxEntries);
        for (const QString& n : names) {
            if (isManifestName(n)) {
                out.single = true;
                return out;
            }
        }
        out.packages = readZipFileEntries(path, ZipLimits::package(), [](const QString& n) { return isPkgFileName(n); });
    } catch (const std::exception& e) {
        out.unreadable = true;
        out.detail = QString::fromUtf8(e.what());
    }
    return out;
}

// The library folder for a bundle entry's folder path, made under `base` when missing.
std::optional<QString> folderFor(const QString& entryName, const std::optional<QString>& base,
                                 QHash<QString, QString>& cache) {
    // Turns the folder part of an entry name into library folders, creating those that are
    // missing. Bundles written on Windows may use backslashes, so both separators are accepted.
    QString name = entryName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype cut = name.lastIndexOf(QLatin1Char('/'));
    const QString dir = cut < 0 ? QString() : name.left(cut);
    // An entry at the top of the bundle goes where the caller wanted the import. If the caller
    // named no folder this stays empty, and importPackage files the book in the inbox.
    if (dir.isEmpty() || dir == QLatin1String(".")) return base;
    auto& tree = LibraryTreeRepository::instance();
    // With folders in the path but no base, they are made under the library root, not in the
    // inbox.
    QString parent = base.value_or(LibraryTreeRepository::rootId);
    QString key;
    for (const QString& raw : dir.split(QLatin1Char('/'))) {
        const QString segment = raw.trimmed();
        // Empty, "." and ".." segments are skipped, so "../../A/x.qrvpkg" is filed in folder A
        // under the base and a name cannot climb out of it.
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) continue;
        // The key is the whole path so far, such as "/A" and then "/A/B", so folders of the same
        // name under different parents stay apart. The cache holds for one base folder and must
        // not be shared between bundles with different bases.
        key += QLatin1Char('/') + segment;
        if (cache.contains(key)) {
            parent = cache.value(key);
            continue;
        }
        // A segment may carry both titles as "Korean|English", the form walkFolders writes.
        // Without a bar the one text serves as both.
        const qsizetype bar = segment.indexOf(QLatin1Char('|'));
        const QString ko = bar < 0 ? segment : segment.left(bar).trimmed();
        const QString en = bar < 0 ? segment : segment.mid(bar + 1).trimmed();
        auto find = [&]() -> std::optional<QString> {
            // A match in either language is enough, so a folder whose other title was changed here
            // is reused instead of being made a second time.
            for (const LibraryNode& n : tree.childrenOf(parent))
                if (n.titleKo == ko || n.titleEn == en) return n.id;
            return std::nullopt;
        };
        std::optional<QString> found = find();
        if (!found) {
            tree.createFolder(parent, en, ko);
            // The id of the new folder is looked up by its titles after creation. If it still
            // cannot be found, the book goes to the base folder instead of being lost.
            found = find();
        }
        if (!found) return base;
        parent = *found;
        cache.insert(key, parent);
    }
    return parent;
}

// --- writing packages ---

// Each backslash, slash, colon, asterisk, question mark, double quote, angle bracket and bar
// becomes "_".
QString fileSafeName(QString name) {
    for (const char c : {'\\', '/', ':', '*', '?', '"', '<', '>', '|'})
        name.replace(QLatin1Char(c), QLatin1Char('_'));
    return name;
}

// "stem.ext", then "stem(2).ext" and so on: the first name that is free in the folder.
QString freeName(const QString& folder, const QString& stem, const QString& ext) {
    QString path = QDir(folder).filePath(stem + ext);
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(QStringLiteral("%1(%2)%3").arg(stem).arg(n).arg(ext));
    return path;
}

// Local ISO time; whole seconds carry no fraction.
QString isoOf(const QDateTime& t) {
    return isoTime(t, t.time().msec() == 0 ? 0 : 6);
}

// Stored times are seconds since 1970; older rows may hold ISO text.
QString storedTime(const SqlCursor& c, int i) {
    // A text that cannot be parsed is passed on as it stands, so the export does not fail over one
    // old row.
    const QVariant v = c.value(i);
    if (v.typeId() == QMetaType::QString) {
        const QDateTime t = parseIsoTime(v.toString());
        return t.isValid() ? isoOf(t) : v.toString();
    }
    return isoOf(QDateTime::fromSecsSinceEpoch(c.int64(i)));
}

// NULL is written as a JSON null rather than left out. textOf reads both as absent, so a NULL
// column is NULL again after an import.
Json optText(const SqlCursor& c, int i) {
    return c.isNull(i) ? Json(nullptr) : JsonText::str(c.text(i));
}

Json optInt(const SqlCursor& c, int i) {
    return c.isNull(i) ? Json(nullptr) : Json(c.int64(i));
}

// What the database holds of one book, in the manifest's shapes.
struct BookRows {
    // Stays false when the query for the book returns no row; the exports then throw before they
    // look at the other members.
    bool found = false;
    QString code;
    QString titleEn;
    QString titleKo;
    std::optional<QString> pdfPath;
    std::optional<QString> displaySettings;
    Json book;   // without "code" and "pdfName", which depend on the extras and the attachment
    Json chapters = Json::array();
    Json paragraphs = Json::array();
    Json histories = Json::array();
    Json keywords = Json::array();
    // Lets the exports pick this book's entries out of the extras, which are kept for all books
    // together.
    QSet<qint64> paragraphIds;
    QList<qint64> historyIds;
};

// Takes the database as a parameter and touches no service, so it can run on a worker. The id
// lists are gathered while the rows are read, because the extras and the variant analysis are
// looked up by them later.
BookRows readBookRows(AppDatabase& db, qint64 bookId) {
    BookRows r;
    Database& sql = db.sql();
    sql.forEach(QStringLiteral("SELECT code, title_en, title_ko, collection, author, year, description, "
                               "display_settings, order_index, created_at, pdf_path FROM books WHERE id = ?"),
                {bookId}, [&](const SqlCursor& c) {
                    r.found = true;
                    r.code = c.text(0);
                    r.titleEn = c.text(1);
                    r.titleKo = c.text(2);
                    r.displaySettings = c.optText(7);
                    r.pdfPath = c.optText(10);
                    Json b = Json::object();
                    b["titleEn"] = JsonText::str(r.titleEn);
                    b["titleKo"] = JsonText::str(r.titleKo);
                    // The same fallback the import uses, so a book without a collection arrives
                    // with the same one on the other side.
                    b["collection"] = JsonText::str(c.isNull(3) ? QStringLiteral("solvard") : c.text(3));
                    b["author"] = optText(c, 4);
                    b["year"] = optInt(c, 5);
                    b["description"] = optText(c, 6);
                    b["displaySettings"] = optText(c, 7);
                    b["orderIndex"] = c.int64(8);
                    b["createdAt"] = JsonText::str(storedTime(c, 9));
                    r.book = std::move(b);
                });
    if (!r.found) return r;
    // The order by rowid keeps the list in the order the rows were written. Chapter ids are
    // exported as they are; they have meaning only inside this manifest and are replaced on
    // import.
    sql.forEach(QStringLiteral("SELECT id, code, title_en, title_ko, parent_id, level, order_index FROM chapters "
                               "WHERE book_id = ? ORDER BY rowid"),
                {bookId}, [&](const SqlCursor& c) {
                    Json o = Json::object();
                    o["id"] = c.int64(0);
                    o["code"] = JsonText::str(c.text(1));
                    o["titleEn"] = JsonText::str(c.text(2));
                    o["titleKo"] = JsonText::str(c.text(3));
                    o["parentId"] = optInt(c, 4);
                    o["level"] = c.int64(5);
                    o["orderIndex"] = c.int64(6);
                    r.chapters.push_back(std::move(o));
                });
    sql.forEach(QStringLiteral("SELECT id, chapter_id, number, body_en, body_ko, body_original, note, order_index, "
                               "updated_at FROM paragraphs WHERE book_id = ? ORDER BY rowid"),
                {bookId}, [&](const SqlCursor& c) {
                    Json o = Json::object();
                    const qint64 id = c.int64(0);
                    r.paragraphIds.insert(id);
                    o["id"] = id;
                    o["chapterId"] = optInt(c, 1);
                    o["number"] = optText(c, 2);
                    o["bodyEn"] = JsonText::str(c.text(3));
                    o["bodyKo"] = JsonText::str(c.text(4));
                    o["bodyOriginal"] = optText(c, 5);
                    o["note"] = optText(c, 6);
                    o["orderIndex"] = c.int64(7);
                    o["updatedAt"] = JsonText::str(storedTime(c, 8));
                    r.paragraphs.push_back(std::move(o));
                });
    // Histories and keywords are joined to paragraphs, so without paragraphs both queries would
    // return nothing and are skipped.
    if (r.paragraphIds.isEmpty()) return r;
    sql.forEach(QStringLiteral("SELECT h.id, h.paragraph_id, h.field_name, h.old_value, h.new_value, h.note, "
                               "h.changed_at FROM paragraph_histories h JOIN paragraphs p ON p.id = h.paragraph_id "
                               "WHERE p.book_id = ? ORDER BY h.rowid"),
                {bookId}, [&](const SqlCursor& c) {
                    Json o = Json::object();
                    const qint64 id = c.int64(0);
                    r.historyIds << id;
                    o["id"] = id;
                    o["paragraphId"] = c.int64(1);
                    o["fieldName"] = JsonText::str(c.text(2));
                    o["oldValue"] = JsonText::str(c.text(3));
                    o["newValue"] = JsonText::str(c.text(4));
                    o["note"] = optText(c, 5);
                    o["changedAt"] = JsonText::str(storedTime(c, 6));
                    r.histories.push_back(std::move(o));
                });
    // Keywords carry no id of their own, since nothing else in a manifest refers to them.
    sql.forEach(QStringLiteral("SELECT k.paragraph_id, k.word, k.meaning, k.order_index, k.created_at FROM key_words k "
                               "JOIN paragraphs p ON p.id = k.paragraph_id WHERE p.book_id = ? ORDER BY k.rowid"),
                {bookId}, [&](const SqlCursor& c) {
                    Json o = Json::object();
                    o["paragraphId"] = c.int64(0);
                    o["word"] = JsonText::str(c.text(1));
                    o["meaning"] = optText(c, 2);
                    o["orderIndex"] = c.int64(3);
                    o["createdAt"] = JsonText::str(storedTime(c, 4));
                    r.keywords.push_back(std::move(o));
                });
    return r;
}

// The extras block read from the table instead of the service's caches, for exports that run on
// a worker. Same members, same order, same decoding as the cached form.
Json extrasFromTable(AppDatabase& db, const QSet<qint64>& paragraphIds) {
    using Kind = ParagraphExtrasCaches::TextKind;
    // A private set of caches is filled with the whole table through the same row loader, so the
    // decoding does not have to be repeated here and the service's caches on the other thread are
    // left alone.
    ParagraphExtrasCaches caches;
    db.sql().forEach(QStringLiteral("SELECT k, v FROM para_extras"), {},
                     [&](const SqlCursor& c) { caches.loadRow(c.text(0), c.text(1)); });
    // The ids are turned into text because the extras are keyed by text, which makes the lookups
    // below plain comparisons.
    QSet<QString> ids;
    for (qint64 id : paragraphIds)
        ids.insert(QString::number(id));
    const std::pair<const char*, Kind> members[] = {
        {"finer", Kind::Finer},   {"aiRefine", Kind::AiRefine},         {"termMap", Kind::TermMap},
        {"userNote", Kind::UserNote}, {"note2", Kind::Note2},           {"multilingual", Kind::Multilingual},
        {"bookmarks", Kind::Bookmark}, {"highlights", Kind::Highlight}, {"customOverrides", Kind::Custom}};
    Json block = Json::object();
    for (const auto& [name, kind] : members) {
        // This kind yields two members, and "userCells" has to come before "customOverrides" to
        // keep the order of the block.
        if (kind == Kind::Custom) {
            Json cells = Json::object();
            caches.cells().forEach([&](const QString& key, const QStringList& list) {
                if (!ids.contains(key)) return;
                Json arr = Json::array();
                for (const QString& s : list)
                    arr.push_back(JsonText::str(s));
                // The ordered JSON object is a vector underneath, and a normal insert searches it
                // for the key each time. Appending directly avoids that search for large books,
                // but it is correct just because the cache holds a key once.
                cells.get_ref<Json::object_t&>().emplace_back(key.toStdString(), std::move(arr));
            });
            block["userCells"] = std::move(cells);
        }
        Json obj = Json::object();
        const bool byPrefix = kind == Kind::Custom;
        caches.text(kind).forEach([&](const QString& key, const QString& value) {
            // Custom keys carry the paragraph id before "::", so "12::x" belongs to paragraph 12.
            // For the other kinds the whole key must be the id.
            const qsizetype sep = key.indexOf(QLatin1String("::"));
            const QString part = byPrefix && sep >= 0 ? key.left(sep) : key;
            if (ids.contains(part)) obj.get_ref<Json::object_t&>().emplace_back(key.toStdString(), JsonText::str(value));
        });
        block[name] = std::move(obj);
    }
    return block;
}

std::optional<QString> originCodeFromTable(AppDatabase& db, qint64 bookId) {
    // The worker's counterpart of bookOriginCode. A missing row and an empty text both give none,
    // and planPackage then uses the book's current code.
    const auto row = db.sql().queryOne(QStringLiteral("SELECT v FROM para_extras WHERE k = ?"),
                                       {QStringLiteral("bookcode:") + QString::number(bookId)});
    const QString v = row ? row->value(QStringLiteral("v")).toString() : QString();
    return v.isEmpty() ? std::nullopt : std::optional<QString>(v);
}

// A package ready to be encoded.
struct PackagePlan {
    Json manifest;
    // Bare file names with their bytes; writePackage puts them under "bookImages/", the folder
    // name loadPackage looks for.
    QList<std::pair<QString, QByteArray>> images;
    QString attachmentPath;   // empty: none
    QString baseName;
};

// Everything after the rows and extras: variant analysis, pictures, sync block, manifest. Reads
// only the database and files, so it runs on a worker.
PackagePlan planPackage(AppDatabase& db, qint64 bookId, BookRows rows, Json extras,
                        const std::optional<QString>& originCode) {
    // Takes rows and extras by value because it moves their large arrays into the manifest instead
    // of copying them.
    PackagePlan plan;
    Json va = Json::object();
    // The keys are this database's history ids, the same ids the "histories" array carries, which
    // is how the import finds the row an entry belongs to. Histories without an analysis are left
    // out.
    for (qint64 h : std::as_const(rows.historyIds))
        if (const auto v = varAnalysisRecordOf(h); v && !v->isEmpty())
            va.get_ref<Json::object_t&>().emplace_back(std::to_string(h), JsonText::str(*v));
    BookImagesService::PackageImages images = BookImagesService::exportImagesForPackage(db, bookId);
    Json imageRecords = Json::array();
    for (Json& r : images.records)
        imageRecords.push_back(std::move(r));
    plan.images = std::move(images.files);

    const QString stored = rows.pdfPath.value_or(QString());
    // The part after the last slash; with no slash, lastIndexOf gives -1 and the whole text is
    // taken. The name is exported even if the file has gone, while the path for the attachment is
    // set just when the file exists.
    const QString pdfName = stored.isEmpty() ? QString() : stored.mid(stored.lastIndexOf(QLatin1Char('/')) + 1);
    if (!stored.isEmpty() && QFileInfo(stored).isFile()) plan.attachmentPath = stored;

    Json book = Json::object();
    // The code the book first came with goes before its code here. A book that was renamed on
    // import to avoid a clash thus leaves again under the code the other side knows. Setting it
    // first also puts it first in the ordered object.
    book["code"] = JsonText::str(originCode.value_or(rows.code));
    for (auto& [k, v] : rows.book.items())
        book[k] = v;
    book["pdfName"] = pdfName.isEmpty() ? Json(nullptr) : Json(JsonText::str(pdfName));

    Json m = Json::object();
    m["format"] = 1;
    m["app"] = "Zelvora";
    m["origin"] = "desktop";
    m["version"] = JsonText::str(QStringLiteral("QRV_1844_Ver_1.0 \u00B7 574"));
    m["exportedAt"] = JsonText::str(isoOf(QDateTime::currentDateTime()));
    m["book"] = std::move(book);
    const std::optional<Json> columns = customColumnsService().embeddedBundleJsonFromDisplaySettings(rows.displaySettings);
    m["customColumns"] = columns ? *columns : Json(nullptr);
    m["chapters"] = std::move(rows.chapters);
    m["paragraphs"] = std::move(rows.paragraphs);
    m["histories"] = std::move(rows.histories);
    m["keywords"] = std::move(rows.keywords);
    m["extras"] = std::move(extras);
    m["varAnalysis"] = std::move(va);
    m["bookImages"] = std::move(imageRecords);
    try {
        KqzBridge::install(db);
        m["sync"] = KqzBridge::manifestBlock(db, bookId);
    } catch (const std::exception& e) {
        // A package without sync identity is still a whole book.
        logStepFailure(QStringLiteral("package sync block"), e);
    }
    plan.manifest = std::move(m);
    // "Book: 1/2" gives the base name "Book_ 1_2" and thus the file "Book_ 1_2_pkg.qrvpkg".
    const QString base = rows.titleKo.isEmpty() ? rows.titleEn : rows.titleKo;
    plan.baseName = fileSafeName(base).trimmed();
    return plan;
}

constexpr int kDeflateLevel = 6;

// Encodes the package into a free name in the folder and returns its path. libzip writes a
// temporary file beside the target and renames it, so a failure leaves no half-written package.
QString writePackage(const PackagePlan& plan, const QString& folder) {
    // Thrown as a ZipError with an untranslated text. exportBook catches it on the worker and
    // localises the message afterwards; a caller of exportBookBlocking receives it as it is.
    if (!QDir().mkpath(folder)) throw ZipError(QStringLiteral("cannot make ") + folder);
    const QString path = freeName(folder, plan.baseName + QStringLiteral("_pkg"), QStringLiteral(".qrvpkg"));
    const QDateTime now = QDateTime::currentDateTime();
    ZipWriter zip(path);
    zip.addBytes(kManifestName, JsonText::dump(plan.manifest).toUtf8(), kDeflateLevel, now);
    for (const auto& [name, bytes] : plan.images)
        zip.addBytes(QStringLiteral("bookImages/") + name, bytes, kDeflateLevel, now);
    if (!plan.attachmentPath.isEmpty())
        zip.addFile(QStringLiteral("attachment/") + QFileInfo(plan.attachmentPath).fileName(), plan.attachmentPath,
                    kDeflateLevel);
    // libzip does its real writing when the archive is closed, so the path must not be handed out
    // before this call has returned.
    zip.close();
    return path;
}

// A worker's outcome: errors travel as text and are localised on the UI thread.
struct WriteOutcome {
    // One of the two is filled: an empty error means that the package is complete at path.
    QString path;
    QString error;
};

[[noreturn]] void throwExportError(const QString& detail) {
    throw StateError(L10nService::instance().t(QStringLiteral("pkgExportWriteFailed"), {{QStringLiteral("error"), detail}}));
}

// Message texts are made in plain functions: g++ 12 mishandles braced temporaries in coroutines.
[[noreturn]] void throwNoBook(qint64 bookId) {
    throw StateError(
        L10nService::instance().t(QStringLiteral("pkgExportNoBook"), {{QStringLiteral("id"), QString::number(bookId)}}));
}

QString mergedSummary(int added) {
    return L10nService::instance().t(QStringLiteral("kqzImportedAsSug"), {{QStringLiteral("n"), QString::number(added)}});
}

QString packageExportFolder() {
    // With a workspace open, packages go to its "exports" directory, otherwise to the private
    // temporary folder. exportBook asks for it before it starts the worker.
    auto& ws = DatabaseWorkspaceService::instance();
    if (ws.activeWorkspace()) return ws.ensureActiveStorageDirectory(QStringLiteral("exports"));
    return privateTempFolder();
}

void walkFolders(const LibraryTreeRepository& tree, const LibraryNode& node, const QString& prefix, int depth,
                 QHash<qint64, QString>& out) {
    // Bounds the recursion, so it ends even if folders were to contain each other. Books more than
    // 50 levels down get no path and land at the top of the bundle.
    if (depth > 50) return;
    auto clean = [](QString t) {
        // These three characters have a meaning in the path: folderFor splits at both slashes and
        // takes a bar as the border between two titles. In a title they become "_".
        for (const char c : {'/', '\\', '|'})
            t.replace(QLatin1Char(c), QLatin1Char('_'));
        return t.trimmed();
    };
    const QString ko = clean(node.titleKo);
    const QString en = clean(node.titleEn);
    QString segment;
    // Builds the segment folderFor reads back: "Korean|English" if both titles exist and differ, a
    // single title otherwise, and "folder" if both are empty.
    if (ko.isEmpty())
        segment = en.isEmpty() ? QStringLiteral("folder") : en;
    else
        segment = !en.isEmpty() && en != ko ? ko + QLatin1Char('|') + en : ko;
    const QString path = prefix.isEmpty() ? segment : prefix + QLatin1Char('/') + segment;
    // A book linked in several folders keeps the first path met, and a folder's own books are
    // recorded before its subfolders are walked.
    for (const LibraryBookLink& link : tree.linksOf(node.id))
        if (!out.contains(link.bookId)) out.insert(link.bookId, path);
    for (const LibraryNode& child : tree.childrenOf(node.id))
        walkFolders(tree, child, path, depth + 1, out);
}

} // namespace

// Judges by the ending of the name alone, without regard to case. In a bundle it also decides
// which entries are inflated, so an ending missing here makes such packages invisible to the
// import.
bool isPkgFileName(const QString& name) {
    static const char* const endings[] = {".zip",     ".qrvpkg",  ".xrpkg",   ".qrvcpkg", ".qrvtpkg",
                                          ".qrvmpkg", ".xrcpkg",  ".xrtpkg",  ".xrmpkg"};
    const QString lower = name.toLower();
    for (const char* e : endings)
        if (lower.endsWith(QLatin1String(e))) return true;
    return false;
}

BookPackageService& BookPackageService::instance() {
    static BookPackageService s;
    return s;
}

BookPackageService::BookPackageService() = default;

BookPackageService& bookPackageService() {
    return BookPackageService::instance();
}

// Removes the suffixes of earlier imports before adding a new one, so codes do not grow with each
// round trip: "abc_impk3x9_dup12ab" goes back to "abc" first. A code made of suffixes alone
// becomes "book".
QString BookPackageService::_uniqueBookCode(const QString& code, int step) {
    static const QRegularExpression suffixes(QStringLiteral("(_(?:imp|dup)[0-9a-z]{4,})+$"));
    QString base = code;
    base.remove(suffixes);
    if (base.isEmpty()) base = QStringLiteral("book");
    // The step is added to the time, so the retries of the loop in writeBookRows differ even
    // within one millisecond.
    const QString suffix = QStringLiteral("_imp") + QString::number(nowMs() + step, 36).toLower();
    // Cuts the base, not the suffix, as the suffix is what makes the code unique. With a suffix of
    // 12 characters, 52 remain for the base and the code is 64 long at most.
    if (base.size() + suffix.size() > 64) base = base.left(64 - suffix.size());
    return base + suffix;
}

// Imports need a database to write to, so this runs before they use one. An open workspace is
// kept; otherwise the first known one is opened, and if there is none, one is created.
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

// Lists the folders a book is in, for the question about a book that is already here. The inbox
// and the trash are recognised by id and get names in the interface language; other folders show
// their Korean title, or the English one if that is empty.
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

// Returns the id of the book the package ended up in: the new one, or the local one after a merge
// or a cancelled question. The order matters: the question and the merge come first, then the
// refusals, and from the unfinished-import record on each failure has to be undone. The path is
// taken by value because the coroutine outlives the caller's expression.
QCoro::Task<qint64> BookPackageService::importPackage(QString path, std::optional<QString> folderNodeId) {
    _ensureWorkspaceOpen();
    QFuture<LoadedPackage> future = QtConcurrent::run(&loadPackage, path);
    co_await future;
    // Taken, not copied: a copy of the tree would walk it recursively here.
    const LoadedPackage loaded = future.takeResult();
    if (loaded.error != LoadedPackage::Error::none) throwLoadError(loaded);
    const Json& manifest = loaded.manifest;
    const Json* sync = JsonText::member(manifest, "sync");
    const bool hasSync = sync && sync->is_object();

    // Stays empty if nothing was asked, because the package has no sync block, no asker is set or
    // the book is not here. An empty answer is treated like one that allows the merge.
    QString answer;
    if (hasSync && SameBookAsk::current()) {
        KqzBridge::install(database());
        if (const std::optional<qint64> local = KqzBridge::liveBookOf(database(), textOr(*sync, "book"))) {
            const QString title = titleOf(manifest);
            const QString where = _whereOf(*local);
            answer = co_await SameBookAsk::current()->ask(title, where);
            // Nothing has been written at this point. The summary is cleared so that the text of
            // an earlier import is not shown for this one.
            if (answer == QLatin1String("cancel")) {
                _summary.clear();
                Q_EMIT changed();
                co_return *local;
            }
        }
    }
    if (hasSync && answer != QLatin1String("copy")) {
        // Empty after the call means that there was nothing to merge into, and the package is then
        // imported as a new book. A merge that throws is logged and takes the same path.
        std::optional<std::pair<qint64, int>> merged;
        try {
            KqzBridge::install(database());
            const auto& extras = ParagraphExtrasService::instance();
            merged = KqzBridge::mergeAsSuggestions(database(), manifest,
                                                   [&extras](qint64 id) { return extras.userNoteOf(id); });
        } catch (const std::exception& e) {
            logStepFailure(QStringLiteral("package merge"), e);
        }
        if (merged) {
            _summary = mergedSummary(merged->second);
            Q_EMIT changed();
            co_return merged->first;
        }
    }
    // A bar would break the "code|number" keys that name paragraphs elsewhere.
    if (textOr(manifest["book"], "code").contains(QLatin1Char('|')))
        throw StateError(L10nService::instance().tr(QStringLiteral("pkgCodeHasBar")));

    // A folder that takes files only refuses books: refuse before anything is written.
    auto& tree = LibraryTreeRepository::instance();
    // isPlainFolder and nodeById answer from the loaded tree, so it has to be there before they
    // are asked.
    if (!tree.isLoaded()) tree.reload();
    if (folderNodeId && tree.isPlainFolder(*folderNodeId))
        throw StateError(L10nService::instance().tr(QStringLiteral("plainNoBooks")));
    // A placement in a folder that is gone would hide the book from every view.
    if (folderNodeId && !tree.nodeById(*folderNodeId))
        throw StateError(L10nService::instance().tr(QStringLiteral("pkgNoSuchFolder")));

    // The target is chosen before the record is begun, because the record holds the path a
    // clean-up would have to delete.
    std::optional<QString> attachmentPath;
    QFuture<QString> attachmentWrite;
    if (loaded.attachmentName) attachmentPath = attachmentTarget(*loaded.attachmentName);
    // Recorded before the first write and forgotten after the last (or after a failure took the
    // book away): a process killed in between leaves a record the next switch clears up.
    struct Forget {
        // Holds the connection itself, as the session may move to another workspace during the
        // waits below. The destructor runs on success and on exceptions alike, and it must catch
        // everything it meets: an exception leaving it during unwinding would end the process. If
        // the database was closed meanwhile, the record stays for the next switch.
        std::shared_ptr<Database> db;
        qint64 record;
        ~Forget() {
            try {
                if (!db->isClosed()) UnfinishedImports::finish(*db, record);
            } catch (const std::exception& e) {
                logStepFailure(QStringLiteral("package import record"), e);
            }
        }
    } forget{database().connection(), UnfinishedImports::begin(database().sql(), attachmentPath)};
    if (attachmentPath) {
        // The copy goes from the archive to disk on a worker while the rows are written here.
        attachmentWrite = QtConcurrent::run(&streamAttachment, path, loaded.attachmentIndex, loaded.attachmentRoom,
                                            *attachmentPath);
    }
    WrittenBook written;
    // The error is kept for later because C++ allows no co_await inside a catch block, and the
    // worker has to be waited for before the failure can be handled.
    std::exception_ptr rowsFailure;
    try {
        written = writeBookRows(manifest, attachmentPath, forget.record);
    } catch (...) {
        rowsFailure = std::current_exception();
    }
    QString attachmentError;
    if (attachmentPath) {
        // Waited for even if the rows failed. Removing the target while the worker still writes
        // would let its commit put the file back afterwards.
        co_await attachmentWrite;
        attachmentError = attachmentWrite.result();
    }
    // Goes before the attachment's own error. There is no book to drop here, because the failure
    // came out of the transaction and no book id was handed back.
    if (rowsFailure) {
        if (attachmentPath) QFile::remove(*attachmentPath);
        rethrowRowsFailure(rowsFailure);
    }
    if (!attachmentError.isEmpty()) {
        // The rows are already committed by now, so the book must be deleted explicitly; a book
        // that names an attachment it does not have would remain otherwise.
        dropBook(written.bookId);
        QFile::remove(*attachmentPath);
        throw StateError(L10nService::instance().t(QStringLiteral("pkgUnreadable"),
                                                   {{QStringLiteral("error"), attachmentError}}));
    }
    ImportLeftovers leftovers;
    killPoint("package.rows");
    try {
        leftovers.varKeys = importVarAnalysis(manifest, written);
        // Passes true for adopt unless a copy was asked for. A package with a sync block gets here
        // without that answer when the merge found no book or failed, and the new book then takes
        // over the package's ids.
        finishImport(manifest, loaded, written, answer != QLatin1String("copy"), folderNodeId, leftovers);
    } catch (...) {
        // The undo runs from the outside in: analysis entries and picture files first, as they are
        // not part of the book's rows, then the placement, then the book. The steps that can throw
        // standard exceptions are guarded one by one, so a failure in one does not keep the next
        // from running.
        for (const QString& k : std::as_const(leftovers.varKeys))
            VarAnalysisStore::instance().remove(k);
        for (const QString& f : std::as_const(leftovers.pictureFiles))
            QFile::remove(f);
        // deleteBook also removes the attachment copy; the placement goes on its own.
        try {
            LibraryTreeRepository::instance().removeAllLinksForBook(written.bookId);
        } catch (const std::exception& e) {
            logStepFailure(QStringLiteral("package import undo"), e);
        }
        dropBook(written.bookId);
        try {
            // Brings the tree in memory back in line with the database after the links have been
            // removed.
            LibraryTreeRepository::instance().reload();
        } catch (const std::exception& e) {
            logStepFailure(QStringLiteral("package import undo"), e);
        }
        if (attachmentPath) QFile::remove(*attachmentPath);
        // Rethrows the error that started the undo; the ones met on the way have been logged.
        throw;
    }
    // The chapter and paragraph counts are the sizes of the id maps, so they cover the rows that
    // came with a readable id. The text reads like "Title · 장 3 · 문단 120 · 부가 5".
    _summary = titleOf(manifest) + QStringLiteral(" · 장 ") + QString::number(written.chapters.size()) +
               QStringLiteral(" · 문단 ") + QString::number(written.paragraphs.size()) + QStringLiteral(" · 부가 ") +
               QString::number(extrasCount(manifest));
    debugLog("PKG", QStringLiteral("imported: book=%1 %2").arg(written.bookId).arg(_summary));
    Q_EMIT changed();
    co_return written.bookId;
}

namespace {

// Tells four outcomes apart: unreadable archive, no manifest (found is false), a manifest with a
// JSON fault, and a manifest that was read. adoptIntoExisting throws for the first and third and
// returns nothing for the second.
struct AdoptLoad {
    bool unreadable = false;
    bool found = false;
    QString detail;
    JsonReader::Fault jsonFault = JsonReader::Fault::none;
    std::string jsonDetail;
    Json manifest;
};

// Only the manifest: the adoption takes nothing else of the package.
AdoptLoad loadManifestOnly(const QString& path) {
    AdoptLoad out;
    try {
        const QList<ZipFileEntry> entries =
            readZipFileEntries(path, ZipLimits::package(), [](const QString& n) { return isManifestName(n); });
        if (entries.isEmpty()) return out;
        out.found = true;
        JsonReader::Result read = PackageJson::read(entries.first().bytes);
        out.jsonFault = read.fault;
        out.jsonDetail = std::move(read.detail);
        out.manifest = std::move(read.value);
    } catch (const std::exception& e) {
        out.unreadable = true;
        out.detail = QString::fromUtf8(e.what());
    }
    return out;
}

// When the package says the incoming translation was decided: the last of its "userNote"
// history rows and accepted suggestions that led to that text. Empty when it says nothing.
std::optional<QString> claimedDecisionTime(const Json& manifest, const QString& packageParaId, const QString& paraUid,
                                           const QString& incoming) {
    // The last match in list order counts, not the latest time, and a matching accepted suggestion
    // replaces a time found in the histories. A match without a time gives an empty text, not
    // none, and claimOverridesLocal then refuses it as unreadable.
    std::optional<QString> claim;
    for (const Json& h : arrayOf(manifest, "histories")) {
        if (!h.is_object() || textOr(h, "paragraphId") != packageParaId) continue;
        if (textOr(h, "fieldName") != QLatin1String("userNote") || textOr(h, "newValue") != incoming) continue;
        claim = textOr(h, "changedAt");
    }
    const Json* sync = JsonText::member(manifest, "sync");
    if (!sync) return claim;
    for (const Json& s : arrayOf(*sync, "suggestions")) {
        // Without a paragraph uid no suggestion can match; otherwise an empty uid would fit
        // suggestions that lack one as well.
        if (!s.is_object() || paraUid.isEmpty() || textOr(s, "uid") != paraUid) continue;
        if (textOr(s, "status") != QLatin1String("accepted") || textOr(s, "text") != incoming) continue;
        claim = textOr(s, "decided_at");
    }
    return claim;
}

// The package's times and authors are its own word: a claimed decision overrides a local
// translation only with a real time that is not ahead of this clock nor behind the last local
// change of that translation.
bool claimOverridesLocal(const std::optional<QString>& claim, qint64 localParaId) {
    // Without a claim there is no time to check, and the incoming text is let through.
    if (!claim) return true;
    const QDateTime at = parseIsoTime(claim->trimmed());
    if (!at.isValid() || at > QDateTime::currentDateTime()) return false;
    const QVariant local = database().sql().scalar(
        QStringLiteral("SELECT MAX(changed_at) FROM paragraph_histories WHERE paragraph_id = ? AND field_name = "
                       "'userNote'"),
        {localParaId});
    // Compared in whole seconds, and a tie goes to the package: with a last local change at 1000,
    // a claim at 1000 passes and one at 999 does not. A translation without local history has
    // nothing that could be newer.
    return local.isNull() || at.toSecsSinceEpoch() >= local.toLongLong();
}

} // namespace

// Gives a book that is already here, but not yet linked, the package's sync identity and takes
// over its translations, instead of importing a second copy. An empty result means that no book
// fitted well enough and that the caller may import normally; the checks that lead to it come
// before the first uid or translation is written.
QCoro::Task<std::optional<qint64>> BookPackageService::adoptIntoExisting(QString path, QString folderId) {
    _ensureWorkspaceOpen();
    QFuture<AdoptLoad> future = QtConcurrent::run(&loadManifestOnly, path);
    co_await future;
    const AdoptLoad loaded = future.takeResult();
    auto& l10n = L10nService::instance();
    if (loaded.unreadable)
        throw StateError(l10n.t(QStringLiteral("pkgUnreadable"), {{QStringLiteral("error"), loaded.detail}}));
    if (loaded.jsonFault != JsonReader::Fault::none) throwBadManifest(loaded.jsonFault, loaded.jsonDetail);
    if (!loaded.found) co_return std::nullopt;
    const Json& manifest = loaded.manifest;
    const Json* sync = JsonText::member(manifest, "sync");
    const Json* bookBlock = JsonText::member(manifest, "book");
    if (!sync || !sync->is_object() || !bookBlock) co_return std::nullopt;
    const QString code = textOr(*bookBlock, "code");
    const QString bookUid = textOr(*sync, "book");
    // Without a uid to hand over the book would stay apart from the other device's: a new book is safer.
    if (code.isEmpty() || bookUid.isEmpty()) co_return std::nullopt;

    AppDatabase& db = database();
    KqzBridge::install(db);
    auto& extras = ParagraphExtrasService::instance();
    std::optional<qint64> localBook;
    for (const Book& b : db.getAllBooks()) {
        // A book is a candidate if its remembered origin code or its own code equals the
        // package's, and if it has no uid yet or already this one. A book with another uid is
        // linked elsewhere and is passed over.
        if (extras.bookOriginCode(b.id).value_or(QString()) != code && b.code != code) continue;
        const std::optional<QString> uid = KqzBridge::uidOf(db, QStringLiteral("book"), b.id);
        if (!uid || *uid == bookUid) {
            localBook = b.id;
            break;
        }
    }
    if (!localBook) co_return std::nullopt;
    // The uid belongs to another live book here: that book is the package's, not this one.
    if (const std::optional<QString> holder = KqzBridge::localOf(db, QStringLiteral("book"), bookUid);
        holder && *holder != QString::number(*localBook) && KqzBridge::liveBookOf(db, bookUid))
        co_return std::nullopt;

    QList<Paragraph> locals = db.getParagraphsByBook(*localBook);
    // If a number occurs twice in the local book, the first paragraph with it is the one that
    // incoming text is matched to.
    QHash<QString, qint64> byNumber;
    for (const Paragraph& p : std::as_const(locals)) {
        const QString n = p.number.value_or(QString()).trimmed();
        if (!n.isEmpty() && !byNumber.contains(n)) byNumber.insert(n, p.id);
    }
    const Json& incomingParas = arrayOf(manifest, "paragraphs");
    qint64 numbered = 0, matched = 0;
    for (const Json& p : incomingParas) {
        const QString n = textOr(p, "number").trimmed();
        if (n.isEmpty()) continue;
        ++numbered;
        if (byNumber.contains(n)) ++matched;
    }
    // At least nine tenths of the package's numbered paragraphs must exist here, counted in
    // integers to avoid rounding. Of 20, 18 matches pass since 180 is not below 180, while 17 give
    // 170 and are refused. A package without numbered paragraphs offers no evidence and is refused
    // too.
    if (numbered == 0 || matched * 10 < numbered * 9) co_return std::nullopt;

    const Json* parasBlock = JsonText::member(*sync, "paras");
    // A named object, because the references below may refer to it until the end of the loop.
    const Json emptyObject = Json::object();
    const Json& paraUids = parasBlock && parasBlock->is_object() ? *parasBlock : emptyObject;
    const Json* extrasBlock = JsonText::member(manifest, "extras");
    const Json* notesBlock = extrasBlock ? JsonText::member(*extrasBlock, "userNote") : nullptr;
    const Json& notes = notesBlock && notesBlock->is_object() ? *notesBlock : emptyObject;

    const QString localBookUid = KqzBridge::ensureUid(db, QStringLiteral("book"), QString::number(*localBook), bookUid);
    // Paragraphs without a number are paired by position, so the local list is put in reading
    // order like the incoming one. byNumber holds ids rather than positions and is not affected.
    std::stable_sort(locals.begin(), locals.end(),
                     [](const Paragraph& a, const Paragraph& b) { return a.orderIndex < b.orderIndex; });
    const QString author = textOr(*sync, "author");
    const QString authorName = textOr(*sync, "authorName");

    Database& sql = db.sql();
    // This row must be in the table just while the loop runs. Both the normal end and the catch
    // block delete it, so a new way out of the loop has to do so as well.
    sql.exec(QStringLiteral("INSERT INTO kqz_quiet (x) VALUES (1)"));
    try {
        QList<std::pair<qint64, const Json*>> order;
        for (const Json& p : incomingParas) {
            if (!p.is_object()) continue;
            const Json* raw = JsonText::member(p, "orderIndex");
            const std::optional<qint64> index = intOf(p, "orderIndex");
            // An index that is present but no integer stops the adoption, because pairing by
            // position would go wrong; a missing one counts as 0. The throw goes through the catch
            // block below, which removes the kqz_quiet row.
            if (raw && !index)
                throw StateError(
                    l10n.t(QStringLiteral("pkgBadManifest"), {{QStringLiteral("error"), QStringLiteral("orderIndex")}}));
            order.append({index.value_or(0), &p});
        }
        // Stable, so paragraphs with the same index keep the order of the package.
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (qsizetype j = 0; j < order.size(); ++j) {
            const Json& p = *order.at(j).second;
            const QString number = textOr(p, "number").trimmed();
            std::optional<qint64> localPara;
            // A number is matched by number or not at all: if it is unknown here, the paragraph is
            // skipped and not paired by position. One without a number takes the local paragraph
            // at the same place, so the fifth in the package goes to the fifth here.
            if (!number.isEmpty()) {
                if (byNumber.contains(number)) localPara = byNumber.value(number);
            } else if (j < locals.size()) {
                localPara = locals.at(j).id;
            }
            const QString pid = textOr(p, "id");
            const QString uid = pid.isEmpty() ? QString() : textOr(paraUids, pid.toUtf8().constData());
            // Without a uid in the package the paragraph is left out entirely, its translation
            // included, since a suggestion could not be tied to it later.
            if (!localPara || uid.isEmpty()) continue;
            // A uid held by another paragraph stays with it; this one keeps or gets its own.
            const std::optional<QString> holder = KqzBridge::localOf(db, QStringLiteral("para"), uid);
            const bool taken = holder && *holder != QString::number(*localPara);
            const QString localUid = KqzBridge::ensureUid(db, QStringLiteral("para"), QString::number(*localPara),
                                                          taken ? std::nullopt : std::optional<QString>(uid));

            const QString incoming = pid.isEmpty() ? QString() : textOr(notes, pid.toUtf8().constData());
            const QString current = extras.userNoteOf(*localPara);
            // A blank incoming text does not erase a local translation, and an equal one needs no
            // history row.
            if (incoming.trimmed().isEmpty() || incoming == current) continue;
            // An empty local translation is filled without a look at any times. A local text gives
            // way just if the package's decision passes claimOverridesLocal.
            if (!current.trimmed().isEmpty() &&
                !claimOverridesLocal(claimedDecisionTime(manifest, pid, uid, incoming), *localPara)) {
                // The local translation stands; the other device's text waits as a suggestion.
                KqzBridge::addSuggestion(db, author, authorName, current, localBookUid, incoming, localUid);
                continue;
            }
            extras.setUserNote(*localPara, incoming);
            // Written by hand next to setUserNote so that the replaced text stays in the history.
            // Its time also counts in later comparisons, as claimOverridesLocal looks for the
            // newest "userNote" row of a paragraph.
            sql.exec(QStringLiteral("INSERT INTO paragraph_histories (paragraph_id, field_name, old_value, new_value, "
                                    "note, changed_at) VALUES (?, 'userNote', ?, ?, ?, ?)"),
                     {*localPara, current, incoming, QStringLiteral("KQZ01 첫 동기화"), nowSeconds()});
        }
    } catch (...) {
        sql.exec(QStringLiteral("DELETE FROM kqz_quiet"));
        // Paragraphs handled before the failure may already have added history rows, so listeners
        // are told here too.
        sql.notifyTablesChanged({QStringLiteral("paragraph_histories")});
        throw;
    }
    sql.exec(QStringLiteral("DELETE FROM kqz_quiet"));
    sql.notifyTablesChanged({QStringLiteral("paragraph_histories")});
    KqzBridge::ensureBookIds(db, *localBook);

    auto& tree = LibraryTreeRepository::instance();
    try {
        if (!tree.isLoaded()) tree.reload();
        // An empty or vanished folder would leave a placement no view shows.
        if (!folderId.isEmpty() && tree.nodeById(folderId)) tree.linkBookToNode(*localBook, folderId);
    } catch (const std::exception&) {
        // Already placed there, or a folder that takes files only: the book stays where it is.
    }
    Q_EMIT changed();
    co_return localBook;
}

// Does the whole export on the calling thread. Extras and origin code are read from the table and
// not from the service, so it can run on a worker with whichever database it is given. Errors are
// thrown directly instead of passing through a WriteOutcome.
QString BookPackageService::exportBookBlocking(AppDatabase& db, qint64 bookId, const QString& folder) {
    BookRows rows = readBookRows(db, bookId);
    if (!rows.found) throwNoBook(bookId);
    Json extras = extrasFromTable(db, rows.paragraphIds);
    const std::optional<QString> origin = originCodeFromTable(db, bookId);
    const PackagePlan plan = planPackage(db, bookId, std::move(rows), std::move(extras), origin);
    return writePackage(plan, folder);
}

// Alternates between threads: rows on a worker, extras, origin code and folder on the calling
// thread, then planning and encoding on a worker again.
QCoro::Task<QString> BookPackageService::exportBook(qint64 bookId) {
    // A shared pointer that both workers capture, so the database object lives until the export
    // has ended even if the session changes during a wait.
    const std::shared_ptr<AppDatabase> db = sessionDatabase();
    QFuture<BookRows> read = QtConcurrent::run([db, bookId] { return readBookRows(*db, bookId); });
    co_await read;
    BookRows rows = read.result();
    if (!rows.found) throwNoBook(bookId);
    // The extras come from the service's loaded caches, which live on this thread.
    Json extras = ParagraphExtrasPackage::exportForBook(rows.paragraphIds);
    const std::optional<QString> origin = ParagraphExtrasService::instance().bookOriginCode(bookId);
    const QString folder = packageExportFolder();
    QFuture<WriteOutcome> write =
        QtConcurrent::run([db, bookId, rows = std::move(rows), extras = std::move(extras), origin, folder]() mutable {
            WriteOutcome out;
            // Exceptions are turned into text on the worker, and throwExportError makes the
            // localised message after the wait.
            try {
                out.path = writePackage(planPackage(*db, bookId, std::move(rows), std::move(extras), origin), folder);
            } catch (const std::exception& e) {
                out.error = QString::fromUtf8(e.what());
            }
            return out;
        });
    co_await write;
    const WriteOutcome outcome = write.result();
    if (!outcome.error.isEmpty()) throwExportError(outcome.error);
    debugLog("PKG", QStringLiteral("exported: book=%1 path=%2").arg(bookId).arg(outcome.path));
    co_return outcome.path;
}

// Exports the books one at a time to files, takes each file into memory and deletes it, then packs
// them into one archive. The finished packages are all held in memory until the bundle is written.
QCoro::Task<QString> BookPackageService::exportBooksBundle(QList<qint64> bookIds, QHash<qint64, QString> folderPaths,
                                                           std::optional<QString> bundleName) {
    QList<std::pair<QString, QByteArray>> entries;
    QSet<QString> used;
    for (qint64 id : std::as_const(bookIds)) {
        const QString single = co_await exportBook(id);
        QByteArray bytes;
        {
            QFile f(single);
            if (!f.open(QIODevice::ReadOnly)) throwExportError(f.errorString());
            bytes = f.readAll();
        }
        // The file was just a step on the way. Removing it also frees its name, so the next book
        // with the same title gets the same file name again, and the check against used below has
        // to tell them apart.
        QFile::remove(single);
        const QString path = folderPaths.value(id);
        const QString prefix = path.isEmpty() ? QString() : path + QLatin1Char('/');
        const QString fileName = QFileInfo(single).fileName();
        QString name = prefix + fileName;
        // Two books titled "Title" in one folder become "Title_pkg.qrvpkg" and
        // "Title_pkg(2).qrvpkg". The same name in two folders needs no number, because the folder
        // prefix is part of the compared name.
        const QString stem = fileName.left(fileName.size() - QStringLiteral(".qrvpkg").size());
        for (int n = 2; used.contains(name); ++n)
            name = prefix + stem + QStringLiteral("(%1).qrvpkg").arg(n);
        used.insert(name);
        entries.append(std::make_pair(name, std::move(bytes)));
    }
    QString base = fileSafeName(bundleName.value_or(QStringLiteral("books"))).trimmed();
    if (base.isEmpty()) base = QStringLiteral("books");
    const QString folder = packageExportFolder();
    QFuture<WriteOutcome> write = QtConcurrent::run([entries = std::move(entries), base, folder] {
        WriteOutcome out;
        try {
            if (!QDir().mkpath(folder)) throw ZipError(QStringLiteral("cannot make ") + folder);
            // Gives "books_pkgs.qrvpkg" when no name was passed. The ending is the same as that of
            // a single package; an import tells them apart by the manifest, not by the name.
            const QString path = freeName(folder, base + QStringLiteral("_pkgs"), QStringLiteral(".qrvpkg"));
            const QDateTime now = QDateTime::currentDateTime();
            ZipWriter zip(path);
            // The packages are compressed already.
            for (const auto& [name, bytes] : entries)
                zip.addBytes(name, bytes, 0, now);
            zip.close();
            out.path = path;
        } catch (const std::exception& e) {
            out.error = QString::fromUtf8(e.what());
        }
        return out;
    });
    co_await write;
    const WriteOutcome outcome = write.result();
    if (!outcome.error.isEmpty()) throwExportError(outcome.error);
    co_return outcome.path;
}

// Produces the folder paths that exportBooksBundle puts before the entry names. Unknown ids are
// skipped. The ids are walked in the order given, and a book found under several of them keeps the
// first path.
QHash<qint64, QString> BookPackageService::folderDirsFor(const QStringList& folderIds) const {
    QHash<qint64, QString> out;
    const LibraryTreeRepository& tree = LibraryTreeRepository::instance();
    for (const QString& id : folderIds)
        if (const std::optional<LibraryNode> node = tree.nodeById(id)) walkFolders(tree, *node, QString(), 0, out);
    return out;
}

namespace {

// Reads the list of names and inflates nothing. It throws for a file that is no archive, which
// bundleHoldsPackage handles for inner files and looksLikePackage for the outer one.
bool holdsManifest(const QString& path) {
    const QStringList names = zipFileEntryNames(path, ZipLimits::package().maxEntries);
    return std::any_of(names.begin(), names.end(), [](const QString& n) { return isManifestName(n); });
}

// An outer archive without manifest: its package entries are looked into, each from a private
// copy, since the reader works on files.
bool bundleHoldsPackage(const QString& path) {
    // Looks one level deep and no further. That matches importPackages, which hands inner files to
    // importPackage, where a manifest of their own is required.
    if (holdsManifest(path)) return true;
    const QList<ZipFileEntry> inner =
        readZipFileEntries(path, ZipLimits::package(), [](const QString& n) { return isPkgFileName(n); });
    QTemporaryDir temp(QDir(privateTempFolder()).filePath(QStringLiteral("pkg_probe-XXXXXX")));
    if (!temp.isValid()) return false;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QString file = temp.filePath(QString::number(i));
        QFile out(file);
        // An entry that cannot be written out in full is passed over, so the answer then depends
        // on the remaining ones.
        if (!out.open(QIODevice::WriteOnly) || out.write(inner.at(i).bytes) != inner.at(i).bytes.size()) continue;
        // Closed before the check, as buffered bytes would otherwise be missing from the file the
        // reader opens.
        out.close();
        try {
            if (holdsManifest(file)) return true;
        } catch (const std::exception&) {
            // An entry that is no archive is skipped.
        }
    }
    return false;
}

} // namespace

QCoro::Task<bool> BookPackageService::looksLikePackage(QString path) {
    // The cheap test on the name comes first and spares other files the trip to a worker. A true
    // result says that a manifest is present, not that it can be read, so an import may still
    // refuse the file.
    if (!isPkgFileName(path)) co_return false;
    QFuture<bool> future = QtConcurrent::run([path] {
        try {
            return bundleHoldsPackage(path);
        } catch (const std::exception&) {
            return false;
        }
    });
    co_await future;
    co_return future.result();
}

// Imports a single package or the packages of a bundle in archive order and returns how many were
// handled, which includes those that were merged or cancelled. An error ends the loop, and the
// books imported before it stay.
QCoro::Task<int> BookPackageService::importPackages(QString path, std::optional<QString> folderNodeId) {
    _ensureWorkspaceOpen();
    QFuture<BundleLoad> future = QtConcurrent::run(&loadBundle, path);
    co_await future;
    const BundleLoad loaded = future.takeResult();
    if (loaded.unreadable)
        throw StateError(
            L10nService::instance().t(QStringLiteral("pkgUnreadable"), {{QStringLiteral("error"), loaded.detail}}));
    if (loaded.single) {
        co_await importPackage(path, folderNodeId);
        co_return 1;
    }
    if (loaded.packages.isEmpty()) throw StateError(kNotAPackage);
    // Private to this process (mode 0700) and removed with its content when this frame ends.
    QTemporaryDir temp(QDir(privateTempFolder()).filePath(QStringLiteral("qrv_pkgs-XXXXXX")));
    if (!temp.isValid())
        throw StateError(L10nService::instance().t(QStringLiteral("pkgUnreadable"),
                                                   {{QStringLiteral("error"), temp.errorString()}}));
    // The folder lookups read the loaded tree.
    if (auto& tree = LibraryTreeRepository::instance(); !tree.isLoaded()) tree.reload();
    // Lives for the whole bundle, so books from the same folder find it without another search and
    // a new folder is created once.
    QHash<QString, QString> cache;
    int count = 0;
    for (qsizetype i = 0; i < loaded.packages.size(); ++i) {
        const ZipFileEntry& entry = loaded.packages.at(i);
        QString name = safeEntryFileName(entry.name);
        // An entry whose name is not usable gets one from its position, so the third becomes
        // "package_3.qrvpkg".
        if (name.isEmpty() || !isPkgFileName(name)) name = QStringLiteral("package_%1.qrvpkg").arg(i + 1);
        const QString file = temp.filePath(name);
        {
            // Written and committed in its own block, so the file is complete and closed before
            // importPackage opens it. Entries of the same name from different folders reuse one
            // path, which works because the previous import has finished by then.
            QSaveFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(entry.bytes) != entry.bytes.size() || !out.commit())
                throw StateError(L10nService::instance().t(QStringLiteral("pkgUnreadable"),
                                                           {{QStringLiteral("error"), out.errorString()}}));
        }
        // Uses the entry's full name, since the cleaned file name above no longer has the folder
        // part.
        const std::optional<QString> target = folderFor(entry.name, folderNodeId, cache);
        co_await importPackage(file, target);
        ++count;
    }
    co_return count;
}

} // namespace zelvora
