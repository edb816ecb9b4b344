#include "services/backup/staged_restore_apply.h"

#include "platform/preferences.h"
#include "services/backup/device_backup_service.h"
#include "platform/standard_folders.h"
#include "util/debug_log.h"
#include "util/json_reader.h"
#include "util/kill_point.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace zelvora {

namespace {

constexpr qint64 kMaxRestoreManifestBytes = 1 << 20;
constexpr qint64 kMaxRestorePrefsBytes = 16 * 1024 * 1024;

JsonReader::Limits restoreJsonLimits() {
    JsonReader::Limits limits;
    limits.maxDepth = 16;
    return limits;
}

std::filesystem::path restoreFsPath(const QString& p) { return std::filesystem::path(p.toStdU16String()); }

[[noreturn]] void fail(const QString& what) { throw std::runtime_error(what.toStdString()); }

QByteArray readCapped(const QString& path, qint64 cap) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    if (f.size() > cap) fail(QStringLiteral("too large: ") + path);
    return f.read(cap);
}

// Whatever stands at `path` and is no real folder (a link, a file) gives way to one.
void ensureRealFolder(const QString& path) {
    const QFileInfo fi(path);
    if (fi.isSymLink() || (fi.exists() && !fi.isDir())) {
        if (!QFile::remove(path)) fail(QStringLiteral("cannot replace ") + path);
    }
    if (!QFileInfo(path).isDir() && !QDir().mkdir(path)) fail(QStringLiteral("cannot create ") + path);
}

bool inside(const QString& canonical, const QString& root) {
    return canonical == root || canonical.startsWith(root + QLatin1Char('/'));
}

void moveInto(const QString& source, const QString& target) {
    std::error_code ec;
    std::filesystem::rename(restoreFsPath(source), restoreFsPath(target), ec);
    if (!ec) return;
    if (ec != std::errc::cross_device_link) fail(QStringLiteral("cannot move to %1: %2").arg(target, QString::fromStdString(ec.message())));
    // Another file system: a whole copy beside the target, then one rename over it.
    const QString part = target + QStringLiteral(".restoring");
    QFile::remove(part);
    if (!QFile::copy(source, part)) fail(QStringLiteral("cannot copy to ") + part);
    std::filesystem::rename(restoreFsPath(part), restoreFsPath(target), ec);
    if (ec) {
        QFile::remove(part);
        fail(QStringLiteral("cannot move to %1: %2").arg(target, QString::fromStdString(ec.message())));
    }
    QFile::remove(source);
}

void moveFiles(const QString& dataRoot, const QString& docs) {
    const QString canonicalDocs = QFileInfo(docs).canonicalFilePath();
    if (canonicalDocs.isEmpty()) fail(QStringLiteral("no documents folder ") + docs);
    QDirIterator it(dataRoot, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    const QString prefix = QDir::cleanPath(dataRoot) + QLatin1Char('/');
    // Folders already made real and found inside: a backup's files share a few hundred of them.
    QSet<QString> checked;
    while (it.hasNext()) {
        const QString source = it.next();
        if (it.fileInfo().isSymLink() || !source.startsWith(prefix)) continue;
        const QString rel = source.mid(prefix.size());
        const QStringList segments = rel.split(QLatin1Char('/'));
        if (segments.contains(QStringLiteral("..")) || segments.contains(QString()) || segments.contains(QStringLiteral(".")))
            fail(QStringLiteral("unsafe name ") + rel);
        QString parent = docs;
        for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
            parent = QDir(parent).filePath(segments[i]);
            if (!checked.contains(parent)) ensureRealFolder(parent);
        }
        if (!checked.contains(parent)) {
            if (!inside(QFileInfo(parent).canonicalFilePath(), canonicalDocs)) fail(QStringLiteral("outside: ") + rel);
            // Every folder on the way is real now, so each is inside as well.
            for (QString p = parent; p.size() > docs.size(); p = QFileInfo(p).path()) checked.insert(p);
        }
        const QString target = parent + QLatin1Char('/') + segments.last();
        std::error_code statError;
        const std::filesystem::file_status there = std::filesystem::symlink_status(restoreFsPath(target), statError);
        if (std::filesystem::is_symlink(there)) {
            if (!QFile::remove(target)) fail(QStringLiteral("cannot replace ") + target);
        } else if (std::filesystem::is_directory(there)) {
            if (!QDir(target).removeRecursively()) fail(QStringLiteral("cannot replace ") + target);
        }
        if (DeviceBackupService::isDatabaseName(segments.last())) {
            // The staged database is a whole snapshot; an old journal beside it would be replayed into it.
            for (const char* companion : {"-wal", "-shm", "-journal"}) {
                const QString c = target + QLatin1String(companion);
                if (QFileInfo(c).exists() || QFileInfo(c).isSymLink()) {
                    if (QFileInfo(c).isDir() && !QFileInfo(c).isSymLink()) QDir(c).removeRecursively();
                    else if (!QFile::remove(c)) fail(QStringLiteral("cannot remove ") + c);
                }
            }
            killPoint("restore.apply.companions");
        }
        moveInto(source, target);
        killPoint("restore.apply.file");
    }
}

