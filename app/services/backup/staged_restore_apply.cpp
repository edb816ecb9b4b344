#include "services/backup/staged_restore_apply.h"

#include "platform/preferences.h"
#include "platform/standard_folders.h"
#include "services/backup/device_backup_service.h"
#include "services/backup/restore_prefs.h"
#include "services/settings/l10n_service.h"
#include "services/shell/user_notices.h"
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

// The manifest as the staging read it; a manifest of another kind or a newer version is refused
// here too, since a restore may have been staged by an older program that did not look.
// The words come later, when the UI's language is known (`postNotices`).
struct ManifestRefused : std::runtime_error {
    ManifestRefused() : std::runtime_error("manifest refused") {}
};

QByteArray manifestOf(const QString& folder) {
    return readCapped(QDir(folder).filePath(QStringLiteral("manifest.json")), kMaxRestoreManifestBytes);
}

QString readManifest(const QString& pending) {
    if (DeviceBackupService::manifestRefusal(manifestOf(pending), DeviceBackupTexts())) throw ManifestRefused();
    return sourceDocs(pending);
}

StagedRestoreApply::Outcome& startOutcome() {
    static StagedRestoreApply::Outcome outcome;
    return outcome;
}

} // namespace

QString StagedRestoreApply::refusedFolder(const QString& documents) {
    return QDir(QDir::cleanPath(QDir(documents).absolutePath())).filePath(QStringLiteral("_restore_refused"));
}

bool StagedRestoreApply::run(const QString& documents, Preferences& prefs, Outcome* outcome) {
    Outcome local;
    Outcome& out = outcome ? *outcome : local;
    out = Outcome();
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
        const QString fromDocs = readManifest(pending);
        const JsonReader::Json values = readPrefs(pending);
        moveFiles(QDir(pending).filePath(QStringLiteral("data")), docs);
        killPoint("restore.apply.files");
        const RestorePrefs::Outcome taken = RestorePrefs::apply(values, fromDocs, docs, prefs);
        out.endpointsKept = taken.endpointsKept;
        if (!taken.skipped.isEmpty()) debugLog("RST", QStringLiteral("apply: settings not taken=") + taken.skipped.join(QLatin1Char(',')));
        killPoint("restore.apply.prefs");
        if (!QFile::remove(ready)) fail(QStringLiteral("cannot remove ") + ready);
        killPoint("restore.apply.ready");
        QDir(pending).removeRecursively();
        debugLog("RST", QStringLiteral("apply: done"));
        out.applied = true;
        return true;
    } catch (const ManifestRefused&) {
        out.failure = QString();
        out.manifestRefused = true;
        debugLog("RST", QStringLiteral("apply: manifest refused"));
    } catch (const std::exception& e) {
        out.failure = QString::fromUtf8(e.what());
        debugLog("RST", QStringLiteral("apply: failed=") + *out.failure);
    }
    // Tried once: the files go aside whole, out of the way of the next start.
    const QString aside = refusedFolder(docs);
    const QFileInfo old(aside);
    if (old.isSymLink() || (old.exists() && !old.isDir())) QFile::remove(aside);
    else if (old.isDir()) QDir(aside).removeRecursively();
    std::error_code ec;
    std::filesystem::rename(restoreFsPath(pending), restoreFsPath(aside), ec);
    if (ec) {
        // Nowhere to set it aside: without its mark it is not applied again.
        QFile::remove(ready);
        out.keptAt = pending;
    } else {
        out.keptAt = aside;
    }
    return false;
}

bool StagedRestoreApply::runAtStart() {
    try {
        return run(StandardFolders::documents(), Preferences::instance(), &startOutcome());
    } catch (const std::exception& e) {
        debugLog("RST", QStringLiteral("apply: failed=") + QString::fromUtf8(e.what()));
        return false;
    }
}

void StagedRestoreApply::postNotices() {
    const Outcome& o = startOutcome();
    L10nService& l10n = L10nService::instance();
    if (o.failure) {
        // The detail of a failure is in the log, in the program's own words.
        QString why = l10n.tr(QStringLiteral("devbakApplyUnplaced"));
        if (o.manifestRefused) {
            try {
                why = DeviceBackupService::manifestRefusal(manifestOf(o.keptAt), DeviceBackupService::texts()).value_or(why);
            } catch (const std::exception&) {
                // The manifest went with the folder: the bare notice still says what happened.
            }
        }
        UserNotices::instance().post(QStringLiteral("restore-refused"),
                                     l10n.t(QStringLiteral("devbakApplyFailed"),
                                            {{QStringLiteral("error"), why}, {QStringLiteral("path"), QDir::toNativeSeparators(o.keptAt)}}));
    }
    if (o.endpointsKept)
        UserNotices::instance().post(QStringLiteral("restore-endpoints"), l10n.tr(QStringLiteral("devbakEndpointsKept")));
}

} // namespace zelvora
