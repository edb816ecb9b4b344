/*
 * Manages the user's writings as plain files and folders on disk: finding the root, listing,
 * creating, reading, replacing, renaming and deleting. Names for new or moved entries pass through
 * _unique(), which avoids taken ones, and titles the caller supplies are cleaned by _safe() first.
 * Failures are thrown through fail() as StateError, while the listings return what they could
 * read. The only shared state is the revision counter: remove() bumps it, whereas creating,
 * writing and renaming change the disk without doing so.
 */
#include "services/writing/my_writings_service.h"

#include "platform/standard_folders.h"
#include "services/settings/l10n_service.h"
#include "util/debug_log.h"
#include "util/kill_point.h"
#include "util/state_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <filesystem>

namespace zelvora {

namespace {

// The application's folder inside the support folder (the same one the start-up uses).
const char* const kAppFolder = "Morwen_Desktop";
const char* const kWritings = "MyWritings";

} // namespace

MyWritingsService& MyWritingsService::instance() {
    // The object is never deleted, so it stays usable while other statics are destroyed at exit.
    static MyWritingsService* service = new MyWritingsService();
    return *service;
}

QString MyWritingsService::root() {
    const QDir support(StandardFolders::applicationSupport());
    const QString scoped = QDir(support.filePath(QLatin1String(kAppFolder))).filePath(QLatin1String(kWritings));
    const QString unscoped = support.filePath(QLatin1String(kWritings));
    const QFileInfo old(unscoped);
    // The old folder is moved only when no scoped one exists, so two sets of writings are never
    // merged. A symbolic link at the old place is left where it is.
    if (!QFileInfo::exists(scoped) && old.isDir() && !old.isSymLink()) {
        // Only the parent is created here, because the rename needs it to exist while the target
        // itself must still be free.
        QDir().mkpath(QFileInfo(scoped).absolutePath());
        if (!QDir().rename(unscoped, scoped))
            debugLog("MWR", QStringLiteral("writings folder not moved: from=%1").arg(unscoped));
    }
    QDir().mkpath(scoped);
    return scoped;
}

void MyWritingsService::bump() {
    // Counted before the signal, so a slot that reads revision() sees the new value.
    ++_revision;
    Q_EMIT changed();
}

void bumpMyWritingsRevision() {
    MyWritingsService::instance().bump();
}

namespace {
// Puts only the file name into the message, not the whole path. Callers rely on it not returning:
// the code after each call assumes the check passed.
[[noreturn]] void fail(const char* key, const QString& path) {
    throw StateError(l10n().t(QString::fromLatin1(key), {{QStringLiteral("name"), QFileInfo(path).fileName()}}));
}

bool exists(const QString& path) {
    const QFileInfo info(path);
    // QFileInfo::exists() follows links and is false for a broken one. Counting the link itself
    // keeps _unique() from handing out its name and lets such a link be renamed or deleted.
    return info.exists() || info.isSymLink();
}
} // namespace

QString MyWritingsEntry::ext() const {
    // Only the part after the last dot counts: "a.tar.GZ" gives "gz", ".txt" gives "txt" and
    // "notes." gives an empty text.
    const QString base = QFileInfo(path).fileName();
    const int dot = int(base.lastIndexOf(QLatin1Char('.')));
    return dot < 0 ? QString() : base.mid(dot + 1).toLower();
}

QString MyWritingsService::_safe(const QString& name) {
    static const QRegularExpression forbidden(QStringLiteral(R"([\\/:*?"<>|]+)"));
    QString out = name;
    // A run of forbidden characters becomes a single underscore, so "a//b: c" turns into "a_b_ c".
    // Slashes are among them, so a title cannot add folder levels to the path.
    out.replace(forbidden, QStringLiteral("_"));
    out = out.trimmed();
    return out.isEmpty() ? QStringLiteral("untitled") : out;
}

QString MyWritingsService::_unique(const QString& folder, const QString& base, const QString& ext) {
    const QDir dir(folder);
    // The plain name is tried first, then numbers from 1: with "a.txt" and "a (1).txt" present the
    // result is "a (2).txt". The name is free only at the time of the check; nothing reserves it.
    QString candidate = dir.filePath(base + ext);
    for (int n = 1; exists(candidate); ++n)
        candidate = dir.filePath(QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(ext));
    return candidate;
}

QList<MyWritingsEntry> MyWritingsService::list(const QString& folder) {
    QList<MyWritingsEntry> out;
    const QDir dir(folder);
    if (!dir.exists()) return out;
    // The Hidden and System filters let through entries Qt would otherwise omit, broken links
    // among them; dot names are then dropped by name.
    for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (info.fileName().startsWith(QLatin1Char('.'))) continue;
        // A link to a folder is listed as a file, in line with rename() and remove(), which treat
        // the link itself as the entry.
        out << MyWritingsEntry{info.filePath(), info.isDir() && !info.isSymLink(), info.fileName()};
    }
    std::sort(out.begin(), out.end(), [](const MyWritingsEntry& a, const MyWritingsEntry& b) {
        if (a.isDir != b.isDir) return a.isDir;
        return a.name.toLower() < b.name.toLower();
    });
    return out;
}

