/*
 * Holds what the device's mail stores have in common: reading time columns, making ids, tracking
 * which database a store belongs to, and turning rows into records. A store makes its tables
 * through ensureTables, reads its rows and then calls markLoaded; keepLoaded later compares that
 * mark with the session's connection and reloads when they differ. The row readers are lenient
 * except about the id, without which a row is refused.
 */
#include "models/mail_local_records.h"

#include "db/database.h"
#include "models/app_database.h"
#include "util/crypto/crypto.h"
#include "util/debug_log.h"
#include "util/iso_time.h"

#include <QRegularExpression>
#include <stdexcept>

namespace zelvora {

std::optional<QDateTime> mailStoredTime(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    if (value.metaType().id() == QMetaType::QDateTime) {
        const QDateTime t = value.toDateTime();
        return t.isValid() ? std::optional<QDateTime>(t) : std::nullopt;
    }
    const QString text = value.toString().trimmed();
    // Anchored at both ends, so a text with a zone after the seconds does not match and goes to
    // the general parse below. Static, so the pattern is built once.
    static const QRegularExpression sqliteForm(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}(\\.\\d+)?$"));
    if (sqliteForm.match(text).hasMatch()) {
        // The match guarantees a space at index 10: "2026-12-20 10:55:21" becomes
        // "2026-12-20T10:55:21".
        QDateTime t = parseIsoTime(QString(text).replace(10, 1, QLatin1Char('T')));
        if (!t.isValid()) return std::nullopt;
        // Relabels the clock reading without moving it: 10:55:21 stays 10:55:21, now in UTC.
        // Converting with toUTC() would shift it by the local offset.
        t.setTimeSpec(Qt::UTC);
        return t;
    }
    const QDateTime t = parseIsoTime(text);
    return t.isValid() ? std::optional<QDateTime>(t) : std::nullopt;
}

// The random part tells apart ids made within the same millisecond; 4 bytes add 8 hex digits.
QString mailStoreId(const QString& prefix, int randomBytes) {
    return prefix + QString::number(nowMs()) + QLatin1Char('-') +
           QString::fromLatin1(crypto::randomBytes(randomBytes).toHex());
}

void MailStoreBinding::ensureTables(const std::function<void(Database&)>& create) {
    const std::shared_ptr<Database> connection = database().connection();
    // Weak pointers do not keep a closed database alive, and an expired one cannot match a new
    // database that happens to get the same address.
    if (tablesIn.lock() == connection) return;
    create(*connection);
    // Noted only after `create` has returned, so if it throws the next call tries again.
    tablesIn = connection;
}

// Nothing in this struct calls it: the reload given to keepLoaded has to lead here, or every
// keepLoaded call reloads again.
void MailStoreBinding::markLoaded() {
    loadedFrom = database().connection();
    loaded = true;
}

void MailStoreBinding::keepLoaded(const char* what, const std::function<void()>& reload) {
    // The loaded flag is needed beside the pointer, since an empty loadedFrom would equal a null
    // connection and pass for loaded.
    if (loaded && loadedFrom.lock() == database().connection()) return;
    try {
        reload();
    } catch (const std::exception& e) {
        // The error ends here and the caller is not told. Unless the reload got as far as
        // markLoaded, the binding is unchanged and the next call tries again.
        debugLog("MAIL", QStringLiteral("%1 not loaded: error=%2")
                             .arg(QString::fromLatin1(what), QString::fromUtf8(e.what())));
    }
}

// Makes the next ensureTables and keepLoaded do their work again even on the same database.
void MailStoreBinding::forget() {
    tablesIn.reset();
    loadedFrom.reset();
    loaded = false;
}

namespace {

QString mlrText(const QVariantMap& row, const char* column, const QString& fallback = {}) {
    const QVariant v = row.value(QString::fromLatin1(column));
    return v.isNull() ? fallback : v.toString();
}

qint64 mlrInt(const QVariantMap& row, const char* column) {
    const QVariant v = row.value(QString::fromLatin1(column));
    if (v.isNull()) return 0;
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    // A value that is not a number, such as the text "12 kB", counts as 0 just as null does.
    return ok ? n : 0;
}

// Only a missing or null id is refused; an integer id is turned into its text.
QString mlrId(const QVariantMap& row) {
    const QVariant v = row.value(QStringLiteral("id"));
    if (v.isNull()) throw std::invalid_argument("mail store row without an id");
    return v.toString();
}

} // namespace

MailFolder MailFolder::fromSqlMap(const QVariantMap& row) {
    MailFolder f;
    f.id = mlrId(row);
    f.accountId = mlrText(row, "account_id");
    f.name = mlrText(row, "name");
    f.sortOrder = int(mlrInt(row, "sort_order"));
    f.createdAt = mailStoredTime(row.value(QStringLiteral("created_at")));
    return f;
}

MailTranslation MailTranslation::fromSqlMap(const QVariantMap& row) {
    MailTranslation t;
    t.id = mlrId(row);
    t.accountId = mlrText(row, "account_id");
    t.messageId = mlrText(row, "message_id");
    // The member's default is repeated as the fallback because the assignment would otherwise
    // replace it with an empty text when the column is null.
    t.direction = mlrText(row, "direction", QStringLiteral("en_ko"));
    t.translation = mlrText(row, "translation");
    t.createdAt = mailStoredTime(row.value(QStringLiteral("created_at")));
    return t;
}

MailAttachmentFile MailAttachmentFile::fromSqlMap(const QVariantMap& row) {
    MailAttachmentFile a;
    a.id = mlrId(row);
    a.folderNodeId = mlrText(row, "folder_node_id");
    a.filename = mlrText(row, "filename");
    a.filePath = mlrText(row, "file_path");
    a.mimeType = mlrText(row, "mime_type", QStringLiteral("application/octet-stream"));
    a.sizeBytes = mlrInt(row, "size_bytes");
    a.addedAt = mailStoredTime(row.value(QStringLiteral("added_at")));
    return a;
}

} // namespace zelvora
