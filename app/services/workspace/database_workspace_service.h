#pragma once

#include "services/workspace/database_workspace.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace zelvora {

class AppDatabase;

// The registry of workspace folders and the switch from one workspace database to another.
// Which workspaces are open and which is active lives in memory only.
class DatabaseWorkspaceService : public QObject {
    Q_OBJECT
  public:
    static DatabaseWorkspaceService& instance();

    static inline const QString registeredFoldersKey = QStringLiteral("registeredWorkspaceFolders");

    // Once per process: the in-memory placeholder becomes the session database, the registry loads.
    void initialize();
    bool isInitialized() const { return _initialized; }
    // True while any open or activation is queued or running.
    bool busy() const { return _busyCount > 0; }

    QList<DatabaseWorkspace> workspaces() const { return _workspaces; }
    QList<DatabaseWorkspace> openWorkspaces() const;
    std::optional<QString> activeWorkspaceId() const { return _activeWorkspaceId; }
    std::optional<DatabaseWorkspace> activeWorkspace() const { return workspaceById(_activeWorkspaceId); }
    std::optional<DatabaseWorkspace> workspaceById(const std::optional<QString>& id) const;

    // A new folder in `parentFolder` (the automatic "DB 001" form when `folderName` is blank).
    // The folder createWorkspaceInParentFolder would make now for this name (an automatic one
    // when blank); empty when the parent is no folder.
    QString plannedWorkspaceFolder(const QString& parentFolder, const QString& folderName);
    DatabaseWorkspace createWorkspaceInParentFolder(const QString& parentFolder, const QString& folderName,
                                                    bool openAfterCreate = true);
    // Makes an existing folder a workspace with `title`, keeping the id and time of its metadata.
    DatabaseWorkspace createWorkspace(const QString& title, const QString& folderPath, bool open);
    // Registers an existing folder, writing its metadata when it has none, and opens it.
    DatabaseWorkspace registerWorkspaceFolder(const QString& folderPath);

    // Reads the registry again: folders that are gone drop out.
    void reloadRegistry();

    // A new workspace folder whose database is still being filled (a restore copying a file in).
    // Marked before the folder is made and cleared once it is whole: the first initialize() of a
    // later start that still finds the mark takes the folder away, as its filling never finished.
    static inline const QString unfinishedFolderKey = QStringLiteral("unfinishedWorkspaceFolder");
    void markUnfinishedFolder(const QString& folder);
    void clearUnfinishedFolder();

    // True when the preferences were reset at this start and workspaces were found again on disk
    // (from the kept file and the documents folder): a first-run setup must not run then.
    bool workspacesFoundAfterReset() const;
    // A workspace whose last open failed because its database could not be used; nothing was
    // changed in the file. Gone once the workspace opens.
    struct OpenFailure {
        QString workspaceId;
        QString databasePath;
        QString message; // localised: what failed, where the file is, that nothing changed
    };
    std::optional<QString> openFailure(const QString& id) const;
    // The most recent such failure, for a screen that would otherwise show an empty library.
    std::optional<OpenFailure> lastOpenFailure() const { return _lastOpenFailure; }

    // Switches to the workspace (with seed import) and makes it the newest open and the active one.
    void openWorkspace(const QString& id);
    // No workspace open or active any more, the registry kept: for a test that binds a database of
    // its own after earlier cases of its process opened workspaces.
    void forgetOpenWorkspacesForTests() {
        _openWorkspaceIds.clear();
        _activeWorkspaceId.reset();
    }
    // Switches without seed import, unless it is already the active one.
    void activateWorkspace(const QString& id);

    // The named folder inside the active workspace, created when missing.
    QString ensureActiveStorageDirectory(const QString& name);
    // A stored path, used only when it lies inside the active workspace; otherwise the file of the
    // same name in the workspace's media folders. Never hands out an existing file outside it.
    QString resolveWorkspaceFile(const QString& storedPath) const;

    // "tavir_workspaces" in the application-support folder.
    static QString legacyWorkspacesFolder();

  Q_SIGNALS:
    void changed();

  private:
    DatabaseWorkspaceService();

    void _loadWorkspaces();
    QStringList _recoverAfterReset();
    std::optional<WorkspaceMetadata> _metadataForRewrite(const QString& root, bool refuseWrongType);
    void _registerWorkspacePath(const QString& path);
    void _ensureWorkspaceFolders(const DatabaseWorkspace& ws);
    void _writeWorkspaceMetadata(const DatabaseWorkspace& ws);
    QString _createAutoWorkspaceName(const QString& parent);
    DatabaseWorkspace _registerAndFind(const DatabaseWorkspace& ws);

    void _open(const QString& id, bool seed);
    void _serializeSwitch(std::function<void()> job);
    void _switchToWorkspaceImpl(const DatabaseWorkspace& ws, bool seed);
    void _bindServices(AppDatabase& db, bool seed, bool guarded);
    void _ensureLibraryDefaults(AppDatabase& db);
    void _repairTree();

    bool _initialized = false;
    // The kept preferences file the registry was recovered from, and whether that found any.
    std::optional<QString> _recoveredFrom;
    bool _foundAfterReset = false;
    QHash<QString, QString> _openFailures;
    std::optional<OpenFailure> _lastOpenFailure;
    int _busyCount = 0;
    QList<DatabaseWorkspace> _workspaces;
    QStringList _openWorkspaceIds;
    std::optional<QString> _activeWorkspaceId;
    std::shared_ptr<AppDatabase> _activeDatabase;
    // Databases handed to services stay alive after they closed, so a late holder meets a closed
    // database, not freed memory.
    QList<std::shared_ptr<AppDatabase>> _retiredDatabases;
    bool _switchRunning = false;
    QQueue<std::function<void()>> _pendingSwitches;
};

DatabaseWorkspaceService& databaseWorkspaceService();

// A fresh id from a title: lower case, runs of other than a-z, 0-9 and Hangul as one "_", then
// "_" and the milliseconds.
QString newWorkspaceId(const QString& title);

} // namespace zelvora
