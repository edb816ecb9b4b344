/*
 * Turns a ref or a cited address into a plain file under ".cache", copying the bytes out of an
 * SQLite table when no copy is there. mediaPath and docPath share the same steps: check the names,
 * get the cache root, look for an existing copy, then write one through writeCached. replaceMedia
 * goes the other way, changing the database first and then dropping the copies, so that the next
 * mediaPath call writes the new bytes out. Each of the three sets _fault anew at its start, so the
 * fault must be read before the next call.
 */
#include "services/research/hub/research_media_cache.h"

#include "db/database.h"
#include "util/debug_log.h"
#include "util/path_util.h"
#include "util/whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zelvora {

namespace {

using Fault = ResearchMediaCache::Fault;

void logMedia(const QString& text) {
    debugLog("RDB", text);
}

struct MediaRef {
    QString uuid;
    QString id;
};

// Splits at the first slash only, so "rdb:abc/maps/one.png" gives the uuid "abc" and the id
// "maps/one.png", while "rdb:abc" gives none. Nothing is checked here: either part may be empty or
// odd, and callers test both before building a path from them.
std::optional<MediaRef> splitRef(const QString& ref) {
    if (!ref.startsWith(QLatin1String("rdb:"))) return std::nullopt;
    const QString rest = ref.mid(4);
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash < 0) return std::nullopt;
    return MediaRef{rest.left(slash), rest.mid(slash + 1)};
}

// The files of `uuid` first, then the others, each in the order given.
QList<RdbFile> ownFirst(const QList<RdbFile>& open, const QString& uuid) {
    QList<RdbFile> out;
    for (const RdbFile& f : open)
        if (f.uuid() == uuid) out << f;
    for (const RdbFile& f : open)
        if (f.uuid() != uuid) out << f;
    return out;
}

// The version is part of the folder name so that a newer file of the same uuid does not get the
// pictures cached from an older one. Without an open file of that uuid the folder is the uuid
// alone.
QString versionFolder(const QList<RdbFile>& open, const QString& uuid) {
    QString version;
    for (const RdbFile& f : open)
        if (f.uuid() == uuid) {
            version = f.info.value(QStringLiteral("version"));
            break;
        }
    // Only ASCII letters, digits, "_" and "-" survive, so the version text cannot add a separator
    // or a dot to the path: "2.1/b" becomes "21b" and the folder "<uuid>@21b".
    QString kept;
    for (const QChar c : std::as_const(version))
        if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c == u'-')
            kept += c;
    return kept.isEmpty() ? uuid : uuid + QLatin1Char('@') + kept;
}

// The cache folder itself, when it is a real folder of the hub folder (no link in its place).
std::optional<QString> cacheRoot(const QString& hubFolder, bool create) {
    const QString root = hubFolder + QStringLiteral("/.cache");
    // The result of mkpath is not looked at, because the isDir test below also fails when the
    // folder could not be made.
    if (create) QDir().mkpath(root);
    const QFileInfo info(root);
    if (!info.isDir() || info.isSymLink()) return std::nullopt;
    const QString hub = QFileInfo(hubFolder).canonicalFilePath();
    // The canonical path has links resolved, so this holds only when the folder really sits
    // directly under the resolved hub folder. The hub folder itself may be reached through a link.
    if (hub.isEmpty() || info.canonicalFilePath() != hub + QStringLiteral("/.cache")) return std::nullopt;
    return root;
}

// A file already written into the cache: a plain file (no link) that lies inside it.
bool cachedThere(const QString& root, const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink() && isInsideFolder(path, root);
}

// Writes the bytes through a temporary file renamed into place, so that a reader never finds
// half a picture; false when the folder leads out of the cache or cannot be written.
bool writeCached(const QString& root, const QString& path, const QByteArray& bytes) {
    const QString folder = QFileInfo(path).absolutePath();
    // The folder test does not look at the last component, so a link standing under the file's own
    // name is tested for separately.
    if (!QDir().mkpath(folder) || !isInsideFolder(folder, root) || QFileInfo(path).isSymLink()) return false;
    const QString error = writeWholeFile(path, bytes, "research.cache.write");
    if (!error.isEmpty()) logMedia(QStringLiteral("cache file not written: path=%1 error=%2").arg(path, error));
    return error.isEmpty();
}

} // namespace

std::optional<QString> ResearchMediaCache::mediaPath(const QString& hubFolder, const QList<RdbFile>& open, const QString& ref) {
    // Set up front, so that a return or a loop that finds nothing needs no assignment of its own;
    // the branches below overwrite it.
    _fault = Fault::notFound;
    // A ref served once is answered from memory without a look at the disk or the database. The
    // key holds no version, so clear() has to be called when the open files change.
    if (const auto it = _paths.constFind(ref); it != _paths.constEnd()) {
        _fault = Fault::none;
        return *it;
    }
    const std::optional<MediaRef> parts = splitRef(ref);
    if (!parts) return std::nullopt;
    if (!rdbSafeComponent(parts->uuid) || !rdbSafeRelative(parts->id)) {
        logMedia(QStringLiteral("media name refused: ref=%1").arg(ref));
        _fault = Fault::refusedName;
        return std::nullopt;
    }
    const std::optional<QString> root = cacheRoot(hubFolder, true);
    if (!root) {
        logMedia(QStringLiteral("cache folder unusable: dir=%1").arg(hubFolder));
        _fault = Fault::cacheUnwritable;
        return std::nullopt;
    }
    const QString path = *root + QLatin1Char('/') + versionFolder(open, parts->uuid) + QLatin1Char('/') + parts->id;
    if (cachedThere(*root, path)) {
        _paths.insert(ref, path);
        _fault = Fault::none;
        return path;
    }
    for (const RdbFile& f : ownFirst(open, parts->uuid)) {
        try {
            QVariant data;
            f.handle->forEach(QStringLiteral("SELECT data FROM rs_media WHERE id = ?"), {parts->id},
                              [&data](const SqlCursor& c) {
                                  // Keeps the first value that is not NULL should several rows
                                  // carry the id.
                                  if (data.isNull()) data = c.value(0);
                              });
            // Only a blob counts. A missing row, NULL or text in the column sends the search on to
            // the next file.
            if (data.typeId() != QMetaType::QByteArray) continue;
            if (!writeCached(*root, path, data.toByteArray())) {
                logMedia(QStringLiteral("media not written: ref=%1 path=%2").arg(ref, path));
                // The loop goes on with the next file, and this fault stays set if none of the
                // later ones succeeds.
                _fault = Fault::cacheUnwritable;
                continue;
            }
            _paths.insert(ref, path);
            _fault = Fault::none;
            return path;
        } catch (const std::exception& e) {
            // A database error ends only this file's turn and leaves _fault as it was, so the
            // caller may see notFound after a read error.
            logMedia(QStringLiteral("media not read: path=%1 error=%2").arg(f.path, QString::fromUtf8(e.what())));
        }
    }
    return std::nullopt;
}