QString MyWritingsService::createFile(const QString& folder, const QString& title, const QString& extension) {
    const QString path = _unique(folder, _safe(title), QStringLiteral(".") + extension);
    write(path, extension == QLatin1String("qdelta") ? emptyDelta() : QString());
    return path;
}

QString MyWritingsService::read(const QString& path, qint64 maxBytes) {
    const QFileInfo info(path);
    // Pipes and devices would never end; only regular files are read.
    if (!info.isFile()) fail("mwReadFailed", path);
    if (info.size() > maxBytes) fail("mwFileTooLarge", path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) fail("mwReadFailed", path);
    // The file may have grown since its size was checked, so one byte beyond the limit is
    // requested. With a limit of 10, getting 11 bytes proves it too large without reading the
    // rest.
    const QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes) fail("mwFileTooLarge", path);
    // Invalid UTF-8 does not fail; such bytes come out as replacement characters.
    return QString::fromUtf8(bytes);
}

void MyWritingsService::write(const QString& path, const QString& text) {
    // QSaveFile collects the bytes in a temporary file and puts it in place of the target at
    // commit(), so the old content stays until then.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) fail("mwWriteFailed", path);
    const QByteArray bytes = text.toUtf8();
    // The count is compared in UTF-8 bytes, not characters, and a short write is abandoned before
    // it can replace the file.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        fail("mwWriteFailed", path);
    }
    killPoint("writings.write");
    if (!file.commit()) fail("mwWriteFailed", path);
}

QString MyWritingsService::rename(const QString& path, const QString& newName) {
    const QFileInfo info(path);
    if (!exists(path)) fail("mwRenameFailed", path);
    const bool isDir = info.isDir() && !info.isSymLink();
    QString ext;
    if (!isDir) {
        // The kept extension includes its dot and is added to whatever the new name holds:
        // "old.txt" renamed to "b.md" becomes "b.md.txt". Folders have no extension, so a dot in
        // their name is not kept.
        const int dot = int(info.fileName().lastIndexOf(QLatin1Char('.')));
        if (dot >= 0) ext = info.fileName().mid(dot);
    }
    const QString target = _unique(info.absolutePath(), _safe(newName), ext);
    if (!QDir().rename(path, target)) fail("mwRenameFailed", path);
    return target;
}

QString MyWritingsService::createFolder(const QString& parent) {
    const QString path = _unique(parent, _safe(researchName()), QString());
    if (!QDir().mkpath(path)) fail("mwFolderFailed", path);
    return path;
}

namespace {
// The entry's own path with its folder's links resolved: a link itself is not followed.
QString canonicalEntry(const QString& path) {
    const QFileInfo info(path);
    // Only the containing folder is resolved, so a link lying in the trash is judged by where it
    // lies, not by its target. If the folder cannot be resolved, the absolute path stands in.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : QDir(folder).filePath(info.fileName());
}
} // namespace

