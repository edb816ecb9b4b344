/*
 * Keeps the registry of workspace folders and switches the application between their databases.
 * The registry is rebuilt from the stored paths, folders found after a preferences reset and the
 * legacy folder; creating or registering a workspace writes its metadata first and then goes
 * through the same rebuild. Opening and activating share one path that runs a single switch at a
 * time, swaps the session database, binds the services to it and puts the previous database back
 * when a step fails. The remaining methods find or make files and folders inside the active
 * workspace.
 */
#include "services/workspace/database_workspace_service.h"

#include "models/app_database.h"
#include "platform/preferences.h"
#include "platform/standard_folders.h"
#include "repositories/library_tree_repository.h"
#include "services/settings/l10n_service.h"
#include "services/shell/user_notices.h"
#include "services/workspace/workspace_participants.h"
#include "util/path_util.h"
#include "util/run_logged.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/state_error.h"
#include "util/js_text.h"
#include "util/kill_point.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace zelvora {

namespace {

void makeFolder(const QString& path) {
    // A directory that is already there is a success. A plain file of the same name is not a
    // directory, so mkpath is tried, fails and the error is thrown.
    if (QFileInfo(path).isDir()) return;
    if (!QDir().mkpath(path))
        throw StateError(L10nService::instance().t(QStringLiteral("svcFolderCreateFailed"),
                                                   {{QStringLiteral("path"), path}}));
}

// Keeps the first occurrence of each folder and its place in the list. On a system with "/"
// separators, "/a/b/" and "/a/./b" leave one entry, "/a/b".
QStringList uniquePaths(const QStringList& paths) {
    QStringList out;
    QSet<QString> seen;
    for (const QString& p : paths) {
        const QString n = normalizeWorkspacePath(p);
        if (seen.contains(n)) continue;
        seen.insert(n);
        out.append(n);
    }
    return out;
}

QStringList registeredPaths() {
    Preferences& prefs = Preferences::instance();
    const QString key = DatabaseWorkspaceService::registeredFoldersKey;
    // A value of another type is handed to keepAsideWrongType before it is read as a list, because
    // the callers go on to write this same key.
    if (prefs.contains(key) && prefs.typeOf(key) != Preferences::Type::StringList)
        prefs.keepAsideWrongType(key);
    QStringList out;
    // An empty entry has to go, since normalising it would turn it into the current directory.
    for (const QString& p : prefs.getStringList(key).value_or(QStringList()))
        if (!p.trimmed().isEmpty()) out.append(normalizeWorkspacePath(p));
    return out;
}

bool hasWorkspaceMetadata(const QString& folder) {
    return QFileInfo(joinWorkspacePath(folder, QStringLiteral("workspace.json"))).isFile();
}

// Workspace folders named anywhere in a kept preferences file, also one cut short or with a list
// of the wrong shape: every complete JSON text that names a folder with workspace metadata.
QStringList workspaceFoldersNamedIn(const QString& keptFile) {
    QFile f(keptFile);
    if (!f.open(QIODevice::ReadOnly)) return {};
    // The bytes are scanned for quoted texts and not parsed as a document, because a file cut
    // short has no valid JSON as a whole but may still hold whole strings.
    const QByteArray bytes = f.read(JsonFilePreferences::maxFileBytes);
    static const QRegularExpression text(QStringLiteral("\"((?:[^\"\\\\\\x00-\\x1f]|\\\\.)*)\""));
    QStringList out;
    auto it = text.globalMatch(QString::fromUtf8(bytes));
    while (it.hasNext()) {
        const std::string quoted = "\"" + it.next().captured(1).toStdString() + "\"";
        const nlohmann::json v = nlohmann::json::parse(quoted, nullptr, false);
        if (!v.is_string()) continue;
        const QString path = QString::fromStdString(v.get<std::string>());
        // A relative text would be resolved against the current directory and could match a folder
        // the file never meant. Keys and other settings are scanned as well; this test and the
        // metadata check below filter them out.
        if (path.isEmpty() || !QDir::isAbsolutePath(QDir::fromNativeSeparators(path))) continue;
        if (QFileInfo(path).isDir() && hasWorkspaceMetadata(path)) out.append(normalizeWorkspacePath(path));
    }
    return out;
}

// A regular file inside the workspace, reached without leaving it through ".." or a link.
bool isWorkspaceFile(const QString& path, const QString& root) {
    const QFileInfo info(path);
    return info.isFile() && isInsideFolder(path, root);
}


} // namespace

DatabaseWorkspaceService& DatabaseWorkspaceService::instance() {
    static DatabaseWorkspaceService s;
    return s;
}

DatabaseWorkspaceService& databaseWorkspaceService() {
    return DatabaseWorkspaceService::instance();
}

