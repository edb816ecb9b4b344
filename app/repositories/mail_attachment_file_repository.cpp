/*
 * Keeps the mail_attachment_files table and an in-memory list of its rows in step. Reads go
 * through files(), where the store binding decides whether reload() must run first. Writes go to
 * SQL and then through the same reload(), so the list is filled from the table alone. Listeners
 * hear changed() after each refill and after unload() has emptied the list.
 */
#include "repositories/mail_attachment_file_repository.h"

#include "db/database.h"
#include "models/app_database.h"
#include "util/debug_log.h"
#include "util/state_error.h"

namespace zelvora {

MailAttachmentFileRepository& MailAttachmentFileRepository::instance() {
    static MailAttachmentFileRepository* repository = new MailAttachmentFileRepository();
    return *repository;
}

QString MailAttachmentFileRepository::newId() {
    return mailStoreId(QStringLiteral("matt-"), 6);
}

void MailAttachmentFileRepository::ensureTable() {
    _binding.ensureTables([](Database& db) {
        db.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS mail_attachment_files (id TEXT PRIMARY KEY, "
            "folder_node_id TEXT NOT NULL, filename TEXT NOT NULL, file_path TEXT NOT NULL, "
            "mime_type TEXT NOT NULL DEFAULT 'application/octet-stream', "
            "size_bytes INTEGER NOT NULL DEFAULT 0, added_at TEXT DEFAULT CURRENT_TIMESTAMP)"));
    });
}

void MailAttachmentFileRepository::reload() {
    ensureTable();
    // Rows gather in a local list first: when the query throws, the previous list stays as it was
    // and no changed() goes out.
    QList<MailAttachmentFile> files;
    for (const QVariantMap& row :
         database().sql().query(QStringLiteral("SELECT id, folder_node_id, filename, file_path, mime_type, "
                                               "size_bytes, added_at FROM mail_attachment_files "
                                               "ORDER BY filename")))
        files.append(MailAttachmentFile::fromSqlMap(row));
    _files = files;
    _binding.markLoaded();
    emit changed();
}

void MailAttachmentFileRepository::_ensureLoaded() {
    _binding.keepLoaded("mail attachment records", [this] { reload(); });
}

// The reference is to the live member, so the next reload() or unload() changes what it shows; a
// caller that keeps the rows needs a copy.
const QList<MailAttachmentFile>& MailAttachmentFileRepository::files() {
    _ensureLoaded();
    return _files;
}

MailAttachmentFile MailAttachmentFileRepository::registerAttachment(const QString& filePath,
                                                                    const QString& fileName,
                                                                    const QString& folderNodeId,
                                                                    const QString& mimeType,
                                                                    qint64 sizeBytes) {
    ensureTable();
    const QString id = newId();
    database().sql().exec(
        QStringLiteral("INSERT INTO mail_attachment_files (id, folder_node_id, filename, file_path, "
                       "mime_type, size_bytes) VALUES (?, ?, ?, ?, ?, ?)"),
        {id, folderNodeId.isEmpty() ? QString::fromLatin1(kInboxNode) : folderNodeId, fileName, filePath,
         mimeType, sizeBytes});
    // added_at is not among the inserted columns and comes from the table's default, so the
    // complete record exists only in the reloaded rows.
    reload();
    for (const MailAttachmentFile& f : _files)
        if (f.id == id) return f;
    // Only a row deleted between the insert and the reload gets here.
    throw StateError(QStringLiteral("attachment record not found: ") + id);
}

void MailAttachmentFileRepository::unload() {
    _files.clear();
    _binding.forget();
    emit changed();
}

} // namespace zelvora
