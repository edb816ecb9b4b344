#pragma once

#include <QObject>
#include <QTimer>
#include <memory>

namespace zelvora {

class AppDatabase;
class Database;

// Mirrors the default memo list into row 1 of the workspace database's memo_strip table.
class MemoStripDbSyncService : public QObject {
    Q_OBJECT
  public:
    static MemoStripDbSyncService& instance();

    // Takes the workspace's stored list, or gives a workspace without one the current list.
    // Never throws.
    void bind(AppDatabase& db);
    // Writes the default list into the bound database; failures are ignored.
    void save();

    bool isBound() const { return _db != nullptr; }
    bool hasPendingWrite() const { return _writeTimer.isActive(); }

  private:
    MemoStripDbSyncService();
    void _onListChanged();

    std::shared_ptr<Database> _db;
    QTimer _writeTimer;
    bool _listening = false;
    bool _applying = false;
};

} // namespace zelvora
