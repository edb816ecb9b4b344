#pragma once

#include "models/mail_local_records.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace zelvora {

class Database;

// Owner of mail_local_folders and mail_folder_messages: the folders an account keeps on this
// device and which folder each message lies in. Rows live in memory, reloaded whole after each
// write; notifies `changed()`. Not journaled for sync.
class MailFolderRepository : public QObject {
    Q_OBJECT
  public:
    static MailFolderRepository& instance();

    void ensureTables();
    void reload();
    // The account's folders by sort order, then by name in code-unit order.
    QList<MailFolder> foldersForAccount(const QString& accountId);
    std::optional<QString> folderIdForMessage(const QString& accountId, const QString& messageId);
    // With a folder the message moves there from any other; without one it leaves its folder.
    void assignMessage(const QString& accountId, const std::optional<QString>& folderId,
                       const QString& messageId);
    // The name trimmed; sort order one past the account's highest, 1 for its first folder.
    MailFolder createFolder(const QString& accountId, const QString& name);
    void renameFolder(const QString& folderId, const QString& name);
    // The folder and its assignments together: its messages then lie in no folder.
    void deleteFolder(const QString& folderId);

    // "mfldr-" + ms since 1970 + "-" + 12 hex digits.
    static QString newFolderId();

    const QList<MailFolder>& folders() const { return _folders; }
    const QHash<QString, QString>& messageFolders() const { return _messageFolders; }
    bool loaded() const { return _binding.loaded; }
    // Forgets the rows and the database they came from; the next use reloads from the session one.
    void unload();

  Q_SIGNALS:
    void changed();

  private:
    MailFolderRepository() = default;
    static QString _key(const QString& accountId, const QString& messageId);
    Database& _db();
    void _ensureLoaded();

    QList<MailFolder> _folders;
    QHash<QString, QString> _messageFolders;
    MailStoreBinding _binding;
};

} // namespace zelvora