DatabaseWorkspaceService::DatabaseWorkspaceService() {
    // The repository receives functions rather than finished texts, so each call asks L10nService
    // again.
    LibraryTreeRepository::setMyLibraryTitleSource(
        [] { return L10nService::instance().tr(QStringLiteral("svcMyLibrary")); });
    LibraryTreeRepository::setTextSource([](const QString& key) { return L10nService::instance().tr(key); });
}

QString newWorkspaceId(const QString& title) {
    // Keeps ASCII letters, digits and the Hangul syllables. The underscore is not in the kept set,
    // so a mixed run such as " _ " becomes a single underscore.
    static const QRegularExpression other(QStringLiteral("[^a-z0-9\\x{AC00}-\\x{D7A3}]+"));
    static const QRegularExpression underscores(QStringLiteral("_+"));
    QString id = title.toLower();
    id.replace(other, QStringLiteral("_"));
    id.replace(underscores, QStringLiteral("_"));
    // One character at each end is enough, as runs have been reduced to a single underscore. "My
    // Library 2!" becomes "my_library_2_" and then "my_library_2"; "!!!" becomes empty and falls
    // back to "workspace".
    if (id.startsWith(QLatin1Char('_'))) id.remove(0, 1);
    if (id.endsWith(QLatin1Char('_'))) id.chop(1);
    if (id.isEmpty()) id = QStringLiteral("workspace");
    // The millisecond time keeps workspaces of the same title apart. Should two ids still be
    // equal, _loadWorkspaces tells them apart in memory.
    return id + QLatin1Char('_') + QString::number(nowMs());
}

QString DatabaseWorkspaceService::legacyWorkspacesFolder() {
    return joinWorkspacePath(StandardFolders::applicationSupport(), QStringLiteral("tavir_workspaces"));
}

// --- registry ----------------------------------------------------------------------------------

void DatabaseWorkspaceService::initialize() {
    if (_initialized) return;
    // Gives the session a usable database before a workspace is opened. The first switch finds it
    // as the previous database and returns to it on failure.
    setSessionDatabase(AppDatabase::inMemory());
    if (const auto unfinished = Preferences::instance().getString(unfinishedFolderKey)) {
        // Made by the interrupted fill itself (it is marked only while the folder does not exist).
        if (!unfinished->isEmpty()) QDir(*unfinished).removeRecursively();
        debugLog("WS", QStringLiteral("unfinished workspace removed: %1").arg(*unfinished));
        // The mark goes only after the removal, so an interruption in between repeats the removal
        // at the next start. Both steps come before the registry is read, so that a half-filled
        // folder is not listed.
        clearUnfinishedFolder();
    }
    _loadWorkspaces();
    // Set after the load, so a load that throws leaves the service uninitialised and a later call
    // starts over.
    _initialized = true;
    emit changed();
}

QStringList DatabaseWorkspaceService::_recoverAfterReset() {
    const auto kept = Preferences::instance().keptAsidePath();
    if (!kept || kept == _recoveredFrom) return {};
    // Remembered before the search, so each kept file is searched and announced once, although
    // _loadWorkspaces runs again after every registration.
    _recoveredFrom = kept;
    // Becomes true only in _loadWorkspaces, once the folders returned here have been taken into
    // the list.
    _foundAfterReset = false;
    QStringList found = workspaceFoldersNamedIn(*kept);
    const QString documents = StandardFolders::documents();
    if (QFileInfo(documents).isDir()) {
        // Without the Subdirectories flag only the direct children of the documents folder are
        // looked at, not the whole tree.
        QDirIterator it(documents, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden);
        while (it.hasNext()) {
            const QString folder = normalizeWorkspacePath(it.next());
            if (hasWorkspaceMetadata(folder)) found.append(folder);
        }
    }
    // A workspace in the documents folder may be named in the kept file too. It has to count once,
    // because the notice below states the number.
    found = uniquePaths(found);
    debugLog("WS", QStringLiteral("preferences reset: found=%1 kept=%2").arg(found.size()).arg(*kept));
    UserNotices::instance().post(
        QStringLiteral("preferences-reset"),
        L10nService::instance().t(QStringLiteral("svcNoticePrefsReset"),
                                  {{QStringLiteral("path"), *kept}, {QStringLiteral("count"), int(found.size())}}));
    return found;
}

bool DatabaseWorkspaceService::workspacesFoundAfterReset() const {
    // Comparing the paths makes the answer lapse when the preferences name another kept file, or
    // none any more.
    return _foundAfterReset && _recoveredFrom && Preferences::instance().keptAsidePath() == _recoveredFrom;
}

std::optional<QString> DatabaseWorkspaceService::openFailure(const QString& id) const {
    // The entry holds the path of the database file that would not open. It is removed when that
    // workspace's database opens again.
    const auto it = _openFailures.constFind(id);
    if (it == _openFailures.cend()) return std::nullopt;
    return *it;
}

