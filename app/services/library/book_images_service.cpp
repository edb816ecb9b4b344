/*
 * Holds the picture records of books, stored as one JSON text per row, and moves them with their
 * files into and out of packages. ensureLoaded() fills a cache kept per database, imagesOf()
 * answers from that cache alone, and importImagesFromPackage() replaces a book's rows first and
 * its cached list after. Export reads the database it is given and bypasses the cache. File paths
 * shrink to bare names on export and become paths inside the book's own folder on import.
 */
#include "services/library/book_images_service.h"

#include "models/app_database.h"
#include "services/workspace/database_workspace_service.h"
#include "services/backup/device_backup_zip.h"
#include "util/json_text.h"
#include "services/settings/l10n_service.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/state_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

// A number member as an integer; absent or null gives none, anything else is refused.
bool numberMember(const Json& o, const char* key, std::optional<qint64>& out) {
    // Cleared first, so an earlier value cannot survive an absent member. True with an empty
    // result means absent or null, and false means a wrong type; a fraction is cut towards zero,
    // so 7.9 gives 7.
    out.reset();
    const auto it = o.find(key);
    if (it == o.end() || it->is_null()) return true;
    if (it->is_number_integer()) out = it->get<qint64>();
    else if (it->is_number_unsigned()) out = qint64(it->get<quint64>());
    else if (it->is_number_float()) out = qint64(it->get<double>());
    else return false;
    return true;
}

[[noreturn]] void refuseRecord() {
    throw StateError(L10nService::instance().tr(QStringLiteral("pkgBadImageRecord")));
}

// Backslashes count as separators on every platform, so C:\pics\a.jpg gives a.jpg. A path without
// separators comes back whole, because lastIndexOf() gives -1 and the cut starts at 0; one that
// ends in a separator gives an empty name.
QString lastPathComponent(const QString& path) {
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

// Start paragraphs that are no number come after every numbered one.
qint64 startKey(const BookImage& image) {
    // " 12 " gives 12, while an empty text or "intro" gives 1073741824 and so sorts after
    // paragraph 12.
    bool ok = false;
    const qint64 n = image.startParagraph.trimmed().toLongLong(&ok);
    return ok ? n : (qint64(1) << 30);
}

} // namespace

Json BookImage::toJson() const {
    Json j = Json::object();
    j["id"] = JsonText::str(id);
    j["bookId"] = bookId;
    // Written as null rather than left out; fromJson() reads both as no chapter.
    j["chapterId"] = chapterId ? Json(*chapterId) : Json(nullptr);
    j["filePath"] = JsonText::str(filePath);
    j["startParagraph"] = JsonText::str(startParagraph);
    j["endParagraph"] = JsonText::str(endParagraph);
    j["caption"] = JsonText::str(caption);
    j["addedAtMs"] = addedAtMs;
    return j;
}

std::optional<BookImage> BookImage::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto id = json.find("id");
    const auto path = json.find("filePath");
    const auto book = json.find("bookId");
    // These three members are required. If one is missing or has another type, the record does not
    // read, and ensureLoaded() then leaves out its whole book.
    if (id == json.end() || !id->is_string() || path == json.end() || !path->is_string() || book == json.end() ||
        !book->is_number())
        return std::nullopt;
    BookImage out;
    out.id = JsonText::qstr(id->get<std::string>());
    out.filePath = JsonText::qstr(path->get<std::string>());
    out.bookId = book->is_number_float() ? qint64(book->get<double>()) : book->get<qint64>();
    std::optional<qint64> added;
    if (!numberMember(json, "chapterId", out.chapterId) || !numberMember(json, "addedAtMs", added)) return std::nullopt;
    // A record without a time counts as added at the moment it is read.
    out.addedAtMs = added.value_or(nowMs());
    out.startParagraph = JsonText::field(json, "startParagraph");
    out.endParagraph = JsonText::field(json, "endParagraph");
    out.caption = JsonText::field(json, "caption");
    return out;
}

BookImagesService& BookImagesService::instance() {
    static BookImagesService s;
    return s;
}

BookImagesService& bookImagesService() {
    return BookImagesService::instance();
}

