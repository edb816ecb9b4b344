#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

namespace zelvora {

// Whole SQLite database files: a proved copy of a database in use, and a database file turned
// into a new, active workspace.
class SpecialBackupService : public QObject {
    Q_OBJECT
  public:
    static SpecialBackupService& instance();

    // "ok", the first line of the copy's quick check, or the failure's text. For workers.
    static QString snapshotDb(const QString& sourcePath, const QString& destinationPath);

    // A new workspace `title` under `parentFolder` holding a copy of `sourcePath`, opened and made
    // active; its id, or none when the source does not exist. The workspace service's state errors
    // (folder exists, parent missing) pass unchanged; a copy that fails takes its new folder away
    // again and fails with the copy's answer.
    QCoro::Task<std::optional<QString>> restore(QString sourcePath, QString title, QString parentFolder);

  Q_SIGNALS:
    void changed();

  private:
    SpecialBackupService() = default;
};

} // namespace zelvora