void MyWritingsService::remove(const QString& path) {
    const QString trash = QDir(root()).filePath(trashName());
    if (!exists(path)) fail("mwDeleteFailed", path);
    const QString entry = canonicalEntry(path);
    const QString trashCanon = QFileInfo(trash).canonicalFilePath();
    const QFileInfo info(path);
    const bool isDir = info.isDir() && !info.isSymLink();
    // An empty canonical path means there is no trash folder yet, so nothing can be inside it. The
    // added slash keeps a sibling whose name merely begins with the trash name from matching; the
    // trash folder itself does match and is deleted for good.
    if (!trashCanon.isEmpty() && (entry == trashCanon || entry.startsWith(trashCanon + QLatin1Char('/')))) {
        const bool gone = isDir ? QDir(path).removeRecursively() : QFile::remove(path);
        if (!gone) fail("mwDeleteFailed", path);
        bumpMyWritingsRevision();
        return;
    }
    if (!QDir().mkpath(trash)) fail("mwDeleteFailed", path);
    QString base = info.fileName();
    QString ext;
    if (!isDir) {
        const int dot = int(base.lastIndexOf(QLatin1Char('.')));
        // A leading dot does not start an extension here: a second "a.txt" becomes "a (1).txt" in
        // the trash, but a second ".env" becomes ".env (1)".
        if (dot > 0) {
            ext = base.mid(dot);
            base.truncate(dot);
        }
    }
    const QString target = _unique(trash, base, ext);
    if (!QDir().rename(path, target)) fail("mwDeleteFailed", path);
    bumpMyWritingsRevision();
}

QList<MyWritingsEntry> MyWritingsService::listAllNotes() {
    return listAllNotesIn(root());
}

QList<MyWritingsEntry> MyWritingsService::listAllNotesIn(const QString& folder) {
    namespace fs = std::filesystem;
    QList<MyWritingsEntry> out;
    std::error_code ec;
    // The walk works on native byte paths; encoding here and decoding below use the same Qt file
    // name conversion.
    const QByteArray native = QFile::encodeName(folder);
    // The walk follows no link and takes the entry type from the listing, so a FIFO or a device is
    // never opened; unreadable folders are passed over.
    fs::recursive_directory_iterator it(fs::path(native.toStdString()), fs::directory_options::skip_permission_denied, ec);
    const fs::recursive_directory_iterator end;
    // An error while advancing ends the walk, but the notes found so far are still sorted and
    // returned.
    for (; !ec && it != end; it.increment(ec)) {
        // Both answers come from the listing's entry type where it has one: no stat per file.
        if (it->is_symlink(ec) || ec || !it->is_regular_file(ec) || ec) {
            // The loop condition tests the same error code, so without clearing it one unreadable
            // entry would end the whole walk.
            ec.clear();
            continue;
        }
        const std::string& p = it->path().native();
        const std::size_t slash = p.rfind('/');
        const std::size_t dot = p.rfind('.');
        // A dot before the last slash belongs to a folder name: "/v1.2/notes" has no extension.
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) continue;
        const std::size_t extLen = p.size() - dot - 1;
        // The lengths of "qdelta" and "txt" are checked first, so most other files are dropped
        // before a string is built.
        if (extLen != 6 && extLen != 3) continue;
        const QString ext = QString::fromLatin1(p.data() + dot + 1, qsizetype(extLen)).toLower();
        if (ext != QLatin1String("qdelta") && ext != QLatin1String("txt")) continue;
        const QString path = QFile::decodeName(QByteArray(p.data(), qsizetype(p.size())));
        const qsizetype nameStart = slash == std::string::npos ? 0 : qsizetype(slash + 1);
        const QString name = QFile::decodeName(QByteArray(p.data() + nameStart, qsizetype(dot) - nameStart));
        out << MyWritingsEntry{path, false, name};
    }
    if (ec) debugLog("MWR", QStringLiteral("notes walk stopped: folder=%1").arg(folder));
    // Each name is lower-cased once rather than at every comparison. The index breaks ties in walk
    // order: "B", "a", "b" sort as a(1), b(0), b(2).
    QList<std::pair<QString, qsizetype>> keys;
    keys.reserve(out.size());
    for (qsizetype i = 0; i < out.size(); ++i)
        keys.append({out[i].name.toLower(), i});
    std::sort(keys.begin(), keys.end());
    QList<MyWritingsEntry> sorted;
    sorted.reserve(out.size());
    for (const auto& k : keys)
        sorted.append(out[k.second]);
    return sorted;
}

} // namespace zelvora