// Does nothing once the table exists, so loading, export and import each run it before touching
// the rows. The ord column keeps the records of a book in sequence, one per position.
void BookImagesService::ensureTable(AppDatabase& db) {
    db.sql().exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS book_images (book_id INTEGER NOT NULL REFERENCES books(id) ON DELETE CASCADE, "
        "ord INTEGER NOT NULL, record TEXT NOT NULL, PRIMARY KEY (book_id, ord))"));
}

QString BookImagesService::_dbKey(AppDatabase& db) {
    const QString path = db.sql().path();
    // An in-memory database has no path; its connection tells it apart.
    return path.isEmpty() ? QStringLiteral("mem:") + QString::number(quintptr(db.connection().get())) : path;
}

void BookImagesService::ensureLoaded() {
    AppDatabase& db = database();
    const QString key = _dbKey(db);
    // The set is asked rather than _cache, because an import can put one book into the cache of a
    // database whose other books have not been read.
    if (_loadedDbs.contains(key)) return;
    ensureTable(db);
    QHash<qint64, QList<BookImage>> books;
    QSet<qint64> broken;
    db.sql().forEach(QStringLiteral("SELECT book_id, record FROM book_images ORDER BY book_id, ord"), {},
                     [&](const SqlCursor& c) {
                         const qint64 book = c.int64(0);
                         // Without this, a readable row after the broken one would create the
                         // book's entry again with only part of its pictures.
                         if (broken.contains(book)) return;
                         const std::optional<BookImage> image = BookImage::fromJson(JsonText::parse(c.text(1)));
                         if (!image) {
                             // A book with a record that does not read is left out as a whole.
                             broken.insert(book);
                             books.remove(book);
                             return;
                         }
                         books[book].append(*image);
                     });
    // Pictures imported before the load are already in the cache and stay.
    QHash<qint64, QList<BookImage>>& cached = _cache[key];
    for (auto it = books.begin(); it != books.end(); ++it)
        if (!cached.contains(it.key())) cached.insert(it.key(), it.value());
    // Marked last, so an exception on the way leaves the database unmarked and the next call reads
    // it again.
    _loadedDbs.insert(key);
}

// Does not load anything: before ensureLoaded() it knows only the books imported so far. Sorting
// and path resolving work on a copy, so the cached records keep their stored paths and order. An
// exception while finding the database gives an empty list.
QList<BookImage> BookImagesService::imagesOf(qint64 bookId) const {
    QList<BookImage> out;
    try {
        AppDatabase& db = database();
        out = _cache.value(_dbKey(db)).value(bookId);
    } catch (const std::exception&) {
        return {};
    }
    std::stable_sort(out.begin(), out.end(), [](const BookImage& a, const BookImage& b) {
        const qint64 ka = startKey(a), kb = startKey(b);
        // Starts compare as numbers, so "2" comes before "10". Equal starts go by the time added,
        // and the stable sort leaves full ties in stored order.
        if (ka != kb) return ka < kb;
        return a.addedAtMs < b.addedAtMs;
    });
    const auto& ws = DatabaseWorkspaceService::instance();
    for (BookImage& image : out)
        image.filePath = ws.resolveWorkspaceFile(image.filePath);
    return out;
}

BookImagesService::PackageImages BookImagesService::exportImagesForPackage(AppDatabase& db, qint64 bookId) {
    PackageImages out;
    ensureTable(db);
    QSet<QString> named;
    const QList<QVariantMap> rows =
        db.sql().query(QStringLiteral("SELECT record FROM book_images WHERE book_id = ? ORDER BY ord"), {bookId});
    for (const QVariantMap& row : rows) {
        // The record is edited as raw JSON and not through BookImage, so members that BookImage
        // does not know reach the package too.
        Json record = JsonText::parse(row.value(QStringLiteral("record")).toString());
        if (!record.is_object()) refuseRecord();
        const QString path = JsonText::field(record, "filePath");
        const QString name = lastPathComponent(path);
        // A name is packed once, from the first record whose file opens. When no file can be read,
        // the record is still exported, but without bytes to go with it.
        if (!name.isEmpty() && !named.contains(name) && QFileInfo(path).isFile()) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly)) {
                out.files.append({name, f.readAll()});
                named.insert(name);
            }
        }
        // The folder part means nothing on another device; the name is what links the record to
        // its packed file.
        record["filePath"] = JsonText::str(name);
        out.records.append(std::move(record));
    }
    return out;
}

