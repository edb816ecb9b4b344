#pragma once

#include <QObject>
#include <QTimer>
#include <memory>

namespace zelvora {

class AppDatabase;
class Database;

// Keeps a copy of the user's glossaries in the open workspace database. Bound to every workspace
// database the switch opens; listens to the settings store's changes from the first bind on.
class GlossaryDbSyncService : public QObject {
    Q_OBJECT
  public:
    static GlossaryDbSyncService& instance();

    // Remembers the database, replacing the one before; the first call also starts listening.
    void bind(AppDatabase& db);

    bool isBound() const { return _db != nullptr; }
    bool isListening() const { return _listening; }
    std::shared_ptr<Database> boundDatabase() const { return _db; }
    // The one save waiting for the 3 s after the last glossary change.
    bool hasPendingSave() const { return _pendingSave.isActive(); }

  private:
    GlossaryDbSyncService();
    void _onChanged();

    std::shared_ptr<Database> _db;
    bool _listening = false;
    // Its timeout writes the snapshot; that write comes with the glossary settings it copies.
    QTimer _pendingSave;
};

} // namespace zelvora