// Changes one file at most, in the order mediaPath searches, so the bytes that would be served are
// the ones replaced. An update that throws is logged and the next file that holds the id is tried.
bool ResearchMediaCache::replaceMedia(const QString& hubFolder, const QList<RdbFile>& open, const QString& ref,
                                      const QByteArray& png) {
    _fault = Fault::notFound;
    const std::optional<MediaRef> parts = splitRef(ref);
    if (!parts) return false;
    bool updated = false;
    for (const RdbFile& f : ownFirst(open, parts->uuid)) {
        try {
            if (f.handle->scalar(QStringLiteral("SELECT 1 FROM rs_media WHERE id = ?"), {parts->id}).isNull()) continue;
            f.handle->exec(QStringLiteral("UPDATE rs_media SET data = ?, bytes = ?, mime = ? WHERE id = ?"),
                           {png, qint64(png.size()), QStringLiteral("image/png"), parts->id});
            updated = true;
            break;
        } catch (const std::exception& e) {
            logMedia(QStringLiteral("media not replaced: path=%1 error=%2").arg(f.path, QString::fromUtf8(e.what())));
        }
    }
    if (!updated) return false;
    _fault = Fault::none;
    if (const std::optional<QString> cached = _paths.take(ref)) QFile::remove(*cached);
    // A copy written in an earlier run is not in the path cache, and would be served again.
    const std::optional<QString> root = cacheRoot(hubFolder, false);
    // Up to here the parts of the ref were only bound as SQL values; now they form a path to
    // delete, so they get the same name checks as in mediaPath. The root is asked for without
    // creating it, since a missing cache has nothing to drop.
    if (root && rdbSafeComponent(parts->uuid) && rdbSafeRelative(parts->id)) {
        const QString path = *root + QLatin1Char('/') + versionFolder(open, parts->uuid) + QLatin1Char('/') + parts->id;
        if (cachedThere(*root, path)) QFile::remove(path);
    }
    return true;
}

std::optional<std::pair<QString, QString>> ResearchMediaCache::docPath(const QString& hubFolder, const QList<RdbFile>& docsFiles,
                                                                       const QString& url) {
    _fault = Fault::notFound;
    const QString wanted = url.trimmed();
    // The other spelling of the same address: "page/" also looks for "page", and "page" also for
    // "page/". Both are bound to one query, and the first row returned is taken.
    const QString alt = wanted.endsWith(QLatin1Char('/')) ? wanted.chopped(1) : wanted + QLatin1Char('/');
    for (const RdbFile& f : docsFiles) {
        try {
            std::optional<QVariantList> row;
            f.handle->forEach(QStringLiteral("SELECT file, title, data FROM rs_doc WHERE url = ? OR url = ?"), {wanted, alt},
                              [&row](const SqlCursor& c) {
                                  if (!row) row = QVariantList{c.value(0), c.value(1), c.value(2)};
                              });
            if (!row) continue;
            const QString name = row->at(0).toString();
            const QString uuid = f.uuid();
            // A refused name skips this file only. A later file may still supply the document and
            // reset the fault to none.
            if (!rdbSafeComponent(uuid) || !rdbSafeRelative(name)) {
                logMedia(QStringLiteral("document name refused: path=%1 file=%2").arg(f.path, name));
                _fault = Fault::refusedName;
                continue;
            }
            const std::optional<QString> root = cacheRoot(hubFolder, true);
            if (!root) {
                _fault = Fault::cacheUnwritable;
                continue;
            }
            const QString path = *root + QLatin1Char('/') + uuid + QLatin1Char('/') + name;
            // An existing copy is served as it stands, without comparing it with the row. The row
            // is read on every call all the same, because the file name and title come from it.
            if (!cachedThere(*root, path)) {
                if (row->at(2).typeId() != QMetaType::QByteArray) continue;
                if (!writeCached(*root, path, row->at(2).toByteArray())) {
                    logMedia(QStringLiteral("document not written: path=%1").arg(path));
                    _fault = Fault::cacheUnwritable;
                    continue;
                }
            }
            _fault = Fault::none;
            // Only a NULL title falls back to the file name; an empty title is passed on as it is.
            const QString title = row->at(1).isNull() ? name : row->at(1).toString();
            return std::pair{path, title};
        } catch (const std::exception& e) {
            logMedia(QStringLiteral("document not read: path=%1 error=%2").arg(f.path, QString::fromUtf8(e.what())));
        }
    }
    return std::nullopt;
}

} // namespace zelvora