QStringList BookImagesService::importImagesFromPackage(qint64 bookId, const Json& records,
                                                       const QHash<QString, QByteArray>& files,
                                                       const QString& workspaceRoot,
                                                       const QHash<qint64, qint64>& chapterIdMap) {
    // An empty list leaves the book's present pictures alone; only a list with records replaces
    // them.
    if (!records.is_array() || records.empty()) return {};
    // The shape of all records is checked before the folder is made, so a refusal here leaves
    // nothing on disk.
    for (const Json& r : records)
        if (!r.is_object()) refuseRecord();
    const QString folder = QDir(QDir(workspaceRoot).filePath(QStringLiteral("bookImages")))
                               .filePath(QStringLiteral("book_") + QString::number(bookId));
    if (!QDir().mkpath(folder))
        throw StateError(L10nService::instance().t(QStringLiteral("pkgImageWriteFailed"),
                                                   {{QStringLiteral("error"), folder}}));
    QStringList written;
    QList<BookImage> made;
    try {
        const qint64 micros = nowMicros();
        for (const Json& r : records) {
            // Only the last component names the file, so it cannot leave the book's folder.
            const QString name = safeEntryFileName(JsonText::field(r, "filePath"));
            const QString path = name.isEmpty() ? QString() : QDir(folder).filePath(name);
            // A second record with the same name shares the file already written. A name with no
            // bytes in the package writes nothing, yet its record is kept with the path the file
            // would have.
            if (!name.isEmpty() && files.contains(name) && !written.contains(path)) {
                const QByteArray& bytes = files[name];
                QSaveFile out(path);
                // QSaveFile writes to a temporary file and puts it in place on commit(), so a
                // short write leaves no partial picture under the final name.
                if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
                    throw StateError(L10nService::instance().t(QStringLiteral("pkgImageWriteFailed"),
                                                               {{QStringLiteral("error"), out.errorString()}}));
                written << path;
            }
            BookImage image;
            const auto id = r.find("id");
            // The time is taken once for the whole import, and the count of records made so far
            // tells the ids apart: at 1000 the third record without an id becomes img_1000_2.
            image.id = id != r.end() && !id->is_null()
                           ? JsonText::of(*id)
                           : QStringLiteral("img_%1_%2").arg(micros).arg(made.size());
            image.bookId = bookId;
            std::optional<qint64> chapter;
            std::optional<qint64> added;
            if (!numberMember(r, "chapterId", chapter) || !numberMember(r, "addedAtMs", added)) refuseRecord();
            // Chapter ids change on import. One that the map does not hold is dropped, since the
            // old number could belong to an unrelated chapter here.
            if (chapter && chapterIdMap.contains(*chapter)) image.chapterId = chapterIdMap.value(*chapter);
            image.filePath = path;
            image.startParagraph = JsonText::field(r, "startParagraph");
            image.endParagraph = JsonText::field(r, "endParagraph");
            image.caption = JsonText::field(r, "caption");
            image.addedAtMs = added.value_or(nowMs());
            made.append(image);
        }
        AppDatabase& db = database();
        ensureTable(db);
        db.sql().transaction([&] {
            // The old rows must go first: the new ones count ord from 0 again and would collide
            // with them on the primary key.
            db.sql().exec(QStringLiteral("DELETE FROM book_images WHERE book_id = ?"), {bookId});
            for (qsizetype i = 0; i < made.size(); ++i)
                db.sql().exec(QStringLiteral("INSERT INTO book_images (book_id, ord, record) VALUES (?, ?, ?)"),
                              {bookId, qint64(i), JsonText::dump(made.at(i).toJson())});
        });
        // Follows the transaction, so a failed write leaves the cached list as it was. The
        // database is not marked as loaded here, and ensureLoaded() still reads its other books.
        _cache[_dbKey(db)].insert(bookId, made);
    } catch (...) {
        // Reached by a refused record in the loop as well as by a file or database error. The
        // files this call has written are removed, the folder stays, and the error goes on to the
        // caller unchanged.
        for (const QString& f : std::as_const(written))
            QFile::remove(f);
        throw;
    }
    debugLog("IMG", QStringLiteral("imported: book=%1 records=%2 files=%3").arg(bookId).arg(made.size()).arg(written.size()));
    // Emitted last, when rows and cache both hold the new records, so a slot that calls imagesOf()
    // sees them.
    Q_EMIT changed();
    return written;
}

} // namespace zelvora
