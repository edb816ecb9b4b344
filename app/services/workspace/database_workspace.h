#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace zelvora {

struct WorkspaceMetadataReading;

// What a folder's "workspace.json" gives; each member is absent when missing or blank.
struct WorkspaceMetadata {
    std::optional<QString> id;
    std::optional<QString> title;
    std::optional<QDateTime> createdAt;

    // Nothing when the file is missing, unreadable, too large, not JSON or not an object.
    // Throws StateError when a member is present but not a text.
    static std::optional<WorkspaceMetadata> read(const QString& workspaceFolder);
    // Never throws: whatever members can still be read, also from a truncated, oversized or
    // wrongly typed file, and whether the file was damaged.
    static WorkspaceMetadataReading readSalvaged(const QString& workspaceFolder);
};

struct WorkspaceMetadataReading {
    enum class State { missing, whole, damaged };
    State state = State::missing;
    // The members that could be read; the others are absent.
    WorkspaceMetadata metadata;
    // A member is there but is not a text.
    bool wrongType = false;
    QString wrongMember; // the first such member

    bool damaged() const { return state == State::damaged; }
    // Throws the StateError that names the member of the wrong type, if there is one.
    void refuseWrongType(const QString& workspaceFolder) const;
};

// One registered workspace folder. An immutable value.
class DatabaseWorkspace {
  public:
    DatabaseWorkspace() = default;
    DatabaseWorkspace(QString id, QString title, QString rootPath, QDateTime createdAt);

    // Id and title from the metadata, else the folder's basename; time from the metadata, else now.
    static DatabaseWorkspace fromDirectory(const QString& folder,
                                           const std::optional<WorkspaceMetadata>& metadata);

    const QString& id() const { return _id; }
    const QString& title() const { return _title; }
    const QString& rootPath() const { return _rootPath; }
    const QDateTime& createdAt() const { return _createdAt; }

    QString metadataPath() const;
    QString databaseFolderPath() const;
    QString databaseFilePath() const;
    QString sourcesFolderPath() const;
    QString pdfsFolderPath() const;

    // The "workspace.json" text: three members in a fixed order, two-space indent, no final line break.
    QByteArray metadataJson() const;

    bool operator==(const DatabaseWorkspace&) const = default;

  private:
    QString _id;
    QString _title;
    QString _rootPath;
    QDateTime _createdAt;
};

// Absolute, with the platform's separators, no "." or ".." segments, no repeated or trailing separator.
QString normalizeWorkspacePath(const QString& path);
// The last segment of a path.
QString pathBasename(const QString& path);
// `base` joined with `child`, normalised.
QString joinWorkspacePath(const QString& base, const QString& child);
// Creation times are written local without an offset, or UTC with "Z".
QString formatWorkspaceTime(const QDateTime& t);

} // namespace zelvora