// A path of the device that made the backup, re-pointed below this device's documents folder.
QString repointed(const QString& value, const QString& fromDocs, const QString& docs) {
    if (fromDocs.isEmpty()) return value;
    if (value == fromDocs) return docs;
    if (value.size() <= fromDocs.size() || !value.startsWith(fromDocs)) return value;
    const QChar sep = value.at(fromDocs.size());
    if (sep != QLatin1Char('/') && sep != QLatin1Char('\\')) return value;
    QString rest = value.mid(fromDocs.size() + 1);
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return rest.isEmpty() ? docs : QDir(docs).filePath(rest);
}

// The manifest's documents folder without trailing separators; nothing for a root or odd value.
QString sourceDocs(const QString& pending) {
    const JsonReader::Result r = JsonReader::read(readCapped(QDir(pending).filePath(QStringLiteral("manifest.json")), kMaxRestoreManifestBytes), restoreJsonLimits());
    if (!r.ok() || !r.value.is_object()) return {};
    const auto it = r.value.find("docs");
    if (it == r.value.end() || !it->is_string()) return {};
    QString docs = QString::fromStdString(it->get<std::string>());
    while (docs.endsWith(QLatin1Char('/')) || docs.endsWith(QLatin1Char('\\'))) docs.chop(1);
    if (docs.isEmpty() || docs.endsWith(QLatin1Char(':'))) return {};
    return docs;
}

// Read before any file moves, so a damaged settings file changes nothing.
JsonReader::Json readPrefs(const QString& pending) {
    const QString path = QDir(pending).filePath(QStringLiteral("prefs.json"));
    if (!QFileInfo::exists(path)) return JsonReader::Json::object();
    JsonReader::Result r = JsonReader::read(readCapped(path, kMaxRestorePrefsBytes), restoreJsonLimits());
    if (!r.ok() || !r.value.is_object()) fail(QStringLiteral("prefs.json is no object"));
    return std::move(r.value);
}

void writePrefs(const JsonReader::Json& values, const QString& fromDocs, Preferences& prefs, const QString& docs) {
    // This device keeps its own sync identity and its own automatic slots.
    static const QSet<QString> kept{QStringLiteral("sync_device_id"), QStringLiteral("sync_device_name"),
                                    QStringLiteral("devbak_slots")};
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        if (key.isEmpty() || kept.contains(key)) continue;
        const JsonReader::Json& v = it.value();
        if (v.is_string()) {
            prefs.setString(key, repointed(QString::fromStdString(v.get<std::string>()), fromDocs, docs));
        } else if (v.is_boolean()) {
            prefs.setBool(key, v.get<bool>());
        } else if (v.is_number_integer()) {
            prefs.setInt(key, v.is_number_unsigned() ? qint64(std::min<std::uint64_t>(v.get<std::uint64_t>(), INT64_MAX)) : v.get<std::int64_t>());
        } else if (v.is_number_float()) {
            prefs.setDouble(key, v.get<double>());
        } else if (v.is_object() && v.size() == 1 && v.contains("__list") && v["__list"].is_array()) {
            QStringList items;
            for (const JsonReader::Json& item : v["__list"])
                items << (item.is_string() ? repointed(QString::fromStdString(item.get<std::string>()), fromDocs, docs)
                                           : QString::fromStdString(item.dump()));
            prefs.setStringList(key, items);
        }
    }
    prefs.flush();
}

} // namespace

bool StagedRestoreApply::run(const QString& documents, Preferences& prefs) {
    const QString docs = QDir::cleanPath(QDir(documents).absolutePath());
    const QString pending = QDir(docs).filePath(QStringLiteral("_restore_pending"));
    const QFileInfo folder(pending);
    if (folder.isSymLink()) {
        QFile::remove(pending);
        return false;
    }
    if (!folder.isDir()) return false;
    const QString ready = QDir(pending).filePath(QStringLiteral("READY"));
    if (!QFileInfo(ready).isFile()) {
        // A staging that never finished: nothing of it is to be applied.
        QDir(pending).removeRecursively();
        debugLog("RST", QStringLiteral("apply: unfinished staging removed"));
        return false;
    }
    try {
        const JsonReader::Json values = readPrefs(pending);
        const QString fromDocs = sourceDocs(pending);
        moveFiles(QDir(pending).filePath(QStringLiteral("data")), docs);
        killPoint("restore.apply.files");
        writePrefs(values, fromDocs, prefs, docs);
        killPoint("restore.apply.prefs");
        if (!QFile::remove(ready)) fail(QStringLiteral("cannot remove ") + ready);
        killPoint("restore.apply.ready");
        QDir(pending).removeRecursively();
        debugLog("RST", QStringLiteral("apply: done"));
        return true;
    } catch (const std::exception& e) {
        debugLog("RST", QStringLiteral("apply: failed=") + QString::fromUtf8(e.what()));
        return false;
    }
}

bool StagedRestoreApply::runAtStart() {
    try {
        return run(StandardFolders::documents(), Preferences::instance());
    } catch (const std::exception& e) {
        debugLog("RST", QStringLiteral("apply: failed=") + QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace zelvora
