#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

class AppDatabase;

// The whole workspace for a joining device: a consistent copy of the session database made with
// VACUUM INTO in this process's private folder (mode 0600), and a manifest of the workspace's
// files and contact pictures that the peer fetches one by one. One copy serves for 600 s; a newer
// one replaces it, and the last is removed when the node stops and when the process ends.
class SyncSnapshot {
  public:
    static constexpr qint64 kReuseMs = 600000;

    SyncSnapshot();
    ~SyncSnapshot();

    // Milliseconds since 1970; tests move it.
    std::function<qint64()> clock = [] { return QDateTime::currentMSecsSinceEpoch(); };

    // {"seq", "dbSize", "files"}, or {"err": "noworkspace"} without a database or workspace folder.
    // Throws when the copy cannot be made or a listed file vanishes.
    QCoro::Task<nlohmann::ordered_json> manifest(std::shared_ptr<AppDatabase> db, QString workspaceFolder,
                                                 QString documentsFolder);
    // The local file of an area and path, resolved inside its area's folder; none otherwise.
    std::optional<QString> file(const QString& area, const QString& path, const QString& workspaceFolder,
                                const QString& documentsFolder) const;
    // Deletes the current copy.
    void discard();
    std::optional<QString> path() const { return _path; }

    // The highest journal sequence inside a snapshot file, 0 without a journal.
    static qint64 snapshotSeq(const QString& file);

  private:
    std::optional<QString> _path;
    qint64 _madeAt = 0;
};

} // namespace zelvora
