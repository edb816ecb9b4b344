/*
 * Keeps the mail folders of each account, and the folder each message lies in, in two SQL tables
 * with a full copy in memory. Reads go through _ensureLoaded() and are answered from memory. The
 * four write methods change the tables first and then call reload(), which replaces both
 * containers and emits changed(), so memory is not patched row by row. The tables must exist
 * before a statement runs on them, so those paths call ensureTables() first.
 */
#include "repositories/mail_folder_repository.h"

#include "db/database.h"
#include "models/app_database.h"
#include "util/debug_log.h"

#include <algorithm>

namespace zelvora {

MailFolderRepository& MailFolderRepository::instance() {
    // Made on the first call and never deleted, so no destructor runs at exit and code in other
    // static destructors can still reach it.
    static MailFolderRepository* repository = new MailFolderRepository();
    return *repository;
}

QString MailFolderRepository::newFolderId() {
    return mailStoreId(QStringLiteral("mfldr-"), 6);
}

// The bar keeps pairs apart that would run together without it: "a" with "bc" gives "a|bc", "ab"
// with "c" gives "ab|c".
QString MailFolderRepository::_key(const QString& accountId, const QString& messageId) {
    return accountId + QLatin1Char('|') + messageId;
}

Database& MailFolderRepository::_db() {
    return database().sql();
}

void MailFolderRepository::ensureTables() {
    _binding.ensureTables([](Database& db) {
        db.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS mail_local_folders (id TEXT PRIMARY KEY, "
            "account_id TEXT NOT NULL, name TEXT NOT NULL, sort_order INTEGER NOT NULL DEFAULT 0, "
            "created_at TEXT DEFAULT CURRENT_TIMESTAMP)"));
        // The primary key holds a message to one folder within its account; assignMessage() relies
        // on it to replace the earlier row.
        db.exec(
            QStringLiteral("CREATE TABLE IF NOT EXISTS mail_folder_messages (account_id TEXT NOT NULL, "
                           "message_id TEXT NOT NULL, folder_id TEXT NOT NULL, "
                           "added_at TEXT DEFAULT CURRENT_TIMESTAMP, PRIMARY KEY (account_id, message_id))"));
    });
}

// Both queries fill local containers first, so one that throws leaves the earlier rows in place
// and sends no signal.
void MailFolderRepository::reload() {
    ensureTables();
    Database& db = _db();
    QList<MailFolder> folders;
    for (const QVariantMap& row :
         db.query(QStringLiteral("SELECT id, account_id, name, sort_order, created_at FROM "
                                 "mail_local_folders ORDER BY sort_order, name")))
        folders.append(MailFolder::fromSqlMap(row));
    QHash<QString, QString> messageFolders;
    for (const QVariantMap& row :
         db.query(QStringLiteral("SELECT account_id, message_id, folder_id FROM mail_folder_messages")))
        messageFolders.insert(_key(row.value(QStringLiteral("account_id")).toString(),
                                   row.value(QStringLiteral("message_id")).toString()),
                              row.value(QStringLiteral("folder_id")).toString());
    _folders = folders;
    _messageFolders = messageFolders;
    // Marked before the signal, so slots meet the new rows with the binding already marked.
    _binding.markLoaded();
    emit changed();
}

void MailFolderRepository::_ensureLoaded() {
    _binding.keepLoaded("mail folders", [this] { reload(); });
}

QList<MailFolder> MailFolderRepository::foldersForAccount(const QString& accountId) {
    _ensureLoaded();
    QList<MailFolder> out;
    for (const MailFolder& f : _folders)
        if (f.accountId == accountId) out.append(f);
    // The query's order comes from SQLite's collation and spans all accounts; this sort fixes the
    // code-unit order of names. Orders and names (1, "b"), (1, "a"), (0, "z") come out as z, a, b.
    // Being stable, it leaves full ties as the query gave them.
    std::stable_sort(out.begin(), out.end(), [](const MailFolder& a, const MailFolder& b) {
        if (a.sortOrder != b.sortOrder) return a.sortOrder < b.sortOrder;
        return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
    });
    return out;
}

std::optional<QString> MailFolderRepository::folderIdForMessage(const QString& accountId,
                                                                const QString& messageId) {
    _ensureLoaded();
    const auto it = _messageFolders.constFind(_key(accountId, messageId));
    if (it == _messageFolders.cend()) return std::nullopt;
    return *it;
}

void MailFolderRepository::assignMessage(const QString& accountId, const std::optional<QString>& folderId,
                                         const QString& messageId) {
    ensureTables();
    if (folderId)
        _db().exec(
            QStringLiteral(
                "INSERT OR REPLACE INTO mail_folder_messages (account_id, message_id, folder_id, added_at) "
                "VALUES (?, ?, ?, CURRENT_TIMESTAMP)"),
            {accountId, messageId, *folderId});
    else
        _db().exec(QStringLiteral("DELETE FROM mail_folder_messages WHERE account_id = ? AND message_id = ?"),
                   {accountId, messageId});
    reload();
}

// The flag any tells "no folder yet" from a highest order of 0 or below. Orders 1 and 4 give 5, a
// single -3 gives -2, and no folder gives 1.
MailFolder MailFolderRepository::createFolder(const QString& accountId, const QString& name) {
    ensureTables();
    _ensureLoaded();
    int highest = 0;
    bool any = false;
    for (const MailFolder& f : _folders) {
        if (f.accountId != accountId) continue;
        highest = any ? std::max(highest, f.sortOrder) : f.sortOrder;
        any = true;
    }
    MailFolder folder;
    folder.id = newFolderId();
    folder.accountId = accountId;
    folder.name = name.trimmed();
    folder.sortOrder = any ? highest + 1 : 1;
    _db().exec(QStringLiteral(
                   "INSERT INTO mail_local_folders (id, account_id, name, sort_order) VALUES (?, ?, ?, ?)"),
               {folder.id, folder.accountId, folder.name, folder.sortOrder});
    reload();
    // This is the record built above, not one read back, so the created_at that the table fills in
    // has to be taken from folders().
    return folder;
}

void MailFolderRepository::renameFolder(const QString& folderId, const QString& name) {
    ensureTables();
    _db().exec(QStringLiteral("UPDATE mail_local_folders SET name = ? WHERE id = ?"),
               {name.trimmed(), folderId});
    reload();
}

void MailFolderRepository::deleteFolder(const QString& folderId) {
    ensureTables();
    Database& db = _db();
    // One transaction, so a failure between the two deletes cannot leave assignments that point to
    // a removed folder.
    db.transaction([&] {
        db.exec(QStringLiteral("DELETE FROM mail_folder_messages WHERE folder_id = ?"), {folderId});
        db.exec(QStringLiteral("DELETE FROM mail_local_folders WHERE id = ?"), {folderId});
    });
    reload();
}

void MailFolderRepository::unload() {
    _folders.clear();
    _messageFolders.clear();
    _binding.forget();
    emit changed();
}

} // namespace zelvora