void DatabaseWorkspaceService::_loadWorkspaces() {
    QStringList candidates = registeredPaths();
    const QStringList recovered = _recoverAfterReset();
    candidates.append(recovered);
    const QString legacy = legacyWorkspacesFolder();
    // Made when absent, so a load can also fail with the error of makeFolder.
    makeFolder(legacy);
    QDirIterator it(legacy, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden);
    while (it.hasNext())
        candidates.append(normalizeWorkspacePath(it.next()));
    candidates = uniquePaths(candidates);

    QList<DatabaseWorkspace> found;
    QStringList existing;
    for (const QString& path : std::as_const(candidates)) {
        // A folder that is gone is left out of the list and, through `existing`, out of the stored
        // registry as well. If it comes back outside the legacy folder it has to be registered
        // again.
        if (!QFileInfo(path).isDir()) continue;
        // A damaged file costs only its own workspace the members it lost.
        const WorkspaceMetadataReading reading = WorkspaceMetadata::readSalvaged(path);
        found.append(DatabaseWorkspace::fromDirectory(path, reading.metadata));
        existing.append(path);
        // The workspace is listed even so, with its basename in place of a lost id or title. The
        // notice key is built from the path, and _metadataForRewrite uses the same key to replace
        // this notice.
        if (reading.damaged())
            UserNotices::instance().post(
                QStringLiteral("workspace-metadata:") + path,
                L10nService::instance().t(QStringLiteral("svcNoticeWorkspaceMetaDamaged"),
                                          {{QStringLiteral("title"), found.last().title()},
                                           {QStringLiteral("path"), found.last().metadataPath()}}));
    }
    if (!recovered.isEmpty()) _foundAfterReset = true;

    // The order has to be repeatable, since it decides below which of several equal ids keeps its
    // plain form. Equal titles are therefore ordered by path.
    std::stable_sort(found.begin(), found.end(), [](const DatabaseWorkspace& a, const DatabaseWorkspace& b) {
        const QString ta = a.title().toLower(), tb = b.title().toLower();
        if (ta != tb) return ta < tb;
        return a.rootPath().toLower() < b.rootPath().toLower();
    });

    // Duplicate ids get a suffix in memory only; the metadata files keep theirs.
    QSet<QString> seen;
    for (DatabaseWorkspace& ws : found) {
        QString id = ws.id();
        if (seen.contains(id)) {
            // With id "a_1" in the folders x, y and another y, in that order, the ids become
            // "a_1", "a_1#y" and "a_1#y-2". The suffix depends on the sort order, so a changed
            // title can move it to a different workspace.
            const QString stem = ws.id() + QLatin1Char('#') + pathBasename(ws.rootPath());
            id = stem;
            for (int n = 2; seen.contains(id); ++n)
                id = stem + QLatin1Char('-') + QString::number(n);
            ws = DatabaseWorkspace(id, ws.title(), ws.rootPath(), ws.createdAt());
        }
        seen.insert(id);
    }
    _workspaces = found;
    // Each write is a journal line that the next start folds into the file before it can go on.
    const QStringList registered = uniquePaths(existing);
    // `existing` follows the order of the candidates and not the sorted order, so a changed title
    // alone does not cause a write.
    if (Preferences::instance().getStringList(registeredFoldersKey) != registered)
        Preferences::instance().setStringList(registeredFoldersKey, registered);

    _openWorkspaceIds.erase(std::remove_if(_openWorkspaceIds.begin(), _openWorkspaceIds.end(),
                                           [&](const QString& id) { return !seen.contains(id); }),
                            _openWorkspaceIds.end());
    // Runs after the erase above, which may just have dropped the active id. Only the id is
    // cleared here: _activeDatabase and the session database are left as they are.
    if (_activeWorkspaceId && !_openWorkspaceIds.contains(*_activeWorkspaceId)) _activeWorkspaceId.reset();
}

QList<DatabaseWorkspace> DatabaseWorkspaceService::openWorkspaces() const {
    QList<DatabaseWorkspace> out;
    // _open moves an id to the end each time, so the workspace switched to last comes last.
    for (const QString& id : _openWorkspaceIds)
        if (auto ws = workspaceById(id)) out.append(*ws);
    return out;
}

std::optional<DatabaseWorkspace>
DatabaseWorkspaceService::workspaceById(const std::optional<QString>& id) const {
    if (!id) return std::nullopt;
    for (const DatabaseWorkspace& ws : _workspaces)
        if (ws.id() == *id) return ws;
    return std::nullopt;
}

void DatabaseWorkspaceService::_registerWorkspacePath(const QString& path) {
    const QString normalized = normalizeWorkspacePath(path);
    // Works from the stored list and not from _workspaces. Entries whose folder is missing stay
    // until _loadWorkspaces drops them.
    QStringList list = registeredPaths();
    if (list.contains(normalized)) return;
    list.append(normalized);
    Preferences::instance().setStringList(registeredFoldersKey, uniquePaths(list));
}

