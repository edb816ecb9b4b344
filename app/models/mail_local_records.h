#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace zelvora {

class Database;

// A time column of the device's mail tables: a time value as it is, else its text parsed. SQLite's
// own CURRENT_TIMESTAMP form ("2026-12-20 10:55:21", no zone) is UTC, as SQLite writes it; other
// texts without a zone are local. Null when the text does not parse.
std::optional<QDateTime> mailStoredTime(const QVariant& value);

// prefix + ms since 1970 + "-" + two lower-case hex digits for each of `randomBytes` secure bytes.
QString mailStoreId(const QString& prefix, int randomBytes);

// Which database a device mail store made its tables in and read its rows from, so that it
// follows the workspace: a store whose rows came from another database reads them again.
struct MailStoreBinding {
    std::weak_ptr<Database> tablesIn;
    std::weak_ptr<Database> loadedFrom;
    bool loaded = false;

    // Runs `create` on the session database unless the tables were made there already.
    void ensureTables(const std::function<void(Database&)>& create);
    void markLoaded();
    // Reloads (logging a failure as `what`) unless the rows are the session database's.
    void keepLoaded(const char* what, const std::function<void()>& reload);
    void forget();
};

// A device-side folder of an account, a row of mail_local_folders.
struct MailFolder {
    QString id;
    QString accountId;
    QString name;
    int sortOrder = 0;
    std::optional<QDateTime> createdAt;

    // Throws std::invalid_argument when the row has no id.
    static MailFolder fromSqlMap(const QVariantMap& row);
    bool operator==(const MailFolder&) const = default;
};

// A stored translation of one message, a row of mail_translations.
struct MailTranslation {
    QString id;
    QString accountId;
    QString messageId;
    QString direction = QStringLiteral("en_ko");
    QString translation;
    std::optional<QDateTime> createdAt;

    static MailTranslation fromSqlMap(const QVariantMap& row);
    bool operator==(const MailTranslation&) const = default;
};

// The record of an attachment saved into the library, a row of mail_attachment_files.
struct MailAttachmentFile {
    QString id;
    QString folderNodeId;
    QString filename;
    QString filePath;
    QString mimeType = QStringLiteral("application/octet-stream");
    qint64 sizeBytes = 0;
    std::optional<QDateTime> addedAt;

    static MailAttachmentFile fromSqlMap(const QVariantMap& row);
    bool operator==(const MailAttachmentFile&) const = default;
};

} // namespace zelvora
