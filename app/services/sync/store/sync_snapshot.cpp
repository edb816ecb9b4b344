/*
 * Serves a joining device in two steps: manifest makes or reuses the database copy and lists the
 * files, then file turns an area and a relative path from that list into a local path. The copy is
 * made on a pool thread while the coroutine waits; the listing follows in the coroutine itself.
 * _path and _madeAt describe the current copy, so file has nothing for "db" until a manifest has
 * made one.
 */
#include "services/sync/store/sync_snapshot.h"

#include "db/database.h"
#include "models/app_database.h"
#include "util/private_temp.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QtConcurrent/QtConcurrent>

namespace zelvora {

namespace {

// An empty result means an unknown area or no documents folder; manifest skips such an area and
// file answers none.
QString areaFolder(const QString& area, const QString& workspaceFolder, const QString& documentsFolder) {
    if (area == u"ws") return workspaceFolder;
    if (area == u"contact_photos" && !documentsFolder.isEmpty()) return QDir(documentsFolder).filePath(QStringLiteral("ContactPhotos"));
    if (area == u"contact_cards" && !documentsFolder.isEmpty()) return QDir(documentsFolder).filePath(QStringLiteral("ContactCards"));
    return {};
}

// The copy is written from a connection of its own, so the session's connection is not held for
// the length of the copy.
QString vacuumInto(const QString& databasePath, const QString& target) {
    try {
        {
            QFile file(target);
            // VACUUM INTO accepts an existing file only when it is empty, so the target can be
            // created first and closed to others before any data is in it. NewOnly refuses a name
            // already taken, and that file is left alone.
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return QStringLiteral("snapshot: cannot create");
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        OpenOptions options;
        options.createParentFolders = false;
        std::shared_ptr<Database> source = Database::openFile(databasePath, options);
        source->exec(QStringLiteral("VACUUM INTO ?"), {target});
        source->close();
        return {};
    } catch (const std::exception& e) {
        // A failed copy leaves no partial file behind; the error goes back as text, and empty text
        // means success.
        QFile::remove(target);
        return QString::fromUtf8(e.what());
    }
}

} // namespace

SyncSnapshot::SyncSnapshot() = default;

SyncSnapshot::~SyncSnapshot() {
    discard();
}

void SyncSnapshot::discard() {
    if (_path) QFile::remove(*_path);
    _path.reset();
    _madeAt = 0;
}

qint64 SyncSnapshot::snapshotSeq(const QString& file) {
    OpenOptions options;
    // Read-only, because manifest has already measured dbSize and the peer fetches this same file.
    options.readOnly = true;
    options.createParentFolders = false;
    options.wal = false;
    options.defensive = true;
    std::shared_ptr<Database> copy = Database::openFile(file, options);
    qint64 seq = 0;
    // Placeholder rows have an empty tbl and are not counted: a change at seq 7 and a placeholder
    // at 9 give 7.
    if (copy->tableExists(QStringLiteral("sync_changes")))
        seq = copy->scalar(QStringLiteral("SELECT COALESCE(MAX(seq), 0) FROM sync_changes WHERE tbl <> ''")).toLongLong();
    copy->close();
    return seq;
}

QCoro::Task<nlohmann::ordered_json> SyncSnapshot::manifest(std::shared_ptr<AppDatabase> db, QString workspaceFolder,
                                                           QString documentsFolder) {
    using Json = nlohmann::ordered_json;
    if (!db || workspaceFolder.isEmpty()) co_return Json{{"err", "noworkspace"}};
    const qint64 now = clock();
    // A copy made at 1000000 serves up to and including 1600000. One deleted from disk is made
    // again whatever its age.
    if (!_path || !QFileInfo::exists(*_path) || now - _madeAt > kReuseMs) {
        const QString folder = privateTempFolder();
        if (folder.isEmpty()) throw std::runtime_error("snapshot: no private folder");
        const QString target = QDir(folder).filePath(QStringLiteral("uvb_snap_%1.sqlite").arg(now));
        const QString source = db->path();
        // The lambda holds only the two path strings, so the pool thread never touches the
        // session's AppDatabase.
        auto copying = QtConcurrent::run([source, target] { return vacuumInto(source, target); });
        const QString error = co_await copying;
        if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
        // The old copy goes only after the new one succeeded; a failure above leaves _path and its
        // file as they were.
        if (_path && *_path != target) QFile::remove(*_path);
        _path = target;
        _madeAt = now;
    }
    const QString snapPath = *_path;
    const qint64 dbSize = QFileInfo(snapPath).size();

    QSet<QString> bookIds;
    for (const QVariantMap& row : db->sql().query(QStringLiteral("SELECT id FROM books")))
        bookIds.insert(row.value(QStringLiteral("id")).toString());

    // "book_12.pdf" and "book_12_a.png" both give id 12; "book_12" alone does not match, so it is
    // listed without an id check.
    static const QRegularExpression bookFile(QStringLiteral("^book_(\\d+)[._]"));
    static const QSet<QString> skippedTop{QStringLiteral("db"), QStringLiteral(".dragout"), QStringLiteral("tts_cache"),
                                          QStringLiteral(".DS_Store")};
    Json files = Json::array();
    const QDir root(workspaceFolder);
    QDirIterator it(workspaceFolder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString full = it.next();
        const QString r = QDir::fromNativeSeparators(root.relativeFilePath(full));
        const QStringList parts = r.split(u'/');
        // Files directly in the workspace folder are not listed, and parts.at(1) below relies on
        // this.
        if (parts.size() < 2) continue;
        if (skippedTop.contains(parts.first()) || parts.last() == u".DS_Store" || parts.last().endsWith(QStringLiteral(".part")))
            continue;
        if (parts.first() == u"sources" || parts.first() == u"bookImages") {
            // The second path part is tested, so a folder named for a book that is gone drops
            // everything under it.
            const auto m = bookFile.match(parts.at(1));
            if (m.hasMatch() && !bookIds.contains(m.captured(1))) continue;
        }
        const QFileInfo info(full);
        if (!info.exists()) throw std::runtime_error("snapshot: a file vanished while listing");
        files.push_back(Json{{"a", "ws"}, {"r", r.toStdString()}, {"s", info.size()}});
    }
    // These areas are flat: only bare file names are listed, and file refuses a path with a slash
    // for them.
    for (const char* areaName : {"contact_photos", "contact_cards"}) {
        const QString area = QString::fromLatin1(areaName);
        const QString folder = areaFolder(area, workspaceFolder, documentsFolder);
        if (folder.isEmpty()) continue;
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
        for (const QFileInfo& info : entries)
            files.push_back(Json{{"a", area.toStdString()}, {"r", info.fileName().toStdString()}, {"s", info.size()}});
    }
    // The snapshot's own journal says how far it reaches: a joiner then pulls every later change.
    const qint64 seq = snapshotSeq(snapPath);
    co_return Json{{"seq", seq}, {"dbSize", dbSize}, {"files", files}};
}

std::optional<QString> SyncSnapshot::file(const QString& area, const QString& path, const QString& workspaceFolder,
                                          const QString& documentsFolder) const {
    if (area == u"db") return _path;
    const QString folder = areaFolder(area, workspaceFolder, documentsFolder);
    if (folder.isEmpty()) return std::nullopt;
    if ((area != u"ws") && path.contains(u'/')) return std::nullopt;
    // Both sides are compared in canonical form; a folder that does not exist has none and yields
    // nothing.
    const QString rootReal = QFileInfo(folder).canonicalFilePath();
    if (rootReal.isEmpty()) return std::nullopt;
    const QString candidate = QDir(folder).filePath(path);
    const QString real = QFileInfo(candidate).canonicalFilePath();
    // Links are followed: the file they reach must still lie inside the area's folder.
    if (real.isEmpty()) return candidate; // missing: the server answers "miss"
    // The added slash keeps a sibling out: with root "/w/a", the file "/w/ab/x" starts with the
    // root's text but lies outside it.
    if (!real.startsWith(rootReal + u'/')) return std::nullopt;
    return real;
}

} // namespace zelvora