void DatabaseWorkspaceService::_ensureWorkspaceFolders(const DatabaseWorkspace& ws) {
    makeFolder(ws.databaseFolderPath());
    makeFolder(ws.sourcesFolderPath());
    makeFolder(ws.pdfsFolderPath());
}

void DatabaseWorkspaceService::_writeWorkspaceMetadata(const DatabaseWorkspace& ws) {
    // QSaveFile writes to a temporary file and replaces workspace.json only in commit(). Until
    // then the old metadata is intact, and a short write is never committed.
    QSaveFile f(ws.metadataPath());
    const QByteArray text = ws.metadataJson();
    const bool written = f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    killPoint("workspace.metadata");
    if (!written || !f.commit())
        throw StateError(L10nService::instance().t(QStringLiteral("svcMetadataWriteFailed"),
                                                   {{QStringLiteral("path"), ws.metadataPath()}}));
}

QString DatabaseWorkspaceService::_createAutoWorkspaceName(const QString& parent) {
    if (!QFileInfo(parent).isDir())
        throw StateError(L10nService::instance().tr(QStringLiteral("svcUpperParentNotExist")));
    // Matched against the lowercased name with exactly one space or underscore, so "DB 007" and
    // "db_7" both count as 7. The title pattern is stricter about case but accepts several spaces.
    static const QRegularExpression folderPattern(QStringLiteral("^db(?:[ _])([0-9]+)$"));
    // White space as JavaScript's \s knows it.
    static const QRegularExpression titlePattern(QStringLiteral("^DB") + jsSpaceClass() +
                                                 QStringLiteral("+([0-9]+)$"));
    qint64 highest = 0;
    const auto number = [](const QString& digits) {
        bool ok = false;
        const qint64 n = digits.toLongLong(&ok);
        // Digits that do not fit into qint64 count as 0, so such a name does not influence the
        // numbering.
        return ok ? n : 0;
    };
    QDirIterator it(parent, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden);
    while (it.hasNext()) {
        const QString path = it.next();
        const auto folderMatch = folderPattern.match(pathBasename(path).toLower());
        if (folderMatch.hasMatch()) {
            highest = std::max(highest, number(folderMatch.captured(1)));
            // A folder numbered by its name is not opened at all; its metadata title is not
            // considered.
            continue;
        }
        std::optional<WorkspaceMetadata> meta;
        try {
            meta = WorkspaceMetadata::read(path);
        } catch (const StateError&) {
            // Another folder's odd metadata does not stop a new workspace from being named.
        }
        if (!meta || !meta->title) continue;
        const auto titleMatch = titlePattern.match(*meta->title);
        if (titleMatch.hasMatch()) highest = std::max(highest, number(titleMatch.captured(1)));
    }
    // Gaps are not filled. With folders "DB 001" and "db_4" and another one titled "DB 12", the
    // result is "DB 013". The loop goes on only when that path exists already, for example as a
    // plain file. Numbers above 999 simply grow wider than three digits.
    for (qint64 n = highest + 1;; ++n) {
        const QString name = QStringLiteral("DB %1").arg(n, 3, 10, QLatin1Char('0'));
        if (!QFileInfo::exists(joinWorkspacePath(parent, name))) return name;
    }
}

// Tells where createWorkspaceInParentFolder would put the workspace, without making anything. A
// missing parent gives an empty text instead of an error. An automatic name is worked out afresh
// at creation, so it can differ if the parent has changed by then.
QString DatabaseWorkspaceService::plannedWorkspaceFolder(const QString& parentFolder, const QString& folderName) {
    if (parentFolder.trimmed().isEmpty()) return {};
    const QString parent = normalizeWorkspacePath(parentFolder);
    if (!QFileInfo(parent).isDir()) return {};
    const QString trimmed = folderName.trimmed();
    return joinWorkspacePath(parent, trimmed.isEmpty() ? _createAutoWorkspaceName(parent) : trimmed);
}

DatabaseWorkspace DatabaseWorkspaceService::createWorkspaceInParentFolder(const QString& parentFolder,
                                                                          const QString& folderName,
                                                                          bool openAfterCreate) {
    // Has to come before the normalising, which would turn an empty text into the current
    // directory.
    if (parentFolder.trimmed().isEmpty())
        throw StateError(L10nService::instance().tr(QStringLiteral("svcUpperParentNotExist")));
    const QString parent = normalizeWorkspacePath(parentFolder);
    if (!QFileInfo(parent).isDir())
        throw StateError(L10nService::instance().tr(QStringLiteral("svcUpperParentNotExist")));
    const QString trimmed = folderName.trimmed();
    const QString name = trimmed.isEmpty() ? _createAutoWorkspaceName(parent) : trimmed;
    // "." would name the parent itself and ".." the folder above it. Neither contains a separator,
    // so the test below would not catch them.
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        throw StateError(L10nService::instance().tr(QStringLiteral("svcInvalidDbName")));
    // The platform's own separator too, so a name never reaches outside the parent.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char(':')) ||
        name.contains(QDir::separator()))
        throw StateError(L10nService::instance().tr(QStringLiteral("svcInvalidChars")));
    const QString target = joinWorkspacePath(parent, name);
    // Creation insists on a new folder; an existing one is taken in through createWorkspace or
    // registerWorkspaceFolder. A plain file of that name passes here and fails in makeFolder.
    if (QFileInfo(target).isDir())
        throw StateError(
            L10nService::instance().t(QStringLiteral("svcDbFolderExists"), {{QStringLiteral("name"), name}}));
    makeFolder(target);
    return createWorkspace(name, target, openAfterCreate);
}

