#pragma once

#include "models/mail_local_records.h"

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

namespace zelvora {

class Database;

// Owner of mail_attachment_files: the records of mail attachments saved into the library, in
// memory by file name, reloaded whole after each write; notifies `changed()`. Not synced.
class MailAttachmentFileRepository : public QObject {
    Q_OBJECT
  public:
    static MailAttachmentFileRepository& instance();
    // The folder node id of an attachment saved without a folder.
    static constexpr const char* kInboxNode = "__INBOX__";

    void ensureTable();
    void reload();
    // The loaded record with its new id; an empty folder node id stores "__INBOX__".
    MailAttachmentFile registerAttachment(const QString& filePath, const QString& fileName,
                                          const QString& folderNodeId, const QString& mimeType,
                                          qint64 sizeBytes);

    // "matt-" + ms since 1970 + "-" + 12 hex digits.
    static QString newId();

    // Reloads first when the rows were not read from the session database.
    const QList<MailAttachmentFile>& files();
    bool loaded() const { return _binding.loaded; }
    // Forgets the rows and the database they came from; the next use reloads from the session one.
    void unload();

  Q_SIGNALS:
    void changed();

  private:
    MailAttachmentFileRepository() = default;
    void _ensureLoaded();

    QList<MailAttachmentFile> _files;
    MailStoreBinding _binding;
};

} // namespace zelvora