std::optional<WorkspaceMetadata> DatabaseWorkspaceService::_metadataForRewrite(const QString& root,
                                                                               bool refuseWrongType) {
    const WorkspaceMetadataReading reading = WorkspaceMetadata::readSalvaged(root);
    // When refusal is asked for, the error comes before anything is copied. Otherwise a member of
    // the wrong type is handled as damage: the file is copied aside and the members that can be
    // read are used.
    if (refuseWrongType) reading.refuseWrongType(root);
    if (reading.state == WorkspaceMetadataReading::State::missing) return std::nullopt;
    if (!reading.damaged()) return reading.metadata;
    // The file is about to be written again: what it held stays beside it, and the id that icons
    // and document places are keyed by is kept when any of it can be read.
    const QString file = joinWorkspacePath(root, QStringLiteral("workspace.json"));
    QString copy = file + QStringLiteral(".bad");
    // An earlier copy is kept. The first one is workspace.json.bad, and a later one gets the time
    // as a suffix, because QFile::copy does not overwrite an existing file.
    if (QFileInfo::exists(copy)) copy += QLatin1Char('-') + QString::number(nowMs());
    // A failed copy stops the whole rewrite, as the caller would otherwise replace the only
    // version of the damaged file.
    if (!QFile::copy(file, copy))
        throw StateError(L10nService::instance().t(QStringLiteral("svcMetadataWriteFailed"),
                                                   {{QStringLiteral("path"), copy}}));
    // Without a readable id the callers make a new one, and the notice has to say so.
    const QString key = reading.metadata.id ? QStringLiteral("svcNoticeWorkspaceMetaKeptId")
                                            : QStringLiteral("svcNoticeWorkspaceMetaNewId");
    // Said in place of the registry's word on the same file, when that has not shown yet.
    UserNotices::instance().update(QStringLiteral("workspace-metadata:") + normalizeWorkspacePath(root),
                                   L10nService::instance().t(key, {{QStringLiteral("path"), file},
                                                                   {QStringLiteral("copy"), copy}}));
    debugLog("WS", QStringLiteral("damaged metadata kept: copy=%1 id=%2")
                       .arg(copy, reading.metadata.id.value_or(QStringLiteral("none"))));
    return reading.metadata;
}

// The order matters: _loadWorkspaces reads the folders back from disk, so the metadata and the
// registry entry must both be written before it runs. The root path must be normalised already, as
// the search below compares it as plain text.
DatabaseWorkspace DatabaseWorkspaceService::_registerAndFind(const DatabaseWorkspace& ws) {
    _ensureWorkspaceFolders(ws);
    _writeWorkspaceMetadata(ws);
    _registerWorkspacePath(ws.rootPath());
    _loadWorkspaces();
    // The registry may have renamed a duplicate id; the folder is what names this workspace.
    for (const DatabaseWorkspace& w : std::as_const(_workspaces))
        if (w.rootPath() == ws.rootPath()) return w;
    throw StateError(L10nService::instance().tr(QStringLiteral("svcDbInfoNotFound")));
}

DatabaseWorkspace DatabaseWorkspaceService::createWorkspace(const QString& title, const QString& folderPath,
                                                            bool open) {
    QString t = title.trimmed();
    if (t.isEmpty()) t = L10nService::instance().tr(QStringLiteral("svcNewDatabaseDefault"));
    if (folderPath.trimmed().isEmpty())
        throw StateError(L10nService::instance().tr(QStringLiteral("svcParentNotExist")));
    const QString root = normalizeWorkspacePath(folderPath);
    if (!QFileInfo(root).isDir())
        throw StateError(L10nService::instance().tr(QStringLiteral("svcParentNotExist")));
    // Making a workspace of a folder whose metadata has a member of the wrong type is refused.
    const auto meta = _metadataForRewrite(root, true);
    // A folder that was a workspace before keeps its id and creation time, while the title given
    // by the caller replaces the stored one.
    const DatabaseWorkspace ws(meta && meta->id ? *meta->id : newWorkspaceId(t), t, root,
                               meta && meta->createdAt ? *meta->createdAt : QDateTime::currentDateTime());
    const DatabaseWorkspace registered = _registerAndFind(ws);
    // Uses the id of the registered value and not that of `ws`, because the load may have added a
    // suffix to it.
    if (open) openWorkspace(registered.id());
    return registered;
}

DatabaseWorkspace DatabaseWorkspaceService::registerWorkspaceFolder(const QString& folderPath) {
    if (folderPath.trimmed().isEmpty())
        throw StateError(L10nService::instance().tr(QStringLiteral("svcSelectedFolderNotExist")));
    const QString root = normalizeWorkspacePath(folderPath);
    if (!QFileInfo(root).isDir())
        throw StateError(L10nService::instance().tr(QStringLiteral("svcSelectedFolderNotExist")));
    // Unlike createWorkspace, this accepts a wrongly typed member and keeps the stored title. The
    // default title serves only when none can be read, and the new id is built from the default
    // title whenever the id is missing.
    const auto meta = _metadataForRewrite(root, false);
    const QString defaultTitle = QStringLiteral("Morwen_Desktop");
    const DatabaseWorkspace ws(meta && meta->id ? *meta->id : newWorkspaceId(defaultTitle),
                               meta && meta->title ? *meta->title : defaultTitle, root,
                               meta && meta->createdAt ? *meta->createdAt : QDateTime::currentDateTime());
    const DatabaseWorkspace registered = _registerAndFind(ws);
    openWorkspace(registered.id());
    return registered;
}

// --- opening and switching ---------------------------------------------------------------------

void DatabaseWorkspaceService::markUnfinishedFolder(const QString& folder) {
    // The folder named here is deleted with all its contents by initialize at the next start,
    // unless clearUnfinishedFolder has run before. It must therefore never name a folder that held
    // something before the fill began.
    Preferences::instance().setString(unfinishedFolderKey, folder);
}

void DatabaseWorkspaceService::clearUnfinishedFolder() { Preferences::instance().remove(unfinishedFolderKey); }

void DatabaseWorkspaceService::reloadRegistry() {
    _loadWorkspaces();
    emit changed();
}

void DatabaseWorkspaceService::openWorkspace(const QString& id) {
    // Runs the full switch even when the workspace is already the active one, whereas
    // activateWorkspace returns at once in that case. `seed` is passed on to the bind steps.
    _open(id, true);
}

void DatabaseWorkspaceService::activateWorkspace(const QString& id) {
    if (_activeWorkspaceId && *_activeWorkspaceId == id) return;
    _open(id, false);
}

void DatabaseWorkspaceService::_open(const QString& id, bool seed) {
    const auto ws = workspaceById(id);
    if (!ws) throw StateError(L10nService::instance().tr(QStringLiteral("svcDbInfoNotFound")));
    // Counted at the request and not at the start of the job, so a switch that waits in the queue
    // also shows as busy. The job takes it back exactly once, on success or on failure.
    ++_busyCount;
    emit changed();
    // The workspace is captured by value, because a queued job may run after _workspaces has been
    // rebuilt. For a queued job _open returns before the switch has happened, and its error does
    // not reach the caller.
    _serializeSwitch([this, ws = *ws, seed] {
        try {
            _switchToWorkspaceImpl(ws, seed);
        } catch (...) {
            --_busyCount;
            emit changed();
            throw;
        }
        // The lists change only after the switch has succeeded, so a failed one leaves the active
        // id as it was. Removing before appending keeps each id once and puts this one last.
        _openWorkspaceIds.removeAll(ws.id());
        _openWorkspaceIds.append(ws.id());
        _activeWorkspaceId = ws.id();
        --_busyCount;
        emit changed();
    });
}

void DatabaseWorkspaceService::_serializeSwitch(std::function<void()> job) {
    // A switch requested while one runs (from a listener of `changed` or a bind step) waits for it.
    if (_switchRunning) {
        // Running the job here would start a second switch in the middle of the first, while the
        // services are bound only in part.
        _pendingSwitches.enqueue(std::move(job));
        return;
    }
    // The queue is drained in a destructor so that waiting switches run even when the first job
    // throws. If A's job causes B and C to be requested, the order is A, B, C, and all three have
    // run before A's caller gets control back. Jobs queued while draining are picked up by the
    // same loop.
    struct Drain {
        DatabaseWorkspaceService* self;
        ~Drain() {
            while (!self->_pendingSwitches.isEmpty()) {
                auto next = self->_pendingSwitches.dequeue();
                self->_switchRunning = true;
                // The error of a queued switch is logged and not passed on, since an exception
                // that leaves a destructor ends the program.
                runLogged(QStringLiteral("workspace switch"), next);
                self->_switchRunning = false;
            }
        }
    };
    _switchRunning = true;
    Drain drain{this};
    try {
        job();
    } catch (...) {
        _switchRunning = false;
        throw;
    }
    _switchRunning = false;
}

void DatabaseWorkspaceService::_switchToWorkspaceImpl(const DatabaseWorkspace& ws, bool seed) {
    _ensureWorkspaceFolders(ws);

    // This can be the in-memory database from initialize, whereas _activeDatabase is set only at
    // the end of a completed switch and is null before the first one.
    const std::shared_ptr<AppDatabase> previous = sessionDatabase();
    const std::shared_ptr<AppDatabase> fresh = AppDatabase::openForPath(ws.databaseFilePath());
    const auto abandon = [&] {
        fresh->close();
        // The closed object is kept alive, because _bindServices passes the database as a plain
        // reference and a service may still hold it.
        _retiredDatabases.append(fresh);
        setSessionDatabase(previous);
    };

    // The new file opens and migrates while the old database is still open and still the session
    // database, so a file that cannot be used leaves the old workspace as it was.
    try {
        fresh->sql().ensureOpen();
        // SQLite reads the file only when it is needed, so opening alone does not show that a file
        // is no database. Counting the schema rows forces the read while nothing has been switched
        // yet.
        fresh->sql().scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
    } catch (const std::exception& e) {
        abandon();
        // The file stays as it was; the user learns which one, instead of an empty library.
        debugLog("WS", QStringLiteral("open failed: db=%1 error=%2").arg(ws.databaseFilePath(), e.what()));
        // The failure is recorded by workspace for openFailure and once more as the latest one.
        // The notice and the thrown error carry the same message.
        _openFailures.insert(ws.id(), ws.databaseFilePath());
        const QString message = L10nService::instance().t(
            QStringLiteral("svcNoticeDatabaseNotOpened"),
            {{QStringLiteral("title"), ws.title()}, {QStringLiteral("path"), ws.databaseFilePath()}});
        _lastOpenFailure = OpenFailure{ws.id(), ws.databaseFilePath(), message};
        UserNotices::instance().post(QStringLiteral("database-open:") + ws.databaseFilePath(), message);
        throw StateError(message);
    }
    // Cleared as soon as the file opens, even if a later bind step fails, since these records
    // concern only databases that cannot be opened.
    _openFailures.remove(ws.id());
    if (_lastOpenFailure && _lastOpenFailure->workspaceId == ws.id()) _lastOpenFailure.reset();
    try {
        // ensureInitialized is given no database, so the session database is replaced before the
        // call.
        setSessionDatabase(fresh);
        LibraryTreeRepository::instance().ensureInitialized();
    } catch (...) {
        abandon();
        throw;
    }

    try {
        _bindServices(*fresh, seed, false);
    } catch (...) {
        // Comes before the rebind, which needs the previous database to be the session database
        // again.
        abandon();
        // Services bound before the failing step go back to the database that stays active.
        if (previous)
            runLogged(QStringLiteral("workspace rebind"), [&] {
                LibraryTreeRepository::instance().ensureInitialized();
                // Binds without seeding, and guarded, so that one failing service does not keep
                // the others from returning to the previous database. The original error is thrown
                // afterwards.
                _bindServices(*previous, false, true);
            });
        throw;
    }

    // The old database is closed only now, when the services are bound to the new one. An error in
    // closing is ignored because the switch has already gone through, and the object is kept like
    // the one in `abandon`.
    if (_activeDatabase && _activeDatabase != fresh) {
        try {
            _activeDatabase->close();
        } catch (...) {
        }
        _retiredDatabases.append(_activeDatabase);
    }
    _activeDatabase = fresh;
    // Has to follow the assignment above, as _repairTree works on _activeDatabase.
    _repairTree();
}

// The defaults come first, so the bind steps find the library tables and folders in place. In a
// real switch `guarded` is false and a failing reload ends it; in the rebind after a failure it is
// true and the reload is only logged.
void DatabaseWorkspaceService::_bindServices(AppDatabase& db, bool seed, bool guarded) {
    // This service's own copy of the library tables and its three default folders.
    runLogged(QStringLiteral("library defaults"), [&] { _ensureLibraryDefaults(db); });

    // The per-database services, in the order start-up registered them.
    WorkspaceParticipants::instance().bindAll(db, seed, guarded);

    // The tree as the bind steps left it; its error ends the switch (a guarded rebind only logs it).
    if (guarded)
        runLogged(QStringLiteral("library reload"), [] { LibraryTreeRepository::instance().reload(); });
    else
        LibraryTreeRepository::instance().reload();
}

void DatabaseWorkspaceService::_ensureLibraryDefaults(AppDatabase& appDb) {
    Database& db = appDb.sql();
    // The same tables the library tree creates; both must agree on their shape.
    LibraryTreeRepository::ensureTables(db);

    const QString exists = QStringLiteral("SELECT id FROM library_nodes WHERE id = ? LIMIT 1");
    // Inserted before the folders, which name this row as their parent.
    if (!db.queryOne(exists, {LibraryTreeRepository::rootId}))
        db.exec(QStringLiteral(
                    "INSERT INTO library_nodes (id, parent_id, title_ko, title_en, color, order_index, "
                    "created_at, updated_at) VALUES (?, NULL, ?, ?, ?, 0, CURRENT_TIMESTAMP, "
                    "CURRENT_TIMESTAMP)"),
                {LibraryTreeRepository::rootId, QStringLiteral("ROOT"), QStringLiteral("ROOT"),
                 qint64(4280171103)});
    struct Folder {
        QString id, en, ko;
        qint64 color;
        int order;
    };
    const Folder folders[] = {
        {LibraryTreeRepository::inboxId, QStringLiteral("Inbox"), QStringLiteral("Inbox"), 4284513675, 0},
        {LibraryTreeRepository::defaultId, QStringLiteral("My Library"),
         L10nService::instance().tr(QStringLiteral("svcMyLibrary")), 4280171103, 1},
        {LibraryTreeRepository::mediaId, QStringLiteral("My Media"), QStringLiteral("My Media"), 4278217052,
         2},
    };
    for (const Folder& f : folders) {
        // Each folder is checked by id alone, so one that was renamed, recoloured or moved stays
        // as it is. One that was deleted comes back at the next bind.
        if (db.queryOne(exists, {f.id})) continue;
        // The translated title of "My Library" is stored in the row, so a later change of language
        // does not alter it here.
        db.exec(QStringLiteral(
                    "INSERT INTO library_nodes (id, parent_id, title_ko, title_en, color, order_index, "
                    "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, CURRENT_TIMESTAMP, "
                    "CURRENT_TIMESTAMP)"),
                {f.id, LibraryTreeRepository::rootId, f.ko, f.en, f.color, f.order});
    }
}

void DatabaseWorkspaceService::_repairTree() {
    // The tree repair and whatever else runs once a switch has gone through.
    if (_activeDatabase) WorkspaceParticipants::instance().settleAll(*_activeDatabase);
}

// --- files of the active workspace -------------------------------------------------------------

QString DatabaseWorkspaceService::ensureActiveStorageDirectory(const QString& name) {
    const auto ws = activeWorkspace();
    // A folder is made only for an active workspace; there is no fallback location.
    if (!ws) throw StateError(L10nService::instance().tr(QStringLiteral("svcNoOpenDb")));
    const QString folder = joinWorkspacePath(ws->rootPath(), name);
    // Names come from code, but a name that climbs out of the workspace is refused all the same.
    const QString prefix =
        ws->rootPath().endsWith(QDir::separator()) ? ws->rootPath() : ws->rootPath() + QDir::separator();
    // The prefix ends in a separator, so a sibling that merely starts with the same text is
    // refused: with the root /w/book, the name "../book2" gives /w/book2, which does not start
    // with "/w/book/". The name "." is refused too, as it gives the root itself.
    if (name.trimmed().isEmpty() || QDir::isAbsolutePath(QDir::fromNativeSeparators(name)) ||
        !folder.startsWith(prefix))
        throw StateError(L10nService::instance().t(QStringLiteral("svcStorageFolderInvalid"),
                                                   {{QStringLiteral("name"), name}}));
    makeFolder(folder);
    return folder;
}

QString DatabaseWorkspaceService::resolveWorkspaceFile(const QString& storedPath) const {
    if (storedPath.isEmpty()) return storedPath;
    const auto ws = activeWorkspace();
    const bool existsHere = QFileInfo(storedPath).isFile();
    // A stored path that still names a file inside the workspace is returned as it stands.
    // Otherwise only its file name is used, which finds files again after the workspace folder has
    // been moved.
    if (ws && existsHere && isWorkspaceFile(storedPath, ws->rootPath())) return storedPath;
    // With no workspace nothing is searched; a path that names no file is harmless to hand back,
    // an existing file outside every workspace is not.
    const QString outside = existsHere ? QString() : storedPath;
    if (!ws) return outside;

    QString name = storedPath;
    // Done on every platform, so a path stored on Windows such as C:\books\a.pdf gives "a.pdf" on
    // Linux as well.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return outside;

    // The order decides between files of the same name: one in pdfs wins over one in sources. Only
    // files directly inside these folders are found.
    for (const char* sub : {"pdfs", "sources", "media", "subtitles", "tts_cache"}) {
        const QString candidate =
            joinWorkspacePath(joinWorkspacePath(ws->rootPath(), QLatin1String(sub)), name);
        if (isWorkspaceFile(candidate, ws->rootPath())) return candidate;
    }
    const QString images = joinWorkspacePath(ws->rootPath(), QStringLiteral("bookImages"));
    if (QFileInfo(images).isDir()) {
        // Images lie one level deeper, so the name is tried in each subfolder of bookImages and
        // not in bookImages itself. When several hold it, the first one the iterator meets wins,
        // and its order is not sorted.
        QDirIterator it(images, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden);
        while (it.hasNext()) {
            const QString candidate = joinWorkspacePath(it.next(), name);
            if (isWorkspaceFile(candidate, ws->rootPath())) return candidate;
        }
    }
    return outside;
}

} // namespace zelvora
